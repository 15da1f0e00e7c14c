// The program's file and folder chooser in real windows: every kind readable (shot into
// <build>/screenshots/chooser-*.png), typed paths taken with Return (one that names nothing refused
// with a word), folder choosers that list files greyed and never return one, Escape from every part,
// New Folder and folders typed that are not there yet, modal choosers that leave the working folder
// alone.
#include "Widgets/TamberonFileChooser.h"
#include "Workspace/TamberonAlertDialogs.h"
#include "Contrast.h"
#include "PendingMessages.h"
#include "RealKeys.h"
#include "Screenshots.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>

namespace
{
    using Kind = TamberonFileChooser::Kind;
    using Palette = TamberonChooserLookAndFeel::Palette;
    /** What a script does at one turn of the chooser's loop, once what it waits for is there (an
        alert, a row): a step whose moment does not come within its limit fails the test at once. */
    struct Step
    {
        /** A step that acts at once. */
        template <typename Action, std::enable_if_t<std::is_invocable_v<Action, TamberonFileChooser&>, int> = 0>
        Step (Action a) : act (std::move (a)) {}

        /** A step that waits until ready() holds, then acts. */
        Step (juce::String w, std::function<bool()> r, std::function<void (TamberonFileChooser&)> a)
            : what (std::move (w)), ready (std::move (r)), act (std::move (a)) {}

        juce::String what;
        std::function<bool()> ready;
        std::function<void (TamberonFileChooser&)> act;
    };

    /** A recording session folder: two sub-folders, audio files, a group file and a text file. */
    struct Session
    {
        Session()
        {
            for (auto* name : { "Kick.wav", "Snare.wav", "HiHat.aiff", "notes.txt", "Groove.tbg", "Overheads/OH L.wav" })
            {
                auto file = temp.file (name);
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("not really audio");
            }

            temp.file ("Room").createDirectory();
        }

        juce::File operator[] (const char* name) const   { return temp.file (name); }

        TestSupport::TempFolder temp { "session" };
        const juce::File& folder = temp.folder;
    };

    juce::ListBox& listOf (TamberonFileChooser& chooser)
    {
        auto* list = dynamic_cast<juce::ListBox*> (chooser.getBrowser().getDisplayComponent());
        EXPECT_NE (list, nullptr);
        return *list;
    }

    juce::StringArray rowNames (TamberonFileChooser& chooser)
    {
        juce::StringArray names;
        auto& list = listOf (chooser);

        if (auto* model = list.getModel())
            for (int i = 0; i < model->getNumRows(); ++i)
                names.add (model->getNameForRow (i));

        return names;
    }

