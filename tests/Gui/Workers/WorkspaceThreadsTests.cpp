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

    void addTracks (fixture::GroupFixture& g)
    {
        fixture::TrackSpec snare;
        snare.sourcePath = "/rec/Snare.wav";
        snare.processed = true;
        snare.original = fixture::noise (20000, 0.5f, 1);
        for (size_t s = 0; s < snare.stems.size(); ++s)
            snare.stems[s] = fixture::noise (20000, 0.1f, 2 + (int) s);
        g.addTrack (snare);

        fixture::TrackSpec room;
        room.sourcePath = "/rec/Room.wav";
        room.original = fixture::noise (20000, 0.5f, 9);
        g.addTrack (room);
        ASSERT_TRUE (g.writeTail());
    }
}

TEST_F (WorkspaceThreads, ExportWindowsRunTheirJobsUnderTheirTitles)
{
    const auto folder = TestSupport::makeTempFolder ("export");
    fixture::GroupFixture g;
    addTracks (g);
    ASSERT_TRUE (folder.getChildFile ("Room.wav").replaceWithText ("present"));

    ExportTrackThread exportTrack (folder, g.group.get(), 0);
    EXPECT_EQ (exportTrack.getAlertWindow()->getName(), "Exporting Track to folder " + folder.getFullPathName());
    EXPECT_FALSE (exportTrack.willExportOverwrite());
    EXPECT_TRUE (exportTrack.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (exportTrack.getResult().succeeded());
    EXPECT_TRUE (folder.getChildFile ("Snare_Processed.wav").existsAsFile());

    ExportGroupThread exportGroup (folder, g.group.get());
    EXPECT_EQ (exportGroup.getAlertWindow()->getName(), "Exporting Group to folder " + folder.getFullPathName());
    EXPECT_TRUE (exportGroup.willExportOverwrite());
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
    addTracks (g);

    SaveTrackThread save (g.group.get());
    EXPECT_EQ (save.getAlertWindow()->getName(), "Saving Track " + g.file());
    EXPECT_TRUE (save.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (save.getResult().written);

    SaveAsTrackThread saveAs (g.group.get(), juce::File (g.file()), destination, false, true, true);
    EXPECT_EQ (saveAs.getAlertWindow()->getName(), "Saving Track " + destination.getFullPathName());
    EXPECT_TRUE (saveAs.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (saveAs.getResult().adopted);
    EXPECT_EQ (g.group->getFilename(), destination.getFullPathName());
}
