#include "Model/TamberonFormatReader.h"

#include "Formats/TamberonAudioFormats.h"
#include "Model/GroupFileSlots.h"
#include "Drums/DrumType.h"
#include "Drums/TamberonMixingLaw.h"
#include "Util/TamberonText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <unordered_map>

//==============================================================================
// The record's file image

namespace
{
    void putInt64 (juce::uint8* d, int offset, juce::int64 value) noexcept
    {
        const auto v = (juce::uint64) value;
        for (int i = 0; i < 8; ++i)
            d[offset + i] = (juce::uint8) (v >> (8 * i));
    }

    void putInt32 (juce::uint8* d, int offset, juce::int32 value) noexcept
    {
        const auto v = (juce::uint32) value;
        for (int i = 0; i < 4; ++i)
            d[offset + i] = (juce::uint8) (v >> (8 * i));
    }

    void putFloat32 (juce::uint8* d, int offset, float value) noexcept
    {
        juce::uint32 v;
        std::memcpy (&v, &value, sizeof (v));
        putInt32 (d, offset, (juce::int32) v);
    }

    void putFloat64 (juce::uint8* d, int offset, double value) noexcept
    {
        juce::uint64 v;
        std::memcpy (&v, &value, sizeof (v));
        putInt64 (d, offset, (juce::int64) v);
    }

    juce::int64 getInt64 (const juce::uint8* s, int offset) noexcept
    {
        juce::uint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | s[offset + i];
        return (juce::int64) v;
    }

    juce::int32 getInt32 (const juce::uint8* s, int offset) noexcept
    {
        juce::uint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | s[offset + i];
        return (juce::int32) v;
    }

    float getFloat32 (const juce::uint8* s, int offset) noexcept
    {
        const auto v = (juce::uint32) getInt32 (s, offset);
        float f;
        std::memcpy (&f, &v, sizeof (f));
        return f;
    }

    double getFloat64 (const juce::uint8* s, int offset) noexcept
    {
        const auto v = (juce::uint64) getInt64 (s, offset);
        double f;
        std::memcpy (&f, &v, sizeof (f));
        return f;
    }

    // One overload per field type, in both directions, for the field table below.
    void putField (juce::uint8* d, int offset, juce::int64 value) noexcept    { putInt64 (d, offset, value); }
    void putField (juce::uint8* d, int offset, juce::int32 value) noexcept    { putInt32 (d, offset, value); }
    void putField (juce::uint8* d, int offset, float value) noexcept          { putFloat32 (d, offset, value); }
    void putField (juce::uint8* d, int offset, double value) noexcept         { putFloat64 (d, offset, value); }
    void putField (juce::uint8* d, int offset, juce::uint8 value) noexcept    { d[offset] = value; }

    template <size_t N>
    void putField (juce::uint8* d, int offset, const juce::uint8 (&bytes)[N]) noexcept
    {
        std::memcpy (d + offset, bytes, N);
    }

    void getField (const juce::uint8* s, int offset, juce::int64& value) noexcept  { value = getInt64 (s, offset); }
    void getField (const juce::uint8* s, int offset, juce::int32& value) noexcept  { value = getInt32 (s, offset); }
    void getField (const juce::uint8* s, int offset, float& value) noexcept        { value = getFloat32 (s, offset); }
    void getField (const juce::uint8* s, int offset, double& value) noexcept       { value = getFloat64 (s, offset); }
    void getField (const juce::uint8* s, int offset, juce::uint8& value) noexcept  { value = s[offset]; }

    template <size_t N>
    void getField (const juce::uint8* s, int offset, juce::uint8 (&bytes)[N]) noexcept
    {
        std::memcpy (bytes, s + offset, N);
    }

    /** The record's fields with their byte offsets in the file image, in file order: field (offset,
        member) is called for each, reserved byte runs included. Writing and reading share it, so the
        layout is stated once. */
    template <typename Header, typename Field>
    void forEachField (Header& h, Field&& field) noexcept
    {
        field (0, h.dataOffset);
        field (8, h.waveformOffset);
        field (16, h.nameOffset);
        field (24, h.nameLength);
        field (32, h.bitsPerSample);
        field (36, h.reserved36);
        field (40, h.sampleRate);
        field (48, h.lengthInSamples);
        field (56, h.samplesPerPoint);
        field (60, h.sourceChannels);
        field (64, h.channel);
        field (68, h.focusA);
        field (72, h.focusB);
        field (76, h.fineB);
        field (80, h.bypassB);
        field (84, h.useSetB);
        field (88, h.metadataEnd);
        field (96, h.fineA);
        field (100, h.reserved100);
        field (102, h.bypassA);
        field (103, h.reserved103);
        field (104, h.drumType);
        field (108, h.micType);
        field (112, h.analysedDrumType);
        field (116, h.processed);
        field (117, h.sampleFormat);
        field (118, h.reserved118);
        field (120, h.analysisStamp);
        field (124, h.originalPeak);
        field (128, h.mixedPeak);
        field (132, h.reserved132);
        field (135, h.deleted);
        field (136, h.version);
        field (140, h.reserved140);
    }
}

