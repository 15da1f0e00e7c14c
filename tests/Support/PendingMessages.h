#pragma once

// Runs the message loop until every message posted so far has been delivered: no time window, so a
// loaded machine cannot make a test miss a message; or until a condition holds.
#include "ChildDeadline.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace TestSupport
{
    /** Delivers the messages already posted (async updates, change messages, calls) on the message
        thread. Messages they post in turn are not waited for. */
    inline void dispatchPendingMessages()
    {
        // Messages are delivered in the order they were posted: once a marker posted now has arrived,
        // everything before it has too.
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });

        auto* messageManager = juce::MessageManager::getInstance();

        while (! *arrived)
            messageManager->runDispatchLoopUntil (0);
    }

    /** Runs the message loop until condition holds or timeoutMs have passed (by default half a
        minute, longer under a sanitizer: far above what a loaded machine needs); true when it holds. */
    template <typename Condition>
    bool runLoopUntil (Condition condition, int timeoutMs = limitMs (30000))
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return condition();
    }
}
