// The command layer's handlers reached through the main component in a real window: every command
// that asks for files, saves, exports, opens documents or shows About, and the footer's buttons.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "ResourceFixture.h"
#include "Screenshots.h"
#include "ShellTestSupport.h"
#include "StarterSupport.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::seedSettings;
    using namespace TamberonCommandIDs;

    // Each test builds its window on the fixture's ScriptedDialogs: the test fills its fields
    // (files to open or save, answers, workers to cancel, kinds to tick) before a command runs,
    // then reads what was asked (chooser titles, questions, worker titles, warnings shown).
    class MainComponentCommands : public ::testing::Test
    {
    protected:
        // Runs before every test body, so each window is built on seeded settings and a fresh temp
        // folder.
        void SetUp() override
        {
            // Without a display no window can be made, so the test is skipped rather than failed.
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            seedSettings();
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            // The folder's name carries the test's name, e.g.
            // MainComponentCommands-NewGroupAddsAnEmptySelectedGroupEachTime, so each test writes
            // its group files into a folder of its own.
            folder = TestSupport::makeTempFolder (juce::String ("MainComponentCommands-") + info->name());
        }

        // Finds the button by component ID among the content's own children first, then one level
        // deeper inside each child; an ID with no button fails the test but still returns a
        // reference, so the caller's click goes on without a null dereference.
        juce::Button& button (TamberonMainComponent& content, const juce::String& id)
        {
            juce::Component* found = content.findChildWithID (id);

            // Once something is found, the remaining children are still walked but no longer
            // searched, so the first match wins.
            for (auto* child : content.getChildren())
                if (found == nullptr)
                    found = child->findChildWithID (id);

            auto* b = dynamic_cast<juce::Button*> (found);
            EXPECT_NE (b, nullptr) << id;
            return b != nullptr ? *b : missing;
        }

        // Shared with every window made through fakeAudio; tests that loop over cases assign a
        // fresh ScriptedDialogs before each window so nothing recorded or queued carries over.
        ScriptedDialogs dialogs;
        juce::File folder;
        // Returned by button() when the ID matches no button.
        juce::TextButton missing;
    };
}

// Drives each command in an empty workspace and checks that it reaches exactly one outcome: a
// chooser, an alert, or a started program.
TEST_F (MainComponentCommands, EachCommandReachesItsHandler)
{
    ResourceFixture resources;
    // Both documents are written, holding just "%PDF", with their folder made first, so the guide
    // and manual commands find a file to open.
    for (auto path : { "./Resources/tamberonQuickStartGuide.pdf", "./Resources/tamberonManual.pdf" })
    {
        GetResourceFile (path).getParentDirectory().createDirectory();
        ASSERT_TRUE (GetResourceFile (path).replaceWithText ("%PDF"));
    }

    struct Case
    {
        juce::CommandID id;
        juce::String chooser;    // the chooser it opens (empty: none)
        juce::String alert;      // the alert it shows (empty: none)
        juce::String started;    // the end of xdg-open's argument (empty: nothing started)
    };

    // The analyze and export commands all meet an empty workspace here, so each answers with its
    // alert; the about text is matched only by its start, the version and revision line.
    const std::vector<Case> cases {
        { openGroups,      "Choose a file to open...",   {}, {} },
        { importTracks,    "Select files to import...",  {}, {} },
        { importFolders,   "Select folders to import...", {}, {} },
        { importFromTBG,   "Select files to import...",  {}, {} },
        { analyzeGroup,    {}, "There are no groups to analyze.", {} },
        { analyzeAllGroups, {}, "There are no groups to analyze.", {} },
        { exportTrack,     {}, "There are no groups to export.", {} },
        { exportGroup,     {}, "There are no groups to export.", {} },
        { exportAllGroups, {}, "There are no groups to export.", {} },
        { quickStartGuide, {}, {}, "tamberonQuickStartGuide.pdf" },
        { documentation,   {}, {}, "tamberonManual.pdf" },
        { onlineHelp,      {}, {}, "tamberonHelp.html#contact" },
        { about,           {}, "\n Version: 2.1.0 (rev. " + TamberonCommandHandlers::getRevision() + ")", {} },
    };

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    RecordingStarter starter;
    // Commands that start programs go to the recording starter, which keeps each as a list of
    // arguments instead of launching anything.
    content.getCommandHandlers().setStarter (starter.get());

    for (auto& c : cases)
    {
        // Cleared per case so each check sees only what this one command caused.
        dialogs.chooserTitles.clear();
        dialogs.questions.clear();
        starter.commands.clear();

        // The second argument false runs the command synchronously, so its dialogs are recorded
        // before the checks below.
        EXPECT_TRUE (content.getCommandManager().invokeDirectly (c.id, false)) << c.id;

        // An empty chooser title means no chooser at all: it is compared against an empty array,
        // not an array holding an empty string.
        EXPECT_EQ (dialogs.chooserTitles, c.chooser.isEmpty() ? juce::StringArray() : juce::StringArray (c.chooser)) << c.id;
        ASSERT_EQ (dialogs.questions.size(), c.alert.isEmpty() ? 0u : 1u) << c.id;
        if (c.alert.isNotEmpty())
        {
            EXPECT_TRUE (dialogs.questions[0].message.startsWith (c.alert)) << c.id << ": " << dialogs.questions[0].message;
        }
        // E.g. quickStartGuide records one command of two arguments: xdg-open and a path ending in
        // tamberonQuickStartGuide.pdf.
        ASSERT_EQ (starter.commands.size(), c.started.isEmpty() ? 0u : 1u) << c.id;
        if (c.started.isNotEmpty())
        {
            EXPECT_EQ (starter.commands[0].size(), 2) << c.id;
            EXPECT_EQ (starter.commands[0][0], "xdg-open") << c.id;
            EXPECT_TRUE (starter.commands[0][1].endsWith (c.started)) << c.id << ": " << starter.commands[0][1];
        }
    }

    // An ID with no handler is refused: invokeDirectly returns false.
    EXPECT_FALSE (content.getCommandManager().invokeDirectly (12345, false));
}

