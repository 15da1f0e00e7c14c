#include "Model/GroupFileWriter.h"

#include "Model/Group.h"

#include <algorithm>

#if JUCE_BIG_ENDIAN
 #error "The group file stores little-endian floats; the writer copies samples as they lie in memory."
#endif

namespace
{
    constexpr int writerBufferBytes = 32768;
    constexpr int headerBufferBytes = 16384;
    /** Samples per piece when writing a block (an upper bound of the file format's 2097152). */
    constexpr juce::int64 samplesPerWritePiece = 65536;
    /** Bytes per piece when moving blocks inside the file. */
    constexpr juce::int64 bytesPerMovePiece = 1 << 20;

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
}

bool GroupFileWriter::moveBlocksToSlots (const juce::File& file, const juce::Array<juce::int64>& oldOffsets)
{
    // Blocks are moved in ascending order, so a block's new place never covers a block still to be
    // moved. That holds when the blocks lie in slot order, as every writer places them.
    for (int i = 1; i < group.tracks.size(); ++i)
        if (oldOffsets[i] < oldOffsets[i - 1] + group.tracks[i - 1]->header.getBlockSize())
            return false;

    auto in = file.createInputStream();
    juce::FileOutputStream out (file, writerBufferBytes);

    if (in == nullptr || in->failedToOpen() || ! out.openedOk())
        return false;

    juce::HeapBlock<char> piece ((size_t) bytesPerMovePiece);
    bool ok = true;

    for (int i = 0; i < group.tracks.size() && ok; ++i)
    {
        auto& header = group.tracks[i]->header;
        const auto from = oldOffsets[i];
        const auto to = group.getTrackFilePointer (i, false);

        if (from == to)
            continue;

        if (to > from)
        {
            ok = false;
            break;
        }

        const auto size = header.getBlockSize();

        for (juce::int64 done = 0; done < size && ok;)
        {
            const auto bytes = (int) std::min (bytesPerMovePiece, size - done);
            ok = in->setPosition (from + done) && in->read (piece.get(), bytes) == bytes
                 && out.setPosition (to + done) && out.write (piece.get(), (size_t) bytes);
            done += bytes;
        }

        if (ok)
        {
            header.dataOffset = to;
            header.waveformOffset = to + header.getWaveformOffsetInBlock();
        }
    }

    out.flush();
    return ok && out.getStatus().wasOk();
}

bool GroupFileWriter::writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count)
{
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.tracks.size()))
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

    juce::FileOutputStream out (file, writerBufferBytes);
    if (! out.openedOk())
        return false;

    const int frameWidth = processed ? TbgFormat::processedChannels : 1;

    if (! out.setPosition (track->header.dataOffset + firstSample * 4 * frameWidth))
        return false;

    bool ok = true;

    if (processed)
    {
        juce::HeapBlock<float> staging ((size_t) (samplesPerWritePiece * frameWidth));

        if (staging == nullptr)
            return false;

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

    out.flush();
    return ok && out.getStatus().wasOk();
}

bool GroupFileWriter::writeTrackWaveform (const juce::File& file, int trackIndex, int slot)
{
    auto* track = group.getTrackAtIndex (trackIndex).get();

    if (track == nullptr || ! juce::isPositiveAndBelow (slot, group.tracks.size()))
        return false;

    track->header.waveformOffset = group.getTrackWaveformFilePointer (slot);

    juce::FileOutputStream out (file, writerBufferBytes);
    if (! out.openedOk() || ! out.setPosition (track->header.waveformOffset))
        return false;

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

    out.flush();
    return ok && out.getStatus().wasOk();
}

bool GroupFileWriter::writeHeader (const juce::File& file)
{
    const auto n = group.tracks.size();

    if (n > TbgFormat::maxTracks)
        return false;

    for (auto& track : group.tracks)
        if (track == nullptr || (juce::int64) track->getFilename().getNumBytesAsUTF8() > TbgFormat::maxStringBytes)
            return false;

    // A track whose block has not been written yet keeps its slot reserved.
    for (int i = 0; i < n; ++i)
    {
        auto& header = group.tracks.getReference (i)->header;

        if (! group.tracks.getReference (i)->isLoaded())
        {
            header.dataOffset = group.getTrackFilePointer (i, false);
            header.waveformOffset = header.dataOffset + header.getWaveformOffsetInBlock();
        }
    }

    // The tail goes where the slots end, so every block must lie in its slot: otherwise the file is cut
    // inside a block. A file that does not follow the slot layout is rewritten into a new one that does.
    const bool ok = group.blocksLieInSlots() ? writeTailInPlace (file) : rewriteInSlotLayout (file);

    if (! ok)
        return false;

    group.setNeedsFlush (false);

    // The group's own tail now lists the group.tracks in list order.
    if (file == group.getBackingFile())
        group.resetRecordSlots();

    return true;
}

