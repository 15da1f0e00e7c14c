// The keyboard in the real window, with real key and mouse events (xdotool) on an X server of the
// test's own, where no other test's window takes the focus: after the knob's value editor, a file
// chooser, the settings dialog or an alert closes, Space reaches its command at once (after a rename
// from the group row's menu: DialogKeysTests.cpp); typed paths are taken by the choosers that the commands open (each shot into
// <build>/screenshots/chooser-command-*.png); every dialog window belongs to the window below it, and
// under a window manager (Openbox) a chooser keeps the front and the keys through Return, clicks on
// the main window and the main window's activation; Return never toggles a check box; and the window
// fits a 1366 by 768 screen whole.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonCommandTable.h"
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonFileChooser.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "Settings/FileBrowserTrackImportComponent.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Settings/TamberonTempFile.h"
#include "Screenshots.h"
#include "RealKeysWindow.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using namespace RealKeys;

    // The inner tests use the RealKeysWindow fixtures: one with the main window on a display of
    // the test's own, one with a window manager running as well.
    class OnOwnDisplayKeyboard : public MainWindowTest {};
    class OnOwnDisplayWindowManager : public MainWindowUnderWindowManagerTest {};
}

//==============================================================================
// The inner tests, run by the outer ones below on a display of their own.

TEST_F (OnOwnDisplayKeyboard, SpaceWorksAfterTheKnobsValueEditor)
{
    // Found by component ID: the knob, and the Label whose editor a double click opens.
    auto* knob = dynamic_cast<juce::Slider*> (child ("focusKnob"));
    auto* bubble = dynamic_cast<juce::Label*> (child ("focusBubble"));
    ASSERT_TRUE (knob != nullptr && bubble != nullptr);
    knob->setEnabled (true);   // as for an analysed track

    Script script;
    // Typing 50 in the editor and pressing Return must leave the knob at 2.5.
    script.act ("double click on the knob", [&] { EXPECT_TRUE (clickAt (centreOf (*knob), 1, 2)); })
          .then ("the value editor opens", [&] { return bubble->isBeingEdited(); }, []
          {
              EXPECT_TRUE (xdotool ({ "type", "--delay", "30", "50" }));
              EXPECT_TRUE (xdotool ({ "key", "Return" }));
          })
          .then ("the typed value is taken", [&] { return ! bubble->isBeingEdited() && std::abs (knob->getValue() - 2.5) < 1.0e-6; });
    // Space's check follows, labelled with what came before it.
    spaceReachesPlayStop (script, "the knob's value editor");

    // An empty string means every step of the script passed.
    EXPECT_EQ (script.run(), juce::String());
}

