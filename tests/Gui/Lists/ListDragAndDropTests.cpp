// Dragging rows: reordering groups and tracks, copying tracks into groups, refused payloads.
#include "ListsFixture.h"

using namespace ListsTest;

namespace
{
    // Fixture for dragging rows. It builds payloads directly instead of running a real drag, so
    // each test calls isInterestedInDragSource, itemDragMove, itemDropped and itemDragExit by
    // hand.
    class ListDragAndDrop : public ListsTestBase
    {
    protected:
        using SourceDetails = juce::DragAndDropTarget::SourceDetails;

        // Builds a drag description from row numbers, the source list, whether the rows are
        // tracks, and a drop height y at x 20. The tests pass multiples of 42 for y, and the
        // expected insert index equals the multiplier, so 3 * 42 gives 3.
        SourceDetails payload (std::initializer_list<int> rows, juce::Component* sourceList, bool trackRows, int y)
        {
            juce::SparseSet<int> set;
            // Each row becomes a one-wide range, so {0, 1} yields a set holding rows 0 and 1.
            for (auto r : rows)
                set.addRange ({ r, r + 1 });
            // The payload records the workspace's currently selected group, so the group whose
            // rows are dragged must be selected before this is called.
            juce::var description (new TamberonDragDetails (set, workspace->getSelectedGroup(), sourceList, trackRows));
            return SourceDetails (description, sourceList, { 20, y });
        }

        // Writes the current order as indices into original, so "2,0,1,3" means the group added
        // third is now first. A group missing from original would show as -1.
        juce::String groupOrder (const juce::Array<Group*>& original)
        {
            juce::StringArray items;
            for (int i = 0; i < workspace->getNumberOfGroups(); ++i)
                items.add (juce::String (original.indexOf (workspace->getGroup (i).get())));
            return items.joinIntoString (",");
        }
    };
}

TEST_F (ListDragAndDrop, GroupsZeroAndOneOfFourDroppedAtThree)
{
    juce::Array<Group*> original;
    for (int i = 0; i < 4; ++i)
        original.add (&addGroup (1));

    // The second group is the selected one: it stays selected after the move.
    workspace->selectGroup (1, false);
    groupList->refreshAll();

    // Groups 0 and 1 dropped at insert index 3 land before old group 3. Once the two dragged rows
    // are taken out, that gap is index 1, which gives 2,0,1,3 with the moved rows selected at 1
    // and 2.
    auto details = payload ({ 0, 1 }, groupList.get(), false, 3 * 42);
    ASSERT_TRUE (groupList->isInterestedInDragSource (details));
    groupList->itemDragMove (details);
    EXPECT_EQ (groupList->insertIndex, 3);
    EXPECT_FALSE (groupList->showNewGroupHint);

    // The selected group follows its object to index 2, and the insert marker is cleared.
    groupList->itemDropped (details);
    EXPECT_EQ (groupOrder (original), "2,0,1,3");
    EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), "1,2");
    EXPECT_EQ (groupList->insertIndex, -1);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 2);
    EXPECT_EQ (workspace->getSelectedGroup().get(), original[1]);
}

TEST_F (ListDragAndDrop, GroupDropsAtTheEndsAndInPlace)
{
    // Each case sets insertIndex directly and skips itemDragMove. The cases drop before the first
    // row, after the last row, and onto the dragged block itself, which leaves the order
    // unchanged.
    struct Case { std::initializer_list<int> rows; int insert; const char* order; const char* selected; };
    const Case cases[] {
        { { 2, 3 }, 0, "2,3,0,1", "0,1" },
        { { 0 }, 4, "1,2,3,0", "3" },
        { { 1, 2 }, 2, "0,1,2,3", "1,2" },
    };

    for (auto& c : cases)
    {
        juce::Array<Group*> original;
        // The previous case's groups are removed, so every case starts from four fresh groups. The
        // y of 0 has no effect because insertIndex is forced.
        while (workspace->getNumberOfGroups() > 0)
            workspace->removeGroup (0);
        for (int i = 0; i < 4; ++i)
            original.add (&addGroup (0));

        auto details = payload (c.rows, groupList.get(), false, 0);
        groupList->insertIndex = c.insert;
        groupList->itemDropped (details);
        EXPECT_EQ (groupOrder (original), juce::String (c.order)) << "insert " << c.insert;
        EXPECT_EQ (describe (groupList->getTable().getSelectedRows()), juce::String (c.selected));
    }
}