void tbgHeader::writeTo (juce::uint8* d) const noexcept
{
    forEachField (*this, [d] (int offset, const auto& value) { putField (d, offset, value); });
}

tbgHeader::Bytes tbgHeader::toBytes() const noexcept
{
    Bytes bytes {};
    writeTo (bytes.data());
    return bytes;
}

tbgHeader tbgHeader::fromBytes (const juce::uint8* s) noexcept
{
    tbgHeader h;
    forEachField (h, [s] (int offset, auto& value) { getField (s, offset, value); });
    return h;
}

juce::int64 tbgHeader::getBlockSize() const noexcept
{
    return TbgFormat::blockSize (lengthInSamples, processed != 0);
}

juce::int64 tbgHeader::getWaveformOffsetInBlock() const noexcept
{
    return (processed != 0 ? 28 : 4) * lengthInSamples;
}

juce::uint64 tbgHeader::checksumOf (const juce::uint8* recordBytes) noexcept
{
    juce::uint64 h = 0;
    for (int i = 0; i < size; ++i)
        h = (h << 8) ^ (juce::uint64) (juce::int64) (juce::int8) recordBytes[i];
    return h;
}

//==============================================================================
// The reader

namespace
{
    constexpr int maxFramesPerRead = 96000;
    /** Metadata is read backwards through a window of this many bytes. */
    constexpr juce::int64 metadataWindowBytes = 65536;

    bool isPermutation (const juce::Array<int>& order)
    {
        std::vector<bool> seen ((size_t) order.size(), false);
        for (auto entry : order)
        {
            if (entry < 0 || entry >= order.size() || seen[(size_t) entry])
                return false;
            seen[(size_t) entry] = true;
        }
        return true;
    }
}

TamberonFormatReader::TamberonFormatReader (juce::InputStream* sourceStream, const juce::String& formatName)
    : juce::AudioFormatReader (sourceStream, formatName)
{
    usesFloatingPointData = true;
    sampleRate = 0;
    numChannels = 0;
    lengthInSamples = 0;
    bitsPerSample = 0;

    headerOK = parseTail();

    if (! headerOK)
    {
        records.clear();
        rowOrder.clear();
        trackPaths.clear();
        metadataSets.clear();
        description.clear();
        processed = false;
    }
}

TamberonFormatReader::~TamberonFormatReader() = default;

void TamberonFormatReader::readMaxLevels (juce::int64, juce::int64, juce::Range<float>*, int)
{
}

juce::StringPairArray TamberonFormatReader::getMetadata (int index) const
{
    if (auto* set = metadataSets[index])
        return *set;

    return {};
}

bool TamberonFormatReader::readAt (juce::int64 position, void* destination, juce::int64 numBytes)
{
    if (input == nullptr || position < 0 || numBytes < 0)
        return false;

    if (numBytes == 0)
        return true;

    if (! input->setPosition (position))
        return false;

    auto* dest = static_cast<char*> (destination);
    juce::int64 done = 0;

    while (done < numBytes)
    {
        const auto chunk = (int) std::min<juce::int64> (numBytes - done, 1 << 20);
        const auto got = input->read (dest + done, chunk);
        if (got <= 0)
            return false;
        done += got;
    }

    return true;
}

