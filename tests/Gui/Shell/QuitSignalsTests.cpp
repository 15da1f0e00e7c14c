// TERM, INT and HUP become quit requests on the message thread instead of ending the process.
#include "Shell/TamberonQuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>

// Each round makes its own TamberonQuitSignals and destroys it at the end of the iteration, so
// every signal is tested against a fresh installation.
TEST (QuitSignals, EachSignalBecomesOneQuitRequestOnTheMessageThread)
{
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        TamberonQuitSignals signals;
        ASSERT_TRUE (signals.isActive());
        int requests = 0;
        bool onMessageThread = false;
        signals.onQuitRequest = [&] {
            ++requests;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        };

        ASSERT_EQ (std::raise (signalNumber), 0);

        // The request arrives through the message loop, so the loop is pumped in 10 ms steps until
        // the callback has run or 10000 ms have passed.
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (requests == 0 && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (requests, 1) << signalNumber;
        EXPECT_TRUE (onMessageThread);
    }
}

TEST (QuitSignals, PreviousHandlersComeBackAfterwards)
{
    struct sigaction before {};
    // A null new action only reads the current SIGHUP disposition and changes nothing.
    sigaction (SIGHUP, nullptr, &before);

    {
        TamberonQuitSignals signals;
        struct sigaction during {};
        sigaction (SIGHUP, nullptr, &during);
        EXPECT_NE (during.sa_handler, before.sa_handler);
    }

    struct sigaction after {};
    sigaction (SIGHUP, nullptr, &after);
    // Leaving the scope above must put back exactly the handler that was there before.
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
