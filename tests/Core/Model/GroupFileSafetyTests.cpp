// Group files from outside that the reader accepts must survive a save, open in time linear in their
// size, and read back failures as failures.
#include <gtest/gtest.h>

#include "GroupTestSupport.h"
#include "ReplacementKill.h"
#include "Model/Group.h"
#include "Model/GroupFileWriter.h"
#include "Model/TamberonFormatReader.h"
#include "Util/TamberonMessageBox.h"

#include <unistd.h>

using namespace GroupTestSupport;

namespace
{
    constexpr juce::int64 lengthA = 40000, lengthB = 50000;

    /** A saved group of two unprocessed tracks; returns the file. */
    juce::File makeTwoTrackFile (Environment& env, const juce::String& name)
    {
        auto group = env.newGroup();
        importTrack (*group, "/rec/a.wav", lengthA, false, 1);
        importTrack (*group, "/rec/b.wav", lengthB, false, 2);
        group->setDescription ("two");
        EXPECT_TRUE (group->writeHeader (group->getFilename()));

        const auto file = makeTempFolder ("safety").getChildFile (name + ".tbg");
        EXPECT_TRUE (juce::File (group->getFilename()).copyFileTo (file));
        return file;
    }

    std::vector<float> originalOf (const juce::File& file, int record, juce::int64 length)
    {
        TamberonFormatReader reader (file.createInputStream().release());
        EXPECT_TRUE (reader.isHeaderOK());
        std::vector<float> samples ((size_t) length);
        float* pointer[1] = { samples.data() };
        reader.selectTrack (record);
        EXPECT_TRUE (reader.readSamples (pointer, 1, 0, 0, length));
        return samples;
    }

    size_t recordAt (const Bytes& bytes, int record, int count)
    {
        return bytes.size() - 24 - (size_t) (144 * (count - record));
    }

    juce::int64 recordDataOffset (const juce::File& file, int record)
    {
        TamberonFormatReader reader (file.createInputStream().release());
        return reader.isHeaderOK() ? reader.getRecord (record).dataOffset : -1;
    }

    /** Rewrites the stored checksum after record edits (only each record's last 8 bytes count). */
    void fixChecksum (Bytes& bytes, int count)
    {
        juce::uint64 sum = 0;
        for (int r = 0; r < count; ++r)
            sum += recordHash (bytes, recordAt (bytes, r, count));
        put64 (bytes, bytes.size() - 20, sum);
    }

    /** Swaps the blocks (offsets and lengths) of the two records of a two-track file; returns its bytes. */
    Bytes swapTheRecordsBlocks (const juce::File& file)
    {
        auto bytes = readBytes (file);
        const auto r0 = recordAt (bytes, 0, 2), r1 = recordAt (bytes, 1, 2);

        for (auto field : { std::pair<size_t, size_t> { 0, 16 }, { 48, 60 } })
            for (auto at = field.first; at < field.second; ++at)
                std::swap (bytes[r0 + at], bytes[r1 + at]);

        fixChecksum (bytes, 2);
        writeBytes (file, bytes);
        return bytes;
    }
}

//==============================================================================
// Block placement

TEST (GroupFileSafety, ARecordLengthThatDisagreesWithItsBlockIsRefusedAndNoSaveCutsIntoTheNextBlock)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "shortened");

    // The first record claims fewer samples than its block holds: its overviews no longer follow its
    // samples, and a save would cut into the second block. The checksum covers only the records' last
    // bytes.
    auto bytes = readBytes (file);
    put64 (bytes, recordAt (bytes, 0, 2) + 48, (juce::uint64) (lengthA - 20000));
    writeBytes (file, bytes);

    {
        TamberonFormatReader reader (file.createInputStream().release());
        EXPECT_FALSE (reader.isHeaderOK());
        EXPECT_TRUE (reader.getRefusalReason().contains ("damaged record: track 1's overviews do not follow its samples"))
            << reader.getRefusalReason();
    }

    auto group = env.openGroup (file.getFullPathName());
    EXPECT_FALSE (group->isGroupConcrete());
    group.reset();
    EXPECT_EQ (readBytes (file), bytes);
}

