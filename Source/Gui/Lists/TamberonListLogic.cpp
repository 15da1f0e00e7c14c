/*
 * Pure functions over row numbers and selections, shared by the group and track lists. Each takes
 * everything it needs as arguments and returns a new value, holding no state between calls, so
 * none depends on the order of calls.
 */
#include "Lists/TamberonListLogic.h"

#include <cmath>

namespace TamberonListLogic
{
    int selectionSpan (const juce::SparseSet<int>& selectedRows)
    {
        if (selectedRows.isEmpty())
            return 0;

        // Counts from the first selected row to the end of the last range, gaps included: rows 1
        // and 4..5 give 6 - 1 = 5.
        const auto last = selectedRows.getRange (selectedRows.getNumRanges() - 1);
        return last.getEnd() - selectedRows[0];
    }

    juce::Array<int> ascendingRows (const juce::SparseSet<int>& selectedRows)
    {
        juce::Array<int> rows;
        for (int i = 0; i < selectedRows.size(); ++i)
            rows.add (selectedRows[i]);
        rows.sort();
        return rows;
    }

    TrackMenuEnabling trackMenuEnabling (bool processed, int span, bool clipboardFull)
    {
        TrackMenuEnabling enabling;
        // Copy and paste need an analysed row and a span of at most one row; span 0 (nothing
        // selected) still allows them.
        enabling.copySettings = processed && span < 2;
        enabling.pasteSettings = clipboardFull && processed && span < 2;
        enabling.exportSelected = processed;
        // Show in File Manager needs exactly one row spanned.
        enabling.showInFileManager = span == 1;
        return enabling;
    }

    juce::SparseSet<int> modifierClickSelection (const juce::SparseSet<int>& current, int anchor, int row,
                                                 bool shift, bool cmd)
    {
        juce::SparseSet<int> selection;

        // Without Cmd the click starts from an empty selection, so Shift alone replaces the
        // selection with the range.
        if (cmd)
            selection = current;

        if (anchor < 0)
            anchor = row;

        if (shift)
        {
            const auto first = juce::jmin (anchor, row);
            const auto last = juce::jmax (anchor, row);
            // Example: anchor 5, click on row 2: rows 2..5 are added.
            selection.addRange ({ first, last + 1 });
        }
        else if (selection.contains (row))
        {
            // Cmd alone on a selected row deselects it.
            selection.removeRange ({ row, row + 1 });
        }
        else
        {
            selection.addRange ({ row, row + 1 });
        }

        return selection;
    }

    int effectiveAnchor (int anchor, int numRows, int firstSelectedRow, int fallbackRow)
    {
        // isPositiveAndBelow rejects -1 and rows beyond the list, such as an anchor left from a
        // longer list.
        if (juce::isPositiveAndBelow (anchor, numRows))
            return anchor;
        if (juce::isPositiveAndBelow (firstSelectedRow, numRows))
            return firstSelectedRow;
        return fallbackRow;
    }

    int insertIndexForDrag (int numRows, int listHeight, double scrollProportion, int y)
    {
        // std::round rounds halves away from zero; both divisions are in single precision.
        const auto visibleRows = (double) std::round ((float) listHeight / (float) rowHeight);
        const auto rowAtMouse = (double) std::round ((float) y / (float) rowHeight);
        // Example: 20 rows, 420 pixels high (10 rows visible), scrolled halfway (0.5), y = 100 (2
        // rows): (20 - 10) * 0.5 + 2 = 7.
        const auto index = (int) (((double) numRows - visibleRows) * scrollProportion + rowAtMouse);
        // jmax keeps the upper bound from going negative.
        return juce::jlimit (0, juce::jmax (0, numRows), index);
    }

    juce::Array<int> orderAfterDrop (int count, const juce::Array<int>& draggedRows, int insertIndex,
                                     int& firstDraggedRow)
    {
        juce::Array<int> dragged, kept;

        // Rows outside 0..count-1 and duplicates are dropped.
        for (auto row : draggedRows)
            if (juce::isPositiveAndBelow (row, count))
                dragged.addIfNotAlreadyThere (row);

        dragged.sort();

        for (int i = 0; i < count; ++i)
            if (! dragged.contains (i))
                kept.add (i);

        int before = juce::jlimit (0, count, insertIndex);
        int draggedAbove = 0;
        for (auto row : dragged)
            if (row < before)
                ++draggedAbove;

        // Dragged rows above the drop point no longer stand before it once taken out, so the point
        // moves up by their count. Example: count 5, rows 1 and 3 dropped at 4: kept 0, 2, 4,
        // insertAt 2, order 0, 2, 1, 3, 4, firstDraggedRow 2.
        const auto insertAt = juce::jlimit (0, kept.size(), before - draggedAbove);

        juce::Array<int> order;
        for (int i = 0; i < insertAt; ++i)
            order.add (kept[i]);
        order.addArray (dragged);
        for (int i = insertAt; i < kept.size(); ++i)
            order.add (kept[i]);

        firstDraggedRow = insertAt;
        return order;
    }

    juce::SparseSet<int> onlyRow (int row)
    {
        juce::SparseSet<int> rows;

        if (row >= 0)
            rows.addRange ({ row, row + 1 });

        return rows;
    }

    int rowAfterDeletion (int preferredRow, int remainingRows)
    {
        if (remainingRows <= 0)
            return -1;
        // A preferred row beyond the rows left falls back to the last one: preferring 5 with 3
        // rows left gives 2.
        if (preferredRow < 0 || preferredRow >= remainingRows)
            return remainingRows - 1;
        return preferredRow;
    }
}
