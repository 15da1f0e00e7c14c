// The settings dialog and the audio device while a group plays, by real keys and clicks (xdotool)
// under a window manager (Openbox), on an X server of the test's own, with fake audio drivers whose
// device the test plays block by block: Escape on any page changes nothing (the device that was open
// plays on), Return saves the page that shows, and a device that stops, fails or is unplugged while
// playing stops the transport with one alert that says why (shot into
// <build>/screenshots/device-lost-*.png).
#include "Settings/TamberonAudioSetup.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Settings/TamberonTempFile.h"
#include "Settings/TamberonTrackAbbreviations.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Workspace/TamberonSettingsFile.h"
#include "CommandsTestSupport.h"
#include "RealKeysWindow.h"
#include "ScreenGrab.h"
#include "Screenshots.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using namespace RealKeys;

    /** Counts the alerts that show, each once, and keeps their messages. */
    class AlertWatch : private juce::Timer
    {
    public:
        // Polls every 5 ms on the message thread for as long as the fixture lives, so an alert is
        // usually recorded before a script step answers it.
        AlertWatch()    { startTimer (5); }
        ~AlertWatch() override   { stopTimer(); }

        // One entry per alert, in the order the alerts showed. The tests clear it between cases so
        // that each case counts only its own alerts.
        juce::StringArray messages;
        // A SafePointer turns null once the alert is deleted, so a later alert is never taken for
        // the one before it, even if it reuses its address.
        juce::Component::SafePointer<juce::AlertWindow> latest;

    private:
        void timerCallback() override
        {
            // Only the front-most modal component is checked, so an alert that sits behind a list
            // or another modal is recorded only once it comes to the front.
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (alert != nullptr && alert != latest.getComponent())
            {
                // Noting the alert first keeps the next callbacks, 5 ms apart, from adding it
                // again while it stays up.
                latest = alert;
                // Joins the name to the text after "<name>. " in the description: a description
                // "Audio Device error. X" under the name "Audio Device error" becomes "Audio
                // Device error: X". When the description lacks that prefix, fromFirstOccurrenceOf
                // returns an empty string and only "<name>: " is kept.
                messages.add (alert->getName() + ": " + alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));
            }
        }
    };

    class OnOwnDisplaySettingsAndDevice : public MainWindowUnderWindowManagerTest
    {
    public:
        // ShellTestSupport::fakeAudio appends these drivers after "Fake Driver", so the silent one
        // follows the fake driver in the manager's list of drivers.
        OnOwnDisplaySettingsAndDevice()
        {
            // A driver that lists no device, as a sound system without cards does.
            moreDrivers = { { "Silent Driver", {} } };
        }

        void SetUp() override
        {
            MainWindowUnderWindowManagerTest::SetUp();

            // A skipped or failed base setup leaves no window to work with, so nothing below is
            // attempted.
            if (IsSkipped() || HasFatalFailure())
                return;

            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            // The folder is named after the running test, so the three inner tests never share
            // files.
            folder = TestSupport::makeTempFolder (juce::String ("device-") + info->name());
            groupFile = folder.getChildFile ("take.tbg");
            // The group file and its "rec" folder are written before the group is added; a failure
            // stops the test here.
            ASSERT_TRUE (CommandsTestSupport::writeAnalysedGroupFile (groupFile, folder.getChildFile ("rec")));
            ASSERT_NE (content->getWorkspace().addGroup (groupFile.getFullPathName(), true), nullptr);
            // Volume is reset in both SetUp and TearDown so that a level left by one test cannot
            // reach the next. It is kept at 1 because playsOn needs a block that is not silent.
            Group::setVolume (1.0f);
        }

        void TearDown() override
        {
            MainWindowUnderWindowManagerTest::TearDown();
            Group::setVolume (1.0f);
        }

        juce::AudioDeviceManager& manager()   { return content->getDeviceManager(); }

        // Null when no device is open or the open one is not a fake device.
        FakeAudio::Device* device()
        {
            return dynamic_cast<FakeAudio::Device*> (manager().getCurrentAudioDevice());
        }

        // ShellTestSupport::child throws when no such child exists.
        juce::Button& playButton()   { return ShellTestSupport::child<juce::Button> (*content, "playButton"); }

        /** The steps that start playback with Space and play until sound comes. */
        void startPlaying (Script& script, const juce::String& when)
        {
            // The first step waits for quiet and presses Space. The second waits until the
            // transport reports playing and then requires real sound from the device.
            script.then ("ready to play (" + when + ")", quietAfterAnsweringAlerts(),
                         [] { EXPECT_TRUE (xdotool ({ "key", "space" })); })
                  .then ("playing (" + when + ")", [this] { return content->getTransport().isPlaying(); },
                         [this] { EXPECT_TRUE (playsOn()) << "no sound"; });
        }

        /** Plays blocks until sound comes and the position moves on, at most for ten seconds. */
        bool playsOn()
        {
            auto* d = device();

            // Fails at once, without rendering, when no fake device is open, the device is not
            // started, or the transport is stopped.
            if (d == nullptr || ! d->isPlaying() || ! content->getTransport().isPlaying())
                return false;

            const auto start = content->getTransport().getNextReadPosition();
            juce::AudioBuffer<float> out;
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            while (juce::Time::getMillisecondCounter() < end)
            {
                // Each pass renders one block of 512 samples, and a failed render ends the wait.
                if (! d->render (512, &out))
                    return false;

                // Both tests are needed. A block can be silent while the read-ahead has no data
                // yet, and a sound would prove nothing without movement. getMagnitude (0, 0, 512)
                // checks channel 0 only.
                if (out.getMagnitude (0, 0, 512) > 0.0f && content->getTransport().getNextReadPosition() != start)
                    return true;

                // The pause keeps the loop from outrunning the read-ahead thread, much as a
                // device's own pace would.
                juce::Thread::sleep (1);
            }

            return false;
        }

        /** The settings dialog while it is open (also behind a list or an alert of its own), or null. */
        static juce::DialogWindow* settingsDialog()
        {
            // Every modal component is searched, not only the front one, because a combo list or
            // an alert of the dialog's own can stand in front of it. The dialog is recognised by
            // its TamberonTabbedComponent content.
            for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
                if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (i)))
                    if (dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent()) != nullptr)
                        return dialog;

            return nullptr;
        }

        static TamberonTabbedComponent* tabs()
        {
            auto* dialog = settingsDialog();
            return dialog != nullptr ? dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent()) : nullptr;
        }

        // Each call searches again, so a step never holds a page pointer past the dialog's
        // closing; each helper returns null once the dialog is gone.
        static TamberonAudioSetup* audioPage()                { return tabs() != nullptr ? tabs()->getAudioPage() : nullptr; }
        static TamberonTrackAbbreviations* abbreviationsPage() { return tabs() != nullptr ? tabs()->getAbbreviationsPage() : nullptr; }
        static TamberonTempFile* folderPage()                  { return tabs() != nullptr ? tabs()->getFolderPage() : nullptr; }

        /** Clicks the component if it is there. */
        static void click (juce::Component* c)
        {
            // A missing component is recorded as a failure instead of being dereferenced, so the
            // script goes on to report which step stalled.
            if (c == nullptr)
                ADD_FAILURE() << "the settings closed too early";
            else
                EXPECT_TRUE (clickOn (*c));
        }

        /** The steps that open Settings and wait until it holds the keys and its audio page has settled
            on the open device. */
        void openSettings (Script& script, const juce::String& when)
        {
            // Posted with callAsync so that this step returns before the command runs.
            script.then ("no dialog before Settings (" + when + ")", quietAfterAnsweringAlerts(), [this]
                         {
                             juce::MessageManager::callAsync ([this] { content->getCommandManager().invokeDirectly (TamberonCommandIDs::settings, false); });
                         })
                  .then ("the settings dialog with the keys, its audio page filled (" + when + ")", []
                         {
                             auto* t = tabs();
                             // Waits until the dialog shows and its X window holds the input
                             // focus, so that xdotool keys reach it. It also waits until the audio
                             // page has taken its restore point and selects a real device (an id
                             // above noDeviceId), so no change is made before that point is taken.
                             return t != nullptr && settingsDialog()->isShowing()
                                    && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*settingsDialog()))
                                    && t->getAudioPage()->isRestorePointTaken()
                                    && t->getAudioPage()->getDeviceCombo().getSelectedId() > TamberonAudioSetup::noDeviceId;
                         });
        }

        /** The steps that click a combo of the settings, move down its list by steps with the keys and
            press Return there. */
        static void chooseByKeys (Script& script, std::function<juce::ComboBox*()> combo, int steps, const juce::String& what)
        {
            // The combo is passed as a function and fetched again in each step, because the page
            // can vanish between steps.
            script.act ("open the list for " + what, [combo] { click (combo()); })
                  .then ("the list for " + what, [combo]
                         {
                             // The list is told apart from the settings dialog and from alerts by
                             // being the front modal component while the combo reports its popup
                             // as active.
                             auto* list = juce::Component::getCurrentlyModalComponent();
                             // The list takes the keys as the modal component in front (it takes no focus).
                             return combo() != nullptr && combo()->isPopupActive() && list != nullptr && list != settingsDialog()
                                    && dynamic_cast<juce::AlertWindow*> (list) == nullptr && list->isShowing();
                         },
                         [steps]
                         {
                             // steps counts the Down presses sent before Return.
                             for (int i = 0; i < steps; ++i)
                                 EXPECT_TRUE (xdotool ({ "key", "Down" }));

                             EXPECT_TRUE (xdotool ({ "key", "Return" }));
                         })
                  .then ("the list for " + what + " closed", [combo] { return combo() == nullptr || ! combo()->isPopupActive(); });
        }

        // The tests use index 1 for the abbreviations page and 2 for the folder page.
        static void clickTab (Script& script, int index)
        {
            script.act ("the tab " + juce::String (index), [index]
                        {
                            click (tabs() != nullptr ? tabs()->getTabbedButtonBar().getTabButton (index) : nullptr);
                        })
                  .then ("the tab " + juce::String (index) + " shows", [index] { return tabs() != nullptr && tabs()->getCurrentTabIndex() == index; });
        }

        /** The device as a user would judge it: driver, device, rate, buffer size and outputs. */
        juce::String deviceState()
        {
            // Compared as a whole string, before and after, to judge the device as a user would.
            // The outputs are written as a binary bit string, so channels 0 and 1 give "11", and
            // the trailing flag tells whether the device still runs.
            auto* d = manager().getCurrentAudioDevice();

            if (d == nullptr)
                return manager().getCurrentAudioDeviceType() + ": none";

            return manager().getCurrentAudioDeviceType() + ": " + d->getName() + " " + juce::String (d->getCurrentSampleRate())
                   + " Hz, " + juce::String (d->getCurrentBufferSizeSamples()) + " samples, outputs "
                   + d->getActiveOutputChannels().toString (2) + (d->isPlaying() ? ", running" : ", not running");
        }

        // Covers what deviceState leaves out: the input device, the input channels and the flags
        // for default channels. This lets a restored setup be compared field by field.
        static juce::String describe (const juce::AudioDeviceManager::AudioDeviceSetup& s)
        {
            return s.outputDeviceName + " / " + s.inputDeviceName + ", " + juce::String (s.sampleRate) + " Hz, "
                   + juce::String (s.bufferSize) + " samples, outputs " + s.outputChannels.toString (2)
                   + (s.useDefaultOutputChannels ? " (default)" : "") + ", inputs " + s.inputChannels.toString (2)
                   + (s.useDefaultInputChannels ? " (default)" : "");
        }

        // Only Return on the audio page is expected to write this file, so its absence shows that
        // Escape saved nothing.
        static juce::File deviceFile()   { return TamberonAudioSetup::getDeviceSettingsFile(); }

        juce::File folder, groupFile;
        // A member, so it watches from the fixture's construction through every script step until
        // TearDown.
        AlertWatch alerts;
    };
}

