#pragma once

#include <juce_events/juce_events.h>

/** Hands the framework's X reader the input events that Xlib has already taken off the connection.

    The framework reads X events when the connection's socket becomes readable. A request that waits
    for its reply (a pointer query of an open menu, a sync) also reads the events that arrived in the
    meantime into Xlib's own queue, and there they wait unseen until something else arrives on the
    socket: a key pressed while a menu polls the pointer could wait for the next mouse move. While this
    object exists, a timer on the message thread looks into that queue; when events wait there, it sends
    the program's own message window an empty event, whose arrival makes the framework read them all. */
class TamberonXEventWatch : private juce::Timer
{
public:
    TamberonXEventWatch();
    ~TamberonXEventWatch() override;

private:
    /** Looks into Xlib's queue once and wakes the framework's reader when events wait there. */
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (TamberonXEventWatch)
};
