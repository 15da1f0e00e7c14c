// What plays, what shows and what exports agree: the main component in a real window whose audio
// device is a fake one that the test drives block by block, with the lists, the knobs and the export
// as the user reaches them.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "Lists/TamberonTableGroupCustomComponent.h"
#include "Lists/TamberonTableTrackCustomComponent.h"
#include "Playback/TamberonBuffer.h"
#include "Viewer/TamberonWaveViewer.h"
#include "PlaybackWindowTest.h"
#include "Screenshots.h"
#include "PendingMessages.h"
#include "SyntheticMouse.h"
#include "SettingsTestSupport.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::child;
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::playUntil;
    using ShellTestSupport::startedDevice;
    using namespace TamberonCommandIDs;

    class PlaybackAgreement : public PlaybackWindowTest
    {
    protected:
        /** The row widget of a list of the main window. */
        template <typename Row>
        static Row& listRow (TamberonMainComponent& content, const char* list, int row)
        {
            auto& table = child<FileBrowserGroupComponent> (content, list).getTable();
            auto* widget = dynamic_cast<Row*> (table.getCellComponent (1, row));
            if (widget == nullptr)
                throw std::runtime_error ("no row widget");
            return *widget;
        }

        static TamberonTableTrackCustomComponent& trackRow (TamberonMainComponent& content, int row)
        {
            return listRow<TamberonTableTrackCustomComponent> (content, "trackList", row);
        }

        static TamberonTableGroupCustomComponent& groupRow (TamberonMainComponent& content, int row)
        {
            return listRow<TamberonTableGroupCustomComponent> (content, "groupList", row);
        }

        /** A plain left click on a row widget, then the workspace's change messages (the lists refresh). */
        static void clickRow (TamberonMainComponent& content, juce::Component& row)
        {
            const juce::Point<float> centre (20.0f, 20.0f);
            row.mouseDown (SyntheticMouse::event (row, centre));
            row.mouseUp (SyntheticMouse::event (row, centre));
            content.getWorkspace().dispatchPendingMessages();
        }

        static juce::String selectedRows (TamberonMainComponent& content, const char* list)
        {
            const auto rows = child<FileBrowserGroupComponent> (content, list).getTable().getSelectedRows();
            juce::StringArray items;
            for (int i = 0; i < rows.size(); ++i)
                items.add (juce::String (rows[i]));
            return items.joinIntoString (",");
        }

        /** Waits until the group's read-ahead ring holds at least samples samples. */
        static bool waitForReadAhead (Group& group, juce::int64 samples)
        {
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            while (group.getReadAheadBuffer().getSamplesAvailable() < samples && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (2);

            return group.getReadAheadBuffer().getSamplesAvailable() >= samples;
        }
    };

    /** The largest difference between a played block (taken back through the output gain) whose first
        sample is the group's position first, and the exported samples at the same positions, over the
        positions from rendered on (what the group rendered since then). */
    float largestDifference (const juce::AudioBuffer<float>& played, float gain, const std::vector<float>& exported,
                             juce::int64 first, juce::int64 rendered)
    {
        float largest = 0.0f;

        for (int k = 0; k < played.getNumSamples(); ++k)
        {
            const auto p = first + k;

            if (p < rendered)
                continue;

            const float expected = juce::isPositiveAndBelow (p, (juce::int64) exported.size()) ? exported[(size_t) p] : 1.0e6f;
            largest = std::max (largest, std::abs (played.getSample (0, k) / gain - expected));
        }

        return largest;
    }

    /** How closely a block played after a change (its first sample at the group's position first, what
        the group rendered from position rendered on) matches the export: the transport's resampler
        hands samples on a few positions late, so the block is compared at the offset where it matches
        best. The difference there, and that offset. */
    std::pair<float, int> bestMatch (const juce::AudioBuffer<float>& played, const std::vector<float>& exported,
                                     juce::int64 first, juce::int64 rendered)
    {
        const float gain = Group::getVolumeGain (Group::getVolume());
        std::pair<float, int> best { 1.0e9f, 0 };

        for (int d = -8; d <= 8; ++d)
        {
            const auto difference = largestDifference (played, gain, exported, first + d, rendered);

            if (difference < best.first)
                best = { difference, d };
        }

        return best;
    }
}

