#include "Model/GroupFileWriter.h"

#include "Model/Group.h"
#include "Model/GroupFileSlots.h"
#include "Model/GroupFileUpdate.h"
#include "Model/TamberonFormatReader.h"
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonText.h"
#include "Storage/TamberonWriteFailure.h"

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

    /** Writes the text's bytes (TamberonText::toUTF8) and their count; returns the count. */
    juce::int64 writeString (juce::OutputStream& out, const std::string& bytes)
    {
        out.write (bytes.data(), bytes.size());
        writeInt64 (out, (juce::int64) bytes.size());
        return (juce::int64) bytes.size();
    }

    /** The records of the fields that say where a track's parts lie and what its block holds. */
    bool samePlaces (const tbgHeader& a, const tbgHeader& b)
    {
        return a.dataOffset == b.dataOffset && a.waveformOffset == b.waveformOffset
               && a.lengthInSamples == b.lengthInSamples && a.processed == b.processed;
    }
}

//==============================================================================
FileIdentity GroupFileWriter::identityFor (const juce::File& file) const
{
    return file == group.getBackingFile() ? group.getBackingFileIdentity() : FileIdentity();
}

bool GroupFileWriter::writeSamples (CheckedFileOutputStream& out, Track& track, juce::int64 dataOffset,
                                    juce::int64 firstSample, juce::int64 count) const
{
    const bool processed = track.isProcessed();
    const int frameWidth = TbgFormat::frameWidth (processed);

    if (! out.setPosition (dataOffset + firstSample * 4 * frameWidth))
        return false;

    if (! processed)
    {
        for (juce::int64 done = 0; done < count;)
        {
            const auto samples = std::min (samplesPerWritePiece, count - done);

            if (! out.write (track.originalSignal.get() + firstSample + done, (size_t) samples * sizeof (float)))
                return false;

            done += samples;
        }

        return true;
    }

    juce::HeapBlock<float> staging ((size_t) (samplesPerWritePiece * frameWidth));

    if (staging == nullptr)
        return fail ("there is not enough memory to write it");

    for (juce::int64 done = 0; done < count;)
    {
        const auto frames = std::min (samplesPerWritePiece, count - done);
        const auto start = firstSample + done;

        for (juce::int64 k = 0; k < frames; ++k)
        {
            auto* frame = staging.get() + k * frameWidth;
            for (int i = 0; i < Track::numStemsInFile; ++i)
                frame[i] = track.stemSignals[i][start + k];
            frame[6] = track.originalSignal[start + k];
        }

        if (! out.write (staging.get(), (size_t) (frames * frameWidth) * sizeof (float)))
            return false;

        done += frames;
    }

    return true;
}

bool GroupFileWriter::writeOverviews (CheckedFileOutputStream& out, Track& track, juce::int64 waveformOffset) const
{
    if (! out.setPosition (waveformOffset))
        return false;

    juce::HeapBlock<float> silence ((size_t) TbgFormat::waveformPoints, true);

    auto writeOverview = [&] (const float* overview)
    {
        return out.write (overview != nullptr ? overview : silence.get(), (size_t) TbgFormat::overviewBytes);
    };

    if (track.isProcessed())
        for (int i = 0; i < Track::numStemsInFile; ++i)
            if (! writeOverview (track.stemWaveforms[i].get()))
                return false;

    return writeOverview (track.originalWaveform.get());
}

bool GroupFileWriter::writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count)
{
    group.setLastWriteError ({});
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.getNumberOfTracks()))
        return false;

    {
        const juce::ScopedLock sl (group.getLock());
        track->header.dataOffset = group.getTrackFilePointer (slot, false);
    }

    if (firstSample < 0 || count < 0 || firstSample + count > track->getLengthInSamples())
        return false;

    if (track->originalSignal == nullptr)
        return false;

    if (track->isProcessed())
        for (int i = 0; i < Track::numStemsInFile; ++i)
            if (track->stemSignals[i] == nullptr)
                return false;

    // Into a file that is there already (never one made anew in place of a group's file).
    CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identityFor (file) }, writerBufferBytes);

    if (! out.openedOk())
        return out.wasMovedOrDeleted() ? fail ("it was moved or deleted") : failWith (file, out, "it cannot be opened for writing");

    group.setFileWithBlocksAwaitingTail (FileIdentity::of (file));
    const bool ok = writeSamples (out, *track, track->header.dataOffset, firstSample, count);

    // The bytes reach the disk with the tail's sync, which follows every block write.
    return finish (file, out, ok, false);
}