    /** Runs the message loop until the chooser lists the number of rows (its folder is read on a
        thread). */
    bool waitForRows (TamberonFileChooser& chooser, int rows)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) TestSupport::limitMs (30000);

        while (rowNames (chooser).size() != rows && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return rowNames (chooser).size() == rows;
    }

    /** Types the text into the box and presses Return (which the box answers on a later turn of the
        message loop). */
    void type (juce::TextEditor& box, const juce::String& text)
    {
        box.setText (text, true);
        box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    /** The limit of a step's wait for its moment: far above what a loaded machine needs, and no part
        of what a test checks. */
    constexpr auto stepLimitMs = (juce::uint32) TestSupport::limitMs (30000);

    /** Ends every modal component in front of the chooser's window (alerts it opened), then the
        chooser itself, so that no loop is left waiting for an answer. */
    void endEveryLoop (TamberonFileChooser& chooser)
    {
        for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i); modal != nullptr && modal != &chooser.getWindow())
                modal->exitModalState (0);

        chooser.cancel();
    }

    /** Runs the chooser modally; inside its loop the steps run one per turn of the loop, each once
        what it waits for is there. A chooser still open a while after the last step (time for the
        answers that keys and clicks post, and for the alerts they close to end their own loops) is
        cancelled. A step whose moment never comes, or an alert left open at the end, fails the test
        and ends every loop at once. */
    juce::Array<juce::File> runWith (TamberonFileChooser& chooser, std::vector<Step> steps)
    {
        struct Script : std::enable_shared_from_this<Script>
        {
            Script (TamberonFileChooser& c, std::vector<Step> s) : chooser (c), steps (s.begin(), s.end()) {}

            TamberonFileChooser& chooser;
            std::deque<Step> steps;
            juce::uint32 lastStep = juce::Time::getMillisecondCounter();
            int turnsSinceLastStep = 0;
            bool over = false;

            void next()
            {
                if (over || TamberonFileChooser::getRunning() != &chooser)
                    return;

                const auto now = juce::Time::getMillisecondCounter();
                ++turnsSinceLastStep;

                if (steps.empty() && now - lastStep > 1000 && turnsSinceLastStep > 20)
                {
                    if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
                        ADD_FAILURE() << "an alert is left open: " << alert->getDescription();

                    return endEveryLoop (chooser);
                }

                if (! steps.empty())
                {
                    auto step = steps.front();

                    if (step.ready == nullptr || step.ready())
                    {
                        steps.pop_front();
                        step.act (chooser);
                        lastStep = juce::Time::getMillisecondCounter();
                        turnsSinceLastStep = 0;
                    }
                    else if (now - lastStep > stepLimitMs)
                    {
                        ADD_FAILURE() << "waited " << stepLimitMs / 1000 << " s in vain for " << step.what;
                        steps.clear();
                        return endEveryLoop (chooser);
                    }
                }

                // The next turn a moment later, not at once: the framework's queue runs every message
                // posted while it empties itself before a modal loop looks at its state again, so a
                // turn that posted the next at once would keep an alert's loop from ending.
                juce::Timer::callAfterDelay (10, [self = shared_from_this()] { self->next(); });
            }
        };

        auto script = std::make_shared<Script> (chooser, std::move (steps));
        juce::MessageManager::callAsync ([script] { script->next(); });
        auto result = chooser.run();

        // A turn still queued finds the script over (the next chooser may stand at the same address);
        // it is let run, so that no timer of this script outlives the test.
        script->over = true;
        TestSupport::runLoopUntil ([&script] { return script.use_count() == 1; }, (int) stepLimitMs);
        EXPECT_EQ (script.use_count(), 1) << "a turn of the script never came";

        return result;
    }

    /** The alert in front of the chooser, once it is there: its message as expected, answered with
        the code. */
    Step answerAlert (const juce::String& message, int code)
    {
        auto alertInFront = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

        return Step ("the alert: " + message, [alertInFront] { return alertInFront() != nullptr && alertInFront()->isShowing(); },
                     [message, code, alertInFront] (TamberonFileChooser&)
                     {
                         auto* alert = alertInFront();
                         ASSERT_NE (alert, nullptr) << "no alert for: " << message;
                         EXPECT_EQ (alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false), message);
                         alert->exitModalState (code);
                     });
    }

    /** Ends a chooser that stays open past the limit, failing the test: a chooser that an answer
        posted from outside its loop missed would otherwise wait for one forever. */
    struct ChooserLimit : private juce::Timer
    {
        ChooserLimit()              { startTimer (200); }
        ~ChooserLimit() override    { stopTimer(); }

        void timerCallback() override
        {
            auto* running = TamberonFileChooser::getRunning();

            if (running != watched)
            {
                watched = running;
                since = juce::Time::getMillisecondCounter();
            }
            else if (running != nullptr && juce::Time::getMillisecondCounter() - since > stepLimitMs)
            {
                ADD_FAILURE() << "\"" << running->getWindow().getName() << "\" was still open after " << stepLimitMs / 1000 << " s";
                watched = nullptr;
                endEveryLoop (*running);
            }
        }

        TamberonFileChooser* watched = nullptr;
        juce::uint32 since = 0;
    };

    /** Runs the action on the chooser that is running (a failure when none is). */
    void onRunning (const std::function<void (TamberonFileChooser&)>& action)
    {
        if (auto* chooser = TamberonFileChooser::getRunning())
            action (*chooser);
        else
            ADD_FAILURE() << "no chooser is running";
    }

    /** True a while after it is first asked. */
    std::function<bool()> aMomentLater()
    {
        auto since = std::make_shared<juce::uint32> (0);
        return [since]
        {
            if (*since == 0)
                *since = juce::Time::getMillisecondCounter();
            return juce::Time::getMillisecondCounter() - *since > 200;
        };
    }

    /** Presses a key in the chooser's window as the window's peer hands it on, to whatever has the
        focus there. */
    bool press (juce::Component& focused, const juce::KeyPress& key)
    {
        focused.grabKeyboardFocus();
        auto* peer = focused.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    class FileChooserWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            // The program's look is the default one, as in the program: text drawn before the
            // chooser's own look arrives takes its colours.
            juce::LookAndFeel::setDefaultLookAndFeel (&programLook);
        }

        void TearDown() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        TamberonLookAndFeel programLook;
        Session session;
    };
}

