#pragma once

// Reaches into the framework's X connection for the tests of input that Xlib reads aside (kept apart
// from the tests themselves: Xlib's names clash with the test framework's).
namespace XEventQueueProbe
{
    /** Waits for the reply to a sync on the framework's connection, so that Xlib reads every event that
        came before it into its own queue; the number of events that wait there then. */
    int syncAndCountQueuedEvents();
}
