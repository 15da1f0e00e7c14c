/*
 * Builds the drum-type drop-down with one item per DrumType, each enum value serving as its own
 * item id, and maps the chosen id straight back to a DrumType with no lookup table.
 */
#include "Widgets/FileBrowserComboBox.h"

FileBrowserComboBox::FileBrowserComboBox()
{
    // The colour belongs to the look-and-feel that draws the combo, so every combo it draws shares it.
    getLookAndFeel().setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);

    setWantsKeyboardFocus (false);
    setEditableText (false);
    setJustificationType (juce::Justification::centredLeft);
    setTextWhenNothingSelected ("-");
    setTextWhenNoChoicesAvailable ("(no choices)");

    // The order of these calls is the order the list shows; the ids, not the positions, carry the
    // type.
    addItem ("Kick", DrumType::kick);
    addItem ("Snare", DrumType::snare);
    addItem ("HiHat", DrumType::hiHat);
    addItem ("High Tom", DrumType::tomHigh);
    addItem ("Low Tom", DrumType::tomLow);
    addItem ("Floor Tom", DrumType::tomFloor);
    addItem ("OH", DrumType::overhead);
    addItem ("Other", DrumType::other);
}

FileBrowserComboBox::~FileBrowserComboBox() = default;

DrumType FileBrowserComboBox::getSelectedIdToDrumType() const
{
    // An id of 0 (nothing selected) or any id not listed here falls to the default, so an empty
    // selection also gives DrumType::other.
    switch (getSelectedId())
    {
        case DrumType::kick:      return DrumType::kick;
        case DrumType::snare:     return DrumType::snare;
        case DrumType::tomHigh:   return DrumType::tomHigh;
        case DrumType::tomLow:    return DrumType::tomLow;
        case DrumType::tomFloor:  return DrumType::tomFloor;
        case DrumType::overhead:  return DrumType::overhead;
        case DrumType::hiHat:     return DrumType::hiHat;
        default:                  return DrumType::other;
    }
}
