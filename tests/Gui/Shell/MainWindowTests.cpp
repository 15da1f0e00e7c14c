// The main window in a real window: fixed size with the menu bar inside, the menus, the command
// layer, the posted command messages and the scratch folder clean-up on making and destroying.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "Lists/FileBrowserGroupComponent.h"
#include "Drums/DrumType.h"
#include "Util/TamberonPaths.h"
#include "PendingMessages.h"
#include "ShellTestSupport.h"
#include "SyntheticMouse.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    /** Records the commands that the manager invokes, in order. */
    struct InvocationLog : public juce::ApplicationCommandManagerListener
    {
        // Called once per command the manager invokes, so appending keeps both the order and any
        // repeats for a test to compare against an exact sequence.
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
        {
            ids.add (info.commandID);
        }
        // A listener must override this as well; the tests only record invocations, so a change to
        // the command list is ignored.
        void applicationCommandListChanged() override {}

        // Command IDs in the order they were invoked; tests clear it between cases.
        juce::Array<int> ids;
    };

    // One top-level menu item, reduced to the fields the menu tests compare.
    struct MenuEntry
    {
        int id;
        juce::String text;
        juce::String key;   // the first key of a command item, as the menu shows it
        bool isSeparator, hasSubMenu;
    };

    // JUCE's item iterator is not recursive by default, so only the menu's own level is listed and
    // a submenu appears as a single entry with hasSubMenu set.
    std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> result;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            juce::String key;
            // Only command items carry a manager, so plain items and separators keep an empty key.
            // When a command has no key, index 0 of the empty juce::Array yields a default
            // KeyPress, and the tests expect the menu text "" for such commands.
            if (item.commandManager != nullptr)
                key = item.commandManager->getKeyMappings()->getKeyPressesAssignedToCommand (item.itemID)[0].getTextDescription();
            // The values follow MenuEntry's field order: id, text, key, isSeparator, hasSubMenu.
            result.push_back ({ item.itemID, item.text, key, item.isSeparator, item.subMenu != nullptr });
        }
        return result;
    }

    class MainWindow : public ::testing::Test
    {
    protected:
        // Skips the test when no display can be prepared, because each test here opens a real
        // window; settings are then seeded before the test body builds one.
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            ShellTestSupport::seedSettings();
        }

        // Declared in the fixture so it lives as long as any window built from options() in the
        // test body.
        ScriptedDialogs dialogs;
        // Builds a fresh set of window options on every call, each passing the fixture's dialogs.
        TamberonMainComponent::Options options() { return ShellTestSupport::fakeAudio (dialogs); }
    };
}

TEST_F (MainWindow, ContentIsFixedAt1280By760WithTheMenuBarAbove)
{
    MainAppWindow window (options());
    auto& content = window.getMainComponent();

    EXPECT_EQ (content.getWidth(), 1280);
    EXPECT_EQ (content.getHeight(), 760);
    EXPECT_EQ (window.getMenuBarComponent()->getHeight(), MainAppWindow::menuBarHeight);
    // The content's top equals the bar's bottom, so there is no gap or overlap; with the bar's
    // height, the window height works out to 760 plus menuBarHeight.
    EXPECT_EQ (content.getY(), window.getMenuBarComponent()->getBottom());
    EXPECT_EQ (window.getHeight(), 760 + MainAppWindow::menuBarHeight);
    EXPECT_EQ (window.getWidth(), 1280);
    EXPECT_FALSE (window.isResizable());
    EXPECT_EQ (window.getName(), "tamberon");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    // Masks the style flags down to the maximise bit, which must be clear.
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMaximiseButton, 0);
}

TEST_F (MainWindow, ARowMenuDrawnInTheWindowStaysOpenWhenTheWindowComesToTheFront)
{
    MainAppWindow window (options());
    auto& content = window.getMainComponent();
    // The group list only gets its row once the workspace's pending messages are dispatched, so
    // that happens before the cell is looked up.
    ASSERT_NE (content.getWorkspace().addEmptyGroup (true, true), nullptr);
    content.getWorkspace().dispatchPendingMessages();

    auto* groupList = dynamic_cast<FileBrowserGroupComponent*> (content.findChildWithID ("groupList"));
    ASSERT_NE (groupList, nullptr);
    // Column 1, row 0 is the first group's row component.
    auto* row = groupList->getTable().getCellComponent (1, 0);
    ASSERT_NE (row, nullptr);

    // A synthetic right-button press at the row's centre opens its menu, which then becomes the
    // currently modal component.
    row->mouseDown (SyntheticMouse::event (*row, row->getLocalBounds().getCentre().toFloat(), SyntheticMouse::right()));
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->getTopLevelComponent(), &window) << "the row menu is drawn inside the window";

    // What the framework does with every button press on the window: the menu inside it blocks the
    // window, and bringing the blocking menu forward raises the window once more.
    window.toFront (true);
    window.toFront (false);

    // After both raises, the same menu must still be the modal component and still on screen.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), menu);
    EXPECT_TRUE (menu->isShowing());
    juce::PopupMenu::dismissAllActiveMenus();
    // Runs the message loop until no modal component is left, so the window is not destroyed with
    // the menu still open.
    EXPECT_TRUE (TestSupport::runLoopUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
}

