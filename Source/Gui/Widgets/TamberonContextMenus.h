#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the lists open the menus of a right click. */
namespace TamberonContextMenus
{
    /** How far the menu keeps from the pointer that opened it. */
    constexpr int gapToPointer = 6;

    /** Options for a menu opened by a press at a point of the screen: the menu opens beside the point
        (just below it, or just above it near the bottom of the screen), never under it. The
        framework takes a button release over a menu, handled more than a quarter of a second after
        the menu opened, as the end of a press and drag, and closes the menu; a busy machine can
        handle the release of the click that opened it that late. Beside the pointer, that release
        is not over the menu, and the menu stays open for a click or the keys. */
    inline juce::PopupMenu::Options besidePointer (juce::Point<int> screenPosition)
    {
        return juce::PopupMenu::Options()
            .withTargetScreenArea (juce::Rectangle<int> (2 * gapToPointer, 2 * gapToPointer).withCentre (screenPosition))
            .withStandardItemHeight (25);
    }
}