TEST_F (PlaybackAgreement, APasteOnThePlayingTrackIsHeardAsTheExportWritesIt)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& focus = child<juce::Slider> (content, "focusKnob");
    auto& fine = child<juce::Slider> (content, "fineKnob");

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);   // the analysed snare
    workspace.dispatchPendingMessages();     // the knobs are enabled, the track list shows the group
    ASSERT_TRUE (focus.isEnabled());

    // Settings 2.5 / 0.3 are copied from the snare itself; then the knobs are turned to 1 / 0.9.
    focus.setValue (2.5, juce::sendNotificationSync);
    fine.setValue (0.3, juce::sendNotificationSync);
    trackRow (content, 0).menuItemChosen (TamberonTableTrackCustomComponent::copySettingsItem);
    focus.setValue (1.0, juce::sendNotificationSync);
    fine.setValue (0.9, juce::sendNotificationSync);

    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (content.getTransport().isPlaying());
    ASSERT_TRUE (waitForReadAhead (*group, group->getLengthInSamples()));

    // Away from the loop point, so that neither block below crosses it.
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() >= 4000 && group->getNextReadPosition() < 12000; }));

    const auto beforePaste = group->getNextReadPosition();
    juce::AudioBuffer<float> before, after;
    startedDevice (content).render (512, &before);

    trackRow (content, 0).menuItemChosen (TamberonTableTrackCustomComponent::pasteSettingsItem);
    EXPECT_DOUBLE_EQ (focus.getValue(), 2.5);
    EXPECT_NEAR (fine.getValue(), 0.3, 1.0e-6);

    const auto afterPaste = group->getNextReadPosition();
    ASSERT_EQ (afterPaste, beforePaste + 512);
    startedDevice (content).render (512, &after);
    ASSERT_TRUE (content.getTransport().isPlaying());

    // The export of the snare at the values on screen.
    const auto exportFolder = folder.getChildFile ("export");
    ASSERT_TRUE (exportFolder.createDirectory());
    dialogs.folders.push_back (exportFolder);
    child<FileBrowserTrackComponent> (content, "trackList").propagateMessageExportTrack (0);
    fixture::SoundFile exported (exportFolder.getChildFile ("Snare_Processed.wav"));
    ASSERT_TRUE (exported.isOpen());
    const auto samples = exported.readFloats();
    ASSERT_EQ ((juce::int64) samples.size(), group->getLengthInSamples());

    // The transport's resampler (at the group's own rate) hands samples on a few positions late, so the
    // block begins with samples the group rendered before the paste: it is compared from the first
    // position rendered after the paste, at the offset where it matches best, which must be a match
    // to within the export's 16-bit steps.
    const float gain = Group::getVolumeGain (Group::getVolume());
    const float tolerance = 1.0f / 32768.0f;
    int offset = 0;
    float best = 1.0e9f;

    for (int d = -8; d <= 8; ++d)
    {
        const auto difference = largestDifference (after, gain, samples, afterPaste + d, afterPaste);

        if (difference < best)
        {
            best = difference;
            offset = d;
        }
    }

    EXPECT_LE (best, tolerance) << "offset " << offset;

    // The block before the paste played other values: the comparison tells them apart.
    EXPECT_GT (largestDifference (before, gain, samples, beforePaste + offset, beforePaste), 100.0f * tolerance);

    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
}

