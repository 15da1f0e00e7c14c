// The row widgets of both lists: mouse selection, the track menu, the clipboard of knob settings,
// renaming, the export button and showing a file in the file manager.
#include "ListsFixture.h"

#include "Util/TamberonText.h"

using namespace ListsTest;

namespace
{
    // Shares ListsTestBase unchanged. Rows are reached through trackRow and groupRow, which throw
    // when the table has no widget in that row.
    class ListRows : public ListsTestBase {};

    /** Enabled state of every item of a menu, by item id. */
    std::map<int, bool> enabledItems (const juce::PopupMenu& menu)
    {
        // Items with id 0, such as separators, are skipped, so the keys are real item ids only.
        std::map<int, bool> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                items[it.getItem().itemID] = it.getItem().isEnabled;
        return items;
    }

    juce::String menuTexts (const juce::PopupMenu& menu)
    {
        // Flattens the menu into one "|"-joined string, with "-" for each separator, so the whole
        // layout is compared at once.
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
        return texts.joinIntoString ("|");
    }
}

TEST_F (ListRows, ClickShiftClickAndCtrlClickSelectRows)
{
    addGroup (7);
    // A plain click selects only row 2 and makes it the anchor for later shift-clicks.
    click (trackRow (2), left);
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2");
    EXPECT_EQ (trackList->anchorRow, 2);

    // Shift-click extends from anchor 2 to row 5 inclusive. The workspace's selected track stays
    // at the anchor row.
    click (trackRow (5), shiftLeft);
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2,3,4,5");
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);

    // Ctrl-click (the command modifier) toggles row 3 out of the range without moving the anchor.
    click (trackRow (3), ctrlLeft);
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2,4,5");
    EXPECT_EQ (trackList->anchorRow, 2);
}

TEST_F (ListRows, ShiftClickBeforeAnyPlainClickRangesFromTheSelectedRow)
{
    auto& group = addGroup (6);
    // Selecting track 4 through the workspace leaves anchorRow at -1, because no row was clicked.
    workspace->selectGroup (&group, 4, true);
    trackList->refreshAll();
    ASSERT_EQ (trackList->anchorRow, -1);

    // With no anchor, shift-click ranges from the workspace's selected track 4 back to row 1. The
    // clicked row becomes the selected track.
    click (trackRow (1), shiftLeft);
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "1,2,3,4");
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 1);
}

TEST_F (ListRows, GroupRowsSelectTheirGroupOnRelease)
{
    addGroup (1);
    addGroup (1);
    addGroup (1);
    // Group rows select on mouse up: down then up selects group 0 and anchors it.
    click (groupRow (0), left);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);
    EXPECT_EQ (groupList->anchorRow, 0);

    // A drag's release selects nothing.
    groupRow (1).mouseUp (mouseEvent (groupRow (1), left, 1, true));
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);

    groupList->refreshAll();
    // Shift-click from anchor 0 to row 2 selects three rows but leaves the workspace on group 0.
    click (groupRow (2), shiftLeft);
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "0,1,2");
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);
}