bool GroupFileWriter::writeTrackWaveform (const juce::File& file, int trackIndex, int slot)
{
    group.setLastWriteError ({});
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.getNumberOfTracks()))
        return false;

    {
        const juce::ScopedLock sl (group.getLock());
        track->header.waveformOffset = group.getTrackWaveformFilePointer (slot);
    }

    CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identityFor (file) }, writerBufferBytes);

    if (! out.openedOk())
        return out.wasMovedOrDeleted() ? fail ("it was moved or deleted") : failWith (file, out, "it cannot be opened for writing");

    group.setFileWithBlocksAwaitingTail (FileIdentity::of (file));
    const bool ok = writeOverviews (out, *track, track->header.waveformOffset);

    // The bytes reach the disk with the tail's sync, which follows every block write.
    return finish (file, out, ok, false);
}

bool GroupFileWriter::writeHeader (const juce::File& file, Records* written)
{
    group.setLastWriteError ({});
    if (group.getNumberOfTracks() > TbgFormat::maxTracks)
        return fail ("a group file holds at most " + juce::String (TbgFormat::maxTracks) + " tracks");

    for (auto& track : group.getTrackStates())
        if (! track.has_value() || (juce::int64) TamberonText::toUTF8 (track->filename).size() > TbgFormat::maxStringBytes)
            return fail ("a source path is longer than a group file takes");

    const bool ownFile = file == group.getBackingFile();
    auto records = recordsWithReservedSlots();

    // The tail goes where the slots end, so every block must lie in its slot: otherwise the file would
    // be cut inside a block. A file that does not follow the slot layout is rewritten into a new one.
    const auto awaitingTail = group.getFileWithBlocksAwaitingTail();
    const bool firstTail = awaitingTail.isValid() && FileIdentity::of (file) == awaitingTail;
    const bool ok = ! group.blocksLieInSlots() ? rewriteInSlotLayout (file, records, ! firstTail)
                    : firstTail ? writeFirstTail (file, records)
                                : updateTail (file, records);

    if (! ok)
        return false;

    if (ownFile)
        takeRecords (records);
    else if (written != nullptr)
        *written = records;

    return true;
}

bool GroupFileWriter::updateTail (const juce::File& file, Records& records)
{
    const auto start = GroupFileSlots::of (records).end();
    juce::MemoryBlock tail;

    if (! composeTail (start, records, tail))
        return false;

    GroupFileUpdate update (file, identityFor (file));

    if (! update.begin (start + (juce::int64) tail.getSize(), [this] (const TamberonFormatReader& r) { return holdsGroup (r); }))
        return failWith (update);

    if (! writeCheckedTail (update, start, tail, records))
    {
        const bool kept = update.rollBack();

        if (! kept)
            TamberonMessageBox::setMessage (file.getFullPathName(), TamberonMessageBox::corruptedFile);

        return false;
    }

    if (! update.commit())
        return failWith (update);

    if (update.replacedFile() && file == group.getBackingFile())
        group.takeBackingFileIdentity();

    return true;
}

bool GroupFileWriter::writeFirstTail (const juce::File& file, Records& records)
{
    const auto start = GroupFileSlots::of (records).end();
    juce::MemoryBlock tail;

    if (! composeTail (start, records, tail))
        return false;

    {
        CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identityFor (file) }, tail.getSize());

        if (! out.openedOk())
            return out.wasMovedOrDeleted() ? fail ("it was moved or deleted") : failWith (file, out, "it cannot be opened for writing");

        if (! finish (file, out, out.setPosition (start) && out.write (tail.getData(), tail.getSize()) && out.truncate(), true))
            return false;
    }

    if (! tailLists (file, records))
        return fail ("it did not read back as it was written");

    group.setFileWithBlocksAwaitingTail ({});
    return true;
}