TEST_F (MainComponentCommands, TheSaveItemsAreDisabledWithNoGroupAndTheirKeysAgreeWithTheMenu)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& manager = content.getCommandManager();

    // Whether each item of the File and Analyze menus is enabled, by command.
    auto enabledItems = [&content]
    {
        // Maps item ID to enabled state; an item in both menus would keep the later menu's state.
        std::map<int, bool> enabled;
        for (int menu : { 0, 2 })
        {
            const auto popup = content.getMenuForIndex (menu, {});
            // Item ID 0 marks separators and headers, which are not commands, so they are left
            // out.
            for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
                if (it.getItem().itemID != 0)
                    enabled[it.getItem().itemID] = it.getItem().isEnabled;
        }
        return enabled;
    };

    // The keys as the window hands them over: Ctrl+S, Ctrl+Shift+S and Ctrl+Shift+P.
    auto press = [&] (juce::KeyPress key) { return manager.getKeyMappings()->keyPressed (key, &content); };
    // The third argument is the text character, 0 here, so the mapping is matched by key code and
    // modifiers alone.
    const juce::KeyPress ctrlS ('s', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress ctrlShiftS ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlShiftP ('p', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

    // Two passes in this order: the group added in the second pass is the only one, so the first
    // pass sees an empty workspace.
    for (const bool withGroup : { false, true })
    {
        SCOPED_TRACE (withGroup ? "a group open" : "no group");

        if (withGroup)
            content.getWorkspace().addEmptyGroup (true, true);

        auto enabled = enabledItems();
        for (auto id : { saveGroup, saveGroupAs, saveAllGroups })
        {
            // count() is checked first because operator[] below would silently insert false for a
            // missing item.
            ASSERT_EQ (enabled.count (id), 1u) << id;
            EXPECT_EQ (enabled[id], withGroup) << id;
            // The command agrees with the menu: with no group it is refused, with one it runs.
            EXPECT_EQ (manager.invokeDirectly (id, false), withGroup) << id;
        }

        // Analysing stays enabled: it says why when there is nothing to analyse.
        EXPECT_TRUE (enabled[analyzeGroup]);
        EXPECT_TRUE (enabled[analyzeAllGroups]);

        // The keys do what the items do: nothing without a group, the chooser with one.
        dialogs.chooserTitles.clear();
        dialogs.questions.clear();
        // A key of a disabled command is passed on (JUCE beeps) rather than used.
        EXPECT_EQ (press (ctrlS), withGroup);
        EXPECT_EQ (press (ctrlShiftS), withGroup);
        // With a group, each of the two save keys opens one chooser: two titles in all.
        EXPECT_EQ (dialogs.chooserTitles.size(), withGroup ? 2 : 0);
        EXPECT_TRUE (dialogs.questions.empty());

        // The analyze key is used in both passes, since the command stays enabled; only its
        // message differs.
        EXPECT_TRUE (press (ctrlShiftP));
        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (dialogs.questions[0].message, withGroup ? "Group has no close microphones to analyze."
                                                           : "There are no groups to analyze.");
        // Neither refusal starts an analysis worker.
        EXPECT_TRUE (dialogs.workerTitles.isEmpty());
    }
}

// The buttons are clicked by calling the handler directly, not through the mouse.
TEST_F (MainComponentCommands, TheFooterButtonsOpenTheHelpPageAndTheExportButtonExports)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    RecordingStarter starter;
    content.getCommandHandlers().setStarter (starter.get());

    content.buttonClicked (&button (content, "siteButton"));
    content.buttonClicked (&button (content, "storeButton"));
    // The two footer buttons open the same help page at different anchors, contact and product.
    ASSERT_EQ (starter.commands.size(), 2u);
    EXPECT_TRUE (starter.commands[0][1].endsWith ("tamberonHelp.html#contact")) << starter.commands[0][1];
    EXPECT_TRUE (starter.commands[1][1].endsWith ("tamberonHelp.html#product")) << starter.commands[1][1];

    // The export button goes the way of the export commands: in an empty workspace it only says
    // why.
    content.buttonClicked (&button (content, "exportButton"));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "There are no groups to export.");
}

