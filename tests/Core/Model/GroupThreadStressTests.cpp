// The group model used from every thread at once, as the program uses it: import jobs and drags change
// the track list while the lists read it and the audio thread renders; a save and the remix job work
// on one group at the same time. Meant above all for the thread sanitizer build, which reports any
// access that the group's lock does not order; the checks afterwards catch lost or damaged tracks.
#include "GroupTestSupport.h"
#include "ImportTestSupport.h"
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/SaveJobs.h"
#include "Model/TamberonFormatReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using GroupTestSupport::Environment;

    constexpr int blockSize = 512;

    /** Reads the track list as the two lists and the viewer do when they paint a group. */
    int paintLists (const Group& group)
    {
        int seen = 0;

        for (int row = 0; row < group.getNumberOfViewableTracks(); ++row)
        {
            const auto index = group.getTrackIndexFromFileBrowserIndex (row);

            if (auto track = group.getTrackAtIndex (index))
            {
                seen += group.getFilenameForTrack (index).isNotEmpty() ? 1 : 0;
                (void) group.getDrumTypeForTrack (index);
                (void) group.isTrackProcessed (index);
                (void) group.getFileBrowserIndexFromTrackIndex (index);
                (void) track->isLoaded();
            }
        }

        (void) group.getLengthInSamples();
        (void) group.getPlaybackTrack();
        (void) group.getWaveformData();
        (void) group.getMixedWaveformData();
        return seen;
    }

    /** Renders blocks of the group on a thread of its own, as the audio device does, until stopped. */
    struct AudioThread
    {
        explicit AudioThread (Group& g) : group (g)
        {
            group.prepareToPlay (blockSize, 44100.0);
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);

                while (! stop)
                {
                    group.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
                    ++blocks;
                }
            });
        }

        ~AudioThread()
        {
            stop = true;
            thread.join();
            group.releaseResources();
        }

        Group& group;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };
}

TEST (GroupThreads, ImportsAndDragsWhileTheListsPaintAndPlaybackReads)
{
    constexpr int sourceTracks = 4;
    constexpr int rounds = 3;
    constexpr juce::int64 length = 30000;

    Environment env;
    auto source = env.newGroup();

    for (int k = 0; k < sourceTracks; ++k)
        ASSERT_NE (GroupTestSupport::importTrack (*source, "/recordings/Take " + juce::String (k) + ".wav",
                                                  length, k % 2 == 0, 100 + k),
                   nullptr);

    auto target = env.newGroup();
    AudioThread audio (*target);

    // The import job copies every source track into the target, several times over.
    std::atomic<bool> importsDone { false };
    std::atomic<int> imported { 0 };

    std::thread importer ([&]
    {
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < sourceTracks; ++k)
            {
                GroupTBGImporter job (source.get(), target.get(), k);
                job.run (TamberonJobContext::none());
                imported += job.wasSuccessful() ? 1 : 0;
            }

        importsDone = true;
    });

    // Meanwhile this thread, standing in for the message thread, stages and withdraws dragged tracks
    // in the source group (whose list the import job reads), paints the lists of both groups and
    // changes the target's selection.
    int drags = 0;

    while (! importsDone || drags < 20)
    {
        juce::WeakReference<Track> staged = new Track ("/dragged/Drag " + juce::String (drags) + ".wav", 1, false);
        staged->header.sampleRate = 44100.0;
        ASSERT_TRUE (source->addTrack (staged, DrumType::snare, 1));

        paintLists (*source);
        paintLists (*target);
        target->changePlaybackTrack (target->getTrackIndexFromFileBrowserIndex (drags % juce::jmax (1, target->getNumberOfViewableTracks())));

        EXPECT_EQ (source->removeUnloadedTracks ({ staged }), 1);
        EXPECT_EQ (staged.get(), nullptr);   // taken out on the message thread: gone at once
        paintLists (*source);
        paintLists (*target);
        ++drags;
    }

    importer.join();

    // Every copy arrived whole, the staged tracks are gone, and the audio thread kept rendering.
    EXPECT_EQ (imported.load(), rounds * sourceTracks);
    ASSERT_EQ (target->getNumberOfTracks(), rounds * sourceTracks);
    EXPECT_EQ (paintLists (*target), rounds * sourceTracks);
    EXPECT_GT (audio.blocks.load(), 0);

    for (int i = 0; i < target->getNumberOfTracks(); ++i)
        EXPECT_TRUE (target->isTrackLoaded (i)) << i;

    TamberonFormatReader reader (target->getBackingFile().createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK());
    EXPECT_EQ (reader.getNumRecords(), rounds * sourceTracks);
}

