/*
 * These tests drive TamberonFileReveal, which opens the folder holding a file through a starter
 * and reports problems through a dialogs object. Most tests pass a RecordingStarter that only
 * records the command lines and the callbacks kept for failures reported later. One test uses the
 * default starter with a FakeXdgOpen shell script, then waits on the message loop for that
 * script's output or its warning. ScriptedDialogs records every warning as title, message and
 * buttons. The tests cover the argument list, a missing file, an xdg-open that fails or is
 * missing, and a failure reported after the dialogs are gone.
 */
#include "Lists/TamberonFileReveal.h"

#include "GroupTestSupport.h"
#include "PendingMessages.h"
#include "ScriptedDialogs.h"
#include "StarterSupport.h"

#include <gtest/gtest.h>

TEST (TamberonFileReveal, OpensTheFoldersPathAsOneArgument)
{
    // Shell syntax in the folder name and quotes in the file name must reach xdg-open unchanged as
    // one argument, with nothing run by a shell.
    auto folder = GroupTestSupport::makeTempFolder ("reveal").getChildFile ("my drums $(touch x) `id`");
    ASSERT_TRUE (folder.createDirectory());
    auto file = folder.getChildFile ("kick \"in\".wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    RecordingStarter starter;
    ScriptedDialogs dialogs;
    EXPECT_TRUE (TamberonFileReveal (starter.get()).revealInFileManager (file, dialogs));

    ASSERT_EQ (starter.commands.size(), 1u);
    // There are exactly two entries, the program and the folder. The folder is passed, not the
    // file itself.
    EXPECT_EQ (starter.commands[0].size(), 2);
    EXPECT_EQ (starter.commands[0][0], "xdg-open");
    EXPECT_EQ (starter.commands[0][1], folder.getFullPathName());
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST (TamberonFileReveal, AMissingFileIsReportedAndNothingStarts)
{
    auto folder = GroupTestSupport::makeTempFolder ("reveal-missing");
    // The cases are a missing file, a file inside a missing folder, an existing folder that is not
    // a file, and a default-constructed File. Each must give the same single warning.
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

// The application's own starter: an xdg-open that is missing is named at once, one that ends with an
// error (no file manager) when it ends, each in one warning with the folder; one that hands the
// folder over says nothing.
TEST (TamberonFileReveal, TheApplicationsStarterNoticesAMissingOrFailingXdgOpen)
{
    const auto folder = GroupTestSupport::makeTempFolder ("reveal-xdg");
    const auto file = folder.getChildFile ("drums").getChildFile ("kick.wav");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto received = folder.getChildFile ("received.txt");

    // The missing case gives no script. `started` is the expected return value of
    // revealInFileManager, and `reason` is the text that must appear inside the warning's
    // parentheses.
    struct Case
    {
        const char* name;
        juce::String script;
        bool started;
        juce::String reason;   // empty: shown
    };

    const std::vector<Case> cases {
        { "missing", {}, false, "\"xdg-open\" is not installed" },
        { "no file manager", "printf started > '" + received.getFullPathName() + "'\nexit 4", true, "\"xdg-open\" ended with status 4" },
        { "handed over", "printf '%s|%d' \"$1\" \"$#\" > '" + received.getFullPathName() + "'", true, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeXdgOpen fake (folder, c.script);
        ScriptedDialogs dialogs;
        // The output file is removed before each case, so the wait below sees only this case's
        // write.
        received.deleteFile();

        EXPECT_EQ (TamberonFileReveal().revealInFileManager (file, dialogs), c.started);

        if (c.reason.isEmpty())
        {
            // The script runs as its own process, so its output appears only after the message
            // loop has run for a while.
            ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return received.getSize() > 0; }));
            EXPECT_EQ (received.loadFileAsString(), file.getParentDirectory().getFullPathName() + "|1");
            EXPECT_TRUE (dialogs.questions.empty());
        }
        else
        {
            // The warning can also arrive later, after the process has ended, so the loop runs
            // until it does.
            ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! dialogs.questions.empty(); }));
            ASSERT_EQ (dialogs.questions.size(), 1u);
            EXPECT_EQ (dialogs.questions[0].title, "Warning");
            EXPECT_EQ (dialogs.questions[0].message, "The folder " + file.getParentDirectory().getFullPathName()
                                                         + " could not be shown in the file manager (" + c.reason
                                                         + "). Please open the folder in a file manager yourself.");
        }
    }
}

TEST (TamberonFileReveal, AFailureToldAfterTheDialogsWentIsDropped)
{
    const auto folder = GroupTestSupport::makeTempFolder ("reveal-late");
    const auto file = folder.getChildFile ("kick.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    RecordingStarter starter;
    // The dialogs live on the heap so that they can be destroyed while the starter still holds the
    // callback for a later failure.
    auto dialogs = std::make_unique<ScriptedDialogs>();
    EXPECT_TRUE (TamberonFileReveal (starter.get()).revealInFileManager (file, *dialogs));
    ASSERT_EQ (starter.lateFailures.size(), 1u);

    // While the dialogs exist the failure reaches them; once they are gone it goes nowhere.
    starter.lateFailures[0] ("\"xdg-open\" ended with status 4");
    EXPECT_EQ (dialogs->questions.size(), 1u);
    dialogs.reset();
    // No expectation follows this call. The test passes as long as the callback returns without
    // touching the destroyed dialogs.
    starter.lateFailures[0] ("\"xdg-open\" ended with status 4");
}
