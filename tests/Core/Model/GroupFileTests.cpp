// The group file: byte layout written by Group, parsing and refusal in TamberonFormatReader, reads of
// samples and overviews, write failures.
#include "GroupTestSupport.h"

#include "Jobs/SaveJobs.h"
#include "Util/TamberonText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <ostream>

using namespace GroupTestSupport;

namespace
{
    // The value recordHash gives for each record the writer produces in these tests; the checksum
    // covers only each record's last eight bytes (version at 136, zeros at 140..143), so both
    // records in the golden file hash alike and the stored checksum is twice this value.
    constexpr juce::uint64 freshRecordHash = 0xFFFFC03F00000000ULL;
    // The 64-bit value stored in the marker field, eight bytes before the file version, when a
    // group is marked processed; any other value reads as unprocessed.
    constexpr juce::uint64 markerValue = 0x54414d4245524f4eULL;

    // The memory stream keeps its own copy of the bytes (last argument true), so callers may pass
    // a temporary such as build (layout).bytes and still use the reader afterwards.
    std::unique_ptr<TamberonFormatReader> readerFor (const Bytes& bytes)
    {
        return std::make_unique<TamberonFormatReader> (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), "TBG");
    }

    std::unique_ptr<TamberonFormatReader> readerFor (const juce::File& file)
    {
        // release hands the reader the raw stream pointer; this helper keeps no hold on it.
        return std::make_unique<TamberonFormatReader> (file.createInputStream().release(), "TBG");
    }

    //==============================================================================
    /** Builds group files byte by byte from a description, independently of the writer under test. */
    struct TbgLayout
    {
        // One track as build lays it out: its block in the data area, its metadata pairs, its path
        // text and its 144-byte record near the end.
        struct Record
        {
            // Sample count: it sizes the block at 4 * width * length + width * 65536 bytes and is
            // stored at record offset 48.
            juce::int64 length = 0;
            // A processed track stores 7 floats per frame and 7 overviews (width 7), and byte 116
            // of its record is 1; otherwise width is 1.
            bool processed = false;
            std::string path = "/x.wav";
            std::vector<std::pair<std::string, std::string>> metadata;
            // Stored at offset 136, inside the eight bytes the checksum covers; a record of
            // version 1.0 is read without knob set B.
            float version = 1.5f;
            juce::int32 drumType = 2;
            juce::int32 samplesPerPoint = -1;   // -1: length / 16384
            float focusA = 2.0f, fineA = 0.25f;
            // Stored as the single byte at offset 102, unlike the set-B switches, which are
            // floats.
            juce::uint8 bypassA = 0;
            float focusB = 1.0f, fineB = 0.5f, bypassB = 1.0f, useSetB = 1.0f;
        };

        // Order decides both the order of the blocks in the file and the order of the records in
        // the tail.
        std::vector<Record> records;
        std::string description = "Drums";
        std::vector<juce::int32> rowOrder;   // empty: identity
        // Written as the file's last four bytes.
        float fileVersion = 1.5f;
        // Written just before the file version; markerValue makes the reader report the group as
        // processed.
        juce::uint64 marker = 0;
    };

    // The built bytes plus positions that tests patch: recordAt is each 144-byte record's start,
    // metadataEndAt the point just past each record's pair count, nameAt each path's first byte,
    // descriptionLengthAt the description's 8-byte length and rowOrderAt the first row-order
    // entry.
    struct BuiltFile
    {
        Bytes bytes;
        std::vector<size_t> recordAt, metadataEndAt, nameAt;
        size_t descriptionLengthAt = 0, rowOrderAt = 0;
    };

    // Lays out, in this order, every track's block, each record's metadata, every path, the
    // description, the row order, the records, then a 24-byte trailer; each text is its bytes
    // followed by its 8-byte length.
    BuiltFile build (const TbgLayout& layout)
    {
        BuiltFile f;
        auto& b = f.bytes;
        // Collected in the first pass because the records, written last, must point back at the
        // blocks.
        std::vector<juce::int64> dataOffsets, waveformOffsets;

        for (auto& r : layout.records)
        {
            dataOffsets.push_back ((juce::int64) b.size());
            const juce::int64 width = r.processed ? 7 : 1;
            // The overview starts right after the samples. For twoTrackLayout: track 0 (20000
            // samples, width 1) has data at 0 and overview at 80000; track 1 (16384, width 7) has
            // data at 145536 and overview at 145536 + 458752 = 604288.
            waveformOffsets.push_back ((juce::int64) b.size() + 4 * width * r.length);
            // Zero-filled: samples plus width overviews of 16384 floats (65536 bytes each). Track
            // 0 takes 80000 + 65536 = 145536 bytes; track 1 takes 458752 + 458752 = 917504, so the
            // blocks end at 1063040.
            b.resize (b.size() + (size_t) (4 * width * r.length + width * 65536), 0);
        }

        for (auto& r : layout.records)
        {
            for (auto& [key, value] : r.metadata)
            {
                // Key, then value, each as text followed by its length, so a reader walking back
                // from the pair count meets the last value's length first, at metadataEnd - 16.
                appendStr (b, key);   append64 (b, key.size());
                appendStr (b, value); append64 (b, value.size());
            }

            // The count follows the pairs; the record's field at offset 88 points just past it.
            // Track 0's pairs take 14 + 15 + 11 + 11 = 51 bytes, so its metadata ends at 1063040 +
            // 51 + 8 = 1063099.
            append64 (b, r.metadata.size());
            f.metadataEndAt.push_back (b.size());
        }

        for (auto& r : layout.records)
        {
            // Stored in the record at offset 16, with the byte length at 24.
            f.nameAt.push_back (b.size());
            appendStr (b, r.path);
            append64 (b, r.path.size());
        }

        appendStr (b, layout.description);
        // The length field follows the text, so descriptionLengthAt is where its 8 bytes start.
        f.descriptionLengthAt = b.size();
        append64 (b, layout.description.size());

        f.rowOrderAt = b.size();
        // One 32-bit entry per record; an empty rowOrder writes 0, 1, 2, …
        for (size_t i = 0; i < layout.records.size(); ++i)
            append32 (b, (juce::uint32) (layout.rowOrder.empty() ? (juce::int32) i : layout.rowOrder.at (i)));

        juce::uint64 checksum = 0;

        for (size_t i = 0; i < layout.records.size(); ++i)
        {
            auto& r = layout.records[i];
            const auto at = b.size();
            f.recordAt.push_back (at);
            // Zero-filled, so every byte this loop does not set (the reserved bytes) stays 0.
            b.resize (at + 144, 0);
            put64 (b, at + 0, (juce::uint64) dataOffsets[i]);
            put64 (b, at + 8, (juce::uint64) waveformOffsets[i]);
            put64 (b, at + 16, f.nameAt[i]);
            put64 (b, at + 24, r.path.size());
            // Bits per sample.
            put32 (b, at + 32, 24);
            juce::uint64 rate;
            const double rateValue = 48000.0;
            // memcpy carries the double's bit pattern unchanged into the 64-bit field at offset
            // 40.
            std::memcpy (&rate, &rateValue, 8);
            put64 (b, at + 40, rate);
            put64 (b, at + 48, (juce::uint64) r.length);
            // With -1, 20000 samples give 20000 / 16384 = 1 and 16384 give 1.
            put32 (b, at + 56, (juce::uint32) (r.samplesPerPoint >= 0 ? r.samplesPerPoint : (juce::int32) (r.length / 16384)));
            // Source channels at 60 and channel at 64, both 1.
            put32 (b, at + 60, 1);
            put32 (b, at + 64, 1);
            putF32 (b, at + 68, r.focusA);
            putF32 (b, at + 72, r.focusB);
            putF32 (b, at + 76, r.fineB);
            putF32 (b, at + 80, r.bypassB);
            putF32 (b, at + 84, r.useSetB);
            put64 (b, at + 88, f.metadataEndAt[i]);
            putF32 (b, at + 96, r.fineA);
            b[at + 102] = r.bypassA;
            put32 (b, at + 104, (juce::uint32) r.drumType);
            b[at + 116] = r.processed ? 1 : 0;
            putF32 (b, at + 136, r.version);
            // The unsigned sum wraps on overflow, and the reader compares the sum, not each hash.
            checksum += recordHash (b, at);
        }

        // Trailer: count (4 bytes at size - 24), checksum (8 at size - 20), marker (8 at size -
        // 12) and version (4 at size - 4); the tests locate these fields from the end.
        append32 (b, (juce::uint32) layout.records.size());
        append64 (b, checksum);
        append64 (b, layout.marker);
        // Grown first, so that putF32 writes into the last four bytes.
        b.resize (b.size() + 4);
        putF32 (b, b.size() - 4, layout.fileVersion);
        return f;
    }

    TbgLayout twoTrackLayout()
    {
        // Two records: track 0 is unprocessed, 20000 samples, with two metadata pairs; track 1 is
        // processed, 16384 samples, with none. Every other field keeps its Record default.
        TbgLayout layout;
        TbgLayout::Record a, c;
        a.length = 20000;
        a.metadata = { { "artist", "someone" }, { "bpm", "120" } };
        c.length = 16384;
        c.processed = true;
        c.path = "/y.wav";
        layout.records = { a, c };
        return layout;
    }

    /** The file's original samples of one unprocessed block, decoded independently. */
    std::vector<float> floatsAt (const Bytes& b, size_t at, size_t count)
    {
        // Reads count consecutive 4-byte floats starting at at.
        std::vector<float> values (count);
        for (size_t i = 0; i < count; ++i)
            values[i] = f32 (b, at + 4 * i);
        return values;
    }
}

