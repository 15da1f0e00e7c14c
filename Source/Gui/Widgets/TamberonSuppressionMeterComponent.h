#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The LED column that shows how strongly playback suppresses bleed, with a held peak in decibels on
    a readout above it.

    Fed once per tick of the owner's 33 ms timer through setLevel; the lit LEDs follow the level
    directly, the readout holds the highest value for 90 calls. A click on the readout clears it. */
class TamberonSuppressionMeterComponent : public juce::Component
{
public:
    explicit TamberonSuppressionMeterComponent (int numLeds);
    ~TamberonSuppressionMeterComponent() override;

    /** Shows a level (0..1 of the column). The readout takes |a - b| * level as its value in dB; reset
        clears the column and the readout. */
    void setLevel (float level, float a, float b, bool reset);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    int getLitLeds() const noexcept       { return litLeds; }
    int getNumLeds() const noexcept       { return numLeds; }
    float getPeak() const noexcept        { return peak; }
    int getHoldCount() const noexcept     { return holdCount; }
    bool getWasReset() const noexcept     { return wasReset; }
    /** Height of the readout at the top (the readout base image's height). */
    int getReadoutHeight() const noexcept { return readoutBase.getHeight(); }
    /** What the readout shows: the held peak rounded to whole dB ("12dB"), or "--". */
    juce::String getReadoutText() const;

    /** Calls after which a held peak is replaced by whatever value comes next. */
    static constexpr int peakHoldCalls = 90;

private:
    int litLeds = 0;
    int numLeds;
    float peak = 0.0f;
    int holdCount = 0;
    bool wasReset = false;

    juce::Image meterBase, readoutBase, readoutGlow, ledOn, headerOn, ledOff, headerOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonSuppressionMeterComponent)
};
