// The one process starter: argument lists that no shell sees, a missing or failing program noticed.
#include "Util/TamberonProcessStarter.h"

#include "GroupTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    juce::File script (const juce::File& folder, const juce::String& name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));
        return file;
    }
}

TEST (ProcessStarter, PassesArgumentsWithoutAShell)
{
    // cp copies to a file named literally "$(touch marker)"; a shell would run the substitution instead.
    auto folder = GroupTestSupport::makeTempFolder ("starter-shell");
    // The working folder is switched to the temporary folder so that a relative "marker" or
    // "marker2", if a shell created one, would land where lines below look for it; the previous
    // folder is restored at the end.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    auto source = folder.getChildFile ("source.txt");
    ASSERT_TRUE (source.replaceWithText ("x"));

    // The last argument holds both a $( ) substitution and a backtick substitution, so a shell
    // seeing it under either syntax would create a marker file.
    ASSERT_TRUE (TamberonProcessStarter::start ({ "cp", source.getFullPathName(), "$(touch marker)`touch marker2`" }).wasOk());

    const auto copied = folder.getChildFile ("$(touch marker)`touch marker2`");
    EXPECT_TRUE (copied.existsAsFile());   // cp ended within the wait
    // Either marker existing would mean the argument list went through a shell instead of straight
    // to cp.
    EXPECT_FALSE (folder.getChildFile ("marker").exists());
    EXPECT_FALSE (folder.getChildFile ("marker2").exists());
    previous.setAsCurrentWorkingDirectory();
}

TEST (ProcessStarter, AMissingOrFailingProgramIsReportedWithItsReason)
{
    const auto folder = GroupTestSupport::makeTempFolder ("starter-fail");
    const auto notExecutable = folder.getChildFile ("plain");
    // The text is written without setExecutePermission, so despite its "#!/bin/sh" line the file
    // cannot be run; the expected reason calls it not installed and names only "plain", not the
    // full path.
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n"));

    struct Case
    {
        juce::StringArray command;
        juce::String reason;   // empty: started
    };

    // Each reason names the program by its last path component, as "relative/xdg-open" giving
    // "xdg-open" shows; a non-zero exit status is reported with its number, 5 here, and an empty
    // reason means a successful start.
    const std::vector<Case> cases {
        { { "tamberon-no-such-program", "/tmp" }, "\"tamberon-no-such-program\" is not installed" },
        { { notExecutable.getFullPathName() }, "\"plain\" is not installed" },
        { { "relative/xdg-open" }, "\"xdg-open\" is not installed" },
        { { script (folder, "fails", "exit 5").getFullPathName() }, "\"fails\" ended with status 5" },
        { { script (folder, "succeeds", "exit 0").getFullPathName() }, {} },
    };

    for (auto& c : cases)
    {
        const auto result = TamberonProcessStarter::start (c.command);
        EXPECT_EQ (result.getErrorMessage(), c.reason) << c.command.joinIntoString (" ");
        // wasOk must agree with the reason: true exactly when no error message is expected.
        EXPECT_EQ (result.wasOk(), c.reason.isEmpty()) << c.command.joinIntoString (" ");
    }
}

TEST (ProcessStarter, AProgramStillRunningAfterTheWaitCountsAsStarted)
{
    const auto folder = GroupTestSupport::makeTempFolder ("starter-running");
    const auto pidFile = folder.getChildFile ("pid");
    // $$ is the shell's process id and exec replaces the shell with sleep under that same id, so
    // the number written is the id of the process still running.
    const auto viewer = script (folder, "viewer", "echo $$ > '" + pidFile.getFullPathName() + "'\nexec sleep 60");

    // With a 50 ms wait the 60 s sleep is still running when startAndWait returns, and that still
    // counts as a successful start.
    EXPECT_TRUE (TamberonProcessStarter::startAndWait ({ viewer.getFullPathName(), "/tmp" }, 50).wasOk());

    // The viewer is ended here rather than left running.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // The script may not have written its id yet when startAndWait returns, so this polls for up
    // to 10 s; a missing or empty file reads as 0, which keeps the loop going.
    while (pidFile.loadFileAsString().trim().getIntValue() <= 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::yield();
    const int pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_GT (pid, 0);
    // kill returns 0 once SIGTERM is delivered, which ends the sleep started by the script.
    EXPECT_EQ (::kill (pid, SIGTERM), 0);
}