TEST_F (ListRows, TrackMenuEnablingFollowsTheTable)
{
    addGroup (4, 0b0111);   // rows 0..2 processed, row 3 not
    auto& table = trackList->getTable();
    // Sets the table selection without notification, so the workspace's selected track is
    // untouched.
    auto select = [&table] (const std::vector<int>& rows) {
        juce::SparseSet<int> set;
        for (auto r : rows)
            set.addRange ({ r, r + 1 });
        table.setSelectedRows (set, juce::dontSendNotification);
    };

    // Also shows that menus for processed and unprocessed rows share this layout.
    EXPECT_EQ (menuTexts (trackRow (0).createMenu()),
               "Copy To New Group|-|Copy Track Settings|Paste Track Settings|-|Export Selected Tracks|Show in File Manager");

    // Across the cases, item 1 is on in every case and item 5 is on only with exactly one selected
    // row. Item 3 also needs a filled clipboard. Items 2 and 3 go off for multi-row selections,
    // and items 2, 3 and 4 go off whenever the clicked row is the unprocessed row 3.
    struct Case { std::vector<int> selection; int row; bool copied; std::map<int, bool> expected; };
    const std::vector<Case> cases {
        { { 1 },    1, false, { { 1, true }, { 2, true },  { 3, false }, { 4, true },  { 5, true } } },
        { { 1 },    1, true,  { { 1, true }, { 2, true },  { 3, true },  { 4, true },  { 5, true } } },
        { { 1, 2 }, 1, true,  { { 1, true }, { 2, false }, { 3, false }, { 4, true },  { 5, false } } },
        { { 0, 2 }, 1, true,  { { 1, true }, { 2, false }, { 3, false }, { 4, true },  { 5, false } } },
        { {},       0, true,  { { 1, true }, { 2, true },  { 3, true },  { 4, true },  { 5, false } } },
        { { 3 },    3, true,  { { 1, true }, { 2, false }, { 3, false }, { 4, false }, { 5, true } } },
        { { 0 },    3, true,  { { 1, true }, { 2, false }, { 3, false }, { 4, false }, { 5, true } } },
    };

    for (auto& c : cases)
    {
        select (c.selection);
        // The clipboard belongs to the class, not to a row, so it is emptied before each case to
        // keep a previous copy from enabling paste.
        TamberonTableTrackCustomComponent::getClipboard() = {};
        if (c.copied)
            TamberonTableTrackCustomComponent::getClipboard() = { 1.0f, 0.5f };
        EXPECT_EQ (enabledItems (trackRow (c.row).createMenu()), c.expected)
            << describe (table.getSelectedRows()) << " row " << c.row << " copied " << c.copied;
    }
}

TEST_F (ListRows, CopyThenPasteKeepsBypassAndSelectsTheTrack)
{
    auto& group = addGroup (3, 0b111);
    // Track 0 gets 2.5 and 0.3 with bypass off; track 2 gets 1.0 and 0.9 with bypass on. Clearing
    // the flush flag lets the test see that paste sets it again.
    group.getTrackAtIndex (0)->setKnobs (2.5f, 0.3f, false);
    group.getTrackAtIndex (2)->setKnobs (1.0f, 0.9f, true);
    group.setNeedsFlush (false);

    // Paste starts disabled because SetUp empties the clipboard.
    EXPECT_FALSE (enabledItems (trackRow (2).createMenu())[TamberonTableTrackCustomComponent::pasteSettingsItem]);
    trackRow (0).menuItemChosen (TamberonTableTrackCustomComponent::copySettingsItem);
    EXPECT_FLOAT_EQ (TamberonTableTrackCustomComponent::getClipboard().mainKnobCB, 2.5f);

    // With nothing selected, paste goes to the clicked row 2. It takes both knob values from track
    // 0 but keeps track 2's own bypass, selects track 2, marks the group for flushing and moves
    // the focus slider to 2.5.
    trackList->getTable().setSelectedRows ({}, juce::dontSendNotification);
    trackRow (2).menuItemChosen (TamberonTableTrackCustomComponent::pasteSettingsItem);

    float focusValue = 0.0f, fineValue = 0.0f;
    bool bypassValue = false;
    group.getTrackAtIndex (2)->getKnobs (&focusValue, &fineValue, &bypassValue);
    EXPECT_FLOAT_EQ (focusValue, 2.5f);
    EXPECT_FLOAT_EQ (fineValue, 0.3f);
    EXPECT_TRUE (bypassValue);
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);
    EXPECT_TRUE (group.needsFlush());
    EXPECT_FLOAT_EQ ((float) focus.getValue(), 2.5f);
}