//==============================================================================
TEST (GroupFile, GoldenBytesOfATwoTrackGroup)
{
    Environment env;
    auto group = env.newGroup();
    ASSERT_TRUE (group->isGroupConcrete());

    // Paths and description hold multi-byte UTF-8, so every length field must count bytes, not
    // characters.
    const juce::String pathA = juce::CharPointer_UTF8 ("/t\xc3\xa4st/Kick Tr\xc3\xb6mmel \xe2\x98\x83.wav");
    const juce::String pathB = juce::CharPointer_UTF8 ("/t\xc3\xa4st/Hi\xc3\x9f.wav");
    const juce::String descriptionText = juce::CharPointer_UTF8 ("Gr\xc3\xbcppe \xe2\x98\x83 drums");

    // Both tracks are unprocessed, of 44100 and 88200 samples.
    auto* a = makeTrack (*group, pathA, 44100, false, 11, DrumType::kick);
    auto* b = makeTrack (*group, pathB, 88200, false, 12, DrumType::hiHat);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    a->metadata.set (juce::CharPointer_UTF8 ("\xc3\x84rtist"), juce::CharPointer_UTF8 ("Zo\xc3\xab"));
    a->metadata.set ("bpm", "120");

    // A distinct value in every field.
    auto& ha = a->header;
    ha.channel = 1; ha.sourceChannels = 2; ha.bitsPerSample = 24; ha.sampleRate = 44100.0;
    ha.focusA = 1.25f; ha.fineA = 0.5f; ha.bypassA = 1;
    ha.focusB = 2.5f; ha.fineB = 0.75f; ha.bypassB = 1.0f; ha.useSetB = 1.0f;
    ha.micType = 3;
    auto& hb = b->header;
    hb.channel = 2; hb.sourceChannels = 3; hb.bitsPerSample = 16; hb.sampleRate = 44100.0;
    hb.focusA = 3.0f; hb.fineA = 0.125f; hb.bypassA = 0;
    hb.focusB = 4.0f; hb.fineB = 1.0f; hb.bypassB = 0.0f; hb.useSetB = 0.0f;
    // deleted shows up as byte 135 of the second record.
    hb.micType = 5; hb.deleted = 1;

    group->setDescription (descriptionText);
    ASSERT_TRUE (writeTrackAndTail (*group, *a));
    ASSERT_TRUE (writeTrackAndTail (*group, *b));
    // Set after the tracks are written, so only writeHeader stores it.
    group->setRowOrder ({ 1, 0 });
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    // A successful header write leaves nothing pending.
    EXPECT_FALSE (group->needsFlush());

    const auto file = juce::File (group->getFilename());
    const auto bytes = readBytes (file);
    // The blocks alone take 660272 bytes: 4 * 44100 + 65536 = 241936 for a and 4 * 88200 + 65536 =
    // 418336 for b, so a valid file must be longer.
    const auto S = bytes.size();

    // Fields counted from the end.
    ASSERT_GT (S, 660272u);
    EXPECT_EQ (f32 (bytes, S - 4), 1.5f);
    EXPECT_EQ (u64 (bytes, S - 12), 0u);
    EXPECT_EQ (u64 (bytes, S - 20), 2 * freshRecordHash);
    // The count sits 24 bytes before the end, after the checksum and before the marker and
    // version.
    EXPECT_EQ (i32 (bytes, S - 24), 2);
    // Two 144-byte records directly before the 24-byte trailer.
    const size_t records = S - 24 - 2 * 144;
    // The row order takes 2 * 4 bytes right before the records, hence 2 * 148 back from the
    // trailer; {1, 0} was set above.
    EXPECT_EQ (i32 (bytes, S - 24 - 2 * 148), 1);       // row order
    EXPECT_EQ (i32 (bytes, S - 24 - 2 * 148 + 4), 0);
    EXPECT_EQ (u64 (bytes, records - 0), u64 (bytes, S - 24 - 288));
    // The stored checksum equals the sum of both records' hashes.
    EXPECT_EQ (recordHash (bytes, records) + recordHash (bytes, records + 144), u64 (bytes, S - 20));

    // The tail walked forwards from the end of the blocks.
    size_t p = 660272;
    // Checks a text's bytes, then its 8-byte length, and moves past both.
    auto expectString = [&] (const juce::String& text)
    {
        const auto n = text.getNumBytesAsUTF8();
        EXPECT_EQ (str (bytes, p, n), std::string (text.toRawUTF8()));
        EXPECT_EQ (u64 (bytes, p + n), (juce::uint64) n);
        p += n + 8;
    };

    expectString (juce::CharPointer_UTF8 ("\xc3\x84rtist"));
    expectString (juce::CharPointer_UTF8 ("Zo\xc3\xab"));
    expectString ("bpm");
    expectString ("120");
    // Track a's pair count, 2, after its pairs.
    EXPECT_EQ (u64 (bytes, p), 2u);
    p += 8;
    const auto metadataEndA = p;
    // Track b has no pairs, so its metadata is just a zero count.
    EXPECT_EQ (u64 (bytes, p), 0u);
    p += 8;
    // b's metadata end coincides with the start of the first path.
    const auto metadataEndB = p;
    const auto nameA = p;
    expectString (pathA);
    const auto nameB = p;
    expectString (pathB);
    expectString (descriptionText);
    // The description ends exactly where the row order begins.
    EXPECT_EQ (p, S - 24 - 2 * 148);

    // Every record field in stored order, with the values the writer should produce.
    struct Expected
    {
        juce::int64 dataOffset, waveformOffset, nameOffset, nameLength;
        juce::int32 bits; double rate; juce::int64 length; juce::int32 spp, sourceChannels, channel;
        float focusA, focusB, fineB, bypassB, useSetB; juce::int64 metadataEnd; float fineA;
        juce::uint8 bypassA; juce::int32 drumType, micType; juce::uint8 processed;
        float originalPeak, mixedPeak; juce::uint8 deleted;
    };

    // b's data starts where a's block ends (241936), and its overview follows 4 * 88200 = 352800
    // bytes of samples. Samples per point are 44100 / 16384 = 2 and 88200 / 16384 = 5.
    const Expected expected[] = {
        { 0, 176400, (juce::int64) nameA, (juce::int64) pathA.getNumBytesAsUTF8(), 24, 44100.0, 44100, 2, 2, 1,
          1.25f, 2.5f, 0.75f, 1.0f, 1.0f, (juce::int64) metadataEndA, 0.5f, 1, 2, 3, 0,
          a->getMaximumForOriginalSignal(), a->header.mixedPeak, 0 },
        { 241936, 241936 + 352800, (juce::int64) nameB, (juce::int64) pathB.getNumBytesAsUTF8(), 16, 44100.0, 88200, 5, 3, 2,
          3.0f, 4.0f, 1.0f, 0.0f, 0.0f, (juce::int64) metadataEndB, 0.125f, 0, 128, 5, 0,
          b->getMaximumForOriginalSignal(), b->header.mixedPeak, 1 },
    };

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("record " + std::to_string (i));
        const auto r = records + 144 * i;
        const auto& e = expected[i];
        EXPECT_EQ (i64 (bytes, r + 0), e.dataOffset);
        EXPECT_EQ (i64 (bytes, r + 8), e.waveformOffset);
        EXPECT_EQ (i64 (bytes, r + 16), e.nameOffset);
        EXPECT_EQ (i64 (bytes, r + 24), e.nameLength);
        EXPECT_EQ (i32 (bytes, r + 32), e.bits);
        EXPECT_EQ (f64 (bytes, r + 40), e.rate);
        EXPECT_EQ (i64 (bytes, r + 48), e.length);
        EXPECT_EQ (i32 (bytes, r + 56), e.spp);
        EXPECT_EQ (i32 (bytes, r + 60), e.sourceChannels);
        EXPECT_EQ (i32 (bytes, r + 64), e.channel);
        EXPECT_EQ (f32 (bytes, r + 68), e.focusA);
        EXPECT_EQ (f32 (bytes, r + 72), e.focusB);
        EXPECT_EQ (f32 (bytes, r + 76), e.fineB);
        EXPECT_EQ (f32 (bytes, r + 80), e.bypassB);
        EXPECT_EQ (f32 (bytes, r + 84), e.useSetB);
        EXPECT_EQ (i64 (bytes, r + 88), e.metadataEnd);
        EXPECT_EQ (f32 (bytes, r + 96), e.fineA);
        EXPECT_EQ (bytes[r + 102], e.bypassA);
        EXPECT_EQ (i32 (bytes, r + 104), e.drumType);
        EXPECT_EQ (i32 (bytes, r + 108), e.micType);
        EXPECT_EQ (bytes[r + 116], e.processed);
        // The 32-bit field at 120 is written as zero.
        EXPECT_EQ (i32 (bytes, r + 120), 0);
        EXPECT_EQ (f32 (bytes, r + 124), e.originalPeak);
        EXPECT_GT (e.originalPeak, 0.0f);
        EXPECT_EQ (f32 (bytes, r + 128), e.mixedPeak);
        EXPECT_EQ (bytes[r + 135], e.deleted);
        EXPECT_EQ (f32 (bytes, r + 136), 1.5f);

        // The gaps between fields, e.g. after bits (36..39), around bypassA (100, 101, 103),
        // around the processed byte, before deleted and after the version; all must stay zero.
        for (size_t reserved : { 36, 37, 38, 39, 100, 101, 103, 112, 113, 114, 115, 117, 118, 119, 132, 133, 134,
                                 140, 141, 142, 143 })
            EXPECT_EQ (bytes[r + reserved], 0) << "reserved byte " << reserved;

        // Both records carry version 1.5 and zero reserved bytes at 140..143, so each hashes to
        // the same value.
        EXPECT_EQ (recordHash (bytes, r), freshRecordHash);
    }

    // The blocks hold the samples and overviews.
    for (auto* t : { a, b })
    {
        // For an unprocessed track the block holds L original samples, then one 16384-point
        // overview.
        const auto dataAt = (size_t) t->header.dataOffset;
        const auto L = (size_t) t->getLengthInSamples();
        EXPECT_EQ (floatsAt (bytes, dataAt, L), std::vector<float> (t->originalSignal.get(), t->originalSignal.get() + L));
        EXPECT_EQ (floatsAt (bytes, dataAt + 4 * L, 16384),
                   std::vector<float> (t->getWaveformData(), t->getWaveformData() + 16384));
    }

    // Writing the tail again gives the same file.
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    // Rewriting an unchanged tail gives the same bytes.
    EXPECT_EQ (readBytes (file), bytes);

    // The processed marker.
    group->setGroupHasBeenProcessed (true);
    // The marker field changes; the test then writes the unmarked tail again so the reader below
    // sees an unprocessed group.
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    const auto marked = readBytes (file);
    EXPECT_EQ (str (marked, marked.size() - 12, 8), "NOREBMAT");
    EXPECT_EQ (u64 (marked, marked.size() - 12), markerValue);
    group->setGroupHasBeenProcessed (false);
    ASSERT_TRUE (group->writeHeader (group->getFilename()));

    // Round trip through the reader.
    auto reader = readerFor (file);
    // A reader opened on the file just written.
    ASSERT_TRUE (reader->isHeaderOK());
    ASSERT_EQ (reader->getNumRecords(), 2);
    EXPECT_EQ (reader->getDescription(), descriptionText);
    EXPECT_EQ (reader->getTrackPath (0), pathA);
    EXPECT_EQ (reader->getTrackPath (1), pathB);
    EXPECT_EQ (reader->getRowOrder(), juce::Array<int> ({ 1, 0 }));
    EXPECT_FALSE (reader->isProcessed());
    // Every record field, reserved bytes included, survives the round trip.
    EXPECT_EQ (reader->getRecord (0).toBytes(), a->header.toBytes());
    EXPECT_EQ (reader->getRecord (1).toBytes(), b->header.toBytes());
    const auto metadata = reader->getMetadata (0);
    juce::StringArray expectedKeys, expectedValues;
    expectedKeys.add (juce::CharPointer_UTF8 ("\xc3\x84rtist"));
    expectedKeys.add ("bpm");
    expectedValues.add (juce::CharPointer_UTF8 ("Zo\xc3\xab"));
    expectedValues.add ("120");
    EXPECT_EQ (metadata.getAllKeys(), expectedKeys);
    EXPECT_EQ (metadata.getAllValues(), expectedValues);
    EXPECT_EQ (reader->getMetadata (1).size(), 0);

    // Prefilled with -7 so any sample the read misses would show.
    std::vector<float> samples (88200, -7.0f);
    float* one[1] = { samples.data() };
    // Reads apply to the selected record; here from sample 0 for the track's whole length.
    reader->selectTrack (1);
    EXPECT_TRUE (reader->readSamples (one, 1, 0, 0, (juce::int64) samples.size()));
    EXPECT_EQ (samples, std::vector<float> (b->originalSignal.get(), b->originalSignal.get() + 88200));
}

