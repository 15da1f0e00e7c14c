// The workspace's list and selection: selecting groups and tracks, the transport binding, the getters.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "WorkspaceFixture.h"

using namespace WorkspaceFixture;

namespace
{
    class WorkspaceSelection : public WorkspaceFixture::Test
    {
    protected:
        /** Opens n groups whose single tracks are 20000 + 1000 i samples long, so the transport's length
            tells which one is its source. */
        void openGroups (Rig& rig, int n)
        {
            // Each group gets its own length, so i = 2 gives 22000 samples. An ASSERT failure
            // returns only from this helper, so the caller's test goes on with fewer groups.
            for (int i = 0; i < n; ++i)
                ASSERT_NE (rig->addGroup (makeGroupFile (folder, "g" + juce::String (i) + ".tbg", 20000 + 1000 * i)
                                              .getFullPathName(), true), nullptr);
        }

    };

    // Reverses the length scheme in openGroups: a transport of 22000 samples gives (22000 - 20000)
    // / 1000 = 2. A length of 0 means no source is attached and gives -1.
    int sourceGroup (Rig& rig)
    {
        const auto length = rig.transport.getTotalLength();
        return length == 0 ? -1 : (int) (length - 20000) / 1000;
    }
}

TEST_F (WorkspaceSelection, SelectingByIndexFollowsTheTable)
{
    // One row of the table: the state before the call, the call's arguments, and what must hold
    // after it.
    struct Case
    {
        int groups, selectedBefore, index;
        bool keepSource;
        int selectedAfter, sourceAfter;
        bool rewound;
    };

    // The before column follows from openGroups, which leaves the last opened group selected:
    // three groups give 2, and none give -1.
    const Case cases[] = {
        // groups  before  index  keep   after source rewound
        { 3, 2, 1, false, 1, 1, true },    // another group becomes the source
        { 3, 2, 5, false, -1, -1, true },  // out of range deselects and detaches
        { 3, 2, -1, true, -1, -1, true },  // -1 deselects, whatever keep-source says
        { 3, 2, 2, true, 2, 2, false },    // re-selecting with keep-source does not rewind
        { 3, 2, 2, false, 2, 2, true },    // ... without it, it rewinds
        { 3, 2, 0, true, 0, 2, false },    // keep-source leaves the old source in place
        { 1, 0, 0, false, 0, 0, true },
        { 0, -1, 0, false, -1, -1, true }, // nothing to select
    };

    // Each row builds a fresh Rig, so no selection or transport position carries over from the row
    // before.
    for (auto& c : cases)
    {
        // The trace names the row's inputs, because a failing row could not otherwise be told from
        // the others.
        SCOPED_TRACE ("groups " + std::to_string (c.groups) + " index " + std::to_string (c.index)
                      + " keep " + std::to_string (c.keepSource));
        Rig rig;
        openGroups (rig, c.groups);
        ASSERT_EQ (rig->getSelectedGroupIndex(), c.selectedBefore);

        // The position is moved off zero and pending messages are drained first. The checks then
        // see only what selectGroup does: rewind to 0 or leave 1234, and send at least one change.
        rig.transport.setNextReadPosition (1234);
        rig.flushChanges();

        rig->selectGroup (c.index, c.keepSource);

        EXPECT_EQ (rig->getSelectedGroupIndex(), c.selectedAfter);
        EXPECT_EQ (sourceGroup (rig), c.sourceAfter);
        EXPECT_FALSE (rig.transport.isPlaying());
        // Every row must notify the listeners, even an out-of-range index or an empty workspace.
        EXPECT_GT (rig.flushChanges(), 0);

        // Rows that end with no source skip the position check.
        if (c.sourceAfter >= 0)
        {
            EXPECT_EQ (rig.transport.getNextReadPosition(), c.rewound ? 0 : 1234);
        }
    }
}

