// The combo box, image component, check box and time marker, painted into images.
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonComboBox.h"
#include "Widgets/TamberonComponent.h"
#include "Widgets/TamberonTimeMarker.h"
#include "TestDisplay.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace
{
    // Fixture that makes a TamberonLookAndFeel the default for each test and gives helpers to
    // render a component offscreen, build a mouse event for it, and count pixels that pass a test.
    class SmallWidgets : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TestDisplay::prepare(); // fonts reach the desktop, which opens the display when there is one
            // This is set after prepare, so widgets built in the test body take this look and
            // feel; TearDown clears it before laf is destroyed along with the fixture.
            juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        }

        void TearDown() override   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        static juce::Image paint (juce::Component& c)
        {
            // The last argument clears the image to transparent, so any pixel with alpha above
            // zero was drawn by the component.
            juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (image);
            // Passing true ignores the component's own alpha level, so the image shows what paint
            // draws at full opacity.
            c.paintEntireComponent (g, true);
            return image;
        }

        static juce::MouseEvent mouseEventFor (juce::Component& c)
        {
            // The event has position zero and the component as both target and originator; the
            // tests pass it straight to mouseEnter and mouseExit, with no real mouse involved.
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &c, &c, juce::Time(), {}, juce::Time(), 0, false);
        }

        // Visits every pixel row by row and returns how many pass test; an empty image gives 0.
        static int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> test)
        {
            int n = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    n += test (image.getPixelAt (x, y)) ? 1 : 0;
            return n;
        }

        TamberonLookAndFeel laf;
    };

    // A pixel counts as accent when it is fairly opaque and clearly bluer than red: alpha 200, red
    // 40, blue 180 passes because 180 > 40 + 60, while any grey with equal channels fails.
    bool isAccent (juce::Colour c)   { return c.getAlpha() > 100 && c.getBlue() > c.getRed() + 60; }
}

TEST_F (SmallWidgets, ComboBoxShowsItsEmptyTexts)
{
    TamberonComboBox combo;
    EXPECT_FALSE (combo.hovered);
    EXPECT_FALSE (combo.getWantsKeyboardFocus());
    EXPECT_FALSE (combo.isTextEditable());
    EXPECT_EQ (combo.getTextWhenNoChoicesAvailable(), "(no choices)");
    EXPECT_EQ (combo.getTextWhenNothingSelected(), "-");
    EXPECT_EQ (combo.getJustificationType(), juce::Justification (juce::Justification::centred));
}

TEST_F (SmallWidgets, ComboBoxSkinFollowsTheMouse)
{
    TamberonComboBox combo;
    combo.setSize (95, 30);
    combo.addItem ("kick", 1);
    combo.setSelectedId (1, juce::dontSendNotification);

    // Rendering before enter, during hover and after exit catches hover state that is left behind
    // once the mouse goes.
    const auto normal = paint (combo);
    combo.mouseEnter (mouseEventFor (combo));
    EXPECT_TRUE (combo.hovered);
    const auto hover = paint (combo);
    // The text colour is read while the box is hovered, and again after exit, where it must have
    // changed back.
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colour (0xffffffff));
    combo.mouseExit (mouseEventFor (combo));
    EXPECT_FALSE (combo.hovered);
    const auto back = paint (combo);
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colour (0xffd0d0d0));

    // the hover skin carries the accent outline and arrow, the normal one does not
    EXPECT_EQ (countPixels (normal, isAccent), 0);
    EXPECT_GT (countPixels (hover, isAccent), 20);
    EXPECT_EQ (countPixels (back, isAccent), 0);
    // More than 95 * 20 fully opaque pixels, over two thirds of the 95 by 30 box, shows that the
    // unhovered box still paints a solid body.
    EXPECT_GT (countPixels (normal, [] (juce::Colour c) { return c.getAlpha() == 255; }), 95 * 20);
}

TEST_F (SmallWidgets, PlainComboBoxGetsNoBackground)
{
    // A stock juce::ComboBox under the same default look and feel, to compare against the Tamberon
    // box.
    juce::ComboBox plain;
    plain.setSize (95, 30);
    const auto image = paint (plain);
    // only its text ("-" is not set on a plain box, so nothing at all)
    EXPECT_LT (countPixels (image, [] (juce::Colour c) { return c.getAlpha() > 0; }), 40);
}