namespace
{
    /** The pairs (read last to first) as a set whose keys compare without regard to case, in the order
        they were written; a later pair replaces an earlier one of the same key. */
    juce::StringPairArray* makeMetadataSet (const juce::StringArray& keys, const juce::StringArray& values)
    {
        // Keys are looked up through a hash map: the set's own lookup is linear, which many pairs make
        // quadratic.
        std::unordered_map<juce::String, int> indexOfKey;
        juce::StringArray uniqueKeys, uniqueValues;

        for (int p = keys.size(); --p >= 0;)
        {
            const auto folded = keys[p].toLowerCase();
            const auto found = indexOfKey.find (folded);

            if (found != indexOfKey.end())
            {
                uniqueValues.set (found->second, values[p]);
                continue;
            }

            indexOfKey.emplace (folded, uniqueKeys.size());
            uniqueKeys.add (keys[p]);
            uniqueValues.add (values[p]);
        }

        auto* set = new juce::StringPairArray();

        // Small sets (every real one) keep the written order; a huge one is added in one pass.
        if (uniqueKeys.size() <= 256)
        {
            for (int k = 0; k < uniqueKeys.size(); ++k)
                set->set (uniqueKeys[k], uniqueValues[k]);
        }
        else
        {
            std::map<juce::String, juce::String> pairs;
            for (int k = 0; k < uniqueKeys.size(); ++k)
                pairs.emplace (uniqueKeys[k], uniqueValues[k]);
            set->addMap (pairs);
        }

        return set;
    }

    /** Text of the file, with every byte it holds (TamberonText::fromBytes): bytes that are not
        valid UTF-8 (a file written by another program, a name in Latin-1, a zero byte) neither make
        the file unreadable nor get lost, and a save writes the text back with exactly the bytes it
        was read from, within what a file may hold for it (maxBytes). */
    juce::String decodeText (const juce::MemoryBlock& bytes, juce::int64 maxBytes)
    {
        return TamberonText::fromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize(), (size_t) maxBytes);
    }
}

/* The tail, from the end of the file backwards: the fixed end (count, checksum, marker, version), the
   records, the row order and the description; then what the records point at (paths and metadata),
   which must lie before the description, and the blocks, which must end before all of it. */
bool TamberonFormatReader::parseTail()
{
    if (input == nullptr)
        return refuse ("no input");

    juce::int64 fileSize = 0;

    // A file whose update was cut short may end in a reference to its tail: it is read as if it ended
    // where its tail ends.
    if (! findTailEnd (input->getTotalLength(), fileSize))
        return false;

    if (fileSize == 0)
        return true;   // an empty file is an empty group

    int n = 0;
    juce::uint64 storedChecksum = 0;
    juce::HeapBlock<juce::uint8> recordBytes;
    juce::int64 descriptionStart = 0;

    if (! readTailEnd (fileSize, n, storedChecksum)
        || ! readRecordBytes (fileSize, n, storedChecksum, recordBytes)
        || ! readRowOrder (fileSize, n)
        || ! readDescription (fileSize, n, descriptionStart))
        return false;

    // A file that lists no track is its tail and nothing else: bytes before it are a damaged file's
    // (a cut, zeros), never a group's.
    if (n == 0 && descriptionStart != 0)
        return refuse ("it lists no tracks, yet " + juce::String (descriptionStart) + " bytes come before its tail");

    // Everything the records point at must lie before the description: blocks, metadata and paths.
    auto tailStart = descriptionStart;

    if (! readRecords (recordBytes, n, descriptionStart, tailStart))
        return false;

    // Only files above version 1.2 hold metadata.
    if (fileVersion > 1.2f && ! readMetadata (fileSize, descriptionStart, tailStart))
        return false;

    if (! checkBlocks (tailStart))
        return false;

    followsSlots = blocksFollowSlots (tailStart);
    tailBegins = tailStart;
    descriptionBegins = descriptionStart;
    tailEnds = fileSize;
    return true;
}

/* A tail reference (TbgFormat) in the file's last bytes names where the tail ends: before the reference,
   and far enough from the start to hold a tail. Anything else ends where the file does. */
bool TamberonFormatReader::findTailEnd (juce::int64 fileSize, juce::int64& tailEnd)
{
    tailEnd = fileSize;
    juce::uint8 end[TbgFormat::tailReferenceBytes];

    if (fileSize < TbgFormat::tailReferenceBytes || ! readAt (fileSize - TbgFormat::tailReferenceBytes, end, TbgFormat::tailReferenceBytes))
        return true;

    if ((juce::uint64) getInt64 (end, 16) != TbgFormat::tailReferenceMark)
        return true;

    const auto referred = getInt64 (end, 0);

    if (getInt64 (end, 8) != ~referred || referred < TbgFormat::fixedTailBytes
        || referred > fileSize - TbgFormat::tailReferenceBytes)
        return refuse ("its last bytes refer to a tail that cannot be there");

    tailEnd = referred;
    return true;
}

