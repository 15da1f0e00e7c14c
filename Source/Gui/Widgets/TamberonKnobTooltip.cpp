/*
 * A Label that shows a knob's value as a percentage, fades it out and lets the user type a new
 * one. sliderValueChanged brings the bubble up at full opacity with fading on. follow also ties it
 * to the knob's Value object, so changes made without slider notifications refresh the text while
 * the bubble is up. The owner calls timerCallbackUpdateFX on each of its own timer ticks to step
 * the fade. The editor comes from createEditorComponent, and textEditorFocusLost resumes fading
 * once typing ends.
 */
#include "Widgets/TamberonKnobTooltip.h"
#include "Widgets/TamberonKnobComponent.h"

TamberonKnobTooltip::TamberonKnobTooltip()
{
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, juce::Colours::whitesmoke);
    setJustificationType (juce::Justification::centred);
    // A single click edits; losing the focus keeps what was typed.
    setEditable (true, false, false);
}

TamberonKnobTooltip::~TamberonKnobTooltip()
{
    // Detaches the listener before the bubble it calls back into is destroyed.
    followed.value.removeListener (&followed);
}

void TamberonKnobTooltip::follow (juce::Slider& knob)
{
    // Removing the listener first stops the previous knob from notifying the bubble and keeps a
    // repeated call from adding it twice. The SafePointer becomes null if the knob is deleted, and
    // showFollowedValue checks for that.
    followed.value.removeListener (&followed);
    followed.knob = &knob;
    followed.value.referTo (knob.getValueObject());
    followed.value.addListener (&followed);
}

void TamberonKnobTooltip::showFollowedValue()
{
    // A bubble that is up shows the value the knob has now, without coming up or fading anew; what
    // the user is typing into it stays.
    auto* knob = followed.knob.getComponent();

    if (knob == nullptr || ! isVisible() || isBeingEdited())
        return;

    setText (TamberonKnobComponent::percentText (knob->getValue(), knob->getMaximum()), juce::dontSendNotification);
}

void TamberonKnobTooltip::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;

    setVisible (true);
    setText (TamberonKnobComponent::percentText (slider->getValue(), slider->getMaximum()), juce::dontSendNotification);
    alpha = 255;
    fading = true;
}

juce::TextEditor* TamberonKnobTooltip::createEditorComponent()
{
    auto* editor = new juce::TextEditor();
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    editor->setJustification (juce::Justification::centred);
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, juce::Colours::whitesmoke);
    editor->setColour (juce::TextEditor::highlightColourId, juce::Colours::grey);
    editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::wheat);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffb3b3b3));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffb3b3b3));
    // Up to four characters from digits and "%", such as "100%".
    editor->setInputRestrictions (4, "0123456789%");
    return editor;
}

void TamberonKnobTooltip::textEditorFocusLost (juce::TextEditor& editor)
{
    // The base class handles the lost focus first; after that the bubble starts fading again.
    juce::Label::textEditorFocusLost (editor);
    fading = true;
}

void TamberonKnobTooltip::timerCallbackUpdateFX()
{
    // From 255, each call subtracts 3. On the 84th call alpha would drop to 3, so the bubble is
    // hidden instead.
    if (fading && alpha != 0)
    {
        const int next = (int) alpha - fadeStep;

        if (next <= fadeStep)
        {
            setVisible (false);
            alpha = 0;
            fading = false;
        }
        else
        {
            alpha = (juce::uint8) next;
            setColour (juce::Label::textColourId, juce::Colours::whitesmoke.withAlpha (alpha));
            repaint();
        }
    }

    // Any call made while no editor is open turns fading back on. This includes a bubble opened by
    // double-click once its editor has closed.
    if (! isBeingEdited())
        fading = true;
}
