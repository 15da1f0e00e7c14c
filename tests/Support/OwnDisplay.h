#pragma once

// Tests that need the real keyboard focus of an X server (real key events, a window that must be the
// focused one) or a screen of a given size run on an X server of their own: the tests of one run
// share one display, where any other test's window can take the focus at any moment.
//
// The outer test (an ordinary test) starts Xvfb with the screen it asks for and runs this test
// program once more on it, with only the inner test selected. Inner tests live in suites whose names
// begin with "OnOwnDisplay"; outside such a child the test main leaves them out, so they are neither
// listed nor run on the shared display.
#include "ChildTestRun.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

namespace OwnDisplay
{
    /** The environment variable that marks the child process running the inner test. */
    inline const char* marker()   { return "TAMBERON_OWN_DISPLAY"; }

    /** True in the child that runs an inner test on its own display. */
    inline bool isChild()
    {
        const char* value = std::getenv (marker());
        return value != nullptr && *value != 0;
    }

    /** The suite-name prefix of the inner tests. */
    inline const char* innerSuitePrefix()   { return "OnOwnDisplay"; }

    /** An Xvfb server with one screen of the given size, on a display number it picks itself. */
    class Server
    {
    public:
        Server (int width, int height)
        {
            std::string xvfb;

            if (! ChildTestRun::findProgram ("Xvfb", xvfb))
                return;

            int fds[2];

            if (::pipe (fds) != 0)
                return;

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
            posix_spawn_file_actions_addclose (&actions, fds[0]);
            // The server reports every display number it finds taken on its way to a free one.
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

            const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
            std::vector<std::string> args { xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset" };
            std::vector<char*> argv;

            for (auto& a : args)
                argv.push_back (a.data());

            argv.push_back (nullptr);

            if (posix_spawn (&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&actions);
            ::close (fds[1]);

            // The server writes its display number once it takes connections.
            std::string number;
            const auto end = juce::Time::getMillisecondCounter() + 20000;

            while (pid > 0 && juce::Time::getMillisecondCounter() < end)
            {
                pollfd p { fds[0], POLLIN, 0 };

                if (::poll (&p, 1, 100) > 0)
                {
                    char c = 0;
                    const auto n = ::read (fds[0], &c, 1);

                    if (n <= 0 || c == '\n')
                        break;

                    number += c;
                }
            }

            ::close (fds[0]);

            if (! number.empty())
                display = ":" + number;
        }

        ~Server()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGTERM);
                ChildTestRun::waitFor (pid, 10000);
            }
        }

        /** ":N", or empty when the server could not be started. */
        const std::string& getDisplay() const noexcept   { return display; }

    private:
        pid_t pid = -1;
        std::string display;
    };

    /** Runs the inner test (for example "OnOwnDisplayKeyboard.SpaceAfterTheBubble") in a new process
        of this test program, on a new X server with a screen of width x height. The child's output
        is printed; the calling test fails unless the inner test ran and passed. */
    inline void runInnerTest (const std::string& innerTest, int width = 1600, int height = 1000)
    {
        ASSERT_EQ (innerTest.rfind (innerSuitePrefix(), 0), 0u) << "inner tests are in OnOwnDisplay suites";

        std::string xvfb;

        if (! ChildTestRun::findProgram ("Xvfb", xvfb))
            GTEST_SKIP() << "Xvfb is not installed";

        Server server (width, height);
        ASSERT_FALSE (server.getDisplay().empty()) << "Xvfb did not start";

        ChildTestRun::expectPasses (innerTest, { "DISPLAY=" + server.getDisplay(), std::string (marker()) + "=1" });
    }
}
