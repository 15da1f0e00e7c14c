#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The per-track record of a group file: 144 bytes, little-endian, stored raw in the file's tail.

    The fields carry a track's persistent state; the reserved bytes are zero in records this program
    creates and are kept as read otherwise, so a record read from a file is written back unchanged
    apart from its fields.

    offset  width  field
         0      8  dataOffset         int64    file offset of the track's block
         8      8  waveformOffset     int64    file offset of the track's first overview
        16      8  nameOffset         int64    file offset of the source path bytes in the tail
        24      8  nameLength         int64    byte length of the source path (UTF-8)
        32      4  bitsPerSample      int32
        36      4  (reserved)
        40      8  sampleRate         float64
        48      8  lengthInSamples    int64
        56      4  samplesPerPoint    int32    lengthInSamples / 16384
        60      4  sourceChannels     int32
        64      4  channel            int32    1 left (or mono), 2 right
        68      4  focusA             float32
        72      4  focusB             float32
        76      4  fineB              float32
        80      4  bypassB            float32  0.0 or 1.0
        84      4  useSetB            float32  0.0 set A active, 1.0 set B active
        88      8  metadataEnd        int64    file offset just past the metadata pair count
        96      4  fineA              float32
       100      2  (reserved)
       102      1  bypassA            uint8
       103      1  (reserved)
       104      4  drumType           int32
       108      4  micType            int32
       112      4  analysedDrumType   int32    the drum type the track was analysed as (0: none known)
       116      1  processed          uint8    1 when the block holds seven channels
       117      1  sampleFormat       uint8    the source's samples: 0 not known, 1 integers, 2 floating point
       118      2  (reserved)
       120      4  analysisStamp      int32    the analysis that wrote the track's block (0: none known)
       124      4  originalPeak       float32
       128      4  mixedPeak          float32
       132      3  (reserved)
       135      1  deleted            uint8
       136      4  version            float32  1.5
       140      4  (reserved)
*/
struct tbgHeader
{
    static constexpr int size = 144;
    static constexpr float currentVersion = 1.5f;

    juce::int64 dataOffset = 0;
    juce::int64 waveformOffset = 0;
    juce::int64 nameOffset = 0;
    juce::int64 nameLength = 0;
    juce::int32 bitsPerSample = 0;
    juce::uint8 reserved36[4] = {};
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    juce::int32 samplesPerPoint = 0;
    juce::int32 sourceChannels = 0;
    juce::int32 channel = 0;
    float focusA = 0.0f;
    float focusB = 0.0f;
    float fineB = 0.0f;
    float bypassB = 0.0f;
    float useSetB = 0.0f;
    juce::int64 metadataEnd = 0;
    float fineA = 0.0f;
    juce::uint8 reserved100[2] = {};
    juce::uint8 bypassA = 0;
    juce::uint8 reserved103[1] = {};
    juce::int32 drumType = 0;
    juce::int32 micType = 0;
    juce::int32 analysedDrumType = 0;
    juce::uint8 processed = 0;
    juce::uint8 sampleFormat = 0;
    juce::uint8 reserved118[2] = {};
    juce::int32 analysisStamp = 0;
    float originalPeak = 0.0f;
    float mixedPeak = 0.0f;
    juce::uint8 reserved132[3] = {};
    juce::uint8 deleted = 0;
    float version = 0.0f;
    juce::uint8 reserved140[4] = {};

    /** Values of sampleFormat. */
    enum SampleFormat : juce::uint8
    {
        unknownSamples = 0,
        integerSamples = 1,
        floatSamples = 2
    };

    using Bytes = std::array<juce::uint8, size>;

    /** The record's file image. */
    Bytes toBytes() const noexcept;
    void writeTo (juce::uint8* destination) const noexcept;

    /** A record from its file image (144 bytes). */
    static tbgHeader fromBytes (const juce::uint8* source) noexcept;

    /** The size in bytes of a track's block: 28 L + 458752 processed, 4 L + 65536 unprocessed. */
    juce::int64 getBlockSize() const noexcept;
    /** The byte offset of the first overview within the block. */
    juce::int64 getWaveformOffsetInBlock() const noexcept;

