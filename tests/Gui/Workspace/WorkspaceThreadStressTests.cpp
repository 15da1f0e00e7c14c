// One group used as the program uses it while it plays: the transport runs and the audio thread applies
// the deletions and selections the message thread asks for, the message thread paints the wave viewer
// and both lists and turns the knobs (each turn queues a remix), and a job thread imports, saves,
// analyses and exports the same group, one job after the other as the modal workers do. Meant above
// all for the thread sanitizer build, which reports any access that the group's lock does not order;
// the checks afterwards catch lost tracks, lost deletions and a group file that does not hold the group.
#include "WorkspaceFixture.h"
#include "PendingMessages.h"
#include "Analysis/TamberonProcess.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/FileBrowserTrackComponent.h"
#include "Model/TamberonFormatReader.h"
#include "Viewer/TamberonWaveViewer.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace WorkspaceFixture;

namespace
{
    class GroupThreadsWhilePlaying : public WorkspaceFixture::Test {};

    constexpr int blockSize = 512;
    constexpr double rate = 44100.0;
    constexpr int trackLength = 88200;   // two seconds: long enough for the analysis

    /** Pulls blocks from the transport on a thread of its own, about as often as an audio device. */
    struct DeviceThread
    {
        explicit DeviceThread (juce::AudioTransportSource& source) : transport (source)
        {
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);

                while (! stop)
                {
                    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
        }

        ~DeviceThread()
        {
            stop = true;
            thread.join();
        }

        juce::AudioTransportSource& transport;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    /** What the job thread did, one job after another. */
    struct JobCounts
    {
        std::atomic<int> imported { 0 }, saved { 0 }, analysed { 0 }, exported { 0 };
        juce::String firstFailure;   // written by the job thread, read after it is joined
    };

    /** The wave viewer and both lists at their sizes in the window, painted while the threads work. */
    struct Views
    {
        explicit Views (Rig& rig)
            : viewer (rig.transport, rig.zoom, juce::Colours::lightblue, juce::Colours::transparentBlack,
                      juce::Colours::deepskyblue),
              trackList (*rig, rig.commands),
              groupList (*rig, rig.commands)
        {
            viewer.setSize (1185, 144);
            trackList.setSize (300, 400);
            groupList.setSize (300, 200);
        }

        TamberonWaveViewer viewer;
        FileBrowserTrackComponent trackList;
        FileBrowserGroupComponent groupList;
    };

    /** Paints a component with its children into an image, as a repaint does. */
    bool paint (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).isValid();
    }
}