TEST_F (PlaybackAgreement, APasteOnTheSelectedTrackWhileNothingPlaysIsHeardOnceItPlays)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& focus = child<juce::Slider> (content, "focusKnob");
    auto& fine = child<juce::Slider> (content, "fineKnob");

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);   // the analysed snare
    workspace.dispatchPendingMessages();
    ASSERT_TRUE (focus.isEnabled());

    // Settings 2.5 / 0.3 are copied; the snare then plays a while at 1 / 0.9 and is stopped.
    focus.setValue (2.5, juce::sendNotificationSync);
    fine.setValue (0.3, juce::sendNotificationSync);
    trackRow (content, 0).menuItemChosen (TamberonTableTrackCustomComponent::copySettingsItem);
    focus.setValue (1.0, juce::sendNotificationSync);
    fine.setValue (0.9, juce::sendNotificationSync);

    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (waitForReadAhead (*group, group->getLengthInSamples()));
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() >= 4000 && group->getNextReadPosition() < 8000; }));
    const auto beforePaste = group->getNextReadPosition();
    juce::AudioBuffer<float> before, after;
    startedDevice (content).render (512, &before);
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_FALSE (content.getTransport().isPlaying());

    // The paste on the selected track, which does not play now.
    trackRow (content, 0).menuItemChosen (TamberonTableTrackCustomComponent::pasteSettingsItem);
    workspace.dispatchPendingMessages();
    EXPECT_DOUBLE_EQ (focus.getValue(), 2.5);
    EXPECT_NEAR (fine.getValue(), 0.3, 1.0e-6);
    EXPECT_EQ (group->getPlaybackTrack(), 0);

    // Played again, away from the loop point: what is heard is what the export writes at the values
    // on screen.
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (waitForReadAhead (*group, group->getLengthInSamples()));
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() >= 12000 && group->getNextReadPosition() < 16000; }));
    const auto afterPaste = group->getNextReadPosition();
    startedDevice (content).render (512, &after);
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));

    const auto exportFolder = folder.getChildFile ("export");
    ASSERT_TRUE (exportFolder.createDirectory());
    dialogs.folders.push_back (exportFolder);
    child<FileBrowserTrackComponent> (content, "trackList").propagateMessageExportTrack (0);
    fixture::SoundFile exported (exportFolder.getChildFile ("Snare_Processed.wav"));
    ASSERT_TRUE (exported.isOpen());
    const auto samples = exported.readFloats();
    ASSERT_EQ ((juce::int64) samples.size(), group->getLengthInSamples());

    const float tolerance = 1.0f / 32768.0f;   // the export's 16-bit steps
    const auto [best, offset] = bestMatch (after, samples, afterPaste, afterPaste);
    EXPECT_LE (best, tolerance) << "offset " << offset;

    // What played before the paste was another sound: the comparison tells them apart.
    EXPECT_GT (largestDifference (before, Group::getVolumeGain (Group::getVolume()), samples, beforePaste + offset, beforePaste),
               100.0f * tolerance);
}

TEST_F (PlaybackAgreement, TheDisabledKnobsOfAnUnanalysedTrackWriteNothingIntoIt)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& focus = child<TamberonKnobComponent> (content, "focusKnob");
    auto& bubble = child<TamberonKnobTooltip> (content, "focusBubble");

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // The knobs stood at 2.5 on the analysed snare; then the unanalysed room track is selected.
    workspace.selectGroup (group, 0, true);
    workspace.dispatchPendingMessages();
    focus.setValue (2.5, juce::sendNotificationSync);
    ASSERT_TRUE (group->writeHeader (group->getFilename()));   // saved: closing would not ask
    ASSERT_FALSE (group->needsFlush());

    workspace.selectGroup (group, 1, true);
    workspace.dispatchPendingMessages();   // the knobs go to 0 (their notification comes later) and off
    ASSERT_FALSE (focus.isEnabled());
    TestSupport::dispatchPendingMessages();

    focus.mouseDown (SyntheticMouse::event (focus, { 5.0f, 5.0f }, SyntheticMouse::shiftLeft()));
    bubble.setVisible (true);
    static_cast<juce::Component&> (bubble).mouseUp (SyntheticMouse::event (bubble, { 10.0f, 10.0f }));
    EXPECT_FALSE (bubble.isBeingEdited());

    // A typed value that reached the component anyway is not taken either.
    bubble.setText ("60", juce::dontSendNotification);
    content.labelTextChanged (&bubble);
    TestSupport::dispatchPendingMessages();

    float f = -1.0f, n = -1.0f;
    bool bypass = true;
    group->getTrackAtIndex (1)->getKnobs (&f, &n, &bypass);
    EXPECT_EQ (f, 0.0f);
    EXPECT_EQ (n, 0.0f);
    EXPECT_FALSE (bypass);
    EXPECT_DOUBLE_EQ (focus.getValue(), 0.0);
    EXPECT_FALSE (group->needsFlush());

    // Back on the snare, the knobs show and play its own values again.
    workspace.selectGroup (group, 0, true);
    workspace.dispatchPendingMessages();
    EXPECT_TRUE (focus.isEnabled());
    EXPECT_DOUBLE_EQ (focus.getValue(), 2.5);
    EXPECT_EQ (group->getKnobCache().focus, 2.5f);
}

