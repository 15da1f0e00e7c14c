#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the keyboard focus with a home component (the main component, whose key map holds every
    shortcut) whenever nothing else is being typed into or asked: when a value editor, a rename field,
    a pop-up menu or a dialog closes, the focus goes back home at once, so that Space, Ctrl+S and the
    other keys work without a click into the window.

    The focus is taken back only while this program is the one the user works in, no dialog or menu
    is open and the focus is nowhere (or on the home component's window itself). Message thread
    only; the keeper made last is the one returnFocus() uses. */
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

    juce::Component::SafePointer<juce::Component> home;
    bool wasBlocked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonFocusKeeper)
};
