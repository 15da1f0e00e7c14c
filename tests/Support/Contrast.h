#pragma once

// Legibility measures: the contrast ratio of two colours as the web's accessibility guidelines define
// it (1 for equal colours, 21 for black on white; 4.5 is the least for small text).
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace Contrast
{
    inline double luminance (juce::Colour c)
    {
        auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    /** The contrast ratio of text in colour a on background b (opaque colours). */
    inline double ratio (juce::Colour a, juce::Colour b)
    {
        const double la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }
}
