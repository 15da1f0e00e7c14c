/*
 * Draws a framework slider from stacked images, either as a rotary knob or as a horizontal or
 * vertical bar. The constructor picks one of the knob image sets from the dot count and style, and
 * loads the nine knob layers and the four bar images once. paint then draws the rotary knob if
 * rotary is set, the vertical bar if vertical is set, and the horizontal bar otherwise. A rotary
 * knob turns two gradient layers by the value's fraction of the maximum and fades in a ring of
 * dots with dotOpacity and RingGeometry. Shift+click sets defaultValue, a double-click opens the
 * linked bubble's editor, and enablementChanged keeps the bubble's enabled state with the knob's.
 */
#include "Widgets/TamberonKnobComponent.h"
#include "Widgets/TamberonKnobTooltip.h"

#include "Util/TamberonPaths.h"

#include <cmath>

namespace
{
    /** The turning layers sweep 270 degrees, starting at 225 degrees (clockwise from the image as drawn). */
    constexpr float layerSweep = 4.712385f;
    constexpr float layerStart = 3.9269876f;
    /** The first dot of the ring sits a quarter turn short of a full turn from the dot image as drawn. */
    constexpr float ringStart = 4.712385f;

    // An empty path gives a null image. ImageSet::none yields nine empty paths, so every knob
    // layer stays null and paintRotary draws nothing.
    juce::Image loadImage (const juce::String& relativePath)
    {
        if (relativePath.isEmpty())
            return {};

        return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
    }

    /** Draws an image stretched over a rectangle; a null image draws nothing. */
    void drawStretched (juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h)
    {
        if (image.isValid() && w > 0 && h > 0)
            g.drawImage (image, x, y, w, h, 0, 0, image.getWidth(), image.getHeight());
    }
}

//==============================================================================
juce::AffineTransform TamberonKnobComponent::RingGeometry::dotTransform (int index, float n, float sx, float sy) const noexcept
{
    // For example, with 20 dots, sweep 4.72 and offset 0.15, dot 5 turns 5 * 4.72 / 20 = 1.18 rad
    // past ringStart, plus 0.15.
    const float angle = (float) index * sweep / n + ringStart + offset;

    // The rotation about the pivot happens in design coordinates before scaling. The translation
    // comes after scaling, so translateX and translateY are multiplied by the scale while shiftX
    // and shiftY are added as plain component pixels.
    return juce::AffineTransform::rotation (angle, pivotX, pivotY)
               .scaled (sx, sy)
               .translated (translateX * sx + shiftX, translateY * sy + shiftY);
}

//==============================================================================
TamberonKnobComponent::TamberonKnobComponent (float dots, TamberonKnobTooltip* linkedTooltip, bool isMainStyle)
    : numDots (dots),
      mainStyle (isMainStyle),
      imageSet (imageSetFor (dots, isMainStyle)),
      tooltip (linkedTooltip)
{
    // A click on the knob does not take the keyboard focus away from the component that holds it.
    setWantsKeyboardFocus (false);

    // follow makes the bubble track the slider's Value, so the bubble also updates when the value
    // is set without notifying slider listeners.
    if (tooltip != nullptr)
        tooltip->follow (*this);

    // Each set yields exactly numKnobLayers paths in KnobLayer order, so paths[layer] stays in
    // range.
    const auto paths = imagePaths (imageSet);

    for (int layer = 0; layer < numKnobLayers; ++layer)
        knobImages[layer] = loadImage (paths[layer]);

    // The bar images are loaded for every knob, whatever its style, so a later setRotary or
    // setVertical has them to draw.
    sliderPath = loadImage ("./Resources/slider/slider path.png");
    sliderPathVertical = loadImage ("./Resources/slider/slider path vertical.png");
    sliderPathFill = loadImage ("./Resources/slider/slider path fill.png");
    sliderKnob = loadImage ("./Resources/slider/slider knob.png");
}

TamberonKnobComponent::~TamberonKnobComponent() = default;