TEST_F (ListRows, ExportButtonShowsOnlyOnASelectedProcessedRow)
{
    auto& group = addGroup (3, 0b011);
    // The name width is 130 when the export button shows and 156 when it does not, so the button
    // takes 26 pixels from the name.
    struct Case { int selectedRow; int row; bool visible; int nameWidth; };
    const Case cases[] {
        { 0, 0, true, 130 },
        { 0, 1, false, 156 },    // processed, not selected
        { 2, 2, false, 156 },    // selected, not processed
        { 1, 1, true, 130 },
    };

    for (auto& c : cases)
    {
        workspace->selectGroup (&group, c.selectedRow, true);
        trackList->refreshAll();
        EXPECT_EQ (trackRow (c.row).exportButton.isVisible(), c.visible) << "selected " << c.selectedRow << " row " << c.row;
        EXPECT_EQ (trackRow (c.row).getNameWidth(), c.nameWidth);
    }
}

TEST_F (ListRows, ShowInFileManagerStartsXdgOpenWithTheFolder)
{
    // The folder name contains shell syntax. The command having exactly two entries and no file x
    // appearing show that the path is passed as one argument.
    auto folder = sourceFolder.getChildFile ("take $(touch x)");
    ASSERT_TRUE (folder.createDirectory());
    auto& group = addGroup (0);
    auto source = folder.getChildFile ("kick.wav");
    ASSERT_TRUE (source.replaceWithText ("x"));
    GroupTestSupport::importTrack (group, source.getFullPathName(), 20000, false, 3);
    // gone.wav is never written, so row 1 exercises the missing-file path.
    GroupTestSupport::importTrack (group, folder.getChildFile ("gone.wav").getFullPathName(), 20000, false, 4);
    refresh();

    trackList->getTable().selectRow (0);
    trackRow (0).menuItemChosen (TamberonTableTrackCustomComponent::showInFileManagerItem);
    ASSERT_EQ (startedCommands.size(), 1u);
    EXPECT_EQ (startedCommands[0].joinIntoString ("|"), "xdg-open|" + folder.getFullPathName());
    EXPECT_EQ (startedCommands[0].size(), 2);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());

    // For the missing file, no command starts and one question dialog reports it.
    trackList->getTable().selectRow (1);
    trackRow (1).menuItemChosen (TamberonTableTrackCustomComponent::showInFileManagerItem);
    EXPECT_EQ (startedCommands.size(), 1u);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "File does not exist!");
}

TEST_F (ListRows, RenameKeepsTheTypedNameOnReturnAndFocusLossAndTheOldOneOnEscapeAndEmptyText)
{
    auto& group = addGroup (1);
    auto& row = groupRow (0);
    const auto original = group.getDescription();

    // On no screen the field opens at once (on one it waits for its window to hold the keys).
    row.menuItemChosen (TamberonTableGroupCustomComponent::renameItem);
    EXPECT_TRUE (row.renaming);
    EXPECT_TRUE (row.renameEditor.isVisible());
    EXPECT_EQ (row.renameEditor.getText(), original);

    // Escape discards the typed text: the group's description, the row's cached description and
    // the flush flag all stay unchanged.
    row.renameEditor.setText ("Escaped");
    row.textEditorEscapeKeyPressed (row.renameEditor);
    EXPECT_FALSE (row.renaming);
    EXPECT_FALSE (row.renameEditor.isVisible());
    EXPECT_EQ (group.getDescription(), original);
    EXPECT_EQ (groupRow (0).description, original);
    EXPECT_FALSE (group.needsFlush());

    // startRenaming reopens the field directly. Return commits the name and marks the group for
    // flushing.
    row.startRenaming();
    row.renameEditor.setText ("Returned");
    row.textEditorReturnKeyPressed (row.renameEditor);
    EXPECT_EQ (group.getDescription(), "Returned");
    EXPECT_TRUE (group.needsFlush());

    row.startRenaming();
    row.renameEditor.setText ("Lost focus");
    // Losing focus commits the text just as return does.
    row.textEditorFocusLost (row.renameEditor);
    EXPECT_EQ (group.getDescription(), "Lost focus");

    row.startRenaming();
    // An empty name is ignored, and the previous description stays both on the group and in the
    // row.
    row.renameEditor.setText ("");
    row.textEditorReturnKeyPressed (row.renameEditor);
    EXPECT_EQ (group.getDescription(), "Lost focus");
    EXPECT_EQ (groupRow (0).description, "Lost focus");
}