/* The bytes after the records: the record count, the checksum, the processed marker and the file version. */
bool TamberonFormatReader::readTailEnd (juce::int64 fileSize, int& n, juce::uint64& storedChecksum)
{
    if (fileSize < TbgFormat::fixedTailBytes)
        return refuse ("too short for a tail");

    juce::uint8 end[TbgFormat::tailEndBytes];
    if (! readAt (fileSize - TbgFormat::tailEndBytes, end, TbgFormat::tailEndBytes))
        return refuse ("the end of the tail cannot be read");

    const auto count = (juce::uint32) getInt32 (end, 0);
    storedChecksum = (juce::uint64) getInt64 (end, 4);
    const auto marker = (juce::uint64) getInt64 (end, 12);
    fileVersion = getFloat32 (end, 20);
    processed = (marker == TbgFormat::processedMarker);

    // Zeros (an all-zero file, a last page zeroed) and cuts end in anything but a version.
    if (! (fileVersion >= TbgFormat::oldestFileVersion && fileVersion <= TbgFormat::fileVersion))
        return refuse ("its last bytes hold no version of the format (" + juce::String (fileVersion) + ")");

    if (count > (juce::uint32) TbgFormat::maxTracks)
        return refuse ("more records than a group can hold");

    n = (int) count;

    if (fileSize < TbgFormat::fixedTailBytes + TbgFormat::perTrackTailBytes * n)
        return refuse ("too short for the records it lists");

    return true;
}

/* The records' bytes, which must add up to the stored checksum (files before 1.2 had no knob set B). */
bool TamberonFormatReader::readRecordBytes (juce::int64 fileSize, int n, juce::uint64 storedChecksum,
                                            juce::HeapBlock<juce::uint8>& recordBytes)
{
    const auto recordsStart = fileSize - TbgFormat::tailEndBytes - (juce::int64) tbgHeader::size * n;
    recordBytes.allocate ((size_t) (tbgHeader::size * n + 1), true);

    if (! readAt (recordsStart, recordBytes.get(), (juce::int64) tbgHeader::size * n))
        return refuse ("the records cannot be read");

    juce::uint64 checksum = 0;

    for (int i = 0; i < n; ++i)
    {
        auto* bytes = recordBytes.get() + (size_t) (i * tbgHeader::size);

        if (getFloat32 (bytes, 136) < 1.2f)
        {
            std::memset (bytes + 72, 0, 16);   // knob set B did not exist before 1.2
            std::cout << "v1.0 tbg" << std::endl;
        }

        checksum += tbgHeader::checksumOf (bytes);
    }

    if (checksum != storedChecksum)
        return refuse ("the records do not match their checksum");

    return true;
}

/* The row order; one that is not a permutation of the records reads as the identity. */
bool TamberonFormatReader::readRowOrder (juce::int64 fileSize, int n)
{
    juce::HeapBlock<juce::uint8> orderBytes ((size_t) (4 * n + 1), true);
    if (! readAt (fileSize - TbgFormat::tailEndBytes - (juce::int64) TbgFormat::perTrackTailBytes * n, orderBytes.get(), 4 * n))
        return refuse ("the row order cannot be read");

    for (int i = 0; i < n; ++i)
        rowOrder.add (getInt32 (orderBytes.get(), 4 * i));

    if (! isPermutation (rowOrder))
    {
        rowOrder.clear();
        for (int i = 0; i < n; ++i)
            rowOrder.add (i);
    }

    return true;
}

/* The description, in front of its length; descriptionStart is where its text begins. */
bool TamberonFormatReader::readDescription (juce::int64 fileSize, int n, juce::int64& descriptionStart)
{
    const auto descriptionLengthPosition = fileSize - TbgFormat::fixedTailBytes - TbgFormat::perTrackTailBytes * n;
    juce::uint8 lengthBytes[8];
    if (! readAt (descriptionLengthPosition, lengthBytes, 8))
        return refuse ("the description's length cannot be read");

    const auto descriptionLength = getInt64 (lengthBytes, 0);
    if (descriptionLength < 0 || descriptionLength > TbgFormat::maxStringBytes
        || descriptionLength > descriptionLengthPosition)
        return refuse ("the description's length is out of range");

    descriptionStart = descriptionLengthPosition - descriptionLength;

    if (! readString (descriptionStart, descriptionLength, description))
        return refuse ("the description cannot be read");

    return true;
}

namespace
{
    /** A flag stored as a float: 1.0 for anything but zero, as the track reads it. */
    float mendedFlag (float value) noexcept
    {
        return value != 0.0f ? 1.0f : 0.0f;
    }

