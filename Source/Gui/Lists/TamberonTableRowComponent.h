#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FileBrowserGroupComponent;

/** The mouse handling that the rows of the group list and of the track list share: the list's hover
    row follows the mouse, the right button opens the row's menu, Shift- and Ctrl-clicks extend the
    table's selection, a plain click selects the row alone, and a drag selects an unselected row or
    starts dragging the selected rows. */
class TamberonTableRowComponent : public juce::Component
{
public:
    explicit TamberonTableRowComponent (FileBrowserGroupComponent& list);
    ~TamberonTableRowComponent() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The row's context menu (an empty menu is not shown) and what its items do. */
    virtual juce::PopupMenu createMenu() const = 0;
    virtual void menuItemChosen (int itemId) = 0;

    bool selected = false;
    int row = 0;

protected:
    /** Draws the row's text as both lists do: the lists' font, white on a selected row, from x and at
        most width wide, cut short with an ellipsis. */
    void paintRowText (juce::Graphics& g, const juce::String& text, int x, int width) const;

    /** Selects this row alone, after a plain click. */
    virtual void selectAlone() = 0;
    /** The row a Shift range starts from while the table has no selected row. */
    virtual int rangeStartWithoutSelection() const      { return -1; }

private:
    FileBrowserGroupComponent& list;

    JUCE_DECLARE_NON_COPYABLE (TamberonTableRowComponent)
};
