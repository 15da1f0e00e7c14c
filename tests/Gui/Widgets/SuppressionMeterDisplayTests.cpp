// The suppression meter display: LEDs lit by the level, the peak hold, resets, the readout click and
// the painted column. Painting uses small test images at the meter's resource paths.
#include "Widgets/TamberonSuppressionMeterComponent.h"
#include "ResourceFixture.h"
#include "SyntheticMouse.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    /** Test images: a 58 x 36 readout plate, 4-pixel header strips, 55 x 5 LEDs (cyan on, dark off). */
    void writeMeterImages (const ResourceFixture& resources)
    {
        // The base plate is 58 × 347, the size the click and painting tests give the meter. The
        // readout plate is 36 high, which the click test expects as the readout height.
        const juce::String folder ("./Resources/suppressionMeter/");
        resources.write (folder + "suppressionMeterBase.png", ResourceFixture::solid (58, 347, juce::Colour (0xff202020)));
        resources.write (folder + "suppressionIndincatorBase.png", ResourceFixture::solid (58, 36, juce::Colour (0xff101010)));
        resources.write (folder + "suppressionIndincatorGlow.png", ResourceFixture::solid (58, 36, juce::Colours::transparentBlack));
        resources.write (folder + "suppressionMeterLedOn.png", ResourceFixture::solid (55, 5, juce::Colours::cyan));
        resources.write (folder + "suppressionMeterLedOff.png", ResourceFixture::solid (55, 5, juce::Colour (0xff303030)));
        resources.write (folder + "suppressionMeterHeaderOn.png", ResourceFixture::solid (55, 4, juce::Colours::cyan));
        resources.write (folder + "suppressionMeterHeaderOff.png", ResourceFixture::solid (55, 4, juce::Colour (0xff303030)));
    }
}

// Each case pairs a level with the number of LEDs it must light out of 41. PrintTo names a failing
// case by its level only.
struct LedCase { float level; int lit; };
void PrintTo (const LedCase& c, std::ostream* os) { *os << "level " << c.level; }

class MeterLeds : public ::testing::TestWithParam<LedCase> {};

TEST_P (MeterLeds, LevelLightsTheFloorOfItsShare)
{
    TamberonSuppressionMeterComponent meter (41);
    // The two ends, 60 and 0, span 60 dB, so the level is a share of that span.
    meter.setLevel (GetParam().level, 60.0f, 0.0f, false);
    EXPECT_EQ (meter.getLitLeds(), GetParam().lit);
}

INSTANTIATE_TEST_SUITE_P (Table, MeterLeds, ::testing::Values (
    LedCase { 0.5f, 20 },
    LedCase { 1.0f, 41 },
    LedCase { 0.0f, 0 },
    LedCase { 0.024f, 0 },
    LedCase { 0.025f, 1 },
    LedCase { 1.5f, 41 },      // out of range: the column stays within its LEDs
    LedCase { -0.5f, 0 }));

// The readout stays "--" until a positive value arrives: a level of 0 keeps it, while 12.4 / 60 of
// a 60 dB span reads "12dB". A call with the reset flag clears the readout and the LEDs even
// though its value is positive, and the meter then reports that it was reset.
TEST (MeterReadout, ShowsDashesUntilAPositiveValueArrives)
{
    TamberonSuppressionMeterComponent meter (41);
    EXPECT_FALSE (meter.getWasReset());
    EXPECT_EQ (meter.getReadoutText(), "--");

    meter.setLevel (0.0f, 60.0f, 0.0f, false);
    EXPECT_EQ (meter.getReadoutText(), "--");

    meter.setLevel (12.4f / 60.0f, 60.0f, 0.0f, false);
    EXPECT_EQ (meter.getReadoutText(), "12dB");

    meter.setLevel (0.4f / 60.0f, 60.0f, 0.0f, true);
    EXPECT_EQ (meter.getReadoutText(), "--");
    EXPECT_EQ (meter.getLitLeds(), 0);
    EXPECT_TRUE (meter.getWasReset());
}

// 0.3 dB is positive, so the readout shows a number rather than dashes, and that number rounds to
// "0dB".
TEST (MeterReadout, PeakBelowHalfADecibelShowsZero)
{
    TamberonSuppressionMeterComponent meter (41);
    meter.setLevel (0.3f / 60.0f, 60.0f, 0.0f, false);
    EXPECT_EQ (meter.getReadoutText(), "0dB");
}