    /** Knob values outside their ranges (a damaged or foreign file) are brought into them as the
        mixing law reads them (not a number as 0), once, when the file is read: playback, export and
        every comparison of a track with its copy then see the values a save writes back. */
    void mendKnobs (tbgHeader& h) noexcept
    {
        h.focusA = TamberonMixingLaw::clampFocus (h.focusA);
        h.focusB = TamberonMixingLaw::clampFocus (h.focusB);
        h.fineA = TamberonMixingLaw::clampFine (h.fineA);
        h.fineB = TamberonMixingLaw::clampFine (h.fineB);
        h.bypassA = h.bypassA != 0 ? 1 : 0;
        h.bypassB = mendedFlag (h.bypassB);
        h.useSetB = mendedFlag (h.useSetB);
    }
}

/* A record's flags must agree with each other and with the block they describe: the checksum covers
   only a record's last bytes, and a flag read wrongly would make a save rewrite the block from the
   wrong channel (a processed track as an unprocessed one keeps stem 0 alone) or drop the track. */
juce::String TamberonFormatReader::findContradiction (const tbgHeader& h, juce::int64 blocksEnd)
{
    if (h.processed > 1)
        return "processed mark reads " + juce::String (h.processed);

    if (h.deleted > 1)
        return "deleted mark reads " + juce::String (h.deleted);

    // The overviews follow the samples: 28 bytes a frame for a processed block, 4 for another. Every
    // writer places them so; a record whose offsets, length and mark disagree would have a save rewrite
    // its block from the wrong bytes. (Offsets and lengths beyond the blocks' end, the tail, are refused
    // where the blocks are placed, as a block outside the file.)
    const bool inRange = h.lengthInSamples >= 0 && h.lengthInSamples <= blocksEnd / 4
                         && h.dataOffset >= 0 && h.dataOffset <= blocksEnd
                         && h.waveformOffset >= 0 && h.waveformOffset <= blocksEnd;

    if (inRange)
    {
        const auto samplesBytes = h.waveformOffset - h.dataOffset;
        const auto otherKind = 4 * TbgFormat::frameWidth (h.processed == 0) * h.lengthInSamples;

        if (samplesBytes != h.getWaveformOffsetInBlock())
            return samplesBytes == otherKind && h.lengthInSamples > 0
                       ? juce::String (h.processed != 0 ? "processed" : "unprocessed") + " mark disagrees with its block, laid out as "
                             + (h.processed != 0 ? "an unprocessed" : "a processed") + " track's (" + juce::String (h.lengthInSamples)
                             + " samples, overviews " + juce::String (samplesBytes) + " bytes after the block's start)"
                       : "overviews do not follow its samples (" + juce::String (h.lengthInSamples) + " samples of "
                             + juce::String (4 * TbgFormat::frameWidth (h.processed != 0)) + " bytes, overviews "
                             + juce::String (samplesBytes) + " bytes after the block's start)";
    }

    return {};
}

/* The records and their source paths, which must lie before the description; tailStart comes down to
   the first path. Knobs are brought into their ranges. */
bool TamberonFormatReader::readRecords (const juce::HeapBlock<juce::uint8>& recordBytes, int n,
                                        juce::int64 descriptionStart, juce::int64& tailStart)
{
    for (int i = 0; i < n; ++i)
    {
        auto* h = records.add (new tbgHeader (tbgHeader::fromBytes (recordBytes.get() + (size_t) (i * tbgHeader::size))));
        mendKnobs (*h);

        // Playback, the analysis and export size their work by the rate: only the rates an import
        // takes are accepted.
        // The rates an import takes are the only ones a record can hold: any other is a damaged record.
        if (! TamberonAudioFormats::isAcceptedSampleRate (h->sampleRate))
        {
            // Every digit: a flipped low bit of 44100 must not read as 44100.
            char rate[64];
            std::snprintf (rate, sizeof (rate), "%.17g", h->sampleRate);
            return refuse ("damaged record: track " + juce::String (i + 1) + "'s sample rate reads " + juce::String (rate) + " Hz");
        }

        if (const auto problem = findContradiction (*h, descriptionStart); problem.isNotEmpty())
            return refuse ("damaged record: track " + juce::String (i + 1) + "'s " + problem);

        if (h->nameLength < 0 || h->nameLength > TbgFormat::maxStringBytes
            || h->nameOffset < 0 || h->nameOffset > descriptionStart - h->nameLength)
            return refuse ("a source path lies outside the tail");

        juce::String path;
        if (! readString (h->nameOffset, h->nameLength, path))
            return refuse ("a source path cannot be read");

        trackPaths.add (path);
        tailStart = std::min (tailStart, h->nameOffset);
    }

    return true;
}

