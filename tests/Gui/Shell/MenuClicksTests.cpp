// Every kind of menu worked by real mouse clicks (xdotool) on an X server of the test's own, with no
// window manager and under one (Openbox): each item of the group and track rows' menus, an item of
// the empty area's menu, of the menu bar, of a combo box's list and of the help menu does its
// command, and the menu closes. The row menus are drawn inside the main window; the press on one of
// their items brings the window to the front, which once called itself without end. An open row menu
// is shot into <build>/screenshots/row-menu-*.png.
#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/TamberonTableGroupCustomComponent.h"
#include "Lists/TamberonTableTrackCustomComponent.h"
#include "Settings/TamberonAudioSetup.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Shell/TamberonCommandTable.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "CommandsTestSupport.h"
#include "ScreenGrab.h"
#include "Screenshots.h"
#include "RealKeysWindow.h"
#include "StarterSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace
{
    using namespace RealKeys;

    /** The item of the menu in front whose text is the given one, once it is on the screen; null
        while there is none. */
    juce::Component* menuItem (const juce::String& text)
    {
        // The menu in front is whatever component is currently modal; while it is absent or not
        // yet showing, no item can be found.
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (menu == nullptr || ! menu->isShowing())
            return nullptr;

        // Items are matched by their accessibility title among the menu's direct children, and
        // each must itself be showing.
        for (auto* item : menu->getChildren())
            if (auto* handler = item->getAccessibilityHandler())
                if (handler->getTitle() == text && item->isShowing())
                    return item;

        return nullptr;
    }

    /** True once the item of the menu in front has been on the screen for a while, as long as a user
        takes to find it: the framework takes a button release in the first quarter of a second of a
        menu for the end of the click that opened it, and chooses nothing. */
    std::function<bool()> itemShownAWhile (const juce::String& text)
    {
        // Shared so that every copy of the returned lambda keeps one timestamp; 0 means the item
        // has not been seen yet.
        auto since = std::make_shared<juce::uint32> (0);

        return [text, since]
        {
            // If the item disappears the clock resets, so the 400 ms must be one unbroken stretch
            // on screen.
            if (menuItem (text) == nullptr)
            {
                *since = 0;
                return false;
            }

            if (*since == 0)
                *since = juce::Time::getMillisecondCounter();

            // For example, if the item is first seen at 1000 ms, the check becomes true from 1401
            // ms, well past the quarter second. The unsigned subtraction still gives the right
            // difference if the counter wraps.
            return juce::Time::getMillisecondCounter() - *since > 400;
        };
    }

    /** The steps of the tests, on the main window with no window manager or under one. */
    template <typename WindowTest>
    class MenuClicksTest : public WindowTest
    {
    protected:
        FileBrowserGroupComponent& list (const char* id)
        {
            // The id must name a FileBrowserGroupComponent, because the result of the cast is
            // dereferenced without a check.
            return *dynamic_cast<FileBrowserGroupComponent*> (this->child (id));
        }

        template <typename Row>
        Row* row (const char* id, int index)
        {
            // Column 1 at the given row holds that row's component; the result is null while the
            // row is not built or is of another type.
            return dynamic_cast<Row*> (list (id).getTable().getCellComponent (1, index));
        }

        TamberonTableGroupCustomComponent* groupRow (int index)   { return row<TamberonTableGroupCustomComponent> ("groupList", index); }
        TamberonTableTrackCustomComponent* trackRow (int index)   { return row<TamberonTableTrackCustomComponent> ("trackList", index); }

        /** Right-clicks the component (a row), waits for the item of the menu that opens and clicks it.
            The first menu of a test is shot, as it is on the screen, with the list beside it. */
        void chooseFromMenuOf (Script& script, const juce::String& what, std::function<juce::Component*()> opener,
                               const juce::String& item, const juce::String& shotName = {})
        {
            // The first step waits until the row exists, is showing and no dialog is open, then
            // right-clicks it (button 3). The second step waits until the item has been on screen
            // long enough to take a click.
            script.then ("the " + what + " to right-click", [opener] { auto* c = opener(); return c != nullptr && c->isShowing() && noDialog(); },
                         [opener] { EXPECT_TRUE (clickOn (*opener(), 3)); })
                  .then ("\"" + item + "\" in the menu of the " + what, itemShownAWhile (item), [item, shotName, opener]
                         {
                             // A screenshot is taken only when a name is given, which callers do
                             // only for their first menu.
                             if (shotName.isNotEmpty())
                             {
                                 auto* menu = juce::Component::getCurrentlyModalComponent();
                                 // The shot covers the menu and the row together, padded by 12 px
                                 // on every side.
                                 const auto area = menu->getScreenBounds().getUnion (opener()->getScreenBounds()).expanded (12);
                                 EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (area), shotName));
                             }

                             // Clicks the item found at the moment of the click, not the one seen
                             // while waiting.
                             EXPECT_TRUE (clickOn (*menuItem (item)));
                         });
        }

        /** Clicks the component that opens a menu with the left button, then the item. */
        static void clickThrough (Script& script, const juce::String& what, std::function<juce::Component*()> opener,
                                  const juce::String& item)
        {
            // The opener gets a plain left click, with no dialog check, because a combo box opens
            // from inside the settings dialog.
            script.then ("the " + what, [opener] { auto* c = opener(); return c != nullptr && c->isShowing(); },
                         [opener] { EXPECT_TRUE (clickOn (*opener())); })
                  .then ("\"" + item + "\" in the " + what + "'s menu", itemShownAWhile (item),
                         [item] { EXPECT_TRUE (clickOn (*menuItem (item))); });
        }

        /** True once no menu or dialog is open and the window holds the keys. */
        std::function<bool()> closedAndFocused()
        {
            // The desktop must report the main window as holding input focus, not only the
            // component tree.
            return [this] { return noDialog() && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*this->window)); };
        }

        static juce::StringArray trackNames (const Group* group)
        {
            juce::StringArray names;

            // Walks the viewable tracks in list order, mapping each list index to a track index; a
            // null group or an empty group gives an empty list.
            for (int index = 0; group != nullptr && index < group->getNumberOfViewableTracks(); ++index)
                if (auto track = group->getTrackAtIndex (group->getTrackIndexFromFileBrowserIndex (index)))
                    names.add (juce::File (track->getFilename()).getFileName());

            return names;
        }

        //==============================================================================
        void everyGroupRowItemWorksByAClick (const juce::String& shotName)
        {
            auto& workspace = this->content->getWorkspace();
            // Two groups are used so that Close has another group to take. The first is renamed
            // "Kit", and the second's generated description is kept to check that the second group
            // really closes.
            auto first = workspace.addEmptyGroup (true, true);
            auto second = workspace.addEmptyGroup (true, true);
            ASSERT_TRUE (first != nullptr && second != nullptr);
            first->setDescription ("Kit");
            const auto secondName = second->getDescription();

            auto firstRow = [this] { return (juce::Component*) groupRow (0); };
            auto secondRow = [this] { return (juce::Component*) groupRow (1); };

            Script script;
            chooseFromMenuOf (script, "first group's row", firstRow, "Rename", shotName);
            // After Rename, the step waits for the row's rename field to show with the keys, then
            // types the new name 20 ms per key and presses Return.
            script.then ("the rename field open with the keys", [this]
                         {
                             return closedAndFocused()() && groupRow (0)->renameEditor.isShowing()
                                    && groupRow (0)->renameEditor.hasKeyboardFocus (true);
                         },
                         []
                         {
                             EXPECT_TRUE (xdotool ({ "type", "--delay", "20", "Groove 2" }));
                             EXPECT_TRUE (xdotool ({ "key", "Return" }));
                         })
                  .then ("the typed name taken", [first] { return first != nullptr && first->getDescription() == "Groove 2"; });

            chooseFromMenuOf (script, "first group's row", firstRow, "Duplicate");
            // Duplicate must append a third group, both in the workspace and in the table,
            // carrying the first group's new name.
            script.then ("the duplicate listed last", [this, &workspace]
                         {
                             return closedAndFocused()() && workspace.getNumberOfGroups() == 3
                                    && list ("groupList").getTable().getNumRows() == 3
                                    && workspace.getGroup (2) != nullptr && workspace.getGroup (2)->getDescription() == "Groove 2";
                         });

            chooseFromMenuOf (script, "second group's row", secondRow, "Close");
            // Closing the second group leaves the first and its duplicate: both are named "Groove
            // 2" but they must be distinct groups.
            script.then ("the second group closed, the others kept", [this, &workspace, secondName]
                         {
                             return closedAndFocused()() && workspace.getNumberOfGroups() == 2
                                    && list ("groupList").getTable().getNumRows() == 2
                                    && workspace.getGroup (0)->getDescription() == "Groove 2"
                                    && workspace.getGroup (1)->getDescription() == "Groove 2"
                                    && workspace.getGroup (0) != workspace.getGroup (1);
                         });

            // Escape, and a click outside the menu, close it without a choice.
            auto menuOpenOnTheFirstRow = [&] (const juce::String& then, std::function<void()> closeIt)
            {
                // Each call adds three steps: open the row's menu, close it with closeIt, then
                // check that nothing was chosen.
                script.then ("the first group's row to right-click, " + then, [this, firstRow] { return noDialog() && firstRow() != nullptr; },
                             [firstRow] { EXPECT_TRUE (clickOn (*firstRow(), 3)); })
                      .then ("the row's menu, " + then, itemShownAWhile ("Rename"), closeIt)
                      .then ("the menu closed by " + then + ", nothing chosen", [this, &workspace]
                             {
                                 // Two groups and a hidden rename field show that neither
                                 // Duplicate nor Rename ran.
                                 return closedAndFocused()() && workspace.getNumberOfGroups() == 2 && ! groupRow (0)->renameEditor.isVisible();
                             });
            };
            menuOpenOnTheFirstRow ("Escape", [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); });
            // The header lies outside the menu, so clicking it must dismiss the menu without a
            // choice.
            menuOpenOnTheFirstRow ("a click outside", [this] { EXPECT_TRUE (clickOn (*this->child ("fileBrowserHeader"))); });
            this->spaceReachesPlayStop (script, "the group row's menu");

            // An empty result means every step passed; any other text is reported as the failure.
            EXPECT_EQ (script.run(), juce::String());
        }

        void everyTrackRowItemWorksByAClick (const juce::String& shotName)
        {
            TestSupport::TempFolder temp ("track-menu");
            const auto file = temp.file ("take.tbg");
            const auto sources = temp.file ("rec");
            // The analysed group file refers to tracks under the rec folder; creating Snare.wav
            // there gives the track a real file to reveal and copy.
            ASSERT_TRUE (CommandsTestSupport::writeAnalysedGroupFile (file, sources));
            ASSERT_TRUE (sources.createDirectory());
            ASSERT_TRUE (sources.getChildFile ("Snare.wav").replaceWithText ("the snare's recording"));
            const auto revealed = temp.file ("revealed.txt");
            // xdg-open is replaced, inside the temporary folder, by a shell line that appends its
            // first argument to revealed.txt, so the test can read what was handed over.
            FakeXdgOpen xdgOpen (temp.folder, "printf '%s\\n' \"$1\" >> '" + revealed.getFullPathName() + "'");

            auto& workspace = this->content->getWorkspace();
            auto group = workspace.addGroup (file.getFullPathName(), true);
            ASSERT_NE (group, nullptr);
            workspace.selectGroup (group, 0, true);   // the analysed snare
            auto* focus = dynamic_cast<juce::Slider*> (this->child ("focusKnob"));
            auto* fine = dynamic_cast<juce::Slider*> (this->child ("fineKnob"));
            ASSERT_TRUE (focus != nullptr && fine != nullptr);

            auto snareRow = [this] { return (juce::Component*) trackRow (0); };

            Script script;
            // Once the snare is the only selected row and the knobs are enabled, the knobs are set
            // to 2.5 and 0.3 synchronously, so those are the values that get copied.
            script.then ("the snare selected, its knobs enabled", [&]
                         {
                             const auto rows = list ("trackList").getTable().getSelectedRows();
                             return focus->isEnabled() && rows.size() == 1 && rows[0] == 0;
                         },
                         [&]
                         {
                             focus->setValue (2.5, juce::sendNotificationSync);
                             fine->setValue (0.3, juce::sendNotificationSync);
                         });
            chooseFromMenuOf (script, "snare's row", snareRow, "Copy Track Settings", shotName);
            // After the copy, the knobs are moved to 1.0 and 0.9, so the paste must bring back 2.5
            // and 0.3 for the next check to pass.
            script.then ("the settings copied", [&] { return closedAndFocused()() && ! TamberonTableTrackCustomComponent::getClipboard().isEmpty(); }, [&]
                         {
                             focus->setValue (1.0, juce::sendNotificationSync);
                             fine->setValue (0.9, juce::sendNotificationSync);
                         });
            chooseFromMenuOf (script, "snare's row", snareRow, "Paste Track Settings");
            script.then ("the copied settings pasted", [&]
                         {
                             // The pasted values are read both from the group and from the knobs,
                             // within 1e-5 to allow for float storage.
                             float f = 0.0f, g = 0.0f;
                             bool bypass = false;
                             group->getPlaybackTrackKnobs (&f, &g, &bypass);
                             return closedAndFocused()() && std::abs (f - 2.5f) < 1.0e-5f && std::abs (g - 0.3f) < 1.0e-5f
                                    && std::abs (focus->getValue() - 2.5) < 1.0e-5 && std::abs (fine->getValue() - 0.3) < 1.0e-5;
                         });

            chooseFromMenuOf (script, "snare's row", snareRow, "Export Selected Tracks");
            // Escape cancels the folder chooser, so nothing is exported; the step then waits until
            // the chooser is gone and the window holds the keys again.
            script.then ("the export's folder chooser", [] { return chooser() != nullptr && chooser()->getWindow().isShowing(); },
                         [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
                  .then ("the chooser gone", [this] { return chooser() == nullptr && closedAndFocused()(); });

            chooseFromMenuOf (script, "snare's row", snareRow, "Show in File Manager");
            script.then ("the snare's folder handed to the file manager", [&]
                         {
                             // The handed-over path is trimmed of the newline that printf appends
                             // before it is compared with the rec folder.
                             return revealed.loadFileAsString().trim() == sources.getFullPathName();
                         });

            chooseFromMenuOf (script, "snare's row", snareRow, "Copy To New Group");
            script.then ("a new group with the snare", [&]
                         {
                             // The new group must hold the snare alone, named by its file.
                             return closedAndFocused()() && workspace.getNumberOfGroups() == 2
                                    && trackNames (workspace.getGroup (1).get()) == juce::StringArray { "Snare.wav" };
                         });
            this->spaceReachesPlayStop (script, "the track row's menu");

            EXPECT_EQ (script.run(), juce::String());
            // Copying to a new group leaves the original's tracks as they were, with Snare.wav
            // first and Room.wav second.
            EXPECT_EQ (trackNames (group.get()), juce::StringArray ({ "Snare.wav", "Room.wav" }));
        }

        void theOtherMenusWorkByClicks()
        {
            TestSupport::TempFolder temp ("other-menus");
            const auto opened = temp.file ("opened.txt");
            FakeXdgOpen xdgOpen (temp.folder, "printf '%s\\n' \"$1\" >> '" + opened.getFullPathName() + "'");
            auto& workspace = this->content->getWorkspace();
            ASSERT_NE (workspace.addEmptyGroup (true, true), nullptr);

            auto& groups = list ("groupList");
            auto emptyArea = std::make_shared<juce::Component>();
            juce::DialogWindow* settings = nullptr;
            juce::ComboBox* devices = nullptr;

            Script script;
            // Below the one row, in the list's empty area.
            script.then ("the group list's empty area", [&] { return groups.isShowing() && groupRow (0) != nullptr; }, [&]
                         {
                             // The right-click lands at the table's horizontal middle, 20 px above
                             // its bottom edge, below the single row.
                             auto& table = groups.getTable();
                             const auto spot = table.getScreenBounds().getBottomLeft() + juce::Point<int> (table.getWidth() / 2, -20);
                             EXPECT_TRUE (clickAt (spot, 3));
                         })
                  .then ("\"New Group\" in the empty area's menu", itemShownAWhile ("New Group"),
                         [] { EXPECT_TRUE (clickOn (*menuItem ("New Group"))); })
                  .then ("a new group from the empty area's menu", [&] { return closedAndFocused()() && workspace.getNumberOfGroups() == 2; });

            // The menu bar's first menu: "File", at the bar's left end.
            script.then ("the menu bar", [this] { return this->window->getMenuBarComponent() != nullptr; }, [this]
                         {
                             // The click lands 16 px in from the bar's left end at mid-height,
                             // where the first menu's title sits.
                             auto* bar = this->window->getMenuBarComponent();
                             EXPECT_TRUE (clickAt (bar->getScreenPosition() + juce::Point<int> (16, bar->getHeight() / 2)));
                         })
                  .then ("\"New Group\" in the File menu", itemShownAWhile ("New Group"),
                         [] { EXPECT_TRUE (clickOn (*menuItem ("New Group"))); })
                  .then ("a new group from the menu bar", [&] { return closedAndFocused()() && workspace.getNumberOfGroups() == 3; });

            // The help button's menu.
            clickThrough (script, "help button", [this] { return this->child ("footer")->findChildWithID ("helpButton"); }, "Product Info...");
            script.then ("the product page handed to the browser", [&]
                         {
                             // The fake xdg-open records the URL it is given, which must end with
                             // the "#product" anchor.
                             return closedAndFocused()() && opened.loadFileAsString().trim().endsWith ("#product");
                         });

            // The list of the settings' device combo box.
            script.act ("Settings", [this]
                        {
                            // Invoked through callAsync, so the modal settings dialog opens from
                            // the message loop and not inside the script's step.
                            juce::MessageManager::callAsync ([this] { this->content->getCommandManager().invokeDirectly (TamberonCommandIDs::settings, false); });
                        })
                  .then ("the settings' device list", [&]
                         {
                             // The pointers are filled in while waiting and then read by the later
                             // steps.
                             settings = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
                             auto* tabs = settings != nullptr ? dynamic_cast<TamberonTabbedComponent*> (settings->getContentComponent()) : nullptr;
                             devices = tabs != nullptr && tabs->getAudioPage() != nullptr ? &tabs->getAudioPage()->getDeviceCombo() : nullptr;
                             // Waits until the device list shows the current device, "Fake
                             // Interface", before clicking it open.
                             return devices != nullptr && devices->isShowing() && devices->getText() == "Fake Interface";
                         },
                         [&] { EXPECT_TRUE (clickOn (*devices)); })
                  .then ("\"Fake Headphones\" in the device list", itemShownAWhile ("Fake Headphones"),
                         [] { EXPECT_TRUE (clickOn (*menuItem ("Fake Headphones"))); })
                  .then ("the device chosen, the settings still open", [&]
                         {
                             // The new device is shown and the settings dialog is still the modal
                             // component, so closing the list did not close the dialog; Escape
                             // then closes the settings.
                             return devices->getText() == "Fake Headphones" && juce::Component::getCurrentlyModalComponent() == settings;
                         },
                         [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); });
            this->spaceReachesPlayStop (script, "the menus");

            EXPECT_EQ (script.run(), juce::String());
        }
    };

    // The same steps run twice: on a display without a window manager, and under one.
    class OnOwnDisplayMenuClicks : public MenuClicksTest<MainWindowTest> {};
    class OnOwnDisplayMenuClicksUnderOpenbox : public MenuClicksTest<MainWindowUnderWindowManagerTest> {};
}