GroupFileWriter::BlockWrite GroupFileWriter::writeNewBlock (int slot, juce::int64 length, juce::int64 piece,
                                                            const std::function<void (double)>& progress,
                                                            const std::function<bool()>& stop)
{
    using Result = BlockWrite::Result;
    group.setLastWriteError ({});
    BlockWrite outcome;
    auto* track = group.getTrackAtIndex (slot).get();

    if (track == nullptr || track->originalSignal == nullptr || length <= 0 || length > track->getLengthInSamples())
        return outcome;

    if (track->isProcessed())
        for (int i = 0; i < Track::numStemsInFile; ++i)
            if (track->stemSignals[i] == nullptr)
                return outcome;

    const auto file = group.getBackingFile();
    auto records = recordsWithReservedSlots (slot);
    const auto& placed = records[(size_t) slot];
    const auto start = GroupFileSlots::of (records).end();
    juce::MemoryBlock tail;

    // The tail's size (its paths, metadata and description) tells where the new state ends.
    if (! composeTail (start, records, tail))
        return outcome;

    GroupFileUpdate update (file, group.getBackingFileIdentity());

    if (! update.begin (start + (juce::int64) tail.getSize(), [this] (const TamberonFormatReader& r) { return holdsGroup (r); }))
    {
        failWith (update);
        return outcome;
    }

    auto& out = update.getStream();
    bool ok = true;

    for (juce::int64 first = 0; first < length && ok; first += piece)
    {
        const auto count = juce::jmin (piece, length - first);
        ok = writeSamples (out, *track, placed.dataOffset, first, count);
        progress ((double) (first + count) / (double) length);

        if (ok && stop())
        {
            outcome.result = Result::cancelled;
            outcome.fileKept = update.rollBack();
            return outcome;
        }
    }

    // The tail is composed again now that the block is in: the same size, with the knobs as they are.
    juce::MemoryBlock finalTail;
    ok = ok && writeOverviews (out, *track, placed.waveformOffset)
            && composeTail (start, records, finalTail)
            && (finalTail.getSize() == tail.getSize() || fail ("the group changed while it was written"))
            && writeCheckedTail (update, start, finalTail, records);

    if (! ok)
    {
        if (group.getLastWriteError().isEmpty())
            failWith (file, out, "it cannot be written");

        outcome.fileKept = update.rollBack();
        return outcome;
    }

    if (! update.commit())
    {
        failWith (update);
        outcome.fileKept = update.readsAsBefore();
        return outcome;
    }

    if (update.replacedFile())
        group.takeBackingFileIdentity();

    takeRecords (records);
    outcome.result = Result::written;
    return outcome;
}

void GroupFileWriter::takeRecords (const Records& records)
{
    {
        // The records are written under the group lock: the lists, a save and the remix job read them.
        const juce::ScopedLock sl (group.getLock());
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
    }

    group.setNeedsFlush (false);

    // The file's tail now lists the tracks in list order (this may reopen the playback reader: no lock
    // is held here).
    group.resetRecordSlots();
}

GroupFileWriter::Records GroupFileWriter::recordsWithReservedSlots (int newSlot) const
{
    Records records;
    GroupFileSlots slots;

    // The knobs and the remix job's mixed peak change under the group lock, also during a save.
    const juce::ScopedLock sl (group.getLock());
    const auto tracks = group.getTrackList();
    const auto headers = group.getTrackHeaders();

    for (int i = 0; i < tracks.size() && i < (int) headers.size(); ++i)
    {
        auto header = headers[(size_t) i];
        auto* track = tracks[i].get();

        if ((track != nullptr && ! track->isLoaded()) || i == newSlot)
            GroupFileSlots::place (header, slots.end());

        slots.add (header);
        records.push_back (header);
    }

    return records;
}

bool GroupFileWriter::holdsGroup (const TamberonFormatReader& reader) const
{
    // The records are read under the group lock, as everywhere (the reader's records are in memory).
    const juce::ScopedLock sl (group.getLock());
    const auto tracks = group.getTrackList();

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks[i].get();

        if (track == nullptr || ! track->isLoaded())
            continue;

        const auto slot = group.getRecordSlot (i);

        if (! juce::isPositiveAndBelow (slot, reader.getNumRecords()) || ! samePlaces (reader.getRecord (slot), track->header))
            return false;
    }

    return true;
}

