// Syncs the framework's own X display under its lock, then counts the events Xlib holds queued
// without reading the socket again.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XEventQueueProbe.h"

int XEventQueueProbe::syncAndCountQueuedEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    x11->xSync (display, False);
    return x11->xEventsQueued (display, QueuedAlready);
}
