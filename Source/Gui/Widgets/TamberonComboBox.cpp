/*
 * Sets up a centred, read-only combo that never takes keyboard focus, and keeps its hovered flag
 * in step with the mouse, repainting after each change.
 */
#include "Widgets/TamberonComboBox.h"

TamberonComboBox::TamberonComboBox()
    : juce::ComboBox (juce::String())
{
    setWantsKeyboardFocus (false);
    setEditableText (false);
    setJustificationType (juce::Justification::centred);
    setTextWhenNothingSelected ("-");
    setTextWhenNoChoicesAvailable ("(no choices)");
    hovered = isMouseOver (true);
}

TamberonComboBox::~TamberonComboBox() = default;

void TamberonComboBox::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    juce::Component::mouseEnter (e);
    // Repaints so the look-and-feel, which reads hovered, redraws the skin.
    repaint();
}

void TamberonComboBox::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    juce::Component::mouseExit (e);
    repaint();
}
