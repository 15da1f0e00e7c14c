#include "Model/GroupFileWriter.h"

#include "Model/Group.h"
#include "Model/GroupFileTailBackup.h"
#include "Model/TamberonFormatReader.h"
#include "Util/CheckedFileOutputStream.h"
#include "Util/SafeFileTransfer.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonWriteFailure.h"

#include <algorithm>

#if JUCE_BIG_ENDIAN
 #error "The group file stores little-endian floats; the writer copies samples as they lie in memory."
#endif

namespace
{
    constexpr int writerBufferBytes = 32768;
    /** Samples per piece when writing a block (an upper bound of the file format's 2097152). */
    constexpr juce::int64 samplesPerWritePiece = 65536;
    /** Bytes per piece when copying blocks into a new file. */
    constexpr juce::int64 bytesPerCopyPiece = 1 << 20;

    bool writeInt64 (juce::OutputStream& out, juce::int64 value)   { return out.writeInt64 (value); }
    bool writeInt32 (juce::OutputStream& out, juce::int32 value)   { return out.writeInt (value); }

    bool writeString (juce::OutputStream& out, const juce::String& text)
    {
        const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
        return out.write (text.toRawUTF8(), (size_t) bytes) && writeInt64 (out, bytes);
    }

    /** The longest start of text that fits maxBytes of UTF-8, cut on a character boundary. */
    juce::String cutToUTF8Bytes (const juce::String& text, juce::int64 maxBytes)
    {
        if ((juce::int64) text.getNumBytesAsUTF8() <= maxBytes)
            return text;

        auto start = text.getCharPointer();
        auto end = start;
        juce::int64 bytes = 0;

        while (! end.isEmpty())
        {
            const auto size = (juce::int64) juce::CharPointer_UTF8::getBytesRequiredFor (*end);
            if (bytes + size > maxBytes)
                break;
            bytes += size;
            ++end;
        }

        return juce::String (start, end);
    }

    juce::int64 endOfSlots (const GroupFileWriter::Records& records)
    {
        juce::int64 end = 0;

        for (auto& record : records)
            end += record.getBlockSize();

        return end;
    }

    /** True when the file's bytes from start are exactly expected. */
    bool holdsBytesAt (const juce::File& file, juce::int64 start, const juce::MemoryBlock& expected)
    {
        juce::FileInputStream in (file);
        juce::MemoryBlock found (expected.getSize());

        return in.openedOk() && in.setPosition (start)
               && in.read (found.getData(), (int) found.getSize()) == (int) found.getSize()
               && found == expected;
    }
}

//==============================================================================
bool GroupFileWriter::writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count)
{
    group.setLastWriteError ({});
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.getNumberOfTracks()))
        return false;

    track->header.dataOffset = group.getTrackFilePointer (slot, false);

    if (firstSample < 0 || count < 0 || firstSample + count > track->getLengthInSamples())
        return false;

    const bool processed = track->isProcessed();

    if (track->originalSignal == nullptr)
        return false;

    if (processed)
        for (int i = 0; i < Track::numStemsInFile; ++i)
            if (track->stemSignals[i] == nullptr)
                return false;

    CheckedFileOutputStream out (file, writerBufferBytes);
    const int frameWidth = processed ? TbgFormat::processedChannels : 1;

    if (! out.openedOk() || ! out.setPosition (track->header.dataOffset + firstSample * 4 * frameWidth))
        return failWith (file, out, "it cannot be opened for writing");

    bool ok = true;

    if (processed)
    {
        juce::HeapBlock<float> staging ((size_t) (samplesPerWritePiece * frameWidth));

        if (staging == nullptr)
            return fail ("there is not enough memory to write it");

        for (juce::int64 done = 0; done < count && ok;)
        {
            const auto frames = std::min (samplesPerWritePiece, count - done);
            const auto start = firstSample + done;

            for (juce::int64 k = 0; k < frames; ++k)
            {
                auto* frame = staging.get() + k * frameWidth;
                for (int i = 0; i < Track::numStemsInFile; ++i)
                    frame[i] = track->stemSignals[i][start + k];
                frame[6] = track->originalSignal[start + k];
            }

            ok = out.write (staging.get(), (size_t) (frames * frameWidth) * sizeof (float));
            done += frames;
        }
    }
    else
    {
        for (juce::int64 done = 0; done < count && ok;)
        {
            const auto samples = std::min (samplesPerWritePiece, count - done);
            ok = out.write (track->originalSignal.get() + firstSample + done, (size_t) samples * sizeof (float));
            done += samples;
        }
    }

    // The bytes reach the disk with the tail's sync, which follows every block write.
    return finish (file, out, ok, false);
}