TEST_F (SmallWidgets, CheckBoxStatesAndHoverAlpha)
{
    TamberonCheckBox box ("Don't show this warning again.");
    box.setSize (300, 30);

    // Each call paints again, so the sample shows the current toggle and highlight state.
    auto centre = [&] { return paint (box).getPixelAt (9, 17); }; // inside the dot, below its highlight

    box.setToggleState (true, juce::dontSendNotification);
    // The alpha of the ticked, unhovered dot is the reference that the rows below are measured
    // against.
    const int onAlpha = centre().getAlpha();
    ASSERT_GT (onAlpha, 200);

    // the hot, unticked box shows the lit dot at a fifth of its opacity
    struct Row { bool on, hot; bool accent; int minAlpha, maxAlpha; };
    // Each row gives toggle, highlight, whether the sample is accent, and alpha bounds; with
    // onAlpha 250, the hot unticked row accepts alpha 48 to 52.
    for (auto row : { Row { false, false, false, 200, 255 }, Row { true, false, true, onAlpha, onAlpha },
                      Row { false, true, true, onAlpha / 5 - 2, onAlpha / 5 + 2 }, Row { true, true, true, onAlpha, onAlpha } })
    {
        SCOPED_TRACE (juce::String (row.on ? "on" : "off") + (row.hot ? " hot" : ""));
        box.setToggleState (row.on, juce::dontSendNotification);
        box.highlighted = row.hot;
        const auto c = centre();
        // The hue is judged at full alpha, so the faint hover dot still counts as accent.
        EXPECT_EQ (isAccent (c.withAlpha ((juce::uint8) 255)), row.accent);
        EXPECT_GE (c.getAlpha(), row.minAlpha);
        EXPECT_LE (c.getAlpha(), row.maxAlpha);
    }

    // a ticked box looks the same hovered or not
    box.setToggleState (true, juce::dontSendNotification);
    box.highlighted = false;
    const auto plain = paint (box);
    box.highlighted = true;
    const auto hot = paint (box);
    // Both lambdas accept every pixel, so this only checks that the two images are the same size;
    // the loop below compares the dot area pixel by pixel.
    EXPECT_EQ (countPixels (plain, [&] (juce::Colour) { return true; }), countPixels (hot, [&] (juce::Colour) { return true; }));
    for (int x = 0; x < 18; ++x)
        for (int y = 0; y < 28; ++y)
            ASSERT_EQ (plain.getPixelAt (x, y), hot.getPixelAt (x, y));
}

TEST_F (SmallWidgets, CheckBoxDrawsItsLabelRightOfTheDotAndNothingWithoutOne)
{
    TamberonCheckBox labelled ("Label"), bare ("");
    labelled.setSize (200, 30);
    bare.setSize (200, 30);

    // Counts visible pixels from x = 18 to the right edge, the area beside the dot where a label
    // would go.
    auto rightOfDot = [&] (const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 18; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };

    EXPECT_GT (rightOfDot (paint (labelled)), 20);
    EXPECT_EQ (rightOfDot (paint (bare)), 0);
}

TEST_F (SmallWidgets, CheckBoxTogglesOnClick)
{
    TamberonCheckBox box ("x");
    bool told = false;
    box.onClick = [&] { told = true; };
    box.triggerClick();
    // Pumps the message loop for 50 ms, so any click work that is posted rather than run at once
    // happens before the checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (box.getToggleState());
    EXPECT_TRUE (told);
}

TEST_F (SmallWidgets, ImageComponentShowsTheImageUnscaledFromTheTopLeft)
{
    TestSupport::TempFolder temp;
    juce::Image source (juce::Image::ARGB, 40, 20, true);
    // Left half red, right half blue, so where each colour lands shows whether the image was
    // scaled or cropped.
    source.clear ({ 0, 0, 20, 20 }, juce::Colours::red);
    source.clear ({ 20, 0, 20, 20 }, juce::Colours::blue);
    const auto file = temp.file ("two.png");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, out));
    }

    TamberonComponent narrow (file), wide (file), missing (temp.file ("none.png"));
    narrow.setSize (20, 20);
    wide.setSize (60, 30);
    missing.setSize (10, 10);

    const auto n = paint (narrow);
    EXPECT_EQ (n.getPixelAt (0, 0), juce::Colours::red);
    // Had the 40-wide image been squeezed into 20 pixels, this corner would be blue.
    EXPECT_EQ (n.getPixelAt (19, 19), juce::Colours::red); // cropped, not squeezed

    const auto w = paint (wide);
    EXPECT_EQ (w.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (w.getPixelAt (30, 10), juce::Colours::blue);
    EXPECT_EQ (w.getPixelAt (50, 10).getAlpha(), 0);   // empty to the right
    EXPECT_EQ (w.getPixelAt (10, 25).getAlpha(), 0);   // and below

    EXPECT_EQ (countPixels (paint (missing), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST_F (SmallWidgets, TimeMarkerIsTranslucentWhite)
{
    TamberonTimeMarker marker;
    marker.setSize (2, 100);
    const auto c = paint (marker).getPixelAt (1, 50);
    // Expects alpha near 229.5, within 1.5.
    EXPECT_NEAR (c.getAlpha(), 0.9 * 255, 1.5);
    EXPECT_GT (c.withAlpha ((juce::uint8) 255).getBrightness(), 0.98f);
    // Exact zero saturation requires equal red, green and blue.
    EXPECT_EQ (c.getSaturation(), 0.0f);
}
