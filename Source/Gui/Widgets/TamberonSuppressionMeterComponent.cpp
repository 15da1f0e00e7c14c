/*
 * Shows a column of LED images and a peak readout in dB above it. setLevel is the only input. It
 * sets the number of lit LEDs from the level, holds the highest |a - b| * level for a fixed number
 * of calls, and repaints. paint stacks, from the top down, the readout with its text and glow, a
 * header that lights when any LED is lit, the LEDs and a closing unlit header. A click on the
 * readout calls setLevel with reset to clear both the column and the readout.
 */
#include "Widgets/TamberonSuppressionMeterComponent.h"

#include "Util/TamberonPaths.h"

#include <cmath>

namespace
{
    juce::Image loadImage (const char* relativePath)
    {
        return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
    }

    /** Draws an image at its natural size, centred in a rectangle. */
    void place (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
    {
        if (image.isValid())
            g.drawImageWithin (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                               juce::RectanglePlacement::doNotResize);
    }
}

TamberonSuppressionMeterComponent::TamberonSuppressionMeterComponent (int leds)
    : numLeds (juce::jmax (0, leds))
{
    // The component is opaque because paint fills every pixel with black before drawing the
    // images.
    setOpaque (true);
    setWantsKeyboardFocus (false);

    meterBase = loadImage ("./Resources/suppressionMeter/suppressionMeterBase.png");
    readoutBase = loadImage ("./Resources/suppressionMeter/suppressionIndincatorBase.png");
    readoutGlow = loadImage ("./Resources/suppressionMeter/suppressionIndincatorGlow.png");
    ledOn = loadImage ("./Resources/suppressionMeter/suppressionMeterLedOn.png");
    headerOn = loadImage ("./Resources/suppressionMeter/suppressionMeterHeaderOn.png");
    ledOff = loadImage ("./Resources/suppressionMeter/suppressionMeterLedOff.png");
    headerOff = loadImage ("./Resources/suppressionMeter/suppressionMeterHeaderOff.png");
}

TamberonSuppressionMeterComponent::~TamberonSuppressionMeterComponent() = default;

void TamberonSuppressionMeterComponent::setLevel (float level, float a, float b, bool reset)
{
    // For example, a = 60, b = 0 and level 0.2 give 12, which the readout shows as "12dB".
    const float value = std::abs (a - b) * level;

    // holdCount reaches 1 in the call that sets a peak. The peak then holds through 89 more calls,
    // and the 90th takes its value even if it is lower.
    if (holdCount == peakHoldCalls || value > peak)
    {
        peak = value;
        holdCount = 0;
    }

    // The reset comes after the peak update, so a reset call's own value is discarded.
    if (reset)
    {
        litLeds = 0;
        holdCount = 0;
        peak = 0.0f;
    }
    else
    {
        // The level comes from another thread's meter; whatever it is, the column stays within its LEDs.
        const float lit = std::floor ((float) numLeds * level);
        litLeds = std::isfinite (lit) ? (int) juce::jlimit (0.0f, (float) numLeds, lit) : 0;
    }

    // The flag keeps the readout at "--" until the next call without reset.
    wasReset = reset;
    ++holdCount;
    repaint();
}

juce::String TamberonSuppressionMeterComponent::getReadoutText() const
{
    // The text is cut at the decimal point, so 11.6 shows "12dB" and 0.3 shows "0dB". A zero,
    // negative or non-finite peak shows "--".
    if (peak > 0.0f && ! wasReset && std::isfinite (peak))
        return juce::String (std::round (peak)).upToFirstOccurrenceOf (".", false, false) + "dB";

    return "--";
}

void TamberonSuppressionMeterComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks within the readout's height clear the meter. Level 0 makes the reset's computed
    // value 0.
    if (e.y < readoutBase.getHeight())
        setLevel (0.0f, 60.0f, 0.0f, true);
}

void TamberonSuppressionMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int readoutHeight = readoutBase.getHeight();
    const int top = readoutHeight + headerOn.getHeight();
    // The height under the header is shared among the LEDs. For example, h 300, top 40 and 20 LEDs
    // give a step of 13 pixels.
    const int step = numLeds > 0 ? juce::roundToInt ((double) (h - top) / (double) numLeds) : 0;
    const int innerWidth = w - 3;

    g.fillAll (juce::Colours::black);

    if (meterBase.isValid())
        g.drawImage (meterBase, 0, 0, w, h, 0, 0, meterBase.getWidth(), meterBase.getHeight());

    place (g, readoutBase, { 0, 0, w, readoutHeight });

    g.setColour (juce::Colour (0xffbfeaff));
    g.drawFittedText (getReadoutText(), 0, 0, w, readoutHeight, juce::Justification::centred, 1, 0.7f);

    place (g, readoutGlow, { 0, 0, w, readoutGlow.getHeight() });

    const auto& header = litLeds != 0 ? headerOn : headerOff;
    place (g, header, { 0, readoutHeight, innerWidth, header.getHeight() });

    // LED 0 sits right under the header, so the lit LEDs fill the column downward from the top.
    for (int i = 0; i < numLeds; ++i)
    {
        const auto& led = i < litLeds ? ledOn : ledOff;
        place (g, led, { 0, top + i * step, innerWidth, led.getHeight() });
    }

    place (g, headerOff, { 0, top + numLeds * step, innerWidth, headerOff.getHeight() });
}
