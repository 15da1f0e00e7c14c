/*
 * Declares a LookAndFeel_V2 subclass that overrides the two popup-menu and two menu-bar drawing
 * methods; all other drawing stays as in V2. The constructor picks the default typeface, and the
 * class cannot be copied.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Flat, dark menus with plain colours: the menu bar of the main window and the context menus. */
class TamberonLookAndFeel_WindowsMenuBar : public juce::LookAndFeel_V2
{
public:
    TamberonLookAndFeel_WindowsMenuBar();
    ~TamberonLookAndFeel_WindowsMenuBar() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    /* isTicked, hasSubMenu, icon and textColour are taken only to match the base signature; the
       definition does not read them. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonLookAndFeel_WindowsMenuBar)
};
