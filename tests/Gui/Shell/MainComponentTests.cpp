// The main component in a real window: every widget in its place over the background, the initial
// state of the controls, the audio device and first-run handling, the workspace's changes reaching
// the widgets, the import-from-group message, and a screenshot of the whole window.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Drums/DrumType.h"
#include "Util/TamberonPaths.h"
#include "Workspace/TamberonImportFromTBGAfterDialogMessage.h"
#include "Workspace/TamberonSettingsFile.h"
#include "DrumKitRender.h"
#include "ShellTestSupport.h"
#include "PendingMessages.h"
#include "ScriptedDialogs.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::seedSettings;

    // Looks in two levels only: the content's direct children first, then each direct child's own
    // children, because JUCE's findChildWithID does not search deeper. The first match wins, and
    // nullptr comes back when neither level has the id.
    juce::Component* findByID (TamberonMainComponent& content, const juce::String& id)
    {
        if (auto* c = content.findChildWithID (id))
            return c;

        // This second level is how widgets that live inside a panel are reached, such as the
        // footer's help button, whose parent the layout test expects to be the footer.
        for (auto* child : content.getChildren())
            if (auto* c = child->findChildWithID (id))
                return c;

        return nullptr;
    }

    /** The child with the id; a failure (and a stand-in) when there is none. */
    juce::Component& child (TamberonMainComponent& content, const juce::String& id)
    {
        // A failure is recorded with ADD_FAILURE, which, unlike ASSERT, lets the test go on. The
        // caller therefore still needs a component to call isVisible() or isEnabled() on. This one
        // is shared by every call and never shown.
        static juce::Component missing;

        if (auto* c = findByID (content, id))
            return *c;

        ADD_FAILURE() << "no child " << id;
        return missing;
    }

    // Every test here builds a real MainAppWindow with the fake audio and the scripted dialogs, so
    // each one needs a display and fresh settings first.
    class MainComponent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // GTEST_SKIP in SetUp skips the test body as well, so no window is built without a
            // display.
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            seedSettings();
        }

        ScriptedDialogs dialogs;
    };
}

TEST_F (MainComponent, EveryWidgetSitsAtItsPlaceInThe1280By760Content)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    // The placements are in content coordinates, so the content must sit at the origin with
    // exactly this size before any bounds can match.
    ASSERT_EQ (content.getLocalBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    // The loop below checks each of the 32 placements.
    EXPECT_EQ (TamberonMainComponent::getLayout().size(), 32u);

    // The first pass checks the layout the constructor made. resized() then runs the layout again,
    // and the second pass must find the same bounds.
    for (int pass = 0; pass < 2; ++pass)   // the same however often the layout runs
    {
        for (auto& placement : TamberonMainComponent::getLayout())
        {
            auto* child = findByID (content, placement.componentID);
            ASSERT_NE (child, nullptr) << placement.componentID;
            EXPECT_EQ (child->getBounds(), placement.bounds) << placement.componentID;
        }

        content.resized();
    }

    // The footer's buttons are its children; the lists cover the select-files button when shown.
    auto* footer = findByID (content, "footer");
    EXPECT_EQ (child (content, "helpButton").getParentComponent(), footer);
    // A higher child index is painted later, so the track list draws over the select-files button
    // where they overlap.
    EXPECT_GT (content.getIndexOfChildComponent (&child (content, "trackList")),
               content.getIndexOfChildComponent (&child (content, "selectFilesButton")));
}

TEST_F (MainComponent, BackgroundImageFillsTheContent)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto background = juce::ImageCache::getFromFile (GetResourceFile ("./Resources/bg.png"));
    ASSERT_TRUE (background.isValid());

    // The image is cleared to transparent, and only the content's own paint() draws into it, not
    // its children.
    juce::Image painted (juce::Image::ARGB, 1280, 760, true);
    {
        juce::Graphics g (painted);
        content.paint (g);
    }

    // The pixels must match exactly, so the reference is rescaled with the same low resampling
    // quality the background must be drawn with.
    const auto scaled = background.rescaled (1280, 760, juce::Graphics::lowResamplingQuality);

    // The 37- and 41-pixel steps sample a grid of 21 rows by 32 columns, 672 pixels in all, rather
    // than every pixel.
    for (int y = 0; y < 760; y += 37)
        for (int x = 0; x < 1280; x += 41)
            ASSERT_EQ (painted.getPixelAt (x, y).getARGB(), scaled.getPixelAt (x, y).getARGB()) << x << "," << y;
}