TEST_F (MainComponentCommands, ImportFromAGroupFileCopiesThePickedTracksAfterTheDialog)
{
    const auto file = folder.getChildFile ("drums.tbg");
    // Three tracks: kick, snare and other, in that order.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::other } }));

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    // The picker ticks the second and third tracks and returns 1; those two tracks are what the
    // import copies.
    content.getCommandHandlers().setTrackPicker ([] (juce::WeakReference<Group>, juce::Array<bool>& selection)
    {
        selection = { false, true, true };
        return 1;
    });

    // One list of files for each chooser the command opens.
    dialogs.filesToOpen = { { file } };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (importFromTBG, false));

    auto& workspace = content.getWorkspace();
    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    EXPECT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 0);   // copied on a later turn of the loop

    // Runs the queued messages, where the copy happens: the track count goes from 0 to 2.
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 2);
}

TEST_F (MainComponentCommands, SaveFromTheMenuAsksForANameOnceAndThenSavesInPlace)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    GroupTestSupport::importTrack (*group, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);

    const auto target = folder.getChildFile ("take.tbg");
    // The single chooser is answered with this file; the group takes it as its filename.
    dialogs.filesToSave = { target };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (saveGroup, false));
    EXPECT_EQ (juce::File (group->getFilename()), target);

    // The second save uses the filename already set, so the chooser count stays at 1.
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (saveGroup, false));
    EXPECT_EQ (dialogs.chooserTitles.size(), 1);
    // Saving the selected project directly succeeds as well, now that the group has a file.
    EXPECT_TRUE (content.internalSaveSelectedProject());
}

TEST_F (MainComponentCommands, NewGroupAddsAnEmptySelectedGroupEachTime)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    // Round n adds group n at index n - 1 and selects it, with no track, a random name and no
    // dialog.
    for (int n = 1; n <= 2; ++n)
    {
        EXPECT_TRUE (content.getCommandManager().invokeDirectly (newGroup, false));
        ASSERT_EQ (workspace.getNumberOfGroups(), n);
        auto group = workspace.getGroup (n - 1);
        EXPECT_EQ (workspace.getSelectedGroup(), group);
        EXPECT_EQ (group->getNumberOfTracks(), 0);
        EXPECT_TRUE (group->isNameRandom());
        EXPECT_TRUE (group->isAccepted());
    }

    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
}

