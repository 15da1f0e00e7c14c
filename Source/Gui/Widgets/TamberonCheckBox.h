#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button drawn as the knob ring's dot (lit when on) with its own label to the right. Under
    the mouse, or while highlighted, an unticked box shows the lit dot at 20 % opacity. */
class TamberonCheckBox : public juce::ToggleButton
{
public:
    explicit TamberonCheckBox (const juce::String& text);
    ~TamberonCheckBox() override;

    void paint (juce::Graphics&) override;

    /** The label drawn to the right of the dot. */
    const juce::String& getText() const noexcept   { return text; }

    /** Draws the box as if the mouse were over it (a track picker row sets it while hovered). */
    bool highlighted = false;

private:
    juce::Image offImage, onImage, hoverOffImage, hoverOnImage;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonCheckBox)
};
