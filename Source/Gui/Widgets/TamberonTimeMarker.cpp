/*
 * Fills its whole bounds with white at 90% opacity, drawing nothing else.
 */
#include "Widgets/TamberonTimeMarker.h"

TamberonTimeMarker::TamberonTimeMarker() = default;
TamberonTimeMarker::~TamberonTimeMarker() = default;

void TamberonTimeMarker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white.withAlpha (0.9f));
}
