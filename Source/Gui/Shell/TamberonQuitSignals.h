#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM, SIGINT and SIGHUP into a quit request on the message thread, so that a signal goes
    through the same save prompts as the Quit command instead of ending the process with unsaved
    groups. The handler only writes a byte into a pipe; a thread of this object reads it and posts
    onQuitRequest to the message thread. While one object exists the three signals are handled by
    it; the previous handlers come back when it is destroyed. */
class TamberonQuitSignals : private juce::Thread
{
public:
    TamberonQuitSignals();
    ~TamberonQuitSignals() override;

    /** Called on the message thread once per delivered signal. */
    std::function<void()> onQuitRequest;

    /** True when the handlers are in place. */
    bool isActive() const noexcept   { return active; }

private:
    void run() override;

    bool active = false;
    juce::WeakReference<TamberonQuitSignals> self;   // made on the message thread, copied by the thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (TamberonQuitSignals)
    JUCE_DECLARE_NON_COPYABLE (TamberonQuitSignals)
};
