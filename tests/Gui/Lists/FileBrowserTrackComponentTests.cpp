// The track list against a real workspace and group model.
#include "ListsFixture.h"
#include "Util/TamberonFileNames.h"
#include "PendingMessages.h"

using namespace ListsTest;

namespace
{
    // The tests need nothing beyond ListsTestBase, which supplies the workspace, the track list,
    // the scripted dialogs and the row helpers.
    class TrackList : public ListsTestBase {};

    // Counts the change messages a group broadcasts, so a test can prove that a refresh sends none
    // back.
    struct ChangeCounter : public juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
    };
}

TEST_F (TrackList, RowNamesCarryTheChannelSuffix)
{
    auto& group = addGroup (0);
    // Each case gives the imported file, the channel count of its source, the channel it stands
    // for and the name the row should show.
    struct Case { const char* file; int sourceChannels, channel; const char* shown; };
    const Case cases[] {
        { "kit.wav", 2, 1, "kit_L.wav" },
        { "kit.wav", 2, 2, "kit_R.wav" },
        { "mono.wav", 1, 1, "mono.wav" },
        { "a.b.wav", 2, 2, "a.b_R.wav" },
    };

    for (auto& c : cases)
    {
        auto* track = GroupTestSupport::importTrack (group, sourceFolder.getChildFile (c.file).getFullPathName(), 20000, false, 7);
        ASSERT_NE (track, nullptr);
        // The header is changed after import so that each track stands for one channel of a source
        // with the given channel count.
        track->header.sourceChannels = c.sourceChannels;
        track->header.channel = c.channel;
    }

    refresh();
    ASSERT_EQ (trackList->getNumRows(), 4);

    for (int row = 0; row < 4; ++row)
    {
        // nameOf reduces the row name to a file name. The suffix goes before the last dot only, so
        // a.b.wav becomes a.b_R.wav.
        EXPECT_EQ (TamberonFileNames::nameOf (trackRow (row).name), juce::String (cases[row].shown));
        // The tip is the full path of the source file, which the row does not show.
        EXPECT_EQ (trackRow (row).getTooltip(), sourceFolder.getChildFile (cases[row].file).getFullPathName());
        EXPECT_EQ (trackRow (row).row, row);
    }
}

TEST_F (TrackList, RowsFollowTheSelectedGroupAndLeaveDeletedTracksOut)
{
    EXPECT_EQ (trackList->getNumRows(), 0);
    // With no group shown, a row lookup gives -1 and isTrackProcessed gives false instead of
    // failing.
    EXPECT_EQ (trackList->rowToChannelIndex (0), -1);
    EXPECT_FALSE (trackList->isTrackProcessed (0));

    // With the mask 0b010, row 1 reads as processed and row 0 does not.
    auto& group = addGroup (3, 0b010);
    EXPECT_EQ (trackList->getNumRows(), 3);
    EXPECT_FALSE (trackList->isTrackProcessed (0));
    EXPECT_TRUE (trackList->isTrackProcessed (1));
    EXPECT_EQ (trackList->rowToChannelIndex (3), -1);

    // The removed track stays in the group marked deleted, and the rows skip it, so row 0 now maps
    // to channel index 1, the processed track.
    group.removeTrack (0);
    refresh();
    EXPECT_EQ (trackList->getNumRows(), 2);
    EXPECT_EQ (trackList->rowToChannelIndex (0), 1);
    EXPECT_TRUE (trackList->isTrackProcessed (0));
}

TEST_F (TrackList, DeletingRowsOneAndThreeOfFiveSelectsRowOne)
{
    auto& group = addGroup (5);
    juce::SparseSet<int> rows;
    // The ranges are half-open, so rows 1 and 3 of five are selected. deleteKeyPressed gets the
    // row on which the key was pressed.
    rows.addRange ({ 1, 2 });
    rows.addRange ({ 3, 4 });
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    dialogs.answers.push_back (1);   // "Remove"
    trackList->deleteKeyPressed (3);

    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Warning");
    // The question counts the selected rows, and the answer 1 chooses Remove.
    EXPECT_EQ (dialogs.questions[0].message, "Remove 2 track(s) from the group?");
    EXPECT_EQ (dialogs.questions[0].buttons, juce::StringArray ({ "Remove", "Cancel" }));
    EXPECT_TRUE (group.getTrackAtIndex (1)->isDeleted());
    EXPECT_TRUE (group.getTrackAtIndex (3)->isDeleted());
    EXPECT_EQ (trackList->getNumRows(), 3);
    // Deleted tracks stay in the group, so track indices keep their places while the rows close
    // up: rows 0, 1 and 2 now show tracks 0, 2 and 4.
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "1");
    // Row 1 now shows the former row 2, which is the selected track.
    EXPECT_EQ (group.getTrackIndexFromFileBrowserIndex (1), 2);
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);
}