//==============================================================================
TamberonKnobComponent::ImageSet TamberonKnobComponent::imageSetFor (float dots, bool isMainStyle) noexcept
{
    // The tests run from the most dots down, and main style is checked before plain. For example,
    // 24 main-style dots give focus, while 24 plain dots give fine. A plain knob with 30 or more
    // dots gets fine, and a main-style knob with 10 to 19 dots gets smallFine.
    if (dots >= 30.0f && isMainStyle)
        return ImageSet::main;
    if (dots >= 20.0f && isMainStyle)
        return ImageSet::focus;
    if (dots >= 20.0f)
        return ImageSet::fine;
    if (dots >= 10.0f)
        return ImageSet::smallFine;
    return ImageSet::none;
}

juce::StringArray TamberonKnobComponent::imagePaths (ImageSet set)
{
    juce::String folder, prefix;

    switch (set)
    {
        case ImageSet::main:
            return { "./Resources/mainKnob/main knob base.png",
                     "./Resources/mainKnob/main knob base disabled.png",
                     "./Resources/mainKnob/main knob mid gradient.png",
                     "./Resources/mainKnob/main knob top light detail.png",
                     "./Resources/mainKnob/main knob top shadow.png",
                     "./Resources/mainKnob/main knob top gradient.png",
                     "./Resources/mainKnob/main knob top gradient disabled.png",
                     "./Resources/mainKnob/main knob top light.png",
                     "./Resources/mainKnob/main knob dot on.png" };

        case ImageSet::focus:     folder = "./Resources/plugin/focus/"; prefix = "focus knob "; break;
        case ImageSet::fine:      folder = "./Resources/fineKnob/";     prefix = "fine knob ";  break;
        case ImageSet::smallFine: folder = "./Resources/plugin/fine/";  prefix = "fine knob ";  break;
        // Nine empty strings rather than an empty array keep the constructor's indexing by layer
        // valid.
        case ImageSet::none:
        default:
        {
            juce::StringArray none;
            for (int layer = 0; layer < numKnobLayers; ++layer)
                none.add ({});
            return none;
        }
    }

    // The smaller sets have no disabled base: the base is drawn in both states.
    const auto file = [&] (const char* role) { return folder + prefix + role + ".png"; };

    // The order must match KnobLayer, because the constructor stores paths[layer] into
    // knobImages[layer]. For example, smallFine's dot layer is "./Resources/plugin/fine/fine knob
    // dot on.png".
    return { file ("base"),
             file ("base"),
             file ("mid gradient"),
             file ("top light detail"),
             file ("top shadow"),
             file ("top gradient"),
             file ("top gradient disabled"),
             file ("top light"),
             file ("dot on") };
}

// These thresholds differ from imageSetFor. Below 20 dots one geometry serves, including knobs
// with no images. At 30 or more dots the style does not matter.
TamberonKnobComponent::RingGeometry TamberonKnobComponent::ringGeometry (float dots, bool isMainStyle) noexcept
{
    if (dots < 20.0f)
        return { 20.0f, 0.0f, 20.0f, 0.0f, 57.0f, 57.0f, 4.72f, 0.15f };

    if (dots < 30.0f)
        return isMainStyle ? RingGeometry { 44.0f, -9.0f, 44.0f, -7.0f, 96.4f, 96.0f, 4.804f, 0.06f }
                           : RingGeometry { 40.0f, 0.0f, 41.0f, 0.0f, 88.0f, 88.0f, 4.8f, 0.06f };

    return { 62.0f, 0.0f, 64.0f, 0.0f, 128.0f, 128.0f, 4.886f, -0.02f };
}

float TamberonKnobComponent::dotOpacity (int index, float n, float u) noexcept
{
    const float start = (float) index / n;

    if (u > (float) (index + 1) / n)
        return 1.0f;

    if (u >= start)
        return n * std::abs (u - start);

    return -1.0f;
}

juce::String TamberonKnobComponent::percentText (double value, double maximum)
{
    double percent = 0.0;

    if (maximum != 0.0 && std::isfinite (value) && std::isfinite (maximum))
        percent = std::round (value * 100.0 / maximum);

    return juce::String ((int) juce::jlimit (0.0, 100.0, percent)) + "%";
}

//==============================================================================
void TamberonKnobComponent::setRotary (bool shouldBeRotary)
{
    // Clearing the flag makes paint draw a bar but keeps the rotary slider style.
    rotary = shouldBeRotary;

    if (shouldBeRotary)
        setSliderStyle (RotaryVerticalDrag);
}

