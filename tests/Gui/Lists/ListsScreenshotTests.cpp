// Both lists painted as the main window shows them, written to <build>/screenshots/lists.png.
#include "ListsFixture.h"
#include "Util/TamberonFileNames.h"

#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Workspace/TamberonAlertDialogs.h"

using namespace ListsTest;

namespace
{
    class ListsScreenshot : public ListsTestBase {};

    // The executable's own folder is the parent of the executable file, and its parent gets the
    // screenshots folder, so an executable at build/tests/run writes to build/screenshots.
    juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    }

    // createDirectory also succeeds when the folder already exists. The old file is deleted first
    // because a JUCE FileOutputStream opened on an existing file writes at its end, which would
    // leave a larger, earlier PNG's bytes behind the new one. A failed ASSERT here returns from
    // this helper only, not from the calling test.
    void writePng (const juce::Image& image, const juce::String& name)
    {
        auto folder = screenshotFolder();
        ASSERT_TRUE (folder.createDirectory());
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, stream));
        stream.flush();
    }
}

TEST_F (ListsScreenshot, BothListsWithGroupsAndTracks)
{
    // The default look and feel has to be set before any snapshot paints, and reset to nullptr
    // before `look` goes out of scope at the end of the test.
    TamberonLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    auto& first = addGroup (2, 0, "Room");
    first.setDescription ("Session A");
    auto& kit = addGroup (0);
    kit.setDescription ("Drum kit, take 3 with a long name");
    const char* names[] { "Kick In.wav", "Snare Top.wav", "HiHat.wav", "Tom 1.wav", "Overheads.wav" };
    const DrumType types[] { DrumType::kick, DrumType::snare, DrumType::hiHat, DrumType::tomHigh, DrumType::overhead };

    // The first three tracks get true for the flag `i < 3` and the numbers 50 to 54. The last
    // track is made the second channel of a two-channel source, which is what gives its row the
    // "_L" name checked below.
    for (int i = 0; i < 5; ++i)
    {
        auto* track = GroupTestSupport::importTrack (kit, sourceFolder.getChildFile (names[i]).getFullPathName(), 20000,
                                                     i < 3, 50 + i, types[i]);
        ASSERT_NE (track, nullptr);
        if (i == 4)
        {
            track->header.sourceChannels = 2;
            track->header.channel = 1;
        }
    }

    kit.setGroupHasBeenProcessed (true);
    addGroup (1, 0, "Loop").setDescription ("Percussion");
    workspace->selectGroup (1, false);
    workspace->selectGroup (&kit, 1, true);
    refresh();
    // The hover row is set after refresh, so the snapshot paints row 2 as hovered.
    groupList->hoverRow = 2;

    juce::Component panel;
    // The panel is as wide as both lists side by side, with the group list at x 0 and the track
    // list from x 135. It is 371 high, the same list height used in the insert-index cases.
    panel.setSize (135 + 285, 371);
    panel.addAndMakeVisible (*groupList);
    panel.addAndMakeVisible (*trackList);
    groupList->setTopLeftPosition (0, 0);
    trackList->setTopLeftPosition (135, 0);
    refresh();

    // With clipping on and a scale of 1.0, image pixels map one to one onto panel coordinates.
    // That is why x 60 falls in the group list and x 200 in the track list.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Painted, not blank: the rows differ from one another.
    EXPECT_NE (image.getPixelAt (60, 21), image.getPixelAt (60, 300));
    // Track rows are 42 pixels tall, so y 21 is in row 0 and y 63 in row 1.
    EXPECT_NE (image.getPixelAt (200, 63), image.getPixelAt (200, 21));
    EXPECT_TRUE (trackRow (1).exportButton.isVisible());
    EXPECT_EQ (TamberonFileNames::nameOf (trackRow (4).name), "Overheads_L.wav");

    writePng (image, "lists.png");

    // While rows are dragged: the insert marker between track rows 1 and 2, the hint below the groups.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // Insert index 2 draws the marker at y 84, the border between row 1 (42 to 83) and row 2. That
    // pixel is the one compared against the first snapshot.
    trackList->insertIndex = 2;
    groupList->hoverRow = -1;
    groupList->showNewGroupHint = true;
    const auto dragging = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    EXPECT_NE (dragging.getPixelAt (200, 84), image.getPixelAt (200, 84));
    writePng (dragging, "lists-dragging.png");

    // The fixture-owned lists are detached before the local panel is destroyed.
    panel.removeAllChildren();
}