bool GroupFileWriter::writeTrackWaveform (const juce::File& file, int trackIndex, int slot)
{
    group.setLastWriteError ({});
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.getNumberOfTracks()))
        return false;

    track->header.waveformOffset = group.getTrackWaveformFilePointer (slot);

    CheckedFileOutputStream out (file, writerBufferBytes);
    if (! out.openedOk() || ! out.setPosition (track->header.waveformOffset))
        return failWith (file, out, "it cannot be opened for writing");

    juce::HeapBlock<float> silence ((size_t) TbgFormat::waveformPoints, true);
    bool ok = true;

    auto writeOverview = [&] (const float* overview)
    {
        ok = ok && out.write (overview != nullptr ? overview : silence.get(), (size_t) TbgFormat::overviewBytes);
    };

    if (track->isProcessed())
        for (int i = 0; i < Track::numStemsInFile; ++i)
            writeOverview (track->stemWaveforms[i].get());

    writeOverview (track->originalWaveform.get());

    // The bytes reach the disk with the tail's sync, which follows every block write.
    return finish (file, out, ok, false);
}

bool GroupFileWriter::writeHeader (const juce::File& file, Records* written)
{
    group.setLastWriteError ({});
    if (group.getNumberOfTracks() > TbgFormat::maxTracks)
        return fail ("a group file holds at most " + juce::String (TbgFormat::maxTracks) + " tracks");

    for (auto& track : group.getTrackList())
        if (track == nullptr || (juce::int64) track->getFilename().getNumBytesAsUTF8() > TbgFormat::maxStringBytes)
            return fail ("a source path is longer than a group file takes");

    const bool ownFile = SafeFileTransfer::isSameFile (file, group.getBackingFile());
    auto records = recordsWithReservedSlots();
    const auto end = endOfSlots (records);
    bool ok = false;

    // The tail goes where the slots end, so every block must lie in its slot: otherwise the file would
    // be cut inside a block. A file that does not follow the slot layout is rewritten into a new one.
    if (group.blocksLieInSlots())
    {
        const GroupFileTailBackup backup (file, end);

        if (backup.isComplete())
        {
            ok = writeCheckedTail (file, end, records);

            if (! ok && ! backup.restore())
                TamberonMessageBox::setMessage (file.getFullPathName(), TamberonMessageBox::corruptedFile);
        }
        else
        {
            ok = rewriteInSlotLayout (file, records);
        }
    }
    else
    {
        ok = rewriteInSlotLayout (file, records);
    }

    if (! ok)
        return false;

    if (ownFile)
        takeRecords (records);
    else if (written != nullptr)
        *written = records;

    return true;
}

void GroupFileWriter::takeRecords (const Records& records)
{
    jassert ((int) records.size() == group.getNumberOfTracks());

    for (int i = 0; i < group.getNumberOfTracks() && i < (int) records.size(); ++i)
    {
        if (auto* track = group.getTrackAtIndex (i).get())
        {
            auto& header = track->header;
            const auto& from = records[(size_t) i];
            header.dataOffset = from.dataOffset;
            header.waveformOffset = from.waveformOffset;
            header.nameOffset = from.nameOffset;
            header.nameLength = from.nameLength;
            header.metadataEnd = from.metadataEnd;
        }
    }

    group.setNeedsFlush (false);

    // The file's tail now lists the tracks in list order.
    group.resetRecordSlots();
}

GroupFileWriter::Records GroupFileWriter::recordsWithReservedSlots() const
{
    Records records;
    juce::int64 slot = 0;

    // The knobs and the remix job's mixed peak change under the group lock, also during a save.
    const juce::ScopedLock sl (group.getLock());
    const auto tracks = group.getTrackList();
    const auto headers = group.getTrackHeaders();

    for (size_t i = 0; i < headers.size() && i < (size_t) tracks.size(); ++i)
    {
        auto header = headers[i];
        auto* track = tracks[(int) i].get();

        if (track != nullptr && ! track->isLoaded())
        {
            header.dataOffset = slot;
            header.waveformOffset = slot + header.getWaveformOffsetInBlock();
        }

        slot += header.getBlockSize();
        records.push_back (header);
    }

    return records;
}

juce::MemoryBlock GroupFileWriter::composeTail (juce::int64 start, Records& records) const
{
    juce::MemoryOutputStream out;
    const auto n = (int) records.size();

    // Metadata pairs of each track, each set followed by its pair count.
    for (int i = 0; i < n; ++i)
    {
        const auto& metadata = group.getTrackAtIndex (i)->metadata;
        const auto& keys = metadata.getAllKeys();
        const auto& values = metadata.getAllValues();

        for (int k = 0; k < keys.size(); ++k)
            writeString (out, keys[k]) && writeString (out, values[k]);

        writeInt64 (out, keys.size());
        records[(size_t) i].metadataEnd = start + (juce::int64) out.getPosition();
    }

    // Source paths.
    for (int i = 0; i < n; ++i)
    {
        const auto path = group.getTrackAtIndex (i)->getFilename();
        records[(size_t) i].nameOffset = start + (juce::int64) out.getPosition();
        records[(size_t) i].nameLength = (juce::int64) path.getNumBytesAsUTF8();
        writeString (out, path);
    }

    writeString (out, cutToUTF8Bytes (group.getDescription(), TbgFormat::maxStringBytes));

    // Row order.
    const auto rows = group.getRowOrder();

    for (int r = 0; r < n; ++r)
        writeInt32 (out, r < rows.size() ? rows[r] : 0);

    // Records and checksum.
    juce::uint64 checksum = 0;

    for (auto& record : records)
    {
        const auto bytes = record.toBytes();
        checksum += tbgHeader::checksumOf (bytes.data());
        out.write (bytes.data(), bytes.size());
    }

    writeInt32 (out, n);
    writeInt64 (out, (juce::int64) checksum);
    writeInt64 (out, group.isGroupProcessed() ? (juce::int64) TbgFormat::processedMarker : 0);
    out.writeFloat (TbgFormat::fileVersion);

    return out.getMemoryBlock();
}

