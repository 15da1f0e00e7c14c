/*
 * Reads a track's sample block from a group file into buffers the caller has allocated.
 * readAudioFileFromTBG opens the file at a path and hands the object's track and slot to
 * readBlock, which other code also calls with a reader it has opened itself. readBlock checks the
 * header, the slot and the file's size, then reads the samples chunk by chunk. For a processed
 * track it finishes by copying stem buffer 6 into the original signal.
 */
#include "Jobs/GroupTBGReader.h"

#include "Formats/TamberonAudioFormats.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonPaths.h"

GroupTBGReader::GroupTBGReader (juce::WeakReference<Track> trackToFill, int recordSlot)
    : track (trackToFill), slot (recordSlot)
{
}

GroupTBGReader::~GroupTBGReader() = default;

bool GroupTBGReader::readAudioFileFromTBG (juce::String path, juce::int64 allocatedLength)
{
    auto* t = track.get();

    if (t == nullptr)
        return false;

    const auto file = TamberonPaths::fileFromPath (path);

    if (! TamberonPaths::isFile (file) || ! TamberonAudioFormats::isRegularFile (file))
        return false;

    TamberonFormatReader reader (TamberonFileInputStream::open (file).release(), "TBG");
    // A negative allocatedLength, such as the default -1, stands for the track's own length.
    return readBlock (reader, file, slot, *t, allocatedLength < 0 ? t->getLengthInSamples() : allocatedLength);
}

bool GroupTBGReader::readBlock (TamberonFormatReader& reader, const juce::File& file, int slot, Track& t,
                                juce::int64 maxSamples, const std::function<void (double)>& progress)
{
    if (! reader.isHeaderOK() || slot < 0 || slot >= reader.getNumRecords())
        return false;

    reader.selectTrack (slot);
    const auto& record = reader.getRecord (slot);

    const bool processed = t.isProcessed();
    const int numChannels = TbgFormat::frameWidth (processed);
    // Clamps the count to 0..record length: a negative maxSamples reads nothing, and maxSamples
    // 1000 against a record of 5000 reads 1000.
    const juce::int64 count = juce::jlimit ((juce::int64) 0, juce::jmax ((juce::int64) 0, maxSamples),
                                            record.lengthInSamples);

    // A file cut short would read back as silence; that is a failed read, not a track of zeros.
    const juce::int64 frameBytes = TbgFormat::frameWidth (record.processed != 0) * (juce::int64) sizeof (float);

    // The frame width comes from the record's processed flag, because that flag gives how the
    // block is laid out in the file.
    if (record.dataOffset < 0 || TamberonPaths::sizeOf (file) < record.dataOffset + count * frameBytes)
        return false;

    float* destinations[TbgFormat::processedChannels] = {};

    for (int c = 0; c < numChannels; ++c)
    {
        destinations[c] = processed ? t.stemSignals[c].get() : t.originalSignal.get();

        if (destinations[c] == nullptr)
            return false;
    }

    // The original buffer receives stem 6 after the read, so it must be there too.
    if (processed && t.originalSignal == nullptr)
        return false;

    for (juce::int64 first = 0; first < count; first += readChunkSize)
    {
        // For a count of 5,000,000 the chunks are 2,097,152, then 2,097,152, then 805,696.
        const auto n = juce::jmin (readChunkSize, count - first);
        float* chunk[TbgFormat::processedChannels] = {};

        for (int c = 0; c < numChannels; ++c)
            chunk[c] = destinations[c] + first;

        if (! reader.readSamples (chunk, numChannels, 0, first, n))
            return false;

        if (progress != nullptr)
            progress ((double) (first + n) / (double) count);
    }

    if (processed)
        std::copy (t.stemSignals[6].get(), t.stemSignals[6].get() + count, t.originalSignal.get());

    return true;
}