TEST (GroupFile, ProcessedTrackBlockAndSevenChannelReads)
{
    Environment env;
    auto group = env.newGroup();
    const juce::int64 L = 20000;
    auto* first = importTrack (*group, "/u.wav", 17000, false, 3);
    auto* t = importTrack (*group, "/p.wav", L, true, 4, DrumType::snare);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (t, nullptr);

    // The first track's block is 4 * 17000 + 65536 = 133536 bytes, so the processed track starts
    // there.
    EXPECT_EQ (t->header.dataOffset, 4 * 17000 + 65536);
    // Processed frames hold 7 floats, 28 bytes each.
    EXPECT_EQ (t->header.waveformOffset, t->header.dataOffset + 28 * L);
    // With include set, the pointer is the block's end, so the difference is the 7 overviews of
    // 65536 bytes: 458752.
    EXPECT_EQ (group->getTrackFilePointer (1, true) - t->header.waveformOffset, 458752);

    const auto bytes = readBytes (juce::File (group->getFilename()));
    // Frames of stem 0..5 then the original.
    for (juce::int64 s : { (juce::int64) 0, (juce::int64) 1, L - 1 })
    {
        // Each frame holds stems 0..5 at 4-byte steps and then the original at byte 24.
        const auto at = (size_t) (t->header.dataOffset + 28 * s);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ (f32 (bytes, at + 4 * (size_t) c), t->stemSignals[c][s]);
        EXPECT_EQ (f32 (bytes, at + 24), t->originalSignal[s]);
    }

    auto reader = readerFor (juce::File (group->getFilename()));
    ASSERT_TRUE (reader->isHeaderOK());

    // 1000 samples from 400 before the end: 400 samples, then 600 zeros in every channel.
    std::vector<std::vector<float>> channels (7, std::vector<float> (1000, 9.0f));
    // Reused below for the overview read.
    float* dest[7];
    for (int c = 0; c < 7; ++c)
        dest[c] = channels[(size_t) c].data();

    reader->selectTrack (1);
    // The range runs 600 samples past the end; the read still succeeds and zero-fills those.
    EXPECT_TRUE (reader->readSamples (dest, 7, 0, L - 400, 1000));

    for (int c = 0; c < 7; ++c)
    {
        const float* source = c < 6 ? t->stemSignals[c].get() : t->originalSignal.get();
        for (int k = 0; k < 400; ++k)
            ASSERT_EQ (channels[(size_t) c][(size_t) k], source[L - 400 + k]) << "channel " << c;
        for (int k = 400; k < 1000; ++k)
            ASSERT_EQ (channels[(size_t) c][(size_t) k], 0.0f) << "channel " << c;
    }

    // Overviews: stems 0..5 and the original in channels 0..6.
    std::vector<std::vector<float>> overviews (7, std::vector<float> (16384, 5.0f));
    for (int c = 0; c < 7; ++c)
        dest[c] = overviews[(size_t) c].data();
    // Overviews of a processed record map like the samples: channels 0..5 are stems, channel 6 the
    // original.
    EXPECT_TRUE (reader->readWaveformSamples (dest, 7, 0, 0, 16384));
    for (int c = 0; c < 7; ++c)
    {
        const float* source = c < 6 ? t->stemWaveforms[c].get() : t->getWaveformData();
        EXPECT_EQ (overviews[(size_t) c], std::vector<float> (source, source + 16384)) << "overview " << c;
    }
}

