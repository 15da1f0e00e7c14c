// Rendering a group through the transport, offline: blocks are pulled with getNextAudioBlock and the
// read-ahead ring is filled by calling its time slice directly, so every test is deterministic.
#include <gtest/gtest.h>

#include "PendingMessages.h"
#include "GroupTestSupport.h"
#include "PlaybackFixtures.h"
#include "Playback/TamberonBuffer.h"
#include "Model/TamberonFormatReader.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace PlaybackFixtures;

namespace
{
    constexpr juce::int64 trackLength = 40000;
    /** A volume whose gain is a power of two (0.05 * 1.25 = 1/16), so gained samples stay exact. */
    constexpr float exactVolume = 0.05f;
    constexpr float exactGain = 0.0625f;

    /** What one output sample should be: a source value times a fade factor (0 for silence). */
    struct Expected
    {
        float value = 0.0f;
        float factor = 0.0f;
    };

    using ExpectedBlock = std::vector<Expected>;

    /** n samples of a track from a position on, unfaded. */
    void appendRun (ExpectedBlock& block, int track, juce::int64 first, int n)
    {
        for (int k = 0; k < n; ++k)
            block.push_back ({ positionValue (track, first + k), 1.0f });
    }

    void appendSilence (ExpectedBlock& block, int n)
    {
        block.insert (block.end(), (size_t) n, Expected {});
    }

    /** Applies the 20-sample fades: in over the n samples from `from`, out over the n samples ending at `end`. */
    void fadeIn (ExpectedBlock& block, size_t from, int n)
    {
        for (int k = 0; k < n; ++k)
            block[from + (size_t) k].factor *= (float) k / (float) n;
    }

    void fadeOut (ExpectedBlock& block, size_t end, int n)
    {
        for (int k = 0; k < n; ++k)
            block[end - (size_t) n + (size_t) k].factor *= 1.0f - (float) k / (float) n;
    }

    /** Unfaded samples must be exact; faded ones equal the value times the ramp within rounding. */
    ::testing::AssertionResult matches (const juce::AudioBuffer<float>& out, const ExpectedBlock& expected, float gain)
    {
        if ((int) expected.size() != out.getNumSamples())
            return ::testing::AssertionFailure() << "expected " << expected.size() << " samples, got "
                                                 << out.getNumSamples();

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto& e = expected[(size_t) i];
            const float actual = out.getSample (0, i);
            const float target = e.value * gain;

            const bool ok = e.factor == 1.0f ? actual == target
                                             : std::abs (actual - target * e.factor) <= std::abs (target) * 1.0e-5f;

            if (! ok)
                return ::testing::AssertionFailure() << "sample " << i << " is " << actual << ", expected "
                                                     << target << " x " << e.factor;
        }

        return ::testing::AssertionSuccess();
    }

    /** A group attached to a transport, rendered offline. */
    struct PlaybackRig
    {
        explicit PlaybackRig (const std::vector<TrackRecipe>& recipes)
        {
            group = makeGroup (recipes, thread, transport);
        }

        ~PlaybackRig()
        {
            transport.setSource (nullptr);
            group.reset();
            Group::setVolume (1.0f);
        }

        /** Makes the group the transport's source and prepares it; the read-ahead thread that the group
            starts is stopped again so that the test fills the ring itself. */
        void prepare (int blockSize = 512)
        {
            transport.setSource (group.get());
            transport.prepareToPlay (blockSize, sampleRate);
            thread.stopThread (5000);
            fill();
        }

        void play()          { transport.start(); }
        void fill()          { pump (group->getReadAheadBuffer()); }
        TamberonBuffer& ring()   { return group->getReadAheadBuffer(); }

        /** One block from the transport; the second channel must always equal the first. */
        juce::AudioBuffer<float> render (int n)
        {
            juce::AudioBuffer<float> out (2, n);

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (out.getWritePointer (c), 777.0f, n);

            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));

            for (int i = 0; i < n; ++i)
                if (out.getSample (1, i) != out.getSample (0, i))
                {
                    ADD_FAILURE() << "channel 1 differs from channel 0 at sample " << i;
                    break;
                }

            return out;
        }

        juce::TimeSliceThread thread { "playbackReadAheadThreadName" };
        juce::AudioTransportSource transport;
        std::unique_ptr<Group> group;
    };

    bool isSilent (const juce::AudioBuffer<float>& out)
    {
        return out.getMagnitude (0, 0, out.getNumSamples()) == 0.0f;
    }
}

