// Dialogs and choosers worked by real keys (xdotool) under a window manager (Openbox), on an X server
// of the test's own: what is typed at once goes into the field the dialog names, Escape and Cancel
// change nothing, Return does what the dialog's default button does.
#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/FileBrowserTrackComponent.h"
#include "Lists/TamberonTableGroupCustomComponent.h"
#include "Lists/TamberonTableTrackCustomComponent.h"
#include "Settings/FileBrowserTrackImportComponent.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Settings/TamberonTempFile.h"
#include "Shell/TamberonCommandTable.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "Util/TamberonMessageBox.h"
#include "ScreenGrab.h"
#include "Screenshots.h"
#include "RealKeysWindow.h"
#include "TempFolder.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using namespace RealKeys;

    // Helpers shared by the inner tests. The fixture's members (content, window, log) and the free
    // helpers such as chooser(), xdotool and noDialog come from the base fixture and the RealKeys
    // namespace; the inner tests run only through the outer tests at the end of the file.
    class OnOwnDisplayDialogKeys : public MainWindowUnderWindowManagerTest
    {
    protected:
        /** True once the chooser's window holds the keys on the X server: the moment a user sees it
            active and starts typing. */
        static bool chooserHasTheServersKeys()
        {
            // Showing in the framework is not enough: keys sent by xdotool go to the window that
            // has the X server's input focus, so both must hold before anything is typed.
            return chooser() != nullptr && chooser()->getWindow().isShowing()
                   && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (chooser()->getWindow()));
        }

        /** The file names of the group's tracks as its track list shows them, in its order. */
        static juce::StringArray trackNames (const Group* group)
        {
            // A null group gives an empty list, because the loop's condition checks the group
            // before every row.
            juce::StringArray names;

            // Each viewable row is mapped to its track through getTrackIndexFromFileBrowserIndex,
            // so the names follow the list's order rather than the stored order. A row whose track
            // is not found is skipped.
            for (int row = 0; group != nullptr && row < group->getNumberOfViewableTracks(); ++row)
                if (auto track = group->getTrackAtIndex (group->getTrackIndexFromFileBrowserIndex (row)))
                    names.add (juce::File (track->getFilename()).getFileName());

            return names;
        }

        /** Saves the group to the file and opens that file again as a group of its own: what a later
            session would find there. */
        juce::StringArray savedAndReopened (juce::WeakReference<Group> group, const juce::File& file)
        {
            // Returns "not saved" or "not reopened" in place of names, so a failed comparison in a
            // test says which step went wrong.
            auto& workspace = content->getWorkspace();

            if (! workspace.saveGroupTo (group, file))
                return { "not saved" };

            // Read as a group of its own, beside the one open in the workspace.
            auto reopened = workspace.getGroupFromTBG (file);
            // A group that loads but is not concrete counts as not reopened.
            return reopened != nullptr && reopened->isGroupConcrete() ? trackNames (reopened.get()) : juce::StringArray { "not reopened" };
        }
    };
}

//==============================================================================
// The inner tests, run by the outer ones below on a display of their own.

TEST_F (OnOwnDisplayDialogKeys, SaveAsTakesANameTypedAtOnce)
{
    TestSupport::TempFolder temp ("typed-at-once");
    auto& workspace = content->getWorkspace();
    // The chooser opens in this folder, and the name step below compares the path box with this
    // path to see whether typed text went there.
    workspace.setLastViewedFolder (temp.folder.getFullPathName());
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);

    // Twenty rounds, because typing that starts the moment the chooser has the keys can lose its
    // first letters or land in the wrong box only some of the time.
    constexpr int rounds = 20;
    juce::StringArray wrong;
    // Steps run in the order they are added. Each one waits for its condition and then does its
    // action, and the test counts any non-empty text from run() as a failure.
    Script script;

    for (int round = 1; round <= rounds; ++round)
    {
        // Names run from "take-1" to "take-20", so every round saves to a file of its own.
        const auto name = "take-" + juce::String (round);
        // The name is typed as soon as the chooser has the server's keys, with no pause, which is
        // the moment a quick user starts typing.
        script.act ("Save Group as... (" + name + ")", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+shift+s" })); })
              .then ("the save chooser has the keys (" + name + ")", chooserHasTheServersKeys,
                     [name] { EXPECT_TRUE (xdotool ({ "type", "--delay", "20", name })); })
              // Where the typing went (Return would save a name typed into the path box as well).
              .then ("the name typed (" + name + ")", [&, name]
                     {
                         // Ends the wait when the name box holds the whole name, or when the path
                         // box no longer shows the folder (the typing went there). Either way the
                         // round records what happened instead of timing out.
                         return chooser() != nullptr
                                && (chooser()->getNameBox().getText() == name || chooser()->getPathBox().getText() != temp.folder.getFullPathName());
                     },
                     [&, name]
                     {
                         // Records a name typed elsewhere; Return is still pressed so the round
                         // finishes and the next one starts from a closed chooser.
                         if (chooser()->getNameBox().getText() != name)
                             wrong.add (name + " typed, \"" + chooser()->getPathBox().getText() + "\" in the path box");

                         EXPECT_TRUE (xdotool ({ "key", "Return" }));
                     })
              .then ("saved (" + name + ")", quietAfterAnsweringAlerts(), [&, name]
                     {
                         // A group gone null gives an empty name, which is then recorded as
                         // written wrongly.
                         const auto saved = group != nullptr ? juce::File (group->getFilename()).getFileName() : juce::String();

                         // The saved file must carry the typed name with ".tbg" added, e.g.
                         // "take-3" typed gives "take-3.tbg".
                         if (saved != name + ".tbg")
                             wrong.add (name + " typed, " + saved + " written");
                     });
    }

    EXPECT_EQ (script.run(), juce::String());
    // Failures are collected rather than asserted one by one, so all 20 rounds run and every wrong
    // one is reported together.
    EXPECT_EQ (wrong, juce::StringArray()) << wrong.joinIntoString ("; ");
}