TEST_F (PlaybackAgreement, EachGroupKeepsItsSelectedTrackAndADeletedTrackIsNeverPlayed)
{
    // Group A shows three rows, B two tracks of which the first is deleted (one row), C two rows.
    const auto fileA = folder.getChildFile ("a.tbg"), fileB = folder.getChildFile ("b.tbg"),
               fileC = folder.getChildFile ("c.tbg");
    using Spec = WorkspaceFixture::TrackSpec;
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (fileA, { Spec { DrumType::kick }, Spec { DrumType::snare },
                                                            Spec { DrumType::hiHat } }, "A"));
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (fileB, { Spec { DrumType::kick, 20000, true },
                                                            Spec { DrumType::snare } }, "B"));
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (fileC, { Spec { DrumType::kick }, Spec { DrumType::snare } }, "C"));

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto a = workspace.addGroup (fileA.getFullPathName(), true);
    auto b = workspace.addGroup (fileB.getFullPathName(), true);
    auto c = workspace.addGroup (fileC.getFullPathName(), true);
    ASSERT_TRUE (a != nullptr && b != nullptr && c != nullptr);
    workspace.dispatchPendingMessages();
    ASSERT_EQ (b->getSelectedTrackIndex(), 1);

    // The user picks row 0 in C, and rows 1 and 2 in A (a click, then Shift).
    clickRow (content, trackRow (content, 0));
    ASSERT_EQ (c->getSelectedTrackIndex(), 0);
    clickRow (content, groupRow (content, 0));
    ASSERT_EQ (workspace.getSelectedGroup(), a);
    clickRow (content, trackRow (content, 1));
    auto& lastRow = trackRow (content, 2);
    lastRow.mouseDown (SyntheticMouse::event (lastRow, { 20.0f, 20.0f }, SyntheticMouse::shiftLeft()));
    workspace.dispatchPendingMessages();
    ASSERT_EQ (a->getSelectedTrackIndex(), 1);
    ASSERT_EQ (selectedRows (content, "trackList"), "1,2");

    // Switching to a group with fewer rows than the selected ones must not select another of its
    // tracks (the table drops the rows it no longer has by itself).
    struct Step { int groupRow; Group* group; int track; const char* trackRows; };
    const Step steps[] { { 2, c.get(), 0, "0" }, { 0, a.get(), 1, "1" }, { 1, b.get(), 1, "0" },
                         { 0, a.get(), 1, "1" }, { 2, c.get(), 0, "0" }, { 1, b.get(), 1, "0" } };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.group->getDescription());
        clickRow (content, groupRow (content, step.groupRow));
        ASSERT_EQ (workspace.getSelectedGroup().get(), step.group);
        EXPECT_EQ (step.group->getSelectedTrackIndex(), step.track);
        EXPECT_EQ (step.group->getPlayingTrackIndex(), step.track);
        EXPECT_EQ (selectedRows (content, "trackList"), step.trackRows);
        EXPECT_EQ (selectedRows (content, "groupList"), juce::String (step.groupRow));
    }

    EXPECT_EQ (a->getSelectedTrackIndex(), 1);
    EXPECT_EQ (c->getSelectedTrackIndex(), 0);

    // B plays its one track; the deleted one is never played.
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (playUntil (content, [&] { return b->getNextReadPosition() > 4096; }));
    EXPECT_EQ (b->getPlayingTrackIndex(), 1);
    workspace.selectNextTrack();
    workspace.selectPreviousTrack();
    startedDevice (content).render (512);
    EXPECT_EQ (b->getPlayingTrackIndex(), 1);
    EXPECT_EQ (b->getSelectedTrackIndex(), 1);
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
}

