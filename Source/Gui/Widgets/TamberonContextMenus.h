#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the lists open the menus of a right click. */
namespace TamberonContextMenus
{
    /** How far the menu keeps from the pointer that opened it. */
    constexpr int gapToPointer = 6;

    /** Options for a menu opened by a press on `opener` at a point of the screen.

        The menu opens beside the point (just below it, or just above it near the bottom of the
        screen), never under it. The framework takes a button release over a menu, handled more than
        a quarter of a second after the menu opened, as the end of a press and drag, and closes the
        menu; a busy machine can handle the release of the click that opened it that late. Beside
        the pointer, that release is not over the menu, and the menu stays open for a click or the
        keys.

        The menu is drawn inside the opener's window rather than in a window of its own. The
        framework closes a menu window whenever the window below it is reconfigured, and a window
        manager that raises a clicked window can send that notice only after the press that opened
        the menu has been handled: the menu would flash and close. */
    inline juce::PopupMenu::Options besidePointer (juce::Component& opener, juce::Point<int> screenPosition)
    {
        return juce::PopupMenu::Options()
            .withParentComponent (opener.getTopLevelComponent())
            .withTargetScreenArea (juce::Rectangle<int> (2 * gapToPointer, 2 * gapToPointer).withCentre (screenPosition))
            .withStandardItemHeight (25);
    }
}