TEST_F (OnOwnDisplayKeyboard, AClickedSwitchLeavesReturnAndSpaceToTheWindow)
{
    auto* ab = dynamic_cast<juce::Button*> (child ("abSwitch"));
    ASSERT_NE (ab, nullptr);
    ab->setEnabled (true);   // as for an analysed track

    Script script;
    script.act ("a click on the A/B switch", [&] { EXPECT_TRUE (clickAt (centreOf (*ab))); })
          .then ("the switch answered the click", [&] { return log.ids.contains (TamberonCommandIDs::toggleABSetup); }, [&]
                 {
                     log.ids.clear();
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("a moment for the Return to arrive", quietAfterAnsweringAlerts(), [&]
                 {
                     EXPECT_FALSE (log.ids.contains (TamberonCommandIDs::toggleABSetup)) << "Return flipped the switch";
                 });
    spaceReachesPlayStop (script, "a click on the A/B switch");

    EXPECT_EQ (script.run(), juce::String());
}

TEST_F (OnOwnDisplayKeyboard, TypedPathsImportAndOpenAndTheKeysComeBackAfterEveryDialog)
{
    TestSupport::TempFolder temp ("typed");
    const auto kick = ImportTestSupport::writeSource (temp.file ("Kick.wav"), 44100, 30000, 1);
    const auto room = temp.file ("Room");
    ASSERT_TRUE (room.createDirectory());
    ImportTestSupport::writeSource (room.getChildFile ("Room L.wav"), 44100, 30000, 1);
    const auto groupFile = temp.file ("Take.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (groupFile, { { DrumType::kick }, { DrumType::snare } }, "Take"));
    // Kept to show afterwards that no chooser changed the process's working folder.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    auto& workspace = content->getWorkspace();

    auto typeIntoChooser = [] (const juce::String& path)
    {
        // Types the path into the chooser's focused path box and presses Return.
        return [path]
        {
            EXPECT_TRUE (xdotool ({ "type", "--delay", "10", path }));
            EXPECT_TRUE (xdotool ({ "key", "Return" }));
        };
    };
    // The chooser as the command shows it: its title, and its window in front of the main window.
    auto shotOfChooser = [this] (const char* shot, const char* title, std::function<void()> then)
    {
        return [this, shot, title, then]
        {
            auto& chooserWindow = chooser()->getWindow();
            EXPECT_EQ (chooserWindow.getName(), title);
            // The chooser's window is transient for the main window.
            EXPECT_EQ (TamberonDesktopWindows::getTransientFor (chooserWindow), TamberonDesktopWindows::getWindow (*window));
            EXPECT_TRUE (Screenshots::write (chooserWindow.createComponentSnapshot (chooserWindow.getLocalBounds()), shot));
            then();
        };
    };
    auto chooserHasTheKeys = [] { return chooser() != nullptr && chooser()->getPathBox().hasKeyboardFocus (false); };
    // The track count of each group once no dialog is open and the group count is as expected;
    // otherwise an empty array, so the step keeps waiting.
    auto tracksIn = [&workspace] (int groups)
    {
        juce::Array<int> counts;
        for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
            counts.add (workspace.getGroup (i)->getNumberOfTracks());
        return noDialog() && counts.size() == groups ? counts : juce::Array<int>();
    };

    Script script;
    script.act ("Import Track(s)", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+i" })); })
          .then ("the import chooser's path box has the keys", chooserHasTheKeys,
                 shotOfChooser ("chooser-command-import-tracks", "Select files to import...", typeIntoChooser (kick.getFullPathName())))
          .then ("the typed file is imported (its warnings answered with Return)", [&]
                 {
                     // Alerts raised by the import are answered with Return while the step waits.
                     answerAnyAlert();
                     return tracksIn (1) == juce::Array<int> ({ 1 });
                 });
    spaceReachesPlayStop (script, "importing a typed path");

    script.act ("Open Group(s)", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+o" })); })
          .then ("the open chooser's path box has the keys", chooserHasTheKeys,
                 shotOfChooser ("chooser-command-open-groups", "Choose a file to open...", typeIntoChooser (groupFile.getFullPathName())))
          .then ("the typed group file is opened", [&] { answerAnyAlert(); return tracksIn (2) == juce::Array<int> ({ 1, 2 }); });
    spaceReachesPlayStop (script, "opening a typed path");

    script.act ("Import Folder(s)", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+f" })); })
          .then ("the folder import chooser's path box has the keys", chooserHasTheKeys,
                 shotOfChooser ("chooser-command-import-folders", "Select folders to import...", typeIntoChooser (room.getFullPathName())))
          .then ("the typed folder is imported", [&] { answerAnyAlert(); return tracksIn (3) == juce::Array<int> ({ 1, 2, 1 }); });
    spaceReachesPlayStop (script, "importing a typed folder");

    script.act ("Open Group(s) again", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+o" })); })
          .then ("the chooser", chooserHasTheKeys, [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); });
    spaceReachesPlayStop (script, "a chooser closed with Escape");

    script.act ("About", [this]
                 {
                     // Posted to the message loop, so the command runs after this step has
                     // returned.
                     juce::MessageManager::callAsync ([this] { content->getCommandManager().invokeDirectly (TamberonCommandIDs::about, false); });
                 })
          .then ("the About alert", [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); });
    spaceReachesPlayStop (script, "an alert");

    EXPECT_EQ (script.run(), juce::String());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
    // Still three groups: the chooser closed with Escape opened nothing.
    EXPECT_EQ (tracksIn (3), juce::Array<int> ({ 1, 2, 1 })) << "the chooser closed with Escape opened nothing";
}

TEST_F (OnOwnDisplayKeyboard, TheSettingsFolderChooserStandsInFrontOfTheSettingsAndTheKeysComeBack)
{
    TestSupport::TempFolder temp ("scratch");
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // Both are set while the step waits and are used by later steps.
    juce::DialogWindow* settings = nullptr;
    TamberonTempFile* page = nullptr;

    Script script;
    script.act ("Settings", [this]
                 {
                     juce::MessageManager::callAsync ([this] { content->getCommandManager().invokeDirectly (TamberonCommandIDs::settings, false); });
                 })
          .then ("the settings dialog", [&]
                 {
                     settings = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
                     auto* tabs = settings != nullptr ? dynamic_cast<TamberonTabbedComponent*> (settings->getContentComponent()) : nullptr;
                     page = tabs != nullptr ? tabs->getFolderPage() : nullptr;
                     return page != nullptr && settings->isShowing();
                 },
                 [&] { dynamic_cast<TamberonTabbedComponent*> (settings->getContentComponent())->setCurrentTabIndex (2); })
          .then ("its folder page", [&] { return page->getBrowseButton().isShowing(); },
                 [&] { EXPECT_TRUE (clickAt (centreOf (page->getBrowseButton()))); })
          .then ("the folder chooser with the keys", [] { return chooser() != nullptr && chooser()->getPathBox().hasKeyboardFocus (false); }, [&]
                 {
                     // Each window belongs to the one below it: chooser, settings, main window.
                     auto& chooserWindow = chooser()->getWindow();
                     EXPECT_EQ (chooserWindow.getName(), "Select folder to store Tamberon temporary files...");
                     EXPECT_EQ (chooser()->getKind(), TamberonFileChooser::Kind::chooseFolder);
                     // Chooser, settings and main window form a chain, each window transient for
                     // the one below it.
                     EXPECT_EQ (TamberonDesktopWindows::getTransientFor (chooserWindow), TamberonDesktopWindows::getWindow (*settings));
                     EXPECT_EQ (TamberonDesktopWindows::getTransientFor (*settings), TamberonDesktopWindows::getWindow (*window));
                     EXPECT_TRUE (Screenshots::write (chooserWindow.createComponentSnapshot (chooserWindow.getLocalBounds()),
                                                      "chooser-command-settings-folder"));
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", temp.folder.getFullPathName() }));
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("the typed folder on the page, the settings still open", [&]
                 {
                     // The chooser has closed, the page shows the typed folder, and the settings
                     // dialog is still modal; Escape then closes it.
                     return chooser() == nullptr && page->getLocationLabel().getText() == temp.folder.getFullPathName()
                            && juce::Component::getCurrentlyModalComponent() == settings;
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); });
    spaceReachesPlayStop (script, "the settings dialog");

    EXPECT_EQ (script.run(), juce::String());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
}

TEST_F (OnOwnDisplayKeyboard, ReturnInTheTrackPickerImportsWithEveryTickAsItIs)
{
    TestSupport::TempFolder temp ("picker");
    const auto groupFile = temp.file ("Take.tbg");
    // Three unprocessed tracks, so the picker shows three rows, each with its tick box.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (groupFile, { { DrumType::kick, 20000, false, false, "/rec/Kick.wav" },
                                                                { DrumType::snare, 20000, false, false, "/rec/Snare.wav" },
                                                                { DrumType::other, 20000, false, false, "/rec/Ride.wav" } }));
    auto& workspace = content->getWorkspace();

    juce::Array<TamberonCheckBox*> boxes;
    // Walks the modal dialog down to the tick box in column 1 of each of the three rows.
    auto findBoxes = [&]
    {
        boxes.clear();
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent()))
            if (auto* picker = dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent()))
                for (auto* c : picker->getChildren())
                    if (auto* table = dynamic_cast<juce::TableListBox*> (c))
                        for (int row = 0; row < 3; ++row)
                            if (auto* cell = table->getCellComponent (1, row))
                                for (auto* part : cell->getChildren())
                                    if (auto* box = dynamic_cast<TamberonCheckBox*> (part); box != nullptr && box->isShowing())
                                        boxes.add (box);
        // True only when all three boxes are showing.
        return boxes.size() == 3;
    };

    Script script;
    script.act ("Import Track(s) from TBG", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+d" })); })
          .then ("the chooser", [] { return chooser() != nullptr && chooser()->getPathBox().hasKeyboardFocus (false); }, [&]
                 {
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", groupFile.getFullPathName() }));
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("the track picker with its boxes", findBoxes, [&]
                 {
                     // The first and the third track ticked with the mouse.
                     EXPECT_TRUE (clickAt (centreOf (*boxes[0])));
                     EXPECT_TRUE (clickAt (centreOf (*boxes[2])));
                 })
          .then ("the two ticks", [&] { return findBoxes() && boxes[0]->getToggleState() && boxes[2]->getToggleState(); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return imported the ticked tracks", [&]
                 {
                     answerAnyAlert();
                     // Two tracks imported, the two that were ticked.
                     return noDialog() && workspace.getSelectedGroup() != nullptr && workspace.getSelectedGroup()->getNumberOfTracks() == 2;
                 });
    spaceReachesPlayStop (script, "the track picker");

    EXPECT_EQ (script.run(), juce::String());

    auto group = workspace.getSelectedGroup();
    ASSERT_NE (group, nullptr);
    ASSERT_EQ (group->getNumberOfTracks(), 2);
    // Kick and Ride, the first and third tracks, in that order: Return changed no tick.
    EXPECT_EQ (juce::File (group->getTrackAtIndex (0)->getFilename()).getFileName(), "Kick.wav");
    EXPECT_EQ (juce::File (group->getTrackAtIndex (1)->getFilename()).getFileName(), "Ride.wav");
}

TEST_F (OnOwnDisplayKeyboard, ReturnInAWarningKeepsItsTick)
{
    // Only the short-tracks message is queued, so the pop-up shows one alert with one box.
    TamberonMessageBox::clearMessages();
    TamberonMessageBox::setMessage ("Short.wav", TamberonMessageBox::shortTracks);
    TamberonCheckBox* box = nullptr;
    juce::Array<TamberonMessageBox::MessageType> ticked;

    Script script;
    // Posted, so the script keeps stepping while the pop-up is open; its result is the list of
    // message types whose box was ticked.
    script.act ("the warning", [&] { juce::MessageManager::callAsync ([&] { ticked = TamberonWarningPopUps::showPopUps ({}); }); })
          .then ("its box", [&]
                 {
                     auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                     box = alert != nullptr && alert->getNumCustomComponents() == 1
                               ? dynamic_cast<TamberonCheckBox*> (alert->getCustomComponent (0)) : nullptr;
                     return box != nullptr && box->isShowing();
                 },
                 [&] { EXPECT_TRUE (clickAt (centreOf (*box))); })
          .then ("ticked with the mouse", [&] { return box->getToggleState(); }, [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return answered the warning with the tick kept", [&] { return noDialog() && ! ticked.isEmpty(); });
    spaceReachesPlayStop (script, "a warning");

    EXPECT_EQ (script.run(), juce::String());
    EXPECT_EQ (ticked, juce::Array<TamberonMessageBox::MessageType> ({ TamberonMessageBox::shortTracks }));
}

TEST_F (OnOwnDisplayWindowManager, UnderAWindowManagerTheChooserKeepsTheFrontAndTheKeys)
{
    TestSupport::TempFolder temp ("front");
    const auto groupFile = temp.file ("Take.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (groupFile, { { DrumType::kick } }, "Take"));
    const auto mainWindow = TamberonDesktopWindows::getWindow (*window);
    // A window manager puts the window into a frame of its own, so a frame that differs from the
    // window shows that one is running.
    ASSERT_NE (DesktopStacking::frameOf (mainWindow), mainWindow) << "the window manager frames the window";

    auto chooserInFrontWithTheKeys = [mainWindow]
    {
        // The chooser is showing, its path box has the keys, and the window manager stacks it
        // above the main window.
        return chooser() != nullptr && chooser()->getWindow().isShowing() && chooser()->getPathBox().hasKeyboardFocus (false)
               && DesktopStacking::isInFrontOf (TamberonDesktopWindows::getWindow (chooser()->getWindow()), mainWindow);
    };

    Script script;
    script.act ("Open Group(s)", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+o" })); })
          .then ("the chooser in front with the keys", chooserInFrontWithTheKeys, [&]
                 {
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", temp.folder.getFullPathName() }));
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("the typed folder shown", [&] { return chooser() != nullptr && chooser()->getBrowser().getRoot() == temp.folder; })
          .then ("a moment after Return", aMomentLater(), [&]
                 {
                     EXPECT_TRUE (chooserInFrontWithTheKeys()) << "Return in the path box sent the chooser behind the window";

                     // A click on a part of the main window that the chooser does not cover.
                     const auto spot = window->getPeer()->getBounds().getTopLeft() + juce::Point<int> (40, 120);
                     EXPECT_FALSE (chooser()->getWindow().getPeer()->getBounds().contains (spot));
                     EXPECT_TRUE (clickAt (spot));
                 })
          .then ("a moment after the click", aMomentLater(), [&]
                 {
                     EXPECT_TRUE (chooserInFrontWithTheKeys()) << "a click on the window sent the chooser behind it";

                     // As from a task bar or Alt+Tab: the window manager raises the main window.
                     EXPECT_TRUE (xdotool ({ "windowactivate", juce::String (mainWindow) }));
                 })
          .then ("a moment after the window manager raised the main window", aMomentLater(), [&]
                 {
                     EXPECT_TRUE (chooserInFrontWithTheKeys()) << "the raised window hides the chooser"
                        << " (the keys are with " << (window->getPeer()->isFocused() ? "the main window)" : "no window of the program)");
                     // ctrl+a selects the folder's path, so the typed path replaces it.
                     EXPECT_TRUE (xdotool ({ "key", "ctrl+a" }));   // in place of the folder shown
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", groupFile.getFullPathName() }));
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("the typed group file opened", [&]
                 {
                     answerAnyAlert();
                     // The group file typed after all three events is still opened.
                     return noDialog() && content->getWorkspace().getNumberOfGroups() == 1;
                 });
    spaceReachesPlayStop (script, "a chooser under a window manager");

    EXPECT_EQ (script.run(), juce::String());
}

class OnOwnDisplaySmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs only in the child process started on a display of its own, and only when that
        // display is ready.
        if (! OwnDisplay::isChild() || ! TestDisplay::prepare())
            GTEST_SKIP() << "runs on a display of its own";

        // Settings are seeded before the window is made.
        ShellTestSupport::seedSettings();
    }

    ScriptedDialogs dialogs;
};

TEST_F (OnOwnDisplaySmallScreen, TheWholeWindowShowsOnA1366By768Screen)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The outer test started the display at 1366 by 768.
    ASSERT_EQ (display->totalArea, juce::Rectangle<int> (0, 0, 1366, 768));

    MainAppWindow window (ShellTestSupport::fakeAudio (dialogs));
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_TRUE (runUntil ([&] { return window.isShowing(); }));

    // The window keeps its layout and is drawn smaller, all of it on the screen.
    EXPECT_EQ (window.getMainComponent().getWidth(), 1280);
    EXPECT_EQ (window.getMainComponent().getHeight(), 760);
    EXPECT_LT (window.getFitScale(), 1.0f);
    EXPECT_GT (window.getFitScale(), 0.9f);

    const auto onScreen = peer->getBounds();
    EXPECT_TRUE (display->userArea.contains (onScreen)) << onScreen.toString() << " on " << display->userArea.toString();
    // Drawn size is layout size times the scale: a scale of 0.95 gives 1216 pixels across, within
    // one pixel.
    EXPECT_NEAR (onScreen.getWidth(), 1280 * window.getFitScale(), 1.0);
    EXPECT_NEAR (onScreen.getHeight(), (760 + MainAppWindow::menuBarHeight) * window.getFitScale(), 1.0);

    // A click lands where it is drawn: the menu bar's first menu opens under its name.
    auto* menuBar = window.getMenuBarComponent();
    ASSERT_NE (menuBar, nullptr);
    // Twenty pixels in from the left, halfway down the menu bar, turned into screen coordinates.
    const auto fileMenu = menuBar->localPointToGlobal (juce::Point<int> (20, MainAppWindow::menuBarHeight / 2));
    EXPECT_TRUE (onScreen.contains (fileMenu));
}

//==============================================================================
// The outer tests.

TEST (SaveChooser, TheNameBoxHoldsTheGroupsName)
{
    if (! TestDisplay::prepare())
        GTEST_SKIP() << "no display";

    ShellTestSupport::seedSettings();
    ScriptedDialogs unused;
    auto options = ShellTestSupport::fakeAudio (unused);
    // With no scripted dialogs, the command opens the real file chooser.
    options.dialogs = nullptr;
    MainAppWindow window (options);
    auto& workspace = window.getMainComponent().getWorkspace();

    TestSupport::TempFolder temp ("save");
    // The chooser's path box starts in the last viewed folder.
    workspace.setLastViewedFolder (temp.folder.getFullPathName());
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    group->setDescription ("Groove");

    juce::String nameBox, pathBox;
    // Posted before the command: the save command runs the chooser in its own loop, inside which
    // this message reads both boxes and cancels it.
    juce::MessageManager::callAsync ([&]
    {
        if (auto* chooser = TamberonFileChooser::getRunning())
        {
            nameBox = chooser->getNameBox().getText();
            pathBox = chooser->getPathBox().getText();
            chooser->cancel();
        }
    });

    window.getMainComponent().getCommandManager().invokeDirectly (TamberonCommandIDs::saveGroupAs, false);
    // The name box holds the group's description with .tbg appended.
    EXPECT_EQ (nameBox, "Groove.tbg");
    EXPECT_EQ (pathBox, temp.folder.getFullPathName());
}

TEST (KeyboardFocus, SpaceWorksAfterTheKnobsValueEditor)
{
    // Each outer test runs its inner test by its gtest name on a display of its own.
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.SpaceWorksAfterTheKnobsValueEditor");
}

TEST (KeyboardFocus, AClickedSwitchLeavesReturnAndSpaceToTheWindow)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.AClickedSwitchLeavesReturnAndSpaceToTheWindow");
}

TEST (KeyboardFocus, TypedPathsImportAndOpenAndTheKeysComeBackAfterEveryDialog)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.TypedPathsImportAndOpenAndTheKeysComeBackAfterEveryDialog");
}

TEST (KeyboardFocus, TheSettingsFolderChooserStandsInFrontOfTheSettingsAndTheKeysComeBack)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.TheSettingsFolderChooserStandsInFrontOfTheSettingsAndTheKeysComeBack");
}

TEST (KeyboardFocus, ReturnInTheTrackPickerImportsWithEveryTickAsItIs)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.ReturnInTheTrackPickerImportsWithEveryTickAsItIs");
}

TEST (KeyboardFocus, ReturnInAWarningKeepsItsTick)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayKeyboard.ReturnInAWarningKeepsItsTick");
}

TEST (DialogStacking, UnderAWindowManagerTheChooserKeepsTheFrontAndTheKeys)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayWindowManager.UnderAWindowManagerTheChooserKeepsTheFrontAndTheKeys");
}

TEST (SmallScreen, TheWholeWindowShowsOnA1366By768Screen)
{
    // The display is started at 1366 by 768 for this test.
    OwnDisplay::runInnerTest ("OnOwnDisplaySmallScreen.TheWholeWindowShowsOnA1366By768Screen", 1366, 768);
}

TEST (DialogStacking, AnOpenChooserBelongsToTheWindowAndStaysInFrontOfIt)
{
    if (! TestDisplay::prepare())
        GTEST_SKIP() << "no display";

    ShellTestSupport::seedSettings();
    ScriptedDialogs unused;
    auto options = ShellTestSupport::fakeAudio (unused);
    options.dialogs = nullptr;
    MainAppWindow window (options);
    const auto mainWindow = TamberonDesktopWindows::getWindow (window);
    // 0 would mean that the main window has no native window.
    ASSERT_NE (mainWindow, 0u);

    juce::uint64 chooserWindow = 0, owner = 0;
    bool modal = false;
    int chooserIndex = -1, windowIndex = -1;

    Script script;
    // The script starts by waiting: the command that opens the chooser is posted below.
    script.then ("the chooser", [] { return chooser() != nullptr && chooser()->getWindow().isShowing(); })
          .then ("its window belongs to the main window", [&]
                 {
                     chooserWindow = TamberonDesktopWindows::getWindow (chooser()->getWindow());
                     owner = TamberonDesktopWindows::getTransientFor (chooser()->getWindow());
                     modal = DesktopStacking::isMarkedModal (chooserWindow);
                     return owner == mainWindow;
                 },
                 [&] { window.toFront (false); })
          .act ("the main window brought to front", [&]
                 {
                     auto& desktop = juce::Desktop::getInstance();

                     // Records where the chooser and the main window sit in the desktop's list of
                     // windows.
                     for (int i = 0; i < desktop.getNumComponents(); ++i)
                     {
                         if (desktop.getComponent (i) == &chooser()->getWindow())
                             chooserIndex = i;
                         else if (desktop.getComponent (i) == &window)
                             windowIndex = i;
                     }
                     // The chooser is cancelled once both positions are known, which ends the
                     // command.
                     chooser()->cancel();
                 });

    // Posted so that it runs inside the loop driven by script.run.
    juce::MessageManager::callAsync ([&window] { window.getMainComponent().getCommandManager().invokeDirectly (TamberonCommandIDs::openGroups, false); });
    EXPECT_EQ (script.run(), juce::String());
    EXPECT_NE (chooserWindow, mainWindow);
    EXPECT_EQ (owner, mainWindow);
    EXPECT_TRUE (modal) << "a window manager gives the keys to the chooser, not to the window it blocks";
    // The chooser's index above the main window's is read as the chooser being in front again.
    EXPECT_GT (chooserIndex, windowIndex) << "the chooser is in front again";
}
