#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the program tells the desktop about its windows beyond what the framework does. */
namespace TamberonDesktopWindows
{
    /** Tells the window manager that the dialog's window belongs to the owner's window (the X11
        "transient for" hint), so that the dialog is kept in front of its owner, and minimised and
        moved with it. Does nothing (false) without an X display or when either has no window. */
    bool setTransientFor (juce::Component& dialog, juce::Component& owner);

    /** The native window that the component's window is transient for, or 0. */
    juce::uint64 getTransientFor (juce::Component& dialog);

    /** The component's native window, or 0 when it has none. */
    juce::uint64 getWindow (juce::Component& component);
}
