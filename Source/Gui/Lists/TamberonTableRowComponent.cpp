/*
 * Mouse handling shared by the row widgets of both lists. The base keeps the row index and
 * selected flag that the lists rewrite, and works through the owning list's hoverRow, anchorRow,
 * table and drag start. A right click shows the subclass's menu asynchronously. Shift or Command
 * clicks change the selection on mouse down, a plain left click selects on mouse up through
 * selectAlone, and a drag either selects the row or drags the selection.
 */
#include "Lists/TamberonTableRowComponent.h"

#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/TamberonListLogic.h"
#include "Util/TamberonText.h"
#include "Widgets/TamberonContextMenus.h"

TamberonTableRowComponent::TamberonTableRowComponent (FileBrowserGroupComponent& ownerList)
    : list (ownerList)
{
}

TamberonTableRowComponent::~TamberonTableRowComponent() = default;

void TamberonTableRowComponent::paintRowText (juce::Graphics& g, const juce::String& text, int x, int width) const
{
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    // Selected rows draw in white; other rows use a fixed light grey.
    g.setColour (selected ? juce::Colours::white : juce::Colour (0xffd6d6d6));
    // The text passes through forDisplay. The final true draws an ellipsis when it does not fit in
    // width.
    g.drawText (TamberonText::forDisplay (text), x, 0, width, getHeight(), juce::Justification::centredLeft, true);
}

void TamberonTableRowComponent::mouseEnter (const juce::MouseEvent&)
{
    // The hover row is stored on the list, and both the list and its table repaint so the
    // highlight follows the mouse.
    list.hoverRow = row;
    list.repaint();
    list.getTable().repaint();
}

void TamberonTableRowComponent::mouseExit (const juce::MouseEvent&)
{
    // -1 means no row is hovered.
    list.hoverRow = -1;
    list.repaint();
    list.getTable().repaint();
}

void TamberonTableRowComponent::mouseDown (const juce::MouseEvent& event)
{
    auto& table = list.getTable();

    if (event.mods.isRightButtonDown())
    {
        auto menu = createMenu();

        // An empty menu is never shown; the track row returns one when its track cannot be found.
        if (menu.getNumItems() == 0)
            return;

        // The choice comes back after the menu closes, when this widget may be gone; then it is
        // dropped.
        juce::Component::SafePointer<TamberonTableRowComponent> safeThis (this);
        menu.showMenuAsync (TamberonContextMenus::besidePointer (*this, event.getScreenPosition()),
                            [safeThis] (int result)
                            {
                                if (safeThis != nullptr)
                                    safeThis->menuItemChosen (result);
                            });
        return;
    }

    if (! event.mods.isLeftButtonDown())
        return;

    const bool shift = event.mods.isShiftDown();
    const bool cmd = event.mods.isCommandDown();

    // A plain click changes nothing on mouse down, so pressing on one of several selected rows and
    // dragging moves them all. mouseUp selects the row alone only if no drag happened.
    if (! shift && ! cmd)
        return;

    auto current = table.getSelectedRows();
    // A negative first selected row means nothing is selected, so any leftover row set is dropped
    // and the range starts from rangeStartWithoutSelection (-1 unless overridden).
    if (table.getSelectedRow (0) < 0)
        current.clear();

    const auto first = current.isEmpty() ? rangeStartWithoutSelection() : current[0];
    // TamberonListLogic picks the anchor from the list's last anchor, the row count, the first
    // selected row and this row, then computes the new row set for the Shift and Command state.
    const auto anchor = TamberonListLogic::effectiveAnchor (list.anchorRow, table.getNumRows(), first, row);
    table.setSelectedRows (TamberonListLogic::modifierClickSelection (current, anchor, row, shift, cmd),
                           juce::sendNotification);
}

void TamberonTableRowComponent::mouseUp (const juce::MouseEvent& event)
{
    // Modifier clicks were handled on mouse down; drags and drops in progress are not plain
    // clicks.
    if (! event.mods.isLeftButtonDown() || event.mods.isShiftDown() || event.mods.isCommandDown()
        || event.mouseWasDraggedSinceMouseDown() || list.isDragAndDropActive())
        return;

    // The clicked row becomes the anchor for later Shift ranges.
    list.anchorRow = row;
    selectAlone();
}

void TamberonTableRowComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;

    auto& table = list.getTable();

    // Dragging an unselected row only selects it and makes it the anchor; a later drag event, with
    // the row now selected, starts the drag.
    if (! table.isRowSelected (row))
    {
        list.anchorRow = row;
        table.selectRow (row);
        return;
    }

    list.startDraggingSelectedRows (this);
}