TEST_F (WorkspaceSelection, GettersWithNoGroupOpen)
{
    Rig rig;

    EXPECT_EQ (rig->getNumberOfGroups(), 0);
    EXPECT_EQ (rig->getSelectedGroup(), nullptr);
    EXPECT_EQ (rig->getSelectedGroupIndex(), -1);
    EXPECT_EQ (rig->getSelectedTrack(), nullptr);
    // With no group open, the track index is 0, while the group index is -1.
    EXPECT_EQ (rig->getSelectedTrackIndex(), 0);
    EXPECT_EQ (rig->getGroup (0), nullptr);
    EXPECT_FALSE (rig->toggleABSetup());

    // The fallback folder is Documents if it exists and home otherwise. Both folder getters return
    // it, even for index 0 when no group exists.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto expected = documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (rig->getSelectedGroupFolder(), expected.getFullPathName());
    EXPECT_EQ (rig->getGroupFolder (0), expected.getFullPathName());

    // The queue is drained first, so the count below holds only what selectNextTrack sends when
    // there is nothing to move through.
    rig.flushChanges();
    rig->selectNextTrack();
    EXPECT_EQ (rig.flushChanges(), 1);   // nothing changes, yet the listeners hear of it
    EXPECT_EQ (rig->getSelectedGroupIndex(), -1);
}

TEST_F (WorkspaceSelection, SelectedTrackIndexIsMinusOneForADeletedTrack)
{
    Rig rig;
    auto file = folder.getChildFile ("two.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // The first track is selected after opening. Marking it deleted makes the reported index -1
    // without selecting another track.
    EXPECT_EQ (rig->getSelectedTrackIndex(), 0);
    group->getTrackAtIndex (0)->setDeleted (true);
    EXPECT_EQ (rig->getSelectedTrackIndex(), -1);
}

TEST_F (WorkspaceSelection, NewGroupsAreListenedToByTheViewerFirstAndSelected)
{
    Rig rig;
    auto empty = rig->addEmptyGroup (true, true);
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->isNameRandom());
    EXPECT_TRUE (empty->isAccepted());
    EXPECT_EQ (rig->getSelectedGroupIndex(), 0);

    // The queue is drained and the viewer counter is zeroed. The one message the group then sends
    // must reach the viewer once and the workspace's own listeners once.
    rig.flushChanges();
    rig.viewer.count = 0;
    empty->sendChangeMessage();
    empty->dispatchPendingMessages();
    EXPECT_EQ (rig.viewer.count, 1);
    EXPECT_EQ (rig.flushChanges(), 1);   // the workspace passes the group's message on

    // With false, addGroup leaves this group not accepted. It is still selected as the newest
    // group, at index 1.
    auto opened = rig->addGroup (makeGroupFile (folder, "a.tbg").getFullPathName(), false);
    ASSERT_NE (opened, nullptr);
    EXPECT_FALSE (opened->isAccepted());
    EXPECT_EQ (rig->getSelectedGroupIndex(), 1);
    EXPECT_EQ (rig->getSelectedGroup(), opened);
}

TEST_F (WorkspaceSelection, KnobsShowTheSelectedTrackOrZerosWhenItIsNotProcessed)
{
    Rig rig;
    auto file = folder.getChildFile ("knobs.tbg");
    // The first track is written with extra fields and the second with defaults; the checks below
    // treat the first as processed and the second as not.
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick, 20000, false, true }, { DrumType::other } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // The knob values are stored on the track. Selecting the track then pushes them to focus, fine
    // and bypass, and the A/B button stays enabled.
    group->getTrackAtIndex (0)->setKnobs (2.5f, 0.25f, true);
    rig.ab.setEnabled (true);
    rig->selectGroup (group, 0, false);
    EXPECT_FLOAT_EQ ((float) rig.focus.getValue(), 2.5f);
    EXPECT_FLOAT_EQ ((float) rig.fine.getValue(), 0.25f);
    EXPECT_TRUE (rig.bypass.getToggleState());
    EXPECT_TRUE (rig.ab.isEnabled());

    // Selecting the second track zeroes the knobs and clears bypass. It also disables the A/B
    // button and turns its toggle off.
    rig->selectGroup (group, 1, false);
    EXPECT_EQ (rig.focus.getValue(), 0.0);
    EXPECT_EQ (rig.fine.getValue(), 0.0);
    EXPECT_FALSE (rig.bypass.getToggleState());
    EXPECT_FALSE (rig.ab.isEnabled());
    EXPECT_FALSE (rig.ab.getToggleState());
}

