#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Shows the tooltip of the component under the mouse once the mouse has rested on it for the delay,
    centred under that component (the tip's arrow points up at it). Follows the framework tooltip
    window's timing: the mouse is polled every 123 ms; a move of more than 12 pixels, a click or a
    wheel move restarts the wait; while a tip shows, or within 500 ms of hiding one, moving to another
    component with a tip shows its tip at once. */
class TamberonTooltipWindow : public juce::Component,
                              private juce::Timer
{
public:
    /** What the window reads about the mouse and the clock at each step; tests pass their own. */
    struct Environment
    {
        virtual ~Environment() = default;
        virtual juce::uint32 now() = 0;                      // millisecond counter
        virtual juce::Component* componentUnderMouse() = 0;  // under the main mouse source, when it is a mouse
        virtual juce::Point<float> mousePosition() = 0;      // screen position
        virtual int clickCount() = 0;                        // the desktop's mouse-click counter
        virtual int wheelMoveCount() = 0;                    // the desktop's wheel-move counter
        virtual bool isForeground() = 0;                     // this application is in front
        virtual bool isMouseButtonDown() = 0;
        virtual bool canHover() = 0;                         // the main mouse source can hover
    };

    static std::unique_ptr<Environment> makeDesktopEnvironment();

    /** With a parent, the window is added to it as an invisible child and tips show inside it, kept
        across inside it; they take no mouse events, so that a click where a tip lies over the next
        row reaches that row. Without one, each tip is a window of its own on the desktop, in front
        of every window (dialogs included) and kept inside the screen, for every component but those
        inside a parent of a tip window. The timer runs only when the mouse can hover. */
    TamberonTooltipWindow (juce::Component* parent, int delayMs,
                           std::unique_ptr<Environment> environment = makeDesktopEnvironment());
    ~TamberonTooltipWindow() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The tip of the component, or "" when it has none or may not show one now (a button held, the
        application in the background, the component blocked by a modal window). */
    juce::String getTipFor (juce::Component*);
    void displayTip (juce::Point<float> screenPos, const juce::String& tip);
    void updatePosition (const juce::String& tip, juce::Point<float> pos, const juce::Rectangle<int>& area);

    /** Bounds on the desktop moved (and, if need be, shrunk) into the user area of their display. */
    static juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> bounds);

    /** One poll of the mouse (what the timer does every 123 ms). */
    void step();

    /** The tip on display, "" when none. */
    const juce::String& getTipShowing() const noexcept   { return tipShowing; }

private:
    /** The tip windows that show inside a window (made with a parent). */
    static juce::Array<TamberonTooltipWindow*>& tipsInsideWindows();

    void timerCallback() override;
    void hideTip();

    std::unique_ptr<Environment> environment;
    int delayMs = 0;
    juce::Point<float> lastMousePos;
    int mouseClicks = 0, mouseWheelMoves = 0;
    juce::uint32 lastCompChangeTime = 0, lastHideTime = 0;
    juce::Component* lastComponentUnderMouse = nullptr;
    juce::String tipShowing, lastTipUnderMouse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTooltipWindow)
};