bool GroupFileWriter::composeTail (juce::int64 start, Records& records, juce::MemoryBlock& tail) const
{
    juce::MemoryOutputStream out;
    const auto n = (int) records.size();
    juce::int64 metadataBytes = 0, metadataPairs = 0;

    // What the tail lists is taken at once under the group lock: the tracks' metadata and names as an
    // import job or a removal leaves them, and the list the records were taken from. The metadata is
    // taken as copies of its strings (which share their text), never encoded there: the audio thread
    // takes this lock for every block, and a group may carry tens of megabytes of metadata.
    std::vector<juce::StringPairArray> metadataOf;
    juce::StringArray paths;
    juce::Array<int> rows;

    {
        const juce::ScopedLock sl (group.getLock());

        if (n != group.getNumberOfTracks())
            return fail ("the group changed while it was written");

        metadataOf.reserve ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            auto* track = group.getTrackAtIndex (i).get();

            if (track == nullptr)
                return fail ("the group changed while it was written");

            metadataOf.push_back (track->metadata);
            paths.add (track->getFilename());
        }

        rows = group.getRowOrder();
    }

    // Metadata pairs of each track, each set followed by its pair count; never more than a file may
    // hold (a reader would refuse the file).
    for (int i = 0; i < n; ++i)
    {
        const auto& metadata = metadataOf[(size_t) i];
        const auto& keys = metadata.getAllKeys();
        const auto& values = metadata.getAllValues();

        if (keys.size() > TbgFormat::maxMetadataPairs)
            return fail ("a track carries more than " + juce::String (TbgFormat::maxMetadataPairs) + " metadata pairs");

        for (int k = 0; k < keys.size(); ++k)
        {
            const auto key = TamberonText::toUTF8 (keys[k]);
            const auto value = TamberonText::toUTF8 (values[k]);

            if ((juce::int64) key.size() > TbgFormat::maxMetadataStringBytes
                || (juce::int64) value.size() > TbgFormat::maxMetadataStringBytes)
                return fail ("a track carries a metadata value longer than a group file takes");

            metadataBytes += writeString (out, key) + writeString (out, value);
        }

        metadataPairs += keys.size();
        writeInt64 (out, keys.size());
        records[(size_t) i].metadataEnd = start + (juce::int64) out.getPosition();
    }

    if (metadataBytes > TbgFormat::maxMetadataBytesPerFile || metadataPairs > TbgFormat::maxMetadataPairsPerFile)
        return fail ("the tracks carry more metadata than a group file takes");

    // Source paths.
    for (int i = 0; i < n; ++i)
    {
        records[(size_t) i].nameOffset = start + (juce::int64) out.getPosition();
        records[(size_t) i].nameLength = writeString (out, TamberonText::toUTF8 (paths[i]));
    }

    writeString (out, TamberonText::toUTF8 (group.getDescription(), (size_t) TbgFormat::maxStringBytes));

    // Row order.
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

    tail = out.getMemoryBlock();
    return true;
}

bool GroupFileWriter::writeCheckedTail (GroupFileUpdate& update, juce::int64 start, const juce::MemoryBlock& tail,
                                        const Records& records) const
{
    auto& out = update.getStream();

    if (start + (juce::int64) tail.getSize() != update.getNewEnd())
        return fail ("the group changed while it was written");

    if (! (out.setPosition (start) && out.write (tail.getData(), tail.getSize())))
        return failWith (group.getBackingFile(), out, "it cannot be written");

    // Read back as the file will be once it is cut after the tail: the same bytes, and records that
    // list every block where it was written.
    if (! update.readsBack (start, tail, [&records] (const TamberonFormatReader& r) { return tailLists (r, records); }))
        return update.getProblem().isNotEmpty() ? failWith (update) : fail ("it did not read back as it was written");

    return true;
}

bool GroupFileWriter::tailLists (const juce::File& file, const Records& records)
{
    TamberonFormatReader reader (file.createInputStream().release(), "TBG");
    return tailLists (reader, records);
}

bool GroupFileWriter::tailLists (const TamberonFormatReader& reader, const Records& records)
{
    if (! reader.isHeaderOK() || reader.getNumRecords() != (int) records.size())
        return false;

    for (int i = 0; i < reader.getNumRecords(); ++i)
    {
        const auto& found = reader.getRecord (i);
        const auto& wanted = records[(size_t) i];

        if (! samePlaces (found, wanted)
            || found.nameOffset != wanted.nameOffset || found.nameLength != wanted.nameLength
            || found.metadataEnd != wanted.metadataEnd || found.deleted != wanted.deleted)
            return false;
    }

    return true;
}