TEST_F (MainComponentCommands, AnalyseStopsPlaybackThenRunsTheGate)
{
    struct Case
    {
        const char* name;
        std::vector<WorkspaceFixture::TrackSpec> tracks;
        bool playing;
        bool firstAnalysis;      // the tips come first; they are answered "RETURN"
        bool byProcessButton;    // else the command
        juce::String refusal;    // empty: the analysis worker runs
    };

    // Only the case without close microphones is refused by the gate; the tips case stops at the
    // tips, and the three others reach the worker.
    const std::vector<Case> cases {
        { "close microphones", { { DrumType::other }, { DrumType::kick } }, false, false, false, {} },
        { "close microphones, playing", { { DrumType::other }, { DrumType::kick } }, true, false, false, {} },
        { "process button", { { DrumType::other }, { DrumType::kick } }, false, false, true, {} },
        { "no close microphones, playing", { { DrumType::overhead }, { DrumType::other } }, true, false, false,
          "Group has no close microphones to analyze." },
        { "first analysis: the tips, RETURN", { { DrumType::kick } }, true, true, false, "" },
    };

    // A fresh dialog script and window per case, so playback, groups and answers from one case
    // cannot reach the next.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogs = ScriptedDialogs();
        MainAppWindow window (fakeAudio (dialogs));
        auto& content = window.getMainComponent();
        auto& workspace = content.getWorkspace();

        // With the ANALTIPS setting removed, the analysis shows the Quick Tips first.
        if (c.firstAnalysis)
            workspace.getConfigFile()->removeValue ("ANALTIPS");

        // No group: nothing is analysed, and the user is told why.
        EXPECT_TRUE (content.getCommandManager().invokeDirectly (analyzeGroup, false));
        EXPECT_TRUE (dialogs.workerTitles.isEmpty());
        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (dialogs.questions[0].message, "There are no groups to analyze.");
        dialogs.questions.clear();

        const auto file = folder.getChildFile ("Take.tbg");
        // The group is named Take, which gives the worker title "Analyzing Take".
        ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, c.tracks, "Take"));
        auto group = workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        group->setGroupHasChanged (true);

        if (c.playing)
        {
            // playStop starts playback, so the checks below can show that analysis stopped it.
            ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
            ASSERT_TRUE (content.getTransport().isPlaying());
        }

        dialogs.cancelWorkers = { true };   // the gate's decision is what is tested here
        dialogs.answers = { 0 };            // "RETURN" to the tips
        if (c.byProcessButton)
            content.buttonClicked (&button (content, "processButton"));
        else
            EXPECT_TRUE (content.getCommandManager().invokeDirectly (analyzeGroup, false));
        // Pending messages run so anything the command queued is done before the checks.
        TestSupport::dispatchPendingMessages();

        // Playback is stopped and the play button untoggled in every case, refusals and tips
        // included.
        EXPECT_FALSE (content.getTransport().isPlaying());
        EXPECT_FALSE (button (content, "playButton").getToggleState());

        // The worker runs only when nothing refused and no tips came first: the tips case,
        // answered RETURN, starts no worker.
        const bool runs = c.refusal.isEmpty() && ! c.firstAnalysis;
        EXPECT_EQ (dialogs.workerTitles, runs ? juce::StringArray ("Analyzing Take") : juce::StringArray());
        ASSERT_EQ (dialogs.questions.size(), runs ? 0u : 1u);
        if (c.firstAnalysis)
        {
            EXPECT_EQ (dialogs.questions[0].title, "Quick Tips");
        }
        else if (c.refusal.isNotEmpty())
        {
            EXPECT_EQ (dialogs.questions[0].message, c.refusal);
        }
        EXPECT_EQ (workspace.getSelectedGroup(), group);
        // Jobs still in the pool are removed, waiting up to 10 seconds without interrupting
        // running ones, before this case's window is destroyed.
        workspace.getThreadPool().removeAllJobs (false, 10000);
    }
}

