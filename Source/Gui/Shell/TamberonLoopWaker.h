#pragma once

#include <juce_events/juce_events.h>

/** Makes sure the message loop notices that it was asked to stop.

    The framework's loop on this system returns to its stop check only after it has dispatched
    something; when the quit is posted from inside a callback that ran nested modal loops (a save
    prompt), the loop can go back to sleep with the quit already taken and wait for the next input
    event. wake() after quit() makes a pipe of this object readable, and it stays readable once the
    stop is posted, so the loop dispatches at once and ends. */
class TamberonLoopWaker
{
public:
    TamberonLoopWaker();
    ~TamberonLoopWaker();

    /** Wakes the message loop; safe from any thread. */
    void wake() noexcept;

private:
    int pipeEnds[2] { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (TamberonLoopWaker)
};
