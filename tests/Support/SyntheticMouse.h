// Mouse events for calling a component's mouse handlers directly. Making one needs the desktop's mouse
// source, so the tests that use them run with a display (TestDisplay::prepare).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SyntheticMouse
{
    // Builds an event whose event and original components are both the given component, so
    // position is read in its own coordinates; leaving downPosition at (-1, -1) makes the press
    // point equal the current position.
    inline juce::MouseEvent event (juce::Component& component, juce::Point<float> position,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   int clicks = 1, juce::Point<float> downPosition = { -1.0f, -1.0f },
                                   bool dragged = false)
    {
        // One timestamp serves as both the event time and the mouse-down time, so the event
        // reports no time held since the press.
        const auto now = juce::Time::getCurrentTime();

        // Any negative x counts as "not given": a real down point left of the component is
        // replaced by position too.
        if (downPosition.x < 0.0f)
            downPosition = position;

        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 &component, &component, now, downPosition, now, clicks, dragged);
    }

    inline juce::ModifierKeys left()         { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    inline juce::ModifierKeys right()        { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }
    // Left button with shift held, both flags combined into one ModifierKeys value.
    inline juce::ModifierKeys shiftLeft()
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    }
}
