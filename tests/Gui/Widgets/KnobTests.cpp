// The knob: its percentage text, the image set and ring geometry chosen by dot count and style, the ring
// of dots and the turning layers as painted, the two bars, Shift+click and the double-click that opens
// the bubble. Painting uses small test images at the knob's resource paths.
#include "Widgets/TamberonKnobComponent.h"
#include "Widgets/TamberonKnobTooltip.h"
#include "PendingMessages.h"
#include "ResourceFixture.h"
#include "SyntheticMouse.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    using ImageSet = TamberonKnobComponent::ImageSet;

    // Renders the whole knob into a cleared ARGB image of the knob's own size, so the tests can
    // read the painted result pixel by pixel. Anything left unpainted stays fully transparent,
    // which the missing-image test relies on.
    juce::Image paintKnob (TamberonKnobComponent& knob)
    {
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);   // as every owner makes them

        juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
        return image;
    }

    // Takes the nearest whole pixel to a float point, because transformed dot and pointer centres
    // fall between pixels. For example, (127.6, 10.4) reads pixel (128, 10).
    juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }

    // Counts value-change callbacks so that a test can tell a notifying change (one call) from a
    // silent one (none).
    struct CountingListener : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override   { ++calls; }
        int calls = 0;
    };
}

//==============================================================================
struct PercentCase { double value, maximum; const char* text; };
// Names each row by value and maximum in the test output.
void PrintTo (const PercentCase& c, std::ostream* os) { *os << c.value << " of " << c.maximum; }

class KnobPercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P (KnobPercent, RoundsHalvesUpAndClamps)
{
    EXPECT_EQ (TamberonKnobComponent::percentText (GetParam().value, GetParam().maximum), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (Table, KnobPercent, ::testing::Values (
    PercentCase { 2.5, 5.0, "50%" },
    PercentCase { 0.125, 1.0, "13%" },
    PercentCase { 1.5, 4.0, "38%" },
    PercentCase { 0.0, 5.0, "0%" },
    PercentCase { 5.0, 5.0, "100%" },
    PercentCase { 6.0, 5.0, "100%" },
    PercentCase { -0.5, 1.0, "0%" },
    PercentCase { 0.004, 1.0, "0%" },
    PercentCase { 1.0, 0.0, "0%" }));

//==============================================================================
struct ImageSetCase { float dots; bool mainStyle; ImageSet set; };
void PrintTo (const ImageSetCase& c, std::ostream* os) { *os << c.dots << (c.mainStyle ? " dots main style" : " dots"); }

class KnobImageSet : public ::testing::TestWithParam<ImageSetCase> {};

// The rows sit at the rule edges. With the main style, 39 and 30 dots give main, and 29 and 20
// give focus. Without it, 39, 35 and 23 give fine. 19 (main style) and 10 (plain) give smallFine,
// while 9 and 0 give none. Moving an edge in the rules breaks the row next to it.
TEST_P (KnobImageSet, FirstMatchingRuleChoosesTheSet)
{
    EXPECT_EQ (TamberonKnobComponent::imageSetFor (GetParam().dots, GetParam().mainStyle), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P (Table, KnobImageSet, ::testing::Values (
    ImageSetCase { 39.0f, true, ImageSet::main },
    ImageSetCase { 30.0f, true, ImageSet::main },
    ImageSetCase { 29.0f, true, ImageSet::focus },
    ImageSetCase { 20.0f, true, ImageSet::focus },
    ImageSetCase { 39.0f, false, ImageSet::fine },
    ImageSetCase { 35.0f, false, ImageSet::fine },
    ImageSetCase { 23.0f, false, ImageSet::fine },
    ImageSetCase { 19.0f, true, ImageSet::smallFine },
    ImageSetCase { 10.0f, false, ImageSet::smallFine },
    ImageSetCase { 9.0f, true, ImageSet::none },
    ImageSetCase { 0.0f, false, ImageSet::none }));

TEST (KnobImages, EachSetNamesItsFilesAndOnlyTheMainSetHasADisabledBase)
{
    using K = TamberonKnobComponent;

    // imagePaths returns one path per image slot, indexed by the component's slot names. The main
    // set has a separate disabled base file. The focus set's disabled base slot holds the ordinary
    // focus base file, while its top gradient has its own disabled file.
    const auto main = K::imagePaths (ImageSet::main);
    EXPECT_EQ (main[K::base], "./Resources/mainKnob/main knob base.png");
    EXPECT_EQ (main[K::baseDisabled], "./Resources/mainKnob/main knob base disabled.png");
    EXPECT_EQ (main[K::dot], "./Resources/mainKnob/main knob dot on.png");

    const auto focus = K::imagePaths (ImageSet::focus);
    EXPECT_EQ (focus[K::baseDisabled], "./Resources/plugin/focus/focus knob base.png");
    EXPECT_EQ (focus[K::topGradientDisabled], "./Resources/plugin/focus/focus knob top gradient disabled.png");

    const auto fine = K::imagePaths (ImageSet::fine);
    EXPECT_EQ (fine[K::base], "./Resources/fineKnob/fine knob base.png");
    // The fine set reuses its ordinary base for the disabled slot, so a disabled fine knob shows
    // the same base.
    EXPECT_EQ (fine[K::baseDisabled], fine[K::base]);
    EXPECT_EQ (fine[K::topLightDetail], "./Resources/fineKnob/fine knob top light detail.png");

    const auto small = K::imagePaths (ImageSet::smallFine);
    EXPECT_EQ (small[K::midGradient], "./Resources/plugin/fine/fine knob mid gradient.png");
    EXPECT_EQ (small[K::dot], "./Resources/plugin/fine/fine knob dot on.png");

    // Every slot of the none set holds an empty path.
    for (auto& path : K::imagePaths (ImageSet::none))
        EXPECT_TRUE (path.isEmpty());
}

//==============================================================================
struct GeometryCase { float dots; bool mainStyle; float pivot, sweep, offset, translateX, shiftX, translateY, shiftY; };
void PrintTo (const GeometryCase& c, std::ostream* os) { *os << c.dots << (c.mainStyle ? " dots main style" : " dots"); }

class KnobRingGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P (KnobRingGeometry, DotCountAndStyleChooseTheRow)
{
    const auto& c = GetParam();
    const auto r = TamberonKnobComponent::ringGeometry (c.dots, c.mainStyle);
    EXPECT_FLOAT_EQ (r.pivotX, c.pivot);
    EXPECT_FLOAT_EQ (r.sweep, c.sweep);
    EXPECT_FLOAT_EQ (r.offset, c.offset);
    EXPECT_FLOAT_EQ (r.translateX, c.translateX);
    EXPECT_FLOAT_EQ (r.shiftX, c.shiftX);
    EXPECT_FLOAT_EQ (r.translateY, c.translateY);
    EXPECT_FLOAT_EQ (r.shiftY, c.shiftY);
}

// The 35-dot plain row and the 39-dot main-style row share one geometry. At 23 dots the style
// matters: the main style has a larger pivot (96.4 against 88) and is the only one with non-zero
// shifts (-9, -7).
INSTANTIATE_TEST_SUITE_P (Table, KnobRingGeometry, ::testing::Values (
    GeometryCase { 15.0f, true, 57.0f, 4.72f, 0.15f, 20.0f, 0.0f, 20.0f, 0.0f },
    GeometryCase { 23.0f, true, 96.4f, 4.804f, 0.06f, 44.0f, -9.0f, 44.0f, -7.0f },
    GeometryCase { 23.0f, false, 88.0f, 4.8f, 0.06f, 40.0f, 0.0f, 41.0f, 0.0f },
    GeometryCase { 35.0f, false, 128.0f, 4.886f, -0.02f, 62.0f, 0.0f, 64.0f, 0.0f },
    GeometryCase { 39.0f, true, 128.0f, 4.886f, -0.02f, 62.0f, 0.0f, 64.0f, 0.0f }));

struct RingCase { float u; int fullDots; int partialDot; float partialOpacity; };
void PrintTo (const RingCase& c, std::ostream* os) { *os << "u " << c.u; }

class KnobRing : public ::testing::TestWithParam<RingCase> {};

// dotOpacity returns exactly 1 for a fully lit dot, a fraction for the single edge dot, and a
// negative value for a dot that is not drawn at all. The rows fit u × 39 dots' worth of light. At
// u 0.5 that is 19.5, so dots 0–18 are full and dot 19 is at half.
TEST_P (KnobRing, ThirtyNineDotsLightUpToTheValue)
{
    const auto& c = GetParam();

    for (int i = 0; i < 39; ++i)
    {
        // Full dots are compared for exact equality with 1, while the edge dot gets a 1e-5
        // tolerance.
        const float opacity = TamberonKnobComponent::dotOpacity (i, 39.0f, c.u);

        if (i < c.fullDots)
            EXPECT_EQ (opacity, 1.0f) << "dot " << i;
        else if (i == c.partialDot)
            EXPECT_NEAR (opacity, c.partialOpacity, 1.0e-5f) << "dot " << i;
        else
            EXPECT_LT (opacity, 0.0f) << "dot " << i << " should not be drawn";
    }
}

INSTANTIATE_TEST_SUITE_P (Table, KnobRing, ::testing::Values (
    RingCase { 0.0f, 0, 0, 0.0f },       // dot 0 is drawn, invisibly
    RingCase { 0.5f, 19, 19, 0.5f },
    RingCase { 1.0f, 38, 38, 1.0f }));   // the last dot through the partial rule

//==============================================================================
class KnobPainting : public ::testing::Test
{
protected:
    ResourceFixture resources;
};

TEST_F (KnobPainting, RingIsDrawnWhereTheGeometryPutsEachDot)
{
    // Base 379 x 380 in black; the dot overlay (256 x 256) holds one white square at (128, 10).
    ASSERT_TRUE (resources.write ("./Resources/mainKnob/main knob base.png", ResourceFixture::solid (379, 380, juce::Colours::black)));
    juce::Image dotImage (juce::Image::ARGB, 256, 256, true);
    // The 8 × 8 square spans x 124–131 and y 6–13, so its centre is (128, 10), the point
    // transformed for each dot below.
    dotImage.clear ({ 124, 6, 8, 8 }, juce::Colours::white);
    ASSERT_TRUE (resources.write ("./Resources/mainKnob/main knob dot on.png", dotImage));

    // 39 dots with the third argument true selects the main image set, whose base and dot files
    // were just written.
    TamberonKnobComponent knob (39.0f, nullptr, true);
    knob.setRange (0.0, 5.0);
    knob.setRotary (true);
    knob.setBounds (0, 0, 379, 380);
    // 2.5 of the range 0–5 is u 0.5, the same as the middle KnobRing row: 19 full dots and dot 19
    // at half.
    knob.setValue (2.5, juce::dontSendNotification);

    const auto image = paintKnob (knob);
    const auto geometry = TamberonKnobComponent::ringGeometry (39.0f, true);

    for (int i = 0; i < 39; ++i)
    {
        // The test expects the overlay to be drawn once per dot through dotTransform with unit
        // scales, since the knob is painted at its 379 × 380 base size. Each returned point is
        // where that dot's white square is centred.
        const auto centre = juce::Point<float> (128.0f, 10.0f).transformedBy (geometry.dotTransform (i, 39.0f, 1.0f, 1.0f));
        const float brightness = pixelAt (image, centre).getBrightness();

        // A lit dot reads white over the black base, and the half-opacity dot reads near mid grey.
        // An undrawn dot leaves the base black.
        if (i < 19)
            EXPECT_GT (brightness, 0.9f) << "dot " << i;
        else if (i == 19)
            EXPECT_NEAR (brightness, 0.5f, 0.1f) << "dot " << i;
        else
            EXPECT_LT (brightness, 0.05f) << "dot " << i;
    }
}

TEST_F (KnobPainting, TopGradientTurnsWithTheValueAndSwitchesToItsDisabledImage)
{
    // A 100 x 100 fine knob whose top gradient carries a pointer square at its top centre.
    ASSERT_TRUE (resources.write ("./Resources/fineKnob/fine knob base.png", ResourceFixture::solid (100, 100, juce::Colours::black)));
    juce::Image pointer (juce::Image::ARGB, 100, 100, true);
    // The square spans x 46–53 and y 6–13, centred at (50, 10), the top centre of the 100 × 100
    // design.
    pointer.clear ({ 46, 6, 8, 8 }, juce::Colours::white);
    juce::Image disabledPointer (juce::Image::ARGB, 100, 100, true);
    disabledPointer.clear ({ 46, 6, 8, 8 }, juce::Colours::red);
    ASSERT_TRUE (resources.write ("./Resources/fineKnob/fine knob top gradient.png", pointer));
    ASSERT_TRUE (resources.write ("./Resources/fineKnob/fine knob top gradient disabled.png", disabledPointer));

    TamberonKnobComponent knob (23.0f, nullptr, false);
    knob.setRange (0.0, 1.0);
    knob.setRotary (true);
    knob.setBounds (0, 0, 200, 200);   // twice the design size

    for (double value : { 0.0, 0.5, 1.0 })
    {
        knob.setValue (value, juce::dontSendNotification);
        // The expected angle is 4.712385 × value + 3.9269876 radians, a 270° sweep that starts at
        // 225°. At value 0.5 it is 6.2831801, one full turn, so the pointer is back at the top.
        const float angle = 4.712385f * (float) value + 3.9269876f;
        // The tip is turned about the design centre (50, 50) and then doubled to match the 200 ×
        // 200 bounds.
        const auto tip = juce::Point<float> (50.0f, 10.0f)
                             .transformedBy (juce::AffineTransform::rotation (angle, 50.0f, 50.0f).scaled (2.0f, 2.0f));

        knob.setEnabled (true);
        EXPECT_GT (pixelAt (paintKnob (knob), tip).getBrightness(), 0.9f) << "value " << value;

        knob.setEnabled (false);
        const auto disabled = pixelAt (paintKnob (knob), tip);
        // Disabled, the red disabled image must show at the tip: high red and low green rule out
        // the white enabled image.
        EXPECT_GT (disabled.getRed(), 200) << "value " << value;
        EXPECT_LT (disabled.getGreen(), 40) << "value " << value;
    }

    // At value 0 the pointer points down-left (225 degrees clockwise from the top).
    knob.setEnabled (true);
    knob.setValue (0.0, juce::dontSendNotification);
    const auto image = paintKnob (knob);
    // (50, 10) turned 225° about (50, 50) lands near (21.7, 78.3), which doubles to (43.4, 156.6),
    // hence pixel (43, 157). (100, 20) is where the top centre would be, and it must stay dark.
    EXPECT_GT (image.getPixelAt (43, 157).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (100, 20).getBrightness(), 0.05f);
}

TEST_F (KnobPainting, VerticalBarHasItsHandleAtTheTopForTheMaximum)
{
    ASSERT_TRUE (resources.write ("./Resources/slider/slider path vertical.png", ResourceFixture::solid (6, 125, juce::Colours::grey)));
    ASSERT_TRUE (resources.write ("./Resources/slider/slider knob.png", ResourceFixture::solid (20, 10, juce::Colours::white)));

    TamberonKnobComponent zoom (0.0f, nullptr, false);
    zoom.setRange (0.0, 0.9);
    zoom.setVertical (true);
    // The bar is 26 wide, so the 6-wide path sits at x 10–15 and the 20-wide handle overlaps
    // column 13.
    zoom.setBounds (0, 0, 26, 125);
    EXPECT_EQ (zoom.getSliderStyle(), juce::Slider::LinearVertical);

    zoom.setValue (0.9, juce::dontSendNotification);
    auto image = paintKnob (zoom);
    // At the maximum 0.9 the handle covers the top of the path, while the path shows at the
    // bottom.
    EXPECT_EQ (image.getPixelAt (13, 4), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (13, 120), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (1, 60).getAlpha(), 0);   // the path is 6 pixels wide, centred

    zoom.setValue (0.0, juce::dontSendNotification);
    image = paintKnob (zoom);
    // At 0 the handle moves to the bottom and the path shows at the top.
    EXPECT_EQ (image.getPixelAt (13, 120), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (13, 4), juce::Colours::grey);
}

TEST_F (KnobPainting, FilledHorizontalBarFillsUpToTheHandle)
{
    ASSERT_TRUE (resources.write ("./Resources/slider/slider path.png", ResourceFixture::solid (236, 6, juce::Colours::grey)));
    ASSERT_TRUE (resources.write ("./Resources/slider/slider path fill.png", ResourceFixture::solid (236, 6, juce::Colours::blue)));
    ASSERT_TRUE (resources.write ("./Resources/slider/slider knob.png", ResourceFixture::solid (20, 20, juce::Colours::white)));

    TamberonKnobComponent volume (0.0f, nullptr, false);
    volume.setRange (0.0, 1.4);
    volume.setBounds (0, 0, 236, 26);
    volume.setValue (0.7, juce::dontSendNotification);   // f = 0.5

    volume.setFill (true);
    auto image = paintKnob (volume);
    // With fill on, the path left of the handle is blue and the path right of it stays grey.
    EXPECT_EQ (image.getPixelAt (40, 12), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (200, 12), juce::Colours::grey);
    // Handle: x = round(11 - 10 + 212 * 0.5) = 107, y = round((23.4 - 20) / 2) = 2, 20 x 20.
    EXPECT_EQ (image.getPixelAt (108, 3), juce::Colours::white);
    // x 105 lies just left of the handle's x 107, so it must show the fill, not the handle.
    EXPECT_EQ (image.getPixelAt (105, 12), juce::Colours::blue);

    volume.setFill (false);
    image = paintKnob (volume);
    // With fill off, the same left point shows the plain grey path.
    EXPECT_EQ (image.getPixelAt (40, 12), juce::Colours::grey);
}

TEST_F (KnobPainting, MissingImagesDrawNothing)
{
    TamberonKnobComponent knob (39.0f, nullptr, true);
    knob.setRange (0.0, 5.0);
    knob.setRotary (true);
    knob.setBounds (0, 0, 120, 120);
    // No image is written in this test, and the value is at the maximum, where every dot would be
    // lit. Sampling every seventh pixel each way, all must stay fully transparent.
    knob.setValue (5.0, juce::dontSendNotification);

    const auto image = paintKnob (knob);

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (KnobStyle, RotaryAndVerticalSetTheSliderStyle)
{
    TamberonKnobComponent knob (23.0f, nullptr, false);
    // A new knob is neither rotary, filled nor vertical, takes no keyboard focus and has a default
    // value of 0.
    EXPECT_FALSE (knob.isRotary());
    EXPECT_FALSE (knob.isFilled());
    EXPECT_FALSE (knob.isVertical());
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_EQ (knob.defaultValue, 0.0f);

    knob.setRotary (false);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::LinearHorizontal);
    knob.setRotary (true);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    TamberonKnobComponent bar (0.0f, nullptr, false);
    bar.setVertical (false);   // the style changes whatever the argument
    EXPECT_EQ (bar.getSliderStyle(), juce::Slider::LinearVertical);
    // isVertical stays false although the style became vertical, so the flag and the slider style
    // are tracked apart.
    EXPECT_FALSE (bar.isVertical());
}

//==============================================================================
class KnobMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mouse tests need a prepared display and skip without one.
        if (! TestDisplay::prepare())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (KnobMouse, ShiftClickRestoresTheDefaultAndNotifiesAtOnce)
{
    TamberonKnobComponent volume (0.0f, nullptr, false);
    volume.setRange (0.0, 1.4);
    volume.setBounds (0, 0, 236, 26);
    volume.setValue (0.3, juce::dontSendNotification);
    // The default, 1.0, lies inside the 0–1.4 range, so the shift-click sets it unclamped.
    volume.defaultValue = 1.0f;

    CountingListener listener;
    volume.addListener (&listener);
    // Shift with the left button sets the default at once and reports it with exactly one listener
    // call. No drag is needed.
    volume.mouseDown (SyntheticMouse::event (volume, { 20.0f, 13.0f }, SyntheticMouse::shiftLeft()));

    EXPECT_DOUBLE_EQ (volume.getValue(), 1.0);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (volume.isMouseButtonDown());
    volume.removeListener (&listener);

    // A knob whose owner sets no default returns to its own: 0.
    TamberonKnobComponent focus (39.0f, nullptr, true);
    focus.setRange (0.0, 5.0);
    focus.setRotary (true);
    focus.setValue (3.0, juce::dontSendNotification);
    focus.mouseDown (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::shiftLeft()));
    // Here the default is the 0 that a new knob starts with (see the style test).
    EXPECT_DOUBLE_EQ (focus.getValue(), 0.0);
}

TEST_F (KnobMouse, ABubbleThatIsUpShowsItsKnobsValueAlsoWhenTheKnobIsSetWithoutNotification)
{
    TamberonKnobTooltip bubble;
    TamberonKnobComponent focus (39.0f, &bubble, true);
    focus.setRange (0.0, 5.0);
    focus.setRotary (true);
    focus.addListener (&bubble);

    // The user turns the knob of one track to the full; then another track, at 20 %, is selected,
    // which sets the knob without telling its listeners.
    focus.setValue (5.0, juce::sendNotificationSync);
    ASSERT_TRUE (bubble.isVisible());
    // 5 of 5 shows 100% in the bubble the notifying change brought up.
    ASSERT_EQ (bubble.getText(), "100%");
    for (int step = 0; step < 10; ++step)
        bubble.timerCallbackUpdateFX();
    const auto alpha = bubble.alpha;

    focus.setValue (1.0, juce::dontSendNotification);
    // Pending messages are dispatched so that any posted update reaches the bubble before it is
    // checked. 1 of 5 is 20%.
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (bubble.getText(), "20%");
    EXPECT_EQ (bubble.alpha, alpha) << "the fade goes on as it was";

    // A bubble that has faded away stays away.
    bubble.setVisible (false);
    focus.setValue (2.5, juce::dontSendNotification);
    TestSupport::dispatchPendingMessages();
    EXPECT_FALSE (bubble.isVisible());

    // What the user is typing into the bubble stays.
    focus.setEnabled (true);
    focus.mouseDoubleClick (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::left(), 2));
    ASSERT_TRUE (bubble.isBeingEdited());
    focus.setValue (4.0, juce::dontSendNotification);
    TestSupport::dispatchPendingMessages();
    // While the editor is open the text stays at 50%, from the value 2.5 when it opened, rather
    // than 80% for the new value 4.0.
    EXPECT_EQ (bubble.getText(), "50%");
    bubble.hideEditor (true);
    focus.removeListener (&bubble);
}

TEST_F (KnobMouse, DoubleClickOpensTheBubbleEditorOnlyOnAnEnabledKnobWithABubble)
{
    TamberonKnobTooltip bubble;
    bubble.setBounds (0, 0, 40, 20);
    bubble.setVisible (false);
    // The bubble starts hidden, faded to alpha 0 and still fading, so the double-click must undo
    // all three.
    bubble.alpha = 0;
    bubble.fading = true;

    TamberonKnobComponent focus (39.0f, &bubble, true);
    focus.setRange (0.0, 5.0);
    focus.setRotary (true);
    focus.setValue (2.5, juce::dontSendNotification);

    focus.setEnabled (false);
    // The double-click on a disabled knob leaves the bubble hidden and not editing.
    focus.mouseDoubleClick (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::left(), 2));
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (bubble.isBeingEdited());

    focus.setEnabled (true);
    focus.mouseDoubleClick (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::left(), 2));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (bubble.isBeingEdited());
    // 2.5 of 5 shows 50% in the editor, at full alpha with the fade stopped.
    EXPECT_EQ (bubble.getText(), "50%");
    EXPECT_EQ (bubble.alpha, 255);
    EXPECT_FALSE (bubble.fading);
    EXPECT_DOUBLE_EQ (focus.getValue(), 2.5);   // the slider's own double-click reset never runs
    bubble.hideEditor (true);