TEST_F (OnOwnDisplayDialogKeys, SaveAsTakesATypedPathWithOneReturn)
{
    TestSupport::TempFolder temp ("typed-path");
    ASSERT_TRUE (temp.file ("sub").createDirectory());
    // A folder name with a space, so the absolute-path case also covers a path that contains a
    // space.
    ASSERT_TRUE (temp.file ("full dir").createDirectory());
    auto& workspace = content->getWorkspace();
    workspace.setLastViewedFolder (temp.folder.getFullPathName());
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The cases run in this order and each depends on the one before. "sub/inner" is read from the
    // temp folder, "~/tilde-name" from the home folder, and the third is absolute.
    struct Case { juce::String typed; juce::File expected; };
    // In turn: each chooser starts in the folder of the file saved before.
    const std::vector<Case> cases {
        { "sub/inner", temp.file ("sub/inner.tbg") },
        { "~/tilde-name", home.getChildFile ("tilde-name.tbg") },
        { temp.file ("full dir/full-path").getFullPathName(), temp.file ("full dir/full-path.tbg") },
    };

    // The chooser's name box has the keys, in a window that holds them on the X server.
    auto nameBoxHasTheKeys = []
    {
        // Unlike chooserHasTheServersKeys, the name box itself must have the focus, since ctrl+a
        // below selects that box's text.
        return chooser() != nullptr && chooser()->getWindow().isShowing() && chooser()->getNameBox().hasKeyboardFocus (false)
               && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (chooser()->getWindow()));
    };
    // Builds a condition that is true once the name box holds exactly the given text, so Return is
    // not pressed on a half-typed path.
    auto typed = [] (const juce::String& text) { return [text] { return chooser() != nullptr && chooser()->getNameBox().getText() == text; }; };
    auto press = [] (const char* key) { return [key] { EXPECT_TRUE (xdotool ({ "key", key })); }; };

    Script script;

    for (auto& c : cases)
    {
        script.act ("Save Group as... (" + c.typed + ")", press ("ctrl+shift+s"))
              .then ("the save chooser has the keys (" + c.typed + ")", nameBoxHasTheKeys, [c]
                     {
                         // Selects whatever name the chooser suggests, so the typed text replaces
                         // it.
                         EXPECT_TRUE (xdotool ({ "key", "ctrl+a" }));
                         EXPECT_TRUE (xdotool ({ "type", "--delay", "10", c.typed }));
                     })
              .then ("typed (" + c.typed + ")", typed (c.typed), press ("Return"))
              .then ("saved there after one Return (" + c.typed + ")", [&, c]
                     {
                         // Any alert is answered before checking, so the condition can become true
                         // even when the save raises one.
                         answerAnyAlert();
                         // Only one Return was pressed, so this holds only if that single Return
                         // both took the typed path and saved. The group's file must be the
                         // expected one and must exist.
                         return noDialog() && group != nullptr && juce::File (group->getFilename()) == c.expected
                                && c.expected.existsAsFile();
                     });
    }

    // A path into a folder that is not there: said in the chooser, which stays open with the text.
    const juce::String nowhere ("gone/name");
    // The last case saved into "full dir", so the next chooser starts there and "gone/name" is
    // read relative to it.
    const auto savedBefore = cases.back().expected;
    juce::String warning;
    script.act ("Save Group as... (" + nowhere + ")", press ("ctrl+shift+s"))
          .then ("the save chooser has the keys (" + nowhere + ")", nameBoxHasTheKeys, [&]
                 {
                     EXPECT_TRUE (xdotool ({ "key", "ctrl+a" }));
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", nowhere }));
                 })
          .then ("typed (" + nowhere + ")", typed (nowhere), press ("Return"))
          .then ("the warning in front of the chooser", [&]
                 {
                     // The warning must be the modal alert, shown, and holding the X server's
                     // focus, which means it stands in front of the chooser.
                     auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
                     if (alert == nullptr || ! alert->isShowing() || ! DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*alert)))
                         return false;
                     warning = alert->getDescription();
                     return true;
                 },
                 press ("Return"))
          .then ("the chooser still open with the text", [&]
                 {
                     // After the warning the chooser must be modal again with the typed text kept,
                     // so the user can correct it.
                     return chooser() != nullptr && juce::Component::getCurrentlyModalComponent() == &chooser()->getWindow()
                            && chooser()->getNameBox().getText() == nowhere;
                 },
                 press ("Escape"))
          .then ("the chooser closed", quietAfterAnsweringAlerts());

    EXPECT_EQ (script.run(), juce::String());
    // The folder named in the warning is "gone" inside the last save's folder, e.g. <temp>/full
    // dir/gone, which shows the path was read relative to where the chooser started.
    EXPECT_TRUE (warning.contains ("The folder " + savedBefore.getParentDirectory().getChildFile ("gone").getFullPathName() + " does not exist"))
        << warning;
    // The failed save leaves the group's file at the last successful one.
    EXPECT_EQ (group != nullptr ? juce::File (group->getFilename()) : juce::File(), savedBefore);
}