TEST_F (TrackList, DeleteAsksFirstAndCancelKeepsTheTracksAndTheSelection)
{
    auto& group = addGroup (4);
    group.setNeedsFlush (false);
    juce::SparseSet<int> rows;
    rows.addRange ({ 2, 3 });
    trackList->getTable().setSelectedRows (rows, juce::sendNotification);
    ASSERT_EQ (workspace->getSelectedTrackIndex(), 2);

    dialogs.answers.push_back (0);     // "Cancel"
    trackList->deleteKeyPressed (2);
    // The second press asks again, but no scripted answer is left, so the question closes
    // unanswered and must keep everything as Cancel does.
    trackList->deleteKeyPressed (2);   // the question closed without an answer

    ASSERT_EQ (dialogs.questions.size(), 2u);
    EXPECT_EQ (dialogs.questions[1].message, "Remove 1 track(s) from the group?");
    EXPECT_EQ (group.getNumberOfViewableTracks(), 4);
    EXPECT_FALSE (group.hasDeletedFiles());
    // needsFlush was cleared before, so it staying false shows that Cancel marks nothing as
    // unsaved.
    EXPECT_FALSE (group.needsFlush());
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2");
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);
}

TEST_F (TrackList, DeletingTheLastTwoRowsSelectsTheNewLastRow)
{
    addGroup (5);
    juce::SparseSet<int> rows;
    // The range {3, 5} selects rows 3 and 4, the last two of five.
    rows.addRange ({ 3, 5 });
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);

    dialogs.answers.push_back (1);
    trackList->deleteKeyPressed (4);

    EXPECT_EQ (trackList->getNumRows(), 3);
    // Three rows remain, so the selection moves to row 2, the new last row, which shows track 2.
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2");
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 2);
}

TEST_F (TrackList, TheComboChangesTheTypeOnlyWhenItDiffers)
{
    auto& group = addGroup (3);
    // The flag is cleared and pending messages are dispatched before the counter is attached, so
    // the counter sees only what happens afterwards.
    group.setGroupHasChanged (false);
    auto& combo = trackRow (1).drumTypeCombo;
    EXPECT_EQ (combo.row, 1);
    EXPECT_EQ (combo.getSelectedId(), (int) DrumType::snare);
    TestSupport::dispatchPendingMessages();
    ChangeCounter changes;
    group.addChangeListener (&changes);

    // Reporting the type the combo already shows must leave the group neither changed nor in need
    // of a flush.
    combo.setSelectedId ((int) DrumType::snare, juce::dontSendNotification);
    trackList->comboBoxChanged (&combo);
    EXPECT_FALSE (group.hasGroupChanged());
    EXPECT_FALSE (group.needsFlush());

    // A different type is stored on track 1 only, and it marks the group both changed and in need
    // of a flush.
    combo.setSelectedId ((int) DrumType::hiHat, juce::dontSendNotification);
    trackList->comboBoxChanged (&combo);
    EXPECT_EQ (group.getDrumTypeForTrack (1), DrumType::hiHat);
    EXPECT_EQ (group.getDrumTypeForTrack (0), DrumType::snare);
    EXPECT_TRUE (group.hasGroupChanged());
    EXPECT_TRUE (group.needsFlush());

    // A refresh shows the new type without reporting it back as a change.
    trackList->refreshAll();
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (trackRow (1).drumTypeCombo.getSelectedId(), (int) DrumType::hiHat);
    // The refresh puts hiHat into the combo from the model, and the group broadcasts no change for
    // it.
    EXPECT_EQ (changes.count, 0);
    group.removeChangeListener (&changes);
}

TEST_F (TrackList, RefreshCollapsesTheSelectionToThePlayedTrack)
{
    auto& group = addGroup (5);
    // Track 3 becomes the played track, the one the selection is measured against below.
    workspace->selectGroup (&group, 3, false);

    // A selection whose first row is not the played track's collapses to it.
    juce::SparseSet<int> rows;
    // {1, 3} selects rows 1 and 2. Row 3 is not its first row, so refreshAll collapses the
    // selection to row 3 alone.
    rows.addRange ({ 1, 3 });
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);
    trackList->refreshAll();
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "3");

    // A multi-row selection that starts at the played track's row survives.
    rows.clear();
    rows.addRange ({ 3, 5 });
    trackList->getTable().setSelectedRows (rows, juce::dontSendNotification);
    trackList->refreshAll();
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "3,4");

    // Nothing selected: the played track's row.
    trackList->getTable().setSelectedRows ({}, juce::dontSendNotification);
    trackList->refreshAll();
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "3");
}

