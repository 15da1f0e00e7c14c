#pragma once

#include "Model/TamberonTbgHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

/** Reads a group file ("tbg"): parses its tail once, at construction, and then reads the samples and
    overviews of one selected record.

    The file is outside input: every position and length taken from the tail is checked against the
    file's size before it is used, and a file that fails any check is refused (isHeaderOK() false, with
    getRefusalReason): a file whose last bytes hold no version of the format (zeros, a cut) and do not
    refer to a tail before them (a tail reference, TbgFormat), a file
    that lists no tracks yet has bytes before its tail, a record at a rate no import takes (a damaged
    record), metadata beyond what a file may hold (TbgFormat). A file of 0 bytes is an empty group;
    bytes nothing refers to before the tail of a file that lists tracks are allowed (TbgFormat). The
    framework reader's own sample rate, channel count and length stay 0; samples are read through
    readSamples() and readWaveformSamples() only. */
class TamberonFormatReader : public juce::AudioFormatReader
{
public:
    /** Takes ownership of the stream (which may be null). formatName is "TBG". */
    TamberonFormatReader (juce::InputStream* sourceStream, const juce::String& formatName = "TBG");
    ~TamberonFormatReader() override;

    using juce::AudioFormatReader::readMaxLevels;

    /** Does nothing: levels are not read from group files. */
    void readMaxLevels (juce::int64 startSample, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;

    /** The framework's entry point: the destination buffers are float buffers (usesFloatingPointData). */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Reads numSamples samples of the selected record from firstSample into each destination channel at
        destOffset. With more than one destination channel an unprocessed record delivers its original
        into channel 6 (when at least seven channels are passed) and zeros elsewhere; a processed record
        delivers stems 0 to 5 and the original in channels 0 to 6. With one channel, channel 0 gets the
        first value of each frame. Samples past the record's end are zeros. False (and zeros) without
        a stream, without records, with a selected index outside the records, or when the file cannot
        be positioned or ends inside the block (the samples that could not be read are zeros). */
    bool readSamples (float* const* destChannels, int numDestChannels, int destOffset,
                      juce::int64 firstSample, juce::int64 numSamples);

    /** Reads overview points of the selected record: an unprocessed record's overview into channel 6,
        a processed record's overview c into channel c. The requested span (numPoints points from
        destOffset) of every destination channel is cleared first; nothing else is touched. Points that
        cannot be read stay zero, and the result is then false. */
    bool readWaveformSamples (float* const* destChannels, int numDestChannels, int destOffset,
                              juce::int64 firstPoint, juce::int64 numPoints);

    /** True when the tail passed every check. */
    bool isHeaderOK() const noexcept                        { return headerOK; }
    /** Which check the tail failed ("the records do not match their checksum", ...); empty when it
        passed them all. */
    const juce::String& getRefusalReason() const noexcept   { return refusalReason; }

    /** Chooses the record that the read operations use. An index outside the records makes later
        reads return zeros and false. */
    void selectTrack (int recordIndex) noexcept             { selectedRecord = recordIndex; }
    int getSelectedTrack() const noexcept                   { return selectedRecord; }

    //==============================================================================
    // What the tail holds (valid when isHeaderOK()).

    int getNumRecords() const noexcept                      { return records.size(); }
    /** The record at index (index must be in range). */
    const tbgHeader& getRecord (int index) const            { return *records.getUnchecked (index); }
    /** The source path of record index; "" outside the records. */
    juce::String getTrackPath (int index) const             { return trackPaths[index]; }
    /** The metadata pairs of record index in the order they were written; empty for files of
        version 1.2 or below and outside the records. */
    juce::StringPairArray getMetadata (int index) const;
    /** Entry r = record index of the track shown at row r (the identity when the stored order is not
        a permutation). */
    const juce::Array<int>& getRowOrder() const noexcept    { return rowOrder; }
    const juce::String& getDescription() const noexcept     { return description; }
    /** True when the tail carries the processed marker. */
    bool isProcessed() const noexcept                       { return processed; }
    /** The file version stored in the last four bytes. */
    float getFileVersion() const noexcept                   { return fileVersion; }
    /** True when every record's block lies in its slot: back to back from offset 0, in record order. */
    bool followsSlotLayout() const noexcept                 { return followsSlots; }
    /** Where the tail begins: the first metadata pair or path it holds (0 for an empty file). */
    juce::int64 getTailStart() const noexcept               { return tailBegins; }
    /** Where the tail's end part begins: the description, then the row order, the records and the last
        24 bytes, all found from the end of the file (0 for an empty file). */
    juce::int64 getDescriptionStart() const noexcept        { return descriptionBegins; }
    /** Where the tail ends: the file's size, or less when the file ends in a tail reference
        (TbgFormat), which then refers to this offset. */
    juce::int64 getTailEnd() const noexcept                 { return tailEnds; }

private:
    // The tail's parts, read in this order.
    bool parseTail();
    /** Where the tail ends: fileSize, or the offset a tail reference at the file's end names. */
    bool findTailEnd (juce::int64 fileSize, juce::int64& tailEnd);
    bool readTailEnd (juce::int64 fileSize, int& numRecords, juce::uint64& storedChecksum);
    bool readRecordBytes (juce::int64 fileSize, int numRecords, juce::uint64 storedChecksum,
                          juce::HeapBlock<juce::uint8>& recordBytes);
    bool readRowOrder (juce::int64 fileSize, int numRecords);
    bool readDescription (juce::int64 fileSize, int numRecords, juce::int64& descriptionStart);
    bool readRecords (const juce::HeapBlock<juce::uint8>& recordBytes, int numRecords,
                      juce::int64 descriptionStart, juce::int64& tailStart);
    bool readMetadata (juce::int64 fileSize, juce::int64 descriptionStart, juce::int64& tailStart);
    bool findEndOfBlocks (juce::int64 fileSize, juce::int64& blocksEnd);
    /** What the metadata of the records read so far may still take. */
    struct MetadataBudget
    {
        juce::int64 bytes = TbgFormat::maxMetadataBytesPerFile;
        juce::int64 pairs = TbgFormat::maxMetadataPairsPerFile;
    };
    bool readMetadataArea (juce::int64 areaStart, juce::int64 areaEnd, MetadataBudget& budget, juce::int64& firstPair);
    bool checkBlocks (juce::int64 tailStart);
    bool blocksFollowSlots (juce::int64 tailStart) const;
    /** What makes a record contradict itself (a flag another field disagrees with); empty when nothing.
        A block reaching past blocksEnd is left to the check that refuses it as outside the file. */
    static juce::String findContradiction (const tbgHeader& record, juce::int64 blocksEnd);
    /** Notes which check the tail failed; returns false. */
    bool refuse (const juce::String& reason);

    /** A path or the description: length bytes at position, as text within what a file may hold for
        it (TbgFormat::maxStringBytes of UTF-8). */
    bool readString (juce::int64 position, juce::int64 length, juce::String& result);
    bool readAt (juce::int64 position, void* destination, juce::int64 numBytes);
    int readFromPosition (void* destination, int numBytes);
    /** The conversion buffer, grown to at least numBytes on first use: a reader that only parses
        the tail (or reads overviews) never takes the room a block read needs. */
    float* conversionSpace (size_t numBytes);
    static void clearChannels (float* const* destChannels, int numDestChannels, int destOffset,
                               juce::int64 numSamples);

    juce::OwnedArray<tbgHeader> records;
    juce::Array<int> rowOrder;
    juce::StringArray trackPaths;
    juce::String description;
    bool processed = false;
    juce::OwnedArray<juce::StringPairArray> metadataSets;
    int selectedRecord = 0;
    juce::HeapBlock<char> conversionBuffer;
    size_t conversionBufferSize = 0;
    bool headerOK = false;
    juce::String refusalReason;
    float fileVersion = 0.0f;
    bool followsSlots = true;
    juce::int64 tailBegins = 0;
    juce::int64 descriptionBegins = 0;
    juce::int64 tailEnds = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TamberonFormatReader)
    JUCE_DECLARE_NON_COPYABLE (TamberonFormatReader)
};