TEST (FileChooser, StartsInTheNearestExistingFolderNeverInTheWorkingFolder)
{
    TestSupport::TempFolder temp ("start");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    temp.file ("a.wav").replaceWithText ("x");

    struct Case { juce::File start, expected; };

    for (auto& c : { Case { temp.folder, temp.folder },
                     Case { temp.file ("a.wav"), temp.folder },
                     Case { temp.file ("gone/deeper/still"), temp.folder },
                     Case { temp.file ("gone/name.tbg"), temp.folder },
                     Case { juce::File(), home } })
        EXPECT_EQ (TamberonFileChooser::getStartFolder (c.start), c.expected) << c.start.getFullPathName();
}

TEST_F (FileChooserWindow, EveryKindIsReadableAndShowsWhereItIs)
{
    struct Case
    {
        const char* shot;
        Kind kind;
        juce::String title, patterns;
        bool multiple;
        juce::File start;
        juce::StringArray rows;     // in the list's order
        const char* selectRow;
        const char* nameBoxText;
    };

    const Case cases[] = {
        { "chooser-open-files", Kind::openFiles, "Select files to import...", "*.wav;*.aiff;*.caf;*.aif", true,
          session.folder, { "HiHat.aiff", "Kick.wav", "Overheads", "Room", "Snare.wav" }, "Kick.wav", "Kick.wav" },
        { "chooser-import-folders", Kind::openFilesAndFolders, "Select folders to import...", "*.wav;*.aiff", true,
          session.folder, { "HiHat.aiff", "Kick.wav", "Overheads", "Room", "Snare.wav" }, "Overheads", "Overheads" },
        { "chooser-export-folder", Kind::chooseFolder, "Choose a folder to export your audio - Groove", {}, false,
          session.folder, { "Groove.tbg", "HiHat.aiff", "Kick.wav", "notes.txt", "Overheads", "Room", "Snare.wav" },
          "Room", "Room" },
        { "chooser-save", Kind::saveFile, "Choose a file to save... (Groove)", "*.tbg", false,
          session["Groove take 2.tbg"], { "Groove.tbg", "Overheads", "Room" }, nullptr, "Groove take 2.tbg" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.shot);
        TamberonFileChooser chooser (c.kind, c.title, c.start, c.patterns, c.multiple);
        chooser.layOut();
        ASSERT_TRUE (waitForRows (chooser, c.rows.size())) << rowNames (chooser).joinIntoString (", ");
        EXPECT_EQ (rowNames (chooser).joinIntoString (", "), c.rows.joinIntoString (", "));

        if (c.selectRow != nullptr)
            chooser.getBrowser().getDisplayComponent()->setSelectedFile (session.folder.getChildFile (c.selectRow));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // The question, where the chooser is and what is chosen.
        EXPECT_EQ (chooser.getWindow().getName(), c.title);
        EXPECT_EQ (chooser.getPathBox().getText(), session.folder.getFullPathName());
        EXPECT_FALSE (chooser.getPathBox().isReadOnly());
        EXPECT_EQ (chooser.getNameBox().getText(), c.nameBoxText);
        EXPECT_TRUE (chooser.getConfirmButton().isEnabled());
        EXPECT_EQ (chooser.getConfirmButton().getButtonText(),
                   c.kind == Kind::saveFile ? "Save" : c.kind == Kind::chooseFolder ? "Choose" : "Open");

        auto& window = chooser.getWindow();
        auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        ASSERT_TRUE (Screenshots::write (image, c.shot));

        // Text boxes, labels and list: light on dark, far above the least contrast for small text.
        auto& path = chooser.getPathBox();
        EXPECT_GE (Contrast::ratio (path.findColour (juce::TextEditor::textColourId),
                                    path.findColour (juce::TextEditor::backgroundColourId)), 7.0);
        EXPECT_GE (Contrast::ratio (Palette::label, Palette::window), 4.5);
        EXPECT_GE (Contrast::ratio (Palette::text, Palette::panel), 7.0);
        EXPECT_GE (Contrast::ratio (juce::Colours::white, Palette::selection), 4.5);
        EXPECT_GE (Contrast::ratio (Palette::greyed, Palette::panel), 3.0) << "greyed, but still readable";

        // What the window shows: the path box and the list in the palette, not a white box.
        auto& list = listOf (chooser);
        const auto pathArea = window.getLocalArea (&path, path.getLocalBounds());
        EXPECT_EQ (image.getPixelAt (pathArea.getRight() - 4, pathArea.getCentreY()), Palette::well);
        EXPECT_GT (Screenshots::variety (image, pathArea.reduced (2)), 3) << "the path is drawn";

        // The texts as drawn in both boxes, against the boxes' own colour: at open, and after the
        // chooser went into another folder with the keys in the path box.
        auto expectBoxesReadable = [&] (const juce::Image& shot, const char* when)
        {
            for (auto* box : { &chooser.getPathBox(), &chooser.getNameBox() })
            {
                const auto area = window.getLocalArea (box, box->getLocalBounds().reduced (4));
                EXPECT_GE (Contrast::drawn (shot, area, Palette::well), 4.5) << box->getName() << " " << when;
            }
        };

        expectBoxesReadable (image, "at open");

        const auto listArea = window.getLocalArea (&list, list.getLocalBounds());
        const auto belowRows = listArea.withTrimmedTop (c.rows.size() * list.getRowHeight() + 2).reduced (2);
        ASSERT_FALSE (belowRows.isEmpty());
        EXPECT_EQ (image.getPixelAt (belowRows.getCentreX(), belowRows.getCentreY()), Palette::panel);

        if (c.selectRow != nullptr)
        {
            const int row = c.rows.indexOf (c.selectRow);
            const auto rowArea = window.getLocalArea (&list, list.getRowPosition (row, true));
            EXPECT_EQ (image.getPixelAt (rowArea.getRight() - 3, rowArea.getY() + 2), Palette::selection)
                << "the selected row stands out";
        }

        chooser.getBrowser().setRoot (session["Overheads"]);
        chooser.getNameBox().setText ("Take.tbg", false);
        path.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        expectBoxesReadable (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), "after going into a folder");
    }
}