    /** The record's contribution to the file checksum (depends only on its last 8 bytes). */
    static juce::uint64 checksumOf (const juce::uint8* recordBytes) noexcept;
};

/** Layout constants of the group file.

    A group file has no header: it is read from its end. From offset 0 lie the tracks' blocks, each in
    its slot (block k right after block k-1; a processed track's block holds 7 interleaved float
    channels and 7 overviews, an unprocessed one 1 channel and 1 overview). After the blocks comes the
    tail: each track's metadata pairs and their count, the tracks' source paths, the description, the
    row order, the records, and the last 24 bytes: record count, checksum, processed marker, version.
    The records point at the blocks, paths and metadata by absolute offsets.

    Bytes that nothing refers to may lie between the blocks and the tail, and between the tail's
    metadata and paths and its description: a write in progress keeps the file's previous state there,
    out of the way of the new blocks and tail, until the new tail is complete (GroupFileUpdate). A
    reader accepts them when the file lists at least one track. A file that lists no track is its
    tail and nothing else (or empty).

    A file whose update was cut short may end in a tail reference instead of a tail's last 24 bytes:
    int64 the offset where the file's tail ends, int64 that offset with every bit inverted, and the
    int64 tailReferenceMark. The reader then reads the tail that ends there, as if the file ended
    there; what lies between it and the reference is nothing the file holds. The mark's last four
    bytes, where a tail keeps its version, are no number, so a reader that does not know references
    never takes one for a tail. */
namespace TbgFormat
{
    constexpr int waveformPoints = 16384;
    constexpr juce::int64 overviewBytes = waveformPoints * (juce::int64) sizeof (float);   // 65536
    constexpr int processedChannels = 7;
    constexpr int maxTracks = 254;
    constexpr juce::int64 maxStringBytes = 8192;   // description and path lengths
    /** Metadata pairs per record: far above what any source file brings (its metadata is copied
        whole), yet a bound on what opening a file may cost. */
    constexpr juce::int64 maxMetadataPairs = 65536;
    /** Bytes of one metadata key or value. */
    constexpr juce::int64 maxMetadataStringBytes = 16 * 1024 * 1024;
    /** The bytes of all keys and values of one file, and its pairs: what opening a file may cost. */
    constexpr juce::int64 maxMetadataBytesPerFile = 64 * 1024 * 1024;
    constexpr juce::int64 maxMetadataPairsPerFile = 8 * maxMetadataPairs;
    constexpr juce::uint64 processedMarker = 0x54414d4245524f4eULL;   // "NOREBMAT" in file order
    constexpr float fileVersion = 1.5f;
    /** The first version of the format: the version of every file lies between the two. */
    constexpr float oldestFileVersion = 1.0f;
    /** Bytes after the records: count, checksum, marker, version. */
    constexpr juce::int64 tailEndBytes = 4 + 8 + 8 + 4;   // 24
    /** Bytes of the tail's end: description length, then the bytes after the records. */
    constexpr juce::int64 fixedTailBytes = 8 + tailEndBytes;   // 32
    /** Bytes of a tail reference (see above). */
    constexpr juce::int64 tailReferenceBytes = 24;
    /** The last 8 bytes of a tail reference: "TREF" and four bytes 0xff, in file order. */
    constexpr juce::uint64 tailReferenceMark = 0xffffffff46455254ULL;
    /** Bytes per track at the tail's end: row-order entry and record. */
    constexpr juce::int64 perTrackTailBytes = 4 + tbgHeader::size;   // 148

    /** Floats per frame of a track's block, and the track's overviews: the seven stems of a processed
        track (stems 0 to 4, the residual, the original), or the original alone. */
    constexpr int frameWidth (bool processed) noexcept
    {
        return processed ? processedChannels : 1;
    }

    /** Block size of a track of the given length: its frames, then one overview per channel. */
    inline juce::int64 blockSize (juce::int64 lengthInSamples, bool processed) noexcept
    {
        return frameWidth (processed) * ((juce::int64) sizeof (float) * lengthInSamples + overviewBytes);
    }
}
