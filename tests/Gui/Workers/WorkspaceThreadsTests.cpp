// The export and save workers behind their progress windows (skipped without a display).
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "Workers/TamberonWorkspaceThreads.h"
#include "TestDisplay.h"

namespace
{
    class WorkspaceThreads : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
        }
    };

}

TEST_F (WorkspaceThreads, ExportWindowsRunTheirJobsUnderTheirTitles)
{
    const auto folder = TestSupport::makeTempFolder ("export");
    fixture::GroupFixture g;
    fixture::addProcessedAndPlainTracks (g);
    ASSERT_TRUE (g.writeTail());
    // Room.wav is placed in the folder as an existing file: exporting track 0 is expected not to
    // collide with it, while exporting the whole group is.
    ASSERT_TRUE (folder.getChildFile ("Room.wav").replaceWithText ("present"));

    ExportTrackThread exportTrack (folder, g.group.get(), 0);
    EXPECT_EQ (exportTrack.getAlertWindow()->getName(), "Exporting Track to folder " + folder.getFullPathName());
    EXPECT_FALSE (exportTrack.willExportOverwrite());
    // runThread blocks until the job ends and returns true when it was not cancelled; the job's
    // outcome is then read from the window through getResult.
    EXPECT_TRUE (exportTrack.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (exportTrack.getResult().succeeded());
    // The file checked here is the name that track 0 exports under.
    EXPECT_TRUE (folder.getChildFile ("Snare_Processed.wav").existsAsFile());

    ExportGroupThread exportGroup (folder, g.group.get());
    EXPECT_EQ (exportGroup.getAlertWindow()->getName(), "Exporting Group to folder " + folder.getFullPathName());
    EXPECT_TRUE (exportGroup.willExportOverwrite());
    // Stderr is captured and discarded around the group export, keeping what the job prints out of
    // the test log; exactly two written files are expected in the result.
    testing::internal::CaptureStderr();
    EXPECT_TRUE (exportGroup.runThread (juce::Thread::Priority::normal));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (exportGroup.getResult().writtenFiles.size(), 2);
}

TEST_F (WorkspaceThreads, SaveWindowsRunTheirJobsUnderTheirTitles)
{
    const auto folder = TestSupport::makeTempFolder ("save");
    const auto destination = folder.getChildFile ("Kit.tbg");
    fixture::GroupFixture g;
    fixture::addProcessedAndPlainTracks (g);
    ASSERT_TRUE (g.writeTail());

    // SaveTrackThread saves in place, so its title names the group's current file, and the
    // result's written flag shows the bytes went out.
    SaveTrackThread save (g.group.get());
    EXPECT_EQ (save.getAlertWindow()->getName(), "Saving Track " + g.file());
    EXPECT_TRUE (save.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (save.getResult().written);

    // SaveAsTrackThread takes the current file, a destination and three flags; with these flags
    // the result reports the destination as adopted, which the group's filename then confirms.
    SaveAsTrackThread saveAs (g.group.get(), juce::File (g.file()), destination, false, true, true);
    EXPECT_EQ (saveAs.getAlertWindow()->getName(), "Saving Track " + destination.getFullPathName());
    EXPECT_TRUE (saveAs.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (saveAs.getResult().adopted);
    EXPECT_EQ (g.group->getFilename(), destination.getFullPathName());
}