TEST_F (MainWindow, MakingAndDestroyingTheWindowEmptiesTheScratchFolderOfThisProgramsFiles)
{
    auto scratch = TamberonPaths::getScratchFolder();
    ASSERT_TRUE (scratch.createDirectory());
    // A group file holding one kick track, left in the scratch folder before any window exists.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (scratch.getChildFile ("abcdefghijkl"), { { DrumType::kick } }));
    ASSERT_TRUE (scratch.getChildFile ("bcdefghijklm").create());   // a new group's empty file
    ASSERT_TRUE (scratch.getChildFile ("AudioDeviceSetup.config").replaceWithText ("<DEVICESETUP/>"));
    ASSERT_TRUE (scratch.getChildFile ("mnopqrstuvwx").replaceWithText ("the user's own file"));

    {
        // Building the window sweeps the scratch folder, so the checks below run right after
        // construction.
        MainAppWindow window (options());

        // The group an earlier run left unsaved is listed again, on its file; the empty file goes.
        EXPECT_TRUE (scratch.getChildFile ("abcdefghijkl").existsAsFile());
        EXPECT_FALSE (scratch.getChildFile ("bcdefghijklm").exists());
        EXPECT_TRUE (scratch.getChildFile ("AudioDeviceSetup.config").existsAsFile());
        auto& workspace = window.getMainComponent().getWorkspace();
        // The leftover group is reopened as the only group, on its scratch file, and keeps a
        // random name.
        ASSERT_EQ (workspace.getNumberOfGroups(), 1);
        EXPECT_EQ (workspace.getGroup (0)->getFilename(), scratch.getChildFile ("abcdefghijkl").getFullPathName());
        EXPECT_TRUE (workspace.getGroup (0)->isNameRandom());

        // This run's scratch file (a new group's) goes when the window does.
        auto group = window.getMainComponent().getWorkspace().addEmptyGroup (true, true);
        ASSERT_NE (group, nullptr);
        // Writing text into the new group's file means the sweep on destruction must delete a file
        // that holds content, not only an empty one.
        const juce::File groupFile (group->getFilename());
        ASSERT_TRUE (groupFile.isAChildOf (scratch));
        ASSERT_TRUE (groupFile.replaceWithText ("half written"));
    }

    // Once the window is gone, the device configuration and the file of another name must still
    // exist.
    for (auto* name : { "AudioDeviceSetup.config", "mnopqrstuvwx" })
        EXPECT_TRUE (scratch.getChildFile (name).existsAsFile()) << name;

    juce::StringArray left;
    // Lists top-level files only and skips hidden ones, so hidden entries are left out of the
    // comparison.
    for (const auto& entry : juce::RangedDirectoryIterator (scratch, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        left.add (entry.getFile().getFileName());
    // The sort is case sensitive, so the order does not depend on the directory: "A" comes before
    // "i", which comes before "m".
    left.sort (false);
    // Besides the two kept files, only instance.lock may remain.
    EXPECT_EQ (left, juce::StringArray ({ "AudioDeviceSetup.config", "instance.lock", "mnopqrstuvwx" }));
}

TEST_F (MainWindow, AScratchFolderOwnedByAnotherInstanceIsLeftAlone)
{
    auto scratch = TamberonPaths::getScratchFolder();
    // Taking the folder's lock first, as another running instance would, must make the window
    // leave the folder's files untouched.
    TamberonScratchFolder::Lock otherInstance (scratch);
    ASSERT_TRUE (otherInstance.tryAcquire());
    const auto live = scratch.getChildFile ("abcdefghijkl");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (live, { { DrumType::kick } }));

    {
        MainAppWindow window (options());
        // The file survives while the window is open and again after it is destroyed.
        EXPECT_TRUE (live.existsAsFile());
    }

    EXPECT_TRUE (live.existsAsFile());
}

TEST_F (MainWindow, MenusHoldTheirCommandsInOrderWithNamesAndKeys)
{
    MainAppWindow window (options());
    auto& content = window.getMainComponent();

    EXPECT_EQ (content.getMenuBarNames(), juce::StringArray ({ "File", "Import", "Analyze", "Export", "Help" }));
    EXPECT_EQ (window.getMenuBarComponent() != nullptr, true);

    struct Expected { int id; const char* text; const char* key; };
    // Compares one menu, by index, against the expected entries. An entry with id 0 and empty text
    // stands for a separator, and only isSeparator is checked for it.
    auto check = [&] (int index, std::vector<Expected> expected)
    {
        auto actual = entries (content.getMenuForIndex (index, content.getMenuBarNames()[index]));
        // An ASSERT inside the lambda only returns from the lambda, so a size mismatch ends that
        // menu's comparison while the later checks still run.
        ASSERT_EQ (actual.size(), expected.size()) << "menu " << index;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            // "Recent Files" also has id 0 but carries text, so it falls through and is compared
            // on id 0, its text and an empty key.
            if (expected[i].id == 0 && juce::String (expected[i].text).isEmpty())
            {
                EXPECT_TRUE (actual[i].isSeparator) << "menu " << index << " entry " << i;
                continue;
            }

            EXPECT_EQ (actual[i].id, expected[i].id) << "menu " << index << " entry " << i;
            EXPECT_EQ (actual[i].text, expected[i].text);
            EXPECT_EQ (actual[i].key, expected[i].key) << actual[i].text;
        }
    };

    // Keys appear as the menu describes them, for example "ctrl + shift + S", which is built from
    // the first key assigned to each command.
    check (0, { { 16, "New Group", "ctrl + N" }, { 0, "", "" }, { 17, "Open Group(s)", "ctrl + O" },
                { 0, "Recent Files", "" }, { 0, "", "" }, { 18, "Save Group", "ctrl + S" },
                { 19, "Save Group as...", "ctrl + shift + S" }, { 20, "Save All Groups", "" }, { 0, "", "" },
                { 23, "Quit", "ctrl + Q" }, { 0, "", "" }, { 22, "Settings", "" } });
    check (1, { { 33, "Import Track(s)", "" }, { 34, "Import Folder(s)", "" }, { 35, "Import Track(s) from TBG", "" } });
    check (2, { { 49, "Analyze Group", "ctrl + P" }, { 50, "Analyze Group(s)", "ctrl + shift + P" } });
    check (3, { { 65, "Export Track", "" }, { 66, "Export Group", "" }, { 67, "Export All Groups", "ctrl + shift + X" } });
    check (4, { { 81, "QuickStartGuide", "" }, { 82, "Documentation", "" }, { 83, "Online Help", "" },
                { 0, "", "" }, { 84, "About", "" } });

    // Index 3 is "Recent Files", the one File item with a submenu.
    auto file = entries (content.getMenuForIndex (0, "File"));
    EXPECT_TRUE (file[3].hasSubMenu);

    // The extra menu reuses IDs 84 and 22, the same commands as "About" in Help and "Settings" in
    // File, with a separator between them.
    auto extras = entries (content.getAppleMenu());
    ASSERT_EQ (extras.size(), 3u);
    EXPECT_EQ (extras[0].id, 84);
    EXPECT_EQ (extras[0].text, "About");
    EXPECT_TRUE (extras[1].isSeparator);
    EXPECT_EQ (extras[2].id, 22);
    EXPECT_EQ (extras[2].text, "Settings");
}

