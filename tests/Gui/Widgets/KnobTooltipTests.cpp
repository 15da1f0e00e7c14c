// The knob's value bubble: what a knob change shows, the fade step by step, the hold while editing and
// the editor's input rules.
#include "Widgets/TamberonKnobTooltip.h"

#include <gtest/gtest.h>

namespace
{
    // Calls the fade's timer callback directly n times, one fade step per call, so the tests run
    // the fade without a running timer or message loop.
    void steps (TamberonKnobTooltip& bubble, int n)
    {
        for (int i = 0; i < n; ++i)
            bubble.timerCallbackUpdateFX();
    }
}

// A new bubble holds no text, is fully opaque and is not fading. It draws whitesmoke text on a
// transparent background, opens its editor on a single click only, and keeps typed text when focus
// is lost.
TEST (KnobBubble, StartsEmptyOpaqueAndNotFading)
{
    TamberonKnobTooltip bubble;
    EXPECT_TRUE (bubble.getText().isEmpty());
    EXPECT_EQ (bubble.alpha, 255);
    EXPECT_FALSE (bubble.fading);
    EXPECT_EQ (bubble.findColour (juce::Label::textColourId), juce::Colours::whitesmoke);
    EXPECT_EQ (bubble.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (bubble.isEditableOnSingleClick());
    EXPECT_FALSE (bubble.isEditableOnDoubleClick());
    EXPECT_FALSE (bubble.doesLossOfFocusDiscardChanges());
}

// Starting hidden and transparent shows that a knob change alone makes the bubble visible, opaque
// and fading. On a 0 to 1 range, 0.125 is 12.5 percent, which reads "13%".
TEST (KnobBubble, KnobChangeShowsThePercentageOpaqueAndFading)
{
    TamberonKnobTooltip bubble;
    bubble.setVisible (false);
    bubble.alpha = 0;

    juce::Slider fine;
    fine.setRange (0.0, 1.0);
    fine.setValue (0.125, juce::dontSendNotification);
    bubble.sliderValueChanged (&fine);

    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getText(), "13%");
    EXPECT_EQ (bubble.alpha, 255);
    EXPECT_TRUE (bubble.fading);
}

// Each step takes 3 off the opacity: 255 - 3 = 252 after one step, and 255 - 3 × 83 = 6 after 83.
// The 84th step leaves 0 rather than 3 and hides the bubble.
TEST (KnobBubble, FadesInStepsOfThreeAndHidesOnTheEightyFourthStep)
{
    TamberonKnobTooltip bubble;
    juce::Slider focus;
    focus.setRange (0.0, 5.0);
    focus.setValue (2.5, juce::dontSendNotification);
    bubble.sliderValueChanged (&focus);

    steps (bubble, 1);
    EXPECT_EQ (bubble.alpha, 252);
    // The text colour carries the current opacity, so the fade shows in the drawn text.
    EXPECT_EQ (bubble.findColour (juce::Label::textColourId), juce::Colours::whitesmoke.withAlpha ((juce::uint8) 252));

    steps (bubble, 82);
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.alpha, 6);

    steps (bubble, 1);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.alpha, 0);

    // A hidden bubble stays hidden until the knob moves again.
    steps (bubble, 10);
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (bubble.alpha, 0);

    bubble.sliderValueChanged (&focus);
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.alpha, 255);
}

// A bubble shown without a knob change spends its first step only turning the fade on, so it is
// hidden after 1 + 84 steps.
TEST (KnobBubble, AnUntouchedBubbleStartsFadingOnTheFirstStep)
{
    TamberonKnobTooltip bubble;
    bubble.setVisible (true);

    steps (bubble, 1);
    EXPECT_EQ (bubble.alpha, 255);   // the first step only sets fading
    EXPECT_TRUE (bubble.fading);

    steps (bubble, 84);
    EXPECT_FALSE (bubble.isVisible());
}

// Taking 3 from 2 would go below zero, so the step ends at 0 and hides the bubble instead.
TEST (KnobBubble, AnOddOpacityNeverWrapsAround)
{
    TamberonKnobTooltip bubble;
    bubble.setVisible (true);
    bubble.alpha = 2;
    bubble.fading = true;

    steps (bubble, 1);
    EXPECT_EQ (bubble.alpha, 0);
    EXPECT_FALSE (bubble.isVisible());
}

// While the editor is open, 100 steps change neither opacity nor fade. Once it closes, one step
// turns the fade on and the next takes the first 3 off.
TEST (KnobBubble, FadeIsHeldWhileEditingAndResumesAfterwards)
{
    TamberonKnobTooltip bubble;
    bubble.setBounds (0, 0, 40, 20);
    bubble.setVisible (true);
    bubble.alpha = 255;
    bubble.fading = false;
    bubble.showEditor();
    ASSERT_TRUE (bubble.isBeingEdited());

    steps (bubble, 100);
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.alpha, 255);
    EXPECT_FALSE (bubble.fading);

    bubble.hideEditor (false);
    steps (bubble, 1);   // sets fading
    EXPECT_TRUE (bubble.fading);
    steps (bubble, 1);
    EXPECT_EQ (bubble.alpha, 252);
}

// Typed text keeps only digits and "%": "4a2" becomes "42", and "x7" adds only the 7. At four
// characters a further "1" is refused.
TEST (KnobBubble, EditorTakesDigitsAndPercentOnlyUpToFourCharacters)
{
    TamberonKnobTooltip bubble;
    bubble.setBounds (0, 0, 40, 20);
    bubble.showEditor();
    auto* editor = bubble.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->insertTextAtCaret ("4a2");
    EXPECT_EQ (editor->getText(), "42");
    editor->insertTextAtCaret ("%");
    EXPECT_EQ (editor->getText(), "42%");
    editor->insertTextAtCaret ("x7");
    EXPECT_EQ (editor->getText(), "42%7");
    editor->insertTextAtCaret ("1");
    EXPECT_EQ (editor->getText(), "42%7");

    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::whitesmoke);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::wheat);
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffb3b3b3));
    // Passing true discards the typed text as the editor closes.
    bubble.hideEditor (true);
}
