// The program's file and folder chooser in real windows: every kind readable (shot into
// <build>/screenshots/chooser-*.png), typed paths taken with Return, folder choosers that list files
// greyed and never return one, modal choosers that leave the working folder alone.
#include "Widgets/TamberonFileChooser.h"
#include "Workspace/TamberonAlertDialogs.h"
#include "Contrast.h"
#include "Screenshots.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace
{
    using Kind = TamberonFileChooser::Kind;
    using Palette = TamberonChooserLookAndFeel::Palette;
    using Step = std::function<void (TamberonFileChooser&)>;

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
        const auto end = juce::Time::getMillisecondCounter() + 10000;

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

    /** Runs the chooser modally; inside its loop the steps run one per turn of the loop. A chooser
        still open a few turns after the last step (time for the answers that keys and clicks post)
        is cancelled. */
    juce::Array<juce::File> runWith (TamberonFileChooser& chooser, std::vector<Step> steps)
    {
        struct Script
        {
            TamberonFileChooser& chooser;
            std::deque<Step> steps;
            int turnsLeft = 5;

            void next()
            {
                if (TamberonFileChooser::getRunning() != &chooser)
                    return;

                if (steps.empty() && --turnsLeft == 0)
                    return chooser.cancel();

                if (steps.empty())
                {
                    juce::MessageManager::callAsync ([this] { next(); });
                    return;
                }

                auto step = steps.front();
                steps.pop_front();
                step (chooser);
                juce::MessageManager::callAsync ([this] { next(); });
            }
        };

        Script script { chooser, { steps.begin(), steps.end() } };
        juce::MessageManager::callAsync ([&script] { script.next(); });
        auto result = chooser.run();

        // The script's queued turn finds the chooser gone before the script goes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return result;
    }

    class FileChooserWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
        }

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
    }
}

TEST_F (FileChooserWindow, ATypedPathIsTakenWithReturn)
{
    const auto folder = session.folder;
    auto inFolder = [folder] (const char* name) { return folder.getChildFile (name); };
    auto typeIntoPath = [] (juce::String text) { return Step ([text] (TamberonFileChooser& c) { type (c.getPathBox(), text); }); };
    auto expectRoot = [] (juce::File root) { return Step ([root] (TamberonFileChooser& c) { EXPECT_EQ (c.getBrowser().getRoot(), root); }); };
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
        { "a path that is not there shows the nearest folder", Kind::openFiles,
          { typeIntoPath (inFolder ("Overheads/gone/x.wav").getFullPathName()), expectRoot (inFolder ("Overheads")) }, {} },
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
          { [] (TamberonFileChooser& c) { type (c.getNameBox(), "Take 2.tbg"); } }, { inFolder ("Take 2.tbg") } },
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
            juce::MessageManager::callAsync ([take] { type (TamberonFileChooser::getRunning()->getPathBox(), take); });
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

    juce::MessageManager::callAsync ([this] { type (TamberonFileChooser::getRunning()->getPathBox(), session["Room"].getFullPathName()); });
    EXPECT_EQ (dialogs.chooseFolder ("Choose a folder to export your audio...", session.folder), session["Room"]);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    juce::MessageManager::callAsync ([] { type (TamberonFileChooser::getRunning()->getNameBox(), "New.tbg"); });
    EXPECT_EQ (dialogs.chooseFileToSave ("Choose a file to save...", session["Old.tbg"], "*.tbg"), session["New.tbg"]);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);

    juce::MessageManager::callAsync ([] { TamberonFileChooser::getRunning()->cancel(); });
    EXPECT_EQ (dialogs.chooseFolder ("Choose a folder to export your audio...", session.folder), juce::File());
    EXPECT_EQ (TamberonFileChooser::getRunning(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}