TEST_F (ListDragAndDrop, TracksOneAndTwoOfFiveDroppedAtFour)
{
    addGroup (5);
    // Tracks 1 and 2 of five, dropped before row 4, end up after track 3: 0,3,1,2,4, with the
    // moved rows selected at 2 and 3.
    auto details = payload ({ 1, 2 }, trackList.get(), true, 4 * 42);
    ASSERT_TRUE (trackList->isInterestedInDragSource (details));
    trackList->itemDragMove (details);
    EXPECT_EQ (trackList->insertIndex, 4);

    trackList->itemDropped (details);
    EXPECT_EQ (rowOrder(), "0,3,1,2,4");
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "2,3");
    EXPECT_EQ (trackList->insertIndex, -1);
}

TEST_F (ListDragAndDrop, TracksDroppedPastTheLastRowMoveToTheEnd)
{
    addGroup (5);
    // A y twenty rows down lies past the five rows, so the insert index is 5. Tracks 0 and 2 go to
    // the end, giving 1,3,4,0,2.
    auto details = payload ({ 0, 2 }, trackList.get(), true, 20 * 42);
    trackList->itemDragMove (details);
    EXPECT_EQ (trackList->insertIndex, 5);
    trackList->itemDropped (details);
    EXPECT_EQ (rowOrder(), "1,3,4,0,2");
    EXPECT_EQ (describe (trackList->getTable().getSelectedRows()), "3,4");
}

TEST_F (ListDragAndDrop, TracksDroppedBelowTheGroupRowsMakeANewGroup)
{
    // With only one group row, y = 10 * 42 is below it. The group list hovers no row and shows the
    // new-group hint instead of an insert marker.
    auto& source = addGroup (4, 0, "kit");
    auto details = payload ({ 1, 3 }, trackList.get(), true, 10 * 42);

    ASSERT_TRUE (groupList->isInterestedInDragSource (details));
    groupList->itemDragMove (details);
    EXPECT_EQ (groupList->hoverRow.load(), -1);
    EXPECT_TRUE (groupList->showNewGroupHint);
    EXPECT_EQ (groupList->insertIndex, -1);

    // The drop copies tracks 1 and 3 into a new, selected group while the source keeps all four.
    // Two worker titles are expected to be recorded by the scripted dialogs.
    groupList->itemDropped (details);
    ASSERT_EQ (workspace->getNumberOfGroups(), 2);
    EXPECT_EQ (workspace->getSelectedGroupIndex(), 1);
    auto target = workspace->getGroup (1);
    ASSERT_EQ (target->getNumberOfViewableTracks(), 2);
    EXPECT_TRUE (target->getFilenameForTrack (0).endsWith ("kit1.wav"));
    EXPECT_TRUE (target->getFilenameForTrack (1).endsWith ("kit3.wav"));
    EXPECT_EQ (source.getNumberOfViewableTracks(), 4);
    EXPECT_FALSE (groupList->showNewGroupHint);
    EXPECT_EQ (dialogs.workerTitles.size(), 2);
}

TEST_F (ListDragAndDrop, TracksDroppedOnTheirOwnGroupAreCopiedIntoIt)
{
    auto& source = addGroup (3, 0, "kit");
    // y = 10 falls inside the single group row, so track 0 is copied into its own group, which
    // grows from three to four tracks. No new group is made.
    auto details = payload ({ 0 }, trackList.get(), true, 10);
    groupList->itemDragMove (details);
    EXPECT_EQ (groupList->hoverRow.load(), 0);
    EXPECT_FALSE (groupList->showNewGroupHint);
    groupList->itemDropped (details);
    EXPECT_EQ (workspace->getNumberOfGroups(), 1);
    EXPECT_EQ (source.getNumberOfViewableTracks(), 4);
}