//==============================================================================
// The inner tests, run by the outer ones below on a display of their own.

TEST_F (OnOwnDisplaySettingsAndDevice, ADriverWithoutDevicesThenEscapeKeepsTheOldDevicePlayingAndReturnStopsWithOneAlert)
{
    juce::String before;
    juce::AudioDeviceManager::AudioDeviceSetup setupBefore;
    // Needed so that the file's later appearance can come only from this test's Return.
    ASSERT_FALSE (deviceFile().exists());

    Script script;
    startPlaying (script, "before Settings");
    // Noted while playing, so "running" is part of what Escape must bring back.
    script.act ("note the device", [&] { before = deviceState(); setupBefore = manager().getAudioDeviceSetup(); });
    openSettings (script, "Escape");
    // One Down in the driver list lands on "Silent Driver", the driver added by the fixture's
    // constructor.
    chooseByKeys (script, [] { return audioPage() != nullptr ? &audioPage()->getDriverCombo() : nullptr; }, 1, "the driver");
    script.then ("the silent driver chosen, no device open, the transport still playing", [&]
                 {
                     // The dialog applies the driver at once: no device is open and the page shows
                     // "no device", yet the transport still reports playing and no alert has
                     // shown.
                     return manager().getCurrentAudioDeviceType() == "Silent Driver" && manager().getCurrentAudioDevice() == nullptr
                            && audioPage() != nullptr && audioPage()->getDriverCombo().getText() == "Silent Driver"
                            && audioPage()->getDeviceCombo().getSelectedId() == TamberonAudioSetup::noDeviceId;
                 },
                 [&]
                 {
                     EXPECT_TRUE (content->getTransport().isPlaying());
                     EXPECT_TRUE (alerts.messages.isEmpty()) << alerts.messages.joinIntoString ("\n");
                     // Reopens the list so that the first Escape can be shown to close only the
                     // list.
                     click (audioPage() != nullptr ? &audioPage()->getDriverCombo() : nullptr);
                 })
          // Escape in an open list closes the list only, as in any menu; the next one cancels.
          .then ("the driver list open again", [] { return audioPage() != nullptr && audioPage()->getDriverCombo().isPopupActive()
                                                           && juce::Component::getCurrentlyModalComponent() != settingsDialog(); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("the list closed, the settings still open", [] { return audioPage() != nullptr && ! audioPage()->getDriverCombo().isPopupActive()
                                                                         && juce::Component::getCurrentlyModalComponent() == settingsDialog(); },
                 [&]
                 {
                     EXPECT_EQ (manager().getCurrentAudioDeviceType(), "Silent Driver");
                     // The second Escape reaches the dialog itself and cancels it.
                     EXPECT_TRUE (xdotool ({ "key", "Escape" }));
                 })
          .then ("the settings closed, the old device running again", [&] { return noDialog() && device() != nullptr && device()->isPlaying(); }, [&]
                 {
                     // Cancelling must restore the exact earlier device and setup and resume
                     // sound, not merely reopen some device.
                     EXPECT_EQ (deviceState(), before);
                     EXPECT_EQ (describe (manager().getAudioDeviceSetup()), describe (setupBefore));
                     EXPECT_TRUE (content->getTransport().isPlaying());
                     EXPECT_TRUE (playButton().getToggleState());
                     EXPECT_TRUE (playsOn()) << "the old device does not play on";
                 })
          // Nothing is said about a device that came back, a moment later either.
          .then ("a moment later, still playing", aMomentLater (600), [&]
                 {
                     // Waits 600 ms so that a late alert about the device coming back would be
                     // caught.
                     EXPECT_TRUE (alerts.messages.isEmpty()) << alerts.messages.joinIntoString ("\n");
                     EXPECT_TRUE (content->getTransport().isPlaying());
                     EXPECT_FALSE (deviceFile().exists());   // nothing saved
                 });

    // The same change kept with Return: the settings close on a driver without a device, so playback
    // stops, and one alert says why.
    openSettings (script, "Return");
    // The same single Down as above, now to be kept with Return.
    chooseByKeys (script, [] { return audioPage() != nullptr ? &audioPage()->getDriverCombo() : nullptr; }, 1, "the driver again");
    script.then ("the silent driver chosen again", [&]
                 {
                     return manager().getCurrentAudioDevice() == nullptr && audioPage() != nullptr
                            && audioPage()->getDeviceCombo().getSelectedId() == TamberonAudioSetup::noDeviceId;
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("the alert", [&] { return settingsDialog() == nullptr && alerts.latest != nullptr && alerts.latest->isShowing(); }, [&]
                 {
                     // The alert comes only after the dialog has closed. By then the transport and
                     // the play button are both stopped, and Return answers the alert.
                     EXPECT_FALSE (content->getTransport().isPlaying());
                     EXPECT_FALSE (playButton().getToggleState());
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("no further alert", aMomentLater (800))
          .then ("all quiet", quietAfterAnsweringAlerts());

    // An empty string from run means every step's condition came true within the limit it is
    // given.
    EXPECT_EQ (script.run (20000), juce::String());
    // Exactly one message, in the "<name>: <text>" form that AlertWatch builds.
    EXPECT_EQ (alerts.messages, juce::StringArray ({ "Audio Device error: The settings left no audio device open, so playback has stopped.\n"
                                                     "Choose an audio interface under File > Settings." }));
    EXPECT_FALSE (content->getTransport().isPlaying());
    // Return saved the silent driver even though it left no device open.
    EXPECT_TRUE (deviceFile().loadFileAsString().contains ("Silent Driver"));   // Return saved the page
}

TEST_F (OnOwnDisplaySettingsAndDevice, EscapeOnEveryPageChangesNothingAndReturnSavesThePageThatShows)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    auto& dictionary = TamberonDictionary::getInstance();
    auto& settingsFile = *content->getWorkspace().getConfigFile();
    // Noted before any edit, so both the cancelled and the saved kick list can be checked against
    // it.
    const auto kickBefore = dictionary.getAbbreviations (DrumType::kick);
    juce::String before;

    // These fetch the combos afresh on each call, as chooseByKeys requires.
    auto deviceCombo = [] { return audioPage() != nullptr ? &audioPage()->getDeviceCombo() : nullptr; };
    auto typeCombo = [] { return abbreviationsPage() != nullptr ? &abbreviationsPage()->getTypeCombo() : nullptr; };
    // Besides the device name, waits for the page's left channel combo to hold two items, so the
    // page has caught up with the new device before any key is sent.
    auto headphonesOpen = [this]
    {
        return device() != nullptr && device()->getName() == "Fake Headphones" && audioPage() != nullptr
               && audioPage()->getLeftChannelCombo().getNumItems() == 2;
    };
    // Builds a new condition each time it is called. It reads before by reference, because before
    // is only noted when the script runs, after this lambda has been built.
    auto closedWithTheOldDevice = [&]
    {
        return [&] { return noDialog() && deviceState() == before; };
    };
    auto kickTyped = [] (const juce::String& text)
    {
        return [text]
        {
            // Checks endsWith because the text is typed after the existing list, at its end.
            return abbreviationsPage() != nullptr && abbreviationsPage()->getEditor().getText().endsWith (text);
        };
    };
    auto typeIntoKick = [&] (Script& script, const juce::String& text)
    {
        // One Down in the type list picks Kick here. The later single Down from Kick picks Snare.
        chooseByKeys (script, typeCombo, 1, "Kick");
        script.then ("the kick list in the editor", [] { return abbreviationsPage() != nullptr && abbreviationsPage()->getCurrentType() == (int) DrumType::kick; },
                     [] { click (abbreviationsPage() != nullptr ? &abbreviationsPage()->getEditor() : nullptr); })
              .then ("the editor with the keys", [] { return abbreviationsPage() != nullptr && abbreviationsPage()->getEditor().hasKeyboardFocus (false); }, [text]
                     {
                         // ctrl+End moves the caret to the end, so the typed text is appended and
                         // the result is kickBefore followed by the text.
                         EXPECT_TRUE (xdotool ({ "key", "ctrl+End" }));
                         // A 20 ms delay between keys, so that no keystroke is lost on the way to
                         // the editor.
                         EXPECT_TRUE (xdotool ({ "type", "--delay", "20", text }));
                     })
              .then ("typed into the editor", kickTyped (text));
    };

    Script script;
    startPlaying (script, "first");
    script.act ("note the device", [&] { before = deviceState(); });

    // The audio page: another device, Escape.
    openSettings (script, "audio page, Escape");
    // One Down in the device list opens the headphones while the dialog stays open.
    chooseByKeys (script, deviceCombo, 1, "the headphones");
    script.then ("the headphones open", headphonesOpen, [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("Escape on the audio page: the old device", closedWithTheOldDevice(), [&]
                 {
                     // The old device must play again, and no device file may have been written.
                     EXPECT_TRUE (playsOn());
                     EXPECT_FALSE (deviceFile().exists());
                 });

    // The abbreviations page: an edit typed in its editor, Escape while the editor has the keys.
    openSettings (script, "abbreviations page, Escape");
    clickTab (script, 1);
    // The editor needs the keys when Escape comes, so Escape is tested against a focused text
    // editor and not only the dialog.
    typeIntoKick (script, ", zzkick");
    // Another type keeps the edit in the lists until the dialog saves or cancels.
    chooseByKeys (script, typeCombo, 1, "Snare");
    // The dictionary holds the unsaved edit while the dialog is open, which is what makes the
    // later check for the stored lists meaningful.
    script.then ("the kick edit kept in the lists", [&] { return dictionary.getAbbreviations (DrumType::kick) == kickBefore + ", zzkick"; },
                 [] { click (abbreviationsPage() != nullptr ? &abbreviationsPage()->getEditor() : nullptr); })
          .then ("the editor with the keys again", [] { return abbreviationsPage() != nullptr && abbreviationsPage()->getEditor().hasKeyboardFocus (false); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("Escape on the abbreviations page: the stored lists", [&] { return noDialog() && dictionary.getAbbreviations (DrumType::kick) == kickBefore; },
                 [&] { EXPECT_EQ (settingsFile.getValue ("kick"), kickBefore); });

    // The folder page, after a device change on the audio page: Escape returns to the old device too,
    // and the export toggle stays unsaved.
    openSettings (script, "folder page, Escape");
    chooseByKeys (script, deviceCombo, 1, "the headphones before the folder page");
    script.then ("the headphones open before the folder page", headphonesOpen);
    clickTab (script, 2);
    script.act ("flip the export toggle", [] { click (folderPage() != nullptr ? &folderPage()->getExportToggle() : nullptr); })
          .then ("the toggle on", [] { return folderPage() != nullptr && folderPage()->getExportToggle().getToggleState(); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("Escape on the folder page: the old device, nothing saved", closedWithTheOldDevice(), [&]
                 {
                     // The flipped toggle was not applied: the dialog still asks for the export
                     // folder and no path was written.
                     EXPECT_TRUE (properties.askForExportFolder);
                     EXPECT_FALSE (settingsFile.containsKey ("exportPath"));
                     EXPECT_TRUE (content->getTransport().isPlaying());
                     EXPECT_TRUE (playsOn());
                 });

    // Return on each page presses its "Save".
    openSettings (script, "abbreviations page, Return");
    clickTab (script, 1);
    typeIntoKick (script, ", zzkick");
    // Return typed in the editor must reach the page's Save instead of being taken by the editor.
    script.act ("Return in the editor", [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return on the abbreviations page: the edit stored", [&]
                 {
                     return noDialog() && dictionary.getAbbreviations (DrumType::kick) == kickBefore + ", zzkick";
                 },
                 [&] { EXPECT_EQ (settingsFile.getValue ("kick"), kickBefore + ", zzkick"); });

    openSettings (script, "folder page, Return");
    clickTab (script, 2);
    script.act ("flip the export toggle", [] { click (folderPage() != nullptr ? &folderPage()->getExportToggle() : nullptr); })
          .then ("the toggle on", [] { return folderPage() != nullptr && folderPage()->getExportToggle().getToggleState(); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return on the folder page: the choice saved", [&] { return noDialog() && ! properties.askForExportFolder; },
                 [&] { EXPECT_TRUE (settingsFile.containsKey ("exportPath")); });

    openSettings (script, "audio page, Return");
    chooseByKeys (script, deviceCombo, 1, "the headphones to keep");
    // Unlike Escape, Return keeps the headphones and writes their name to the device file while
    // playback goes on.
    script.then ("the headphones open to keep", headphonesOpen, [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return on the audio page: the headphones kept and saved",
                 [&] { return noDialog() && deviceFile().exists() && device() != nullptr && device()->getName() == "Fake Headphones"; },
                 [&]
                 {
                     EXPECT_TRUE (deviceFile().loadFileAsString().contains ("Fake Headphones"));
                     EXPECT_TRUE (content->getTransport().isPlaying());
                     EXPECT_TRUE (playsOn());
                 });
    // The last check is that Space still reaches play/stop after the settings have opened and
    // closed six times.
    spaceReachesPlayStop (script, "the settings pages");

    EXPECT_EQ (script.run (20000), juce::String());
    // No step in this test leaves the app without a device, so any alert here is unexpected.
    EXPECT_TRUE (alerts.messages.isEmpty()) << alerts.messages.joinIntoString ("\n");
}

TEST_F (OnOwnDisplaySettingsAndDevice, ADeviceLostWhilePlayingStopsTheTransportWithOneAlertThatSaysWhy)
{
    // name labels the trace, the step names and the screenshot file. loseIt removes the device in
    // one way, and message is the alert text expected after its "Audio Device error: " prefix.
    struct Case
    {
        const char* name;
        std::function<void (OnOwnDisplaySettingsAndDevice&)> loseIt;
        juce::String message;
    };

    const Case cases[] = {
        { "stopped", [] (auto& t) { t.device()->stop(); },
          "The audio device \"Fake Interface\" stopped, so playback has stopped.\nChoose an audio interface under File > Settings." },
        // The driver's audio thread reports the error.
        { "error", [] (auto& t) { std::thread ([&t] { t.device()->fail ("The sound card does not answer."); }).join(); },
          "The audio device \"Fake Interface\" reported an error, so playback has stopped:\nThe sound card does not answer." },
        { "unplugged", [] (auto& t) { dynamic_cast<FakeAudio::DeviceManager&> (t.manager()).getFakeType ("Fake Driver")->unplug ("Fake Interface"); },
          "The audio device \"Fake Interface\" is no longer available, so playback has stopped.\nChoose an audio interface under File > Settings." },
    };

    // All cases run in one fixture, so the state one case leaves behind is the starting point of
    // the next.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // latest is left as it is, because the previous alert was answered and deleted, which made
        // its SafePointer null.
        alerts.messages.clear();

        // Each case starts from the interface, open and running.
        if (device() == nullptr || device()->getName() != "Fake Interface" || ! device()->isPlaying())
        {
            // The device is closed first, and then the interface is reopened as the chosen device.
            // An empty string from setAudioDeviceSetup means the device opened.
            manager().closeAudioDevice();
            auto setup = manager().getAudioDeviceSetup();
            setup.outputDeviceName = "Fake Interface";
            ASSERT_EQ (manager().setAudioDeviceSetup (setup, true), juce::String());
        }

        Script script;
        startPlaying (script, c.name);
        // The alert must also hold the X input focus, so that the Return below answers it.
        script.act (juce::String ("lose the device: ") + c.name, [&] { c.loseIt (*this); })
              .then ("the alert", [&] { return alerts.latest != nullptr && alerts.latest->isShowing()
                                               && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*alerts.latest)); })
              .then ("the alert drawn", aMomentLater (400), [&]
                     {
                         EXPECT_FALSE (content->getTransport().isPlaying());
                         EXPECT_FALSE (playButton().getToggleState());

                         // The alert in front of the window, as the user sees it.
                         const auto area = window->getScreenBounds().getUnion (alerts.latest->getScreenBounds()).expanded (24);
                         EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (area), juce::String ("device-lost-") + c.name));
                         EXPECT_TRUE (xdotool ({ "key", "Return" }));
                     })
              .then ("no further alert", aMomentLater (800))
              .then ("all quiet", quietAfterAnsweringAlerts());

        // The default limit of run is used for each case.
        EXPECT_EQ (script.run(), juce::String());
        // Exactly one alert per loss, with the text for that case.
        EXPECT_EQ (alerts.messages, juce::StringArray ({ "Audio Device error: " + c.message }));
        EXPECT_FALSE (content->getTransport().isPlaying());
        EXPECT_FALSE (playButton().getToggleState());
    }

    // The transport stays stopped and says so when asked to play without a device.
    manager().closeAudioDevice();
    alerts.messages.clear();
    Script script;
    // The alert shows while the command runs: once the key has reached it, quiet means answered.
    script.act ("Space without a device", [this]
                {
                    // The log is cleared so that contains below can only see this Space.
                    log.ids.clear();
                    EXPECT_TRUE (xdotool ({ "key", "space" }));
                })
          .then ("Space reached play/stop", [this] { return log.ids.contains (TamberonCommandIDs::playStop); })
          .then ("all quiet after Space", quietAfterAnsweringAlerts());
    EXPECT_EQ (script.run(), juce::String());
    EXPECT_FALSE (content->getTransport().isPlaying());
    // Only the count is checked: one alert for playing without a device.
    EXPECT_EQ (alerts.messages.size(), 1);
}

//==============================================================================
// The outer tests.

TEST (SettingsAndDevice, ADriverWithoutDevicesThenEscapeKeepsTheOldDevicePlayingAndReturnStopsWithOneAlert)
{
    // Runs the inner test of the same name on a display of its own. The string must match the
    // fixture and test name above exactly.
    OwnDisplay::runInnerTest ("OnOwnDisplaySettingsAndDevice.ADriverWithoutDevicesThenEscapeKeepsTheOldDevicePlayingAndReturnStopsWithOneAlert");
}

TEST (SettingsAndDevice, EscapeOnEveryPageChangesNothingAndReturnSavesThePageThatShows)
{
    OwnDisplay::runInnerTest ("OnOwnDisplaySettingsAndDevice.EscapeOnEveryPageChangesNothingAndReturnSavesThePageThatShows");
}

TEST (SettingsAndDevice, ADeviceLostWhilePlayingStopsTheTransportWithOneAlertThatSaysWhy)
{
    OwnDisplay::runInnerTest ("OnOwnDisplaySettingsAndDevice.ADeviceLostWhilePlayingStopsTheTransportWithOneAlertThatSaysWhy");
}
