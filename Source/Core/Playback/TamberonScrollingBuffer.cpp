#include "Playback/TamberonScrollingBuffer.h"

void TamberonProcessingSupressionMeter::clear()
{
    original.clear();
    processed.clear();
}

float TamberonProcessingSupressionMeter::getRMSDiffDB() const
{
    const float originalRms = original.getRMS();
    const float processedRms = processed.getRMS();

    // Nothing to compare: with both rings silent the difference of the two levels is undefined.
    if (originalRms <= 0.0f && processedRms <= 0.0f)
        return 0.0f;

    const auto originalLevel = static_cast<float> (20.0 * std::log10 (static_cast<double> (originalRms)));
    const auto processedLevel = static_cast<float> (20.0 * std::log10 (static_cast<double> (processedRms)));

    float difference = originalLevel - processedLevel;

    // Also catches a silent original (-inf - level): no suppression.
    if (! (difference > 0.0f))
        difference = 0.0f;

    if (difference > 60.0f)
        return 1.0f;

    return difference / 60.0f;
}
