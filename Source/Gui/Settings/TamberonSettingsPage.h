#pragma once

#include "Util/TamberonPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

/** Small helpers shared by the pages of the settings dialog and the track picker. */
namespace TamberonSettingsPage
{
    /** The pop-up background that every page draws stretched over itself. */
    inline juce::Image loadImage (const juce::String& relativePath)
    {
        return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
    }

    inline juce::Image loadBackground()
    {
        return loadImage ("./Resources/popUp/popUpBase.png");
    }

    /** Opaque black, then the background stretched over the whole page. */
    inline void paintBackground (juce::Graphics& g, const juce::Component& page, const juce::Image& background)
    {
        g.fillAll (juce::Colours::black);

        if (background.isValid())
            g.drawImage (background, page.getLocalBounds().toFloat());
    }

    /** Places a child at fractions (x, y, width, height) of its page's size. */
    inline void place (juce::Component& child, const juce::Component& page, float x, float y, float w, float h)
    {
        child.setBounds (page.getLocalBounds().getProportion (juce::Rectangle<float> (x, y, w, h)));
    }

    /** One diagnostic line on standard output, flushed. */
    inline void printLine (const juce::String& text)
    {
        std::cout << text << std::endl;
    }
}