TEST_F (MainComponent, ControlsStartAtTheirInitialValuesWithNoGroup)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();

    struct KnobCase { const char* id; double min, max, value; bool enabled; };

    // The zoom maximum is compared with 0.9f widened to double. That value differs from 0.9 by
    // about 2.4e-8, far more than the four ULPs EXPECT_DOUBLE_EQ allows.
    for (auto& k : { KnobCase { "focusKnob", 0.0, 5.0, 0.0, false }, KnobCase { "fineKnob", 0.0, 1.0, 0.0, false },
                     KnobCase { "volumeSlider", 0.0, 1.4, 1.0, true }, KnobCase { "zoomSlider", 0.0, (double) 0.9f, 0.0, true } })
    {
        auto* knob = dynamic_cast<TamberonKnobComponent*> (findByID (content, k.id));
        ASSERT_NE (knob, nullptr) << k.id;
        EXPECT_DOUBLE_EQ (knob->getMinimum(), k.min) << k.id;
        EXPECT_DOUBLE_EQ (knob->getMaximum(), k.max) << k.id;
        EXPECT_DOUBLE_EQ (knob->getValue(), k.value) << k.id;
        EXPECT_EQ (knob->isEnabled(), k.enabled) << k.id;
    }

    auto* focus = dynamic_cast<TamberonKnobComponent*> (findByID (content, "focusKnob"));
    auto* fine = dynamic_cast<TamberonKnobComponent*> (findByID (content, "fineKnob"));
    auto* volume = dynamic_cast<TamberonKnobComponent*> (findByID (content, "volumeSlider"));
    // getNumDots returns a float, so the dot counts are compared as floats.
    EXPECT_EQ (focus->getNumDots(), 39.0f);
    EXPECT_EQ (fine->getNumDots(), 23.0f);
    EXPECT_TRUE (focus->isRotary());
    EXPECT_TRUE (fine->isRotary());
    EXPECT_TRUE (volume->isFilled());
    EXPECT_FLOAT_EQ (volume->defaultValue, 1.0f);

    auto* meter = dynamic_cast<TamberonSuppressionMeterComponent*> (findByID (content, "suppressionMeter"));
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getNumLeds(), 41);

    for (auto* id : { "bypassButton", "abSwitch" })
    {
        auto* button = dynamic_cast<juce::Button*> (findByID (content, id));
        ASSERT_NE (button, nullptr) << id;
        EXPECT_FALSE (button->getToggleState()) << id;
        EXPECT_FALSE (button->isEnabled()) << id;
    }

    // With no group, the lists and the enabled captions stay hidden, while the disabled captions
    // and the select-files button show.
    for (auto* id : { "fileBrowserHeader", "groupList", "trackList", "focusCaption", "fineCaption" })
        EXPECT_FALSE (child (content, id).isVisible()) << id;

    for (auto* id : { "selectFilesButton", "focusCaptionDisabled", "fineCaptionDisabled", "waveViewer" })
        EXPECT_TRUE (child (content, id).isVisible()) << id;

    // gtest streams the message only on failure, so front() is evaluated only when the list is not
    // empty.
    EXPECT_TRUE (dialogs.questions.empty()) << dialogs.questions.front().title;
}

TEST_F (MainComponent, DeviceThatWillNotOpenIsReportedOnceAndTheProgramGoesOn)
{
    // Every standard device gets an open error, so no device can be opened.
    auto failing = FakeAudio::standardDevices();
    for (auto& d : failing)
        d.openError = "The device is busy";

    MainAppWindow window (fakeAudio (dialogs, failing));

    // Several devices fail, but exactly one alert with this title and a single OK button is
    // expected.
    int alerts = 0;
    for (auto& q : dialogs.questions)
        if (q.title == "Audio Device error")
        {
            ++alerts;
            EXPECT_EQ (q.message, "Please open the audio settings and select an audio interface.");
            EXPECT_EQ (q.buttons, juce::StringArray ({ "OK" }));
        }

    EXPECT_EQ (alerts, 1);
    // The window is still built, with no current audio device.
    EXPECT_EQ (window.getMainComponent().getDeviceManager().getCurrentAudioDevice(), nullptr);
}