void TamberonKnobComponent::setFill (bool shouldFill)
{
    fill = shouldFill;
}

void TamberonKnobComponent::setVertical (bool shouldBeVertical)
{
    // paint picks the bar drawing from the vertical flag, not from the slider style set here.
    setSliderStyle (LinearVertical);
    vertical = shouldBeVertical;
}

//==============================================================================
void TamberonKnobComponent::mouseDown (const juce::MouseEvent& e)
{
    // A Shift+click returns without calling the base class, so no drag starts. The synchronous
    // notification means listeners have run before mouseDown returns.
    if (e.mods.isShiftDown())
    {
        // A disabled knob keeps its value, as it does under a drag.
        if (isEnabled())
            setValue (defaultValue, juce::sendNotificationSync);

        return;
    }

    juce::Slider::mouseDown (e);
}

void TamberonKnobComponent::enablementChanged()
{
    // The base class runs first so that isEnabled() below reads the new state.
    juce::Slider::enablementChanged();

    // The bubble of a disabled knob takes no typed value: an open editor is closed without applying it.
    if (tooltip != nullptr)
    {
        if (! isEnabled() && tooltip->isBeingEdited())
            tooltip->hideEditor (true);

        // A disabled bubble does not react to the click that would open its editor again.
        tooltip->setEnabled (isEnabled());
    }
}

void TamberonKnobComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (tooltip == nullptr || ! isEnabled())
        return;

    // fading is cleared so the bubble stays opaque while being edited. The text is set before
    // showEditor so the editor opens holding the current percentage.
    tooltip->alpha = 255;
    tooltip->fading = false;
    tooltip->setText (percentText (getValue(), getMaximum()), juce::dontSendNotification);
    tooltip->setVisible (true);
    tooltip->showEditor();
}

//==============================================================================
void TamberonKnobComponent::paint (juce::Graphics& g)
{
    if (rotary)
        paintRotary (g);
    else if (vertical)
        paintVerticalBar (g);
    else
        paintHorizontalBar (g);
}