TEST_F (ListDragAndDrop, TracksAtAnotherRateAreRefusedByTheGroupTheyAreDroppedOn)
{
    auto& target = addGroup (2, 0, "kit");
    auto& source = addGroup (2, 0, "other");

    // Setting the second group's tracks to 48 kHz and saving its header makes them differ from the
    // first group, which the alert reports at 44.1 kHz.
    for (int i = 0; i < source.getNumberOfTracks(); ++i)
        source.getTrackAtIndex (i)->header.sampleRate = 48000.0;

    ASSERT_TRUE (source.writeHeader (source.getFilename()));
    // The target's file bytes are captured so the test can show that the refused drop writes
    // nothing to it.
    const auto targetBefore = GroupTestSupport::readBytes (juce::File (target.getFilename()));

    // addGroup selected "other" last, so the payload carries it as the source group.
    auto details = payload ({ 0, 1 }, trackList.get(), true, 10);   // onto the first group's row
    groupList->itemDragMove (details);
    ASSERT_EQ (groupList->hoverRow.load(), 0);
    groupList->itemDropped (details);

    EXPECT_EQ (target.getNumberOfTracks(), 2);
    EXPECT_TRUE (GroupTestSupport::readBytes (juce::File (target.getFilename())) == targetBefore);

    // One alert names both tracks with their rate and the group's.
    ASSERT_EQ (dialogs.warningAlerts.size(), 1u);
    EXPECT_EQ (dialogs.warningAlerts[0].kind, TamberonMessageBox::differentSampleRate);
    EXPECT_EQ (dialogs.warningAlerts[0].texts,
               juce::StringArray (sourceFolder.getChildFile ("other0.wav").getFullPathName() + " (48 kHz; the group is at 44.1 kHz)",
                                  sourceFolder.getChildFile ("other1.wav").getFullPathName() + " (48 kHz; the group is at 44.1 kHz)"));
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST_F (ListDragAndDrop, ForeignPayloadsAreRefused)
{
    addGroup (1);
    addGroup (4);

    // Group rows over the track list, and descriptions that are not row drags.
    const SourceDetails refused[] {
        // Group rows from the group list are not accepted by the track list. The other two
        // descriptions are a plain string and a void var, neither of which is a drag details
        // object.
        payload ({ 0, 1 }, groupList.get(), false, 10 * 42),
        SourceDetails (juce::var ("files"), nullptr, { 10, 10 }),
        SourceDetails (juce::var(), nullptr, { 10, 10 }),
    };

    for (auto& details : refused)
    {
        EXPECT_FALSE (trackList->isInterestedInDragSource (details));
        // The hint is set first so each case shows that even a refused drop clears it, while the
        // rows and the group count stay the same.
        trackList->showNewGroupHint = true;
        trackList->itemDropped (details);
        EXPECT_EQ (rowOrder(), "0,1,2,3");
        EXPECT_FALSE (trackList->showNewGroupHint);
        EXPECT_EQ (workspace->getNumberOfGroups(), 2);
    }

    EXPECT_FALSE (groupList->isInterestedInDragSource (refused[1]));
    // Group rows from another group list are not taken either.
    FileBrowserGroupComponent otherList (*workspace, commands);
    // Group-row payloads are accepted only from this very group list. A second list on the same
    // workspace is refused.
    EXPECT_FALSE (groupList->isInterestedInDragSource (payload ({ 0 }, &otherList, false, 0)));
}

TEST_F (ListDragAndDrop, LeavingAListClearsItsMarkers)
{
    addGroup (3);
    // y = 42 is one row down, so the marker sits at index 1 until itemDragExit resets it.
    auto details = payload ({ 0 }, trackList.get(), true, 42);
    trackList->itemDragMove (details);
    EXPECT_EQ (trackList->insertIndex, 1);
    trackList->itemDragExit (details);
    EXPECT_EQ (trackList->insertIndex, -1);
    EXPECT_FALSE (trackList->showNewGroupHint);
}