    TamberonKnobComponent alone (23.0f, nullptr, false);
    alone.setRange (0.0, 1.0);
    alone.setValue (0.4, juce::dontSendNotification);
    // A knob with no bubble keeps its value 0.4 through a double-click.
    alone.mouseDoubleClick (SyntheticMouse::event (alone, { 5.0f, 5.0f }, SyntheticMouse::left(), 2));
    EXPECT_DOUBLE_EQ (alone.getValue(), 0.4);
}

TEST_F (KnobMouse, ADisabledKnobIgnoresShiftClickAndItsBubbleTakesNoClicks)
{
    // The bubble takes clicks only where it is on screen.
    juce::Component window;
    window.setBounds (0, 0, 100, 50);
    // The window is put on the desktop so that the bubble inside it is on screen.
    window.addToDesktop (0);
    TamberonKnobTooltip bubble;
    bubble.setBounds (0, 0, 40, 20);
    window.addAndMakeVisible (bubble);
    TamberonKnobComponent focus (39.0f, &bubble, true);
    focus.setRange (0.0, 5.0);
    focus.setRotary (true);
    focus.setBounds (0, 0, 100, 100);
    focus.setValue (2.5, juce::dontSendNotification);
    focus.addListener (&bubble);

    CountingListener listener;
    focus.addListener (&listener);
    focus.setEnabled (false);
    // Disabling the knob disables its bubble as well.
    EXPECT_FALSE (bubble.isEnabled());

    focus.mouseDown (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::shiftLeft()));
    // The shift-click on the disabled knob leaves 2.5 and notifies nobody.
    EXPECT_DOUBLE_EQ (focus.getValue(), 2.5);
    EXPECT_EQ (listener.calls, 0);

    // A click on the bubble opens its editor only while the knob is enabled.
    bubble.setVisible (true);
    // The click is delivered through the Component base, as the framework's mouse handling calls
    // it.
    static_cast<juce::Component&> (bubble).mouseUp (SyntheticMouse::event (bubble, { 10.0f, 10.0f }));
    EXPECT_FALSE (bubble.isBeingEdited());

    focus.setEnabled (true);
    EXPECT_TRUE (bubble.isEnabled());
    static_cast<juce::Component&> (bubble).mouseUp (SyntheticMouse::event (bubble, { 10.0f, 10.0f }));
    ASSERT_TRUE (bubble.isBeingEdited());

    // Disabled while the editor is open: the typed text is dropped, not applied.
    struct TextListener : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override   { ++changes; }
        int changes = 0;
    } textListener;
    bubble.addListener (&textListener);
    // The text 80 is typed without a change message. Disabling the knob must then close the editor
    // without calling labelTextChanged, and the bubble's text ends empty.
    bubble.getCurrentTextEditor()->setText ("80", false);
    focus.setEnabled (false);
    EXPECT_FALSE (bubble.isBeingEdited());
    EXPECT_EQ (textListener.changes, 0);
    EXPECT_EQ (bubble.getText(), "");

    focus.setEnabled (true);
    focus.mouseDown (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::shiftLeft()));
    // Enabled again, the shift-click restores the default 0. This is the first notifying change,
    // so the listener has exactly one call.
    EXPECT_DOUBLE_EQ (focus.getValue(), 0.0);
    EXPECT_EQ (listener.calls, 1);

    bubble.removeListener (&textListener);
    focus.removeListener (&listener);
    focus.removeListener (&bubble);
}
