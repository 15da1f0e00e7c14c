// The flat menu look: colours of items by state, the separator, the menu bar halves.
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    class MenuLook : public ::testing::Test
    {
    protected:
        void SetUp() override   { TestDisplay::prepare(); }

        // Paints one 160 by 24 item with "Ctrl+O" as its shortcut text; the flags follow
        // drawPopupMenuItem's order (separator, active, highlighted, ticked).
        juce::Image item (bool separator, bool active, bool highlighted, bool ticked, const juce::String& text = "Open Group")
        {
            juce::Image image (juce::Image::ARGB, 160, 24, true);
            juce::Graphics g (image);
            laf.drawPopupMenuItem (g, { 0, 0, 160, 24 }, separator, active, highlighted, ticked, false, text, "Ctrl+O",
                                   nullptr, nullptr);
            return image;
        }

        /** The brightest pixel of the text area (the text's colour where it is fully covered). */
        static juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
        {
            juce::Colour best = juce::Colours::transparentBlack;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    auto c = image.getPixelAt (x, y);
                    // Scoring by alpha times brightness lets a fully covered glyph pixel beat
                    // faint antialiased edges; the transparent start scores 0.
                    if (c.getAlpha() * c.getBrightness() > best.getAlpha() * best.getBrightness())
                        best = c;
                }
            return best;
        }

        TamberonLookAndFeel_WindowsMenuBar laf;
    };
}

TEST_F (MenuLook, ItemTextColourFollowsItsState)
{
    // The text area spans x 15 to 74 and y 4 to 19, leaving room to the left of the label.
    const juce::Rectangle<int> text (15, 4, 60, 16);

    auto highlighted = item (false, true, true, false);
    // (3, 3) is outside the text, so it shows the highlight fill behind the item.
    EXPECT_EQ (highlighted.getPixelAt (3, 3), juce::Colour (0xff1a1a1a));
    EXPECT_EQ (brightest (highlighted, text), juce::Colour (0xffffffff));

    auto active = item (false, true, false, false);
    EXPECT_EQ (active.getPixelAt (3, 3).getAlpha(), 0); // nothing behind a plain item
    EXPECT_EQ (brightest (active, text), juce::Colour (0xffb2b2b2));

    auto inactive = item (false, false, false, false);
    const auto c = brightest (inactive, text);
    // Inactive text is drawn at about half alpha, allowing 2 for rounding.
    EXPECT_NEAR (c.getAlpha(), 0x7f, 2);
}

TEST_F (MenuLook, ATickedItemLooksLikeAnUntickedOne)
{
    // Compares every pixel; ASSERT stops at the first difference instead of reporting each one.
    const auto ticked = item (false, true, false, true), plain = item (false, true, false, false);
    for (int y = 0; y < ticked.getHeight(); ++y)
        for (int x = 0; x < ticked.getWidth(); ++x)
            ASSERT_EQ (ticked.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << "," << y;
}

TEST_F (MenuLook, SeparatorIsADarkTwoPixelLineInsetByFive)
{
    const auto sep = item (true, true, false, false, {}); // 24 high: the line is rows 11 and 12
    EXPECT_EQ (sep.getPixelAt (80, 11), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (sep.getPixelAt (80, 12), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (sep.getPixelAt (80, 10), juce::Colour (0xff262626));
    EXPECT_EQ (sep.getPixelAt (80, 13), juce::Colour (0xff262626));
    // Across the 160 width the line runs from x 5 to 154, five pixels in from each side, with the
    // background showing outside it.
    EXPECT_EQ (sep.getPixelAt (4, 11), juce::Colour (0xff262626));
    EXPECT_EQ (sep.getPixelAt (5, 11), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (sep.getPixelAt (154, 11), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (sep.getPixelAt (155, 11), juce::Colour (0xff262626));
}

TEST_F (MenuLook, MenuBackgroundAndBar)
{
    juce::Image menu (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (menu);
        // The corners should be the dark edge colour and the middle the lighter fill.
        laf.drawPopupMenuBackground (g, 100, 60);
    }
    EXPECT_EQ (menu.getPixelAt (0, 0), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (menu.getPixelAt (99, 59), juce::Colour (0xff0d0d0d));
    EXPECT_EQ (menu.getPixelAt (50, 30), juce::Colour (0xff262626));

    juce::MenuBarComponent bar;
    juce::Image image (juce::Image::ARGB, 200, 25, true);
    {
        juce::Graphics g (image);
        laf.drawMenuBarBackground (g, 200, 25, false, bar);
    }
    // Of the bar's 25 rows, the lighter upper colour is checked at row 11 and the darker lower
    // colour at row 12, where the two halves meet.
    EXPECT_EQ (image.getPixelAt (10, 11), juce::Colour (0xff2f2f2f));
    EXPECT_EQ (image.getPixelAt (10, 12), juce::Colour (0xff262626));
}
