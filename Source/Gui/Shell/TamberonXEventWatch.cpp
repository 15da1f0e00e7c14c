// The framework's X declarations (its display and Xlib's functions as it loads them) are needed here
// only; they must be asked for before its GUI module's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Shell/TamberonXEventWatch.h"

namespace juce
{
    // The framework's hidden message window: events sent to it are read and dropped.
    extern ::Window juce_messageWindowHandle;
}

namespace
{
    constexpr int intervalMs = 50;
}

TamberonXEventWatch::TamberonXEventWatch()
{
    startTimer (intervalMs);
}

TamberonXEventWatch::~TamberonXEventWatch()
{
    stopTimer();
}

void TamberonXEventWatch::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x11->xEventsQueued (display, QueuedAlready) <= 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = XA_INTEGER;
    wake.xclient.format = 32;

    x11->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x11->xFlush (display);
}
