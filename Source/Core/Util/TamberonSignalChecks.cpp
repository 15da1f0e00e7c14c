/*
 * Scans float samples for values the analysis cannot take and for all-zero signals, and turns a
 * bad sample's position into text for a message, as a time when the rate allows it.
 */
#include "Util/TamberonSignalChecks.h"

#include <cmath>

namespace TamberonSignalChecks
{
    juce::int64 findUnusableSample (const float* samples, juce::int64 count) noexcept
    {
        for (juce::int64 i = 0; i < count; ++i)
            if (! (std::abs (samples[i]) <= maxSampleMagnitude))   // false for NaN too
                return i;

        return -1;
    }

    // -0.0f compares equal to 0 and counts as silent, while a NaN sample makes the signal not
    // silent.
    bool isSilent (const float* samples, juce::int64 count) noexcept
    {
        for (juce::int64 i = 0; i < count; ++i)
            if (samples[i] != 0.0f)
                return false;

        return true;
    }

    juce::String timeText (juce::int64 index, double rate)
    {
        // Truncated to whole milliseconds: index 60000 at 48000 Hz gives 1250 ms, which is minute
        // 0, second 1 and 250 ms, written "0:01.250".
        const auto milliseconds = (juce::int64) std::floor ((double) index * 1000.0 / rate);
        const auto minutes = milliseconds / 60000;
        const auto rest = milliseconds % 60000;

        return juce::String (minutes) + ":" + juce::String (rest / 1000).paddedLeft ('0', 2) + "."
               + juce::String (rest % 1000).paddedLeft ('0', 3);
    }

    juce::String describeUnusableSample (float sample, juce::int64 index, double rate)
    {
        // A NaN or infinite rate fails this test as well, so the index is named instead.
        const auto where = rate > 0.0 && std::isfinite (rate) ? "at " + timeText (index, rate)
                                                               : "at sample " + juce::String (index);

        if (std::isnan (sample))
            return "a sample that is not a number " + where;

        if (std::isinf (sample))
            return "an infinite sample " + where;

        return "a sample of " + juce::String (sample) + " " + where + ", far beyond full scale";
    }
}