TEST_F (TrackList, TheListScrollsToShowTheSelectedTrackWheneverTheSelectionMoves)
{
    auto& table = trackList->getTable();
    // Unlike the group list's check, this one allows other rows to be selected as well.
    auto rowShownSelected = [&] (int row)
    {
        const auto* viewport = table.getViewport();
        return table.isRowSelected (row) && viewport->getBounds().contains (table.getRowPosition (row, true));
    };

    auto& first = addGroup (11);
    ASSERT_LT (trackList->getHeight() / table.getRowHeight(), 11) << "the rows do not all fit";

    // The next-track button down to the last row and the previous-track button back up.
    for (int step = 1; step <= 10; ++step)
    {
        workspace->selectNextTrack();
        trackList->refreshAll();
        EXPECT_TRUE (rowShownSelected (step)) << "next to row " << step;
    }

    for (int step = 9; step >= 0; --step)
    {
        workspace->selectPreviousTrack();
        trackList->refreshAll();
        EXPECT_TRUE (rowShownSelected (step)) << "previous to row " << step;
    }

    // Another group shown and then this one again: its selected track's row is in view.
    workspace->selectGroup (&first, 10, true);
    trackList->refreshAll();
    ASSERT_TRUE (rowShownSelected (10));
    // The added group is shown with its row 0 selected and in view. Switching back must then
    // scroll to row 10 of the first group again.
    addGroup (11, 0, "other");
    EXPECT_TRUE (rowShownSelected (0));
    workspace->selectGroup (0, false);
    trackList->refreshAll();
    EXPECT_TRUE (rowShownSelected (10)) << "back to the first group";

    // A refresh that moves nothing leaves the list where the user scrolled it.
    table.getViewport()->setViewPosition (0, 0);
    trackList->refreshAll();
    EXPECT_EQ (table.getViewport()->getViewPositionY(), 0);
}

TEST_F (TrackList, SelectingRowsSelectsTheFirstRowsTrack)
{
    auto& group = addGroup (6);
    juce::SparseSet<int> rows;
    rows.addRange ({ 3, 6 });
    // {3, 6} selects rows 3 to 5, and the workspace track follows the first of those rows.
    trackList->getTable().setSelectedRows (rows, juce::sendNotification);
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 3);

    // Emptying the selection (a Ctrl-click on the only selected row) leaves the selected track as it
    // is and shows its row selected again; track 0, deleted here, is never selected.
    group.removeTrack (0);
    trackList->refreshAll();
    rows.clear();
    // Once track 0 is removed, row 2 shows track 3, so selecting row 2 keeps track 3 as the
    // selected track.
    rows.addRange ({ 2, 3 });
    trackList->getTable().setSelectedRows (rows, juce::sendNotification);
    ASSERT_EQ (workspace->getSelectedTrackIndex(), 3);

    // An empty selection is filled again with the row of the selected track, and the workspace
    // track stays the same.
    trackList->getTable().setSelectedRows ({}, juce::sendNotification);
    EXPECT_EQ (workspace->getSelectedTrackIndex(), 3);
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2");
    EXPECT_FALSE (group.getSelectedTrack()->isDeleted());
}

TEST_F (TrackList, TheEmptyAreaOffersNewAndOpenGroupAndADoubleClickMakesAGroup)
{
    addGroup (2);
    auto menu = trackList->createEmptyAreaMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        items.add (it.getItem().text);
        EXPECT_TRUE (it.getItem().isEnabled);
    }
    EXPECT_EQ (items.joinIntoString ("|"), "New Group|Open Group");

    // Item 2 and the dismissed menu come first, then the double-click. Only 17 and 16 are
    // recorded, so choosing 0 invokes nothing.
    trackList->emptyAreaMenuItemChosen (2);
    trackList->emptyAreaMenuItemChosen (0);   // dismissed
    trackList->mouseDoubleClick (mouseEvent (trackList->getTable(), left, 2));
    EXPECT_TRUE (runUntil ([this] { return recorder.invoked.size() >= 2; }));
    EXPECT_EQ (recorder.invoked, juce::Array<int> ({ 17, 16 }));
}
