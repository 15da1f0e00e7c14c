// The generated names of scratch files.
#include <gtest/gtest.h>

#include "Util/TamberonRandomNames.h"

#include <set>

TEST (RandomFilename, TwelveLettersFromAToY)
{
    EXPECT_EQ (TamberonRandomNames::getRandomFilename (0), "");

    std::set<juce::String> seen;
    std::set<juce::juce_wchar> letters;

    for (int i = 0; i < 2000; ++i)
    {
        const auto name = TamberonRandomNames::getRandomFilename (12);
        ASSERT_EQ (name.length(), 12);
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxy")) << name;
        seen.insert (name);
        for (auto c : name)
            letters.insert (c);
    }

    EXPECT_EQ (seen.size(), 2000u);    // back-to-back calls never repeat a name
    EXPECT_EQ (letters.size(), 25u);   // every letter but 'z' turns up
}
