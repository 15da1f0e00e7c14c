#include "Lists/TamberonFileReveal.h"

#include "GroupTestSupport.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingStarter
{
    std::vector<juce::StringArray> commands;
    bool result = true;

    TamberonFileReveal::Starter get()
    {
        return [this] (const juce::StringArray& command) { commands.push_back (command); return result; };
    }
};
}

TEST (TamberonFileReveal, OpensTheFoldersPathAsOneArgument)
{
    auto folder = GroupTestSupport::makeTempFolder ("reveal").getChildFile ("my drums $(touch x) `id`");
    ASSERT_TRUE (folder.createDirectory());
    auto file = folder.getChildFile ("kick \"in\".wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    RecordingStarter starter;
    ScriptedDialogs dialogs;
    EXPECT_TRUE (TamberonFileReveal (starter.get()).revealInFileManager (file, dialogs));

    ASSERT_EQ (starter.commands.size(), 1u);
    EXPECT_EQ (starter.commands[0].size(), 2);
    EXPECT_EQ (starter.commands[0][0], "xdg-open");
    EXPECT_EQ (starter.commands[0][1], folder.getFullPathName());
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST (TamberonFileReveal, AMissingFileIsReportedAndNothingStarts)
{
    auto folder = GroupTestSupport::makeTempFolder ("reveal-missing");
    const juce::File cases[] { folder.getChildFile ("gone.wav"), folder.getChildFile ("gone/kick.wav"), folder, juce::File() };

    for (auto& file : cases)
    {
        RecordingStarter starter;
        ScriptedDialogs dialogs;
        EXPECT_FALSE (TamberonFileReveal (starter.get()).revealInFileManager (file, dialogs)) << file.getFullPathName();
        EXPECT_TRUE (starter.commands.empty());
        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (dialogs.questions[0].title, "Warning");
        EXPECT_EQ (dialogs.questions[0].message, "File does not exist!");
        EXPECT_EQ (dialogs.questions[0].buttons.joinIntoString ("|"), "OK");
    }
}

TEST (TamberonFileReveal, AStarterThatFailsIsReported)
{
    auto file = GroupTestSupport::makeTempFolder ("reveal-fail").getChildFile ("kick.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    RecordingStarter starter;
    starter.result = false;
    ScriptedDialogs dialogs;
    EXPECT_FALSE (TamberonFileReveal (starter.get()).revealInFileManager (file, dialogs));
    EXPECT_EQ (starter.commands.size(), 1u);
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Warning");
}

TEST (TamberonFileReveal, TheProcessStarterPassesArgumentsWithoutAShell)
{
    // cp copies to a file named literally "$(touch marker)"; a shell would run the substitution instead.
    auto folder = GroupTestSupport::makeTempFolder ("reveal-shell");
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    auto source = folder.getChildFile ("source.txt");
    ASSERT_TRUE (source.replaceWithText ("x"));

    ASSERT_TRUE (TamberonFileReveal::startProcess ({ "cp", source.getFullPathName(), "$(touch marker)`touch marker2`" }));

    const auto copied = folder.getChildFile ("$(touch marker)`touch marker2`");
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! (copied.existsAsFile() && copied.getSize() == 1) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();

    EXPECT_TRUE (copied.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("marker").exists());
    EXPECT_FALSE (folder.getChildFile ("marker2").exists());
    EXPECT_TRUE (TamberonFileReveal::startProcess ({ "true" }));   // also reaps the finished cp
    previous.setAsCurrentWorkingDirectory();
}