TEST_F (OnOwnDisplayDialogKeys, RenameFromTheRowMenuOrADoubleClickTakesTheKeysReturnKeepsEscapeDrops)
{
    auto& workspace = content->getWorkspace();
    auto first = workspace.addEmptyGroup (true, true);
    auto second = workspace.addEmptyGroup (true, true);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // Only the first group gets a description; the second keeps its default and is checked at the
    // end to show that no typing reached it.
    first->setDescription ("Kit");
    auto* list = dynamic_cast<FileBrowserGroupComponent*> (child ("groupList"));
    ASSERT_NE (list, nullptr);

    // The cell component of column 1 in the given row, or null when that row has none.
    auto rowWidget = [list] (int row) { return dynamic_cast<TamberonTableGroupCustomComponent*> (list->getTable().getCellComponent (1, row)); };
    // Open as the user sees it, with the keys, in a window that holds them: the moment a user starts typing.
    auto editorOpen = [this, rowWidget]
    {
        auto* widget = rowWidget (0);
        // noDialog() must hold too, so the row menu that opened the editor has closed before
        // typing starts.
        return widget != nullptr && widget->renameEditor.isShowing() && widget->renameEditor.hasKeyboardFocus (false) && noDialog()
               && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*window));
    };
    auto typeAndPress = [] (const juce::String& text, const char* key)
    {
        return [text, key]
        {
            EXPECT_TRUE (xdotool ({ "type", "--delay", "20", text }));
            EXPECT_TRUE (xdotool ({ "key", key }));
        };
    };
    // Also checks that no playStop was logged: the typed names contain spaces, and a Space taken
    // as a command would show up in log.ids.
    auto closedWith = [this, rowWidget, first] (const juce::String& description)
    {
        return [this, rowWidget, first, description]
        {
            auto* widget = rowWidget (0);
            return widget != nullptr && ! widget->renameEditor.isVisible() && first != nullptr
                   && first->getDescription() == description && ! log.ids.contains (TamberonCommandIDs::playStop);
        };
    };
    auto rowMenuRename = [this, rowWidget]
    {
        // The log is cleared before each opening, so the closedWith check sees only commands from
        // this round.
        log.ids.clear();
        // Clicks the row with button 3, the right button in xdotool's numbering, which opens the
        // row's menu.
        EXPECT_TRUE (clickOn (*rowWidget (0), 3));
    };
    // Down then Return picks the menu's first item, which the following step expects to be the one
    // that opens the rename field.
    auto chooseRename = [] { EXPECT_TRUE (xdotool ({ "key", "Down", "Return" })); };
    // The popup menu counts as a dialog here, so the menu is taken as open once noDialog() turns
    // false.
    auto menuOpen = [] { return ! noDialog(); };

    Script script;
    script.then ("the rows", [&] { return rowWidget (0) != nullptr && rowWidget (0)->isShowing(); }, rowMenuRename)
          .then ("the row's menu", menuOpen, chooseRename)
          .then ("the rename field open (menu, Return)", editorOpen, typeAndPress ("Groove 2", "Return"))
          .then ("renamed with Return, Space not taken as a command", closedWith ("Groove 2"), rowMenuRename)
          .then ("the row's menu again", menuOpen, chooseRename)
          .then ("the rename field open (menu, Escape)", editorOpen, typeAndPress ("Other name", "Escape"))
          .then ("Escape kept the name", closedWith ("Groove 2"), [&]
                 {
                     log.ids.clear();
                     EXPECT_TRUE (clickOn (*rowWidget (0)));
                     // The single click selects the row; the double click then lands where the
                     // pointer was left, with 80 ms between its two clicks.
                     EXPECT_TRUE (xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" }));
                 })
          .then ("the rename field open (double click, Escape)", editorOpen, typeAndPress ("Third", "Escape"))
          .then ("Escape kept the name after a double click", closedWith ("Groove 2"), [&]
                 {
                     log.ids.clear();
                     // No clickOn first: the pointer is still over the row from the last double
                     // click.
                     EXPECT_TRUE (xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" }));
                 })
          .then ("the rename field open (double click, a click on another row)", editorOpen, [&]
                 {
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "20", "Fourth" }));
                     // Clicking another row ends the edit; the typed "Fourth" is expected to be
                     // kept, not dropped as with Escape.
                     EXPECT_TRUE (clickOn (*rowWidget (1)));
                 })
          .then ("a click elsewhere kept the typed name", closedWith ("Fourth"));
    spaceReachesPlayStop (script, "renaming");

    EXPECT_EQ (script.run(), juce::String());
    ASSERT_NE (second, nullptr);
    // The second group keeps its default description, so none of the typing or clicks reached it.
    EXPECT_EQ (second->getDescription(), "Group-2");
}