TEST_F (GroupThreadsWhilePlaying, ImportsSavesAnalysesAndRemixesWhileTheViewerAndTheListsPaint)
{
    SKIP_WITHOUT_DISPLAY();
    constexpr int rounds = 2;

    Rig rig;
    rig.transport.prepareToPlay (blockSize, rate);

    auto group = rig->addEmptyGroup (true, false);
    ASSERT_NE (group, nullptr);

    // A kit the analysis takes: kicks and snares, and an overhead it passes through.
    const DrumType kit[] = { DrumType::kick, DrumType::snare, DrumType::kick, DrumType::overhead };
    for (int k = 0; k < (int) std::size (kit); ++k)
        ASSERT_NE (GroupTestSupport::importTrack (*group, folder.getChildFile ("Kit " + juce::String (k) + ".wav").getFullPathName(),
                                                  trackLength, false, 300 + k, kit[k]),
                   nullptr);

    juce::StringArray roomFiles;
    for (int r = 0; r < rounds; ++r)
    {
        const auto file = folder.getChildFile ("Room " + juce::String (r) + ".wav");
        ASSERT_TRUE (GroupTestSupport::writeWav (file, 1, trackLength, rate, 400 + r));
        roomFiles.add (file.getFullPathName());
    }

    // The group becomes the transport's source again, now at its sample rate, and plays.
    rig->selectGroup (rig->getSelectedGroupIndex(), false);
    rig.transport.start();
    ASSERT_TRUE (rig.transport.isPlaying());

    Views views (rig);
    auto& viewer = views.viewer;
    auto& trackList = views.trackList;
    auto& groupList = views.groupList;

    DeviceThread device (rig.transport);
    JobCounts counts;
    std::atomic<bool> jobsDone { false };
    const auto exportFolder = folder.getChildFile ("exports");
    ASSERT_TRUE (exportFolder.createDirectory());

    // The job thread: each round imports a room microphone, saves, analyses, saves and exports.
    std::thread jobs ([&]
    {
        auto failed = [&counts] (const juce::String& what)
        {
            if (counts.firstFailure.isEmpty())
                counts.firstFailure = what;
        };

        for (int r = 0; r < rounds; ++r)
        {
            auto* track = new Track (roomFiles[r], 1, false);

            if (! group->addTrack (track, DrumType::other, 1))
            {
                delete track;
                failed ("the room track was refused");
                break;
            }

            GroupTBGWriter import (group, track, true);
            import.run (TamberonJobContext::none());
            counts.imported += group->isTrackLoaded (group->getTrackIndex (track)) ? 1 : 0;

            SaveTrackJob save (group);
            save.run (TamberonJobContext::none());
            counts.saved += save.getResult().written ? 1 : 0;

            TamberonProcess analysis (group);
            analysis.run (TamberonJobContext::none());
            counts.analysed += analysis.hasFailed() ? 0 : 1;

            if (analysis.hasFailed())
                failed ("the analysis: " + analysis.getFailureReason());

            SaveTrackJob saveAnalysed (group);
            saveAnalysed.run (TamberonJobContext::none());
            counts.saved += saveAnalysed.getResult().written ? 1 : 0;

            ExportGroupJob exportJob (exportFolder, group);
            exportJob.run (TamberonJobContext::none());
            counts.exported += exportJob.getResult().succeeded() ? 1 : 0;
        }

        jobsDone = true;
    });

    // Meanwhile this thread, the message thread, does what the interface does: delivers the group's
    // change messages, selects tracks (the audio thread applies the change), turns the knobs and asks
    // for remixes, removes each room track once it is in (the audio thread applies the deletion), and
    // paints the viewer and the lists.
    juce::Array<juce::WeakReference<Track>> removed;
    int turns = 0, paints = 0;

    while (! jobsDone || turns < 30)
    {
        TestSupport::dispatchPendingMessages();

        const int rows = group->getNumberOfViewableTracks();
        rig->selectGroup (group, group->getTrackIndexFromFileBrowserIndex (turns % juce::jmax (1, rows)), true);

        group->setPlaybackTrackKnobs ((float) (turns % 6), 0.25f, turns % 4 == 0);
        group->requestRemix (rig.pool);

        for (int i = 0; i < group->getNumberOfTracks(); ++i)
        {
            const auto state = group->getTrackState (i);

            if (state.has_value() && state->loaded && ! state->isDeleted() && state->getDrumType() == DrumType::other
                && ! removed.contains (group->getTrackAtIndex (i)))
            {
                removed.add (group->getTrackAtIndex (i));
                rig->removeTrackFromGroup (i, rig->getSelectedGroupIndex());
            }
        }

        viewer.setData (group.get());
        trackList.refreshAll();
        groupList.refreshAll();
        paints += (paint (viewer) && paint (trackList) && paint (groupList)) ? 1 : 0;
        ++turns;
    }

    jobs.join();
    EXPECT_EQ (counts.firstFailure, juce::String());
    EXPECT_EQ (counts.imported.load(), rounds);
    EXPECT_EQ (counts.saved.load(), 2 * rounds);
    EXPECT_EQ (counts.analysed.load(), rounds);
    EXPECT_EQ (counts.exported.load(), rounds);

    // Every removal was applied by the audio thread while it played.
    ASSERT_EQ (removed.size(), rounds);
    EXPECT_TRUE (TestSupport::runLoopUntil ([&]
    {
        for (auto& track : removed)
            if (track == nullptr || ! track->isDeleted())
                return false;
        return true;
    }, 60000));
    EXPECT_GT (device.blocks.load(), 0);
    EXPECT_EQ (paints, turns);

    rig.transport.stop();
    ASSERT_TRUE (rig.pool.waitForJobToFinish (group.get(), 60000));
    TestSupport::dispatchPendingMessages();

    // The lists show exactly the tracks that are left; the analysed kit is intact.
    trackList.refreshAll();
    EXPECT_EQ (trackList.getNumRows(), (int) std::size (kit));
    EXPECT_EQ (group->getNumberOfTracks(), (int) std::size (kit) + rounds);
    EXPECT_TRUE (group->isGroupProcessed());

    for (int i = 0; i < group->getNumberOfTracks(); ++i)
    {
        const auto state = group->getTrackState (i);
        ASSERT_TRUE (state.has_value());
        EXPECT_TRUE (state->loaded) << i;
        EXPECT_EQ (state->isDeleted(), removed.contains (group->getTrackAtIndex (i))) << i;
        EXPECT_EQ (state->isProcessed(), state->getDrumType() == DrumType::kick || state->getDrumType() == DrumType::snare) << i;
    }

    // A last save: the group file holds every track with its deleted mark.
    SaveTrackJob last (group);
    last.run (TamberonJobContext::none());
    ASSERT_TRUE (last.getResult().written);

    TamberonFormatReader reader (group->getBackingFile().createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK());
    ASSERT_EQ (reader.getNumRecords(), group->getNumberOfTracks());

    for (int i = 0; i < group->getNumberOfTracks(); ++i)
    {
        const auto& record = reader.getRecord (group->getRecordSlot (i));
        EXPECT_EQ (record.deleted != 0, removed.contains (group->getTrackAtIndex (i))) << i;
        EXPECT_EQ (record.lengthInSamples, (juce::int64) trackLength) << i;
    }
}