TEST_F (ListRows, GroupRowMenuDuplicatesAndCloses)
{
    addGroup (2);
    EXPECT_EQ (menuTexts (groupRow (0).createMenu()), "Rename|Duplicate|Close");

    // Duplicating adds a second group with the same two tracks and selects it.
    groupRow (0).menuItemChosen (TamberonTableGroupCustomComponent::duplicateItem);
    ASSERT_EQ (workspace->getNumberOfGroups(), 2);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 1);
    EXPECT_EQ (workspace->getGroup (1)->getNumberOfViewableTracks(), 2);

    groupList->refreshAll();
    dialogs.answers = { 0 };   // Cancel
    // Close asks one question first, and the scripted answer keeps both groups.
    groupRow (1).menuItemChosen (TamberonTableGroupCustomComponent::closeItem);
    EXPECT_EQ (workspace->getNumberOfGroups(), 2);
    EXPECT_EQ (dialogs.questions.size(), 1u);
}

TEST_F (ListRows, ADuplicateThatFailsIsNamedWithItsReason)
{
    auto& group = addGroup (2, 0, "kit");
    const juce::File file (group.getFilename());
    // Moving the group file away makes the duplicate fail. It is moved back straight after the
    // attempt, before any assertion can end the test.
    const auto moved = file.getSiblingFile ("moved-away");
    ASSERT_TRUE (file.moveFileTo (moved));

    groupRow (0).menuItemChosen (TamberonTableGroupCustomComponent::duplicateItem);
    moved.moveFileTo (file);

    EXPECT_EQ (workspace->getNumberOfGroups(), 1);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Warning");
    // The message names the group, the first track that failed (kit0.wav) and the missing group
    // file.
    EXPECT_EQ (dialogs.questions[0].message, "The group " + group.getDescription() + " could not be duplicated: the track "
                                                 + sourceFolder.getChildFile ("kit0.wav").getFullPathName()
                                                 + " could not be copied (its group file " + file.getFullPathName() + " is missing).");
}

TEST_F (ListRows, CopyToNewGroupCopiesTheSelectedTracks)
{
    auto& source = addGroup (4, 0, "kit");
    juce::SparseSet<int> rows;
    // The range {1, 3} is half-open, so rows 1 and 2 are selected and kit1 and kit2 are copied.
    rows.addRange ({ 1, 3 });
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    // The action uses the table's selection, not the clicked row 0.
    trackRow (0).menuItemChosen (TamberonTableTrackCustomComponent::copyToNewGroupItem);
    ASSERT_EQ (workspace->getNumberOfGroups(), 2);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 1);
    auto copy = workspace->getGroup (1);
    ASSERT_EQ (copy->getNumberOfViewableTracks(), 2);
    EXPECT_TRUE (copy->getFilenameForTrack (0).endsWith ("kit1.wav"));
    EXPECT_TRUE (copy->getFilenameForTrack (1).endsWith ("kit2.wav"));
    EXPECT_EQ (source.getNumberOfViewableTracks(), 4);

    // With nothing selected the new group stays empty.
    workspace->selectGroup (0, false);
    refresh();
    trackList->getTable().setSelectedRows ({}, juce::dontSendNotification);
    trackRow (0).menuItemChosen (TamberonTableTrackCustomComponent::copyToNewGroupItem);
    ASSERT_EQ (workspace->getNumberOfGroups(), 3);
    EXPECT_EQ (workspace->getGroup (2)->getNumberOfTracks(), 0);
}