TEST (GroupThreads, ASaveAndARemixOfTheSameGroupAtOnce)
{
    constexpr juce::int64 length = 40000;

    Environment env;
    auto group = env.newGroup();

    for (int k = 0; k < 3; ++k)
        ASSERT_NE (GroupTestSupport::importTrack (*group, "/recordings/Take " + juce::String (k) + ".wav",
                                                  length, true, 200 + k),
                   nullptr);

    ASSERT_TRUE (group->changePlaybackTrack (1));
    AudioThread audio (*group);

    juce::ThreadPool pool (1);
    std::atomic<bool> savesDone { false };
    std::atomic<int> savesWritten { 0 };

    std::thread saver ([&]
    {
        for (int i = 0; i < 10; ++i)
        {
            SaveTrackJob job (group.get());
            job.run (TamberonJobContext::none());
            savesWritten += job.getResult().written ? 1 : 0;
        }

        savesDone = true;
    });

    // The knobs turn and each turn asks for a remix, as the knob panel does, while the saves run.
    int turns = 0;
    float focus = 0.0f;

    while (! savesDone || turns < 20)
    {
        focus = (float) (turns % 10) / 10.0f;
        group->setPlaybackTrackKnobs (focus, 0.25f, false);
        group->requestRemix (pool);
        paintLists (*group);
        ++turns;
    }

    saver.join();

    // The remix job runs until it has seen the last request; removing it from the pool could drop a
    // job still queued, whose overview would then lag behind the knobs.
    ASSERT_TRUE (pool.waitForJobToFinish (group.get(), 60000));

    EXPECT_EQ (savesWritten.load(), 10);

    // A last save holds the last knob values; the mixed overview follows them.
    SaveTrackJob last (group.get());
    last.run (TamberonJobContext::none());
    ASSERT_TRUE (last.getResult().written);

    TamberonFormatReader reader (group->getBackingFile().createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK());
    ASSERT_EQ (reader.getNumRecords(), 3);
    const auto slot = group->getRecordSlot (1);
    const auto& record = reader.getRecord (slot);
    EXPECT_FLOAT_EQ (record.focusA, focus);
    EXPECT_FLOAT_EQ (record.fineA, 0.25f);

    auto* track = group->getTrackAtIndex (1).get();
    ASSERT_NE (track, nullptr);
    std::vector<float> remixed (track->getMixedWaveformData(), track->getMixedWaveformData() + Track::waveformPoints);
    track->mixWaveformData();
    EXPECT_TRUE (std::equal (remixed.begin(), remixed.end(), track->getMixedWaveformData()));
}

//==============================================================================
namespace
{
    /** One of the group's queries, read on another thread in a loop with nothing else that orders it
        against the writes: only the lock the query takes does. */
    struct QueryCase
    {
        const char* name;
        std::function<void (const Group&)> read;
    };

    std::ostream& operator<< (std::ostream& out, const QueryCase& c)   { return out << c.name; }

