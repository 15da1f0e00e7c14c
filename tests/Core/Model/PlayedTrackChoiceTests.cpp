// Choosing the played track: a call reports whether the track is now the selection, and the played
// index is always -1 or a valid list index.
#include <gtest/gtest.h>

#include "GroupTestSupport.h"

using namespace GroupTestSupport;

TEST (PlayedTrackChoice, WithNothingShownAnIndexOutsideTheListLeavesNoTrackPlayed)
{
    Environment env;
    auto group = env.newGroup();

    EXPECT_FALSE (group->changePlaybackTrack (-1));
    EXPECT_EQ (group->getPlayingTrackIndex(), -1);
    EXPECT_FALSE (group->changePlaybackTrack (0));   // no such track: nothing changes
    EXPECT_EQ (group->getPlaybackTrack(), -1);

    makeTrack (*group, "/a.wav", 20000, false, 1);
    makeTrack (*group, "/b.wav", 20000, false, 2);
    group->getTrackAtIndex (0)->setDeleted (true);
    group->getTrackAtIndex (1)->setDeleted (true);

    // Every track deleted: nothing can be played, and the played index says so.
    EXPECT_FALSE (group->changePlaybackTrack (-1));
    EXPECT_EQ (group->getPlayingTrackIndex(), -1);
    EXPECT_EQ (group->getSelectedTrackIndex(), -1);

    // A later valid choice is honoured and reported as such.
    group->getTrackAtIndex (1)->setDeleted (false);
    EXPECT_TRUE (group->changePlaybackTrack (1));
    EXPECT_EQ (group->getPlaybackTrack(), 1);
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);

    EXPECT_TRUE (group->changePlaybackTrack (1));    // already the selection
    EXPECT_FALSE (group->changePlaybackTrack (5));   // outside: the first track not deleted
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);
}
