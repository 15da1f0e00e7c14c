/*
 * Reads the regular and bold DejaVu Sans files from one fixed system folder into typefaces, which
 * getTypeface creates on its first call and keeps. font builds fonts from them and uses the
 * framework's default face in plain or bold style when a face is null.
 */
#include "LookAndFeel/TamberonFonts.h"

namespace TamberonFonts
{
    juce::File getFontFolder()
    {
        return juce::File ("/usr/share/fonts/truetype/dejavu");
    }

    namespace
    {
        juce::Typeface::Ptr load (const char* fileName)
        {
            juce::MemoryBlock data;

            // A file that cannot be read or is empty yields null, which font and the look-and-feel
            // treat as "not installed".
            if (! getFontFolder().getChildFile (fileName).loadFileAsData (data) || data.getSize() == 0)
                return nullptr;

            return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        }
    }

    juce::Typeface::Ptr getTypeface (bool bold)
    {
        // Loaded once and kept for the life of the process (typefaces are reference-counted).
        static const juce::Typeface::Ptr regular = load ("DejaVuSans.ttf");
        static const juce::Typeface::Ptr boldFace = load ("DejaVuSans-Bold.ttf");
        return bold ? boldFace : regular;
    }

    juce::Font font (float height, bool bold)
    {
        if (auto face = getTypeface (bold))
            return juce::Font (face).withHeight (height);

        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }
}
