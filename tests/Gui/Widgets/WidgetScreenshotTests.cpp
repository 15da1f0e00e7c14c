// Screenshots of the knobs, bubbles, bars, meter and wave viewer drawn from the generated artwork, for a
// person to look at, each also checked for having drawn something:
//   <build>/screenshots/knobs.png         focus knob at 0, 50 % and 100 % and disabled; fine knob at
//                                         0, 30 % and 100 % and disabled; bubbles; volume and zoom bars
//   <build>/screenshots/meter.png         the meter at half level with a held peak, full, and reset
//   <build>/screenshots/main-widgets.png  these widgets at their places over the window's background,
//                                         the viewer showing an analysed track with a loop
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Widgets/TamberonKnobComponent.h"
#include "Widgets/TamberonKnobTooltip.h"
#include "Widgets/TamberonSuppressionMeterComponent.h"
#include "Screenshots.h"
#include "WaveViewerFixture.h"
#include "Util/TamberonPaths.h"

#include <gtest/gtest.h>

namespace
{
    // The colour each image is filled with before the widgets are painted.
    const juce::Colour window (0xff141414);

    /** The application's look-and-feel as the default, as the main component makes it. */
    struct DefaultLook
    {
        // Declared first in each test, so it is destroyed last, after every widget that uses the
        // look.
        DefaultLook()    { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~DefaultLook()   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        TamberonLookAndFeel look;
    };

    std::unique_ptr<TamberonKnobComponent> focusKnob (TamberonKnobTooltip* bubble)
    {
        auto knob = std::make_unique<TamberonKnobComponent> (39.0f, bubble, true);
        knob->setRange (0.0, 5.0);
        knob->setRotary (true);
        // With no text box, only the knob's own artwork is drawn.
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setSize (379, 380);
        return knob;
    }

    std::unique_ptr<TamberonKnobComponent> fineKnob (TamberonKnobTooltip* bubble)
    {
        auto knob = std::make_unique<TamberonKnobComponent> (23.0f, bubble, false);
        knob->setRange (0.0, 1.0);
        knob->setRotary (true);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setSize (256, 257);
        return knob;
    }

    std::unique_ptr<TamberonKnobComponent> volumeBar()
    {
        // The bars get no bubble. setFill draws the value as a filled part; 1.0 sits below the 1.4
        // maximum.
        auto bar = std::make_unique<TamberonKnobComponent> (0.0f, nullptr, false);
        bar->setRange (0.0, 1.4);
        bar->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        bar->setFill (true);
        bar->setValue (1.0, juce::dontSendNotification);
        bar->setSize (236, 26);
        return bar;
    }

