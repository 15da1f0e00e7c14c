// The file-name rules that the lists, the track picker and export share.
#include "Util/TamberonFileNames.h"

#include <gtest/gtest.h>

// channelSuffix takes the source channel count, then the channel: one or zero source channels give
// no suffix, channel 1 of several gives "_L", and any other channel gives "_R", even channel 5 of
// 8.
TEST (TamberonFileNames, TheChannelSuffixOnlyForMultichannelSources)
{
    EXPECT_EQ (TamberonFileNames::channelSuffix (1, 1), juce::String());
    EXPECT_EQ (TamberonFileNames::channelSuffix (0, 2), juce::String());
    EXPECT_EQ (TamberonFileNames::channelSuffix (2, 1), juce::String ("_L"));
    EXPECT_EQ (TamberonFileNames::channelSuffix (2, 2), juce::String ("_R"));
    EXPECT_EQ (TamberonFileNames::channelSuffix (8, 5), juce::String ("_R"));
}

TEST (TamberonFileNames, TheChannelSuffixGoesBeforeTheDotOfTheName)
{
    struct Case { const char* path; int sourceChannels, channel; const char* expected; };
    // The suffix goes before the last dot of the file name alone, so "a.b.wav" becomes
    // "a.b_R.wav"; channel 3 of 8 still gets "_R".
    const Case cases[] {
        { "/rec/kit.wav", 2, 1, "/rec/kit_L.wav" },
        { "/rec/kit.wav", 2, 2, "/rec/kit_R.wav" },
        { "/rec/kit.wav", 1, 1, "/rec/kit.wav" },
        { "/rec/a.b.wav", 2, 2, "/rec/a.b_R.wav" },
        { "/rec/a.b.wav", 6, 2, "/rec/a.b_R.wav" },
        { "/rec/kit.wav", 8, 3, "/rec/kit_R.wav" },
        // No dot in the file name: the suffix ends the name, and a dotted folder is left alone.
        { "/rec/kit", 2, 1, "/rec/kit_L" },
        { "/rec.d/kit", 2, 2, "/rec.d/kit_R" },
    };

    for (auto& c : cases)
        EXPECT_EQ (TamberonFileNames::withChannelSuffix (c.path, c.sourceChannels, c.channel), juce::String (c.expected))
            << c.path << " " << c.sourceChannels << " " << c.channel;
}

// nameOf splits at the last '/' or '\\' of either kind, so "a\\b/c.wav" gives "c.wav"; a path
// without separators is returned whole.
TEST (TamberonFileNames, TheNameIsAfterTheLastSeparatorOfEitherKind)
{
    EXPECT_EQ (TamberonFileNames::nameOf ("/rec/kit_L.wav"), "kit_L.wav");
    EXPECT_EQ (TamberonFileNames::nameOf ("C:\\rec\\snare.wav"), "snare.wav");
    EXPECT_EQ (TamberonFileNames::nameOf ("a\\b/c.wav"), "c.wav");
    EXPECT_EQ (TamberonFileNames::nameOf ("plain.wav"), "plain.wav");
}
