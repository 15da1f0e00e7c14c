// Screenshots of painted components for a person to judge: written as PNG files into
// <build>/screenshots, beside the folder of the test executable.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace Screenshots
{
    inline juce::File folder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    }

    /** Writes the image as <build>/screenshots/<name>.png; false when that fails. */
    inline bool write (const juce::Image& image, const juce::String& name)
    {
        if (! image.isValid() || ! folder().createDirectory())
            return false;

        juce::MemoryOutputStream data;
        return juce::PNGImageFormat().writeImageToStream (image, data)
               && folder().getChildFile (name + ".png").replaceWithData (data.getData(), data.getDataSize());
    }

    /** Paints a component with its children into g at its own position. */
    inline void paintAt (juce::Graphics& g, juce::Component& component)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (component.getPosition());
        g.reduceClipRegion (component.getLocalBounds());
        component.paintEntireComponent (g, false);
    }

    /** Number of distinct colours in an area (sampled every other pixel): flat or blank areas have one or two. */
    inline int variety (const juce::Image& image, juce::Rectangle<int> area)
    {
        std::set<juce::uint32> seen;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                seen.insert (image.getPixelAt (x, y).getARGB());
        return (int) seen.size();
    }
}