    const QueryCase queries[] = {
        { "getTrackAtIndex", [] (const Group& g) { for (int i = 0; i < 4; ++i) (void) g.getTrackAtIndex (i); } },
        { "getNumberOfTracks", [] (const Group& g) { (void) g.getNumberOfTracks(); } },
        { "getNumberOfViewableTracks", [] (const Group& g) { (void) g.getNumberOfViewableTracks(); } },
        { "getTrackIndexFromFileBrowserIndex", [] (const Group& g) { (void) g.getTrackIndexFromFileBrowserIndex (2); } },
        { "getSelectedTrackIndex", [] (const Group& g) { (void) g.getSelectedTrackIndex(); } },
        { "getSelectedTrack", [] (const Group& g) { (void) g.getSelectedTrack(); } },
        { "getPlaybackTrack", [] (const Group& g) { (void) g.getPlaybackTrack(); } },
        { "getSelection", [] (const Group& g) { (void) g.getSelectionL(); (void) g.getSelectionR(); } },
        { "getTrackState", [] (const Group& g) { for (int i = 0; i < 4; ++i) (void) g.getTrackState (i); } },
        { "per-track queries", [] (const Group& g)
          {
              for (int i = 0; i < 4; ++i)
              {
                  (void) g.getFilenameForTrack (i);
                  (void) g.getDrumTypeForTrack (i);
                  (void) g.isTrackLoaded (i);
                  (void) g.isTrackProcessed (i);
              }
          } },
        { "getLengthInSamples", [] (const Group& g) { (void) g.getLengthInSamples(); } },
    };

    class GroupQueries : public ::testing::TestWithParam<QueryCase> {};
}

TEST_P (GroupQueries, TakeTheLockWhileTheMessageThreadChangesTheList)
{
    Environment env;
    auto group = env.newGroup();

    for (int k = 0; k < 3; ++k)
        ASSERT_NE (GroupTestSupport::importTrack (*group, "/recordings/Take " + juce::String (k) + ".wav", 20000, false, 500 + k),
                   nullptr);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&]
    {
        while (! stop)
        {
            GetParam().read (*group);
            ++reads;
        }
    });

    // The message thread stages a dragged track and takes it out again (the list grows and shrinks),
    // retypes a track, moves the selection and the loop, as the interface does, until the reader has
    // read a good many times in between.
    for (int round = 0; round < 50 || reads < 200; ++round)
    {
        juce::WeakReference<Track> staged = new Track ("/dragged/Drag " + juce::String (round) + ".wav", 1, false);
        ASSERT_TRUE (group->addTrack (staged, DrumType::snare, 1));
        group->setDrumTypeForTrack (round % 3, round % 2 == 0 ? DrumType::kick : DrumType::tomLow);
        group->changePlaybackTrack (round % 3);
        group->setSelectionL (round * 10);
        group->setSelectionR (20000 - round * 10);
        ASSERT_EQ (group->removeUnloadedTracks ({ staged }), 1);
    }

    stop = true;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (group->getNumberOfTracks(), 3);
}

INSTANTIATE_TEST_SUITE_P (GroupThreads, GroupQueries, ::testing::ValuesIn (queries),
                          [] (const ::testing::TestParamInfo<QueryCase>& info)
                          {
                              return juce::String (info.param.name).removeCharacters ("- ").toStdString();
                          });

TEST (GroupThreads, NewGroupsMadeOnSeveralThreadsAtOnceEachTakeTheirOwnNumber)
{
    // The open-group job makes groups on its thread while the message thread makes new ones: every
    // group gets a number of its own, and none is skipped.
    constexpr int threads = 4, perThread = 5;
    Environment env;
    const auto first = Group::getNextGroupNumber();
    std::vector<std::unique_ptr<Group>> made[threads];
    std::vector<std::thread> makers;
    std::atomic<bool> go { false };

    for (int t = 0; t < threads; ++t)
        makers.emplace_back ([&, t]
        {
            while (! go) std::this_thread::yield();

            for (int k = 0; k < perThread; ++k)
                made[t].push_back (env.newGroup());
        });

    go = true;
    for (auto& maker : makers)
        maker.join();

    juce::StringArray descriptions;
    for (auto& groups : made)
        for (auto& group : groups)
            descriptions.add (group->getDescription());

    descriptions.sort (true);
    juce::StringArray expected;
    for (int n = first; n < first + threads * perThread; ++n)
        expected.add ("Group-" + juce::String (n));
    expected.sort (true);

    EXPECT_EQ (descriptions, expected);
    EXPECT_EQ (Group::getNextGroupNumber(), first + threads * perThread);
}
