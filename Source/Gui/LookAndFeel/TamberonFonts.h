#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one type family of the interface: DejaVu Sans from the system's fonts-dejavu-core package,
    loaded from its files so that text looks the same on every machine, whatever fontconfig would
    pick. When the files are missing the framework's default sans-serif face is used, so labels are
    never empty. */
namespace TamberonFonts
{
    /** The regular or bold face; null when the font files are not installed. */
    juce::Typeface::Ptr getTypeface (bool bold);

    /** A font of the interface's family at the given height (in pixels). */
    juce::Font font (float height, bool bold = false);

    /** The folder the font files are read from. */
    juce::File getFontFolder();
}
