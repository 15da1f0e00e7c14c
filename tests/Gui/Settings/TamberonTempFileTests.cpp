// The folder page: the analysis output folder, the export toggle, "Save", "Use defaults" and "Cancel".
#include "Settings/TamberonTempFile.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonFileIO.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Storage/SafeFileTransfer.h"
#include "ScriptedDialogs.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace SettingsTestSupport;

namespace
{
    // The page sits on a visible parent, and the shared runtime properties are reset before and
    // after each test so folder choices never carry from one test to the next.
    class FolderPage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A display, when there is one, is made ready before any component opens it.
            TestDisplay::prepare();
            // Assigning a default-built object puts the shared singleton back into the state of a
            // fresh installation, which the first test below checks.
            TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
            settingsFolder = TestSupport::makeTempFolder ("settings");
            settings = makeSettingsFile (settingsFolder);
            // The parent is visible so each test can see which buttons close the page. Save and
            // Cancel hide the parent, while Browse and Use defaults leave it shown.
            parent.setVisible (true);
        }

        void TearDown() override
        {
            TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
        }

        TamberonTempFile& openPage()
        {
            // The page is built only when a test asks for it, after the test has set the
            // properties, because the page shows the choices in force when it is made. A second
            // call replaces the earlier page.
            page = std::make_unique<TamberonTempFile> (&parent, settings.get(), dialogs);
            return *page;
        }

        void press (juce::Button& button)
        {
            // Button::triggerClick only posts the click, so the message queue is drained before
            // the test checks any result.
            button.triggerClick();
            deliverPostedMessages();
        }

        // This is a short name for the shared runtime properties that the page reads and writes.
        TamberonRuntimeProperties& properties()   { return TamberonRuntimeProperties::getInstance(); }

        juce::File settingsFolder;
        std::unique_ptr<juce::PropertiesFile> settings;
        ScriptedDialogs dialogs;
        juce::Component parent;
        std::unique_ptr<TamberonTempFile> page;
    };
}

TEST_F (FolderPage, AFreshInstallationShowsTheBrowseHintAndTheToggleOff)
{
    auto& p = openPage();

    EXPECT_EQ (p.getLocationLabel().getText(), "Click Browse to select a location");
    EXPECT_FALSE (p.getExportToggle().getToggleState());
    EXPECT_TRUE (p.getExportToggle().getClickingTogglesState());
    EXPECT_TRUE (properties().askForExportFolder);
    EXPECT_TRUE (properties().useDefaultTempFileLocation);
    // With the default location in use, the analysis output folder is the scratch folder itself.
    EXPECT_EQ (TamberonPaths::getAnalysisOutputFolder(), TamberonPaths::getScratchFolder());
}

TEST_F (FolderPage, ShowsTheChoicesInForce)
{
    auto folder = TestSupport::makeTempFolder ("output");
    properties().tempFileLocation = folder.getFullPathName();
    properties().useDefaultTempFileLocation = false;
    properties().askForExportFolder = false;

    auto& p = openPage();
    EXPECT_EQ (p.getLocationLabel().getText(), folder.getFullPathName());
    // The toggle shows the opposite of askForExportFolder, so a false flag turns the toggle on.
    EXPECT_TRUE (p.getExportToggle().getToggleState());
}

TEST_F (FolderPage, ToggleAndSaveWritesExportPathAndAReloadClearsTheAskFlag)
{
    auto& p = openPage();
    press (p.getExportToggle());
    ASSERT_TRUE (p.getExportToggle().getToggleState());

    // Save writes exportPath because the toggle was changed. It writes no tempFileLocation because
    // the default location is still in use.
    press (p.getSaveButton());

    EXPECT_FALSE (parent.isVisible());
    EXPECT_FALSE (properties().askForExportFolder);
    EXPECT_TRUE (settings->containsKey ("exportPath"));
    EXPECT_FALSE (settings->containsKey ("tempFileLocation"));
    // The settings are written to disk so that the reload below reads them from the same folder.
    ASSERT_TRUE (SafeFileTransfer::savePropertiesIfNeeded (*settings));

    // The next start: fresh folder settings, the same settings file.
    TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
    auto reloaded = makeSettingsFile (settingsFolder);
    // Loading into freshly reset properties shows the cleared ask flag was saved, not merely kept
    // in memory.
    ASSERT_TRUE (TamberonFileIO::loadFileIOSettings (*reloaded));
    EXPECT_FALSE (properties().askForExportFolder);
}

