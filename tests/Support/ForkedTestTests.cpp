// A forked child must be able to use timers whatever the parent's other threads held when it was made.
#include "ForkedTest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<bool> held { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (frameworkTimerLock);
        held = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    });

    while (! held)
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

    holder.join();
}
