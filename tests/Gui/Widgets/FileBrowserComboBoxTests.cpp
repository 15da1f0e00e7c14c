// The drum-type combo: its items in sort order with the drum types as ids, and the type it reports.
#include "Widgets/FileBrowserComboBox.h"

#include <gtest/gtest.h>

// Checks a combo box that must hold eight fixed items. The parameterised table asserts each row's
// text and id by position, then selects that id and expects two things: the reported drum type
// casts back to the same number, and the shown text matches. Separate tests cover the empty
// selection (a dash, reported as other) and an added id outside the table (also other). Another
// test covers the box's fixed look and behaviour.
struct ItemCase { int position; const char* text; int id; };
void PrintTo (const ItemCase& c, std::ostream* os) { *os << c.text; }

class DrumTypeComboItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P (DrumTypeComboItems, StandInSortOrderWithTheDrumTypeAsId)
{
    FileBrowserComboBox combo;
    ASSERT_EQ (combo.getNumItems(), 8);
    EXPECT_EQ (combo.getItemText (GetParam().position), GetParam().text);
    EXPECT_EQ (combo.getItemId (GetParam().position), GetParam().id);

    combo.setSelectedId (GetParam().id, juce::dontSendNotification);
    EXPECT_EQ ((int) combo.getSelectedIdToDrumType(), GetParam().id);
    EXPECT_EQ (combo.getText(), GetParam().text);
}

// The ids are single bits, so the row order (HiHat third, Other last) is a display order and not
// numeric order. A row's position and id must change together whenever the combo's item order
// changes.
INSTANTIATE_TEST_SUITE_P (Table, DrumTypeComboItems, ::testing::Values (
    ItemCase { 0, "Kick", 2 },
    ItemCase { 1, "Snare", 4 },
    ItemCase { 2, "HiHat", 128 },
    ItemCase { 3, "High Tom", 8 },
    ItemCase { 4, "Low Tom", 16 },
    ItemCase { 5, "Floor Tom", 32 },
    ItemCase { 6, "OH", 64 },
    ItemCase { 7, "Other", 1 }));

TEST (DrumTypeCombo, NothingSelectedShowsADashAndReportsOther)
{
    FileBrowserComboBox combo;
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getText(), "");
    EXPECT_EQ (combo.getTextWhenNothingSelected(), "-");
    EXPECT_EQ (combo.getTextWhenNoChoicesAvailable(), "(no choices)");
    EXPECT_EQ (combo.getSelectedIdToDrumType(), DrumType::other);
}

TEST (DrumTypeCombo, AnUnknownIdReportsOther)
{
    FileBrowserComboBox combo;
    combo.addItem ("Cowbell", 256);
    combo.setSelectedId (256, juce::dontSendNotification);
    EXPECT_EQ (combo.getSelectedIdToDrumType(), DrumType::other);
}

TEST (DrumTypeCombo, IsAPlainLeftJustifiedListWithoutFocusAndStartsAtRowZero)
{
    FileBrowserComboBox combo;
    EXPECT_EQ (combo.row, 0);
    EXPECT_FALSE (combo.getWantsKeyboardFocus());
    EXPECT_FALSE (combo.isTextEditable());
    EXPECT_EQ (combo.getJustificationType().getFlags(), juce::Justification::centredLeft);
    EXPECT_EQ (combo.getLookAndFeel().findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
}
