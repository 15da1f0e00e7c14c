// Every reader of a group's backing file finds each track's own record, also after several sorts that
// were not yet written to the file's tail: playback (the read-ahead ring), export, the copy worker and
// the analysis.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "GroupTestSupport.h"
#include "Analysis/TamberonProcess.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGImporter.h"
#include "Model/TamberonFormatReader.h"
#include "Playback/TamberonBuffer.h"
#include "PlaybackFixtures.h"

#include <map>

namespace
{
    using fixture::GroupFixture;
    using fixture::TrackSpec;

    constexpr size_t trackLength = 88200;   // two seconds at 44.1 kHz: long enough for the analysis

    /** Four tracks, none in the analysis order; each source path names its samples' seed. */
    const std::vector<std::pair<DrumType, int>> kit { { DrumType::other, 11 }, { DrumType::kick, 12 },
                                                      { DrumType::snare, 13 }, { DrumType::kick, 14 } };

    struct Kit
    {
        Kit()
        {
            for (auto& [type, seed] : kit)
            {
                TrackSpec spec;
                spec.sourcePath = "/rec/source" + juce::String (seed) + ".wav";
                spec.bitsPerSample = 32;
                spec.original = fixture::noise (trackLength, 0.5f, seed);
                const int index = g.addTrack (spec);
                g.group->setDrumTypeForTrack (index, type);
                sources[spec.sourcePath] = spec.original;
            }

            EXPECT_TRUE (g.writeTail());
        }

        /** The samples the track at a list index was made from. */
        const std::vector<float>& sourceOf (int index)
        {
            return sources.at (g.group->getFilenameForTrack (index));
        }

        GroupFixture g;
        std::map<juce::String, std::vector<float>> sources;
    };

    juce::File makeFolder (const juce::String& name)   { return TestSupport::makeTempFolder ("recordSlots-" + name); }

    /** Plays each track through the group's read-ahead ring and compares the first samples with its source. */
    void expectPlaybackReadsOwnTracks (Kit& k)
    {
        // The playback reader and the ring as prepareToPlay sets them up, filled from this thread.
        auto& group = *k.g.group;
        GroupTestAccess::selectWholeGroup (group);
        group.refreshPlaybackInputReaderIfNeeded (true);

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
        {
            group.changePlaybackTrack (i);
            auto& ring = group.getReadAheadBuffer();
            ASSERT_EQ (ring.getTrackIndex(), group.getRecordSlot (i));
            PlaybackFixtures::pumpAtLeast (ring, 4096);

            std::vector<std::vector<float>> channels (7, std::vector<float> (4096));
            float* pointers[7];
            for (int c = 0; c < 7; ++c)
                pointers[c] = channels[(size_t) c].data();

            const auto start = ring.getExpectedPosition();
            ASSERT_EQ (ring.readSamples (pointers, start, 4096), 4096) << i;
            const auto& source = k.sourceOf (i);
            EXPECT_TRUE (std::equal (channels[6].begin(), channels[6].end(), source.begin() + (long) start))
                << "track " << i << " plays another track's record (from " << start << ")";
        }

    }

    void expectExportWritesOwnTracks (Kit& k, const juce::String& name)
    {
        auto& group = *k.g.group;
        const auto out = makeFolder (name);

        // The group export writes unprocessed tracks as their originals.
        ExportGroupJob job (out, &group);
        job.run (TamberonJobContext::none());
        ASSERT_TRUE (job.getResult().succeeded());

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
        {
            const auto target = out.getChildFile (juce::File (group.getFilenameForTrack (i)).getFileName());
            fixture::SoundFile file (target);
            ASSERT_TRUE (file.isOpen()) << target.getFullPathName();
            EXPECT_EQ (file.readFloats(), k.sourceOf (i)) << "track " << i << " exported another track's record";
        }
    }