TEST_F (PlaybackAgreement, ClosingAnotherGroupLeavesTheSelectedOnePlaying)
{
    const auto other = folder.getChildFile ("other.tbg");
    ASSERT_TRUE (file.copyFileTo (other));

    struct Case { const char* name; bool unsaved; int answer; int groupsLeft; };
    const Case cases[] {
        { "saved: no question", false, 0, 1 },
        { "unsaved, No", true, 2, 1 },
        { "unsaved, Yes: saved into its own file, then closed", true, 1, 1 },
        { "unsaved, Cancel", true, 0, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainAppWindow window (fakeAudio (dialogs));
        auto& content = window.getMainComponent();
        auto& workspace = content.getWorkspace();
        auto closing = workspace.addGroup (other.getFullPathName(), true);
        auto group = workspace.addGroup (file.getFullPathName(), true);
        ASSERT_TRUE (closing != nullptr && group != nullptr);
        workspace.dispatchPendingMessages();
        ASSERT_EQ (workspace.getSelectedGroupIndex(), 1);

        if (c.unsaved)
            WorkspaceFixture::markUnsaved (*closing);

        ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
        ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() > 4096 && group->getNextReadPosition() < 12000; }));

        // The other group's close button.
        juce::MemoryBlock otherBefore, otherAfter;
        ASSERT_TRUE (other.loadFileAsData (otherBefore));
        dialogs.questions.clear();
        dialogs.answers = { c.answer };
        auto& row = groupRow (content, 0);
        row.buttonClicked (&row.closeButton);
        workspace.dispatchPendingMessages();
        EXPECT_EQ (dialogs.questions.size(), c.unsaved ? 1u : 0u);   // a failed save would warn
        ASSERT_TRUE (other.loadFileAsData (otherAfter));
        EXPECT_EQ (otherAfter != otherBefore, c.unsaved && c.answer == 1) << "only Yes writes the other group's file";
        ASSERT_EQ (workspace.getNumberOfGroups(), c.groupsLeft);
        ASSERT_EQ (workspace.getSelectedGroup(), group);
        EXPECT_EQ (selectedRows (content, "groupList"), juce::String (c.groupsLeft - 1));

        // Playback goes on where it was, not from the start.
        const auto position = group->getNextReadPosition();
        EXPECT_TRUE (content.getTransport().isPlaying());
        startedDevice (content).render (512);
        EXPECT_EQ (group->getNextReadPosition(), position + 512);
        EXPECT_TRUE (child<juce::Button> (content, "playButton").getToggleState());
        ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));

        if (closing != nullptr)
            closing->setNeedsFlush (false);   // the window closes without a question
    }
}

TEST_F (PlaybackAgreement, WithoutAnOpenDeviceSpaceSaysSoAndTheTransportStaysStopped)
{
    const std::vector<FakeAudio::DeviceSpec> busy { { "Busy Interface", { "Out 1", "Out 2" }, false, "The device is busy." } };
    MainAppWindow window (fakeAudio (dialogs, busy));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& play = child<juce::Button> (content, "playButton");

    auto* device = content.getDeviceManager().getCurrentAudioDevice();
    ASSERT_TRUE (device == nullptr || ! device->isOpen());
    const auto atStart = dialogs.questions.size();   // the start-up's own "Audio Device error"

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE (press);
        EXPECT_TRUE (ShellTestSupport::pressKey (window, juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_FALSE (content.getTransport().isPlaying());
        EXPECT_FALSE (play.getToggleState());
        ASSERT_EQ (dialogs.questions.size(), atStart + (size_t) press);
        EXPECT_EQ (dialogs.questions.back().title, "Audio Device error");
        EXPECT_TRUE (dialogs.questions.back().message.contains ("No audio device is open"));
        EXPECT_TRUE (dialogs.questions.back().message.contains ("File > Settings"));
    }

    // The play button does the same.
    content.buttonClicked (&play);
    EXPECT_FALSE (content.getTransport().isPlaying());
    EXPECT_EQ (dialogs.questions.size(), atStart + 3);
}

TEST_F (PlaybackAgreement, AClickOrALoopDragAtThePlayheadReachesTheViewer)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& viewer = child<TamberonWaveViewer> (content, "waveViewer");
    auto& transport = content.getTransport();

    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, true);
    workspace.dispatchPendingMessages();
    ASSERT_TRUE (window.isShowing());

    // Played a little way in and stopped: the playhead stands where playback stopped.
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() >= 4000; }));
    viewer.updatePositionMarkerFromAudioPlayback();
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    ASSERT_FALSE (transport.isPlaying());
    const int x = viewer.getPlayheadPosition().x;
    const int y = viewer.getHeight() / 2;
    ASSERT_GT (x, 0);

    // The mouse as the window hands it on, on the marker's second pixel: the click seeks there.
    const auto stoppedAt = transport.getCurrentPosition();
    SettingsTestSupport::click (viewer, { x + 1, y });
    EXPECT_NEAR (transport.getCurrentPosition(), viewer.xToTime (x + 1), 1.0 / group->getSampleRate());
    EXPECT_NE (transport.getCurrentPosition(), stoppedAt);
    EXPECT_EQ (viewer.getPlayheadPosition().x, x + 1);

    // A loop drag that starts on the marker's first pixel sets the loop from there.
    SettingsTestSupport::drag (viewer, { x + 1, y }, { x + 101, y });
    EXPECT_EQ (group->getSelectionL(), viewer.xToSample (x + 1));
    EXPECT_EQ (group->getSelectionR(), viewer.xToSample (x + 101));
}