TEST_F (FolderPage, BrowseTakesAChosenFolderAtOnceAndSaveKeepsIt)
{
    auto folder = TestSupport::makeTempFolder ("output");
    // The scripted chooser answers the next Browse with this folder.
    dialogs.folders.push_back (folder);

    auto& p = openPage();
    press (p.getBrowseButton());

    EXPECT_EQ (dialogs.chooserTitles, juce::StringArray ({ "Select folder to store Tamberon temporary files..." }));
    EXPECT_EQ (p.getLocationLabel().getText(), folder.getFullPathName());
    EXPECT_FALSE (properties().useDefaultTempFileLocation);
    EXPECT_EQ (properties().tempFileLocation, folder.getFullPathName());
    // A chosen folder gets a "Tamberon" child as the output folder, so /tmp/output gives
    // /tmp/output/Tamberon.
    EXPECT_EQ (TamberonPaths::getAnalysisOutputFolder(), folder.getChildFile ("Tamberon"));
    EXPECT_TRUE (parent.isVisible());
    // Browse changes the properties at once, but the settings file gets nothing until Save.
    EXPECT_FALSE (settings->containsKey ("tempFileLocation"));

    press (p.getSaveButton());
    EXPECT_EQ (settings->getValue ("tempFileLocation"), folder.getFullPathName());
    // With the toggle left off, Save writes no exportPath.
    EXPECT_FALSE (settings->containsKey ("exportPath"));
}

TEST_F (FolderPage, BrowseIgnoresACancelledChooserAndAnythingButAFolder)
{
    auto file = TestSupport::makeTempFolder ("output").getChildFile ("a file.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    auto& p = openPage();
    // The first Browse gets a plain file back. The second has nothing scripted, so the chooser
    // counts as cancelled, and neither answer changes anything.
    dialogs.folders.push_back (file);
    press (p.getBrowseButton());
    press (p.getBrowseButton());   // nothing scripted: cancelled

    // The chooser was shown twice, so both calls reached it and were rejected only afterwards.
    EXPECT_EQ (dialogs.chooserTitles.size(), 2);
    EXPECT_EQ (p.getLocationLabel().getText(), "Click Browse to select a location");
    EXPECT_TRUE (properties().useDefaultTempFileLocation);
    EXPECT_TRUE (properties().tempFileLocation.isEmpty());
}

TEST_F (FolderPage, UseDefaultsTakesTheScratchFolderAgainWithoutSaving)
{
    auto folder = TestSupport::makeTempFolder ("output");
    properties().tempFileLocation = folder.getFullPathName();
    properties().useDefaultTempFileLocation = false;

    auto& p = openPage();
    press (p.getDefaultsButton());

    // After Use defaults the label asks for a new location, which is a different text from the
    // fresh-install hint.
    EXPECT_EQ (p.getLocationLabel().getText(), "Click Browse to select a new one");
    EXPECT_TRUE (properties().useDefaultTempFileLocation);
    EXPECT_TRUE (parent.isVisible());
    // Use defaults leaves the settings file with nothing to write.
    EXPECT_FALSE (settings->needsToBeSaved());
}

TEST_F (FolderPage, CancelLeavesTheSettingsFileUnchangedButKeepsTheBrowsedFolderForThisRun)
{
    // A saved exportPath and the file's text on disk give Cancel something it must leave
    // unchanged.
    settings->setValue ("exportPath", "/somewhere");
    ASSERT_TRUE (SafeFileTransfer::savePropertiesIfNeeded (*settings));
    const auto before = settings->getFile().loadFileAsString();
    properties().askForExportFolder = false;

    auto folder = TestSupport::makeTempFolder ("output");
    dialogs.folders.push_back (folder);

    auto& p = openPage();
    press (p.getBrowseButton());
    press (p.getExportToggle());
    press (p.getCancelButton());

    EXPECT_FALSE (parent.isVisible());
    EXPECT_FALSE (settings->needsToBeSaved());
    EXPECT_FALSE (settings->containsKey ("tempFileLocation"));
    EXPECT_EQ (settings->getValue ("exportPath"), "/somewhere");
    EXPECT_EQ (settings->getFile().loadFileAsString(), before);
    EXPECT_FALSE (properties().askForExportFolder);   // the toggle only counts on "Save"
    // The folder chosen with Browse stays in force for this run even though Cancel saved nothing.
    EXPECT_EQ (properties().tempFileLocation, folder.getFullPathName());
}

TEST_F (FolderPage, SaveAndCancelDropUnsavedAbbreviationEdits)
{
    auto& dictionary = TamberonDictionary::getInstance();
    dictionary.resetAbbreviations();
    ASSERT_TRUE (dictionary.storeAbbreviationsToFile (*settings));

    // Both buttons are tried in turn, each with a new page. SCOPED_TRACE names the button in any
    // failure.
    for (auto* which : { "Save", "Cancel" })
    {
        SCOPED_TRACE (which);
        // This edit exists only in memory, so either button must bring back the stored defaults.
        dictionary.setAbbreviations (DrumType::kick, "unsaved");

        auto& p = openPage();
        press (juce::String (which) == "Save" ? p.getSaveButton() : p.getCancelButton());

        EXPECT_EQ (dictionary.getAbbreviations (DrumType::kick), TamberonDictionary::getDefaultAbbreviations (DrumType::kick));
    }
}
