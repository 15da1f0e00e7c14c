#pragma once

// Runs one test of this test program in a new process of its own (started with an argument list,
// never through a shell), for checks that need a fresh process: another display, another name the
// program was started by, another working folder.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ChildTestRun
{
    /** The first executable of that name in a folder of PATH. */
    inline bool findProgram (const char* name, std::string& path)
    {
        const char* pathVariable = std::getenv ("PATH");
        const std::string folders = pathVariable != nullptr ? pathVariable : "/usr/bin:/bin";
        size_t start = 0;

        for (;;)
        {
            const auto end = folders.find (':', start);
            const auto folder = folders.substr (start, end == std::string::npos ? std::string::npos : end - start);
            const auto candidate = folder + "/" + name;

            if (! folder.empty() && ::access (candidate.c_str(), X_OK) == 0)
            {
                path = candidate;
                return true;
            }

            if (end == std::string::npos)
                return false;

            start = end + 1;
        }
    }

    /** Waits for a child, killing it after timeoutMs; its exit status, or -1. */
    inline int waitFor (pid_t pid, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            int status = 0;
            const auto done = ::waitpid (pid, &status, WNOHANG);

            if (done == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;

            if (done < 0 && errno != EINTR)
                return -1;

            if (juce::Time::getMillisecondCounter() > end)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                return -1;
            }

            ::usleep (10000);
        }
    }

    /** This test program's file. */
    inline std::string self()
    {
        char path[4096] = {};
        const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    }

    struct Result
    {
        int status = -1;
        std::string output;
    };

    /** Runs this test program with only the test selected, the variables added to (or replacing
        those of) the environment, in workingFolder (empty: this one), with argv[0] given as name
        (empty: the program's path). Waits at most five minutes. */
    inline Result run (const std::string& test, const std::vector<std::string>& variables,
                       const std::string& workingFolder = {}, const std::string& name = {})
    {
        Result result;
        const auto program = self();

        if (program.empty())
            return result;

        std::vector<std::string> args { name.empty() ? program : name, "--gtest_filter=" + test };
        std::vector<std::string> env;

        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool replaced = false;

            for (auto& v : variables)
                replaced = replaced || entry.rfind (v.substr (0, v.find ('=') + 1), 0) == 0;

            if (! replaced)
                env.push_back (entry);
        }

        env.insert (env.end(), variables.begin(), variables.end());

        std::vector<char*> argv, envp;

        for (auto& a : args)
            argv.push_back (a.data());

        for (auto& e : env)
            envp.push_back (e.data());

        argv.push_back (nullptr);
        envp.push_back (nullptr);

        int fds[2];

        if (::pipe (fds) != 0)
            return result;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
        posix_spawn_file_actions_addclose (&actions, fds[0]);

        if (! workingFolder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, workingFolder.c_str());

        pid_t child = -1;
        const int spawned = posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (spawned != 0)
        {
            ::close (fds[0]);
            result.output = std::string ("cannot start the test program: ") + std::strerror (spawned);
            return result;
        }

        const auto end = juce::Time::getMillisecondCounter() + 300000;
        char buffer[4096];

        for (;;)
        {
            pollfd p { fds[0], POLLIN, 0 };

            if (::poll (&p, 1, 100) > 0)
            {
                const auto n = ::read (fds[0], buffer, sizeof (buffer));

                if (n > 0)
                {
                    result.output.append (buffer, (size_t) n);
                    continue;
                }

                if (n == 0 || errno != EINTR)
                    break;
            }

            if (juce::Time::getMillisecondCounter() > end)
                break;
        }

        ::close (fds[0]);
        result.status = waitFor (child, 1000);
        return result;
    }

    /** Runs the test as run() does, prints its output, and fails the calling test unless the test
        ran in the child and passed. */
    inline void expectPasses (const std::string& test, const std::vector<std::string>& variables,
                              const std::string& workingFolder = {}, const std::string& name = {})
    {
        const auto result = run (test, variables, workingFolder, name);

        std::printf ("---- %s in a process of its own ----\n%s---- end of %s ----\n", test.c_str(),
                     result.output.c_str(), test.c_str());
        std::fflush (stdout);

        EXPECT_EQ (result.status, 0) << "the test failed in its own process; its output is above";
        EXPECT_NE (result.output.find ("[  PASSED  ] 1 test."), std::string::npos) << "the test did not run and pass";
        EXPECT_EQ (result.output.find ("[  SKIPPED ]"), std::string::npos) << "the test was skipped";
    }

    /** For a test that must begin in a process that has done nothing else yet (one whose forked child
        is to connect to the display on its own, for one): true in such a process, made for this test;
        anywhere else the test is run in one, must pass there, and false is returned. */
    inline bool inProcessOfItsOwn()
    {
        static const char* marker = "TAMBERON_TEST_IN_PROCESS_OF_ITS_OWN";

        if (const char* value = std::getenv (marker); value != nullptr && *value != 0)
            return true;

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        expectPasses (std::string (info->test_suite_name()) + "." + info->name(), { std::string (marker) + "=1" });
        return false;
    }
}
