// The job pool ends its threads by waiting for them, however long the system keeps them waiting.
#include "System/TamberonThreadPool.h"

#include "ForkedTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <time.h>

namespace
{
    std::atomic<bool> delayOver { false };

    /** Holds the thread it lands on for longer than a stop's grace period, as a busy machine might. */
    void holdTheThread (int)
    {
        timespec pause { 1, 200 * 1000 * 1000 };
        while (::nanosleep (&pause, &pause) != 0) {}
        delayOver = true;
    }

    struct RecordThread : public juce::ThreadPoolJob
    {
        RecordThread() : juce::ThreadPoolJob ("record") {}

        JobStatus runJob() override
        {
            thread = ::pthread_self();
            return jobHasFinished;
        }

        pthread_t thread {};
    };
}

TEST (ThreadPool, AThreadHeldUpWhileThePoolEndsIsWaitedForNotKilled)
{
   #if defined (__SANITIZE_THREAD__)
    // The thread sanitizer runs a signal's handler when the thread next enters one of the calls it
    // watches, which can be after the thread has told the pool that it ended: the hold this test
    // makes cannot be placed there.
    GTEST_SKIP() << "the thread sanitizer defers the signal that holds the thread up";
   #endif

    // In a child of its own: the signal handler is process-wide, and a thread killed by force would
    // abort the process.
    TestSupport::runInForkedChild ([]
    {
        struct sigaction action {};
        action.sa_handler = holdTheThread;
        sigemptyset (&action.sa_mask);
        ASSERT_EQ (::sigaction (SIGUSR1, &action, nullptr), 0);

        for (int threads : { 1, 3 })
        {
            delayOver = false;

            {
                TamberonThreadPool pool (threads);
                RecordThread job;
                pool.addJob (&job, false);
                ASSERT_TRUE (pool.waitForJobToFinish (&job, -1));

                // The thread is idle now, waiting for work; it is held up just as the pool ends.
                ASSERT_EQ (::pthread_kill (job.thread, SIGUSR1), 0);
            }

            EXPECT_TRUE (delayOver) << "the pool ended before its held-up thread did (" << threads << " threads)";
        }
    });
}