TEST (GroupFile, UnprocessedRecordReadIntoSeveralChannels)
{
    Environment env;
    auto group = env.newGroup();
    auto* t = importTrack (*group, "/u.wav", 17000, false, 3);
    ASSERT_NE (t, nullptr);
    auto reader = readerFor (juce::File (group->getFilename()));
    ASSERT_TRUE (reader->isHeaderOK());

    // An unprocessed record has only the original, which lands in channel 6; with fewer than 7
    // destination channels, every channel is zeroed.
    struct Case { int channels; bool originalInChannel6; };
    for (auto c : { Case { 7, true }, Case { 8, true }, Case { 3, false }, Case { 2, false } })
    {
        SCOPED_TRACE (c.channels);
        std::vector<std::vector<float>> channels ((size_t) c.channels, std::vector<float> (500, 9.0f));
        std::vector<float*> dest;
        for (auto& ch : channels)
            dest.push_back (ch.data());

        // Only the buffers are checked here, not the return value.
        reader->readSamples (dest.data(), c.channels, 0, 100, 500);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < 500; ++k)
                ASSERT_EQ (channels[(size_t) ch][(size_t) k],
                           (ch == 6 && c.originalInChannel6) ? t->originalSignal[100 + k] : 0.0f) << "channel " << ch;
    }

    // A record index outside the records reads zeros and false.
    std::vector<float> samples (100, 3.0f);
    float* one[1] = { samples.data() };
    // The file holds one record, so -1, 1 and 100 all fall outside it.
    for (int index : { -1, 1, 100 })
    {
        reader->selectTrack (index);
        EXPECT_FALSE (reader->readSamples (one, 1, 0, 0, 100));
        EXPECT_EQ (samples, std::vector<float> (100, 0.0f));
        // Refilled with 3 so the next index's zeroing is visible.
        std::fill (samples.begin(), samples.end(), 3.0f);
    }

    std::vector<float> overview (16384, 3.0f);
    // All seven pointers share one buffer; any channel left unzeroed would show in it.
    float* dest[7] = { overview.data(), overview.data(), overview.data(), overview.data(),
                       overview.data(), overview.data(), overview.data() };
    // Index 2 is outside the file's single record.
    reader->selectTrack (2);
    EXPECT_FALSE (reader->readWaveformSamples (dest, 7, 0, 0, 16384));
    EXPECT_EQ (overview, std::vector<float> (16384, 0.0f));
}

//==============================================================================
TEST (GroupFile, HandBuiltFileReadsAsWritten)
{
    auto layout = twoTrackLayout();
    // Keys out of alphabetical order, plus an empty value, to show the reader keeps written order
    // and empty texts.
    layout.records[0].metadata = { { "z", "1" }, { "a", "2" }, { "m", "3" }, { "empty", "" } };
    const auto built = build (layout);
    auto reader = readerFor (built.bytes);
    ASSERT_TRUE (reader->isHeaderOK());
    ASSERT_EQ (reader->getNumRecords(), 2);
    EXPECT_EQ (reader->getDescription(), "Drums");
    EXPECT_EQ (reader->getTrackPath (1), "/y.wav");
    EXPECT_TRUE (reader->getRecord (1).processed);
    EXPECT_EQ (reader->getRecord (0).sampleRate, 48000.0);

    // Pairs come back in the order they were written; an empty value is read as one.
    EXPECT_EQ (reader->getMetadata (0).getAllKeys(), juce::StringArray ({ "z", "a", "m", "empty" }));
    EXPECT_EQ (reader->getMetadata (0).getAllValues(), juce::StringArray ({ "1", "2", "3", "" }));
    EXPECT_EQ (reader->getMetadata (0).getValue ("Z", {}), "1");   // keys compare without case
}

namespace
{
    // One file variant: editLayout changes the description before build, editBytes patches the
    // built bytes after; either may be empty.
    struct RefusalCase
    {
        const char* name;
        std::function<void (TbgLayout&)> editLayout;
        std::function<void (BuiltFile&)> editBytes;
        bool accepted;
    };
}

TEST (GroupFile, RefusalTable)
{
    // Overwrites the 4-byte record count 24 bytes before the end, leaving everything else as
    // built.
    auto setCount = [] (juce::uint32 n) { return [n] (BuiltFile& f) { put32 (f.bytes, f.bytes.size() - 24, n); }; };
    // Overwrites one 8-byte field of a record, located through recordAt.
    auto recordField64 = [] (size_t record, size_t offset, juce::int64 value)
    {
        return [=] (BuiltFile& f) { put64 (f.bytes, f.recordAt[record] + offset, (juce::uint64) value); };
    };

    // Boundaries are paired: 254 records pass and 255 fail, 8192-byte texts pass and 8193 fail. A
    // zero-byte file counts as an empty group, while 31 bytes or a tail larger than the file is
    // refused.
    const std::vector<RefusalCase> cases = {
        { "valid", {}, {}, true },
        { "254 records", [] (TbgLayout& s) { s.records.assign (254, TbgLayout::Record {}); }, {}, true },
        { "255 records", [] (TbgLayout& s) { s.records.assign (255, TbgLayout::Record {}); }, {}, false },
        { "count field 255", {}, setCount (255), false },
        { "count field 3 of 2", {}, setCount (3), false },
        { "count field huge", {}, setCount (0xFFFFFFFFu), false },
        { "description 8192 bytes", [] (TbgLayout& s) { s.description = std::string (8192, 'd'); }, {}, true },
        { "description 8193 bytes", [] (TbgLayout& s) { s.description = std::string (8193, 'd'); }, {}, false },
        { "description length -1", {}, [] (BuiltFile& f) { put64 (f.bytes, f.descriptionLengthAt, (juce::uint64) -1); }, false },
        { "description length huge", {}, [] (BuiltFile& f) { put64 (f.bytes, f.descriptionLengthAt, 1ULL << 62); }, false },
        { "description length past start", {}, [] (BuiltFile& f) { put64 (f.bytes, f.descriptionLengthAt, 8000); }, false },
        { "name length 8192", [] (TbgLayout& s) { s.records[0].path = std::string (8192, 'p'); }, {}, true },
        { "name length 8193", [] (TbgLayout& s) { s.records[0].path = std::string (8193, 'p'); }, {}, false },
        { "name length -1", {}, recordField64 (0, 24, -1), false },
        { "name offset negative", {}, recordField64 (0, 16, -5), false },
        { "name offset past file", {}, recordField64 (1, 16, 1LL << 40), false },
        { "name range into description", {}, [] (BuiltFile& f) {
              // Record 1's path is 6 bytes, so starting 3 bytes before the length field makes it
              // overlap that field.
              put64 (f.bytes, f.recordAt[1] + 16, (juce::uint64) (f.descriptionLengthAt - 3)); }, false },
        { "changed byte among first 136 of a record", {}, [] (BuiltFile& f) { f.bytes[f.recordAt[0] + 108] ^= 0x5a; }, true },
        { "changed byte 136 of a record", {}, [] (BuiltFile& f) { f.bytes[f.recordAt[1] + 136] ^= 1; }, false },
        { "changed byte 139 of a record", {}, [] (BuiltFile& f) { f.bytes[f.recordAt[1] + 139] ^= 0x80; }, false },
        { "changed byte 143 of a record", {}, [] (BuiltFile& f) { f.bytes[f.recordAt[0] + 143] ^= 1; }, false },
        { "changed checksum", {}, [] (BuiltFile& f) { f.bytes[f.bytes.size() - 20] ^= 1; }, false },
        { "truncated by one byte", {}, [] (BuiltFile& f) { f.bytes.pop_back(); }, false },
        { "truncated inside the records", {}, [] (BuiltFile& f) { f.bytes.resize (f.bytes.size() - 100); }, false },
        { "truncated inside the metadata", {}, [] (BuiltFile& f) { f.bytes.resize (f.metadataEndAt[0] - 20); }, false },
        // Cut inside the zero-filled blocks, the file ends in zero bytes: damaged, never an empty group.
        { "truncated to half", {}, [] (BuiltFile& f) { f.bytes.resize (f.bytes.size() / 2); }, false },
        { "truncated to 31 bytes", {}, [] (BuiltFile& f) { f.bytes.resize (31); }, false },
        { "tail larger than file", {}, [] (BuiltFile& f) { f.bytes.erase (f.bytes.begin(), f.bytes.end() - 200); }, false },
        { "empty file", {}, [] (BuiltFile& f) { f.bytes.clear(); }, true },
        { "pair count huge", {}, [] (BuiltFile& f) { put64 (f.bytes, f.metadataEndAt[0] - 8, 1ULL << 62); }, false },
        { "pair count negative", {}, [] (BuiltFile& f) { put64 (f.bytes, f.metadataEndAt[0] - 8, (juce::uint64) -2); }, false },
        { "pair count beyond bytes", {}, [] (BuiltFile& f) {
              // Each pair takes at least 16 bytes (two lengths), so a count of (bytes before it) /
              // 16 + 1 cannot fit: here 1063091 / 16 + 1 = 66444.
              put64 (f.bytes, f.metadataEndAt[0] - 8, (f.metadataEndAt[0] - 8) / 16 + 1); }, false },
        { "metadata end past file", {}, recordField64 (0, 88, 1LL << 50), false },
        { "metadata end negative", {}, recordField64 (0, 88, -1), false },
        { "metadata value length huge", {}, [] (BuiltFile& f) { put64 (f.bytes, f.metadataEndAt[0] - 16, 1ULL << 61); }, false },
        { "length past the tail", {}, recordField64 (0, 48, 1LL << 40), false },
        { "length negative", {}, recordField64 (0, 48, -1), false },
        { "data offset negative", {}, recordField64 (0, 0, -4), false },
        { "block runs into the tail", {}, recordField64 (1, 0, 200000), false },
        { "waveform offset past the tail", {}, recordField64 (0, 8, 1LL << 33), false },
        // Text that is not UTF-8 is read with its bytes rather than refusing the file.
        { "invalid UTF-8 in a path", {}, [] (BuiltFile& f) { f.bytes[f.nameAt[0] + 1] = 0xC3; f.bytes[f.nameAt[0] + 2] = 0x28; }, true },
        { "marker of another value", [] (TbgLayout& s) { s.marker = 12345; }, {}, true },
        { "the oldest file version", [] (TbgLayout& s) { s.fileVersion = TbgFormat::oldestFileVersion; }, {}, true },
        { "a file version below the readable range", [] (TbgLayout& s) { s.fileVersion = TbgFormat::oldestFileVersion - 0.1f; }, {}, false },
        { "a file version above the readable range", [] (TbgLayout& s) { s.fileVersion = TbgFormat::fileVersion + 0.1f; }, {}, false },
    };

    // Each case starts from a fresh twoTrackLayout, so edits do not carry between cases.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layout = twoTrackLayout();
        if (c.editLayout)
            c.editLayout (layout);
        auto built = build (layout);
        if (c.editBytes)
            c.editBytes (built);

        auto reader = readerFor (built.bytes);
        // isHeaderOK carries the whole verdict of the reader's checks.
        EXPECT_EQ (reader->isHeaderOK(), c.accepted);

        // A refused file reports no records and reads nothing.
        if (! reader->isHeaderOK())
        {
            EXPECT_EQ (reader->getNumRecords(), 0);
            std::vector<float> samples (64, 1.0f);
            float* one[1] = { samples.data() };
            EXPECT_FALSE (reader->readSamples (one, 1, 0, 0, 64));
        }
    }
}

