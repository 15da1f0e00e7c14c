#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TamberonKnobTooltip;

/** The slider of the main window, drawn from stacked images.

    A rotary knob turns its gradient layers with the value and lights a ring of dots around itself; a
    linear bar (horizontal, optionally filled up to the handle, or vertical) slides a handle image along
    a path image. The slider's value, range, dragging and listeners are the framework slider's own.
    Shift+click restores defaultValue; a double-click opens the linked value bubble for typing. */
class TamberonKnobComponent : public juce::Slider
{
public:
    /** Which images a rotary knob is drawn from, by dot count and style. */
    enum class ImageSet
    {
        main,        ///< the big knob of the main window
        focus,       ///< a main-style knob with 20 to 29 dots
        fine,        ///< the smaller knob of the main window
        smallFine,   ///< a knob with 10 to 19 dots
        none         ///< fewer than 10 dots: drawn only as a bar
    };

    /** The nine knob layers, bottom to top, as they are indexed in imagePaths. */
    enum KnobLayer
    {
        base,
        baseDisabled,
        midGradient,
        topLightDetail,
        topShadow,
        topGradient,
        topGradientDisabled,
        topLight,
        dot,
        numKnobLayers
    };

    /** Where the ring's dots sit. The dot image is an overlay in design coordinates: dot i is rotated
        by i * sweep / n + 3 pi / 2 + offset about the pivot, scaled by the knob's scale and moved by
        (translateX * sx + shiftX, translateY * sy + shiftY). */
    struct RingGeometry
    {
        float translateX, shiftX, translateY, shiftY;
        float pivotX, pivotY;
        float sweep, offset;

        juce::AffineTransform dotTransform (int index, float numDots, float sx, float sy) const noexcept;
    };

    TamberonKnobComponent (float numDots, TamberonKnobTooltip* tooltip, bool mainStyle);
    ~TamberonKnobComponent() override;

    /** True switches to a rotary knob dragged vertically; false leaves the slider style unchanged. */
    void setRotary (bool shouldBeRotary);
    /** Whether a horizontal bar fills its path up to the handle. */
    void setFill (bool shouldFill);
    /** Always makes the slider a vertical bar; the argument is remembered. */
    void setVertical (bool shouldBeVertical);

    bool isRotary() const noexcept     { return rotary; }
    bool isFilled() const noexcept     { return fill; }
    bool isVertical() const noexcept   { return vertical; }
    float getNumDots() const noexcept  { return numDots; }
    ImageSet getImageSet() const noexcept { return imageSet; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** Keeps the bubble's enabled state with the knob's, so a disabled knob takes no typed value. */
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    /** The value as a whole percentage of the maximum, halves away from zero, kept within 0..100: "50%". */
    static juce::String percentText (double value, double maximum);
    static ImageSet imageSetFor (float numDots, bool mainStyle) noexcept;
    /** The image files of the nine knob layers of a set (empty strings for ImageSet::none). */
    static juce::StringArray imagePaths (ImageSet set);
    static RingGeometry ringGeometry (float numDots, bool mainStyle) noexcept;
    /** How dot i of n is drawn at value fraction u: 1 when the value has passed it, the covered part
        of it for the dot that the value is in, and a negative number for a dot that is not drawn. */
    static float dotOpacity (int index, float numDots, float u) noexcept;

    /** The value Shift+click restores. Owners that want another default assign it. */
    float defaultValue = 0.0f;

private:
    void paintRotary (juce::Graphics&);
    void paintVerticalBar (juce::Graphics&);
    void paintHorizontalBar (juce::Graphics&);

    juce::Image knobImages[numKnobLayers];
    juce::Image sliderPath, sliderPathVertical, sliderKnob, sliderPathFill;

    bool rotary = false;
    bool fill = false;
    bool vertical = false;
    float numDots;
    bool mainStyle;
    ImageSet imageSet;
    TamberonKnobTooltip* tooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonKnobComponent)
};