TEST_F (MainComponentCommands, AnalyseAllRunsEveryQualifyingGroupSilentlyAndEndsOnTheLast)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    // Four groups; only First and Third qualify, Second lacking close microphones and Fourth
    // having a hi-hat without kick or snare.
    const std::vector<std::pair<const char*, std::vector<WorkspaceFixture::TrackSpec>>> groups {
        { "First", { { DrumType::other }, { DrumType::kick } } },
        { "Second", { { DrumType::overhead } } },   // no close microphones
        { "Third", { { DrumType::snare } } },
        { "Fourth", { { DrumType::hiHat } } },      // a hi-hat without kick or snare
    };

    for (auto& [name, tracks] : groups)
    {
        const auto file = folder.getChildFile (juce::String (name) + ".tbg");
        ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, tracks, name));
        auto group = workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        group->setGroupHasChanged (true);
    }

    // Playback runs before the command, so the check below shows that analyse-all stopped it.
    ASSERT_TRUE (content.getCommandManager().invokeDirectly (playStop, false));
    // One cancelled worker for each of the two qualifying groups.
    dialogs.cancelWorkers = { true, true };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (analyzeAllGroups, false));

    EXPECT_FALSE (content.getTransport().isPlaying());
    // Only the qualifying groups run, and the two skipped ones raise no question.
    EXPECT_EQ (dialogs.workerTitles, juce::StringArray ({ "Analyzing First", "Analyzing Third" }));
    EXPECT_TRUE (dialogs.questions.empty());
    // The selection ends on the last group, Fourth, though it was not analysed.
    EXPECT_EQ (workspace.getSelectedGroup(), workspace.getGroup (3));
}

TEST_F (MainComponentCommands, SettingsOpensTheSettingsDialogModally)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();

    // The defaults are the opposite of what is expected, so a dialog that is never seen fails the
    // checks.
    struct Seen
    {
        juce::String title;
        juce::Rectangle<int> content;
        bool nativeTitleBar = false, resizable = true;
        juce::Image snapshot;
    } seen;

    // Polls every 20 ms for the modal dialog; the command returns only after the dialog closes, so
    // the closer records what it saw and ends it.
    struct Closer : juce::Timer
    {
        Seen& seen;
        explicit Closer (Seen& s) : seen (s) { startTimer (20); }

        void timerCallback() override
        {
            auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
            // Until the dialog has gone modal, the timer keeps firing.
            if (dialog == nullptr)
                return;

            // Stopped first, so the dialog is recorded and closed only once.
            stopTimer();
            seen.title = dialog->getName();
            seen.nativeTitleBar = dialog->isUsingNativeTitleBar();
            seen.resizable = dialog->isResizable();
            if (auto* c = dialog->getContentComponent())
            {
                seen.content = c->getBounds();
                seen.snapshot = c->createComponentSnapshot (c->getLocalBounds());
            }
            dialog->exitModalState (0);
        }
    } closer (seen);

    EXPECT_TRUE (content.getCommandManager().invokeDirectly (settings, false));

    EXPECT_EQ (seen.title, "Settings");
    EXPECT_TRUE (seen.nativeTitleBar);
    EXPECT_FALSE (seen.resizable);
    EXPECT_EQ (seen.content.getWidth(), 448);
    EXPECT_GT (seen.content.getHeight(), 250);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);   // closed and gone
    ASSERT_TRUE (seen.snapshot.isValid());
    // The snapshot is kept as a screenshot named settings-from-command.
    EXPECT_TRUE (Screenshots::write (seen.snapshot, "settings-from-command"));
}