TEST_F (OnOwnDisplayDialogKeys, ARowMenuStaysOpenWhenTheRaiseAndTheReleaseOfItsClickAreHandledLate)
{
    auto& workspace = content->getWorkspace();
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    auto* list = dynamic_cast<FileBrowserGroupComponent*> (child ("groupList"));
    ASSERT_NE (list, nullptr);
    // Always the first row's name cell, looked up again on each call because the table can rebuild
    // its cell components.
    auto rowWidget = [list] { return dynamic_cast<TamberonTableGroupCustomComponent*> (list->getTable().getCellComponent (1, 0)); };

    // The right button is pressed on the row, the hand moves a little, the window manager raises the
    // window, and the button is released only well after the menu opened: a raise and a release that
    // a busy machine handles late.
    auto openedAt = std::make_shared<juce::uint32> (0);
    // Stamps the first moment the menu is seen and is true once it has stayed open for more than
    // 600 ms. The stamp sits in a shared_ptr so every copy of the condition the script holds reads
    // the same value; zero means not seen yet.
    auto menuOpenAWhile = [openedAt]
    {
        if (noDialog())
            return false;

        if (*openedAt == 0)
            *openedAt = juce::Time::getMillisecondCounter();

        return juce::Time::getMillisecondCounter() - *openedAt > 600;
    };
    auto releasedAt = std::make_shared<juce::uint32> (0);

    Script script;
    script.then ("the row", [&] { return rowWidget() != nullptr && rowWidget()->isShowing(); }, [&]
                 {
                     auto& row = *rowWidget();
                     // The row's centre in the main window's own coordinates, which is what
                     // mousemove --window expects.
                     const auto spot = window->getLocalPoint (&row, row.getLocalBounds().getCentre());
                     EXPECT_TRUE (xdotool ({ "mousemove", "--window", juce::String (TamberonDesktopWindows::getWindow (*window)),
                                             juce::String (spot.x), juce::String (spot.y) }));
                     // Only the press: the button stays down until the mouseup further on, which
                     // is the late release the test is about.
                     EXPECT_TRUE (xdotool ({ "mousedown", "3" }));
                 })
          // A hand that trembles a few pixels to the side and back while the button is down.
          .then ("the row's menu open, the button still down", [] { return ! noDialog(); },
                 [] { EXPECT_TRUE (xdotool ({ "mousemove_relative", "--sync", "--", "-4", "4" })); })
          .then ("a moment there", aMomentLater (300), [&]
                 {
                     // The pointer goes back to where the button was pressed. The raise sent only
                     // now stands for the window manager's answer handled late.
                     EXPECT_TRUE (xdotool ({ "mousemove_relative", "--sync", "--", "4", "-4" }));
                     // The window manager's answer to the click (the window raised) handled only now.
                     EXPECT_TRUE (xdotool ({ "windowraise", juce::String (TamberonDesktopWindows::getWindow (*window)) }));
                 })
          .then ("the row's menu open for a while", menuOpenAWhile, [releasedAt]
                 {
                     // The release time is stamped so the next step waits 600 ms past it before
                     // judging the menu.
                     EXPECT_TRUE (xdotool ({ "mouseup", "3" }));
                     *releasedAt = juce::Time::getMillisecondCounter();
                 })
          .then ("a while after the release", [releasedAt] { return juce::Time::getMillisecondCounter() - *releasedAt > 600; }, [&]
                 {
                     // The menu must still be open after the late release; the screenshot and the
                     // Rename choice then run whether or not it is.
                     EXPECT_FALSE (noDialog()) << "the late release closed the menu";
                     // withTrimmedTop (-40) extends the area 40 pixels above the list, and the
                     // extra width and height take in the menu that opens beside and below the
                     // row.
                     EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (list->getScreenBounds().withTrimmedTop (-40).withWidth (list->getWidth() + 240).withHeight (200)), "group-row-menu"));
                     EXPECT_TRUE (xdotool ({ "key", "Down", "Return" }));
                 })
          .then ("the menu's Rename opened the rename field", [&]
                 {
                     return rowWidget() != nullptr && rowWidget()->renameEditor.isShowing() && noDialog();
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("the rename field closed", [&] { return rowWidget() != nullptr && ! rowWidget()->renameEditor.isVisible(); });

    EXPECT_EQ (script.run(), juce::String());
}

TEST_F (OnOwnDisplayDialogKeys, ChoosersAndDialogsOpenCentredOverTheMainWindowAndStayThere)
{
    TestSupport::TempFolder temp ("centred");
    auto& workspace = content->getWorkspace();
    workspace.setLastViewedFolder (temp.folder.getFullPathName());
    ASSERT_NE (workspace.addEmptyGroup (true, true), nullptr);
    juce::StringArray wrong;

    // The dialog in front, watched from the moment it holds the keys (the user sees it then) for a
    // while: its frame centred over the main window's frame where the X server has both, in one place
    // all the time, and the framework's idea of where it is the X server's.
    juce::Array<juce::uint64> measured;   // the windows of the dialogs measured so far
    // Each call makes its own Watch, so every step watches one dialog. The condition stays false
    // until that dialog has been watched for 600 ms, then records any fault in wrong and returns
    // true, so faults are reported rather than timed out.
    auto centredAndStill = [&] (const juce::String& what, const juce::String& screenshot = {})
    {
        struct Watch
        {
            // The X window of the dialog being watched; zero until a new dialog with the keys is
            // found.
            juce::uint64 handle = 0;
            juce::uint32 since = 0;
            // Every distinct frame seen during the watch; one entry means the dialog never moved.
            juce::Array<juce::Rectangle<int>> places;
        };
        auto watch = std::make_shared<Watch>();

        return [&, what, screenshot, watch]
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            auto* dialog = modal != nullptr ? modal->getTopLevelComponent() : nullptr;
            // The main window itself is never counted as a dialog, so with no modal dialog open
            // the handle is zero.
            const auto handle = dialog != nullptr && dialog != window.get() ? TamberonDesktopWindows::getWindow (*dialog) : 0;
            const auto now = juce::Time::getMillisecondCounter();

            // measured keeps the handles already judged, so the dialog from the step before, still
            // closing, is not watched a second time.
            if (watch->handle == 0)
            {
                // A new dialog (not the one before it, still closing), from the moment it has the keys.
                if (handle == 0 || measured.contains (handle) || ! DesktopStacking::hasInputFocus (handle))
                    return false;

                watch->handle = handle;
                watch->since = now;
                measured.add (handle);
            }

            // A different handle, or zero, means the watched dialog went away early; true ends the
            // step with that recorded instead of waiting for a timeout.
            if (handle != watch->handle)
            {
                wrong.add (what + " closed while it was watched");
                return true;
            }

            const auto frame = DesktopStacking::frameAreaOf (handle);
            // addIfNotAlreadyThere keeps one entry per distinct frame, so any move, even one and
            // back, gives more than one.
            watch->places.addIfNotAlreadyThere (frame);

            if (now - watch->since < 600)
                return false;

            const auto mainFrame = DesktopStacking::frameAreaOf (TamberonDesktopWindows::getWindow (*window));
            // Centres may differ by up to 2 pixels on each axis: centres at (640, 400) and (641,
            // 402) give an offset of (1, 2) and pass, while (644, 400) gives (4, 0) and fails.
            const auto offset = frame.getCentre() - mainFrame.getCentre();
            const auto where = what + ": frame " + frame.toString() + " (window " + DesktopStacking::screenAreaOf (handle).toString()
                               + ") over the main window's frame " + mainFrame.toString() + " (window "
                               + DesktopStacking::screenAreaOf (TamberonDesktopWindows::getWindow (*window)).toString() + ")";

            if (std::abs (offset.x) > 2 || std::abs (offset.y) > 2)
                wrong.add (where + ", off centre");

            if (watch->places.size() != 1)
            {
                juce::StringArray places;
                for (auto& place : watch->places)
                    places.add (place.toString());
                wrong.add (what + " moved: " + places.joinIntoString (" then "));
            }

            // Compares where the framework believes the dialog is with where the X server has it;
            // the two can differ when the window manager moves a window the framework has not
            // caught up with.
            if (dialog->getScreenBounds() != DesktopStacking::screenAreaOf (handle))
                wrong.add (what + " is at " + DesktopStacking::screenAreaOf (handle).toString() + " but takes itself to be at "
                           + dialog->getScreenBounds().toString());

            if (screenshot.isNotEmpty())
            {
                EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (mainFrame.getUnion (frame)), screenshot));
            }

            return true;
        };
    };
    auto press = [] (const char* key) { return [key] { EXPECT_TRUE (xdotool ({ "key", key })); }; };
    auto invokeLater = [this] (juce::CommandID command)
    {
        return [this, command]
        {
            // Posted with callAsync, so the step's action returns before the command runs, and the
            // dialog it opens is then found by the next step's condition.
            juce::MessageManager::callAsync ([this, command] { content->getCommandManager().invokeDirectly (command, false); });
        };
    };

    Script script;
    // The run order is fixed: first save chooser, About, settings, open chooser, a second save
    // chooser, then two import warnings. The first save chooser is watched because it is the first
    // chooser of the run.
    script.act ("Save Group as... (the first chooser of the run)", press ("ctrl+shift+s"))
          .then ("the save chooser", centredAndStill ("the first save chooser", "first-chooser-over-the-window"), press ("Escape"))
          .then ("closed", quietAfterAnsweringAlerts(), invokeLater (TamberonCommandIDs::about))
          .then ("the About alert", centredAndStill ("the About alert"), press ("Return"))
          .then ("the alert closed", quietAfterAnsweringAlerts(), invokeLater (TamberonCommandIDs::settings))
          .then ("the settings dialog", centredAndStill ("the settings dialog", "settings-over-the-window"), press ("Escape"))
          .then ("the settings closed", quietAfterAnsweringAlerts(), press ("ctrl+o"))
          .then ("the open chooser", centredAndStill ("the open chooser"), press ("Escape"))
          .then ("the open chooser closed", quietAfterAnsweringAlerts(), press ("ctrl+shift+s"))
          .then ("the save chooser again", centredAndStill ("the second save chooser"), press ("Escape"))
          .then ("closed again", quietAfterAnsweringAlerts(), []
                 {
                     // The warnings of an import: one that the user can silence, then one that he cannot.
                     juce::MessageManager::callAsync ([]
                     {
                         // Two messages of different kinds are queued, and showPopUps shows them;
                         // the steps below expect two warnings in a row, each closed with Return.
                         TamberonMessageBox::setMessage ("/drums/long.wav", TamberonMessageBox::longTracks);
                         TamberonMessageBox::setMessage ("/drums/other-rate.wav", TamberonMessageBox::differentSampleRate);
                         TamberonWarningPopUps::showPopUps ({});
                     });
                 })
          .then ("the first warning", centredAndStill ("the first warning"), press ("Return"))
          .then ("the second warning", centredAndStill ("the second warning"), press ("Return"))
          .then ("the warnings closed", [] { return noDialog(); });

    EXPECT_EQ (script.run(), juce::String());
    EXPECT_EQ (wrong, juce::StringArray()) << wrong.joinIntoString ("; ");
}