    void expectCopiesTakeOwnTracks (Kit& k)
    {
        auto& group = *k.g.group;

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
        {
            GroupFixture target;
            GroupTBGImporter copier (&group, target.group.get(), i);
            copier.run (TamberonJobContext::none());
            ASSERT_TRUE (copier.wasSuccessful()) << i;

            TamberonFormatReader reader (new juce::FileInputStream (juce::File (target.file())));
            ASSERT_TRUE (reader.isHeaderOK());
            std::vector<float> samples (trackLength);
            float* pointer[1] = { samples.data() };
            reader.selectTrack (0);
            ASSERT_TRUE (reader.readSamples (pointer, 1, 0, 0, (juce::int64) trackLength));
            EXPECT_EQ (samples, k.sourceOf (i)) << "the copy of track " << i << " holds another track's samples";
        }
    }

    /** The analysis writes every track's original into its output beside the stems: it must be its own. */
    void expectAnalysisReadsOwnTracks (Kit& k)
    {
        auto& group = *k.g.group;
        TamberonProcess process (&group);
        process.run (TamberonJobContext::none());
        ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

        TamberonFormatReader reader (new juce::FileInputStream (juce::File (group.getFilename())));
        ASSERT_TRUE (reader.isHeaderOK());

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
        {
            std::vector<std::vector<float>> channels (7, std::vector<float> (trackLength));
            float* pointers[7];
            for (int c = 0; c < 7; ++c)
                pointers[c] = channels[(size_t) c].data();

            reader.selectTrack (group.getRecordSlot (i));
            ASSERT_TRUE (reader.readSamples (pointers, 7, 0, 0, (juce::int64) trackLength));
            EXPECT_EQ (channels[6], k.sourceOf (i)) << "track " << i << " was analysed from another track's record";
        }
    }

    enum class Between { nothing, save };

    void sortTwice (Kit& k, Between between)
    {
        auto& group = *k.g.group;
        group.sortTracks();

        if (between == Between::save)
        {
            ASSERT_TRUE (group.writeHeader (group.getFilename()));
        }

        // The second sort of an analysis that was refused, or run again after a change of drum type.
        group.setDrumTypeForTrack (0, DrumType::snare);
        group.sortTracks();
    }
}

//==============================================================================
class RecordSlotsAfterSorts : public testing::TestWithParam<Between> {};

TEST_P (RecordSlotsAfterSorts, PlaybackExportCopyAndAnalysisReadEachTracksOwnRecord)
{
    Kit k;
    sortTwice (k, GetParam());
    const auto name = GetParam() == Between::save ? "saved" : "unsaved";

    expectPlaybackReadsOwnTracks (k);
    expectExportWritesOwnTracks (k, name);
    expectCopiesTakeOwnTracks (k);
    expectAnalysisReadsOwnTracks (k);

    // The output's tail lists the tracks in list order.
    for (int i = 0; i < k.g.group->getNumberOfTracks(); ++i)
        EXPECT_EQ (k.g.group->getRecordSlot (i), i);
}

INSTANTIATE_TEST_SUITE_P (Group, RecordSlotsAfterSorts, testing::Values (Between::nothing, Between::save),
                          [] (const testing::TestParamInfo<Between>& info)
                          { return info.param == Between::save ? "saveBetweenTheSorts" : "noSaveBetweenTheSorts"; });

TEST (RecordSlots, FollowTheListAfterATailWriteAndReturnWithAnUndoneSort)
{
    Kit k;
    auto& group = *k.g.group;
    group.sortTracks();   // other, kick, snare, kick -> kick, kick, snare, other
    EXPECT_EQ (group.getRecordSlot (0), 1);
    EXPECT_EQ (group.getRecordSlot (3), 0);

    group.undoLastSort();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (group.getRecordSlot (i), i);

    group.sortTracks();
    ASSERT_TRUE (group.writeHeader (group.getFilename()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (group.getRecordSlot (i), i);

    // Undoing a sort that was saved: the records now follow the sorted order.
    group.undoLastSort();
    EXPECT_EQ (group.getRecordSlot (0), 3);   // "other" is last in the saved tail
    expectExportWritesOwnTracks (k, "undone");
}