TEST_F (GroupThreadsWhilePlaying, PlaysDeletesSortsAndSwitchesGroupsWhileTheViewerAndTheListsPaint)
{
    // Two groups whose sort reorders their tracks. While the transport plays, the message thread
    // selects tracks, deletes the played one and others, sorts and undoes sorts, stops and starts, and
    // switches between the groups (each switch gives the transport another source before the audio
    // thread has applied what waits), and paints the viewer and both lists after every step. Exactly
    // the chosen tracks go, and each group plays and shows a track that is still there.
    SKIP_WITHOUT_DISPLAY();
    constexpr int length = 20000;
    constexpr int turns = 80;
    const DrumType kit[] = { DrumType::overhead, DrumType::other, DrumType::snare, DrumType::kick,
                             DrumType::hiHat, DrumType::tomFloor, DrumType::overhead, DrumType::snare };
    constexpr int kitSize = (int) std::size (kit);

    Rig rig;
    rig.transport.prepareToPlay (blockSize, rate);
    juce::WeakReference<Group> groups[2];

    for (int g = 0; g < 2; ++g)
    {
        groups[g] = rig->addEmptyGroup (true, false);
        ASSERT_NE (groups[g], nullptr);

        for (int k = 0; k < kitSize; ++k)
            ASSERT_NE (GroupTestSupport::importTrack (*groups[g], folder.getChildFile ("G" + juce::String (g) + " " + juce::String (k) + ".wav").getFullPathName(),
                                                      length, false, 500 + 10 * g + k, kit[k]),
                       nullptr);
    }

    auto indexOf = [&rig] (const Group* group)
    {
        for (int i = 0; i < rig->getNumberOfGroups(); ++i)
            if (rig->getGroup (i).get() == group)
                return i;
        return -1;
    };

    Views views (rig);
    auto& viewer = views.viewer;
    auto& trackList = views.trackList;
    auto& groupList = views.groupList;

    DeviceThread device (rig.transport);
    juce::Array<juce::WeakReference<Track>> chosen[2];
    juce::Random random (57);
    int paints = 0;

    for (int turn = 0; turn < turns; ++turn)
    {
        const int g = (turn / 7) % 2;
        auto* group = groups[g].get();
        ASSERT_NE (group, nullptr);

        // Another group: the transport gets it as its source, and it plays.
        if (rig->getSelectedGroup().get() != group)
            rig->selectGroup (indexOf (group), false);

        if (! rig.transport.isPlaying())
            rig.transport.start();

        const int rows = group->getNumberOfViewableTracks();

        switch (turn % 7)
        {
            case 0: case 3:
                rig->selectGroup (group, group->getTrackIndexFromFileBrowserIndex (random.nextInt (rows)), true);
                break;
            case 1: case 5:
                // The played (selected) track, or another row; a group keeps three rows at least.
                if (rows > 3)
                {
                    const auto index = turn % 2 == 0 ? group->getPlaybackTrack()
                                                     : group->getTrackIndexFromFileBrowserIndex (random.nextInt (rows));
                    chosen[g].add (group->getTrackAtIndex (index));
                    rig->removeTrackFromGroup (index, indexOf (group));
                }
                break;
            case 2:
                rig->selectGroup (group, group->sortTracks(), true);
                break;
            case 4:
                group->undoLastSort();
                break;
            case 6:
                rig->stopPlayback();
                break;
        }

        TestSupport::dispatchPendingMessages();
        viewer.setData (rig->getSelectedGroup().get());
        trackList.refreshAll();
        groupList.refreshAll();
        paints += (paint (viewer) && paint (trackList) && paint (groupList)) ? 1 : 0;
    }

    EXPECT_EQ (paints, turns);
    EXPECT_GT (device.blocks.load(), 0);
    rig->stopPlayback();
    TestSupport::dispatchPendingMessages();

    for (int g = 0; g < 2; ++g)
    {
        SCOPED_TRACE (g);
        auto* group = groups[g].get();
        ASSERT_NE (group, nullptr);
        ASSERT_GE (chosen[g].size(), 2);
        ASSERT_EQ (group->getNumberOfTracks(), kitSize);
        EXPECT_EQ (group->getNumberOfViewableTracks(), kitSize - chosen[g].size());

        for (int i = 0; i < kitSize; ++i)
            EXPECT_EQ (group->getTrackAtIndex (i)->isDeleted(), chosen[g].contains (group->getTrackAtIndex (i))) << i;

        // A played and shown track that is still there.
        const auto played = group->getPlayingTrackIndex();
        EXPECT_EQ (group->getSelectedTrackIndex(), played);
        ASSERT_TRUE (juce::isPositiveAndBelow (played, kitSize));
        EXPECT_FALSE (group->getTrackAtIndex (played)->isDeleted());
        EXPECT_GE (group->getFileBrowserIndexFromTrackIndex (played), 0);

        rig->selectGroup (indexOf (group), false);
        trackList.refreshAll();
        EXPECT_EQ (trackList.getNumRows(), kitSize - chosen[g].size());
    }
}
