/*
 * Draws popup menus and the menu bar flat, in the fixed colours below, in place of the
 * LookAndFeel_V2 drawing. Popup menus get a one-pixel border. Separators become a two-pixel line.
 * The highlighted item, or the bar item under the mouse, gets a darker inset box with white text.
 * Each draw method picks its colour from its own flags and then fills or writes, and no state is
 * kept between calls.
 */
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"

#include "LookAndFeel/TamberonFonts.h"

namespace
{
    const juce::Colour menuBackground (0xff262626);
    const juce::Colour menuBorder (0xff0d0d0d);
    const juce::Colour highlight (0xff1a1a1a);
    const juce::Colour highlightedText (0xffffffff);
    const juce::Colour activeText (0xffb2b2b2);
    const juce::Colour inactiveText (0x7fb2b2b2);
    const juce::Colour barUpper (0xff2f2f2f);
    const juce::Colour barLower (0xff262626);
}

TamberonLookAndFeel_WindowsMenuBar::TamberonLookAndFeel_WindowsMenuBar()
{
    // Without a typeface from TamberonFonts, the default sans-serif typeface of LookAndFeel_V2
    // stays.
    if (auto face = TamberonFonts::getTypeface (false))
        setDefaultSansSerifTypeface (face);
}

TamberonLookAndFeel_WindowsMenuBar::~TamberonLookAndFeel_WindowsMenuBar() = default;

void TamberonLookAndFeel_WindowsMenuBar::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (menuBackground);
    g.setColour (menuBorder);
    g.drawRect (0, 0, width, height, 1);
}

void TamberonLookAndFeel_WindowsMenuBar::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                            bool isSeparator, bool isActive, bool isHighlighted, bool,
                                                            bool, const juce::String& text,
                                                            const juce::String& shortcutKeyText, const juce::Drawable*,
                                                            const juce::Colour*)
{
    const int w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (menuBackground);
        // The fill is inset by one pixel on each side, so the border drawn by
        // drawPopupMenuBackground stays visible beside the separator.
        g.fillRect (1, 0, w - 2, h);
        g.setColour (menuBorder);
        // A two-pixel line, inset five pixels from each side and centred on the row: for h = 10 it
        // covers y 4 and 5.
        g.fillRect (5, h / 2 - 1, w - 10, 2);
        return;
    }

    if (isHighlighted)
    {
        g.setColour (highlight);
        g.fillRect (2, 2, w - 4, h - 4);
        g.setColour (highlightedText);
    }
    else
        g.setColour (isActive ? activeText : inactiveText);

    // Each text gets one line and is squeezed down to 70% width before it is cut. The name starts
    // 15 pixels in, and the shortcut ends 15 pixels before the right edge.
    g.drawFittedText (text, 15, 0, w - 15, h, juce::Justification::centredLeft, 1, 0.7f);
    g.drawFittedText (shortcutKeyText, 0, 0, w - 15, h, juce::Justification::centredRight, 1, 0.7f);
}

void TamberonLookAndFeel_WindowsMenuBar::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool,
                                                                juce::MenuBarComponent&)
{
    g.setColour (barUpper);
    g.fillRect (0, 0, width, height / 2);
    g.setColour (barLower);
    // The lower half takes the remainder, so an odd height leaves no gap: a height of 25 gives 12
    // rows above and 13 below.
    g.fillRect (0, height / 2, width, height - height / 2);
}

void TamberonLookAndFeel_WindowsMenuBar::drawMenuBarItem (juce::Graphics& g, int width, int height, int,
                                                          const juce::String& itemText, bool isMouseOverItem, bool, bool,
                                                          juce::MenuBarComponent&)
{
    // Only hovering highlights a bar item; an open menu, or the mouse elsewhere on the bar, leaves
    // it plain.
    if (isMouseOverItem)
    {
        g.setColour (highlight);
        g.fillRect (2, 2, width - 4, height - 4);
        g.setColour (highlightedText);
    }
    else
        g.setColour (activeText);

    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.7f);
}
