#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps every open dialog in front of the home component's window (each dialog window is made
    transient for the window below it, which window managers keep it in front of) and keeps the
    keyboard focus with a home component (the main component, whose key map holds every
    shortcut) whenever nothing else is being typed into or asked: when a value editor, a rename field,
    a pop-up menu or a dialog closes, the focus goes back home at once, so that Space, Ctrl+S and the
    other keys work without a click into the window.

    The focus is taken back only while no dialog or menu is open, the focus is nowhere (or on the
    home component's window itself, or on a control of it that takes no typing) and this program is
    the one the user works in: its window is active, or the dialog that just closed was. Without a
    window manager (or with one that gives the focus to nobody when a window closes), the focus of a
    closed dialog falls back to the screen, and this program counts as inactive although the user
    has just answered its dialog. Message thread only; the keeper made last is the one returnFocus()
    uses. */
class TamberonFocusKeeper : private juce::FocusChangeListener,
                            private juce::Timer
{
public:
    explicit TamberonFocusKeeper (juce::Component& home);
    ~TamberonFocusKeeper() override;

    /** Gives the focus back to the living keeper's home component (when the conditions above hold);
        for fields that close by themselves, such as a rename field. */
    static void returnFocus();

    /** Gives the focus back home when the conditions above hold. */
    void takeBack();

private:
    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;
    /** Notes whether a dialog or menu is open; true when one has just closed. */
    bool dialogJustClosed();
    void takeBack (bool dialogClosed);
    /** Marks the windows of open dialogs as belonging to the window below them. */
    void keepDialogsInFront();

    juce::Component::SafePointer<juce::Component> home;
    bool wasBlocked = false, activeWhileBlocked = false, activeBefore = false;
    juce::Array<juce::uint64> windowsInFront;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonFocusKeeper)
};