TEST_F (WorkspaceSelection, ToggleOnAnUnprocessedTrackShowsZerosAndQueuesTheRemix)
{
    Rig rig;
    auto group = rig->addGroup (makeGroupFile (folder, "ab.tbg").getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // Nonzero values are set so that the zeroing done by toggleABSetup can be seen.
    rig.focus.setValue (3.0);
    rig.bypass.setToggleState (true, juce::dontSendNotification);

    juce::WaitableEvent release;
    // This job waits on release with no timeout. It stays in the pool next to the group's job
    // while the checks run.
    struct Blocker : juce::ThreadPoolJob
    {
        explicit Blocker (juce::WaitableEvent& e) : ThreadPoolJob ("blocker"), event (e) {}
        JobStatus runJob() override   { event.wait (-1); return jobHasFinished; }
        juce::WaitableEvent& event;
    } blocker (release);

    // Passing false means the pool does not delete the job when it finishes, since it lives on
    // this stack.
    rig.pool.addJob (&blocker, false);
    EXPECT_TRUE (rig->toggleABSetup());
    EXPECT_EQ (rig.focus.getValue(), 0.0);
    EXPECT_FALSE (rig.bypass.getToggleState());
    // The queued job is the group itself, found in the pool by its pointer.
    EXPECT_TRUE (rig.pool.contains (group.get()));

    EXPECT_FALSE (rig->toggleABSetup());   // the job already queued is not queued twice
    EXPECT_EQ (rig.pool.getNumJobs(), 2);

    // The blocker is released and both jobs are waited for, so none is still running when the
    // stack objects go out of scope.
    release.signal();
    rig.pool.waitForJobToFinish (group.get(), -1);
    rig.pool.waitForJobToFinish (&blocker, -1);
}

TEST_F (WorkspaceSelection, NextAndPreviousTrackFollowTheRows)
{
    Rig rig;
    auto file = folder.getChildFile ("rows.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::other } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // Selection starts on track 0 after opening, and each call moves one row.
    rig->selectNextTrack();
    EXPECT_EQ (rig->getSelectedTrackIndex(), 1);
    rig->selectNextTrack();
    EXPECT_EQ (rig->getSelectedTrackIndex(), 2);
    rig->selectPreviousTrack();
    EXPECT_EQ (rig->getSelectedTrackIndex(), 1);
}

TEST_F (WorkspaceSelection, GroupFolderTakesOnlyAbsoluteSourcePaths)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto home = documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* source; juce::String expected; };
    const Case cases[] = {
        { "/rec/session/Kick.wav", "/rec/session" },
        { "C:\\Users\\drummer\\Kick.wav", home.getFullPathName() },   // a backslash path names a file in Documents
        { "../../etc/passwd", home.getFullPathName() },               // relative: never outside Documents
        { "Kick.wav", home.getFullPathName() },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        Rig rig;
        auto file = folder.getChildFile ("folder.tbg");
        // The fifth field of the track entry holds the source path that the folder getters read.
        ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick, 20000, false, false, c.source } }));
        ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);

        EXPECT_EQ (rig->getSelectedGroupFolder(), c.expected);
        EXPECT_EQ (rig->getGroupFolder (0), c.expected);
        // The group is closed before the Rig of the next row is made.
        rig->removeGroup (0);
    }
}

TEST_F (WorkspaceSelection, AnOpenFileIsNotOpenedAgain)
{
    Rig rig;
    const auto file = makeGroupFile (folder, "once.tbg");
    auto once = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (once, nullptr);

    // Opening it again gives the open group, selected.
    rig->addEmptyGroup (true, true);
    // An empty group is added first, so the selection has moved away. Reopening the file must
    // return the open group and select it again.
    EXPECT_EQ (rig->addGroup (file.getFullPathName(), true), once);
    EXPECT_EQ (rig->getSelectedGroup(), once);
    // A path in quotes still matches the open group. The count stays at two: the file's group and
    // the empty one.
    EXPECT_EQ (rig->addGroup ("\"" + file.getFullPathName() + "\"", true), once);
    EXPECT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_TRUE (rig->groupIsOpen (file.getFullPathName()));
    EXPECT_FALSE (rig->groupIsOpen (folder.getChildFile ("other.tbg").getFullPathName()));
}
