#include "Widgets/TamberonComponent.h"

TamberonComponent::TamberonComponent (const juce::File& imageFile)
    : image (juce::ImageCache::getFromFile (imageFile))
{
}

TamberonComponent::~TamberonComponent() = default;

void TamberonComponent::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    // Unscaled: the source rectangle is the destination rectangle. Only the part of it that lies
    // on the image is drawn, so nothing is ever stretched.
    const auto area = getLocalBounds().getIntersection (image.getBounds());

    if (! area.isEmpty())
        g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     area.getX(), area.getY(), area.getWidth(), area.getHeight());
}