TEST (GroupFileSafety, BlocksOutOfSlotOrderAreRewrittenInSlotsByASave)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "swapped");
    const auto first = originalOf (file, 0, lengthA);
    const auto second = originalOf (file, 1, lengthB);

    // Each record names a whole block, but record 0's block now lies behind record 1's.
    swapTheRecordsBlocks (file);

    {
        TamberonFormatReader reader (file.createInputStream().release());
        ASSERT_TRUE (reader.isHeaderOK());
        EXPECT_FALSE (reader.followsSlotLayout());
    }

    {
        auto group = env.openGroup (file.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
        EXPECT_EQ (group->getTrackAtIndex (0)->header.dataOffset, 0);
    }

    TamberonFormatReader reader (file.createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_TRUE (reader.followsSlotLayout());
    EXPECT_EQ (originalOf (file, 0, lengthB), second);
    EXPECT_EQ (originalOf (file, 1, lengthA), first);
}

TEST (GroupFileSafety, AKillAnywhereInTheRewriteInSlotsLeavesTheOldOrTheNewFile)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "swapped-kill");
    const auto swapped = swapTheRecordsBlocks (file);

    const auto points = ReplacementKill::expectOldOrNewWhereverKilled (file, [&] { writeBytes (file, swapped); }, [&]
    {
        Environment own;
        auto group = own.openGroup (file.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
    });

    EXPECT_GE (points, 4);
}

TEST (GroupFileSafety, WritingATailIntoACopyLeavesTheGroupOnItsOwnFileAsItWas)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "not-in-slots");
    const auto first = originalOf (file, 0, lengthA);
    const auto second = originalOf (file, 1, lengthB);

    // Record 0's block lies behind record 1's: a tail for this layout cannot go where the slots end.
    const auto bytes = swapTheRecordsBlocks (file);

    auto group = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (group->isGroupConcrete());
    const auto ownOffset = group->getTrackAtIndex (0)->header.dataOffset;
    group->setDescription ("copied");
    group->setNeedsFlush (true);

    // The copy (as save-as makes it) is brought into slot layout; the records it now holds are handed
    // back, and the group's own stay those of its own file.
    const auto copy = file.getSiblingFile ("copy.tbg");
    ASSERT_TRUE (file.copyFileTo (copy));
    GroupFileWriter::Records written;
    ASSERT_TRUE (GroupFileWriter (*group).writeHeader (copy, &written));

    ASSERT_EQ (written.size(), (size_t) 2);
    EXPECT_EQ (written[0].dataOffset, 0);
    EXPECT_EQ (group->getTrackAtIndex (0)->header.dataOffset, ownOffset);
    EXPECT_TRUE (group->needsFlush());
    EXPECT_EQ (readBytes (file), bytes);
    EXPECT_EQ (originalOf (copy, 0, lengthB), second);
    EXPECT_EQ (originalOf (copy, 1, lengthA), first);

    // Reading the group's own file through its records still gives each track its own samples.
    EXPECT_EQ (originalOf (file, 0, lengthB), second);
    EXPECT_EQ (group->getTrackAtIndex (0)->header.dataOffset, recordDataOffset (file, 0));
}

//==============================================================================
// Metadata

TEST (GroupFileSafety, RecordsSharingOneMetadataAreaAreRefused)
{
    Environment env;
    auto group = env.newGroup();
    for (int i = 0; i < 3; ++i)
    {
        auto* track = makeTrack (*group, "/rec/t" + juce::String (i) + ".wav", 20000, false, i + 1);
        track->metadata.set ("key" + juce::String (i), "value");
        writeTrackAndTail (*group, *track);
    }

    const juce::File file (group->getFilename());
    auto bytes = readBytes (file);
    ASSERT_TRUE (TamberonFormatReader (file.createInputStream().release()).isHeaderOK());

    // Records 1 and 2 point at record 0's metadata: one area decoded three times.
    const auto end0 = u64 (bytes, recordAt (bytes, 0, 3) + 88);
    put64 (bytes, recordAt (bytes, 1, 3) + 88, end0);
    put64 (bytes, recordAt (bytes, 2, 3) + 88, end0);
    writeBytes (file, bytes);
    EXPECT_FALSE (TamberonFormatReader (file.createInputStream().release()).isHeaderOK());

    // Areas out of record order are refused as well.
    bytes = readBytes (file);
    const auto end1 = end0 + 8 + 4 + 8 + 5 + 8;   // key1 / value pair and its count
    put64 (bytes, recordAt (bytes, 0, 3) + 88, end1);
    put64 (bytes, recordAt (bytes, 1, 3) + 88, end0);
    writeBytes (file, bytes);
    EXPECT_FALSE (TamberonFormatReader (file.createInputStream().release()).isHeaderOK());
}

