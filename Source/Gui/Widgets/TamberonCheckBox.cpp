#include "Widgets/TamberonCheckBox.h"

#include "Util/TamberonPaths.h"

TamberonCheckBox::TamberonCheckBox (const juce::String& labelText)
    : offImage (juce::ImageCache::getFromFile (GetResourceFile ("./Resources/mainKnob/main knob dot off.png"))),
      onImage (juce::ImageCache::getFromFile (GetResourceFile ("./Resources/mainKnob/main knob dot on.png"))),
      text (labelText)
{
    // Return and Space belong to the dialog the box sits in (its default button), never to the box.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    // Private copies: the cached image is shared with the knobs.
    hoverOnImage = onImage.createCopy();
    hoverOffImage = onImage.createCopy();

    if (hoverOffImage.isValid())
        hoverOffImage.multiplyAllAlphas (0.2f);
}

TamberonCheckBox::~TamberonCheckBox() = default;

void TamberonCheckBox::paint (juce::Graphics& g)
{
    const bool hot = isMouseOver (true) || highlighted;
    const bool on = getToggleState();

    const juce::Image& image = on ? (hot ? hoverOnImage : onImage) : (hot ? hoverOffImage : offImage);
    const juce::Image& sizeOf = on ? onImage : offImage;

    if (image.isValid())
        g.drawImage (image, 0, 0, sizeOf.getWidth(), sizeOf.getHeight(), 0, 0, image.getWidth(), image.getHeight());

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::whitesmoke);
        g.drawText (text, juce::jmax (offImage.getWidth(), onImage.getWidth()), 2, getWidth(), getHeight(),
                    juce::Justification::centredLeft, false);
    }
}
