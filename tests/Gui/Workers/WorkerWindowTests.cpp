// The import and copy workers behind their progress windows. These need a display (the test run
// provides one with xvfb-run) and are skipped without one.
#include "Workers/GroupTBGImporterWindow.h"
#include "Workers/GroupTBGWriterWindow.h"
#include "ImportTestSupport.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace ImportTestSupport;

namespace
{
    class WorkerWindows : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
        }
    };
}

TEST_F (WorkerWindows, ImportWindowLoadsTheTrackUnderItsTitle)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();
    const auto source = writeSource (temp.file ("Kick In.wav"), 44100, 40 * 44100, 1);
    auto track = addTrack (*group, source.getFullPathName());

    // Constructing the window already sets the alert's title from the full source path; runThread
    // then runs the job and blocks until it ends, returning true if it was not cancelled.
    GroupTBGWriterWindow window (group.get(), track, true);
    ASSERT_NE (window.getAlertWindow(), nullptr);
    EXPECT_EQ (window.getAlertWindow()->getName(), "Calculating Waveforms for " + source.getFullPathName());

    EXPECT_TRUE (window.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (track->isLoaded());
    // The source was written as 40 seconds at 44100 Hz, so a full load gives 40 * 44100 = 1764000
    // samples.
    EXPECT_EQ (track->getLengthInSamples(), 40 * 44100);
}

TEST_F (WorkerWindows, CopyWindowCopiesTheTrackUnderTheGivenTitle)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto source = environment.makeGroup();
    auto track = addTrack (*source, writeSource (temp.file ("Snare.wav"), 48000, 40 * 48000, 1).getFullPathName());

    {
        // The source track is loaded through an import window first, in its own scope so that
        // window is gone before the copy starts from that loaded track.
        GroupTBGWriterWindow importWindow (source.get(), track, true);
        ASSERT_TRUE (importWindow.runThread (juce::Thread::Priority::normal));
    }

    auto target = environment.makeGroup();
    GroupTBGImporterWindow window (source.get(), target.get(), 0, "Importing data");
    EXPECT_EQ (window.getAlertWindow()->getName(), "Importing data");

    EXPECT_TRUE (window.runThread (juce::Thread::Priority::normal));
    // getJob exposes the copy job itself, so its own success flag is checked as well as
    // runThread's return.
    EXPECT_TRUE (window.getJob().wasSuccessful());
    ASSERT_EQ (target->getNumberOfTracks(), 1);
    EXPECT_TRUE (target->getTrackAtIndex (0)->isLoaded());
}