TEST_F (MainWindow, ExtraKeysAreMappedBesideTheDefaults)
{
    MainAppWindow window (options());
    auto* keys = window.getMainComponent().getCommandManager().getKeyMappings();

    struct Case { juce::KeyPress key; int command; };
    // commandModifier matches the "ctrl" that the menu texts show for these keys.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Each key press must resolve to exactly the paired command ID.
    for (auto& c : { Case { juce::KeyPress (juce::KeyPress::spaceKey), 97 },
                     Case { juce::KeyPress ('w', ctrl, 0), 100 },
                     Case { juce::KeyPress (juce::KeyPress::escapeKey), 101 },
                     Case { juce::KeyPress ('x', ctrl | shift, 0), 67 },     // shared with 70: the first registered wins
                     Case { juce::KeyPress ('x', ctrl, 0), 69 },
                     Case { juce::KeyPress ('q', ctrl, 0), 23 } })
        EXPECT_EQ (keys->findCommandForKeyPress (c.key), c.command) << c.key.getTextDescription();

    // The command that loses the shared key still lists it among its own keys, so the mapping
    // exists even though findCommandForKeyPress returns 67.
    EXPECT_TRUE (keys->getKeyPressesAssignedToCommand (70).contains (juce::KeyPress ('x', ctrl | shift, 0)));
}

