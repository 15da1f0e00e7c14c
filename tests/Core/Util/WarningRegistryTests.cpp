// The warning registry: kinds, texts and duplicates.
#include <gtest/gtest.h>

#include "Util/TamberonMessageBox.h"

#include <set>

// The registry lives in static members of TamberonMessageBox that every test in the process
// shares, so each test starts and ends with it emptied; without this, warnings left by one test
// would change the counts and texts that the next test checks.
class WarningRegistry : public ::testing::Test
{
protected:
    void SetUp() override    { TamberonMessageBox::clearMessages(); }
    void TearDown() override { TamberonMessageBox::clearMessages(); }
};

TEST_F (WarningRegistry, KeepsTheFirstKindOfADuplicateText)
{
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());

    // Only the second call repeats a path exactly, and it is dropped, so Kick.wav keeps its first
    // kind, missingFile. The lower-case kick.wav counts as a new text because the comparison is
    // case-sensitive, which leaves three entries in all.
    TamberonMessageBox::setMessage ("/a/Kick.wav", TamberonMessageBox::missingFile);
    TamberonMessageBox::setMessage ("/a/Kick.wav", TamberonMessageBox::corruptedFile);
    TamberonMessageBox::setMessage ("/a/kick.wav", TamberonMessageBox::corruptedFile);   // differs in case
    TamberonMessageBox::setMessage ("/a/Snare.wav", TamberonMessageBox::missingFile);

    EXPECT_TRUE (TamberonMessageBox::hasErrorToReport());
    EXPECT_EQ (TamberonMessageBox::errorMessages.size(), 3);
    // getMessage joins the paths of one kind in the order they were registered, each followed by a
    // newline; a kind with no paths gives an empty string.
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::missingFile), "/a/Kick.wav\n/a/Snare.wav\n");
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::corruptedFile), "/a/kick.wav\n");
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::longTracks), "");
}

TEST_F (WarningRegistry, DescriptionsOfEveryKind)
{
    using MB = TamberonMessageBox;
    EXPECT_EQ (MB::getMessageTypeDescription (MB::missingFile), MB::getMessageTypeDescription (MB::missingFileAlt));
    EXPECT_EQ (MB::getMessageTypeDescription (MB::corruptedFile), MB::getMessageTypeDescription (MB::corruptedFileAlt));
    EXPECT_EQ (MB::getMessageTypeDescription (MB::missingFile), "The following files appear to be missing.");
    EXPECT_EQ (MB::getMessageTypeDescription (MB::tooShortToAnalyse),
               "The following files are of too small duration to be analysed. They will be discarded.");
    // Values outside the enum, here 12 and -1, fall back to the unclassified text instead of
    // failing.
    EXPECT_EQ (MB::getMessageTypeDescription (static_cast<MB::MessageType> (12)), "Unclassified error occured.");
    EXPECT_EQ (MB::getMessageTypeDescription (static_cast<MB::MessageType> (-1)), "Unclassified error occured.");

    // Every kind below numMessageTypes must have a real text, and the set keeps only the distinct
    // ones so that the shared texts can be counted.
    std::set<juce::String> distinct;
    for (int kind = 0; kind < MB::numMessageTypes; ++kind)
    {
        const auto type = static_cast<MB::MessageType> (kind);
        EXPECT_NE (MB::getMessageTypeDescription (type), "Unclassified error occured.") << kind;
        distinct.insert (MB::getMessageTypeDescription (type));
        // The test expects exactly kinds 8 and 10 to be suppressible and every other kind not to
        // be.
        EXPECT_EQ (MB::isSuppressible (type), kind == 8 || kind == 10) << kind;
    }
    EXPECT_EQ (distinct.size(), 10u);   // kinds 4 and 5 share the texts of 2 and 3
}