TEST (GroupFileSafety, ManyMetadataPairsAreReadWhole)
{
    Environment env;
    auto group = env.newGroup();
    auto* track = makeTrack (*group, "/rec/many.wav", 20000, false, 1);

    for (int i = 0; i < 2000; ++i)
        track->metadata.set ("k" + juce::String (i), "v" + juce::String (i));

    track->metadata.set ("K5", "last");   // the same key in other letters replaces the value
    writeTrackAndTail (*group, *track);

    TamberonFormatReader reader (juce::File (group->getFilename()).createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_EQ (reader.getMetadata (0).size(), 2000);
    EXPECT_EQ (reader.getMetadata (0).getValue ("K1999", {}), "v1999");   // keys compare without case
    EXPECT_EQ (reader.getMetadata (0).getValue ("k5", {}), "last");
}

//==============================================================================
// Values outside their range

TEST (GroupFileSafety, ADrumTypeOutsideTheEnumerationReadsAsOther)
{
    for (auto stored : { 0, 3, 256, 1000, -1, std::numeric_limits<int>::min() })
    {
        EXPECT_FALSE (DrumTypeNames::isValid (stored)) << stored;

        Environment env;
        const auto file = makeTwoTrackFile (env, "drum" + juce::String (stored));
        auto bytes = readBytes (file);
        put32 (bytes, recordAt (bytes, 1, 2) + 104, (juce::uint32) stored);
        writeBytes (file, bytes);

        auto group = env.openGroup (file.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());
        EXPECT_EQ (group->getDrumTypeForTrack (1), DrumType::other) << stored;
    }

    for (auto type : DrumTypeNames::sortOrder())
        EXPECT_TRUE (DrumTypeNames::isValid ((int) type));
}

//==============================================================================
// Reading

TEST (GroupFileSafety, AnOverviewReadTouchesOnlyTheRequestedSpan)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "overview");
    TamberonFormatReader reader (file.createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());
    reader.selectTrack (0);

    std::vector<std::vector<float>> channels (7, std::vector<float> (16384, 7.0f));
    float* pointers[7];
    for (int c = 0; c < 7; ++c)
        pointers[c] = channels[(size_t) c].data();

    // Points 1000..1009 of the overview go to 100..109; nothing else changes.
    ASSERT_TRUE (reader.readWaveformSamples (pointers, 7, 100, 1000, 10));

    std::vector<float> whole (16384);
    std::vector<std::vector<float>> wholeChannels (7, std::vector<float> (16384));
    float* wholePointers[7];
    for (int c = 0; c < 7; ++c)
        wholePointers[c] = wholeChannels[(size_t) c].data();
    ASSERT_TRUE (reader.readWaveformSamples (wholePointers, 7, 0, 0, 16384));

    for (size_t p = 0; p < 16384; ++p)
    {
        const bool inSpan = p >= 100 && p < 110;
        EXPECT_EQ (channels[6][p], inSpan ? wholeChannels[6][p + 900] : 7.0f) << p;
        EXPECT_EQ (channels[0][p], inSpan ? 0.0f : 7.0f) << p;   // an unprocessed record has no stems
    }
}

TEST (GroupFileSafety, AReadThatEndsInsideTheBlockFails)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "cut");
    TamberonFormatReader reader (file.createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());

    // The file loses its end while the reader is open: the second block is cut.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 4 * lengthA + 65536 + 4 * 1000), 0);

    std::vector<float> samples ((size_t) lengthB, 5.0f);
    float* pointer[1] = { samples.data() };
    reader.selectTrack (1);
    EXPECT_FALSE (reader.readSamples (pointer, 1, 0, 0, lengthB));
    EXPECT_EQ (samples.back(), 0.0f);   // what could not be read is silence

    std::vector<float> overview (16384, 5.0f);
    float* overviewChannels[7] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, overview.data() };
    EXPECT_FALSE (reader.readWaveformSamples (overviewChannels, 7, 0, 0, 16384));

    reader.selectTrack (0);
    EXPECT_TRUE (reader.readSamples (pointer, 1, 0, 0, lengthA));   // the first block is whole
}