TEST_F (MainComponent, SettingsDialogOpensOnTheFirstRunOnly)
{
    // Settings are seeded only once, before the loop. The second pass expects no dialog, so it
    // relies on the first window leaving settings that no longer count as a first run.
    seedSettings (true);

    for (bool firstRun : { true, false })
    {
        juce::StringArray modalTitles;

        // Every 20 ms the timer records the name of the modal component on top and closes it with
        // result 0, so a modal loop started by the window cannot block the test. Timer callbacks
        // need the message loop, so a title is recorded only while such a loop runs.
        struct Closer : juce::Timer
        {
            juce::StringArray& titles;
            explicit Closer (juce::StringArray& t) : titles (t) { startTimer (20); }

            void timerCallback() override
            {
                if (auto* modal = juce::Component::getCurrentlyModalComponent())
                {
                    titles.add (modal->getName());
                    modal->exitModalState (0);
                }
            }
        } closer (modalTitles);

        {
            // The window lives only in this scope, so it is built and destroyed within the pass
            // whose titles are checked.
            MainAppWindow window (fakeAudio (dialogs));
        }

        EXPECT_EQ (modalTitles, firstRun ? juce::StringArray ({ "Settings" }) : juce::StringArray()) << firstRun;
    }
}

TEST_F (MainComponent, ImportFromGroupMessageCopiesTheTickedTracksThenDeletesTheSource)
{
    TestSupport::TempFolder temp;
    const auto file = temp.file ("Take.tbg");
    // The source file holds three tracks: kick, snare and hi-hat.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::hiHat } }));

    MainAppWindow window (fakeAudio (dialogs));
    auto& workspace = window.getMainComponent().getWorkspace();

    struct Case { juce::Array<bool> selection; int expectedTracks; };

    // Each ticked entry is copied. {true, false, true} gives kick and hi-hat, 2 tracks. The empty
    // array gives 0. {false, true} gives only the snare, 1 track, so entries past the array's end
    // count as unticked.
    for (auto& c : { Case { { true, false, true }, 2 }, Case { {}, 0 }, Case { { false, true }, 1 } })
    {
        // Each case gets a new target and reloads the source, because the previous message deleted
        // its source.
        auto target = workspace.addEmptyGroup (true, true);
        ASSERT_NE (target.get(), nullptr);
        auto source = workspace.getGroupFromTBG (file);
        ASSERT_NE (source, nullptr);
        // Ownership moves into the message, so this weak reference is how the test sees the source
        // being deleted.
        juce::WeakReference<Group> sourceRef (source.get());

        (new TamberonImportFromTBGAfterDialogMessage (workspace, std::move (source), target, c.selection))->post();
        // post() only queues the message.
        EXPECT_NE (sourceRef.get(), nullptr) << "nothing happens before the message loop runs";
        EXPECT_EQ (target->getNumberOfTracks(), 0);

        TestSupport::dispatchPendingMessages();

        // The source is deleted in every case, even when nothing was ticked.
        EXPECT_EQ (sourceRef.get(), nullptr);
        EXPECT_EQ (target->getNumberOfTracks(), c.expectedTracks);
    }
}