TEST_F (ListRows, ADragOnAnUnselectedRowFirstSelectsIt)
{
    addGroup (4);
    auto& row = trackRow (2);
    // A drag starting on an unselected row selects it, anchors it and makes it the workspace's
    // selected track.
    row.mouseDrag (mouseEvent (row, left, 1, true));
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2");
    EXPECT_EQ (trackList->anchorRow, 2);
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);

    addGroup (1);
    addGroup (1);
    // The same holds for group rows: dragging group 0 selects it even though the last added group
    // was selected.
    groupRow (0).mouseDrag (mouseEvent (groupRow (0), left, 1, true));
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);
    EXPECT_EQ (groupList->anchorRow, 0);
}

TEST_F (ListRows, RightClickOnARowWithoutATrackShowsNoMenu)
{
    addGroup (2);
    // The widget is fetched before the track is removed, so it still exists while its row has no
    // track, and its menu comes back empty.
    auto& row = trackRow (1);
    workspace->getSelectedGroup()->removeTrack (1);
    EXPECT_EQ (row.createMenu().getNumItems(), 0);
}

TEST_F (ListRows, AGroupRowsTipNamesItsGroupFileOnceItHasOne)
{
    auto& group = addGroup (1);
    group.setDescription ("Drum kit, take 3 with a long name");
    refresh();
    EXPECT_EQ (groupRow (0).getTooltip(), "Drum kit, take 3 with a long name");   // a scratch file only

    // Saved (or analysed from a saved file): the user's file.
    group.setTBGOriginFilename ("/home/someone/Takes/kit.tbg");
    EXPECT_EQ (groupRow (0).getTooltip(), "/home/someone/Takes/kit.tbg");
    // Once a file name is set, it replaces the origin name in the tip.
    group.setFilename ("/home/someone/Takes/kit 2.tbg");
    EXPECT_EQ (groupRow (0).getTooltip(), "/home/someone/Takes/kit 2.tbg");
}

TEST_F (ListRows, ADescriptionInOtherBytesIsKeptUntilEditedAndATypedOneIsCutToTheFileWithAWord)
{
    // As a group file written by another program holds it: an overlong zero.
    auto& group = addGroup (1);
    group.setDescription (TamberonText::fromBytes ("G\xc0\x80up-1"));
    group.setNeedsFlush (false);
    refresh();
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    // Shown readably; taken back unchanged, it keeps its bytes.
    auto& row = groupRow (0);
    row.startRenaming();
    // The editor shows replacement characters where the stored bytes cannot be read.
    EXPECT_EQ (row.renameEditor.getText(), "G" + replacement + replacement + "up-1");
    // Returning the text unchanged keeps the original bytes and does not mark the group for
    // flushing.
    row.textEditorReturnKeyPressed (row.renameEditor);
    EXPECT_EQ (TamberonText::toBytes (group.getDescription()), "G\xc0\x80up-1");
    EXPECT_FALSE (group.needsFlush());

    // Typed longer than a group file holds (8194 bytes of UTF-8): cut at a character's end, and said.
    groupRow (0).startRenaming();
    groupRow (0).renameEditor.setText (juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 4097));
    groupRow (0).textEditorReturnKeyPressed (groupRow (0).renameEditor);

    // The kept text is 4096 two-byte characters, 8192 bytes, so no character is split. A question
    // dialog then reports the shortening.
    std::string expected;
    for (int i = 0; i < 4096; ++i)
        expected += "\xc3\xa9";

    EXPECT_EQ (TamberonText::toBytes (group.getDescription()), expected);
    EXPECT_TRUE (group.needsFlush());
    ASSERT_FALSE (dialogs.questions.empty());
    EXPECT_TRUE (dialogs.questions.back().message.contains ("shortened")) << dialogs.questions.back().message;
}
