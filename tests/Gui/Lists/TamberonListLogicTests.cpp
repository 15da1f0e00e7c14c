/*
 * These table tests check the pure functions of TamberonListLogic: selection span, enabling of the
 * track menu, modifier-click selection, anchor fallback, the insert index during a drag, the row
 * order after a drop, and the row chosen after a deletion. rowsOf builds a SparseSet from single
 * rows, and the describe overloads turn sets and arrays into comma-separated strings, so each
 * expectation reads as one string.
 */
#include "Lists/TamberonListLogic.h"

#include <gtest/gtest.h>

namespace
{
// Each row is added as the half-open range r to r+1, and neighbouring or repeated rows merge into
// one range.
juce::SparseSet<int> rowsOf (std::initializer_list<int> rows)
{
    juce::SparseSet<int> set;
    for (auto r : rows)
        set.addRange ({ r, r + 1 });
    return set;
}

juce::String describe (const juce::SparseSet<int>& set)
{
    juce::StringArray rows;
    // set[i] is the i-th value in the set in ascending order, so the text is sorted whatever order
    // the rows were added in.
    for (int i = 0; i < set.size(); ++i)
        rows.add (juce::String (set[i]));
    return rows.joinIntoString (",");
}

juce::String describe (const juce::Array<int>& values)
{
    juce::StringArray items;
    for (auto v : values)
        items.add (juce::String (v));
    return items.joinIntoString (",");
}
}

TEST (TamberonListLogic, SpanCountsRowsFromTheFirstToTheLastSelected)
{
    // The span is the last selected row minus the first plus one, and 0 when nothing is selected.
    // For {0, 4, 5} it is 5 - 0 + 1 = 6, even though only three rows are selected.
    EXPECT_EQ (TamberonListLogic::selectionSpan ({}), 0);
    EXPECT_EQ (TamberonListLogic::selectionSpan (rowsOf ({ 2 })), 1);
    EXPECT_EQ (TamberonListLogic::selectionSpan (rowsOf ({ 1, 2 })), 2);
    EXPECT_EQ (TamberonListLogic::selectionSpan (rowsOf ({ 1, 3 })), 3);
    EXPECT_EQ (TamberonListLogic::selectionSpan (rowsOf ({ 0, 4, 5 })), 6);
}

TEST (TamberonListLogic, TrackMenuEnablingTable)
{
    using E = TamberonListLogic::TrackMenuEnabling;
    // Reading down the table, export follows `processed` alone, and show needs a span of exactly 1
    // whether the group is processed or not. Copy and paste are off whenever the span is above 1.
    struct Case { bool processed; int span; bool clipboard; E expected; };
    //                                           copy   paste  export show
    const Case cases[] {
        { true,  0, false, E { true,  false, true,  false } },   // nothing selected
        { true,  1, false, E { true,  false, true,  true } },    // one row, clipboard empty
        { true,  1, true,  E { true,  true,  true,  true } },    // one row, something copied
        { true,  2, true,  E { false, false, true,  false } },   // two adjacent rows
        { true,  3, true,  E { false, false, true,  false } },   // rows 1 and 3
        { false, 1, true,  E { false, false, false, true } },    // unprocessed, one row
        { false, 0, true,  E { false, false, false, false } },   // unprocessed, nothing selected
        { false, 2, false, E { false, false, false, false } },
    };

    for (auto& c : cases)
    {
        const auto got = TamberonListLogic::trackMenuEnabling (c.processed, c.span, c.clipboard);
        EXPECT_TRUE (got == c.expected) << "processed " << c.processed << " span " << c.span << " clipboard " << c.clipboard
                                        << " -> " << got.copySettings << got.pasteSettings << got.exportSelected
                                        << got.showInFileManager;
    }
}

TEST (TamberonListLogic, ModifierClicksSelectRangesAndToggle)
{
    // Plain click on 2 made it the anchor and the selection; Shift-click 5; Cmd-click 3.
    auto selection = rowsOf ({ 2 });
    // The arguments are the selection, the anchor, the clicked row, Shift and Cmd. Shift alone
    // replaces the selection with the anchor-to-click range, here 2 to 5, while Cmd alone toggles
    // the clicked row.
    selection = TamberonListLogic::modifierClickSelection (selection, 2, 5, true, false);
    EXPECT_EQ (describe (selection), "2,3,4,5");
    selection = TamberonListLogic::modifierClickSelection (selection, 2, 3, false, true);
    EXPECT_EQ (describe (selection), "2,4,5");
    // Cmd-click again adds it back; Shift without Cmd starts from nothing; Shift-Cmd adds a range.
    EXPECT_EQ (describe (TamberonListLogic::modifierClickSelection (selection, 2, 3, false, true)), "2,3,4,5");
    // The range also runs backwards, from anchor 4 down to row 1, and row 7 is dropped because Cmd
    // is not held. With Cmd held as well, as in the next line, 4 to 6 joins the existing 7.
    EXPECT_EQ (describe (TamberonListLogic::modifierClickSelection (rowsOf ({ 7 }), 4, 1, true, false)), "1,2,3,4");
    EXPECT_EQ (describe (TamberonListLogic::modifierClickSelection (rowsOf ({ 7 }), 4, 6, true, true)), "4,5,6,7");
    // A negative anchor ranges from the clicked row alone.
    EXPECT_EQ (describe (TamberonListLogic::modifierClickSelection ({}, -1, 3, true, false)), "3");
}