//==============================================================================
// The inner tests, run by the outer ones below on a display of their own.

TEST_F (OnOwnDisplayMenuClicks, EveryItemOfTheGroupRowMenuWorksByAClick)              { everyGroupRowItemWorksByAClick ("row-menu-group"); }
TEST_F (OnOwnDisplayMenuClicksUnderOpenbox, EveryItemOfTheGroupRowMenuWorksByAClick)   { everyGroupRowItemWorksByAClick ("row-menu-group-openbox"); }
TEST_F (OnOwnDisplayMenuClicks, EveryItemOfTheTrackRowMenuWorksByAClick)              { everyTrackRowItemWorksByAClick ("row-menu-track"); }
TEST_F (OnOwnDisplayMenuClicksUnderOpenbox, EveryItemOfTheTrackRowMenuWorksByAClick)   { everyTrackRowItemWorksByAClick ("row-menu-track-openbox"); }
TEST_F (OnOwnDisplayMenuClicks, TheOtherMenusWorkByClicks)                             { theOtherMenusWorkByClicks(); }
TEST_F (OnOwnDisplayMenuClicksUnderOpenbox, TheOtherMenusWorkByClicks)                 { theOtherMenusWorkByClicks(); }

TEST (MenuClicks, EveryItemOfTheGroupRowMenuWorksByAClick)
{
    // Each outer test only starts the named inner test on a display of its own, so a failure
    // appears under these names.
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicks.EveryItemOfTheGroupRowMenuWorksByAClick");
}

TEST (MenuClicks, EveryItemOfTheGroupRowMenuWorksByAClickUnderAWindowManager)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicksUnderOpenbox.EveryItemOfTheGroupRowMenuWorksByAClick");
}

TEST (MenuClicks, EveryItemOfTheTrackRowMenuWorksByAClick)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicks.EveryItemOfTheTrackRowMenuWorksByAClick");
}

TEST (MenuClicks, EveryItemOfTheTrackRowMenuWorksByAClickUnderAWindowManager)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicksUnderOpenbox.EveryItemOfTheTrackRowMenuWorksByAClick");
}

TEST (MenuClicks, TheOtherMenusWorkByClicks)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicks.TheOtherMenusWorkByClicks");
}

TEST (MenuClicks, TheOtherMenusWorkByClicksUnderAWindowManager)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMenuClicksUnderOpenbox.TheOtherMenusWorkByClicks");
}