TEST_F (OnOwnDisplayDialogKeys, QuitAsksAboutEachGroupByItsFileAndACancelKeepsEveryGroup)
{
    TestSupport::TempFolder temp ("quit");
    auto& workspace = content->getWorkspace();
    auto* list = dynamic_cast<FileBrowserGroupComponent*> (child ("groupList"));
    ASSERT_NE (list, nullptr);

    // Two groups of the same description from two runs, a saved group file and a new empty group.
    const auto song1 = temp.file ("Song 1 Drums.tbg"), song2 = temp.file ("Song 2 Drums.tbg"), saved = temp.file ("Saved.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (song1, { { DrumType::kick, 20000, false, false, "/rec/Song 1 Kick.wav" } }, "Group-1"));
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (song2, { { DrumType::snare, 20000, false, false, "/rec/Song 2 Snare.wav" },
                                                            { DrumType::kick, 20000, false, false, "/rec/Song 2 Kick.wav" } }, "Group-1"));
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (saved, { { DrumType::other, 20000, false, false, "/rec/Saved Ride.wav" } }, "Saved"));
    auto* tracks = dynamic_cast<FileBrowserTrackComponent*> (child ("trackList"));
    ASSERT_NE (tracks, nullptr);
    // The file names the track list's rows show.
    auto trackListShows = [tracks]
    {
        juce::StringArray names;
        for (int row = 0; row < tracks->getNumRows(); ++row)
            if (auto* widget = dynamic_cast<TamberonTableTrackCustomComponent*> (tracks->getTable().getCellComponent (1, row)))
                names.add (juce::File (widget->name).getFileName());
        return names;
    };

    // Loaded in this order, they sit at rows 0 (Song 1), 1 (Saved) and 2 (Song 2); the empty group
    // added next is row 3.
    for (auto& file : { song1, saved, song2 })
        ASSERT_NE (workspace.addGroup (file.getFullPathName(), true), nullptr);

    ASSERT_NE (workspace.addEmptyGroup (true, true), nullptr);

    // Rows 0 and 2 are marked unsaved, which makes the two Song groups the ones the quit asks
    // about.
    for (int i : { 0, 2 })
        WorkspaceFixture::markUnsaved (*workspace.getGroup (i));

    // Selecting the saved group at row 1 lets the test see the selection move to each group asked
    // about and then come back.
    workspace.selectGroup (1, false);
    // The files' bytes before the quit, compared afterwards to show that nothing was written.
    const auto bytes = std::make_tuple (WorkspaceFixture::contentsOf (song1), WorkspaceFixture::contentsOf (song2),
                                        WorkspaceFixture::contentsOf (saved));
    // Raw pointers to the groups, used only for comparing identity afterwards, so a group closed
    // and reopened would show as a different object.
    juce::Array<Group*> before;
    for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
        before.add (workspace.getGroup (i).get());

    juce::StringArray messages;
    juce::Array<int> rowsShownSelected;
    juce::StringArray tracksShown;
    // The last alert recorded; a SafePointer turns null when that alert is deleted, and it stops
    // one alert from being recorded twice.
    juce::Component::SafePointer<juce::Component> previous;
    // A new question in front, with the keys, a moment after it showed (drawn): recorded, and shot
    // together with the window behind it.
    auto question = [&] (const char* shot)
    {
        auto shownSince = std::make_shared<juce::uint32> (0);

        // The selected row and the track list must both show the group asked about before the
        // question counts. It is then given 300 ms to be drawn before it is recorded and shot.
        return [&, shot, shownSince]
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (alert == nullptr || alert == previous.getComponent() || ! alert->isShowing()
                || ! DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*alert))
                || list->getTable().getSelectedRow (0) != workspace.indexOfGroup (workspace.getGroupAskedAbout().get())
                || trackListShows() != trackNames (workspace.getGroupAskedAbout().get()))
                return false;

            if (*shownSince == 0)
                *shownSince = juce::Time::getMillisecondCounter();

            if (juce::Time::getMillisecondCounter() - *shownSince < 300)
                return false;

            previous = alert;
            // Keeps the part of the description after "<alert name>. ", case-sensitively, so only
            // the question itself is compared.
            messages.add (alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));
            rowsShownSelected.add (list->getTable().getSelectedRow (0));
            tracksShown.add (trackListShows().joinIntoString (", "));
            const auto area = window->getScreenBounds().getUnion (alert->getScreenBounds()).expanded (24);
            EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (area), shot));
            return true;
        };
    };

    Script script;
    // The questions come last unsaved group first, Song 2 before Song 1. "n" moves on to the next
    // question without saving, and Escape on the second cancels the quit.
    script.act ("Quit", [] { EXPECT_TRUE (xdotool ({ "key", "ctrl+q" })); })
          .then ("the question about the last unsaved group", question ("quit-question-song-2"),
                 [] { EXPECT_TRUE (xdotool ({ "key", "n" })); })
          .then ("the question about the first", question ("quit-question-song-1"),
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("the questions gone", quietAfterAnsweringAlerts());
    spaceReachesPlayStop (script, "the quit questions");

    EXPECT_EQ (script.run(), juce::String());
    // Each question names the group by description and by file, the file in parentheses, since
    // both descriptions are "Group-1".
    EXPECT_EQ (messages, juce::StringArray ({ "The group Group-1 (Song 2 Drums.tbg) is not saved. Would you like to save it now?",
                                              "The group Group-1 (Song 1 Drums.tbg) is not saved. Would you like to save it now?" }))
        << messages.joinIntoString ("\n");
    // Each question is shown with its group selected: row 2 (Song 2), then row 0 (Song 1).
    EXPECT_EQ (rowsShownSelected, juce::Array<int> ({ 2, 0 }));
    EXPECT_EQ (tracksShown, juce::StringArray ({ "Song 2 Snare.wav, Song 2 Kick.wav", "Song 1 Kick.wav" }));

    // Every group as it was, the selection too.
    ASSERT_EQ (workspace.getNumberOfGroups(), 4);
    // The same Group objects at the same rows, so the cancelled quit closed and reloaded nothing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (workspace.getGroup (i).get(), before[i]) << i;
    // Answering "n" to Song 2 did not clear its unsaved state, since the quit was cancelled
    // afterwards.
    EXPECT_TRUE (workspace.getGroup (0)->needsFlush() && workspace.getGroup (2)->needsFlush());
    EXPECT_EQ (std::make_tuple (WorkspaceFixture::contentsOf (song1), WorkspaceFixture::contentsOf (song2),
                                WorkspaceFixture::contentsOf (saved)), bytes);
    // After the cancel the selection goes back to the saved group at row 1, in the workspace and
    // in the list.
    EXPECT_EQ (workspace.getSelectedGroupIndex(), 1);
    EXPECT_EQ (list->getTable().getSelectedRow (0), 1);
    EXPECT_EQ (trackListShows(), juce::StringArray ({ "Saved Ride.wav" })) << "the selected group's tracks listed again";
}