//==============================================================================
// A file that an update left ending in a reference to its tail (killed between the reference and the
// cut after the copy of its tail).
namespace
{
    /** bytes, then zeros up to padding bytes, then a tail reference to size (with the check given). */
    Bytes withTailReference (Bytes bytes, size_t padding, juce::int64 referred, juce::int64 check)
    {
        bytes.resize (bytes.size() + padding, 0x5a);
        append64 (bytes, (juce::uint64) referred);
        append64 (bytes, (juce::uint64) check);
        append64 (bytes, TbgFormat::tailReferenceMark);
        return bytes;
    }
}

TEST (GroupFileSafety, AFileEndingInAReferenceToItsTailReadsAsThatTail)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "referred");
    const auto original = readBytes (file);
    const auto size = (juce::int64) original.size();
    const auto samplesA = originalOf (file, 0, lengthA);

    struct Case { const char* what; size_t padding; juce::int64 referred, check; bool accepted; };

    for (const auto& c : { Case { "right behind the tail", 0, size, ~size, true },
                           Case { "behind bytes nothing refers to", 5000, size, ~size, true },
                           Case { "whose check does not match", 5000, size, ~size ^ 1, false },
                           Case { "to a tail beyond the reference", 0, size + 8, ~(size + 8), false },
                           Case { "to inside the tail", 5000, size - 7, ~(size - 7), false },
                           Case { "to the start of the file", 5000, 0, ~0LL, false } })
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, withTailReference (original, c.padding, c.referred, c.check));
        TamberonFormatReader reader (file.createInputStream().release());
        EXPECT_EQ (reader.isHeaderOK(), c.accepted) << reader.getRefusalReason();

        if (c.accepted)
        {
            EXPECT_EQ (reader.getTailEnd(), size);
            EXPECT_EQ (reader.getNumRecords(), 2);
            EXPECT_EQ (reader.getDescription(), "two");
            EXPECT_EQ (reader.getTrackPath (1), "/rec/b.wav");
            EXPECT_EQ (originalOf (file, 0, lengthA), samplesA);
        }
    }

    // A reference to a reference is no tail.
    const auto once = withTailReference (original, 100, size, ~size);
    const auto onceSize = (juce::int64) once.size();
    writeBytes (file, withTailReference (once, 100, onceSize, ~onceSize));
    EXPECT_FALSE (TamberonFormatReader (file.createInputStream().release()).isHeaderOK());
}

TEST (GroupFileSafety, ASaveIntoAFileEndingInAReferenceToItsTailCutsItBackFirst)
{
    Environment env;
    const auto file = makeTwoTrackFile (env, "referred");
    const auto original = readBytes (file);
    const auto size = (juce::int64) original.size();
    const auto samplesB = originalOf (file, 1, lengthB);
    writeBytes (file, withTailReference (original, 9000, size, ~size));

    auto group = std::make_unique<Group> (file.getFullPathName(), env.readAheadThread, env.transport);
    ASSERT_TRUE (group->isGroupConcrete());
    EXPECT_EQ (group->getDescription(), "two");

    group->setDescription ("two, saved");
    ASSERT_TRUE (group->writeHeader (file.getFullPathName())) << group->getLastWriteError();

    TamberonFormatReader reader (file.createInputStream().release());
    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_EQ (reader.getDescription(), "two, saved");
    EXPECT_EQ (reader.getTailEnd(), file.getSize());   // no reference left, nothing behind the tail
    EXPECT_EQ (originalOf (file, 1, lengthB), samplesB);
    EXPECT_EQ (file.getSize(), size + 7);   // the description grew by 7 bytes
}

//==============================================================================
// Damaged records

namespace
{
    /** Every channel of every record as the reader gives them: seven channels over each record's length. */
    std::vector<std::vector<float>> channelsOf (const juce::File& file, const std::vector<juce::int64>& lengths)
    {
        TamberonFormatReader reader (file.createInputStream().release());
        EXPECT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();
        std::vector<std::vector<float>> all;

        for (int r = 0; r < (int) lengths.size(); ++r)
        {
            std::vector<std::vector<float>> channels (7, std::vector<float> ((size_t) lengths[(size_t) r]));
            float* pointers[7];

            for (int c = 0; c < 7; ++c)
                pointers[c] = channels[(size_t) c].data();

            reader.selectTrack (r);
            EXPECT_TRUE (reader.readSamples (pointers, 7, 0, 0, lengths[(size_t) r]));
            all.insert (all.end(), channels.begin(), channels.end());
        }

        return all;
    }
}