namespace
{
    /** A stream over bytes that notes every request to read or seek outside them. */
    struct WatchedStream : juce::InputStream
    {
        explicit WatchedStream (const Bytes& b) : bytes (b) {}

        juce::int64 getTotalLength() override   { return (juce::int64) bytes.size(); }
        bool isExhausted() override             { return position >= (juce::int64) bytes.size(); }
        juce::int64 getPosition() override      { return position; }

        // Counts a seek outside 0..size but still clamps it and returns true, so the reader keeps
        // going and later requests are judged too.
        bool setPosition (juce::int64 newPosition) override
        {
            if (newPosition < 0 || newPosition > (juce::int64) bytes.size())
                ++outsideRequests;

            position = juce::jlimit<juce::int64> (0, (juce::int64) bytes.size(), newPosition);
            return true;
        }

        // A read that would pass the end is counted, then shortened to the bytes that remain; a
        // negative request copies nothing.
        int read (void* destination, int numBytes) override
        {
            if (numBytes < 0 || position + numBytes > (juce::int64) bytes.size())
                ++outsideRequests;

            const auto n = (int) juce::jlimit<juce::int64> (0, (juce::int64) bytes.size() - position, numBytes);
            std::memcpy (destination, bytes.data() + position, (size_t) n);
            position += n;
            return n;
        }

        // Held by reference: the Bytes must outlive the stream.
        const Bytes& bytes;
        juce::int64 position = 0;
        // Number of seeks or reads that reached outside the bytes; the tests expect 0.
        int outsideRequests = 0;
    };

    /** Sample i of channel c (0..6) of a record, decoded from the bytes at the record's block. */
    float storedSample (const Bytes& bytes, const tbgHeader& record, int channel, juce::int64 i)
    {
        // Processed frames are 28 bytes, with channel c at 4 * c.
        if (record.processed != 0)
            return f32 (bytes, (size_t) (record.dataOffset + 28 * i + 4 * channel));

        // An unprocessed block holds only the original, expected in channel 6; the other channels
        // read as zero.
        return channel == 6 ? f32 (bytes, (size_t) (record.dataOffset + 4 * i)) : 0.0f;
    }

    /** Reads every record of an accepted file in full and compares with the bytes at its block. */
    void expectRecordsReadAsStored (TamberonFormatReader& reader, const Bytes& bytes)
    {
        for (int r = 0; r < reader.getNumRecords(); ++r)
        {
            const auto& record = reader.getRecord (r);
            const auto length = record.lengthInSamples;
            // At least 16384 floats each, so the same buffers can take the overview read.
            std::vector<std::vector<float>> channels (7, std::vector<float> ((size_t) std::max<juce::int64> (length, 16384)));
            float* dest[7];
            for (int c = 0; c < 7; ++c)
                dest[c] = channels[(size_t) c].data();

            reader.selectTrack (r);
            ASSERT_TRUE (reader.readSamples (dest, 7, 0, 0, length)) << "record " << r;

            // Every 997th sample is checked against the bytes, in every channel.
            for (int c = 0; c < 7; ++c)
                for (juce::int64 i = 0; i < length; i += 997)
                    ASSERT_EQ (channels[(size_t) c][(size_t) i], storedSample (bytes, record, c, i)) << "record " << r << " channel " << c;

            // Only the success of the overview read is checked, not its values.
            EXPECT_TRUE (reader.readWaveformSamples (dest, 7, 0, 0, 16384)) << "record " << r;
        }
    }
}

TEST (GroupFile, RandomAndMutatedFilesAreJudgedWithoutReadingOutsideThem)
{
    // A fixed seed makes every run draw the same files and byte changes.
    juce::Random random (20261214);

    // Random bytes: never a group file, and the reader stays inside them.
    for (int i = 0; i < 40; ++i)
    {
        // Between 1 and 200000 random bytes.
        Bytes bytes ((size_t) random.nextInt (200000) + 1);
        for (auto& b : bytes)
            b = (juce::uint8) random.nextInt (256);

        auto* stream = new WatchedStream (bytes);
        TamberonFormatReader reader (stream, "TBG");
        EXPECT_FALSE (reader.isHeaderOK()) << "random file " << i;
        // Even on refusal, the reader never seeks or reads past the bytes.
        EXPECT_EQ (stream->outsideRequests, 0) << "random file " << i;
    }

    // One changed byte anywhere in the tail of a valid file. The stored checksum, the track count and
    // each record's last eight bytes (which the checksum covers) must be refused when changed; any
    // other change may be accepted, and then every record reads exactly the samples stored at its
    // block. Either way nothing is read outside the file.
    const auto built = build (twoTrackLayout());
    const auto& valid = built.bytes;
    // The built tail is 428 bytes (67 metadata, 28 paths, 13 description, 8 row order, 288
    // records, 24 trailer), so this window also covers the end of the last overview.
    const size_t tailStart = valid.size() - 600;

    auto mustBeRefused = [&] (size_t at)
    {
        // Count at size - 24..21, checksum at size - 20..13.
        if (at >= valid.size() - 24 && at < valid.size() - 12)
            return true;   // count and checksum

        // Bytes 136..143 of each record feed the checksum.
        for (auto recordAt : built.recordAt)
            if (at >= recordAt + 136 && at < recordAt + 144)
                return true;

        return false;
    };

    // Changed record versions print a line, which is captured to keep the output quiet.
    testing::internal::CaptureStdout();   // changed versions print "v1.0 tbg"
    int accepted = 0, refused = 0;

    for (size_t at = tailStart; at < valid.size(); ++at)
    {
        SCOPED_TRACE ("byte " + std::to_string (at));
        auto bytes = valid;
        // XOR with 1..255 always changes the byte.
        bytes[at] ^= (juce::uint8) (1 + random.nextInt (255));

        auto* stream = new WatchedStream (bytes);
        TamberonFormatReader reader (stream, "TBG");

        // Only these bytes are required to be refused; a change elsewhere may go either way.
        if (mustBeRefused (at))
        {
            EXPECT_FALSE (reader.isHeaderOK());
        }

        // When accepted, every record must read exactly what its block holds.
        if (reader.isHeaderOK())
        {
            ++accepted;
            expectRecordsReadAsStored (reader, bytes);
        }
        else
        {
            ++refused;
        }

        // Checked whatever the verdict.
        EXPECT_EQ (stream->outsideRequests, 0);
    }

    testing::internal::GetCapturedStdout();

    // Both verdicts occur: changed paths, metadata and knobs are kept, broken structure is refused.
    EXPECT_GT (accepted, 100);
    // Of the 600 changes, more than 100 are accepted and more than 100 refused.
    EXPECT_GT (refused, 100);
}