TEST (TamberonListLogic, AnchorFallsBackToTheSelectedRow)
{
    // The anchor is used while it names an existing row of the 5. Otherwise the selected row is
    // used, as with -1 and with 9 below, and when that is -1 as well, the last argument is used.
    EXPECT_EQ (TamberonListLogic::effectiveAnchor (2, 5, 4, 0), 2);
    EXPECT_EQ (TamberonListLogic::effectiveAnchor (-1, 5, 4, 0), 4);
    EXPECT_EQ (TamberonListLogic::effectiveAnchor (9, 5, 1, 0), 1);      // anchor row deleted since
    EXPECT_EQ (TamberonListLogic::effectiveAnchor (-1, 5, -1, 3), 3);
}

TEST (TamberonListLogic, InsertIndexTable)
{
    // Rows are 42 pixels tall, so the index is y / 42 rounded. For example, y 110 gives 2.62,
    // which becomes 3, and y 300 gives 7.1, which is clamped to the 5 rows.
    struct Case { int rows, height; double scroll; int y; int expected; };
    const Case cases[] {
        { 5, 371, 0.0, 0, 0 },
        { 5, 371, 0.0, 20, 0 },      // upper half of row 0
        { 5, 371, 0.0, 21, 1 },      // 0.5 rounds away from zero
        { 5, 371, 0.0, 62, 1 },
        { 5, 371, 0.0, 100, 2 },
        { 5, 371, 0.0, 110, 3 },
        { 5, 371, 0.0, 300, 5 },     // below the last row: clamped to N
        { 5, 371, 0.0, -30, 0 },     // above the list: clamped to 0
        { 20, 371, 1.0, 0, 11 },     // scrolled to the bottom: 9 rows show, 11 above
        { 20, 371, 0.5, 42, 6 },     // (20 - 9) * 0.5 + 1 = 6.5, truncated
        { 0, 371, 0.0, 10, 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (TamberonListLogic::insertIndexForDrag (c.rows, c.height, c.scroll, c.y), c.expected)
            << c.rows << " rows, y " << c.y << ", scroll " << c.scroll;
}

TEST (TamberonListLogic, OrderAfterDropTable)
{
    // `insert` counts in the original order, and `first` returns where the first dragged row lands
    // in the new order. For example, with {0, 1} at 3, rows 2 and 3 stay and the pair goes before
    // row 3, giving 2,0,1,3 with first 1.
    struct Case { int count; juce::Array<int> dragged; int insert; const char* order; int first; };
    const Case cases[] {
        { 4, { 0, 1 }, 3, "2,0,1,3", 1 },
        { 4, { 0, 1 }, 0, "0,1,2,3", 0 },
        { 4, { 2, 3 }, 0, "2,3,0,1", 0 },
        { 4, { 0, 1 }, 4, "2,3,0,1", 2 },
        { 4, { 1, 2 }, 2, "0,1,2,3", 1 },      // dropped where they are
        { 4, { 1, 2 }, 3, "0,1,2,3", 1 },
        { 5, { 1, 3 }, 5, "0,2,4,1,3", 3 },
        { 5, { 3, 1 }, 1, "0,1,3,2,4", 1 },     // unsorted payload
        { 3, { 7 }, 1, "0,1,2", 1 },            // rows that do not exist are left out
    };

    for (auto& c : cases)
    {
        // first starts at -1, so a function that never writes it fails every case.
        int first = -1;
        EXPECT_EQ (describe (TamberonListLogic::orderAfterDrop (c.count, c.dragged, c.insert, first)), juce::String (c.order))
            << describe (c.dragged) << " at " << c.insert;
        EXPECT_EQ (first, c.first) << describe (c.dragged) << " at " << c.insert;
    }
}

TEST (TamberonListLogic, RowAfterDeletion)
{
    // In these cases a row at or past the count, or a negative one, moves to the last row, index
    // count - 1. A count of 0 gives -1.
    EXPECT_EQ (TamberonListLogic::rowAfterDeletion (1, 3), 1);
    EXPECT_EQ (TamberonListLogic::rowAfterDeletion (3, 3), 2);
    EXPECT_EQ (TamberonListLogic::rowAfterDeletion (-1, 3), 2);
    EXPECT_EQ (TamberonListLogic::rowAfterDeletion (0, 0), -1);
}
