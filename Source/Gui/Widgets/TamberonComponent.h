#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows one image file at its natural size from the top-left corner: a larger component leaves
    empty space right and below, a smaller one crops the image. */
class TamberonComponent : public juce::Component
{
public:
    explicit TamberonComponent (const juce::File& imageFile);
    ~TamberonComponent() override;

    void paint (juce::Graphics&) override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonComponent)
};