TEST_F (OnOwnDisplayDialogKeys, TheSettingsBrowseChooserStandsInFrontOfTheSettings)
{
    TestSupport::TempFolder temp ("browse");
    // Set in the step that finds the dialog; the SafePointer turns null if the dialog is deleted.
    juce::Component::SafePointer<juce::DialogWindow> settings;
    TamberonTempFile* page = nullptr;
    const auto mainWindow = TamberonDesktopWindows::getWindow (*window);
    // Zero while the settings dialog is not known, so isInFrontOf and hasInputFocus are never
    // asked about a missing window's handle as if it were real.
    auto settingsWindow = [&] { return settings != nullptr ? TamberonDesktopWindows::getWindow (*settings) : 0; };
    // Chooser, settings and main window stacked on the screen in that order, the chooser with the keys.
    auto stackedRight = [&]
    {
        // The order must hold on the X server, not only in the framework: the chooser with the
        // keys in front of the settings, and the settings in front of the main window.
        if (chooser() == nullptr || ! chooser()->getWindow().isShowing() || settings == nullptr)
            return false;

        const auto chooserWindow = TamberonDesktopWindows::getWindow (chooser()->getWindow());
        return DesktopStacking::hasInputFocus (chooserWindow)
               && DesktopStacking::isInFrontOf (chooserWindow, settingsWindow())
               && DesktopStacking::isInFrontOf (settingsWindow(), mainWindow);
    };

    Script script;
    script.act ("Settings", [this]
                 {
                     juce::MessageManager::callAsync ([this] { content->getCommandManager().invokeDirectly (TamberonCommandIDs::settings, false); });
                 })
          .then ("the settings dialog with the keys", [&]
                 {
                     // Found as the modal DialogWindow; the folder page comes from its tabbed
                     // content. Both stay null until the dialog shows.
                     settings = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
                     auto* tabs = settings != nullptr ? dynamic_cast<TamberonTabbedComponent*> (settings->getContentComponent()) : nullptr;
                     page = tabs != nullptr ? tabs->getFolderPage() : nullptr;
                     return page != nullptr && settings->isShowing() && DesktopStacking::hasInputFocus (settingsWindow());
                 },
                 [&] { dynamic_cast<TamberonTabbedComponent*> (settings->getContentComponent())->setCurrentTabIndex (2); })
          .then ("its folder page", [&] { return page->getBrowseButton().isShowing(); })
          .then ("a moment for the page to settle", aMomentLater(), [&] { EXPECT_TRUE (clickOn (page->getBrowseButton())); })
          .then ("the chooser in front of the settings, with the keys", stackedRight)
          .then ("a moment later", aMomentLater (800), [&]
                 {
                     // Checked again 800 ms later, so a late reorder that puts the chooser behind
                     // the settings is caught.
                     EXPECT_TRUE (stackedRight()) << "the chooser went behind the settings";
                     const auto area = settings->getScreenBounds().getUnion (chooser()->getWindow().getScreenBounds()).expanded (24);
                     EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (area), "settings-browse-chooser"));
                     // Typed straight into the chooser, which holds the keys, then confirmed with
                     // Return.
                     EXPECT_TRUE (xdotool ({ "type", "--delay", "10", temp.folder.getFullPathName() }));
                     EXPECT_TRUE (xdotool ({ "key", "Return" }));
                 })
          .then ("the typed folder on the page, the settings in front with the keys", [&]
                 {
                     // The chooser must be gone, the page must show the typed folder, and the
                     // settings must be modal again with the keys and in front of the main window.
                     return chooser() == nullptr && page->getLocationLabel().getText() == temp.folder.getFullPathName()
                            && juce::Component::getCurrentlyModalComponent() == settings.getComponent()
                            && DesktopStacking::hasInputFocus (settingsWindow())
                            && DesktopStacking::isInFrontOf (settingsWindow(), mainWindow);
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); });
    spaceReachesPlayStop (script, "the settings dialog");

    EXPECT_EQ (script.run(), juce::String());
}