namespace
{
    /** Which of the signals a played block is (taken back through the output gain; its first sample at
        the group's position first), at the resampler's offset where it matches best; -1 for none. */
    int heardSignal (const juce::AudioBuffer<float>& played, juce::int64 first, const std::vector<std::vector<float>>& signals)
    {
        const float gain = Group::getVolumeGain (Group::getVolume());

        for (size_t s = 0; s < signals.size(); ++s)
            for (int d = -8; d <= 8; ++d)
                if (largestDifference (played, gain, signals[s], first + d, first) <= 1.0e-4f)
                    return (int) s;

        return -1;
    }
}

// Space plays the middle one of three rows (kick, snare, hi-hat: the tracks' own signals, every knob set
// bypassed, each with its own focus and fine); Delete on the track list, answered "Remove", removes it;
// then either playback goes on, or Space stops it before the audio thread renders again. What the user
// then hears and sees.
static void deleteThePlayedTrack (ScriptedDialogs& dialogs, const juce::File& folder, bool stopBeforeTheNextBlock)
{
    constexpr juce::int64 length = 88200;
    const auto take = folder.getChildFile ("three.tbg");
    {
        // An analysed group of three analysed tracks whose originals are seeded 101 to 103.
        GroupTestSupport::Environment env;
        auto group = env.newGroup();
        const DrumType types[] { DrumType::kick, DrumType::snare, DrumType::hiHat };

        for (int i = 0; i < 3; ++i)
            ASSERT_NE (GroupTestSupport::importTrack (*group, "/rec/" + juce::String (i + 1) + ".wav", length, true, 101 + i, types[i]),
                       nullptr);

        group->setGroupHasBeenProcessed (true);
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
        ASSERT_TRUE (group->getBackingFile().copyFileTo (take));
    }

    std::vector<std::vector<float>> signals (3, std::vector<float> ((size_t) length));
    for (int i = 0; i < 3; ++i)
        GroupTestSupport::fillRandom (signals[(size_t) i].data(), length, 101 + i);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto& trackList = child<FileBrowserTrackComponent> (content, "trackList");
    auto& table = trackList.getTable();
    auto& viewer = child<TamberonWaveViewer> (content, "waveViewer");
    auto& focus = child<juce::Slider> (content, "focusKnob");
    auto& fine = child<juce::Slider> (content, "fineKnob");
    auto& bypass = child<juce::Button> (content, "bypassButton");
    auto& transport = content.getTransport();
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    auto group = workspace.addGroup (take.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (group->setTrackKnobs (i, 1.0f + (float) i, 0.25f * (float) (i + 1), true));

    workspace.dispatchPendingMessages();
    auto& snareRow = *dynamic_cast<TamberonTableTrackCustomComponent*> (table.getCellComponent (1, 1));
    const juce::Point<float> centre (20.0f, 20.0f);
    snareRow.mouseDown (SyntheticMouse::event (snareRow, centre));
    snareRow.mouseUp (SyntheticMouse::event (snareRow, centre));
    workspace.dispatchPendingMessages();
    ASSERT_EQ (group->getSelectedTrackIndex(), 1);

    ASSERT_TRUE (ShellTestSupport::pressKey (window, space));
    ASSERT_TRUE (transport.isPlaying());
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() > 8192; }));

    {
        const auto first = group->getNextReadPosition();
        juce::AudioBuffer<float> block;
        startedDevice (content).render (512, &block);
        ASSERT_EQ (heardSignal (block, first, signals), 1) << "the snare plays";
    }

    // Delete on the focused track list; the question is answered "Remove".
    dialogs.questions.clear();
    dialogs.answers = { 1 };
    table.grabKeyboardFocus();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "Remove 1 track(s) from the group?");

    if (stopBeforeTheNextBlock)
    {
        ASSERT_TRUE (ShellTestSupport::pressKey (window, space));
        ASSERT_FALSE (transport.isPlaying());
        // Nothing waits for a block that will not come.
        EXPECT_TRUE (group->getTrackAtIndex (1)->isDeleted());
        EXPECT_EQ (group->getPlayingTrackIndex(), 2);
        ASSERT_TRUE (ShellTestSupport::pressKey (window, space));
        ASSERT_TRUE (transport.isPlaying());
    }

    const auto deletedAt = group->getNextReadPosition();
    ASSERT_TRUE (playUntil (content, [&] { return group->getNextReadPosition() > deletedAt + 4096; }));
    workspace.dispatchPendingMessages();

    // Exactly the snare went; the hi-hat (the next row) is played, selected and shown.
    EXPECT_FALSE (group->getTrackAtIndex (0)->isDeleted());
    EXPECT_TRUE (group->getTrackAtIndex (1)->isDeleted());
    EXPECT_FALSE (group->getTrackAtIndex (2)->isDeleted());
    EXPECT_EQ (group->getPlayingTrackIndex(), 2);
    EXPECT_EQ (group->getSelectedTrackIndex(), 2);
    EXPECT_EQ (trackList.getNumRows(), 2);
    ASSERT_EQ (table.getNumSelectedRows(), 1);
    EXPECT_EQ (table.getSelectedRow (0), 1);

    const auto first = group->getNextReadPosition();
    juce::AudioBuffer<float> block;
    startedDevice (content).render (512, &block);
    EXPECT_EQ (heardSignal (block, first, signals), 2) << "the hi-hat plays";

    // The viewer shows the hi-hat's overview, the knobs its knob set.
    ASSERT_EQ (viewer.getGroup(), group.get());
    std::vector<float> peaks ((size_t) TamberonWaveViewer::numPoints), snarePeaks ((size_t) TamberonWaveViewer::numPoints);
    {
        const juce::ScopedLock sl (group->getLock());
        TamberonWaveViewer::rebuildPeaks (group->getTrackAtIndex (2)->getWaveformData(), 1.0, peaks.data());
        TamberonWaveViewer::rebuildPeaks (group->getTrackAtIndex (1)->getWaveformData(), 1.0, snarePeaks.data());
    }
    EXPECT_TRUE (std::equal (peaks.begin(), peaks.end(), viewer.getOriginalPeaks()));
    EXPECT_FALSE (std::equal (snarePeaks.begin(), snarePeaks.end(), viewer.getOriginalPeaks()));
    EXPECT_FLOAT_EQ ((float) focus.getValue(), 3.0f);
    EXPECT_FLOAT_EQ ((float) fine.getValue(), 0.75f);
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_TRUE (Screenshots::write (content.createComponentSnapshot (content.getLocalBounds()),
                                     stopBeforeTheNextBlock ? "played-track-deleted-then-stopped"
                                                            : "played-track-deleted-while-playing"));

    ASSERT_TRUE (ShellTestSupport::pressKey (window, space));
    EXPECT_FALSE (transport.isPlaying());
    group->setNeedsFlush (false);   // the window closes without a question
    group->setGroupHasChanged (false);
}

TEST_F (PlaybackAgreement, DeletingThePlayedTrackWithTheKeysPlaysAndShowsTheNextRow)
{
    deleteThePlayedTrack (dialogs, folder, false);
}

TEST_F (PlaybackAgreement, DeletingThePlayedTrackThenStoppingBeforeTheNextBlockLeavesNothingWaiting)
{
    deleteThePlayedTrack (dialogs, folder, true);
}

