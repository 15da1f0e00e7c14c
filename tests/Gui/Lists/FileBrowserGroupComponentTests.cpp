// The group list against a real workspace: selection, closing with Delete, the empty area.
#include "ListsFixture.h"

using namespace ListsTest;

namespace
{
    // The tests need nothing beyond ListsTestBase, which supplies the workspace, the group list,
    // the scripted dialogs and helpers such as addGroup and groupRow.
    class GroupList : public ListsTestBase {};
}

TEST_F (GroupList, RowsAndHighlightFollowTheWorkspace)
{
    // Each added group becomes the selected one, so after three groups the highlight is on row 2.
    addGroup (1);
    addGroup (1);
    addGroup (1);
    ASSERT_EQ (groupList->getNumRows(), 3);
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "2");
    EXPECT_TRUE (groupRow (2).selected);
    EXPECT_FALSE (groupRow (0).selected);

    // After each change to the workspace, refreshAll is called so that the rows are rebuilt before
    // they are checked.
    workspace->selectGroup (0, false);
    groupList->refreshAll();
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "0");
    EXPECT_TRUE (groupRow (0).selected);
    EXPECT_FALSE (groupRow (2).selected);
    EXPECT_EQ (groupRow (1).description, workspace->getGroup (1)->getDescription());
    EXPECT_EQ (groupRow (1).row, 1);

    // Selecting a row selects its group.
    groupList->getTable().selectRow (1);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 1);
}

TEST_F (GroupList, TheListScrollsToShowTheSelectedGroupWheneverItChangesAQuestionsGroupToo)
{
    auto& table = groupList->getTable();
    // A row counts as shown only if it is the single selected row and its position, taken relative
    // to the table, lies inside the viewport's bounds.
    auto rowShownSelected = [&] (int row)
    {
        const auto* viewport = table.getViewport();
        return table.isRowSelected (row) && table.getNumSelectedRows() == 1
               && viewport->getBounds().contains (table.getRowPosition (row, true));
    };

    for (int i = 0; i < 11; ++i)
        addGroup (1, 0, "g" + juce::String (i) + "-");

    // The scrolling checks mean something only if eleven rows are more than the list's height can
    // hold.
    ASSERT_LT (groupList->getHeight() / table.getRowHeight(), 11) << "the rows do not all fit";
    EXPECT_TRUE (rowShownSelected (10)) << "the last group added";

    workspace->selectGroup (0, false);
    groupList->refreshAll();
    EXPECT_TRUE (rowShownSelected (0));

    workspace->selectGroup (10, false);
    groupList->refreshAll();
    ASSERT_TRUE (rowShownSelected (10));

    // A refresh that changes nothing leaves the list where the user scrolled it.
    table.getViewport()->setViewPosition (0, 0);
    // The view was moved to the top while row 10 stays selected, and a refresh with the same
    // selection must not scroll back to row 10.
    groupList->refreshAll();
    EXPECT_EQ (table.getViewport()->getViewPositionY(), 0);

    // Closing every group asks about each one (none has a file of its own yet), the last first:
    // while the question is open, the row of the group asked about is the selected one, in view; a
    // Cancel brings the selection before back, in view again.
    workspace->selectGroup (0, false);
    groupList->refreshAll();
    ASSERT_TRUE (rowShownSelected (0));
    int askedRow = -1;
    bool askedRowShown = false;
    // This runs while the scripted question is open, so the list is sampled in the middle of the
    // question: it is refreshed, and the row of the group being asked about is recorded.
    dialogs.whileNextQuestionIsOpen = [&]
    {
        groupList->refreshAll();
        askedRow = workspace->indexOfGroup (workspace->getGroupAskedAbout().get());
        askedRowShown = rowShownSelected (askedRow);
    };
    // Answer 0 is Cancel, so removeAllGroups stops after the first question, returns false and
    // keeps all eleven groups.
    dialogs.answers = { 0 };

    EXPECT_FALSE (workspace->removeAllGroups());
    ASSERT_EQ (dialogs.questions.size(), 1u);
    // The last group, row 10, is asked about first.
    EXPECT_EQ (askedRow, 10);
    EXPECT_TRUE (askedRowShown) << "the row of the group asked about";
    groupList->refreshAll();
    EXPECT_EQ (workspace->getNumberOfGroups(), 11);
    EXPECT_TRUE (rowShownSelected (0)) << "the selection before the question";
}