/* Metadata, walked backwards from each record's metadataEnd. The records' areas lie one after another,
   in record order: each is decoded only down to the end of the previous one, so no byte is decoded
   twice. Only the bytes the pairs take are read, within what a group file may hold in all
   (TbgFormat::maxMetadataBytesPerFile and maxMetadataPairsPerFile): a file that claims more is refused
   before it is read, so opening never costs more than that. tailStart comes down to the first pair. */
bool TamberonFormatReader::readMetadata (juce::int64 fileSize, juce::int64 descriptionStart, juce::int64& tailStart)
{
    juce::int64 previousEnd = 0;

    if (! findEndOfBlocks (fileSize, previousEnd))
        return false;

    if (previousEnd > descriptionStart)
        return refuse ("a block reaches into the tail");

    MetadataBudget budget;

    for (auto* record : records)
    {
        const auto metadataEnd = record->metadataEnd;

        if (metadataEnd < previousEnd + 8 || metadataEnd > descriptionStart)
            return refuse ("the metadata areas overlap, are out of record order or lie outside the tail");

        juce::int64 firstPair = 0;
        if (! readMetadataArea (previousEnd, metadataEnd, budget, firstPair))
            return false;

        tailStart = std::min (tailStart, firstPair);
        previousEnd = metadataEnd;
    }

    return true;
}

/* The first metadata area begins no earlier than the end of the last block, since every block must end
   before the tail (checkBlocks): the blocks themselves, which hold all the audio, are never read for
   metadata. A record whose block lies outside the file is refused here as checkBlocks would refuse it. */
bool TamberonFormatReader::findEndOfBlocks (juce::int64 fileSize, juce::int64& blocksEnd)
{
    blocksEnd = 0;

    for (auto* h : records)
    {
        const auto channels = TbgFormat::frameWidth (h->processed != 0);

        if (h->lengthInSamples < 0 || h->lengthInSamples > fileSize / (4 * channels)
            || h->dataOffset < 0 || h->dataOffset > fileSize
            || h->waveformOffset < 0 || h->waveformOffset > fileSize)
            return refuse ("a record's block lies outside the file");

        blocksEnd = std::max ({ blocksEnd, h->dataOffset + h->getBlockSize(),
                                h->waveformOffset + channels * TbgFormat::overviewBytes });
    }

    return true;
}

/* One record's metadata: the pair count at areaEnd - 8, then each pair (value, then key, each in front
   of its length) backwards from there, no further back than areaStart. firstPair is where the first
   pair begins. Every length is checked against the area and the budget before its bytes are read. */
bool TamberonFormatReader::readMetadataArea (juce::int64 areaStart, juce::int64 areaEnd, MetadataBudget& budget,
                                             juce::int64& firstPair)
{
    // The area can be as large as the file (bytes nothing refers to may lie before a tail): it is read
    // backwards, a window at a time, as far as the pairs reach.
    juce::HeapBlock<char> window ((size_t) metadataWindowBytes);
    juce::int64 windowStart = 0, windowEnd = 0;

    // The bytes [end - length, end) of the area.
    auto readBack = [&] (juce::int64 end, juce::int64 length, void* destination)
    {
        if (length == 0)    // an empty string has no bytes (and no buffer to copy them into)
            return true;

        const auto start = end - length;

        if (start < windowStart || end > windowEnd)
        {
            if (length > metadataWindowBytes / 2)
                return readAt (start, destination, length);

            windowEnd = end;
            windowStart = std::max (areaStart, end - metadataWindowBytes);

            if (! readAt (windowStart, window.get(), windowEnd - windowStart))
            {
                windowStart = windowEnd = 0;
                return false;
            }
        }

        std::memcpy (destination, window.get() + (start - windowStart), (size_t) length);
        return true;
    };

    auto position = areaEnd - 8;
    juce::uint8 countBytes[8];

    if (! readBack (areaEnd, 8, countBytes))
        return refuse ("a metadata area cannot be read");

    const auto pairCount = getInt64 (countBytes, 0);
    if (pairCount < 0 || pairCount > (position - areaStart) / 16)
        return refuse ("a metadata pair count is out of range");

    if (pairCount > TbgFormat::maxMetadataPairs)
        return refuse ("a track holds more than " + juce::String (TbgFormat::maxMetadataPairs) + " metadata pairs");

    if (pairCount > budget.pairs)
        return refuse ("the tracks hold more than " + juce::String (TbgFormat::maxMetadataPairsPerFile)
                       + " metadata pairs in all");

    budget.pairs -= pairCount;
    juce::StringArray keys, values;
    juce::MemoryBlock text;

    auto overBudget = [this]
    {
        return refuse ("the tracks hold more than " + juce::String (TbgFormat::maxMetadataBytesPerFile)
                       + " bytes of metadata in all");
    };

    auto readBackwards = [&] (juce::String& result)
    {
        juce::uint8 lengthBytes[8];

        if (position - 8 < areaStart || ! readBack (position, 8, lengthBytes))
            return refuse ("a metadata string lies outside its area");

        const auto length = getInt64 (lengthBytes, 0);
        position -= 8;

        if (length < 0 || length > position - areaStart || length > TbgFormat::maxMetadataStringBytes)
            return refuse ("a metadata string lies outside its area");

        if (length > budget.bytes)
            return overBudget();

        budget.bytes -= length;
        text.setSize ((size_t) length, false);

        if (! readBack (position, length, text.getData()))
            return refuse ("a metadata area cannot be read");

        position -= length;
        // A save writes the text back with the very bytes read here.
        result = decodeText (text, TbgFormat::maxMetadataStringBytes);
        return true;
    };

    for (juce::int64 p = 0; p < pairCount; ++p)
    {
        juce::String key, value;
        if (! readBackwards (value) || ! readBackwards (key))
            return false;

        keys.add (key);
        values.add (value);
    }

    metadataSets.add (makeMetadataSet (keys, values));
    firstPair = position;
    return true;
}