bool GroupFileWriter::writeCheckedTail (const juce::File& file, juce::int64 start, Records& records) const
{
    const auto tail = composeTail (start, records);
    const auto end = start + (juce::int64) tail.getSize();

    {
        CheckedFileOutputStream out (file, (size_t) tail.getSize());

        // Written over the old tail first, cut afterwards: until the write is complete, the old tail's
        // bytes past it are still in place.
        if (! finish (file, out, out.setPosition (start) && out.write (tail.getData(), tail.getSize()) && out.truncate(), true))
            return false;
    }

    if (file.getSize() != end || ! holdsBytesAt (file, start, tail) || ! tailLists (file, records))
        return fail ("it did not read back as it was written");

    return true;
}

bool GroupFileWriter::tailLists (const juce::File& file, const Records& records)
{
    TamberonFormatReader reader (file.createInputStream().release(), "TBG");

    if (! reader.isHeaderOK() || reader.getNumRecords() != (int) records.size())
        return false;

    for (int i = 0; i < reader.getNumRecords(); ++i)
    {
        const auto& found = reader.getRecord (i);
        const auto& wanted = records[(size_t) i];

        if (found.dataOffset != wanted.dataOffset || found.waveformOffset != wanted.waveformOffset
            || found.lengthInSamples != wanted.lengthInSamples || found.processed != wanted.processed
            || found.nameOffset != wanted.nameOffset || found.nameLength != wanted.nameLength
            || found.metadataEnd != wanted.metadataEnd || found.deleted != wanted.deleted)
            return false;
    }

    return true;
}

bool GroupFileWriter::rewriteInSlotLayout (const juce::File& file, Records& records) const
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return fail ("it cannot be read (" + in.getStatus().getErrorMessage() + ")");

    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    juce::HeapBlock<char> piece ((size_t) bytesPerCopyPiece);

    {
        CheckedFileOutputStream out (temp.getFile(), writerBufferBytes);

        bool blocksRead = true;

        auto copyRegion = [&] (juce::int64 from, juce::int64 to, juce::int64 size)
        {
            if (! in.setPosition (from) || ! out.setPosition (to))
                return false;

            for (juce::int64 done = 0; done < size;)
            {
                const auto bytes = (int) std::min (bytesPerCopyPiece, size - done);

                if (in.read (piece.get(), bytes) != bytes)
                    return blocksRead = false;

                if (! out.write (piece.get(), (size_t) bytes))
                    return false;

                done += bytes;
            }

            return true;
        };

        bool ok = out.openedOk();
        juce::int64 slot = 0;

        for (int i = 0; i < group.getNumberOfTracks() && ok; ++i)
        {
            auto& record = records[(size_t) i];
            const auto samplesBytes = record.getWaveformOffsetInBlock();
            const auto overviewBytes = record.getBlockSize() - samplesBytes;

            // Samples and overviews each come from where the record says they are. A track whose block
            // was never written gets its slot, left empty.
            if (group.getTrackAtIndex (i)->isLoaded())
                ok = copyRegion (record.dataOffset, slot, samplesBytes)
                     && copyRegion (record.waveformOffset, slot + samplesBytes, overviewBytes);

            record.dataOffset = slot;
            record.waveformOffset = slot + samplesBytes;
            slot += record.getBlockSize();
        }

        if (! blocksRead)
            return fail ("its blocks cannot be read");

        const auto tail = composeTail (slot, records);

        if (! finish (temp.getFile(), out, ok && out.setPosition (slot) && out.write (tail.getData(), tail.getSize()), true))
            return false;
    }

    if (! tailLists (temp.getFile(), records))
        return fail ("its rewritten copy did not read back as it was written");

    if (! SafeFileTransfer::renameOver (temp.getFile(), file))
        return fail ("its rewritten copy cannot replace it");

    return true;
}

bool GroupFileWriter::fail (const juce::String& reason) const
{
    group.setLastWriteError (reason);
    return false;
}

bool GroupFileWriter::failWith (const juce::File& file, const CheckedFileOutputStream& out, const juce::String& reason) const
{
    const auto systemReason = TamberonWriteFailure::reason (file, out.getSystemError());
    return fail (systemReason.isNotEmpty() ? systemReason : reason);
}

bool GroupFileWriter::finish (const juce::File& file, CheckedFileOutputStream& out, bool ok, bool sync) const
{
    // The buffer goes out and the file is checked even after a failed write, so that the stream
    // knows the system's reason.
    const bool finished = out.finish (sync);
    return (ok && finished) || failWith (file, out, "it cannot be written");
}
