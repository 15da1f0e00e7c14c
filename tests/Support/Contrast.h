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

    /** The contrast of what is drawn in an area of an image against the area's background: the
        strongest of any pixel there (the cores of the glyphs of a text), 1 when nothing is drawn. */
    inline double drawn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        double strongest = 1.0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                strongest = std::max (strongest, ratio (image.getPixelAt (x, y).withAlpha (1.0f), background));

        return strongest;
    }
}
