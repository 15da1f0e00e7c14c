// Playing through the main component in a real window whose audio device is a fake one that the test
// drives block by block: Space starts and stops, the A/B switch swaps the knob sets, and the 33 ms
// tick shows the playing group's suppression on the meter and its clipping on the clip light.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "PlaybackWindowTest.h"
#include "Screenshots.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::playUntil;
    using ShellTestSupport::pressKey;
    using namespace TamberonCommandIDs;

    class MainComponentPlayback : public PlaybackWindowTest
    {
    protected:
        template <typename T>
        static T& find (TamberonMainComponent& content, const juce::String& id)
        {
            return ShellTestSupport::child<T> (content, id);
        }

        static FakeAudio::Device& device (TamberonMainComponent& content)
        {
            return ShellTestSupport::startedDevice (content);
        }
    };

    const juce::KeyPress space (juce::KeyPress::spaceKey);
}

TEST_F (MainComponentPlayback, SpacePlaysAndStopsOnlyAGroupWithSamples)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& transport = content.getTransport();
    auto& play = find<juce::Button> (content, "playButton");

    // Without a group, and with an empty one, Space starts nothing.
    EXPECT_TRUE (pressKey (window, space));
    EXPECT_FALSE (transport.isPlaying());
    ASSERT_NE (workspace.addEmptyGroup (true, true), nullptr);
    EXPECT_TRUE (pressKey (window, space));
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_FALSE (play.getToggleState());

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    ASSERT_EQ (workspace.getSelectedGroup(), group);

    EXPECT_TRUE (pressKey (window, space));
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_TRUE (play.getToggleState());

    // Sound reaches the device's outputs while it plays.
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (playUntil (content, [&] { device (content).render (512, &out); return out.getMagnitude (0, 0, 512) > 0.0f; }));

    auto& meter = find<TamberonSuppressionMeterComponent> (content, "suppressionMeter");
    meter.setLevel (0.5f, 60.0f, 0.0f, false);
    ASSERT_GT (meter.getLitLeds(), 0);

    EXPECT_TRUE (pressKey (window, space));
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_FALSE (play.getToggleState());
    EXPECT_EQ (meter.getLitLeds(), 0);

    // The transport fades the first block after the stop out; silence follows.
    device (content).render (512, &out);
    device (content).render (512, &out);
    EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (MainComponentPlayback, TheTickShowsSuppressionWhilePlayingAndLightsTheClipLightOnClipping)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& meter = find<TamberonSuppressionMeterComponent> (content, "suppressionMeter");
    auto& clipLight = find<juce::Button> (content, "clipLight");
    auto& volume = find<juce::Slider> (content, "volumeSlider");

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);   // the analysed snare
    find<juce::Slider> (content, "focusKnob").setValue (2.5, juce::sendNotificationSync);
    volume.setValue (1.0, juce::sendNotificationSync);   // unity gain: the snare stays below clipping

    // Stopped: the tick resets the meter.
    content.timerCallback();
    EXPECT_TRUE (meter.getWasReset());
    EXPECT_EQ (meter.getLitLeds(), 0);

    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (content.getTransport().isPlaying());
    ASSERT_TRUE (playUntil (content, [&] { return group->getSuppressionMeterValue() > 0.0f; }));
    EXPECT_FALSE (group->getAudioHasClipped());

    // Each tick hands the group's value to the meter, as a meter fed directly shows it.
    const float value = group->getSuppressionMeterValue();
    content.timerCallback();
    TamberonSuppressionMeterComponent expected (meter.getNumLeds());
    expected.setLevel (value, 60.0f, 0.0f, false);
    EXPECT_FALSE (meter.getWasReset());
    EXPECT_GT (meter.getLitLeds(), 0);
    EXPECT_EQ (meter.getLitLeds(), expected.getLitLeds());
    EXPECT_EQ (meter.getReadoutText(), expected.getReadoutText());
    EXPECT_FALSE (clipLight.getToggleState());

    // The snare bypassed (its original) at full volume clips; the light follows at the next tick only.
    content.buttonClicked (&find<juce::Button> (content, "bypassButton"));
    volume.setValue (volume.getMaximum(), juce::sendNotificationSync);
    ASSERT_TRUE (playUntil (content, [&] { return group->getAudioHasClipped(); }));
    EXPECT_FALSE (clipLight.getToggleState());
    content.timerCallback();
    EXPECT_TRUE (clipLight.getToggleState());

    workspace.dispatchPendingMessages();   // the lists and the wave viewer show the group
    const auto shot = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_TRUE (Screenshots::write (shot, "main-window-playing-clipped"));
    EXPECT_GT (Screenshots::variety (shot, clipLight.getBounds()), 2);

    // Stopped: the meter resets and the light stays lit until it is clicked.
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    content.timerCallback();
    EXPECT_TRUE (meter.getWasReset());
    EXPECT_EQ (meter.getLitLeds(), 0);
    EXPECT_TRUE (clipLight.getToggleState());

    content.buttonClicked (&clipLight);
    EXPECT_FALSE (clipLight.getToggleState());
    EXPECT_FALSE (group->getAudioHasClipped());

    // A click on the dark light does nothing, also to a group that clipped meanwhile.
    group->setAudioHasClipped (true);
    content.buttonClicked (&clipLight);
    EXPECT_FALSE (clipLight.getToggleState());
    EXPECT_TRUE (group->getAudioHasClipped());
}

TEST_F (MainComponentPlayback, TheABSwitchSwapsTheSelectedTracksKnobSets)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& focus = find<juce::Slider> (content, "focusKnob");
    auto& fine = find<juce::Slider> (content, "fineKnob");
    auto& abSwitch = find<juce::Button> (content, "abSwitch");

    // Without a group the command does nothing.
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (toggleABSetup, false));

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);
    workspace.dispatchPendingMessages();
    ASSERT_TRUE (focus.isEnabled());
    ASSERT_TRUE (abSwitch.isEnabled());

    focus.setValue (2.5, juce::sendNotificationSync);
    fine.setValue (0.75, juce::sendNotificationSync);

    struct Step
    {
        const char* how;      // "command" or "switch"
        bool setB;            // the set active afterwards
        double focus, fine;   // what the knobs show afterwards
        double newFocus;      // then the focus knob is turned to this
    };

    const std::vector<Step> steps {
        { "command", true, 0.0, 0.0, 1.0 },    // set B starts at 0
        { "switch", false, 2.5, 0.75, 2.5 },   // A as it was left
        { "command", true, 1.0, 0.0, 1.0 },    // B as it was left
    };

    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.how) + (s.setB ? " to B" : " to A"));

        if (juce::String (s.how) == "command")
            EXPECT_TRUE (content.getCommandManager().invokeDirectly (toggleABSetup, false));
        else
            content.buttonClicked (&abSwitch);

        EXPECT_EQ (group->getSelectedTrack()->getAB(), s.setB);
        EXPECT_DOUBLE_EQ (focus.getValue(), s.focus);
        EXPECT_DOUBLE_EQ (fine.getValue(), s.fine);

        float f = -1, n = -1;
        bool bypass = true;
        group->getPlaybackTrackKnobs (&f, &n, &bypass);
        EXPECT_FLOAT_EQ (f, (float) s.focus);
        EXPECT_FLOAT_EQ (n, (float) s.fine);
        EXPECT_FALSE (bypass);

        focus.setValue (s.newFocus, juce::sendNotificationSync);
    }

    content.getThreadPool().removeAllJobs (false, 10000);
}
