#pragma once

// Runs part of a test in a forked child process, for checks that change something process-wide
// (resource limits, signal handlers) which the other threads of the test process must not feel.
#include "ChildDeadline.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <sys/wait.h>
#include <unistd.h>

// The framework's timer lock, a private static of its timer thread, reached by its linker name. That
// thread takes it many times a second, and a child forked while it held it would wait forever at the
// child's first start or stop of a timer (a button's flash, a progress window): the lock's owner is
// not in the child.
extern juce::CriticalSection frameworkTimerLock __asm__ ("_ZN4juce5Timer11TimerThread4lockE");

namespace TestSupport
{
    /** Gives a forked child a message queue of its own. The one it inherits shares its socket with the
        parent's: a message the child posted would leave the parent a byte it never reads, and one it
        dispatched could take the parent's. (The child must still not draw: its connection to the
        display is the parent's too.) */
    inline void takeOwnMessageQueue()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        juce::MessageManager::deleteInstance();
        juce::MessageManager::getInstance();
    }

    /** Runs body in a child process made by fork(), which holds only the calling thread (called on the
        message thread, the child's thread is its message thread, with a queue of its own). Inside body
        the usual EXPECT_ and ASSERT_ macros work: their failures are printed by the child, and any
        of them makes the child end with a non-zero status, which fails the calling test here. A child
        that has not ended after ten minutes is killed, and the test fails. */
    inline void runInForkedChild (const std::function<void()>& body)
    {
        std::fflush (stdout);
        std::fflush (stderr);

        // Forked while this thread holds the timer lock, so that no other thread holds it; the child
        // makes its copy new, since the copy's owner is the parent's thread.
        frameworkTimerLock.enter();
        const pid_t child = ::fork();

        if (child == 0)
            new (&frameworkTimerLock) juce::CriticalSection();
        else
            frameworkTimerLock.exit();

        ASSERT_GE (child, 0) << "fork failed";

        if (child == 0)
        {
            takeOwnMessageQueue();
            body();
            const bool failed = ::testing::Test::HasFailure();
            std::fflush (stdout);
            std::fflush (stderr);
            ::_exit (failed ? 1 : 0);
        }

        // A child that hangs is ended at the limit, which fails the test at once.
        int status = 0;
        const auto limit = limitMs (600000);
        ASSERT_TRUE (waitForChild (child, limit, status)) << "the child did not end within " << limit / 1000 << " s and was killed";
        EXPECT_TRUE (WIFEXITED (status)) << "the child ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << "the child's failures are printed above";
    }
}
