#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the program tells the desktop about its windows beyond what the framework does. */
namespace TamberonDesktopWindows
{
    /** Tells the window manager that the dialog's window belongs to the owner's window (the X11
        "transient for" hint), so that the dialog is kept in front of its owner, and minimised and
        moved with it. Does nothing (false) without an X display or when either has no window. */
    bool setTransientFor (juce::Component& dialog, juce::Component& owner);

    /** The window that a dialog about to be shown belongs to: the window of the innermost open
        dialog, else this program's active window, else its front-most window; null when there is
        none. */
    juce::Component* findWindowBelow (juce::Component& dialog);

    /** Places the dialog's window, before it is shown, with its frame (the title bar the window
        manager will give it included) centred over the owner's frame, on the owner's screen; the
        position is marked as asked for, so that the window manager keeps it. A window already shown
        is left where it is. */
    void centreOver (juce::Component& dialog, juce::Component& owner);

    /** Places a top-level window that is not shown yet with its frame (the title bar the window
        manager will give it included) centred in the screen's area (in the desktop's logical
        pixels), the position marked as asked for, and keeps the framework's idea of its place true
        while the window manager frames it. False, and nothing done, for a window already shown or
        without an X display. */
    bool centreOnScreen (juce::Component& window, juce::Rectangle<int> screenArea);

    /** Makes the dialog's window belong to the window below it (see findWindowBelow) before it is
        shown, so that the window manager puts it in front from its first moment on the screen, and
        centres it over that window. False when there is no window below or no X display. */
    bool belongToWindowBelow (juce::Component& dialog);

    /** Gives a window that is not shown yet the desktop's title bar, keeping it off the screen. The
        framework makes a window on the desktop again for a new title bar and brings it to the front,
        which shows it at once: under a window manager it is then framed where it was made (the
        screen's corner) and can no longer be placed before it is shown. Made again off the desktop,
        the window comes to the front only when it is shown. */
    void useDesktopTitleBar (juce::TopLevelWindow& window);

    /** The native window that the component's window is transient for, or 0. */
    juce::uint64 getTransientFor (juce::Component& dialog);

    /** The component's native window, or 0 when it has none. */
    juce::uint64 getWindow (juce::Component& component);
}
