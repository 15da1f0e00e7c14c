#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Gives a field (the box a dialog tells the user to type into, a rename field) the keyboard focus
    once its window holds the desktop's focus, and checks that the field got it.

    A window that has only just been shown, or that a menu or another window has only just handed
    back, does not hold the desktop's focus yet. The framework ignores a request for the focus made
    then, and when the window manager hands the window the focus a moment later, the framework gives
    it to the control that had it before, or to the window's first control. So the field is asked for
    the focus as soon as its window holds the desktop's focus and the framework has taken that focus
    in, and asked again on every tick until it has it (for a few seconds at most). A window that the
    focus does not come back to asks the desktop for it now and then; when the time is up, the action
    below still runs, so that what the user asked for opens, to be clicked into.

    An action can run at that moment, just before the field is asked (showing a rename field): what
    the user sees open can then be typed into at once. Message thread only. */
class TamberonFieldFocus : private juce::Timer
{
public:
    /** Starts at once; when the window holds the focus already, the field gets it before this
        returns. beforeFocusing runs once, at the moment the field can take the focus. */
    explicit TamberonFieldFocus (juce::Component& field, std::function<void()> beforeFocusing = {});
    ~TamberonFieldFocus() override;

    /** True once the field held the keyboard focus while its window held the desktop's. */
    bool isDone() const noexcept   { return done; }

    /** True while the field still waits for its window to take the focus. */
    bool isWaiting() const noexcept   { return isTimerRunning(); }

    /** Makes the field the control that the framework gives the keys to when the desktop hands its
        window the focus (and nothing in it had the focus before): it comes first in the focus order
        of each of its containers, and the window itself takes no keys. */
    static void makeDefaultControl (juce::Component& field);

    /** How long the field waits for its window's focus. */
    static constexpr int patienceMs = 5000;

    /** How often a window that the focus did not come back to asks for it. */
    static constexpr juce::uint32 askAgainMs = 500;

private:
    void timerCallback() override;
    /** True once the field has the focus (or is gone, or waited too long). */
    bool tryNow();
    bool windowHoldsTheFocus();

    juce::Component::SafePointer<juce::Component> field;
    std::function<void()> beforeFocusing;
    const juce::uint32 started;
    juce::uint32 focusedWithoutAControlSince = 0;
    juce::uint32 lastAsked = 0;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonFieldFocus)
};