TEST_F (ListsScreenshot, TheGroupListDrawsEverySelectedRowAndDeleteClosesJustThose)
{
    TamberonLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const char* names[] { "Session A", "Kit take 3", "Percussion", "Room mics" };

    // Each group gets its name with spaces removed as its third argument and the full name as its
    // description.
    for (auto* name : names)
        addGroup (1, 0, juce::String (name).removeCharacters (" ")).setDescription (name);

    // A plain click on row 1, then Shift on row 3 and Ctrl on row 0 and again on row 0.
    click (groupRow (1), left);
    refresh();
    click (groupRow (3), shiftLeft);
    refresh();
    click (groupRow (0), ctrlLeft);
    click (groupRow (0), ctrlLeft);
    refresh();
    ASSERT_EQ (describe (groupList->getTable().getSelectedRows()), "1,2,3");
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 1);

    juce::Component panel;
    panel.setSize (135, 371);
    panel.addAndMakeVisible (*groupList);
    groupList->setTopLeftPosition (0, 0);
    groupList->hoverRow = -1;
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    writePng (image, "group-list-multi-selection.png");

    // The three selected rows share their background, which differs from the unselected row's.
    const auto background = [&image] (int row) { return image.getPixelAt (5, row * 42 + 3); };
    EXPECT_EQ (background (1), background (2));
    EXPECT_EQ (background (1), background (3));
    EXPECT_NE (background (0), background (1));
    EXPECT_TRUE (groupRow (2).selected);
    EXPECT_FALSE (groupRow (0).selected);
    panel.removeAllChildren();

    // Delete closes the three drawn rows ("No" to saving each) and no other.
    const auto kept = workspace->getGroup (0);
    // There is one scripted answer for each question, and each of the three selected groups asks
    // one.
    dialogs.answers = { 2, 2, 2 };
    groupList->deleteKeyPressed (3);
    EXPECT_EQ (dialogs.questions.size(), 3u);
    ASSERT_EQ (workspace->getNumberOfGroups(), 1);
    // The one group left is the same object that sat in row 0, the unselected one.
    EXPECT_EQ (workspace->getGroup (0), kept);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (ListsScreenshot, TheQuestionBeforeTracksAreRemoved)
{
    TamberonLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    addGroup (4);
    juce::SparseSet<int> rows;
    // The range is half-open, so rows 1 and 2 are selected, which makes the 2 passed to
    // deleteKeyPressed a row inside the selection.
    rows.addRange ({ 1, 3 });
    trackList->getTable().setSelectedRows (rows, juce::sendNotification);
    trackList->deleteKeyPressed (2);   // answered "Cancel"
    ASSERT_EQ (dialogs.questions.size(), 1u);

    // The alert that the application shows for this question.
    const auto& question = dialogs.questions[0];
    // The recorded title, message and button names are turned back into the real alert so that it
    // can be painted.
    auto alert = TamberonAlertDialogs::createAlert (question.title, question.message,
                                                    TamberonDialogs::standardButtons (question.buttons));
    ASSERT_NE (alert, nullptr);
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f);
    writePng (image, "remove-tracks-question.png");
    EXPECT_GT (image.getWidth(), 200);
    // After Cancel, all four track rows remain.
    EXPECT_EQ (trackList->getNumRows(), 4);

    // The alert is destroyed while `look` is still the default look and feel.
    alert.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