TEST_F (GroupList, DeleteAsksBeforeClosingAnUnsavedGroup)
{
    auto& first = addGroup (1, 0, "a");
    addGroup (1, 0, "b");
    const auto firstFile = juce::File (first.getFilename());
    ASSERT_TRUE (firstFile.existsAsFile());

    // Cancel: the group and its file stay.
    groupList->setSelectedRow (0, juce::sendNotification);
    // The scripted answers are button results: 0 is Cancel, 1 is Yes and 2 is No, as the three
    // steps of this test show.
    dialogs.answers = { 0 };
    groupList->deleteKeyPressed (0);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Warning");
    EXPECT_EQ (workspace->getNumberOfGroups(), 2);
    EXPECT_TRUE (firstFile.existsAsFile());

    // No: closed without saving.
    groupList->setSelectedRow (0, juce::sendNotification);
    dialogs.answers = { 2 };
    groupList->deleteKeyPressed (0);
    EXPECT_EQ (dialogs.questions.size(), 2u);
    EXPECT_EQ (workspace->getNumberOfGroups(), 1);
    // Once row 0 is closed, the remaining group moves up to row 0 and becomes the selected one in
    // both the list and the workspace.
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "0");
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);

    // Yes: saved into the chosen file, then closed.
    const auto saved = GroupTestSupport::makeTempFolder ("saved").getChildFile ("Kit.tbg");
    groupList->setSelectedRow (0, juce::sendNotification);
    dialogs.answers = { 1 };
    // Yes leads to a save dialog, and the scripted dialog returns this file as the chosen target.
    dialogs.filesToSave = { saved };
    groupList->deleteKeyPressed (0);
    EXPECT_EQ (dialogs.questions.size(), 3u);
    EXPECT_EQ (workspace->getNumberOfGroups(), 0);
    EXPECT_TRUE (saved.existsAsFile());
}

TEST_F (GroupList, DeleteStopsAtTheFirstCancel)
{
    addGroup (1, 0, "a");
    addGroup (1, 0, "b");
    addGroup (1, 0, "c");
    juce::SparseSet<int> rows;
    // Each range is half-open, so rows 0 and 2 are selected and row 1 is left out.
    rows.addRange ({ 0, 1 });
    rows.addRange ({ 2, 3 });
    groupList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    // Row 2 is asked first and closed ("No"), then row 0 is kept ("Cancel").
    dialogs.answers = { 2, 0 };
    // The selected rows are asked about from the bottom up. No closes c, and then the Cancel on
    // row 0 ends the loop, so a and b remain.
    groupList->deleteKeyPressed (2);
    EXPECT_EQ (dialogs.questions.size(), 2u);
    EXPECT_EQ (workspace->getNumberOfGroups(), 2);
}

TEST_F (GroupList, DeleteClosesSavedGroupsWithoutAQuestion)
{
    addGroup (0);
    addGroup (0);
    addGroup (0);
    juce::SparseSet<int> rows;
    rows.addRange ({ 0, 1 });
    rows.addRange ({ 2, 3 });
    groupList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    // Groups made with addGroup (0) close without any question, so rows 0 and 2 both go. The group
    // left over becomes row 0 and is selected.
    groupList->deleteKeyPressed (2);
    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_EQ (workspace->getNumberOfGroups(), 1);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 0);
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "0");
}

TEST_F (GroupList, RenamingStoresTheDescriptionAndMarksTheGroupUnsaved)
{
    auto& group = addGroup (1);
    group.setNeedsFlush (false);

    // The row index picks the group, and the text becomes its description; rows that do not exist,
    // here 5 and -1, change nothing.
    groupList->propagateMessageRenameTrack (0, "Overheads");
    EXPECT_EQ (group.getDescription(), "Overheads");
    EXPECT_TRUE (group.needsFlush());

    groupList->propagateMessageRenameTrack (5, "Nothing");   // no such row
    groupList->propagateMessageRenameTrack (-1, "Nothing");
    EXPECT_EQ (group.getDescription(), "Overheads");
}

TEST_F (GroupList, TheEmptyAreaOffersNewAndOpenGroup)
{
    auto menu = groupList->createEmptyAreaMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().text + ":" + juce::String (it.getItem().itemID));
    EXPECT_EQ (items.joinIntoString ("|"), "New Group:1|Open Group:2");

    // Menu item 1, the double-click on the empty table and menu item 2 each post a command. The
    // commands arrive asynchronously, so runUntil waits until three are recorded.
    groupList->emptyAreaMenuItemChosen (1);
    groupList->mouseDoubleClick (mouseEvent (groupList->getTable(), left, 2));
    groupList->emptyAreaMenuItemChosen (2);
    EXPECT_TRUE (runUntil ([this] { return recorder.invoked.size() >= 3; }));
    EXPECT_EQ (recorder.invoked, juce::Array<int> ({ 16, 16, 17 }));
}