TEST_F (MainComponentCommands, CloseGroupAsksOnlyAboutUnsavedChanges)
{
    struct Case
    {
        const char* name;
        bool unsaved;
        std::deque<int> answers;   // 1 "Yes", 2 "No", 0 "Cancel"
        // Whether the group is closed, and whether its file was written.
        bool closed, written;
    };

    const std::vector<Case> cases {
        { "saved", false, {}, true, false },
        { "unsaved, Cancel", true, { 0 }, false, false },
        { "unsaved, No", true, { 2 }, true, false },
        { "unsaved, Yes", true, { 1 }, true, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogs = ScriptedDialogs();
        MainAppWindow window (fakeAudio (dialogs));
        auto& content = window.getMainComponent();
        auto& workspace = content.getWorkspace();

        // The kept group is added first, so it sits at index 0 whatever happens to the second.
        const auto kept = WorkspaceFixture::makeGroupFile (folder, "kept.tbg");
        const auto file = folder.getChildFile ("closed.tbg");
        ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick } }));
        ASSERT_NE (workspace.addGroup (kept.getFullPathName(), true), nullptr);
        auto group = workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        if (c.unsaved)
            WorkspaceFixture::markUnsaved (*group);
        // Contents before the command, compared afterwards to tell whether the file was written.
        const auto before = WorkspaceFixture::contentsOf (file);

        dialogs.answers = c.answers;
        EXPECT_TRUE (content.getCommandManager().invokeDirectly (closeSelectedGroup, false));

        ASSERT_EQ (dialogs.questions.size(), c.unsaved ? 1u : 0u);
        if (c.unsaved)
        {
            EXPECT_EQ (dialogs.questions[0].buttons, juce::StringArray ({ "Yes", "No", "Cancel" }));
        }
        // E.g. "unsaved, Cancel" leaves both groups and the file unchanged; "unsaved, Yes" closes
        // the group and writes its file.
        EXPECT_EQ (workspace.getNumberOfGroups(), c.closed ? 1 : 2);
        EXPECT_EQ (juce::File (workspace.getGroup (0)->getFilename()), kept);
        EXPECT_EQ (WorkspaceFixture::contentsOf (file) != before, c.written);
    }
}

TEST_F (MainComponentCommands, WarningsShowsTheCollectedWarningsAndRemembersTheSilencedKinds)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    using Kind = TamberonMessageBox::MessageType;

    // The dialog ticks the short-tracks kind, which silences it from then on.
    dialogs.kindsToTick = { TamberonMessageBox::shortTracks };

    // Two rounds collect the same two warnings, so the second shows what the tick in the first
    // silenced.
    for (int round = 0; round < 2; ++round)
    {
        TamberonMessageBox::setMessage ("Kick.wav is very short.", TamberonMessageBox::shortTracks);
        TamberonMessageBox::setMessage ("Snare.wav is missing.", TamberonMessageBox::missingFile);

        EXPECT_TRUE (content.getCommandManager().invokeDirectly (warnings, false));

        // One warnings dialog per round, recorded in order.
        ASSERT_EQ (dialogs.warningsShown.size(), (size_t) round + 1);
        // The ticked kind is silenced from then on; the others always show.
        const auto expected = round == 0 ? juce::Array<Kind> ({ TamberonMessageBox::missingFile, TamberonMessageBox::shortTracks })
                                         : juce::Array<Kind> ({ TamberonMessageBox::missingFile });
        EXPECT_EQ (dialogs.warningsShown.back(), expected) << round;
        EXPECT_TRUE (workspace.getSuppressedWarningTypes().contains (TamberonMessageBox::shortTracks));
        EXPECT_FALSE (workspace.getSuppressedWarningTypes().contains (TamberonMessageBox::missingFile));
        // Showing the warnings leaves no error waiting to be reported.
        EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
    }
}

TEST_F (MainComponentCommands, ImportFoldersLeavesOutEarlierExportsAndSaysWhich)
{
    // An earlier export beside its source is not another floor tom: the folder import leaves it out
    // and one line of the import's warning names it.
    const auto takes = folder.getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    // A mono, 24-bit WAV of 31 seconds at 44100 Hz; the export beside it is identical, so only the
    // name tells them apart.
    const auto floor = ImportTestSupport::writeSource (takes.getChildFile ("Floor.wav"), 44100, 31 * 44100, 1,
                                                       SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const auto exported = ImportTestSupport::writeSource (takes.getChildFile ("Floor_Processed.wav"), 44100, 31 * 44100, 1,
                                                          SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    dialogs.filesToOpen = { { takes } };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (importFolders, false));

    auto& workspace = content.getWorkspace();
    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    ASSERT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 1);
    // Only Floor.wav is imported; the earlier export is left out.
    EXPECT_EQ (workspace.getGroup (0)->getFilenameForTrack (0), floor.getFullPathName());

    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Warning");
    EXPECT_EQ (dialogs.questions[0].message, "Files exported earlier were not imported: " + exported.getFullPathName() + ".");
    // The left-out file is named in the question titled Warning, not among the collected warning
    // alerts.
    EXPECT_TRUE (dialogs.warningAlerts.empty());
}
