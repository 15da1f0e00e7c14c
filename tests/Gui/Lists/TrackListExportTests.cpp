// Exporting one track from its row: the folder, the overwrite question, the remembered folder.
#include "ListsFixture.h"

using namespace ListsTest;

namespace
{
    // The fixture supplies the workspace, both lists, the scripted dialogs and a source folder of
    // test WAVs.
    class TrackListExport : public ListsTestBase {};
}

TEST_F (TrackListExport, WithoutAskingItWritesBesideTheSourceAndRemembersTheFolder)
{
    // With the folder question off, no chooser is shown and the export goes beside the source
    // file.
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    // Bit i of the mask marks track i as processed, so only track 0 of "Snare" can export. The
    // file name is the group name, the track index and "_Processed.wav".
    addGroup (2, 0b01, "Snare");

    trackList->propagateMessageExportTrack (0);

    EXPECT_TRUE (sourceFolder.getChildFile ("Snare0_Processed.wav").existsAsFile());

    // No question; the fixture's stems are random at full scale, so that their mix goes beyond it, and
    // the one note says so.
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_TRUE (dialogs.questions[0].message.startsWith ("Samples beyond full scale were limited to it in these integer files: "
                                                          "Snare0_Processed.wav (")) << dialogs.questions[0].message;
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
    // One worker is run for each exported track.
    EXPECT_EQ (dialogs.workerTitles.size(), 1);
    EXPECT_EQ (workspace->getLastExportFolder(), sourceFolder.getFullPathName());
}

TEST_F (TrackListExport, ASecondExportAsksAndCancelWritesNothing)
{
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    addGroup (1, 0b1, "Kick");
    const auto target = sourceFolder.getChildFile ("Kick0_Processed.wav");

    trackList->propagateMessageExportTrack (0);
    ASSERT_TRUE (target.existsAsFile());
    ASSERT_TRUE (target.replaceWithText ("earlier export"));
    // The notes are counted so that the overwrite question is found right after them, however many
    // there were.
    const auto notes = dialogs.questions.size();   // the fixture's loud mix is noted

    // The dialogs take 0 as Cancel and 1 as Overwrite, as the file contents before and after show.
    dialogs.answers = { 0 };
    trackList->propagateMessageExportTrack (0);
    ASSERT_EQ (dialogs.questions.size(), notes + 1);
    const auto& question = dialogs.questions[notes];
    EXPECT_EQ (question.title, "Warning");
    EXPECT_EQ (question.message, "Do you want to overwrite previously exported files?\n\nEarlier exports in "
                                     + sourceFolder.getFullPathName() + ":\nKick0_Processed.wav");
    EXPECT_EQ (question.buttons.joinIntoString ("|"), "Overwrite|Cancel");
    EXPECT_EQ (target.loadFileAsString(), "earlier export");
    EXPECT_EQ (dialogs.workerTitles.size(), 1);

    dialogs.answers = { 1 };
    trackList->propagateMessageExportTrack (0);
    EXPECT_EQ (dialogs.workerTitles.size(), 2);
    EXPECT_NE (target.loadFileAsString(), "earlier export");
}

TEST_F (TrackListExport, TheChosenFolderIsUsedAndRemembered)
{
    addGroup (2, 0b11, "Tom");
    // The chosen folder is named like an audio file, to check that it is still used as a folder.
    auto first = GroupTestSupport::makeTempFolder ("export").getChildFile ("drums.wav");   // named like an audio file
    ASSERT_TRUE (first.createDirectory());
    auto second = GroupTestSupport::makeTempFolder ("second");

    // dialogs.folders holds the folder that the next chooser returns.
    dialogs.folders = { first };
    trackList->propagateMessageExportTrack (0);
    EXPECT_TRUE (first.getChildFile ("Tom0_Processed.wav").existsAsFile());
    EXPECT_EQ (workspace->getLastExportFolder(), first.getFullPathName());
    ASSERT_EQ (dialogs.chooserTitles.size(), 1);
    EXPECT_EQ (dialogs.chooserTitles[0], "Choose a directory to export your audio - Tom0.wav");

    // Overwriting counts as an export: the folder is remembered after it too.
    ASSERT_TRUE (second.getChildFile ("Tom1_Processed.wav").replaceWithText ("old"));
    dialogs.folders = { second };
    dialogs.answers = { 1 };
    trackList->propagateMessageExportTrack (1);
    EXPECT_NE (second.getChildFile ("Tom1_Processed.wav").loadFileAsString(), "old");
    EXPECT_EQ (workspace->getLastExportFolder(), second.getFullPathName());

    // A cancelled chooser stores nothing and writes nothing.
    trackList->propagateMessageExportTrack (1);
    EXPECT_EQ (dialogs.workerTitles.size(), 2);
    EXPECT_EQ (workspace->getLastExportFolder(), second.getFullPathName());
}