TEST_F (OnOwnDisplayDialogKeys, TheTrackPickerWorksByKeysAlone)
{
    TestSupport::TempFolder temp ("picker-keys");
    const auto groupFile = temp.file ("Take.tbg");
    // Four tracks, so the picker shows four rows and the tick arrays below have four entries.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (groupFile, { { DrumType::kick, 20000, false, false, "/rec/Kick.wav" },
                                                                { DrumType::snare, 20000, false, false, "/rec/Snare.wav" },
                                                                { DrumType::other, 20000, false, false, "/rec/Ride.wav" },
                                                                { DrumType::hiHat, 20000, false, false, "/rec/Hats.wav" } }));
    auto& workspace = content->getWorkspace();
    // Both are refreshed by findPicker on every call and are null while no picker dialog is modal.
    FileBrowserTrackImportComponent* picker = nullptr;
    juce::DialogWindow* dialog = nullptr;

    auto findPicker = [&]
    {
        dialog = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        picker = dialog != nullptr ? dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent()) : nullptr;
        return picker;
    };
    // An empty array when no picker is open, which never equals the four-entry arrays checked
    // below.
    auto ticks = [&] { return findPicker() != nullptr ? picker->getSelection() : juce::Array<bool>(); };
    // -2 when no picker is open, which cannot be confused with a real row or with -1 for no
    // selected row.
    auto marked = [&] { return findPicker() != nullptr ? picker->getTable().getSelectedRow() : -2; };
    // 60 ms between keys, so each key is handled before the next arrives.
    auto press = [] (const char* key) { return [key] { EXPECT_TRUE (xdotool ({ "key", "--delay", "60", key })); }; };

    // The group file's full path typed into the chooser, then Return to open it.
    auto typeTheGroupFile = [&]
    {
        EXPECT_TRUE (xdotool ({ "type", "--delay", "10", groupFile.getFullPathName() }));
        EXPECT_TRUE (xdotool ({ "key", "Return" }));
    };
    auto pickerHasTheKeys = [&]
    {
        // Row 0 must already be marked, so the first Space ticks a known row.
        return findPicker() != nullptr && picker->getTable().hasKeyboardFocus (false) && marked() == 0
               && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*dialog));
    };

    Script script;
    // Return with nothing ticked does what Import does then: the dialog ends and nothing is copied.
    script.act ("Import Track(s) from TBG", press ("ctrl+d"))
          .then ("the chooser", chooserHasTheServersKeys, typeTheGroupFile)
          .then ("the picker's list has the keys, its first row marked", pickerHasTheKeys, press ("Return"))
          .then ("Return with nothing ticked ended the picker and copied nothing, and the keys are back in the window", [&]
                 {
                     // Alerts are answered first; the selected group must then exist with no
                     // tracks, and the keys must be back inside the main content.
                     answerAnyAlert();
                     return noDialog() && workspace.getSelectedGroup() != nullptr && workspace.getSelectedGroup()->getNumberOfTracks() == 0
                            && content->hasKeyboardFocus (true);
                 });

    script.act ("Import Track(s) from TBG again", press ("ctrl+d"))
          .then ("the chooser again", chooserHasTheServersKeys, typeTheGroupFile)
          .then ("the picker's list has the keys again, its first row marked", pickerHasTheKeys, press ("space"))
          .then ("Space ticked the first row", [&] { return ticks() == juce::Array<bool> ({ true, false, false, false }); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "--delay", "60", "Down", "Down" })); })
          .then ("Down twice marked the third row", [&] { return marked() == 2; }, press ("space"))
          .then ("Space ticked it", [&] { return ticks() == juce::Array<bool> ({ true, false, true, false }); },
                 [] { EXPECT_TRUE (xdotool ({ "key", "--delay", "60", "Up", "space" })); })
          .then ("Up and Space ticked the second row", [&] { return marked() == 1 && ticks() == juce::Array<bool> ({ true, true, true, false }); })
          .then ("a moment to draw it", aMomentLater (300), [&]
                 {
                     // The screenshot is taken once the third tick has had 300 ms to draw.
                     const auto area = dialog->getScreenBounds().expanded (30);
                     EXPECT_TRUE (Screenshots::write (ScreenGrab::grab (area), "track-picker-keys"));

                     // The picker opened with its frame centred over the main window's frame.
                     const auto frame = DesktopStacking::frameAreaOf (TamberonDesktopWindows::getWindow (*dialog));
                     const auto mainFrame = DesktopStacking::frameAreaOf (TamberonDesktopWindows::getWindow (*window));
                     const auto offset = frame.getCentre() - mainFrame.getCentre();
                     // The same 2-pixel tolerance on each axis as the centring checks in the
                     // stacking test.
                     EXPECT_TRUE (std::abs (offset.x) <= 2 && std::abs (offset.y) <= 2)
                         << "the picker's frame " << frame.toString() << " over the main window's frame " << mainFrame.toString();
                     // Row 1 is still marked from Up, so this Space unticks it, leaving rows 0 and
                     // 2 (Kick and Ride).
                     EXPECT_TRUE (xdotool ({ "key", "space" }));
                 })
          .then ("Space again took the tick back", [&] { return ticks() == juce::Array<bool> ({ true, false, true, false }); },
                 press ("Return"))
          .then ("Return imported the ticked tracks", [&]
                 {
                     answerAnyAlert();
                     // Only the ticked tracks are imported, in the picker's order.
                     return noDialog() && trackNames (workspace.getSelectedGroup().get()) == juce::StringArray ({ "Kick.wav", "Ride.wav" });
                 });

    EXPECT_EQ (script.run(), juce::String());
    // Saved to a new file and read back as a group of its own, so the import must also survive a
    // save.
    const auto reopened = savedAndReopened (workspace.getSelectedGroup(), temp.file ("Imported.tbg"));
    EXPECT_EQ (reopened, juce::StringArray ({ "Kick.wav", "Ride.wav" })) << reopened.joinIntoString (", ");
}