void TamberonKnobComponent::paintRotary (juce::Graphics& g)
{
    // Every knob layer shares the base image's design coordinates.
    const juce::Image* design = nullptr;

    // The first loaded layer gives the design size, and every other layer is drawn in the same
    // coordinates.
    for (auto& image : knobImages)
        if (image.isValid())
        {
            design = &image;
            break;
        }

    if (design == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    // For example, a design image 128 pixels wide shown in a 64-pixel component gives sx = 0.5.
    const float sx = (float) w / (float) design->getWidth();
    const float sy = (float) h / (float) design->getHeight();
    const float maximum = (float) getMaximum();
    // For example, value 0.25 of maximum 1 gives u = 0.25 and angle = 4.712 * 0.25 + 3.927 ≈ 5.10
    // rad. A zero maximum leaves the knob at its start angle.
    const float u = maximum != 0.0f ? (float) getValue() / maximum : 0.0f;
    const float angle = layerSweep * u + layerStart;
    const bool enabled = isEnabled();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // The image turns about the centre of pivotImage in design coordinates and is then scaled to
    // the component. A null image is skipped.
    const auto drawTurned = [&] (const juce::Image& image, const juce::Image& pivotImage)
    {
        if (image.isValid())
            g.drawImageTransformed (image, juce::AffineTransform::rotation (angle,
                                                                            (float) pivotImage.getWidth() * 0.5f,
                                                                            (float) pivotImage.getHeight() * 0.5f)
                                               .scaled (sx, sy));
    };

    // The layers are painted bottom to top, and only the mid and top gradients turn with the
    // value.
    drawStretched (g, knobImages[enabled ? base : baseDisabled], 0, 0, w, h);
    drawTurned (knobImages[midGradient], knobImages[midGradient]);
    drawStretched (g, knobImages[topLightDetail], 0, 0, w, h);
    drawStretched (g, knobImages[topShadow], 0, 0, w, h);

    const auto& turningTop = knobImages[enabled ? topGradient : topGradientDisabled];
    // The disabled top gradient turns about the enabled one's centre when that image is loaded, so
    // both gradients share a pivot. Otherwise it turns about its own centre.
    drawTurned (turningTop, knobImages[topGradient].isValid() ? knobImages[topGradient] : turningTop);
    drawStretched (g, knobImages[topLight], 0, 0, w, h);

    // The ring: the dots up to the value, the last one faded in by how much of it the value covers.
    const auto& dotImage = knobImages[dot];

    // Without dots or a dot image the ring is skipped, but the knob layers above have already been
    // drawn.
    if (numDots <= 0.0f || ! dotImage.isValid())
        return;

    const auto geometry = ringGeometry (numDots, mainStyle);

    // The counter is compared with the float count, so for example 20 dots draw indices 0..19.
    for (int i = 0; (float) i < numDots; ++i)
    {
        const float opacity = dotOpacity (i, numDots, u);

        if (opacity < 0.0f)
            continue;

        g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
        g.drawImageTransformed (dotImage, geometry.dotTransform (i, numDots, sx, sy));
        // The opacity is reset so that later drawing with this context is not faded.
        g.setOpacity (1.0f);
    }
}

void TamberonKnobComponent::paintVerticalBar (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int pw = sliderPathVertical.getWidth(), ph = sliderPathVertical.getHeight();
    const int kw = sliderKnob.getWidth(), kh = sliderKnob.getHeight();
    // The handle is scaled by the same factor as the path's height. A missing path image leaves
    // the scale at 1.
    const double scale = ph > 0 ? (double) h / (double) ph : 1.0;
    const double range = getMaximum() - getMinimum();
    // Unlike the rotary knob, the bar measures the value as a fraction of the range from minimum
    // to maximum. A zero range puts the handle at the bottom.
    const double f = range != 0.0 ? (getValue() - getMinimum()) / range : 0.0;

    drawStretched (g, sliderPathVertical, juce::roundToInt ((w - pw) / 2.0), 0, pw, h);

    // f = 1 puts the handle at the top and f = 0 at the bottom. For example, ph 200, kh 20, h 100
    // and f 0.5 give scale 0.5 and a top at 180 * 0.5 * 0.5 = 45.
    drawStretched (g, sliderKnob,
                   juce::roundToInt ((w - kw * scale) / 2.0),
                   juce::roundToInt ((ph - kh) * (1.0 - f) * scale),
                   juce::roundToInt (kw * scale),
                   juce::roundToInt (kh * scale));
}

void TamberonKnobComponent::paintHorizontalBar (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int pw = sliderPath.getWidth(), ph = sliderPath.getHeight();
    const int kw = sliderKnob.getWidth(), kh = sliderKnob.getHeight();
    const double scale = pw > 0 ? (double) w / (double) pw : 1.0;
    // The handle never shrinks below 70% of its image size, even when the bar itself is drawn
    // smaller.
    const double knobScale = juce::jmax (0.7, scale);
    const double range = getMaximum() - getMinimum();
    const double f = range != 0.0 ? (getValue() - getMinimum()) / range : 0.0;
    const int py = juce::roundToInt ((h - ph) / 2.0);

    drawStretched (g, sliderPath, 0, py, w, ph);

    if (fill && sliderPathFill.isValid())
    {
        // The fill reaches the handle's centre. For example, pw 200, kw 20, f 0.5 and scale 1 give
        // 10 + 90 = 100 source and destination pixels. The source width is capped at the fill
        // image's width.
        const int sourceWidth = juce::roundToInt (kw / 2.0 + f * (pw - kw));
        const int destWidth = juce::roundToInt (kw * scale / 2.0 + scale * f * (pw - kw));

        if (sourceWidth > 0 && destWidth > 0)
            g.drawImage (sliderPathFill, 0, py, destWidth, ph,
                         0, 0, juce::jmin (sourceWidth, sliderPathFill.getWidth()), ph);
    }

    // The handle is centred vertically within the upper nine tenths of the component's height.
    drawStretched (g, sliderKnob,
                   juce::roundToInt (11.0 * scale - kw * knobScale / 2.0 + (pw - 24) * f * scale),
                   juce::roundToInt ((9.0 * h / 10.0 - kh * knobScale) / 2.0),
                   juce::roundToInt (kw * knobScale),
                   juce::roundToInt (kh * knobScale));
}
