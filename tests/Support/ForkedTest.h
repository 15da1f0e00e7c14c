#pragma once

// Runs part of a test in a forked child process, for checks that change something process-wide
// (resource limits, signal handlers) which the other threads of the test process must not feel.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
    /** Runs body in a child process made by fork(), which holds only the calling thread. Inside body
        the usual EXPECT_ and ASSERT_ macros work: their failures are printed by the child, and any
        of them makes the child end with a non-zero status, which fails the calling test here. */
    inline void runInForkedChild (const std::function<void()>& body)
    {
        std::fflush (stdout);
        std::fflush (stderr);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0) << "fork failed";

        if (child == 0)
        {
            body();
            const bool failed = ::testing::Test::HasFailure();
            std::fflush (stdout);
            std::fflush (stderr);
            ::_exit (failed ? 1 : 0);
        }

        int status = 0;
        pid_t waited;

        do
            waited = ::waitpid (child, &status, 0);
        while (waited < 0 && errno == EINTR);

        ASSERT_EQ (waited, child);
        EXPECT_TRUE (WIFEXITED (status)) << "the child ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << "the child's failures are printed above";
    }
}