// A 40 dB peak is held over lower values for peakHoldCalls calls, counted from the call that took
// it. Meanwhile the LEDs follow each new level: 0.5 × 41 = 20.5 lights 20.
TEST (MeterReadout, PeakIsHeldForNinetyCallsThenReplaced)
{
    TamberonSuppressionMeterComponent meter (41);
    meter.setLevel (40.0f / 60.0f, 60.0f, 0.0f, false);   // the peak is taken here
    EXPECT_EQ (meter.getReadoutText(), "40dB");

    for (int call = 1; call < TamberonSuppressionMeterComponent::peakHoldCalls; ++call)
    {
        meter.setLevel (0.5f, 60.0f, 0.0f, false);
        ASSERT_EQ (meter.getReadoutText(), "40dB") << "call " << call;
        ASSERT_EQ (meter.getLitLeds(), 20);
    }

    meter.setLevel (0.5f, 60.0f, 0.0f, false);   // the 90th call after the peak was taken
    EXPECT_EQ (meter.getReadoutText(), "30dB");

    meter.setLevel (0.75f, 60.0f, 0.0f, false);   // a higher value replaces it at once
    EXPECT_EQ (meter.getReadoutText(), "45dB");
}

TEST (MeterReadout, ValueIsTheDistanceBetweenTheEndsTimesTheLevel)
{
    // With the ends given the other way round, 0 then 60, the value is still 0.5 × 60 = 30. Ten
    // LEDs light 0.5 × 10 = 5.
    TamberonSuppressionMeterComponent meter (10);
    meter.setLevel (0.5f, 0.0f, 60.0f, false);
    EXPECT_FLOAT_EQ (meter.getPeak(), 30.0f);
    EXPECT_EQ (meter.getLitLeds(), 5);
}

//==============================================================================
class MeterClick : public ::testing::Test
{
protected:
    // Clicking needs a real display, and each test writes the meter's images before it runs.
    void SetUp() override
    {
        if (! TestDisplay::prepare())
            GTEST_SKIP() << "no display";
        writeMeterImages (resources);
    }

    ResourceFixture resources;
};

TEST_F (MeterClick, ClickOnTheReadoutResetsAndBelowItDoesNothing)
{
    // The readout is the top 36 pixels. A click at y = 36 is just below it and changes nothing,
    // while a click at y = 35 is inside it and resets the readout and the LEDs.
    TamberonSuppressionMeterComponent meter (41);
    meter.setBounds (0, 0, 58, 347);
    ASSERT_EQ (meter.getReadoutHeight(), 36);
    meter.setLevel (0.5f, 60.0f, 0.0f, false);

    meter.mouseDown (SyntheticMouse::event (meter, { 20.0f, 36.0f }));
    EXPECT_EQ (meter.getReadoutText(), "30dB");
    EXPECT_EQ (meter.getLitLeds(), 20);

    meter.mouseDown (SyntheticMouse::event (meter, { 20.0f, 35.0f }));
    EXPECT_EQ (meter.getReadoutText(), "--");
    EXPECT_EQ (meter.getLitLeds(), 0);

    // After the reset, a new value shows at once: 0.2 × 60 = 12 reads "12dB".
    meter.setLevel (0.2f, 60.0f, 0.0f, false);
    EXPECT_EQ (meter.getReadoutText(), "12dB");
}

//==============================================================================
TEST (MeterPainting, LitLedsAreTheTopOnesAndTheHeaderFollowsThem)
{
    ResourceFixture resources;
    writeMeterImages (resources);

    TamberonSuppressionMeterComponent meter (41);
    meter.setBounds (0, 0, 58, 347);
    EXPECT_TRUE (meter.isOpaque());

    const auto paint = [&meter]
    {
        // Each paint starts from a cleared image, so every checked pixel comes from the meter's
        // own painting.
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    };

    // top = 36 + 4; step = round((347 - 40) / 41) = 7; LED i spans y = 40 + 7 i .. + 4; the footer follows at 327.
    const auto ledColour = [] (const juce::Image& image, int i) { return image.getPixelAt (27, 40 + 7 * i + 2); };

    meter.setLevel (0.5f, 60.0f, 0.0f, false);
    auto image = paint();

    // LED 0 is the top one: at level 0.5, the 20 lit LEDs are indices 0 to 19, and the rest show
    // the off image.
    for (int i = 0; i < 41; ++i)
        EXPECT_EQ (ledColour (image, i), i < 20 ? juce::Colours::cyan : juce::Colour (0xff303030)) << "LED " << i;

    // y = 38 lies in the header strip between the readout (0 to 35) and the first LED at 40. The
    // header is lit here and is off after the reset below.
    EXPECT_EQ (image.getPixelAt (27, 38), juce::Colours::cyan);                  // header on
    // 40 + 41 × 7 + 2 = 329 lies in the footer below the last LED, which is drawn in the off
    // colour.
    EXPECT_EQ (image.getPixelAt (27, 40 + 41 * 7 + 2), juce::Colour (0xff303030)); // footer

    // A reset turns off both the header and the top LED.
    meter.setLevel (0.0f, 60.0f, 0.0f, true);
    image = paint();
    EXPECT_EQ (image.getPixelAt (27, 38), juce::Colour (0xff303030));             // header off
    EXPECT_EQ (ledColour (image, 0), juce::Colour (0xff303030));
}
