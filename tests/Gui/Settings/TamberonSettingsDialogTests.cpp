// The "Settings" dialog as a window: modal, closed with Escape, and pictures of its three pages.
#include "Settings/TamberonAudioSetup.h"
#include "Drums/TamberonDictionary.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Settings/TamberonTrackAbbreviations.h"
#include "FakeAudioDevices.h"
#include "ScriptedDialogs.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace SettingsTestSupport;

namespace
{
    // Each test gets a fake device manager, scripted dialogs and a fresh settings file holding the
    // default abbreviations. Without a display the test is skipped.
    class SettingsDialog : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // GTEST_SKIP in SetUp skips the test body too, so no dialog is built without a
            // display.
            if (! hasDisplay)
                GTEST_SKIP() << "no display";

            // Any device settings file from earlier runs is removed first, so the last check of
            // OpensModallyAndClosesWithEscape can show that closing the dialog creates none.
            TamberonAudioSetup::getDeviceSettingsFile().deleteFile();
            settings = makeSettingsFile (TestSupport::makeTempFolder ("settings"));
            // The dictionary is one shared instance, so edits from other tests are undone and the
            // defaults are written into this test's settings file before the abbreviations page
            // reads them.
            TamberonDictionary::getInstance().resetAbbreviations();
            TamberonDictionary::getInstance().storeAbbreviationsToFile (*settings);
        }

        void TearDown() override
        {
            // Any device the dialog opened on the fake manager is closed before the manager is
            // destroyed.
            manager.closeAudioDevice();
        }

        // Members are built in declaration order, so placing this first runs prepare() before the
        // look, the manager and the dialogs are constructed.
        const bool hasDisplay = TestDisplay::prepare();   // before anything opens the display
        ScopedApplicationLook look;
        FakeAudio::DeviceManager manager;
        ScriptedDialogs dialogs;
        std::unique_ptr<juce::PropertiesFile> settings;
    };
}

TEST_F (SettingsDialog, OpensModallyAndClosesWithEscape)
{
    auto dialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
    auto* tabs = dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent());
    ASSERT_NE (tabs, nullptr);

    EXPECT_EQ (dialog->getName(), "Settings");
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (tabs->getWidth(), 448);
    // The content height is the page height of 250 plus the tab bar, so a tab bar 30 pixels deep
    // gives 280.
    EXPECT_EQ (tabs->getHeight(), 250 + tabs->getTabBarDepth());

    bool wasModal = false;
    auto* window = dialog.get();
    // The lambda runs while the dialog's modal loop is active, so the modal state is sampled from
    // inside it and Escape ends that loop.
    const auto result = runModalWith (*dialog, [&]
    {
        wasModal = window->isCurrentlyModal() && window->isShowing();
        pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    });

    EXPECT_TRUE (wasModal);
    // Escape ends the modal loop with result 0, the same result as a plain close.
    EXPECT_EQ (result, 0);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_FALSE (TamberonAudioSetup::getDeviceSettingsFile().exists());   // closing writes nothing
}

TEST_F (SettingsDialog, EscapeClosesItWhileTheAbbreviationEditorHasTheKeyboard)
{
    auto dialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
    auto* tabs = dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent());
    ASSERT_NE (tabs, nullptr);

    bool editorHadFocus = false;
    auto* window = dialog.get();
    const auto result = runModalWith (*dialog, [&]
    {
        tabs->setCurrentTabIndex (1);
        auto* page = tabs->getAbbreviationsPage();
        // Picking a type synchronously enables the editor, which is disabled while no type is
        // picked, so it can take the keyboard focus.
        page->getTypeCombo().setSelectedId ((int) DrumType::snare, juce::sendNotificationSync);
        page->getEditor().grabKeyboardFocus();
        // This confirms the focus really landed in the editor, so the Escape below is tested
        // against a component that could swallow it.
        editorHadFocus = page->getEditor().hasKeyboardFocus (false);
        pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    });

    EXPECT_TRUE (editorHadFocus);
    EXPECT_EQ (result, 0);
    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (SettingsDialog, SaveOnAPageClosesTheDialog)
{
    auto dialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
    auto* tabs = dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent());
    ASSERT_NE (tabs, nullptr);

    runModalWith (*dialog, [tabs]
    {
        tabs->setCurrentTabIndex (1);
        // Save belongs to the abbreviations page, yet it closes the whole dialog window.
        tabs->getAbbreviationsPage()->getSaveButton().triggerClick();
    });

    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (SettingsDialog, ScreenshotsOfThePages)
{
    auto dialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
    auto* tabs = dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent());
    ASSERT_NE (tabs, nullptr);
    dialog->setVisible (true);
    // Posted messages are delivered so the pages finish their asynchronous updates before they are
    // checked and drawn.
    deliverPostedMessages();

    // This shows the audio page has filled its channel combos from the fake devices before the
    // first picture is taken.
    EXPECT_EQ (tabs->getAudioPage()->getRightChannelCombo().getText(), "Out 2");
    EXPECT_TRUE (writeScreenshot (*dialog, "settings-audio"));

    tabs->setCurrentTabIndex (1);
    // A type is picked so that the picture shows a list in the editor rather than a disabled,
    // empty one.
    tabs->getAbbreviationsPage()->getTypeCombo().setSelectedId ((int) DrumType::kick, juce::sendNotificationSync);
    deliverPostedMessages();
    EXPECT_TRUE (writeScreenshot (*dialog, "settings-abbreviations"));

    tabs->setCurrentTabIndex (2);
    deliverPostedMessages();
    EXPECT_TRUE (writeScreenshot (*dialog, "settings-folders"));
}
