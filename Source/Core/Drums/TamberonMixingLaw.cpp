/*
 * Implements the mixing law. getStemGain drops stems from the top as focus rises, and getFineGain
 * maps the fine knob to a share of what was dropped. mixTamberonBuffers adds both into channel 0
 * of the output.
 */
#include "Drums/TamberonMixingLaw.h"

#include <cmath>

float TamberonMixingLaw::clampFocus (float focus)
{
    if (std::isnan (focus))
        return 0.0f;

    return juce::jlimit (0.0f, 5.0f, focus);
}

float TamberonMixingLaw::clampFine (float fine)
{
    if (std::isnan (fine))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, fine);
}

float TamberonMixingLaw::getStemGain (int stem, float focus)
{
    focus = clampFocus (focus);
    const int wholeSteps = static_cast<int> (focus);   // truncated toward zero
    const float fraction = focus - static_cast<float> (wholeSteps);

    // Stems up to 5 - focus pass whole, the next one fades, and the rest are silent. Focus 2.5
    // keeps stems 0 to 2 at 1, gives stem 3 0.001^0.5, about 0.032, and stems 4 and 5 get 0.
    if (5.0f - focus >= static_cast<float> (stem))
        return 1.0f;

    if (stem < 6 - wholeSteps)
        // a fade of -60 dB per whole step of focus, taken from the single-precision 0.001
        return static_cast<float> (std::pow (static_cast<double> (0.001f), static_cast<double> (fraction)));

    return 0.0f;
}

float TamberonMixingLaw::getFineGain (float fine)
{
    fine = clampFine (fine);
    // Fine 0 gives 0, fine 0.5 about 0.031, and fine 1 gives (0.001^-1.0001447 - 1) / 1000, about
    // 1.0.
    const float exponent = fine * -1.0001447f;
    const double gain = (std::pow (static_cast<double> (0.001f), static_cast<double> (exponent)) - 1.0) / 1000.0;
    return static_cast<float> (gain);
}

float TamberonMixingLaw::mixTamberonBuffers (juce::AudioSampleBuffer* out, juce::AudioSampleBuffer** stems,
                                             juce::AudioSampleBuffer* scratch, juce::int64 start, juce::int64 count,
                                             float focus, float fine, bool bypass)
{
    jassert (out != nullptr && stems != nullptr && scratch != nullptr);

    const int startSample = static_cast<int> (start);
    const int numSamples = static_cast<int> (count);

    if (numSamples <= 0)
        return 0.0f;

    if (bypass)
    {
        // Stems are read from their sample 0 while out is written from startSample, so each stem
        // buffer holds just this span.
        out->addFrom (0, startSample, *stems[6], 0, 0, numSamples, 1.0f);
        return out->getMagnitude (0, startSample, numSamples);
    }

    for (int stem = 0; stem < 6; ++stem)
    {
        const float gain = getStemGain (stem, focus);

        if (gain > 0.0f)
            out->addFrom (0, startSample, *stems[stem], 0, 0, numSamples, gain);
    }

    // What the focus removed: the original minus everything now in the span.
    scratch->copyFrom (0, 0, *stems[6], 0, 0, numSamples);
    // out is added to, not cleared, so anything it already held in the span also counts as present
    // and is subtracted here.
    scratch->addFrom (0, 0, *out, 0, startSample, numSamples, -1.0f);
    out->addFrom (0, startSample, *scratch, 0, 0, numSamples, getFineGain (fine));

    return out->getMagnitude (0, startSample, numSamples);
}