/* Blocks and overviews must end before the tail begins; a stale point count and an unknown drum type
   are mended. */
bool TamberonFormatReader::checkBlocks (juce::int64 tailStart)
{
    for (auto* h : records)
    {
        const auto channels = TbgFormat::frameWidth (h->processed != 0);
        const auto overviewBytes = channels * TbgFormat::overviewBytes;

        if (h->lengthInSamples < 0 || h->lengthInSamples > tailStart / (4 * channels)
            || h->dataOffset < 0 || h->dataOffset > tailStart - h->getBlockSize()
            || h->waveformOffset < 0 || h->waveformOffset > tailStart - overviewBytes)
            return refuse ("a record's block reaches into the tail");

        if (h->samplesPerPoint != (juce::int32) (h->lengthInSamples / TbgFormat::waveformPoints))
            h->samplesPerPoint = (juce::int32) (h->lengthInSamples / TbgFormat::waveformPoints);

        if (! DrumTypeNames::isValid (h->drumType))
            h->drumType = (juce::int32) DrumType::other;
    }

    return true;
}

/* Whether every block lies in its slot (GroupFileSlots) and the slots end before the tail. Files this
   program writes do; one that does not is rewritten in slot layout when its group is saved. */
bool TamberonFormatReader::blocksFollowSlots (juce::int64 tailStart) const
{
    GroupFileSlots slots;

    for (auto* h : records)
        slots.add (*h);

    for (int i = 0; i < records.size(); ++i)
        if (! slots.holds (i, *records.getUnchecked (i)))
            return false;

    return slots.end() <= tailStart;
}

bool TamberonFormatReader::refuse (const juce::String& reason)
{
    refusalReason = reason;
    return false;
}

bool TamberonFormatReader::readString (juce::int64 position, juce::int64 length, juce::String& result)
{
    juce::MemoryBlock bytes ((size_t) length, false);
    if (! readAt (position, bytes.getData(), length))
        return false;

    result = decodeText (bytes, TbgFormat::maxStringBytes);
    return true;
}

//==============================================================================
/* Reads up to numBytes from the stream's position, as many as it gives before it ends or fails. */
float* TamberonFormatReader::conversionSpace (size_t numBytes)
{
    if (conversionBufferSize < numBytes)
    {
        conversionBuffer.free();
        conversionBuffer.malloc (numBytes);
        conversionBufferSize = numBytes;
    }

    return reinterpret_cast<float*> (conversionBuffer.get());
}

int TamberonFormatReader::readFromPosition (void* destination, int numBytes)
{
    auto* dest = static_cast<char*> (destination);
    int got = 0;

    while (got < numBytes)
    {
        const auto n = input->read (dest + got, numBytes - got);
        if (n <= 0)
            break;
        got += n;
    }

    return got;
}

void TamberonFormatReader::clearChannels (float* const* destChannels, int numDestChannels, int destOffset,
                                          juce::int64 numSamples)
{
    if (destChannels == nullptr || numSamples <= 0)
        return;

    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::fill_n (destChannels[c] + destOffset, (size_t) numSamples, 0.0f);
}

