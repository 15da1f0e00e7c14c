// The one process starter: argument lists that no shell sees, no descriptor inherited, the start
// never waits, and a missing or failing program is noticed, a failure however late.
#include "System/TamberonProcessStarter.h"

#include "GroupTestSupport.h"
#include "PendingMessages.h"

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    juce::File script (const juce::File& folder, const juce::String& name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (file.setExecutePermission (true));
        return file;
    }

    /** Waits (the message loop running) until the file has content; its content. */
    juce::String awaitContent (const juce::File& file)
    {
        TestSupport::runLoopUntil ([&] { return file.getSize() > 0; }, 20000);
        return file.loadFileAsString();
    }
}

TEST (ProcessStarter, PassesArgumentsWithoutAShell)
{
    // cp copies to a file named literally "$(touch marker)"; a shell would run the substitution instead.
    auto folder = GroupTestSupport::makeTempFolder ("starter-shell");
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    auto source = folder.getChildFile ("source.txt");
    ASSERT_TRUE (source.replaceWithText ("x"));

    ASSERT_TRUE (TamberonProcessStarter::start ({ "cp", source.getFullPathName(), "$(touch marker)`touch marker2`" }).wasOk());

    const auto copied = folder.getChildFile ("$(touch marker)`touch marker2`");
    EXPECT_EQ (awaitContent (copied), "x");
    EXPECT_FALSE (folder.getChildFile ("marker").exists());
    EXPECT_FALSE (folder.getChildFile ("marker2").exists());
    previous.setAsCurrentWorkingDirectory();
}

TEST (ProcessStarter, AMissingProgramFailsAtOnceAndAFailingOneIsToldWhenItEnds)
{
    const auto folder = GroupTestSupport::makeTempFolder ("starter-fail");
    const auto notExecutable = folder.getChildFile ("plain");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n"));

    struct Case
    {
        juce::StringArray command;
        juce::String atOnce;   // empty: started
        juce::String later;    // empty: nothing to tell
    };

    const std::vector<Case> cases {
        { { "tamberon-no-such-program", "/tmp" }, "\"tamberon-no-such-program\" is not installed", {} },
        { { notExecutable.getFullPathName() }, "\"plain\" is not installed", {} },
        { { "relative/xdg-open" }, "\"xdg-open\" is not installed", {} },
        { { script (folder, "succeeds", "exit 0").getFullPathName() }, {}, {} },
        { { script (folder, "fails", "exit 5").getFullPathName() }, {}, "\"fails\" ended with status 5" },
        { { script (folder, "killed", "kill -9 $$").getFullPathName() }, {}, "\"killed\" was ended by signal 9" },
    };

    std::map<juce::String, juce::StringArray> told;

    for (auto& c : cases)
    {
        const auto name = c.command[0];
        const auto result = TamberonProcessStarter::start (c.command, [&told, name] (const juce::String& reason)
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            told[name].add (reason);
        });

        EXPECT_EQ (result.getErrorMessage(), c.atOnce) << name;
        EXPECT_EQ (result.wasOk(), c.atOnce.isEmpty()) << name;
    }

    auto toldEverything = [&]
    {
        for (auto& c : cases)
            if (c.later.isNotEmpty() && told[c.command[0]].isEmpty())
                return false;

        return true;
    };

    ASSERT_TRUE (TestSupport::runLoopUntil (toldEverything, 20000));
    TestSupport::dispatchPendingMessages();

    for (auto& c : cases)
        EXPECT_EQ (told[c.command[0]], c.later.isEmpty() ? juce::StringArray() : juce::StringArray (c.later)) << c.command[0];
}

TEST (ProcessStarter, TheStartNeverWaitsForTheProgram)
{
    const auto folder = GroupTestSupport::makeTempFolder ("starter-running");
    const auto started = folder.getChildFile ("started");
    const auto release = folder.getChildFile ("release");
    const auto viewer = script (folder, "viewer", "echo $$ > '" + started.getFullPathName() + "'\n"
                                                  "while [ ! -e '" + release.getFullPathName() + "' ]; do sleep 0.05; done\nexit 3");
    juce::StringArray told;

    ASSERT_TRUE (TamberonProcessStarter::start ({ viewer.getFullPathName(), "/tmp" },
                                                [&told] (const juce::String& reason) { told.add (reason); }).wasOk());

    // The start has returned while the viewer runs on, and waits for the release.
    EXPECT_GT (awaitContent (started).trim().getIntValue(), 0);
    TestSupport::dispatchPendingMessages();
    EXPECT_TRUE (told.isEmpty());

    // It fails as late as it likes: the caller is told then.
    ASSERT_TRUE (release.create());
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! told.isEmpty(); }, 20000));
    EXPECT_EQ (told, juce::StringArray ("\"viewer\" ended with status 3"));
}

TEST (ProcessStarter, AStartedProgramInheritsNoDescriptorButTheStandardThree)
{
    const auto folder = GroupTestSupport::makeTempFolder ("starter-descriptors");
    const auto listing = folder.getChildFile ("descriptors.txt");
    const auto lister = script (folder, "lister", "exec ls -l /proc/self/fd/ > '" + listing.getFullPathName() + "'");

    // Files open the ways the program opens them: the framework's streams (no O_CLOEXEC) and a plain
    // open(2) without the flag.
    const auto data = folder.getChildFile ("group.tbg");
    ASSERT_TRUE (data.replaceWithText ("held open"));
    juce::FileInputStream stream (data);
    ASSERT_TRUE (stream.openedOk());
    const int plain = ::open (data.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (plain, 3);
    ASSERT_EQ (::fcntl (plain, F_GETFD) & FD_CLOEXEC, 0);

    ASSERT_TRUE (TamberonProcessStarter::start ({ lister.getFullPathName() }).wasOk());
    const auto lines = juce::StringArray::fromLines (awaitContent (listing).trim());
    ::close (plain);

    juce::StringArray inherited;

    for (auto& line : lines)
    {
        if (! line.contains (" -> "))
            continue;

        const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);
        const auto number = line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false).getIntValue();

        // ls's own listing of the folder is the one other descriptor it may hold.
        if (number > 2 && ! (target.startsWith ("/proc/") && target.endsWith ("/fd")))
            inherited.add (line);
    }

    EXPECT_GE (lines.size(), 4) << lines.joinIntoString ("\n");
    EXPECT_TRUE (inherited.isEmpty()) << inherited.joinIntoString ("\n");
    EXPECT_FALSE (lines.joinIntoString ("\n").contains (data.getFullPathName()));
}