TEST (GroupFile, RepairsAndOldVersions)
{
    {
        SCOPED_TRACE ("row order not a permutation");
        auto layout = twoTrackLayout();
        // A row order that repeats an index is replaced by the identity.
        layout.rowOrder = { 1, 1 };
        auto reader = readerFor (build (layout).bytes);
        ASSERT_TRUE (reader->isHeaderOK());
        EXPECT_EQ (reader->getRowOrder(), juce::Array<int> ({ 0, 1 }));
    }
    {
        SCOPED_TRACE ("row order permutation kept");
        auto layout = twoTrackLayout();
        layout.rowOrder = { 1, 0 };
        auto reader = readerFor (build (layout).bytes);
        EXPECT_EQ (reader->getRowOrder(), juce::Array<int> ({ 1, 0 }));
    }
    {
        SCOPED_TRACE ("samples per point and drum type");
        auto layout = twoTrackLayout();
        // A stored samples-per-point of 77 is replaced by 1, which is 20000 / 16384; drum types 3
        // and 256 both read as 1.
        layout.records[0].samplesPerPoint = 77;
        layout.records[0].drumType = 3;
        layout.records[1].drumType = 256;
        auto reader = readerFor (build (layout).bytes);
        ASSERT_TRUE (reader->isHeaderOK());
        EXPECT_EQ (reader->getRecord (0).samplesPerPoint, 1);
        EXPECT_EQ (reader->getRecord (0).drumType, 1);
        EXPECT_EQ (reader->getRecord (1).drumType, 1);
    }
    {
        SCOPED_TRACE ("records of version 1.0 lose knob set B");
        auto layout = twoTrackLayout();
        // Only record 0 is of version 1.0; the reader prints a line for it.
        layout.records[0].version = 1.0f;
        testing::internal::CaptureStdout();
        auto reader = readerFor (build (layout).bytes);
        const auto output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE (reader->isHeaderOK());
        EXPECT_EQ (output, "v1.0 tbg\n");
        const auto& old = reader->getRecord (0);
        EXPECT_EQ (old.focusB, 0.0f);
        EXPECT_EQ (old.fineB, 0.0f);
        EXPECT_EQ (old.bypassB, 0.0f);
        EXPECT_EQ (old.useSetB, 0.0f);
        EXPECT_EQ (old.focusA, 2.0f);
        EXPECT_EQ (reader->getRecord (1).focusB, 1.0f);   // a 1.5 record keeps its set B
    }
    {
        SCOPED_TRACE ("files of version 1.2 hold no metadata");
        auto layout = twoTrackLayout();
        // A file of version 1.2 holds no metadata, so none is read.
        layout.fileVersion = 1.2f;
        auto reader = readerFor (build (layout).bytes);
        ASSERT_TRUE (reader->isHeaderOK());
        EXPECT_EQ (reader->getMetadata (0).size(), 0);
    }
    {
        SCOPED_TRACE ("the processed marker");
        auto layout = twoTrackLayout();
        // Only this value of the marker field makes isProcessed true.
        layout.marker = markerValue;
        EXPECT_TRUE (readerFor (build (layout).bytes)->isProcessed());
    }
}

//==============================================================================
TEST (GroupFile, WriterKeepsWithinWhatTheReaderAccepts)
{
    Environment env;
    auto group = env.newGroup();
    auto* t = importTrack (*group, "/a.wav", 16384, false, 1);
    ASSERT_NE (t, nullptr);

    struct Case { juce::String description; size_t expectedBytes; };
    const juce::String snowmen = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x98\x83"), 2731);   // 8193 bytes

    // An 8193-byte description is cut to 8192; 2731 snowmen (3 bytes each) are cut to 2730 whole
    // characters, 8190 bytes, rather than splitting one.
    for (auto& c : { Case { juce::String::repeatedString ("d", 8192), 8192 },
                     Case { juce::String::repeatedString ("d", 8193), 8192 },
                     Case { snowmen, 8190 } })
    {
        group->setDescription (c.description);
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
        const auto bytes = readBytes (juce::File (group->getFilename()));
        // With one track, the description's length field sits before 148 bytes (4 of row order and
        // 144 of record) and the 24-byte trailer, plus its own 8 bytes.
        EXPECT_EQ (u64 (bytes, bytes.size() - 32 - 148), c.expectedBytes);

        auto reader = readerFor (juce::File (group->getFilename()));
        ASSERT_TRUE (reader->isHeaderOK());
        // What is read back is a prefix of what was set.
        EXPECT_TRUE (c.description.startsWith (reader->getDescription()));
        EXPECT_EQ ((size_t) reader->getDescription().getNumBytesAsUTF8(), c.expectedBytes);
    }
}

TEST (GroupFile, AGroupHoldsAtMost254Tracks)
{
    Environment env;
    auto group = env.newGroup();

    for (int i = 0; i < 254; ++i)
    {
        // Each track is one sample long at 96000 Hz.
        auto* track = new Track ("/t" + juce::String (i) + ".wav", 1, false);
        track->header.sampleRate = 96000.0;
        ASSERT_TRUE (group->addTrack (track, DrumType::kick, 0)) << i;
    }

    // The refused track is held by the test's unique_ptr.
    std::unique_ptr<Track> extra (new Track ("/extra.wav", 1, false));
    EXPECT_FALSE (group->addTrack (extra.get(), DrumType::kick, 0));
    // The refused add leaves the count at 254.
    EXPECT_EQ (group->getNumberOfTracks(), 254);

    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    auto reader = readerFor (juce::File (group->getFilename()));
    EXPECT_TRUE (reader->isHeaderOK());
    EXPECT_EQ (reader->getNumRecords(), 254);
}

TEST (GroupFile, EmptyGroupTailStartsAtZero)
{
    Environment env;
    auto group = env.newGroup();
    // An empty group's tail starts at 0.
    EXPECT_EQ (group->getTrackFilePointer (-1, true), 0);
    EXPECT_EQ (group->getTrackFilePointer (0, false), 0);
    ASSERT_TRUE (group->writeHeader (group->getFilename()));

    const auto bytes = readBytes (juce::File (group->getFilename()));
    const auto description = group->getDescription().getNumBytesAsUTF8();
    // Description bytes, its 8-byte length, no row order and no records, then count 4, checksum 8,
    // marker 8 and version 4.
    EXPECT_EQ (bytes.size(), description + 8 + 4 + 8 + 8 + 4);
    EXPECT_EQ (str (bytes, 0, description), std::string (group->getDescription().toRawUTF8()));

    auto reader = readerFor (juce::File (group->getFilename()));
    EXPECT_TRUE (reader->isHeaderOK());
    EXPECT_EQ (reader->getNumRecords(), 0);
}

TEST (GroupFile, TrackFilePointers)
{
    Environment env;
    auto group = env.newGroup();
    makeTrack (*group, "/a.wav", 44100, false, 1);
    makeTrack (*group, "/b.wav", 88200, true, 2);
    makeTrack (*group, "/c.wav", 16384, false, 3);

    struct Case { int slot; bool include; juce::int64 expected; };
    // With include false the pointer is the block's start, with true its end; out-of-range slots
    // give -1. Blocks: 241936 for a, 28 * 88200 + 458752 for processed b, 4 * 16384 + 65536 for c.
    for (auto c : { Case { -1, false, -1 }, Case { 3, false, -1 }, Case { 0, false, 0 }, Case { 0, true, 241936 },
                    Case { 1, false, 241936 }, Case { 1, true, 241936 + 28 * 88200 + 458752 },
                    Case { 2, true, 241936 + 28 * 88200 + 458752 + 4 * 16384 + 65536 } })
        EXPECT_EQ (group->getTrackFilePointer (c.slot, c.include), c.expected) << c.slot << " " << c.include;

    // The overview starts after the block's samples.
    EXPECT_EQ (group->getTrackWaveformFilePointer (1), 241936 + 28 * 88200);
    EXPECT_EQ (group->getTrackWaveformFilePointer (2), 241936 + 28 * 88200 + 458752 + 4 * 16384);
}

