// What the X server shows on the screen, as an image: screenshots of windows together with the window
// manager's frames and whatever stands in front of them, as a user sees them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ScreenGrab
{
    /** The screen's pixels in the part of the area (screen coordinates) that lies on the screen; an
        invalid image when they cannot be read. */
    juce::Image grab (juce::Rectangle<int> area);
}