TEST_F (MainWindow, EachMenuEntryPostsAMessageThatInvokesItsPartnerOnceAfterTheLoopRuns)
{
    MainAppWindow window (options());
    auto& manager = window.getMainComponent().getCommandManager();
    InvocationLog log;
    // The listener is attached after the window is built, so commands invoked during construction
    // are not logged.
    manager.addListener (&log);

    struct Case { int menuEntry, partner; };

    // Each menu entry's partner ID is three higher: 33 to 36, 65 to 68, and so on.
    for (auto c : { Case { 33, 36 }, Case { 34, 37 }, Case { 35, 38 }, Case { 65, 68 }, Case { 66, 69 }, Case { 67, 70 } })
    {
        log.ids.clear();
        // At this point only the menu entry itself may appear in the log; its partner must not
        // have run yet.
        EXPECT_TRUE (manager.invokeDirectly (c.menuEntry, false));
        EXPECT_EQ (log.ids, juce::Array<int> ({ c.menuEntry })) << "the partner waits for the message loop";

        // Fails the test if the loop never invokes the partner within runLoopUntil's limit.
        ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return log.ids.contains (c.partner); })) << c.partner;
        // Any duplicate would have been posted by now: the message and the invocation take one turn each.
        TestSupport::dispatchPendingMessages();
        TestSupport::dispatchPendingMessages();
        // Exactly two entries are allowed: no second partner and no repeat of the entry.
        EXPECT_EQ (log.ids, juce::Array<int> ({ c.menuEntry, c.partner }));
    }

    // Detached before the log goes out of scope, because the manager still holds the pointer.
    manager.removeListener (&log);
}

TEST_F (MainWindow, KeyPressInTheWindowReachesItsCommandOnce)
{
    MainAppWindow window (options());
    auto& content = window.getMainComponent();
    auto& manager = content.getCommandManager();
    InvocationLog log;
    manager.addListener (&log);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The press is delivered through the window's peer, so the content takes focus first; the key
    // mappings then turn it into a command.
    content.grabKeyboardFocus();

    const auto ctrlShift = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    // The global modifier state is set to match the press only for the call, then reset, so later
    // code does not see ctrl+shift held.
    juce::ModifierKeys::currentModifiers = ctrlShift;
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x', ctrlShift, 0)));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return log.ids.contains (70); }));
    // Ctrl+shift+X resolves to 67, which is shared with 70 but registered first, and the posted
    // partner 70 follows once; 70 is never reached directly.
    EXPECT_EQ (log.ids, juce::Array<int> ({ 67, 70 }));

    manager.removeListener (&log);
}

TEST_F (MainWindow, UnregisteredCommandsFindNoTargetAndDoNothing)
{
    MainAppWindow window (options());
    auto& manager = window.getMainComponent().getCommandManager();

    // None of these IDs has a target, so invokeDirectly returns false for each.
    for (int id : { 21, 103, 113, 1000 })
        EXPECT_FALSE (manager.invokeDirectly (id, false)) << id;

    // 101 has a target, so the call reports success even though nothing visible happens.
    EXPECT_TRUE (manager.invokeDirectly (101, false));   // bound to Escape; does nothing
}

TEST (MainWindowScale, TheWindowIsDrawnSmallerOnlyWhereTheScreenIsTooSmall)
{
    // The window's whole size without a frame: the fixed content plus the menu bar.
    const juce::Point<int> window (1280, 760 + MainAppWindow::menuBarHeight);

    struct Case { juce::Rectangle<int> workArea; bool scaled; };

    // The first two work areas are large enough for the window; the rest, including the 1366 by
    // 741 one that starts 27 px down, are not.
    for (auto c : { Case { { 0, 0, 1920, 1080 }, false }, Case { { 0, 0, 1600, 900 }, false },
                    Case { { 0, 0, 1366, 768 }, true }, Case { { 0, 27, 1366, 741 }, true },
                    Case { { 0, 0, 1280, 720 }, true }, Case { { 0, 0, 1024, 600 }, true } })
    {
        SCOPED_TRACE (c.workArea.toString());
        const auto scale = MainAppWindow::scaleToFit (window, c.workArea);
        EXPECT_EQ (scale < 1.0f, c.scaled);
        EXPECT_LE (scale, 1.0f);

        // Drawn at that scale, the window and room for the desktop's title bar and frame fit.
        EXPECT_LE ((float) window.x * scale + MainAppWindow::frameWidth, (float) c.workArea.getWidth() + 0.5f);
        EXPECT_LE ((float) window.y * scale + MainAppWindow::frameHeight, (float) c.workArea.getHeight() + 0.5f);
    }

    // A 320 by 200 area would need a smaller scale, so scaleToFit must clamp to minimumScale.
    EXPECT_EQ (MainAppWindow::scaleToFit (window, { 0, 0, 320, 200 }), MainAppWindow::minimumScale) << "never tiny";
}
