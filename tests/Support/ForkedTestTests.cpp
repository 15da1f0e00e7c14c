// A forked child must be able to use timers whatever the parent's other threads held when it was made.
#include "ForkedTest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
    struct IdleTimer : juce::Timer
    {
        void timerCallback() override {}
    };
}

TEST (ForkedChild, StartsAndStopsATimerThoughAnotherThreadHeldTheTimerLockWhenTheForkWasAsked)
{
    // 1 while the other thread holds the lock, 2 once it has let it go. The thread is detached: one
    // that the child inherits unjoined would be a leak there.
    auto state = std::make_shared<std::atomic<int>> (0);
    std::thread ([state]
    {
        {
            const juce::ScopedLock lock (frameworkTimerLock);
            *state = 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }

        *state = 2;
    }).detach();

    while (*state == 0)
        std::this_thread::yield();

    TestSupport::runInForkedChild ([]
    {
        // A lock the child cannot take would leave the timer calls below waiting for ever.
        ASSERT_TRUE (frameworkTimerLock.tryEnter()) << "the child was forked while another thread held the timer lock";
        frameworkTimerLock.exit();

        IdleTimer timer;
        timer.startTimer (10);
        EXPECT_TRUE (timer.isTimerRunning());
        timer.stopTimer();
    });

    while (*state != 2)
        std::this_thread::yield();
}