    std::unique_ptr<TamberonKnobComponent> zoomBar()
    {
        auto bar = std::make_unique<TamberonKnobComponent> (0.0f, nullptr, false);
        // The maximum is the float 0.9 widened to double, not the exact double 0.9.
        bar->setRange (0.0, (double) 0.9f);
        bar->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        bar->setVertical (true);
        bar->setSize (26, 125);
        return bar;
    }
}

TEST (WidgetScreenshots, Knobs)
{
    DefaultLook look;
    // Four focus knobs 390 pixels apart fill the 1560-pixel width. The fine knobs at y 400, 257
    // tall, end at 657, within the height of 700.
    juce::Image image (juce::Image::ARGB, 1560, 700, true);
    juce::Graphics g (image);
    g.fillAll (window);

    TamberonKnobTooltip bubble;
    bubble.setSize (40, 20);
    auto focus = focusKnob (&bubble);
    focus->addListener (&bubble);

    int x = 0;
    for (double value : { 0.0, 2.5, 5.0, 3.7 })
    {
        // The last value in the list is drawn disabled; the exact comparison works because it is
        // the same literal.
        const bool enabled = value != 3.7;
        focus->setEnabled (enabled);
        // A synchronous notification updates the listening bubble before it is painted.
        focus->setValue (value, juce::sendNotificationSync);
        focus->setTopLeftPosition (x, 0);
        Screenshots::paintAt (g, *focus);
        bubble.setTopLeftPosition (x + 170, 340);
        Screenshots::paintAt (g, bubble);
        EXPECT_GT (Screenshots::variety (image, focus->getBounds()), 20) << "focus knob at " << value;
        x += 390;
    }

    TamberonKnobTooltip fineBubble;
    fineBubble.setSize (40, 20);
    auto fine = fineKnob (&fineBubble);
    fine->addListener (&fineBubble);

    x = 0;
    for (double value : { 0.0, 0.3, 1.0, 0.6 })
    {
        fine->setEnabled (value != 0.6);
        fine->setValue (value, juce::sendNotificationSync);
        fine->setTopLeftPosition (x, 400);
        Screenshots::paintAt (g, *fine);
        fineBubble.setTopLeftPosition (x + 108, 400 + 229);
        Screenshots::paintAt (g, fineBubble);
        EXPECT_GT (Screenshots::variety (image, fine->getBounds()), 20) << "fine knob at " << value;
        x += 270;
    }

    auto volume = volumeBar();
    volume->setTopLeftPosition (1100, 450);
    Screenshots::paintAt (g, *volume);
    // The same bar is painted at two values, one above the other. The variety check's
    // 76-pixel-high area covers both copies, from y 450 to 526.
    volume->setValue (0.2, juce::dontSendNotification);
    volume->setTopLeftPosition (1100, 500);
    Screenshots::paintAt (g, *volume);

    auto zoom = zoomBar();
    zoom->setTopLeftPosition (1380, 430);
    Screenshots::paintAt (g, *zoom);
    zoom->setValue (0.6, juce::dontSendNotification);
    zoom->setTopLeftPosition (1420, 430);
    Screenshots::paintAt (g, *zoom);
    EXPECT_GT (Screenshots::variety (image, { 1100, 450, 236, 76 }), 4);

    ASSERT_TRUE (Screenshots::write (image, "knobs"));
}

TEST (WidgetScreenshots, Meter)
{
    DefaultLook look;
    // Three copies of one meter, 78 pixels apart.
    juce::Image image (juce::Image::ARGB, 3 * 78, 347, true);
    juce::Graphics g (image);
    g.fillAll (window);

    TamberonSuppressionMeterComponent meter (41);
    meter.setSize (58, 347);

    meter.setLevel (0.7f, 60.0f, 0.0f, false);   // a held peak of 42 dB ...
    meter.setLevel (0.5f, 60.0f, 0.0f, false);   // ... over a level of 30 dB
    Screenshots::paintAt (g, meter);

    meter.setLevel (1.0f, 60.0f, 0.0f, false);
    meter.setTopLeftPosition (78, 0);
    Screenshots::paintAt (g, meter);

    // The third copy is drawn after a call with the last flag set and a level of 0.
    meter.setLevel (0.0f, 60.0f, 0.0f, true);
    meter.setTopLeftPosition (156, 0);
    Screenshots::paintAt (g, meter);

    // Only the first copy's area is checked.
    EXPECT_GT (Screenshots::variety (image, { 0, 0, 58, 347 }), 10);
    ASSERT_TRUE (Screenshots::write (image, "meter"));
}

TEST (WidgetScreenshots, MainWindowWidgets)
{
    DefaultLook look;
    juce::Image image (juce::Image::ARGB, 1280, 760, true);
    juce::Graphics g (image);
    g.fillAll (window);
    // The window's background image is drawn over the fill, under every widget.
    const auto background = juce::ImageCache::getFromFile (GetResourceFile ("./Resources/bg.png"));
    g.drawImageAt (background, 0, 0);

    TamberonKnobTooltip focusBubble, fineBubble;
    auto focus = focusKnob (&focusBubble);
    auto fine = fineKnob (&fineBubble);
    focus->addListener (&focusBubble);
    fine->addListener (&fineBubble);
    focus->setBounds (23, 223, 379, 380);
    fine->setBounds (403, 334, 256, 257);
    focusBubble.setBounds (193, 563, 40, 20);
    fineBubble.setBounds (511, 563, 40, 20);
    focus->setValue (1.8, juce::sendNotificationSync);
    fine->setValue (0.25, juce::sendNotificationSync);

    auto volume = volumeBar();
    volume->setBounds (502, 680, 236, 26);
    auto zoomKnob = zoomBar();
    zoomKnob->setBounds (26, 65, 26, 125);

    TamberonSuppressionMeterComponent meter (41);
    meter.setBounds (718, 243, 58, 347);
    meter.setLevel (0.4f, 60.0f, 0.0f, false);

    WaveViewerFixture::Rig rig ({ WaveViewerFixture::drumTrack (true) });
    ASSERT_NE (rig.group, nullptr);
    rig.viewer->setTopLeftPosition (70, 56);
    // The selection runs from a quarter to half of the group's length.
    rig.group->setSelectionL (WaveViewerFixture::groupLength / 4);
    rig.group->setSelectionR (WaveViewerFixture::groupLength / 2);
    rig.viewer->setData (rig.group.get());
    rig.transport.setPosition (2.5);
    rig.transport.start();
    // One timer callback, called by hand, makes the viewer take up the started transport's
    // position without waiting for a real timer.
    rig.viewer->timerCallback();

    // Widgets are painted in list order, so later ones cover earlier ones where they overlap; the
    // viewer comes last.
    for (juce::Component* c : std::initializer_list<juce::Component*> { focus.get(), fine.get(), &focusBubble, &fineBubble,
                                                                        volume.get(), zoomKnob.get(), &meter, rig.viewer.get() })
        Screenshots::paintAt (g, *c);

    // Only the viewer's area is checked, since it must have drawn the analysed track.
    EXPECT_GT (Screenshots::variety (image, rig.viewer->getBounds()), 3);
    ASSERT_TRUE (Screenshots::write (image, "main-widgets"));
}