//==============================================================================
TEST (GroupPlayback, LoopPointFadesOutAtTheSelectionEndAndInAtItsStart)
{
    PlaybackRig rig ({ positionTrack (0, true, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    ASSERT_EQ (Group::getVolumeGain (exactVolume), exactGain);

    rig.prepare();
    rig.group->setSelectionL (1000);
    rig.group->setSelectionR (5000);
    rig.group->setNextReadPosition (4900);   // while stopped: the ring refills from there
    rig.fill();
    rig.play();

    const auto out = rig.render (512);

    ExpectedBlock expected;
    appendRun (expected, 0, 4900, 100);
    fadeOut (expected, 100, 20);
    appendRun (expected, 0, 1000, 412);
    fadeIn (expected, 100, 20);
    EXPECT_TRUE (matches (out, expected, exactGain));
    EXPECT_EQ (rig.group->getNextReadPosition(), 1412);
    EXPECT_EQ (rig.ring().getMissCount(), 0u);
}

TEST (GroupPlayback, TrackChangeWaitsForTheNextBlockThenPlaysTheNewTrackAfterAShortFadedChunk)
{
    PlaybackRig rig ({ positionTrack (0, true, trackLength), positionTrack (1, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare();
    rig.play();

    ExpectedBlock first;
    appendRun (first, 0, 0, 512);
    EXPECT_TRUE (matches (rig.render (512), first, exactGain));

    EXPECT_TRUE (rig.group->changePlaybackTrack (1));
    EXPECT_EQ (rig.group->getPlayingTrackIndex(), 0);   // a request while playing
    EXPECT_EQ (rig.group->getSelectedTrackIndex(), 1);

    // A first chunk of 20 samples of the old track, faded out; the change empties the ring, so the rest
    // of this block is a miss (silence) - but what was rendered still gets the volume.
    ExpectedBlock second;
    appendRun (second, 0, 512, 20);
    fadeOut (second, 20, 20);
    appendSilence (second, 492);
    EXPECT_TRUE (matches (rig.render (512), second, exactGain));
    EXPECT_EQ (rig.group->getPlayingTrackIndex(), 1);
    EXPECT_EQ (rig.ring().getMissCount(), 1u);

    rig.fill();
    ExpectedBlock third;
    appendRun (third, 1, 532, 512);
    fadeIn (third, 0, 20);
    EXPECT_TRUE (matches (rig.render (512), third, exactGain));
}

TEST (GroupPlayback, JumpWhilePlayingIsAppliedAfterAShortFadedChunk)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare (256);
    rig.play();
    rig.render (256);

    rig.group->setNextReadPosition (20000);
    EXPECT_EQ (rig.group->getNextReadPosition(), 256);   // only requested

    ExpectedBlock cut;
    appendRun (cut, 0, 256, 20);
    fadeOut (cut, 20, 20);
    appendSilence (cut, 236);
    EXPECT_TRUE (matches (rig.render (256), cut, exactGain));
    EXPECT_EQ (rig.group->getNextReadPosition(), 20000);

    rig.fill();
    ExpectedBlock resumed;
    appendRun (resumed, 0, 20000, 256);
    fadeIn (resumed, 0, 20);
    EXPECT_TRUE (matches (rig.render (256), resumed, exactGain));
}

TEST (GroupPlayback, JumpBeyondTheEndGoesToZero)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    rig.prepare();

    for (juce::int64 target : { trackLength, trackLength + 5, (juce::int64) -1 })
    {
        rig.group->setNextReadPosition (1234);
        rig.group->setNextReadPosition (target);
        EXPECT_EQ (rig.group->getNextReadPosition(), 0) << target;
        EXPECT_FALSE (GroupTestAccess::isJumpPending (*rig.group)) << "stopped: nothing to request";
    }

    rig.play();
    rig.render (512);
    rig.group->setNextReadPosition (trackLength + 1);
    EXPECT_EQ (rig.group->getNextReadPosition(), 0);   // at once ...
    EXPECT_TRUE (GroupTestAccess::isJumpPending (*rig.group));              // ... and requested as well
    EXPECT_EQ (GroupTestAccess::getPendingPosition (*rig.group), 0);
}

TEST (GroupPlayback, DeletingATrackWhilePlayingIsAppliedAfterTheNextChunk)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength), positionTrack (1, false, trackLength),
                       positionTrack (2, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare();
    rig.play();
    rig.render (512);

    // Another track than the played one: the deletion waits for a chunk, playback goes on seamlessly
    // apart from the fades around the chunk.
    EXPECT_TRUE (rig.group->removeTrack (1));
    EXPECT_FALSE (rig.group->getTrackAtIndex (1)->isDeleted());

    ExpectedBlock block;
    appendRun (block, 0, 512, 512);
    fadeOut (block, 20, 20);
    fadeIn (block, 20, 20);
    EXPECT_TRUE (matches (rig.render (512), block, exactGain));
    EXPECT_TRUE (rig.group->getTrackAtIndex (1)->isDeleted());
    EXPECT_EQ (rig.group->getPlayingTrackIndex(), 0);

    // The played track: playback moves to the nearest remaining row (track 2 here).
    EXPECT_TRUE (rig.group->removeTrack (0));
    rig.render (512);
    EXPECT_TRUE (rig.group->getTrackAtIndex (0)->isDeleted());
    EXPECT_EQ (rig.group->getPlayingTrackIndex(), 2);

    rig.fill();
    const auto out = rig.render (512);
    EXPECT_EQ (out.getSample (0, 100), positionValue (2, 1044 + 100) * exactGain);
}

TEST (GroupPlayback, SeveralTracksRemovedAtOnceWhilePlayingAreAllDeletedByTheNextChunk)
{
    // The track list's Delete removes every selected row in one go, before the audio thread renders again.
    PlaybackRig rig ({ positionTrack (0, false, trackLength), positionTrack (1, false, trackLength),
                       positionTrack (2, false, trackLength), positionTrack (3, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    rig.prepare();
    rig.play();
    rig.render (512);

    for (int index : { 3, 1, 0 })
        EXPECT_TRUE (rig.group->removeTrack (index));

    for (int index : { 0, 1, 3 })
        EXPECT_FALSE (rig.group->getTrackAtIndex (index)->isDeleted()) << index;

    rig.render (512);

    for (int index : { 0, 1, 3 })
        EXPECT_TRUE (rig.group->getTrackAtIndex (index)->isDeleted()) << index;

    EXPECT_FALSE (rig.group->getTrackAtIndex (2)->isDeleted());
    EXPECT_EQ (rig.group->getNumberOfViewableTracks(), 1);
    EXPECT_EQ (rig.group->getPlayingTrackIndex(), 2);
}

namespace
{
    /** The number in a test track's file name ("track2.wav": 2), which names its samples. */
    int sourceOf (const Group& group, int index)
    {
        return juce::File (group.getFilenameForTrack (index)).getFileNameWithoutExtension().getTrailingIntValue();
    }

    /** The list index of the track made from a source number; -1 when there is none. */
    int indexOfSource (const Group& group, int source)
    {
        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            if (sourceOf (group, i) == source)
                return i;

        return -1;
    }

    /** The source numbers of the deleted tracks, ascending, as "0,2". */
    juce::String deletedSources (const Group& group)
    {
        juce::Array<int> sources;

        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            if (auto track = group.getTrackAtIndex (i); track != nullptr && track->isDeleted())
                sources.add (sourceOf (group, i));

        sources.sort();
        juce::StringArray items;
        for (auto source : sources)
            items.add (juce::String (source));
        return items.joinIntoString (",");
    }

    /** What happens between the deletions and the audio thread's next block. */
    enum class Between { nothing, sort, sortThenUndo, playAnotherGroupAndSort, stop };

    struct DeletionCase
    {
        const char* name;
        /** The source number of the played track, and those of the tracks deleted in this order. */
        int played;
        std::vector<int> deleted;
        Between between;
        /** The source number that plays once the deletions are applied. */
        int playsAfter;
    };

    std::ostream& operator<< (std::ostream& os, const DeletionCase& c)   { return os << c.name; }

    class DeletionsWhilePlaying : public ::testing::TestWithParam<DeletionCase> {};
}

// Four tracks whose sort reorders them (overhead, other, snare, kick -> kick, snare, overhead, other);
// tracks are deleted while the transport plays, then the list is sorted, the sort undone, another group
// played in between or the transport stopped before the audio thread's next block. Exactly the chosen
// tracks go, and the track that plays afterwards is a shown one whose own samples are heard.
TEST_P (DeletionsWhilePlaying, ExactlyTheChosenTracksGoAndAShownTrackPlays)
{
    const auto& c = GetParam();
    PlaybackRig rig ({ positionTrack (0, false, trackLength), positionTrack (1, false, trackLength),
                       positionTrack (2, false, trackLength), positionTrack (3, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    auto& group = *rig.group;
    const DrumType types[] { DrumType::overhead, DrumType::other, DrumType::snare, DrumType::kick };
    for (int i = 0; i < 4; ++i)
        group.setDrumTypeForTrack (i, types[i]);

    Group::setVolume (exactVolume);
    rig.prepare();
    ASSERT_TRUE (group.changePlaybackTrack (indexOfSource (group, c.played)));
    rig.play();
    rig.fill();
    rig.render (512);

    for (auto source : c.deleted)
        ASSERT_TRUE (group.removeTrack (indexOfSource (group, source))) << source;

    // A queued deletion is as good as done for everything but the audio thread: no row, no selection.
    EXPECT_EQ (group.getNumberOfViewableTracks(), 4 - (int) c.deleted.size());
    for (auto source : c.deleted)
    {
        EXPECT_EQ (group.getFileBrowserIndexFromTrackIndex (indexOfSource (group, source)), -1) << source;
        EXPECT_NE (sourceOf (group, group.getSelectedTrackIndex()), source);
    }

    std::unique_ptr<Group> other;

    switch (c.between)
    {
        case Between::nothing:
            break;
        case Between::sort:
            group.sortTracks();
            break;
        case Between::sortThenUndo:
            group.sortTracks();
            group.undoLastSort();
            break;
        case Between::playAnotherGroupAndSort:
            // The transport plays another group (this one renders no block meanwhile), this one is
            // sorted (as the analysis does), then played again.
            other = makeGroup ({ positionTrack (7, false, trackLength) }, rig.thread, rig.transport);
            ASSERT_NE (other, nullptr);
            rig.transport.setSource (other.get());
            rig.play();
            rig.render (512);
            group.sortTracks();
            rig.transport.setSource (&group);
            rig.thread.stopThread (5000);
            rig.play();
            break;
        case Between::stop:
            // No block comes to apply them (no device renders while the transport stops); a sort
            // follows with the transport stopped, then playback again.
            rig.transport.stop();
            group.sortTracks();
            rig.play();
            break;
    }

    for (int block = 0; block < 3; ++block)
    {
        rig.fill();
        rig.render (512);
    }

    juce::StringArray expectedDeleted;
    auto sorted = c.deleted;
    std::sort (sorted.begin(), sorted.end());
    for (auto source : sorted)
        expectedDeleted.add (juce::String (source));

    EXPECT_EQ (deletedSources (group), expectedDeleted.joinIntoString (","));
    EXPECT_EQ (group.getNumberOfViewableTracks(), 4 - (int) c.deleted.size());
    ASSERT_EQ (sourceOf (group, group.getPlayingTrackIndex()), c.playsAfter);
    EXPECT_EQ (group.getSelectedTrackIndex(), group.getPlayingTrackIndex());

    rig.fill();
    const auto start = group.getNextReadPosition();
    const auto out = rig.render (512);
    ASSERT_EQ (group.getNextReadPosition(), start + 512);

    for (int k = 0; k < 512; ++k)
        ASSERT_EQ (out.getSample (0, k), positionValue (c.playsAfter, start + k) * exactGain) << "at " << start + k;
}

INSTANTIATE_TEST_SUITE_P (
    GroupPlayback, DeletionsWhilePlaying,
    ::testing::Values (
        // The played track goes: the nearest earlier row plays, else the nearest later one.
        DeletionCase { "playedTrack", 2, { 2 }, Between::nothing, 1 },
        DeletionCase { "severalFromTheTopWithThePlayedOne", 0, { 3, 1, 0 }, Between::nothing, 2 },
        DeletionCase { "severalThenSort", 1, { 0, 1 }, Between::sort, 2 },
        DeletionCase { "playedThenSort", 0, { 0 }, Between::sort, 1 },
        DeletionCase { "anotherThenSort", 2, { 3 }, Between::sort, 2 },
        DeletionCase { "playedThenSortAndUndo", 3, { 3 }, Between::sortThenUndo, 2 },
        DeletionCase { "playedThenAnotherGroupPlaysAndThisOneIsSorted", 0, { 0 }, Between::playAnotherGroupAndSort, 1 },
        DeletionCase { "severalThenAnotherGroupPlaysAndThisOneIsSorted", 3, { 3, 2 }, Between::playAnotherGroupAndSort, 1 },
        DeletionCase { "playedThenStopAndSort", 0, { 0 }, Between::stop, 1 },
        DeletionCase { "severalThenStopAndSort", 2, { 0, 2 }, Between::stop, 1 }),
    [] (const ::testing::TestParamInfo<DeletionCase>& info) { return std::string (info.param.name); });

//==============================================================================
struct VolumeCase
{
    float volume;
    float approximateGain;
    float tolerance;
};

class VolumeLaw : public ::testing::TestWithParam<VolumeCase> {};

TEST_P (VolumeLaw, GainFollowsTheLawAndScalesTheOutput)
{
    const auto c = GetParam();
    const float gain = Group::getVolumeGain (c.volume);
    EXPECT_NEAR (gain, c.approximateGain, c.tolerance);

    // The two branches: linear up to 0.08 (inclusive), exponential above.
    if (c.volume <= 0.08f)
        EXPECT_EQ (gain, c.volume * 1.25f);
    else
        EXPECT_EQ (gain, (float) (std::pow (10.0, 0.7983 * (double) c.volume) * 0.1756 - 0.1037));

    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (c.volume);
    rig.prepare (256);
    rig.play();

    ExpectedBlock expected;
    appendRun (expected, 0, 0, 256);
    EXPECT_TRUE (matches (rig.render (256), expected, gain));
}

INSTANTIATE_TEST_SUITE_P (GroupPlayback, VolumeLaw,
                          ::testing::Values (VolumeCase { 0.0f, 0.0f, 0.0f },
                                             VolumeCase { 0.08f, 0.1f, 1.0e-6f },
                                             VolumeCase { 0.0801f, 0.0998f, 1.0e-4f },
                                             VolumeCase { 0.5f, 0.3365f, 1.0e-4f },
                                             VolumeCase { 1.0f, 0.99993f, 1.0e-5f },
                                             VolumeCase { 1.4f, 2.1985f, 1.0e-4f }));

//==============================================================================
struct ClipCase
{
    const char* name;
    float peakAfterGain;   // the largest output magnitude
    bool clips;
};

class ClipFlag : public ::testing::TestWithParam<ClipCase> {};

TEST_P (ClipFlag, IsSetOnlyAbove105)
{
    const auto c = GetParam();
    // With the gain of 1/16 a source peak of 16 x the output peak reaches it exactly.
    const float sourcePeak = c.peakAfterGain * 16.0f;
    ASSERT_EQ (sourcePeak * exactGain, c.peakAfterGain);

    TrackRecipe recipe;
    recipe.original = [=] (juce::int64 p) { return p == 700 ? -sourcePeak : (p % 2 == 0 ? 0.5f : -0.5f); };

    PlaybackRig rig ({ recipe });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare();
    rig.play();

    rig.render (512);
    EXPECT_FALSE (rig.group->getAudioHasClipped());
    rig.render (512);   // holds position 700
    EXPECT_EQ (rig.group->getAudioHasClipped(), c.clips);

    rig.group->setAudioHasClipped (false);
    EXPECT_FALSE (rig.group->getAudioHasClipped());
}

INSTANTIATE_TEST_SUITE_P (
    GroupPlayback, ClipFlag,
    ::testing::Values (ClipCase { "below", 1.0f, false },
                       ClipCase { "exactly105", 1.05f, false },
                       ClipCase { "justAbove105", std::nextafter (1.05f, 2.0f), true },
                       ClipCase { "wellAbove", 1.5f, true }),
    [] (const ::testing::TestParamInfo<ClipCase>& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** A processed track whose stem 0 is a tenth of the original and whose residual holds the rest. */
    TrackRecipe tenthStemTrack()
    {
        TrackRecipe recipe;
        recipe.processed = true;
        recipe.original = [] (juce::int64 p) { return 0.5f * std::sin (0.031f * (float) p); };
        recipe.stem = [recipe] (int stem, juce::int64 p)
        {
            const float original = recipe.original (p);
            return stem == 0 ? 0.1f * original : (stem == 5 ? original - 0.1f * original : 0.0f);
        };
        return recipe;
    }
}

TEST (GroupPlayback, ProcessedTrackPlaysTheKnobMixAndFeedsTheMeter)
{
    const auto recipe = tenthStemTrack();
    PlaybackRig rig ({ recipe, positionTrack (1, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.group->setPlaybackTrackKnobs (5.0f, 0.0f, false);   // stem 0 only
    rig.prepare();
    rig.play();

    juce::int64 position = 0;

    for (int i = 0; i < 8; ++i, position += 512)
    {
        const auto out = rig.render (512);

        for (int k = 0; k < 512; ++k)
            ASSERT_EQ (out.getSample (0, k), recipe.stem (0, position + k) * exactGain) << position + k;
    }

    // The meter's rings are full of a signal at a tenth of the original: 20 dB of 60.
    EXPECT_NEAR (rig.group->getSuppressionMeterValue(), 20.0f / 60.0f, 0.01f);

    // Bypass plays the original: no suppression.
    rig.group->setPlaybackTrackKnobs (-1.0f, -1.0f, true);

    for (int i = 0; i < 8; ++i, position += 512)
    {
        const auto out = rig.render (512);
        ASSERT_EQ (out.getSample (0, 7), recipe.original (position + 7) * exactGain);
    }

    EXPECT_EQ (rig.group->getSuppressionMeterValue(), 0.0f);
}

TEST (GroupPlayback, UnprocessedTrackPlaysItsOriginalWithMeterZero)
{
    const auto recipe = tenthStemTrack();
    PlaybackRig rig ({ recipe, positionTrack (1, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.group->setPlaybackTrackKnobs (5.0f, 0.0f, false);
    rig.prepare();
    rig.play();

    for (int i = 0; i < 8; ++i)
        rig.render (512);

    ASSERT_GT (rig.group->getSuppressionMeterValue(), 0.3f);

    rig.group->changePlaybackTrack (1);
    rig.render (512);
    rig.fill();
    const auto out = rig.render (512);
    const auto position = rig.group->getNextReadPosition() - 512;

    ExpectedBlock expected;
    appendRun (expected, 1, position, 512);
    fadeIn (expected, 0, 20);
    EXPECT_TRUE (matches (out, expected, exactGain));
    EXPECT_EQ (rig.group->getSuppressionMeterValue(), 0.0f);
}

//==============================================================================
TEST (GroupPlayback, EmptySelectionOrPlayedIndexOutsideTheListIsSilence)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    rig.prepare();
    rig.play();

    GroupTestAccess::setSelectionUnchecked (*rig.group, 300, 300);

    EXPECT_TRUE (isSilent (rig.render (512)));

    rig.group->setSelectionR (trackLength);   // back to a real loop
    rig.fill();

    GroupTestAccess::setPlayingTrackUnchecked (*rig.group, 7);

    // The loop now starts at 300, so rendering starts there; time goes on in silence.
    EXPECT_TRUE (isSilent (rig.render (512)));
    EXPECT_EQ (rig.group->getNextReadPosition(), 300 + 512);
    EXPECT_EQ (rig.group->getSuppressionMeterValue(), 0.0f);
}

TEST (GroupPlayback, MissingBackingFilePlaysSilenceAndKeepsTime)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    ASSERT_TRUE (juce::File (rig.group->getFilename()).deleteFile());
    rig.prepare();
    rig.play();

    EXPECT_EQ (rig.group->getPlaybackReader(), nullptr);
    EXPECT_TRUE (isSilent (rig.render (512)));
    EXPECT_EQ (rig.group->getNextReadPosition(), 512);
    EXPECT_EQ (rig.group->getSuppressionMeterValue(), 0.0f);
}

TEST (GroupPlayback, PrepareEnrolsTheRingAndReleaseWithdrawsIt)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    EXPECT_FALSE (rig.thread.contains (&rig.group->getReadAheadBuffer()));

    rig.transport.setSource (rig.group.get());
    rig.transport.prepareToPlay (300, sampleRate);
    EXPECT_TRUE (rig.thread.contains (&rig.group->getReadAheadBuffer()));
    EXPECT_TRUE (rig.thread.isThreadRunning());
    EXPECT_NE (rig.group->getPlaybackReader(), nullptr);
    EXPECT_TRUE (rig.ring().hasReader());
    EXPECT_EQ (GroupTestAccess::getBufferCapacity (*rig.group), 3000);   // ten blocks of the expected size

    rig.transport.setSource (nullptr);
    EXPECT_FALSE (rig.thread.contains (&rig.group->getReadAheadBuffer()));
    EXPECT_EQ (rig.group->getPlaybackReader(), nullptr);
    EXPECT_FALSE (rig.ring().hasReader());
    EXPECT_EQ (GroupTestAccess::getBufferCapacity (*rig.group), 0);
}

TEST (GroupPlayback, ReaderIsRefreshedOffTheAudioThreadWhenTracksAreAdded)
{
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare();
    rig.play();
    rig.render (512);
    ASSERT_EQ (rig.group->getPlaybackReader()->getNumRecords(), 1);

    ASSERT_TRUE (appendTrack (*rig.group, positionTrack (1, true, trackLength)));
    ASSERT_TRUE (rig.group->writeHeader (rig.group->getFilename()));

    // The block still plays from the old reader; the new one is made on the message thread.
    ExpectedBlock expected;
    appendRun (expected, 0, 512, 512);
    EXPECT_TRUE (matches (rig.render (512), expected, exactGain));
    EXPECT_EQ (rig.group->getPlaybackReader()->getNumRecords(), 1);

    TestSupport::dispatchPendingMessages();
    ASSERT_EQ (rig.group->getPlaybackReader()->getNumRecords(), 2);

    rig.fill();
    rig.group->changePlaybackTrack (1);
    rig.render (512);
    rig.fill();
    const auto out = rig.render (512);
    EXPECT_EQ (out.getSample (0, 100), positionValue (1, rig.group->getNextReadPosition() - 412) * exactGain);
}

TEST (GroupPlayback, EveryTrackPlaysItsOwnSamplesAfterASaveThatRewroteTheFile)
{
    // Three tracks whose sort reverses them: the blocks no longer lie in list order, so the save writes
    // a new file in slot layout and renames it over the group's file, with as many records as before.
    PlaybackRig rig ({ positionTrack (0, false, trackLength), positionTrack (1, false, trackLength),
                       positionTrack (2, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    auto& group = *rig.group;
    group.setDrumTypeForTrack (0, DrumType::other);
    group.setDrumTypeForTrack (1, DrumType::snare);
    group.setDrumTypeForTrack (2, DrumType::kick);
    ASSERT_TRUE (group.writeHeader (group.getFilename()));

    Group::setVolume (exactVolume);
    rig.prepare();
    rig.play();
    rig.render (512);
    ASSERT_EQ (group.getPlaybackReader()->getNumRecords(), 3);

    const auto file = group.getBackingFile();
    const auto before = FileIdentity::of (file);
    group.sortTracks();
    ASSERT_TRUE (group.writeHeader (group.getFilename()));
    ASSERT_NE (FileIdentity::of (file), before);
    EXPECT_EQ (GroupTestAccess::getPlaybackReaderFile (group), FileIdentity::of (file)) << "the reader still holds the replaced file";

    // Whatever is played from now on comes from the file as it is: every list index plays the track
    // it shows, at once (no message is dispatched in between).
    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        const auto name = juce::File (group.getFilenameForTrack (i)).getFileNameWithoutExtension();
        const int source = name.getTrailingIntValue();
        ASSERT_TRUE (name.startsWith ("track")) << name;

        group.changePlaybackTrack (i);

        for (int block = 0; block < 3; ++block)
        {
            rig.fill();
            const auto start = group.getNextReadPosition();
            const auto out = rig.render (512);

            if (block < 2)
                continue;   // the change and its fade-in

            ASSERT_EQ (group.getNextReadPosition(), start + 512);

            for (int k = 0; k < 512; ++k)
                ASSERT_EQ (out.getSample (0, k), positionValue (source, start + k) * exactGain)
                    << "row " << i << " (track" << source << ") at " << start + k;
        }
    }

    EXPECT_EQ (group.getPlaybackReader()->getNumRecords(), 3);
}

//==============================================================================
struct SelectionCase
{
    const char* name;
    juce::int64 startBefore, endBefore;
    bool left;
    juce::int64 position;
    juce::int64 expectedStart, expectedEnd;
};

class SelectionRules : public ::testing::TestWithParam<SelectionCase> {};

TEST_P (SelectionRules, SetsExchangesOrResets)
{
    const auto c = GetParam();
    PlaybackRig rig ({ positionTrack (0, false, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    rig.group->setSelectionL (0);
    rig.group->setSelectionR (c.endBefore);
    rig.group->setSelectionL (c.startBefore);
    ASSERT_EQ (rig.group->getSelectionL(), c.startBefore);
    ASSERT_EQ (rig.group->getSelectionR(), c.endBefore);

    if (c.left)
        rig.group->setSelectionL (c.position);
    else
        rig.group->setSelectionR (c.position);

    EXPECT_EQ (rig.group->getSelectionL(), c.expectedStart);
    EXPECT_EQ (rig.group->getSelectionR(), c.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P (
    GroupPlayback, SelectionRules,
    ::testing::Values (SelectionCase { "startInside", 1000, 5000, true, 2000, 2000, 5000 },
                       SelectionCase { "startBeyondEndExchanges", 1000, 5000, true, 7000, 5000, 7000 },
                       SelectionCase { "startAboveLengthKept", 1000, 5000, true, trackLength + 1, 1000, 5000 },
                       SelectionCase { "startEqualsEndIsWholeGroup", 1000, 5000, true, 5000, 0, trackLength },
                       SelectionCase { "endBeforeStartExchanges", 1000, 5000, false, 500, 500, 1000 },
                       SelectionCase { "endEqualsStartIsWholeGroup", 1000, 5000, false, 1000, 0, trackLength },
                       SelectionCase { "endAboveLengthKept", 1000, 5000, false, trackLength + 1, 1000, 5000 },
                       SelectionCase { "endAtLength", 1000, 5000, false, trackLength, 1000, trackLength }),
    [] (const ::testing::TestParamInfo<SelectionCase>& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** What the listener should hear, from the rules of rendering: position and selection, requests applied
        after a chunk of at most 20 samples, fades of 20 samples around the loop point and requests, and
        misses wherever the ring had to start over (track change, jump, selection change) and was not
        refilled yet. */
    struct RenderModel
    {
        juce::int64 position = 0, selectionStart = 0, selectionEnd = 0;
        int track = 0, selected = 0;
        bool fadeInPending = false, pendingTrack = false, pendingJump = false;
        juce::int64 jumpTarget = 0;
        bool ringReady = true;
        juce::int64 ringPosition = 0;   // the position the ring expects to hand out next

        ExpectedBlock render (int n)
        {
            ExpectedBlock block ((size_t) n);

            if (selectionEnd - selectionStart <= 0)
                return block;

            int remaining = n, done = 0;

            while (remaining > 0)
            {
                if (position < selectionStart || position >= selectionEnd)
                    position = selectionStart;

                int chunk = (int) std::min<juce::int64> (remaining, selectionEnd - position);
                bool fadeOutAtEnd = selectionEnd - position < remaining;

                if (pendingTrack || pendingJump)
                {
                    fadeOutAtEnd = true;
                    chunk = std::min (chunk, 20);
                }

                if (position != ringPosition)
                {
                    ringReady = false;
                    ringPosition = position;
                }

                if (! ringReady)
                {
                    fadeInPending = true;
                    break;
                }

                for (int k = 0; k < chunk; ++k)
                    block[(size_t) (done + k)] = { positionValue (track, position + k), 1.0f };

                ringPosition = position + chunk >= selectionEnd ? selectionStart : position + chunk;

                if (fadeInPending)
                {
                    fadeIn (block, (size_t) done, std::min (chunk, 20));
                    fadeInPending = false;
                }

                position += chunk;
                if (position >= selectionEnd)
                    position = selectionStart;
                done += chunk;

                if (fadeOutAtEnd)
                {
                    fadeOut (block, (size_t) done, std::min (chunk, 20));
                    fadeInPending = true;
                }

                remaining -= chunk;

                if (pendingTrack)
                {
                    track = selected;
                    pendingTrack = false;
                    ringReady = false;
                }

                if (pendingJump)
                {
                    position = jumpTarget;
                    pendingJump = false;
                }
            }

            return block;
        }
    };
}

TEST (GroupPlayback, EveryRenderedSampleIsTheRightOneUnderRandomEdits)
{
    constexpr int numTracks = 3;
    PlaybackRig rig ({ positionTrack (0, true, trackLength), positionTrack (1, false, trackLength),
                       positionTrack (2, true, trackLength) });
    ASSERT_NE (rig.group, nullptr);
    Group::setVolume (exactVolume);
    rig.prepare (1024);
    rig.play();

    RenderModel model;
    model.selectionEnd = trackLength;

    std::mt19937 random (20261214u);
    auto uniform = [&random] (juce::int64 low, juce::int64 high)
    {
        return std::uniform_int_distribution<juce::int64> (low, high) (random);
    };

    int misses = 0, trackChanges = 0, jumps = 0, selectionChanges = 0;

    for (int step = 0; step < 3000; ++step)
    {
        const auto action = uniform (0, 99);

        if (action < 15)
        {
            const auto target = uniform (-50, trackLength + 50);
            rig.group->setNextReadPosition (target);

            if (target < 0 || target >= trackLength)
            {
                model.position = 0;
                model.jumpTarget = 0;
            }
            else
            {
                model.jumpTarget = target;
            }

            model.pendingJump = true;
            ++jumps;
        }
        else if (action < 30)
        {
            const int index = (int) uniform (0, numTracks - 1);
            rig.group->changePlaybackTrack (index);

            if (index != model.track)
            {
                model.selected = index;
                model.pendingTrack = true;
                ++trackChanges;
            }
        }
        else if (action < 45)
        {
            const auto p = uniform (0, trackLength);

            if (action < 38)
                rig.group->setSelectionL (p);
            else
                rig.group->setSelectionR (p);

            const auto start = rig.group->getSelectionL(), end = rig.group->getSelectionR();

            if (start != model.selectionStart || end != model.selectionEnd)
            {
                model.selectionStart = start;
                model.selectionEnd = end;
                model.ringReady = false;

                if (model.ringPosition < start || model.ringPosition >= end)
                    model.ringPosition = start;

                ++selectionChanges;
            }
        }

        // The read-ahead thread keeps up between blocks.
        pumpAtLeast (rig.ring(), 8192);
        model.ringReady = true;

        const int n = (int) uniform (1, 1024);
        const auto missesBefore = rig.ring().getMissCount();
        const auto expected = model.render (n);
        const auto out = rig.render (n);
        ASSERT_TRUE (matches (out, expected, exactGain)) << "step " << step << ", block of " << n;
        ASSERT_EQ (rig.group->getNextReadPosition(), model.position) << "step " << step;
        ASSERT_EQ (rig.group->getPlayingTrackIndex(), model.track) << "step " << step;
        misses += (int) (rig.ring().getMissCount() - missesBefore);
    }

    // The run exercised what it is meant to.
    EXPECT_GT (jumps, 100);
    EXPECT_GT (trackChanges, 100);
    EXPECT_GT (selectionChanges, 100);
    EXPECT_GT (misses, 100);
}

//==============================================================================
TEST (GroupPlayback, RealThreadsRenderWhileTheModelIsEdited)
{
    PlaybackRig rig ({ positionTrack (0, true, trackLength), positionTrack (1, false, trackLength),
                       tenthStemTrack() });
    ASSERT_NE (rig.group, nullptr);
    auto& group = *rig.group;

    // The real read-ahead thread this time.
    rig.transport.setSource (&group);
    rig.transport.prepareToPlay (256, sampleRate);
    ASSERT_TRUE (rig.thread.isThreadRunning());
    rig.play();

    // An audio thread renders while this thread, the message thread, edits the model as the interface
    // does and delivers the messages the audio thread posts (the playback reader's refresh).
    std::atomic<bool> done { false };
    std::atomic<int> nonFiniteBlocks { 0 };
    std::atomic<int> edits { 0 };

    // The audio thread renders on until the editing has had its share, however the two are scheduled.
    std::thread audio ([&]
    {
        for (int block = 0; block < 1500 || edits.load() < 2000; ++block)
        {
            const auto out = rig.render (256);

            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (out.getSample (0, i)))
                {
                    ++nonFiniteBlocks;
                    break;
                }
        }

        done = true;
    });

    std::mt19937 random (7u);

    while (! done)
    {
        switch (random() % 9)
        {
            case 0:  group.setNextReadPosition ((juce::int64) (random() % (trackLength + 100))); break;
            case 1:  group.changePlaybackTrack ((int) (random() % 3)); break;
            case 2:  group.setSelectionL ((juce::int64) (random() % trackLength)); break;
            case 3:  group.setSelectionR ((juce::int64) (random() % trackLength)); break;
            case 4:  if (edits % 8 == 0) group.refreshPlaybackInputReaderIfNeeded (true); break;
            case 5:  Group::setVolume ((float) (random() % 140) / 100.0f); break;
            case 6:  group.setAudioHasClipped (false); break;
            case 7:  group.setPlaybackTrackKnobs ((float) (random() % 6), 0.5f, random() % 2 == 0); break;
            default: (void) group.getSuppressionMeterValue(); break;
        }

        if (++edits % 16 == 0)
            TestSupport::dispatchPendingMessages();
    }

    audio.join();
    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_GE (edits.load(), 2000);
    EXPECT_GE (group.getSuppressionMeterValue(), 0.0f);
    EXPECT_LE (group.getSuppressionMeterValue(), 1.0f);
}