TEST (GroupFile, WriteFailuresAreReported)
{
    Environment env;
    auto group = env.newGroup();
    auto* t = makeTrack (*group, "/a.wav", 16384, false, 1);
    ASSERT_NE (t, nullptr);
    ASSERT_TRUE (group->needsFlush());

    // A path inside folders that do not exist, so it cannot be opened.
    const juce::String unopenable = makeTempFolder ("unopenable")
                                        .getChildFile ("no/such/folder/file.tbg").getFullPathName();

    // Writes to /dev/full fail on Linux, so this covers both an open failure and a write failure.
    for (auto& path : { juce::String ("/dev/full"), unopenable })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (group->writeTrack (path, 0, 0, 0, 16384));
        EXPECT_FALSE (group->writeTrackWaveform (path, 0, 0));
        EXPECT_FALSE (group->writeHeader (path));
        // A failed write leaves the group marked as needing a flush.
        EXPECT_TRUE (group->needsFlush());
    }

    // Indices outside the list.
    EXPECT_FALSE (group->writeTrack (group->getFilename(), 1, 0, 0, 10));
    EXPECT_FALSE (group->writeTrack (group->getFilename(), 0, 1, 0, 10));
    EXPECT_FALSE (group->writeTrackWaveform (group->getFilename(), -1, 0));
    // After the failures, a header write to the group's own file succeeds and clears needsFlush.
    EXPECT_TRUE (group->writeHeader (group->getFilename()));
    EXPECT_FALSE (group->needsFlush());
}

TEST (GroupFile, ReservedBytesAreKeptAsRead)
{
    auto built = build (twoTrackLayout());
    auto& bytes = built.bytes;
    // Gaps between fields, including both ends of the 32-bit field at 120.
    const size_t reserved[] = { 36, 39, 100, 101, 103, 112, 115, 117, 119, 120, 123, 132, 134, 140, 143 };

    for (size_t record = 0; record < 2; ++record)
        for (auto offset : reserved)
            bytes[built.recordAt[record] + offset] = (juce::uint8) (0x11 + offset + record);

    // Bytes 140 and 143 lie inside the checksummed range, so the stored checksum is recomputed.
    put64 (bytes, bytes.size() - 20, recordHash (bytes, built.recordAt[0]) + recordHash (bytes, built.recordAt[1]));

    const auto file = makeTempFolder ("reserved").getChildFile ("reserved.tbg");
    writeBytes (file, bytes);

    Environment env;
    {
        auto group = env.openGroup (file.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());
        ASSERT_EQ (group->getNumberOfTracks(), 2);
        group->setPlaybackTrackKnobs (3.5f, -1.0f, false);   // a field changes, the reserved bytes do not
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
    }

    const auto written = readBytes (file);
    // Records found from the end of the rewritten file.
    const auto records = written.size() - 24 - 2 * 144;

    for (size_t record = 0; record < 2; ++record)
        for (auto offset : reserved)
            EXPECT_EQ (written[records + 144 * record + offset], (juce::uint8) (0x11 + offset + record))
                << "record " << record << " byte " << offset;

    auto reader = readerFor (file);
    // The rewritten file, with its reserved bytes kept, still passes the reader's checks.
    EXPECT_TRUE (reader->isHeaderOK());
}

//==============================================================================
// Records and texts that the reader checks since they reach playback, the analysis and the screen.

TEST (GroupFile, ARecordAtARateTheProgramDoesNotTakeIsRefusedWithItsReason)
{
    struct Case
    {
        double rate;
        const char* named;   // empty: accepted
    };

    // The five supported rates pass; every other value is refused, and its exact text appears in
    // the reason.
    const Case cases[] = {
        { 44100.0, "" }, { 48000.0, "" }, { 88200.0, "" }, { 96000.0, "" }, { 192000.0, "" },
        { 0.0, "0" }, { 2.7e-312, "2.7000000000012911e-312" }, { 947.0, "947" }, { 22050.0, "22050" },
        { 1.0e12, "1000000000000" }, { std::numeric_limits<double>::infinity(), "inf" }, { -48000.0, "-48000" },
        { std::numeric_limits<double>::quiet_NaN(), "nan" }, { 1.0e300, "1.0000000000000001e+300" },
        { 44100.000000000007, "44100.000000000007" },   // one flipped bit of 44100
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto built = build (twoTrackLayout());
        juce::uint64 bits;
        std::memcpy (&bits, &c.rate, 8);
        // Record 1 is the second record, so its reason names track 2.
        put64 (built.bytes, built.recordAt[1] + 40, bits);   // not part of the checksum

        auto reader = readerFor (built.bytes);
        // Accepted exactly when named is empty.
        EXPECT_EQ (reader->isHeaderOK(), juce::String (c.named).isEmpty());

        if (! reader->isHeaderOK())
        {
            EXPECT_EQ (reader->getRefusalReason(), juce::String ("damaged record: track 2's sample rate reads ") + c.named + " Hz");
        }
    }
}

TEST (GroupFile, TextThatIsNotUTF8IsReadWithEveryByte)
{
    auto layout = twoTrackLayout();
    layout.description = "Drums \xe9t\xe9";                              // Latin-1 "été"
    layout.records[0].path = "/rec/Caf\xe9.wav";
    layout.records[0].metadata = { { "artist", "Zo\xeb" }, { "note", "ok \xc3\xa4" } };   // one not UTF-8, one UTF-8
    auto reader = readerFor (build (layout).bytes);

    ASSERT_TRUE (reader->isHeaderOK()) << reader->getRefusalReason();
    // The bytes come back unchanged, though they are not UTF-8.
    EXPECT_EQ (TamberonText::toBytes (reader->getDescription()), layout.description);
    EXPECT_EQ (TamberonText::toBytes (reader->getTrackPath (0)), layout.records[0].path);
    EXPECT_EQ (TamberonText::toBytes (reader->getMetadata (0).getValue ("artist", {})), "Zo\xeb");
    EXPECT_EQ (reader->getMetadata (0).getValue ("note", {}), juce::String (juce::CharPointer_UTF8 ("ok \xc3\xa4")));

    // Shown, each byte that is not UTF-8 is a replacement character.
    EXPECT_EQ (TamberonText::forDisplay (reader->getDescription()),
               juce::String (juce::CharPointer_UTF8 ("Drums \xef\xbf\xbdt\xef\xbf\xbd")));
}

TEST (GroupFile, MetadataPairsBeyondTheCapAreRefused)
{
    struct Case
    {
        juce::int64 pairs;
        bool accepted;
    };

    for (auto c : { Case { TbgFormat::maxMetadataPairs, true }, Case { TbgFormat::maxMetadataPairs + 1, false },
                    Case { 2000000, false } })
    {
        SCOPED_TRACE (c.pairs);
        auto layout = twoTrackLayout();
        // Each pair is "k" and "v", 18 bytes in the file; 2000000 pairs make a file of about 36
        // MB.
        layout.records[0].metadata.assign ((size_t) c.pairs, { "k", "v" });
        auto reader = readerFor (build (layout).bytes);

        EXPECT_EQ (reader->isHeaderOK(), c.accepted);

        if (! c.accepted)
        {
            // A refused file also reports the reason.
            EXPECT_EQ (reader->getRefusalReason(), "a track holds more than 65536 metadata pairs");
        }
    }
}

//==============================================================================
// Texts and knobs of a file from outside are made valid once, when it is read: no save changes them.

namespace
{
    /** What the user sees of a group's texts and of its first track's knobs. */
    struct Seen
    {
        // Every track's path, in order.
        juce::StringArray paths;
        juce::String description;
        juce::StringArray metadataKeys, metadataValues;   // the first track's
        std::vector<float> knobs;   // the first track's focusA, fineA, bypassA, focusB, fineB, bypassB, useSetB

        // Every field must match.
        bool operator== (const Seen& other) const
        {
            return paths == other.paths && description == other.description && metadataKeys == other.metadataKeys
                   && metadataValues == other.metadataValues && knobs == other.knobs;
        }
    };

    // Lets gtest print a Seen when a comparison fails.
    std::ostream& operator<< (std::ostream& out, const Seen& seen)
    {
        out << "paths [" << seen.paths.joinIntoString ("|") << "] description [" << seen.description
            << "] metadata [" << seen.metadataKeys.joinIntoString ("|") << " = " << seen.metadataValues.joinIntoString ("|")
            << "] knobs [";
        for (auto k : seen.knobs)
            out << k << " ";
        return out << "]";
    }

    Seen seenIn (Group& group)
    {
        Seen seen;
        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            seen.paths.add (group.getTrackAtIndex (i)->getFilename());

        seen.description = group.getDescription();
        // The group must hold at least one track.
        const auto& first = *group.getTrackAtIndex (0);
        seen.metadataKeys = first.metadata.getAllKeys();
        seen.metadataValues = first.metadata.getAllValues();
        const auto& h = first.header;
        // bypassA is a byte in the record; cast to float so it fits in one vector with the others.
        seen.knobs = { h.focusA, h.fineA, (float) h.bypassA, h.focusB, h.fineB, h.bypassB, h.useSetB };
        return seen;
    }

    /** The text of bytes as a group file holds them. */
    juce::String held (const std::string& bytes)   { return TamberonText::fromBytes (bytes); }

    // Decodes a literal as UTF-8.
    juce::String utf8 (const char* bytes)   { return juce::String (juce::CharPointer_UTF8 (bytes)); }

