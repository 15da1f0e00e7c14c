#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The decisions of the group and track lists that need no component: the enabling of the
    track row's menu, selection by modifier clicks, the insertion row of a reordering drag and the new
    order after a drop. The list classes call these; the tests check them as tables. */
namespace TamberonListLogic
{
    /** Height of every row of both lists, in pixels. */
    constexpr int rowHeight = 42;

    /** Rows from the first to the end of the last selected range (0 when nothing is selected). */
    int selectionSpan (const juce::SparseSet<int>& selectedRows);

    /** A selection of row alone; empty for a negative row. */
    juce::SparseSet<int> onlyRow (int row);

    /** The selected rows in ascending order. */
    juce::Array<int> ascendingRows (const juce::SparseSet<int>& selectedRows);

    /** Which items of a track row's context menu are enabled. "Copy To New Group" always is. */
    struct TrackMenuEnabling
    {
        bool copySettings = false;
        bool pasteSettings = false;
        bool exportSelected = false;
        bool showInFileManager = false;

        bool operator== (const TrackMenuEnabling& o) const noexcept
        {
            return copySettings == o.copySettings && pasteSettings == o.pasteSettings
                && exportSelected == o.exportSelected && showInFileManager == o.showInFileManager;
        }
    };

    /** processed: the right-clicked row's track is analysed; span: selectionSpan of the list;
        clipboardFull: track settings have been copied. */
    TrackMenuEnabling trackMenuEnabling (bool processed, int span, bool clipboardFull);

    /** The selection after a left click with Shift and/or Cmd held on row: with Cmd the current
        selection is the start (else nothing); Shift adds the range from anchor to row, Cmd alone toggles
        row. A negative anchor counts as row. */
    juce::SparseSet<int> modifierClickSelection (const juce::SparseSet<int>& current, int anchor, int row,
                                                 bool shift, bool cmd);

    /** The row that Shift ranges start from: the anchor when it is a row of the list, else the first
        selected row, else fallbackRow. */
    int effectiveAnchor (int anchor, int numRows, int firstSelectedRow, int fallbackRow);

    /** The insertion row of a reordering drag at y pixels below the top of the list: (N - R(H/42)) * V
        + R(y/42), truncated toward zero and clamped to 0..N, where R rounds halves away from zero and V
        is the vertical scroll position as a proportion. */
    int insertIndexForDrag (int numRows, int listHeight, double scrollProportion, int y);

    /** The new order of count items when the rows dragged (ascending, each in 0..count-1) are dropped
        at insertIndex: entry k is the old index of the item now at k. The items not dragged keep their
        order; the dragged ones follow the first firstDraggedRow of them. */
    juce::Array<int> orderAfterDrop (int count, const juce::Array<int>& draggedRows, int insertIndex,
                                     int& firstDraggedRow);

    /** The row to select after deleting rows: preferredRow, or the last row when it is -1 or beyond the
        rows that remain; -1 when no rows remain. */
    int rowAfterDeletion (int preferredRow, int remainingRows);
}