TEST_F (TrackListExport, ACancelledExportLeavesNoFile)
{
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    addGroup (1, 0b1, "Hat");
    // The first worker is cancelled, so no file is left and not even the loud-mix note is shown.
    dialogs.cancelWorkers = { true };
    trackList->propagateMessageExportTrack (0);
    EXPECT_FALSE (sourceFolder.getChildFile ("Hat0_Processed.wav").exists());
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST_F (TrackListExport, UnprocessedTracksAndGroupsNeverExport)
{
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    auto& group = addGroup (2, 0b01, "Ride");

    // Three ways to export nothing: track 1 is clear in mask 0b01, row 7 does not exist, and the
    // whole group is then marked unprocessed.
    trackList->propagateMessageExportTrack (1);   // unprocessed track
    trackList->propagateMessageExportTrack (7);   // no such row
    group.setGroupHasBeenProcessed (false);
    trackList->propagateMessageExportTrack (0);   // group not processed

    EXPECT_TRUE (dialogs.workerTitles.isEmpty());
    EXPECT_FALSE (sourceFolder.getChildFile ("Ride0_Processed.wav").exists());
    EXPECT_FALSE (sourceFolder.getChildFile ("Ride1.wav").exists());
}

TEST_F (TrackListExport, ExportSelectedTracksExportsEachSelectedProcessedTrack)
{
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    addGroup (4, 0b1011, "Tom");
    juce::SparseSet<int> rows;
    rows.addRange ({ 1, 4 });
    // Rows 1 to 3 are selected without a notification.
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    // The menu on row 1 acts on the whole selection. Mask 0b1011 leaves track 2 unprocessed, so of
    // rows 1 to 3 only tracks 1 and 3 are written, and track 0, which is not selected, is not.
    trackRow (1).menuItemChosen (TamberonTableTrackCustomComponent::exportSelectedItem);
    EXPECT_EQ (dialogs.workerTitles.size(), 2);
    EXPECT_TRUE (sourceFolder.getChildFile ("Tom1_Processed.wav").existsAsFile());
    EXPECT_TRUE (sourceFolder.getChildFile ("Tom3_Processed.wav").existsAsFile());
    EXPECT_FALSE (sourceFolder.getChildFile ("Tom0_Processed.wav").exists());
}

TEST_F (TrackListExport, AFailedExportIsReportedInOneAlert)
{
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    addGroup (1, 0b1, "Snare");
    // A folder stands where the exported file should go: nothing can be written there.
    ASSERT_TRUE (sourceFolder.getChildFile ("Snare0_Processed.wav").createDirectory());

    // The path already exists, as a folder, so the overwrite question comes first and is answered
    // Overwrite.
    dialogs.answers = { 1 };   // Overwrite
    // Standard error is captured and discarded around the failing export.
    testing::internal::CaptureStderr();
    trackList->propagateMessageExportTrack (0);
    testing::internal::GetCapturedStderr();

    // The first question is the overwrite question, and the second is the failure warning naming
    // the source file.
    ASSERT_EQ (dialogs.questions.size(), 2u);
    EXPECT_EQ (dialogs.questions[1].title, "Warning");
    EXPECT_TRUE (dialogs.questions[1].message.contains ("Snare0.wav")) << dialogs.questions[1].message;
    EXPECT_TRUE (sourceFolder.getChildFile ("Snare0_Processed.wav").isDirectory());
}
