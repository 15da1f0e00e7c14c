#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An invisible, clickable button with the pointing-hand cursor: a hot spot over a logo that the
    background image draws. */
class TransparentButton : public juce::TextButton
{
public:
    TransparentButton()
    {
        setButtonText ({});
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    ~TransparentButton() override = default;

    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};