TEST (GroupFileSafety, AChangedRecordFieldIsRefusedOrASaveKeepsEveryTracksSamples)
{
    struct Field
    {
        const char* name;
        size_t offset, width;
    };

    // Every field of the record; each is changed by one bit at its lowest and at its highest byte.
    const Field fields[] = {
        { "dataOffset", 0, 8 },  { "waveformOffset", 8, 8 }, { "nameOffset", 16, 8 },  { "nameLength", 24, 8 },
        { "bitsPerSample", 32, 4 }, { "sampleRate", 40, 8 }, { "samplesPerPoint", 56, 4 },
        { "sourceChannels", 60, 4 }, { "channel", 64, 4 },   { "focusA", 68, 4 },       { "focusB", 72, 4 },
        { "fineB", 76, 4 },      { "bypassB", 80, 4 },       { "useSetB", 84, 4 },      { "metadataEnd", 88, 8 },
        { "fineA", 96, 4 },      { "bypassA", 102, 1 },      { "drumType", 104, 4 },    { "micType", 108, 4 },
        { "processed", 116, 1 }, { "analysisStamp", 120, 4 }, { "originalPeak", 124, 4 }, { "mixedPeak", 128, 4 },
        { "deleted", 135, 1 },   { "version", 136, 4 },
    };

    // A processed track between two unprocessed ones.
    Environment env;
    const auto folder = makeTempFolder ("damaged-records");
    const std::vector<juce::int64> lengths { 30000, 40000, 20000 };
    const auto original = folder.getChildFile ("original.tbg");
    {
        auto group = env.newGroup();
        importTrack (*group, "/rec/a.wav", lengths[0], false, 1);
        importTrack (*group, "/rec/b.wav", lengths[1], true, 2, DrumType::snare);
        importTrack (*group, "/rec/c.wav", lengths[2], false, 3);
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
        ASSERT_TRUE (juce::File (group->getFilename()).copyFileTo (original));
    }

    const auto originalBytes = readBytes (original);
    const auto originalChannels = channelsOf (original, lengths);
    int refused = 0, saved = 0;

    for (auto& field : fields)
    {
        for (int record = 0; record < 3; ++record)
        {
            for (auto [at, bit] : { std::pair<size_t, int> { field.offset, 0 }, { field.offset, 1 },
                                    { field.offset + field.width - 1, 6 } })
            {
                SCOPED_TRACE (juce::String (field.name) + " of record " + juce::String (record) + ", byte "
                              + juce::String ((int) at) + " bit " + juce::String (bit));
                const auto file = folder.getChildFile (juce::String (field.name) + juce::String (record) + "_"
                                                       + juce::String ((int) at) + "_" + juce::String (bit) + ".tbg");
                auto bytes = originalBytes;
                bytes[recordAt (bytes, record, 3) + at] ^= (juce::uint8) (1 << bit);
                fixChecksum (bytes, 3);
                writeBytes (file, bytes);

                {
                    auto group = env.openGroup (file.getFullPathName());

                    if (! group->isGroupConcrete())
                    {
                        ++refused;
                        continue;
                    }

                    ASSERT_TRUE (group->writeHeader (group->getFilename()));
                }

                // A save in place moves no sample of any track to another channel or place.
                ++saved;
                EXPECT_TRUE (channelsOf (file, lengths) == originalChannels);
            }
        }
    }

    // The processed mark of each record, flipped: a block laid out as the other kind's is damaged.
    for (int record = 0; record < 3; ++record)
    {
        auto bytes = originalBytes;
        bytes[recordAt (bytes, record, 3) + 116] ^= 1;
        const auto file = folder.getChildFile ("processed-flipped" + juce::String (record) + ".tbg");
        writeBytes (file, bytes);

        TamberonFormatReader reader (file.createInputStream().release());
        EXPECT_FALSE (reader.isHeaderOK()) << record;
        EXPECT_TRUE (reader.getRefusalReason().contains ("damaged record: track " + juce::String (record + 1)))
            << reader.getRefusalReason();
        EXPECT_FALSE (env.openGroup (file.getFullPathName())->isGroupConcrete());
    }

    EXPECT_GT (refused, 0);
    EXPECT_GT (saved, 0);
}