bool GroupFileWriter::writeTailInPlace (const juce::File& file)
{
    juce::FileOutputStream out (file, headerBufferBytes);
    if (! out.openedOk())
        return false;

    const auto n = group.tracks.size();
    const auto endOfBlocks = n > 0 ? group.getTrackFilePointer (n - 1, true) : 0;

    if (! out.setPosition (endOfBlocks) || ! out.truncate().wasOk() || ! out.setPosition (endOfBlocks))
        return false;

    return writeTail (out);
}

bool GroupFileWriter::rewriteInSlotLayout (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::TemporaryFile temp (file);
    juce::Array<juce::int64> oldData, oldWaveforms;

    for (auto& track : group.tracks)
    {
        oldData.add (track->header.dataOffset);
        oldWaveforms.add (track->header.waveformOffset);
    }

    auto restoreOffsets = [&]
    {
        for (int i = 0; i < group.tracks.size(); ++i)
        {
            group.tracks.getReference (i)->header.dataOffset = oldData[i];
            group.tracks.getReference (i)->header.waveformOffset = oldWaveforms[i];
        }
    };

    bool ok = true;

    {
        juce::FileOutputStream out (temp.getFile(), writerBufferBytes);
        ok = out.openedOk();

        juce::HeapBlock<char> piece ((size_t) bytesPerMovePiece);

        auto copyRegion = [&] (juce::int64 from, juce::int64 to, juce::int64 size)
        {
            if (! in.setPosition (from) || ! out.setPosition (to))
                return false;

            for (juce::int64 done = 0; done < size;)
            {
                const auto bytes = (int) std::min (bytesPerMovePiece, size - done);

                if (in.read (piece.get(), bytes) != bytes || ! out.write (piece.get(), (size_t) bytes))
                    return false;

                done += bytes;
            }

            return true;
        };

        juce::int64 slot = 0;

        for (int i = 0; i < group.tracks.size() && ok; ++i)
        {
            auto* track = group.tracks.getReference (i).get();
            auto& header = track->header;
            const auto samplesBytes = header.getWaveformOffsetInBlock();
            const auto overviewBytes = header.getBlockSize() - samplesBytes;

            // Samples and overviews each move from where the record says they are. A track whose block was
            // never written gets its slot, zero-filled.
            if (track->isLoaded())
                ok = copyRegion (oldData[i], slot, samplesBytes)
                     && copyRegion (oldWaveforms[i], slot + samplesBytes, overviewBytes);

            header.dataOffset = slot;
            header.waveformOffset = slot + samplesBytes;
            slot += header.getBlockSize();
        }

        ok = ok && out.setPosition (slot) && writeTail (out);
    }

    if (! ok || ! temp.overwriteTargetFileWithTemporary())
    {
        restoreOffsets();
        return false;
    }

    return true;
}

bool GroupFileWriter::writeTail (juce::FileOutputStream& out)
{
    const auto n = group.tracks.size();
    bool ok = true;

    // Metadata pairs of each track, each set followed by its pair count.
    for (auto& track : group.tracks)
    {
        const auto& keys = track->metadata.getAllKeys();
        const auto& values = track->metadata.getAllValues();

        for (int k = 0; k < keys.size(); ++k)
            ok = ok && writeString (out, keys[k]) && writeString (out, values[k]);

        ok = ok && writeInt64 (out, keys.size());
        track->header.metadataEnd = out.getPosition();
    }

    // Source paths.
    for (auto& track : group.tracks)
    {
        track->header.nameOffset = out.getPosition();
        track->header.nameLength = (juce::int64) track->getFilename().getNumBytesAsUTF8();
        ok = ok && writeString (out, track->getFilename());
    }

    ok = ok && writeString (out, cutToUTF8Bytes (group.description, TbgFormat::maxStringBytes));

    // Row order.
    for (int r = 0; r < n; ++r)
        ok = ok && writeInt32 (out, r < group.fileBrowserOrder.size() ? group.fileBrowserOrder[r] : 0);

    // Records and checksum.
    juce::uint64 checksum = 0;

    for (auto& track : group.tracks)
    {
        // The knobs and the remix job's mixed peak change under the group lock, also during a save.
        const auto bytes = [&]
        {
            const juce::ScopedLock sl (group.groupLock);
            return track->header.toBytes();
        }();
        checksum += tbgHeader::checksumOf (bytes.data());
        ok = ok && out.write (bytes.data(), bytes.size());
    }

    ok = ok && writeInt32 (out, n)
            && writeInt64 (out, (juce::int64) checksum)
            && writeInt64 (out, group.isGroupProcessed() ? (juce::int64) TbgFormat::processedMarker : 0)
            && out.writeFloat (TbgFormat::fileVersion);

    out.flush();
    return ok && out.getStatus().wasOk();
}