bool TamberonFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    return readSamples (reinterpret_cast<float* const*> (destChannels), numDestChannels, startOffsetInDestBuffer,
                        startSampleInFile, (juce::int64) numSamples);
}

bool TamberonFormatReader::readSamples (float* const* destChannels, int numDestChannels, int destOffset,
                                        juce::int64 firstSample, juce::int64 numSamples)
{
    if (numSamples <= 0 || destChannels == nullptr || numDestChannels <= 0)
        return numSamples == 0 && input != nullptr && juce::isPositiveAndBelow (selectedRecord, records.size());

    clearChannels (destChannels, numDestChannels, destOffset, numSamples);

    if (input == nullptr || ! juce::isPositiveAndBelow (selectedRecord, records.size()))
        return false;

    const auto& record = *records.getUnchecked (selectedRecord);
    const bool isProcessed = record.processed != 0;

    // The part of the span that lies inside the track; the rest stays zero.
    const auto from = std::max<juce::int64> (firstSample, 0);
    const auto to = std::min<juce::int64> (firstSample + numSamples, record.lengthInSamples);

    if (to <= from)
        return true;

    const int frameWidth = TbgFormat::frameWidth (isProcessed);
    float* const* targets = destChannels;
    int numTargets = numDestChannels;
    float* originalOnly[1] = { nullptr };

    if (! isProcessed && numDestChannels > 1)
    {
        // Playback and export pass seven channels: the original goes into channel 6, the stems stay zero.
        if (numDestChannels < TbgFormat::processedChannels)
            return true;

        originalOnly[0] = destChannels[6];
        targets = originalOnly;
        numTargets = 1;
    }

    const auto bytesPerFrame = (juce::int64) (4 * frameWidth);
    auto* buffer = conversionSpace ((size_t) (bytesPerFrame * std::min<juce::int64> (to - from, maxFramesPerRead)));
    auto position = from;

    if (! input->setPosition (record.dataOffset + bytesPerFrame * from))
        return false;

    while (position < to)
    {
        const auto frames = (int) std::min<juce::int64> (to - position, maxFramesPerRead);
        const auto got = readFromPosition (buffer, (int) (frames * bytesPerFrame));

        const auto whole = (int) (got / bytesPerFrame);
        const auto outOffset = destOffset + (position - firstSample);

        for (int c = 0; c < std::min (numTargets, frameWidth); ++c)
        {
            if (auto* dest = targets[c])
            {
                dest += outOffset;
                for (int k = 0; k < whole; ++k)
                    dest[k] = juce::ByteOrder::swapIfBigEndian (buffer[(size_t) (k * frameWidth + c)]);
            }
        }

        position += whole;

        if (whole < frames)
            return false;   // a short read: the file ends inside the block; the rest stays zero
    }

    return true;
}

bool TamberonFormatReader::readWaveformSamples (float* const* destChannels, int numDestChannels, int destOffset,
                                                juce::int64 firstPoint, juce::int64 numPoints)
{
    // Only the span asked for is touched.
    clearChannels (destChannels, numDestChannels, destOffset, numPoints);

    if (input == nullptr || ! juce::isPositiveAndBelow (selectedRecord, records.size()) || destChannels == nullptr)
        return false;

    const auto& record = *records.getUnchecked (selectedRecord);
    const auto from = std::max<juce::int64> (firstPoint, 0);
    const auto to = std::min<juce::int64> (firstPoint + numPoints, TbgFormat::waveformPoints);

    if (to <= from)
        return true;

    auto readOverview = [&] (int overview, float* dest)
    {
        if (dest == nullptr)
            return true;

        const auto bytes = (int) (4 * (to - from));
        auto* buffer = conversionSpace ((size_t) bytes);

        if (! input->setPosition (record.waveformOffset + TbgFormat::overviewBytes * overview + 4 * from))
            return false;

        const auto got = readFromPosition (buffer, bytes);

        dest += destOffset + (from - firstPoint);
        for (int k = 0; k < got / 4; ++k)
            dest[k] = juce::ByteOrder::swapIfBigEndian (buffer[k]);

        return got == bytes;   // points that could not be read stay zero
    };

    bool ok = true;

    if (record.processed != 0)
    {
        for (int c = 0; c < std::min (numDestChannels, TbgFormat::processedChannels); ++c)
            ok = readOverview (c, destChannels[c]) && ok;
    }
    else if (numDestChannels >= TbgFormat::processedChannels)
    {
        ok = readOverview (0, destChannels[6]);
    }

    return ok;
}