TEST_F (FileChooserWindow, ATypedPathIsTakenWithReturn)
{
    const auto folder = session.folder;
    auto inFolder = [folder] (const char* name) { return folder.getChildFile (name); };
    auto typeIntoPath = [] (juce::String text) { return Step ([text] (TamberonFileChooser& c) { type (c.getPathBox(), text); }); };
    auto expectRoot = [] (juce::File root) { return Step ([root] (TamberonFileChooser& c) { EXPECT_EQ (c.getBrowser().getRoot(), root); }); };
    auto typeIntoName = [] (juce::String text) { return Step ([text] (TamberonFileChooser& c) { type (c.getNameBox(), text); }); };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case
    {
        const char* what;
        Kind kind;
        std::vector<Step> steps;
        juce::Array<juce::File> expected;
    };

    const Case cases[] = {
        { "a full path opens the file", Kind::openFiles,
          { typeIntoPath (inFolder ("Kick.wav").getFullPathName()) }, { inFolder ("Kick.wav") } },
        { "a folder is opened, then a name in it is taken", Kind::openFiles,
          { typeIntoPath ("Overheads"), expectRoot (inFolder ("Overheads")), typeIntoPath ("OH L.wav") },
          { inFolder ("Overheads/OH L.wav") } },
        { "~ opens the home folder", Kind::openFiles, { typeIntoPath ("~"), expectRoot (home) }, {} },
        { "a path that is not there says so and stays in the box", Kind::openFiles,
          { typeIntoPath (inFolder ("Overheads/gone/x.wav").getFullPathName()),
            answerAlert ("There is no folder or file " + inFolder ("Overheads/gone/x.wav").getFullPathName()
                         + ". The nearest folder that is there is " + inFolder ("Overheads").getFullPathName() + ".", 0),
            expectRoot (folder),
            [folder] (TamberonFileChooser& c) { EXPECT_EQ (c.getPathBox().getText(), folder.getFullPathName() + "/Overheads/gone/x.wav"); } },
          {} },
        { "a folder path imports the folder", Kind::openFilesAndFolders,
          { typeIntoPath (inFolder ("Overheads").getFullPathName()) }, { inFolder ("Overheads") } },
        { "a file name imports the file", Kind::openFilesAndFolders, { typeIntoPath ("Snare.wav") }, { inFolder ("Snare.wav") } },
        { "a folder path is chosen", Kind::chooseFolder,
          { typeIntoPath (inFolder ("Room").getFullPathName()) }, { inFolder ("Room") } },
        { "a file is not a folder: its folder is shown", Kind::chooseFolder,
          { typeIntoPath (inFolder ("Overheads/OH L.wav").getFullPathName()), expectRoot (inFolder ("Overheads")) }, {} },
        { "a path saves there", Kind::saveFile,
          { typeIntoPath (inFolder ("Overheads/Mix.tbg").getFullPathName()) }, { inFolder ("Overheads/Mix.tbg") } },
        { "a name in the name box saves in the folder shown", Kind::saveFile,
          { typeIntoName ("Take 2.tbg") }, { inFolder ("Take 2.tbg") } },
        { "a relative path in the name box saves there with one Return", Kind::saveFile,
          { typeIntoName ("Overheads/Mix 2.tbg") }, { inFolder ("Overheads/Mix 2.tbg") } },
        { "a path from ~ in the name box saves there with one Return", Kind::saveFile,
          { typeIntoName ("~/tilde-name.tbg") }, { home.getChildFile ("tilde-name.tbg") } },
        { "a full path in the name box saves there with one Return", Kind::saveFile,
          { typeIntoName (inFolder ("Room/Full.tbg").getFullPathName()) }, { inFolder ("Room/Full.tbg") } },
        { "a folder in the name box is gone into", Kind::saveFile,
          { typeIntoName ("Room"), expectRoot (inFolder ("Room")), typeIntoName ("In Room.tbg") }, { inFolder ("Room/In Room.tbg") } },
        { "a path into a folder that is not there says so and keeps the text", Kind::saveFile,
          { typeIntoName ("gone/Mix.tbg"),
            answerAlert ("The folder " + inFolder ("gone").getFullPathName() + " does not exist, so Mix.tbg cannot be saved there. "
                         "The nearest folder that is there is " + folder.getFullPathName()
                         + ". Type a path in a folder that exists, or make the folder first with New Folder.", 0),
            expectRoot (folder),
            [] (TamberonFileChooser& c) { EXPECT_EQ (c.getNameBox().getText(), "gone/Mix.tbg"); } },
          {} },
        { "Save with a path into a folder that is not there says so too", Kind::saveFile,
          { [] (TamberonFileChooser& c) { c.getNameBox().setText ("/nowhere-at-all/Mix.tbg", true); c.getConfirmButton().triggerClick(); },
            answerAlert ("The folder /nowhere-at-all does not exist, so Mix.tbg cannot be saved there. The nearest folder that is there is /. "
                         "Type a path in a folder that exists, or make the folder first with New Folder.", 0),
            [] (TamberonFileChooser& c) { EXPECT_EQ (c.getNameBox().getText(), "/nowhere-at-all/Mix.tbg"); } },
          {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TamberonFileChooser chooser (c.kind, "Question", folder, "*.wav;*.aiff", true);
        EXPECT_EQ (runWith (chooser, c.steps), c.expected);
    }
}

TEST_F (FileChooserWindow, AFolderChooserListsFilesButNeverReturnsOne)
{
    TamberonFileChooser chooser (Kind::chooseFolder, "Choose a folder to export your audio...", session.folder);
    ASSERT_TRUE (waitForRows (chooser, 7));

    auto select = [&] (const char* name)
    {
        return Step ([this, name] (TamberonFileChooser& c)
        {
            c.getBrowser().getDisplayComponent()->setSelectedFile (session[name]);
        });
    };

    auto result = runWith (chooser, {
        select ("Kick.wav"),
        [this] (TamberonFileChooser& c)
        {
            EXPECT_TRUE (c.getNameBox().isEmpty()) << "a greyed file is not taken";
            c.getBrowser().fileDoubleClicked (session["Kick.wav"]);   // does not answer the chooser
        },
        [] (TamberonFileChooser& c) { c.getConfirmButton().triggerClick(); },
    });

    EXPECT_EQ (result, juce::Array<juce::File> ({ session.folder })) << "the folder shown";

    TamberonFileChooser second (Kind::chooseFolder, "Choose a folder to export your audio...", session.folder);
    ASSERT_TRUE (waitForRows (second, 7));
    result = runWith (second, { select ("Room"), [] (TamberonFileChooser& c) { c.getConfirmButton().triggerClick(); } });
    EXPECT_EQ (result, juce::Array<juce::File> ({ session["Room"] }));
}

TEST_F (FileChooserWindow, EveryChooserIsModalAndLeavesTheWorkingFolderAlone)
{
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    TamberonAlertDialogs dialogs;
    ChooserLimit limit;

    // Each chooser is answered from inside its loop by going somewhere else first and then taking
    // what is there.
    auto answer = [] (juce::File goTo, juce::String take)
    {
        juce::MessageManager::callAsync ([goTo, take]
        {
            auto* chooser = TamberonFileChooser::getRunning();
            ASSERT_NE (chooser, nullptr);
            EXPECT_TRUE (chooser->getWindow().isCurrentlyModal());
            EXPECT_GT (juce::Component::getNumCurrentlyModalComponents(), 0);
            type (chooser->getPathBox(), goTo.getFullPathName());
            juce::MessageManager::callAsync ([take] { onRunning ([take] (TamberonFileChooser& c) { type (c.getPathBox(), take); }); });
        });
    };

    answer (session["Overheads"], "OH L.wav");
    EXPECT_EQ (dialogs.chooseFilesToOpen ("Choose a file to open...", session.folder, "*.wav", true, false),
               juce::Array<juce::File> ({ session["Overheads/OH L.wav"] }));
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    answer (session["Room"], session["Overheads"].getFullPathName());
    EXPECT_EQ (dialogs.chooseFilesToOpen ("Select folders to import...", session.folder, "*.wav;*.aiff", true, true),
               juce::Array<juce::File> ({ session["Overheads"] }));
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    juce::MessageManager::callAsync ([this] { onRunning ([this] (TamberonFileChooser& c) { type (c.getPathBox(), session["Room"].getFullPathName()); }); });
    EXPECT_EQ (dialogs.chooseFolder ("Choose a folder to export your audio...", session.folder), session["Room"]);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    juce::MessageManager::callAsync ([] { onRunning ([] (TamberonFileChooser& c) { type (c.getNameBox(), "New.tbg"); }); });
    EXPECT_EQ (dialogs.chooseFileToSave ("Choose a file to save...", session["Old.tbg"], "*.tbg"), session["New.tbg"]);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    juce::MessageManager::callAsync ([] { onRunning ([] (TamberonFileChooser& c) { c.cancel(); }); });
    EXPECT_EQ (dialogs.chooseFolder ("Choose a folder to export your audio...", session.folder), juce::File());
    EXPECT_EQ (TamberonFileChooser::getRunning(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (FileChooserWindow, EscapeCancelsFromEveryPartOfTheChooser)
{
    struct Part
    {
        const char* name;
        std::function<juce::Component& (TamberonFileChooser&)> find;
    };

    const Part parts[] = {
        { "the path box", [] (TamberonFileChooser& c) -> juce::Component& { return c.getPathBox(); } },
        { "the name box", [] (TamberonFileChooser& c) -> juce::Component& { return c.getNameBox(); } },
        { "the list", [] (TamberonFileChooser& c) -> juce::Component& { return listOf (c); } },
        { "the confirm button", [] (TamberonFileChooser& c) -> juce::Component& { return c.getConfirmButton(); } },
    };

    for (auto kind : { Kind::openFiles, Kind::openFilesAndFolders, Kind::chooseFolder, Kind::saveFile })
    {
        for (auto& part : parts)
        {
            SCOPED_TRACE (juce::String (part.name) + ", kind " + juce::String ((int) kind));
            TamberonFileChooser chooser (kind, "Question", session["Kick.wav"], "*.wav");
            bool handled = false;
            const auto result = runWith (chooser, { [&] (TamberonFileChooser& c)
            {
                auto& focused = part.find (c);
                handled = press (focused, juce::KeyPress (juce::KeyPress::escapeKey));
            } });

            EXPECT_TRUE (handled);
            EXPECT_TRUE (result.isEmpty());
            EXPECT_FALSE (chooser.getWindow().isVisible()) << "closed at once, not by the script";
        }
    }
}

TEST_F (FileChooserWindow, NewFolderMakesTheFolderAndSelectsItOrSaysWhyNot)
{
    struct Case
    {
        const char* what;
        Kind kind;
        juce::String typed;
        bool confirm;
        const char* message;                         // the word afterwards, if any
        juce::Array<juce::File> expected;            // what the chooser answers afterwards (Choose or Save pressed)
    };

    const auto mixes = session["Mixes"];
    const Case cases[] = {
        { "a folder chooser selects the new folder", Kind::chooseFolder, "Mixes", true, nullptr, { mixes } },
        { "a save chooser goes into it", Kind::saveFile, "Mixes", true, nullptr, { mixes.getChildFile ("Groove.tbg") } },
        { "an empty name makes nothing and says so", Kind::chooseFolder, "  ", true, "No folder was made: the name was empty.",
          { session.folder } },
        { "a file of that name makes nothing and says so", Kind::chooseFolder, "notes.txt", true,
          "No folder was made: there is a file named notes.txt in ", { session.folder } },
        { "Escape makes nothing", Kind::chooseFolder, "Mixes", false, nullptr, { session.folder } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        mixes.deleteRecursively();
        TamberonFileChooser chooser (c.kind, "Question", c.kind == Kind::saveFile ? session["Groove.tbg"] : session.folder, "*.tbg");
        juce::Array<juce::File> result;
        bool ran = false;
        juce::String word;
        auto alertInFront = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

        RealKeys::Script script;
        script.act ("the chooser", [&] { juce::MessageManager::callAsync ([&] { result = chooser.run(); ran = true; }); })
              .then ("its New Folder button", [&] { return chooser.getNewFolderButton().isShowing(); },
                     [&] { chooser.getNewFolderButton().triggerClick(); })
              .then ("the prompt", [&] { return chooser.getNewFolderPrompt() != nullptr && chooser.getNewFolderPrompt()->isShowing(); }, [&]
                     {
                         auto& prompt = *chooser.getNewFolderPrompt();
                         auto* field = prompt.getTextEditor (TamberonFileChooser::newFolderNameId);
                         ASSERT_NE (field, nullptr);
                         field->setText (c.typed);

                         // The prompt in the chooser's colours: its name box a dark well with light text.
                         auto image = prompt.createComponentSnapshot (prompt.getLocalBounds(), true, 1.0f);
                         EXPECT_TRUE (Screenshots::write (image, "chooser-new-folder-prompt"));
                         const auto box = prompt.getLocalArea (field, field->getLocalBounds());
                         EXPECT_EQ (image.getPixelAt (box.getRight() - 4, box.getY() + 3), Palette::well);
                         EXPECT_GE (Contrast::ratio (field->findColour (juce::TextEditor::textColourId), Palette::well), 7.0);
                         EXPECT_TRUE (TamberonFileChooser::getInstructions (c.kind, false).contains ("New Folder (Ctrl+Shift+N)"));
                         EXPECT_TRUE (press (*field, juce::KeyPress (c.confirm ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey)));
                     })
              .then ("the prompt gone", [&] { return chooser.getNewFolderPrompt() == nullptr; })
              .then ("a moment for a word", aMomentLater(), [&]
                     {
                         if (auto* alert = alertInFront())
                         {
                             word = alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false);
                             alert->exitModalState (0);
                         }
                     })
              // A new folder is selected once the list has read the folder again.
              .then ("what the chooser takes", [&]
                     {
                         return alertInFront() == nullptr
                                && (c.kind != Kind::chooseFolder || c.expected.getFirst() != mixes || chooser.getNameBox().getText() == "Mixes");
                     },
                     [&] { chooser.getConfirmButton().triggerClick(); })
              .then ("the answer", [&] { return ran; });

        EXPECT_EQ (script.run(), juce::String());
        EXPECT_TRUE (c.message != nullptr ? word.startsWith (c.message) : word.isEmpty()) << word;
        EXPECT_EQ (mixes.isDirectory(), c.confirm && c.message == nullptr);
        EXPECT_EQ (result, c.expected);
    }
}

TEST_F (FileChooserWindow, AFolderNotThereYetIsOfferedToBeMade)
{
    struct Case
    {
        const char* what;
        std::function<void (TamberonFileChooser&)> type;   // names the folder "Stems" in the session folder
        int answer;                                          // to the offer: 1 make it, 0 cancel
    };

    const auto stems = session["Stems"];
    auto intoNameBox = [] (TamberonFileChooser& c)
    {
        c.getNameBox().setText ("Stems", true);
        EXPECT_TRUE (c.getConfirmButton().isEnabled()) << "Choose takes a folder not there yet";
        c.getConfirmButton().triggerClick();
    };
    auto intoPathBox = [stems] (TamberonFileChooser& c) { type (c.getPathBox(), stems.getFullPathName()); };

    const Case cases[] = {
        { "typed into the name box, made", intoNameBox, 1 },
        { "typed into the name box, not made", intoNameBox, 0 },
        { "typed into the path box, made", intoPathBox, 1 },
        { "typed into the path box, not made", intoPathBox, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stems.deleteRecursively();
        TamberonFileChooser chooser (Kind::chooseFolder, "Choose a folder to export your audio...", session.folder);
        const auto result = runWith (chooser, {
            c.type,
            answerAlert ("There is no folder Stems in " + session.folder.getFullPathName() + ". Would you like to make it?", c.answer),
        });

        EXPECT_EQ (stems.isDirectory(), c.answer == 1);
        EXPECT_EQ (result, c.answer == 1 ? juce::Array<juce::File> ({ stems }) : juce::Array<juce::File>());
    }
}