TEST_F (MainComponent, ImportFromGroupMessageWhoseTargetIsGoneCopiesNothing)
{
    TestSupport::TempFolder temp;
    const auto file = temp.file ("Take.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick } }));

    MainAppWindow window (fakeAudio (dialogs));
    auto& workspace = window.getMainComponent().getWorkspace();
    // The target is held weakly; removing the selected group, which is this newly added one,
    // clears it before the message runs.
    auto target = workspace.addEmptyGroup (true, true);
    auto source = workspace.getGroupFromTBG (file);
    juce::WeakReference<Group> sourceRef (source.get());

    (new TamberonImportFromTBGAfterDialogMessage (workspace, std::move (source), target, { true }))->post();
    workspace.removeGroup (workspace.getSelectedGroupIndex());
    ASSERT_EQ (target.get(), nullptr);

    // With no target, the message still deletes the source and adds no group.
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (sourceRef.get(), nullptr);
    EXPECT_EQ (workspace.getNumberOfGroups(), 0);
}

TEST_F (MainComponent, CommandMessageAfterTheWindowIsGoneDoesNothing)
{
    // Held by pointer so the window can be destroyed while the command's message is still queued.
    auto window = std::make_unique<MainAppWindow> (fakeAudio (dialogs));
    window->getMainComponent().getCommandManager().invokeDirectly (TamberonCommandIDs::exportGroupMenu, false);
    window.reset();

    TestSupport::dispatchPendingMessages();   // would crash on a dangling command manager

    // The message found no window: nothing was asked, chosen or run.
    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
    EXPECT_TRUE (dialogs.workerTitles.isEmpty());
}

TEST_F (MainComponent, AnalysedGroupEnablesTheTrackControlsAndShowsInTheScreenshot)
{
    const auto kit = DrumKitRender::findKitFolder();
    if (kit == juce::File())
        GTEST_SKIP() << "the drum kit of hydrogen-data is not installed";

    TestSupport::TempFolder temp;
    DrumKitRender::Recording recording;
    juce::String error;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 5, recording, error)) << error;
    // Only the first three microphones are kept, which gives the group the three tracks asserted
    // below.
    recording.microphones.resize (3);
    recording.signals.resize (3);
    recording.images.resize (3);
    const auto files = DrumKitRender::writeMicrophones (recording, temp.folder);
    ASSERT_EQ (files.size(), 3);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    juce::StringArray paths;
    for (auto& f : files)
        paths.add (f.getFullPathName());

    // Each path is wrapped in quotes and joined with "\" \"", so paths with spaces survive
    // parseCommandLine. Two files become "\"/t/a.wav\" \"/t/b.wav\"".
    content.processCommandLineArgs ("\"" + paths.joinIntoString ("\" \"") + "\"");
    TestSupport::dispatchPendingMessages();   // the asynchronous "Files dropped" imports them
    // A second round handles messages that the first round's work posts.
    TestSupport::dispatchPendingMessages();

    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    auto group = workspace.getSelectedGroup();
    ASSERT_EQ (group->getNumberOfTracks(), 3);

    EXPECT_TRUE (content.getCommandManager().invokeDirectly (TamberonCommandIDs::analyzeGroup, false));
    // The analysis must be finished by the time invokeDirectly returns, since this is checked at
    // once.
    ASSERT_TRUE (group->isGroupProcessed());
    // Selecting track 0 again refreshes the knobs, switches, lists and captions for the analysed
    // group.
    workspace.selectGroup (group, 0, true);
    TestSupport::dispatchPendingMessages();

    for (auto* id : { "focusKnob", "fineKnob", "bypassButton", "abSwitch" })
        EXPECT_TRUE (child (content, id).isEnabled()) << id;
    for (auto* id : { "fileBrowserHeader", "groupList", "trackList", "focusCaption", "fineCaption" })
        EXPECT_TRUE (child (content, id).isVisible()) << id;
    EXPECT_FALSE (child (content, "focusCaptionDisabled").isVisible());
    EXPECT_EQ (content.getWaveViewer().getGroup(), group.get());

    dynamic_cast<juce::Slider*> (findByID (content, "focusKnob"))->setValue (3.2, juce::sendNotificationSync);
    dynamic_cast<juce::Slider*> (findByID (content, "fineKnob"))->setValue (0.35, juce::sendNotificationSync);
    // The group is passed as the pool job. The test waits up to 20 s for it, then sends its change
    // message synchronously and drains the queue, so the screenshot shows the new knob values
    // applied.
    content.getThreadPool().waitForJobToFinish (group.get(), 20000);
    group->sendSynchronousChangeMessage();
    TestSupport::dispatchPendingMessages();

    EXPECT_TRUE (SettingsTestSupport::writeScreenshot (window, "main-window"));

    // Closing the analysed, unsaved group asks; "No" closes it and the controls go back.
    dialogs.answers.push_back (2);
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (TamberonCommandIDs::closeSelectedGroup, false));
    ASSERT_FALSE (dialogs.questions.empty());
    EXPECT_EQ (dialogs.questions.back().buttons, juce::StringArray ({ "Yes", "No", "Cancel" }));
    // The close is finished only once the queued messages run.
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (workspace.getNumberOfGroups(), 0);
    EXPECT_FALSE (child (content, "focusKnob").isEnabled());
    EXPECT_FALSE (child (content, "trackList").isVisible());
}

TEST_F (MainComponent, CommandLinePathsAreQuotedFirstThenSplitAndResolved)
{
    // A fixed working folder makes the resolved relative paths predictable.
    const juce::File cwd ("/work/session");
    struct Case { const char* line; juce::StringArray paths; };

    // Quoted paths come first and stay as written, even relative ones. The rest is split on spaces
    // and resolved against the folder, so a.wav becomes /work/session/a.wav. A blank quoted path
    // is dropped, and an unclosed quote runs to the end of the line.
    for (auto& c : { Case { "", {} },
                     Case { "/a.wav /b.wav /c.wav", { "/a.wav", "/b.wav", "/c.wav" } },
                     Case { "\"/x/b c.wav\" /b.wav", { "/x/b c.wav", "/b.wav" } },
                     Case { "a.wav \"b c.wav\" rel/d.wav", { "b c.wav", "/work/session/a.wav", "/work/session/rel/d.wav" } },
                     Case { "  \"  \" /z.wav \"/open ended.wav", { "/open ended.wav", "/z.wav" } } })
        EXPECT_EQ (TamberonMainComponent::parseCommandLine (c.line, cwd), c.paths) << c.line;
}
