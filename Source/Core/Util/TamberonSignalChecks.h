#pragma once

#include <juce_core/juce_core.h>

/** Checks of the samples that enter and leave the program: a source's samples at import, a track's
    samples and stems in the analysis, the mixed output of an export.

    Float sources can hold any value. A sample that is not a number, an infinite one, or one far beyond
    full scale (1e9) spreads through the analysis's shared factorisation into every track of the group,
    and a writer of integer samples turns what is left into silence; these checks let such a source,
    track or result be refused with its reason instead. */
namespace TamberonSignalChecks
{
    /** The largest magnitude a sample may have: 60 dB above full scale, far beyond any recording, yet
        far below what the analysis's powers of sums of samples can take. */
    constexpr float maxSampleMagnitude = 1000.0f;

    /** The index of the first sample that is not a number, infinite, or of a magnitude above
        maxSampleMagnitude; -1 when there is none. */
    juce::int64 findUnusableSample (const float* samples, juce::int64 count) noexcept;

    /** True when every sample is exactly 0. */
    bool isSilent (const float* samples, juce::int64 count) noexcept;

    /** What is wrong with an unusable sample at a position, for a message: "a sample that is not a
        number at 0:01.250", "an infinite sample at ...", "a sample of 1e+09 at ..., far beyond full
        scale". rate 0 or less names the sample's index instead of its time. */
    juce::String describeUnusableSample (float sample, juce::int64 index, double rate);

    /** A position as a time: minutes, seconds and milliseconds ("1:02.345"). */
    juce::String timeText (juce::int64 index, double rate);
}
