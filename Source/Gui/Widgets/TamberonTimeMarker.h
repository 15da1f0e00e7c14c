#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain translucent white bar (the wave viewer's play-position marker). */
class TamberonTimeMarker : public juce::Component
{
public:
    TamberonTimeMarker();
    ~TamberonTimeMarker() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTimeMarker)
};