juce::MemoryBlock GroupFileWriter::tailBytesOf (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    TamberonFormatReader reader (new juce::SubregionStream (&in, 0, in.getTotalLength(), false), "TBG");
    juce::MemoryBlock tail;

    if (reader.isHeaderOK() && reader.getTailEnd() > reader.getTailStart())
    {
        tail.setSize ((size_t) (reader.getTailEnd() - reader.getTailStart()));

        if (! in.setPosition (reader.getTailStart()) || in.read (tail.getData(), (int) tail.getSize()) != (int) tail.getSize())
            tail.reset();
    }

    return tail;
}

bool GroupFileWriter::rewriteInSlotLayout (const juce::File& file, Records& records, bool fileHoldsATail) const
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return fail ("it cannot be read (" + in.getStatus().getErrorMessage() + ")");

    // Only a file that is still the group's is read for its blocks and replaced.
    {
        const auto identity = identityFor (file);

        if (identity.isValid() && FileIdentity::of (file) != identity)
            return fail ("it was moved or deleted");

        TamberonFormatReader reader (new juce::SubregionStream (&in, 0, in.getTotalLength(), false), "TBG");

        if (fileHoldsATail && ! reader.isHeaderOK())
            return fail ("it no longer reads as a group file (" + reader.getRefusalReason() + ")");

        if (fileHoldsATail && ! holdsGroup (reader))
            return fail ("it no longer holds the group as it was last written");
    }

    // The new file is made beside the old one and takes its place once complete and checked.
    FileReplacement replacement (file);
    auto stream = replacement.isOpen() ? replacement.createOutputStream (writerBufferBytes) : nullptr;

    if (stream == nullptr)
        return fail (replacement.getSystemError().isNotEmpty() ? replacement.getSystemError()
                                                               : juce::String ("a new file cannot be made beside it"));

    juce::HeapBlock<char> piece ((size_t) bytesPerCopyPiece);

    {
        auto& out = *stream;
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
        GroupFileSlots slots;
        // Which blocks were written, as the list stood when the records were taken: the list is read
        // once, under the lock, not at every pass of the copy.
        const auto tracks = group.getTrackStates();

        if (tracks.size() != records.size())
            return fail ("the group changed while it was written");

        for (int i = 0; i < (int) records.size() && ok; ++i)
        {
            auto& record = records[(size_t) i];
            auto placed = record;
            GroupFileSlots::place (placed, slots.end());
            const auto samplesBytes = record.getWaveformOffsetInBlock();
            const auto overviewBytes = record.getBlockSize() - samplesBytes;

            // Samples and overviews each come from where the record says they are. A track whose block
            // was never written gets its slot, left empty.
            if (tracks[(size_t) i].has_value() && tracks[(size_t) i]->loaded)
                ok = copyRegion (record.dataOffset, placed.dataOffset, samplesBytes)
                     && copyRegion (record.waveformOffset, placed.waveformOffset, overviewBytes);

            record = placed;
            slots.add (record);
        }

        if (! blocksRead)
            return fail ("its blocks cannot be read");

        juce::MemoryBlock tail;

        if (! composeTail (slots.end(), records, tail))
            return false;

        if (! finish (file, out, ok && out.setPosition (slots.end()) && out.write (tail.getData(), tail.getSize()), true))
            return false;

        stream.reset();
    }

    if (! tailLists (replacement.getDescriptorFile(), records))
        return fail ("its rewritten copy did not read back as it was written");

    if (! replacement.commit())
        return fail (replacement.getSystemError().isNotEmpty() ? replacement.getSystemError()
                                                               : juce::String ("its rewritten copy cannot replace it"));

    if (file == group.getBackingFile())
        group.takeBackingFileIdentity();

    if (! fileHoldsATail)
        group.setFileWithBlocksAwaitingTail ({});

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

bool GroupFileWriter::failWith (const GroupFileUpdate& update) const
{
    return fail (update.getProblem().isNotEmpty() ? update.getProblem() : juce::String ("it cannot be written"));
}

bool GroupFileWriter::finish (const juce::File& file, CheckedFileOutputStream& out, bool ok, bool sync) const
{
    // The buffer goes out and the file is checked even after a failed write, so that the stream
    // knows the system's reason.
    const bool finished = out.finish (sync);
    return (ok && finished) || failWith (file, out, "it cannot be written");
}
