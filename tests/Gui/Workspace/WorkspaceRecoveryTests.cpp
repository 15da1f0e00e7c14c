// The groups a crashed run left unsaved are listed again by the next start, and what changes in an
// unsaved group reaches its scratch file, so that a crash loses none of it.
#include <gtest/gtest.h>

#include "WorkspaceFixture.h"
#include "Util/TamberonPaths.h"

using namespace WorkspaceFixture;

namespace
{
    // Nothing is added to the fixture, so each test here uses the fixture's setup as it is.
    class WorkspaceRecovery : public WorkspaceFixture::Test {};
}

TEST_F (WorkspaceRecovery, GroupsListedAgainAreUnsavedUnderTheirOwnNamesAndGoWithNo)
{
    SKIP_WITHOUT_DISPLAY();
    const auto scratch = TamberonPaths::getScratchFolder();
    const auto older = scratch.getChildFile ("abcdefghijkl");
    const auto newer = scratch.getChildFile ("bcdefghijklm");
    ASSERT_TRUE (writeGroupFile (older, { { DrumType::kick }, { DrumType::snare } }, "Group-7"));
    ASSERT_TRUE (writeGroupFile (newer, { { DrumType::hiHat } }, ""));
    // Puts older an hour behind newer, so the order given to reopenUnsavedGroups below (newer
    // first) differs from the order the checks expect, which is by modification time.
    ASSERT_TRUE (older.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    Rig rig;
    // The returned line is the single summary the user gets, naming each reopened group with its
    // track count.
    const auto line = rig->reopenUnsavedGroups ({ newer, older });

    ASSERT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_EQ (rig->getGroup (0)->getDescription(), "Group-7");   // the oldest first
    // The file written with an empty description gets a generated name, counted from 1.
    EXPECT_EQ (rig->getGroup (1)->getDescription(), "Recovered group 1");
    EXPECT_TRUE (line.contains ("open again, unsaved: Group-7 (2 tracks), Recovered group 1 (1 track)")) << line;
    EXPECT_GE (Group::getNextGroupNumber(), 8);   // a new group is not a second "Group-7"

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (rig->getGroup (i)->isNameRandom());
        EXPECT_FALSE (rig->getGroup (i)->getHasTBGOrigin());
    }

    // Closing asks, as for any unsaved group; "No" removes the files.
    rig.dialogs.answers = { 2, 2 };
    // Each call closes group 0, so the second call closes what was group 1, and each consumes one
    // answer of 2.
    EXPECT_TRUE (rig->checkAndremoveGroup (0, false));
    EXPECT_TRUE (rig->checkAndremoveGroup (0, false));
    EXPECT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_FALSE (older.exists());
    EXPECT_FALSE (newer.exists());
}

TEST_F (WorkspaceRecovery, KnobAndTypeChangesReachAnUnsavedGroupsScratchFileAndNoUsersFile)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto named = folder.getChildFile ("named.tbg");
    // The group opened from this named file is the control: its change below must stay unwritten.
    ASSERT_TRUE (writeGroupFile (named, { { DrumType::kick, 20000, false, true } }));
    auto user = rig->addGroup (named.getFullPathName(), true);
    ASSERT_NE (user, nullptr);

    auto group = rig->addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    ASSERT_NE (GroupTestSupport::importTrack (*group, "/rec/Kick.wav", 20000, true, 7, DrumType::kick), nullptr);
    ASSERT_NE (GroupTestSupport::importTrack (*group, "/rec/Snare.wav", 20000, true, 8, DrumType::snare), nullptr);
    group->setGroupHasBeenProcessed (true);
    // Taken before the edits, so the reopen below reads the same file the workspace writes to.
    const auto scratchFile = juce::File (group->getFilename());

    group->changePlaybackTrack (0);
    group->setPlaybackTrackKnobs (0.625f, 0.25f, true);
    group->setDrumTypeForTrack (1, DrumType::tomHigh);
    user->changePlaybackTrack (0);
    user->setPlaybackTrackKnobs (0.5f, 0.0f, false);
    const auto userBefore = contentsOf (named);

    // Writes pending changes of unsaved groups only: the user's group keeps its pending change, as
    // the next checks show.
    rig->keepScratchFilesCurrent();

    EXPECT_FALSE (group->needsFlush());
    EXPECT_TRUE (group->isNameRandom());   // still unsaved
    EXPECT_EQ (contentsOf (named), userBefore);
    EXPECT_TRUE (user->needsFlush());

    // A Group built straight from the scratch file, outside the rig, shows that the values reached
    // the file and are not just held in memory.
    Group reopened (scratchFile.getFullPathName(), rig->getReadAheadThread(), rig.transport);
    ASSERT_TRUE (reopened.isGroupConcrete());
    ASSERT_EQ (reopened.getNumberOfTracks(), 2);
    reopened.changePlaybackTrack (0);
    float focus = 0.0f, fine = 0.0f;
    bool bypass = false;
    reopened.getPlaybackTrackKnobs (&focus, &fine, &bypass);
    // Exact equality is fair: 0.625 and 0.25 are exactly representable as floats, so any rounding
    // on the way would show.
    EXPECT_EQ (focus, 0.625f);
    EXPECT_EQ (fine, 0.25f);
    EXPECT_TRUE (bypass);
    EXPECT_EQ (reopened.getDrumTypeForTrack (1), DrumType::tomHigh);
}
