// The interface's type family: DejaVu Sans from the system's font package, with the framework's
// default as the fallback, and the look-and-feels hand it to every default font.
#include "LookAndFeel/TamberonFonts.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

TEST (TamberonFonts, DejaVuSansIsTheFamilyWhenInstalled)
{
    TestDisplay::prepare(); // fonts reach the desktop, which opens the display when there is one

    if (! TamberonFonts::getFontFolder().getChildFile ("DejaVuSans.ttf").existsAsFile())
        GTEST_SKIP() << "fonts-dejavu-core is not installed";

    for (bool bold : { false, true })
    {
        auto face = TamberonFonts::getTypeface (bold);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), "DejaVu Sans");
        EXPECT_EQ (TamberonFonts::font (12.0f, bold).getHeight(), 12.0f);
        EXPECT_GT (TamberonFonts::font (12.0f, bold).getStringWidthFloat ("Kick In.wav"), 30.0f);
    }

    // every font the framework asks for through either look-and-feel is DejaVu Sans
    TamberonLookAndFeel skin;
    TamberonLookAndFeel_WindowsMenuBar menus;
    EXPECT_EQ (skin.getTypefaceForFont (juce::Font (14.0f))->getName(), "DejaVu Sans");
    EXPECT_EQ (menus.getTypefaceForFont (juce::Font (14.0f))->getName(), "DejaVu Sans");
}