    /** Opens the file that layout describes, checks that the user sees expected, saves it in place
        twice (the same bytes, the same view), saves it under a new name (the copy must read back as
        the group, byte for byte the same) and saves the copy opened again (no byte changes). */
    void opensAndSurvivesEverySave (const TbgLayout& layout, const Seen& expected)
    {
        const auto folder = makeTempFolder ("texts");
        const auto opened = folder.getChildFile ("Opened.tbg");
        const auto copy = folder.getChildFile ("Copy.tbg");
        // Written straight from build, never through Group's writer.
        writeBytes (opened, build (layout).bytes);

        Environment env;
        auto group = env.openGroup (opened.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());
        // What the group shows right after opening is the baseline each later save must keep.
        const auto seen = seenIn (*group);
        EXPECT_EQ (seen, expected);

        // Saved in place twice: the same bytes, and the file reads as it was opened.
        SaveTrackJob first (group.get());
        // Saves in place with no job context.
        first.run (TamberonJobContext::none());
        ASSERT_TRUE (first.getResult().written) << first.getResult().problem;
        const auto savedOnce = readBytes (opened);

        // Every text is written back with exactly the bytes it was read from.
        const auto saved = readerFor (savedOnce);
        ASSERT_TRUE (saved->isHeaderOK()) << saved->getRefusalReason();
        EXPECT_EQ (TamberonText::toBytes (saved->getDescription()), layout.description);

        for (int i = 0; i < (int) layout.records.size(); ++i)
        {
            const auto& record = layout.records[(size_t) i];
            EXPECT_EQ (TamberonText::toBytes (saved->getTrackPath (i)), record.path);
            const auto& metadata = saved->getMetadata (i);
            ASSERT_EQ (metadata.size(), (int) record.metadata.size());

            for (int k = 0; k < metadata.size(); ++k)
            {
                EXPECT_EQ (TamberonText::toBytes (metadata.getAllKeys()[k]), record.metadata[(size_t) k].first);
                EXPECT_EQ (TamberonText::toBytes (metadata.getAllValues()[k]), record.metadata[(size_t) k].second);
            }
        }

        SaveTrackJob second (group.get());
        second.run (TamberonJobContext::none());
        ASSERT_TRUE (second.getResult().written) << second.getResult().problem;
        // A second save rewrites exactly the same bytes.
        EXPECT_EQ (readBytes (opened), savedOnce);
        // Opened afresh, the saved file shows the same texts and knobs.
        EXPECT_EQ (seenIn (*env.openGroup (opened.getFullPathName())), seen);

        // Save As: the copy reads back as the group (its check compares paths and knobs), holds the
        // same bytes, and a save of the copy opened again changes none of them.
        SaveAsTrackJob saveAs (group.get(), opened, copy, false, true);
        saveAs.run (TamberonJobContext::none());
        ASSERT_TRUE (saveAs.getResult().written) << saveAs.getResult().problem;
        // The copy holds exactly the bytes saved in place.
        EXPECT_EQ (readBytes (copy), savedOnce);

        auto reopened = env.openGroup (copy.getFullPathName());
        ASSERT_TRUE (reopened->isGroupConcrete());
        EXPECT_EQ (seenIn (*reopened), seen);
        SaveTrackJob third (reopened.get());
        third.run (TamberonJobContext::none());
        ASSERT_TRUE (third.getResult().written) << third.getResult().problem;
        // Saving the reopened copy changes no byte.
        EXPECT_EQ (readBytes (copy), savedOnce);
    }
}

TEST (GroupFile, TextsAndKnobsOfAnOpenedFileSurviveEverySave)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        /** Changes the first track's record of twoTrackLayout() and what the user must see of it. */
        std::function<void (TbgLayout&, Seen&)> change;
    };

    // 8192 bytes is the longest text the reader accepts; as UTF-8 each of these bytes would take
    // two, so writing the text back any other way would pass the limit.
    const std::string longLatin1 (8192, '\xe9');

    const std::vector<Case> cases = {
        { "overlong sequence in a path", [] (TbgLayout& l, Seen& s) {
              // Each case changes only record 0 or the description, and records exactly what the
              // user must see then.
              l.records[0].path = "/rec/Drums-\xc0\x90-24.wav";
              s.paths.set (0, held (l.records[0].path)); } },
        { "overlong zero in the description", [] (TbgLayout& l, Seen& s) {
              l.description = "G\xc0\x80up-1"; s.description = held (l.description); } },
        { "overlong sequences in a metadata key and value", [] (TbgLayout& l, Seen& s) {
              l.records[0].metadata[0] = { "art\xe0\x80\xafist", "Zo\xc1\xab" };
              s.metadataKeys.set (0, held (l.records[0].metadata[0].first));
              s.metadataValues.set (0, held (l.records[0].metadata[0].second)); } },
        { "surrogate half in the description", [] (TbgLayout& l, Seen& s) {
              l.description = "Drums \xed\xa0\x80"; s.description = held (l.description); } },
        { "code point above U+10FFFF in a path", [] (TbgLayout& l, Seen& s) {
              l.records[0].path = "/rec/\xf4\x90\x80\x80.wav"; s.paths.set (0, held (l.records[0].path)); } },
        { "sequence cut at a metadata value's end", [] (TbgLayout& l, Seen& s) {
              l.records[0].metadata[1].second = "120\xc3"; s.metadataValues.set (1, held ("120\xc3")); } },
        { "sequence cut inside a path's extension", [] (TbgLayout& l, Seen& s) {
              l.records[0].path = "/rec/Kick.\xe2\x82v"; s.paths.set (0, held (l.records[0].path)); } },
        { "lone continuation byte in a path", [] (TbgLayout& l, Seen& s) {
              l.records[0].path = "/rec/\x80.wav"; s.paths.set (0, held (l.records[0].path)); } },
        { "zero byte in the description", [] (TbgLayout& l, Seen& s) {
              l.description = std::string ("Dru\0ms", 6); s.description = held (l.description); } },
        { "zero byte in a metadata value", [] (TbgLayout& l, Seen& s) {
              l.records[0].metadata[1].second = std::string ("1\0" "20", 4); s.metadataValues.set (1, held (l.records[0].metadata[1].second)); } },
        { "valid UTF-8 kept as it is", [] (TbgLayout& l, Seen& s) {
              l.records[0].path = "/t\xc3\xa4st/\xe2\x98\x83 \xf0\x9f\xa5\x81.wav";
              s.paths.set (0, utf8 (l.records[0].path.c_str())); } },
        { "Latin-1 description of the longest length", [&] (TbgLayout& l, Seen& s) {
              l.description = longLatin1; s.description = held (longLatin1); } },
        { "Latin-1 path of the longest length", [&] (TbgLayout& l, Seen& s) {
              l.records[0].path = longLatin1; s.paths.set (0, held (longLatin1)); } },
        { "focus and fine that are not numbers", [] (TbgLayout& l, Seen& s) {
              auto& r = l.records[0];
              r.focusA = nan; r.fineA = -nan; r.focusB = nan; r.fineB = nan;
              // NaN focus and fine values read as 0; set B's switches keep their defaults of 1.
              s.knobs = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f }; } },
        { "infinite knobs", [] (TbgLayout& l, Seen& s) {
              auto& r = l.records[0];
              r.focusA = inf; r.fineA = -inf; r.focusB = -inf; r.fineB = inf;
              // Infinities clamp: focus to 0..5 and fine to 0..1, so +inf focus gives 5 and +inf
              // fine gives 1.
              s.knobs = { 5.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f }; } },
        { "knobs out of range", [] (TbgLayout& l, Seen& s) {
              auto& r = l.records[0];
              r.focusA = 7.0f; r.fineA = -0.5f; r.focusB = 1.0e30f; r.fineB = 2.0f;
              // 7 and 1e30 focus give 5, -0.5 fine gives 0 and 2 fine gives 1.
              s.knobs = { 5.0f, 0.0f, 0.0f, 5.0f, 1.0f, 1.0f, 1.0f }; } },
        { "switches that are neither off nor on", [] (TbgLayout& l, Seen& s) {
              auto& r = l.records[0];
              r.bypassA = 7; r.bypassB = nan; r.useSetB = 0.5f;
              // bypassA 7, bypassB NaN and useSetB 0.5 all end as 1.
              s.knobs = { 2.0f, 0.25f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f }; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto layout = twoTrackLayout();
        Seen expected;
        expected.paths = { "/x.wav", "/y.wav" };
        expected.description = "Drums";
        expected.metadataKeys = { "artist", "bpm" };
        expected.metadataValues = { "someone", "120" };
        // The Record defaults; bypassA 0 shows as 0.
        expected.knobs = { 2.0f, 0.25f, 0.0f, 1.0f, 0.5f, 1.0f, 1.0f };
        c.change (layout, expected);

        // Each case opens, saves in place twice, saves as a copy and saves the copy again.
        opensAndSurvivesEverySave (layout, expected);
    }
}