TEST_F (OnOwnDisplayDialogKeys, DeleteAfterADialogAsksAndRemovesTheSelectedTrack)
{
    TestSupport::TempFolder temp ("delete-keys");
    const auto groupFile = temp.file ("Take.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (groupFile, { { DrumType::kick, 20000, false, false, "/rec/Kick.wav" },
                                                                { DrumType::snare, 20000, false, false, "/rec/Snare.wav" },
                                                                { DrumType::other, 20000, false, false, "/rec/Ride.wav" } }, "Take"));
    auto& workspace = content->getWorkspace();
    auto group = workspace.addGroup (groupFile.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    auto* tracks = dynamic_cast<FileBrowserTrackComponent*> (child ("trackList"));
    auto* groups = dynamic_cast<FileBrowserGroupComponent*> (child ("groupList"));
    ASSERT_TRUE (tracks != nullptr && groups != nullptr);
    const juce::StringArray all { "Kick.wav", "Snare.wav", "Ride.wav" };
    juce::StringArray questions;
    // Set by the first step's condition once the second row's cell exists, then used by its
    // action.
    juce::Component* row = nullptr;
    juce::Component::SafePointer<juce::Component> previous;

    // A new question about removing tracks, in front with the keys: recorded.
    auto removeQuestion = [&]
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert == nullptr || alert == previous.getComponent() || ! alert->isShowing()
            || ! DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (*alert)))
            return false;

        previous = alert;
        questions.add (alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));
        return true;
    };
    // Where in the window the keys land after an alert (the window itself or the list that had them
    // before) is the framework's choice; the cancelled question above already left them outside the list.
    auto keysBackInTheWindow = [&] { return noDialog() && content->hasKeyboardFocus (true); };

    Script script;
    // Clicks 60 pixels into the second row's cell at half its height, selecting track 1 (Snare).
    script.then ("the second track's row", [&] { return tracks->isShowing() && (row = tracks->getTable().getCellComponent (1, 1)) != nullptr; },
                 [&] { EXPECT_TRUE (clickAt (row->localPointToGlobal (juce::Point<int> (60, row->getHeight() / 2)))); })
          .then ("the row selected", [&] { return workspace.getSelectedTrackIndex() == 1; },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Delete" })); })
          .then ("Delete asks", removeQuestion, [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("Escape kept every track, the keys back in the window", [&] { return noDialog() && trackNames (group.get()) == all; },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Delete" })); })
          .then ("Delete after the cancelled question asks again", removeQuestion, [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("every track still there", [&] { return noDialog() && trackNames (group.get()) == all; }, [this]
                 {
                     // An unrelated alert, so the Backspace after it tests that removal still asks
                     // once the keys come back from another dialog.
                     juce::MessageManager::callAsync ([this] { content->getCommandManager().invokeDirectly (TamberonCommandIDs::about, false); });
                 })
          .then ("the About alert", [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("the keys back in the window", keysBackInTheWindow,
                 [] { EXPECT_TRUE (xdotool ({ "key", "BackSpace" })); })
          .then ("Backspace after the alert asks", removeQuestion, [] { EXPECT_TRUE (xdotool ({ "key", "Return" })); })
          .then ("Return removed the selected track", [&]
                 {
                     // Return removed the selected Snare and kept the other two in order.
                     return noDialog() && trackNames (group.get()) == juce::StringArray ({ "Kick.wav", "Ride.wav" });
                 },
                 [&] { EXPECT_TRUE (clickAt (centreOf (*groups->getTable().getCellComponent (1, 0)), 1, 2)); })
          .then ("the group's rename field has the keys", [&]
                 {
                     // The double click on the group's row opened its rename field, which now has
                     // the keyboard focus.
                     return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "--delay", "60", "End", "BackSpace", "Delete" })); })
          .then ("Backspace and Delete edited the name and asked nothing", [&]
                 {
                     auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
                     // End, BackSpace and Delete edit "Take" to "Tak"; Delete at the end removes
                     // nothing, and neither key may ask about removing a track.
                     return noDialog() && editor != nullptr && editor->getText() == "Tak";
                 },
                 [] { EXPECT_TRUE (xdotool ({ "key", "Escape" })); })
          .then ("a moment later, nothing asked", aMomentLater());
    spaceReachesPlayStop (script, "removing a track");

    EXPECT_EQ (script.run(), juce::String());
    // Three questions: the two cancelled with Escape and the one answered with Return.
    EXPECT_EQ (questions, juce::StringArray ({ "Remove 1 track(s) from the group?", "Remove 1 track(s) from the group?",
                                               "Remove 1 track(s) from the group?" }));
    // Escape dropped the edited "Tak", so the group keeps "Take".
    EXPECT_EQ (group != nullptr ? group->getDescription() : juce::String(), "Take");
    EXPECT_EQ (trackNames (group.get()), juce::StringArray ({ "Kick.wav", "Ride.wav" }));
    // Saved back to the same file and reopened, so the removal must also persist.
    const auto reopened = savedAndReopened (group, groupFile);
    EXPECT_EQ (reopened, juce::StringArray ({ "Kick.wav", "Ride.wav" })) << reopened.joinIntoString (", ");
}

//==============================================================================
// The outer tests.

TEST (DialogKeys, SaveAsTakesANameTypedAtOnce)
{
    // Each outer test runs one inner test, by its full gtest name, on an X server of its own. The
    // string must match the TEST_F name exactly, so renaming an inner test means changing its
    // string here too.
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.SaveAsTakesANameTypedAtOnce");
}

TEST (DialogKeys, SaveAsTakesATypedPathWithOneReturn)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.SaveAsTakesATypedPathWithOneReturn");
}

TEST (DialogKeys, RenameFromTheRowMenuOrADoubleClickTakesTheKeysReturnKeepsEscapeDrops)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.RenameFromTheRowMenuOrADoubleClickTakesTheKeysReturnKeepsEscapeDrops");
}

TEST (DialogKeys, ARowMenuStaysOpenWhenTheRaiseAndTheReleaseOfItsClickAreHandledLate)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.ARowMenuStaysOpenWhenTheRaiseAndTheReleaseOfItsClickAreHandledLate");
}

// Filed under the DialogStacking suite, while the inner test it runs still belongs to
// OnOwnDisplayDialogKeys.
TEST (DialogStacking, ChoosersAndDialogsOpenCentredOverTheMainWindowAndStayThere)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.ChoosersAndDialogsOpenCentredOverTheMainWindowAndStayThere");
}

TEST (DialogKeys, QuitAsksAboutEachGroupByItsFileAndACancelKeepsEveryGroup)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.QuitAsksAboutEachGroupByItsFileAndACancelKeepsEveryGroup");
}

TEST (DialogStacking, TheSettingsBrowseChooserStandsInFrontOfTheSettings)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.TheSettingsBrowseChooserStandsInFrontOfTheSettings");
}

TEST (DialogKeys, TheTrackPickerWorksByKeysAlone)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.TheTrackPickerWorksByKeysAlone");
}

TEST (DialogKeys, DeleteAfterADialogAsksAndRemovesTheSelectedTrack)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayDialogKeys.DeleteAfterADialogAsksAndRemovesTheSelectedTrack");
}
