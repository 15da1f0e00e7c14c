// The audio page of the settings dialog against a fake audio driver: opening the saved or default
// device, filling the combos, choosing devices and channels, "Save", "Cancel" and the tab switches.
#include "Settings/TamberonAudioSetup.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Settings/TamberonTempFile.h"
#include "Settings/TamberonTrackAbbreviations.h"
#include "FakeAudioDevices.h"
#include "ForkedTest.h"
#include "FileSizeLimit.h"
#include "ReplacementKill.h"
#include "ScriptedDialogs.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace SettingsTestSupport;

namespace
{
    // Each test runs against a fresh fake device manager and scripted dialogs. It also uses the
    // real device-settings path, so the file is removed before and after every test.
    class AudioPage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A display, when there is one, is made ready before any component opens it.
            TestDisplay::prepare();
            deviceFile = TamberonAudioSetup::getDeviceSettingsFile();
            deviceFile.deleteFile();
            // The parent starts visible, so the tests can check that Save and Cancel hide it.
            parent.setVisible (true);
        }

        void TearDown() override
        {
            // The page is destroyed first, while the manager it was given still exists. Only then
            // is the device closed and the file removed.
            page.reset();
            manager.closeAudioDevice();
            deviceFile.deleteFile();
        }

        TamberonAudioSetup& openPage()
        {
            // Any earlier page is replaced. Delivering posted messages lets the page finish
            // opening the device and filling its combos.
            page = std::make_unique<TamberonAudioSetup> (&parent, manager, dialogs);
            deliverPostedMessages();
            return *page;
        }

        /** Picks an item as the user does (the change arrives asynchronously) and lets the page settle. */
        void choose (juce::ComboBox& combo, const juce::String& text)
        {
            // If the text matches more than one item, the last match is selected. If nothing
            // matches, the text check below fails.
            for (int i = 0; i < combo.getNumItems(); ++i)
                if (combo.getItemText (i) == text)
                    combo.setSelectedId (combo.getItemId (i), juce::sendNotificationAsync);

            // An ASSERT in a helper ends only the helper; the calling test carries on.
            ASSERT_EQ (combo.getText(), text);
            deliverPostedMessages();
        }

        void press (juce::Button& button)
        {
            // triggerClick goes through the button, flash included, so press is used only outside
            // forked children.
            button.triggerClick();
            deliverPostedMessages();
        }

        /** Save pressed in a forked child: the page's own handler, without the button's flash. The
            flash starts a timer, and the framework's timer thread may have held its lock at the fork,
            which no thread of the child ever lets go. */
        void pressSaveInAForkedChild (TamberonAudioSetup& p)
        {
            // Calls the page's click handler directly, with the same effect as a Save press minus
            // the button flash.
            p.buttonClicked (&p.getSaveButton());
            deliverPostedMessages();
        }

        juce::String currentDeviceName()
        {
            auto* device = manager.getCurrentAudioDevice();
            // "(none)" stands for no open device, so the name checks never dereference null.
            return device != nullptr ? device->getName() : juce::String ("(none)");
        }

        juce::BigInteger activeOutputs()
        {
            auto* device = manager.getCurrentAudioDevice();
            // With no device the mask is empty, the same as bits ({}).
            return device != nullptr ? device->getActiveOutputChannels() : juce::BigInteger();
        }

        void addBrokenDevice()
        {
            // A third device on the first fake driver with two output names. Its error text comes
            // back as the alert message in the open-failure test.
            manager.drivers[0].devices.push_back ({ "Broken Device", { "A", "B" }, false, "Fake device failure" });
        }

        FakeAudio::DeviceManager manager;
        ScriptedDialogs dialogs;
        juce::Component parent;
        juce::File deviceFile;
        std::unique_ptr<TamberonAudioSetup> page;
    };

    juce::BigInteger bits (std::initializer_list<int> channels)
    {
        // Builds an output mask from channel numbers; for example { 1, 3 } sets bits 1 and 3,
        // giving 1010 in binary.
        juce::BigInteger b;
        for (auto c : channels)
            b.setBit (c);
        return b;
    }
}

TEST_F (AudioPage, WithoutDeviceFileOpensTheDefaultDeviceWithTwoOutputsAndShowsIt)
{
    auto& p = openPage();

    EXPECT_EQ (currentDeviceName(), "Fake Interface");
    // Outputs 0 and 1 are the channels named Out 1 and Out 2.
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));

    EXPECT_EQ (p.getDriverCombo().getText(), "Fake Driver");
    EXPECT_EQ (p.getDeviceCombo().getText(), "Fake Interface");
    EXPECT_EQ (p.getDeviceCombo().getNumItems(), 3);   // "no device" and the two devices
    EXPECT_EQ (p.getDeviceCombo().getItemText (0), "no device");
    EXPECT_EQ (p.getLeftChannelCombo().getText(), "Out 1");
    EXPECT_EQ (p.getRightChannelCombo().getText(), "Out 2");
    // The interface offers four outputs, Out 1 to Out 4, on each channel combo.
    EXPECT_EQ (p.getLeftChannelCombo().getNumItems(), 4);

    // The restore point is taken while the page opens. Cancel later returns to it.
    EXPECT_TRUE (p.isRestorePointTaken());
    EXPECT_EQ (p.getRestorePoint().outputDeviceName, "Fake Interface");
    EXPECT_EQ (p.getSavedDeviceType(), "Fake Driver");
    EXPECT_TRUE (dialogs.questions.empty());
    // Opening the default device does not write the file; only Save does.
    EXPECT_FALSE (deviceFile.exists());
}

TEST_F (AudioPage, ChoosingTheSameChannelForLeftAndRightGivesOneChannel)
{
    auto& p = openPage();
    choose (p.getLeftChannelCombo(), "Out 3");
    choose (p.getRightChannelCombo(), "Out 3");
    press (p.getSaveButton());

    // Out 3 chosen for both sides gives one active output, bit 2, rather than two.
    EXPECT_EQ (activeOutputs(), bits ({ 2 }));
    EXPECT_EQ (p.getLeftChannelCombo().getText(), "Out 3");
    EXPECT_EQ (p.getRightChannelCombo().getText(), "Out 3");
    EXPECT_TRUE (dialogs.questions.empty());
}

TEST_F (AudioPage, ChoosingNoDeviceLeavesTheOpenDeviceUntouched)
{
    auto& p = openPage();
    auto* before = manager.getCurrentAudioDevice();

    choose (p.getDeviceCombo(), "no device");

    // The same device object is still open, so "no device" neither closes nor reopens it.
    EXPECT_EQ (manager.getCurrentAudioDevice(), before);
    EXPECT_EQ (currentDeviceName(), "Fake Interface");
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
    EXPECT_EQ (p.getLeftChannelCombo().getNumItems(), 0);
    EXPECT_EQ (p.getLeftChannelCombo().getText(), "");

    // "Save" without a channel to apply keeps the device's channels.
    press (p.getSaveButton());
    EXPECT_EQ (currentDeviceName(), "Fake Interface");
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
}

TEST_F (AudioPage, ChoosingAnOutputOnlyDeviceOpensItOnItsFirstTwoOutputs)
{
    auto& p = openPage();
    choose (p.getLeftChannelCombo(), "Out 3");
    choose (p.getRightChannelCombo(), "Out 4");
    press (p.getSaveButton());
    ASSERT_EQ (activeOutputs(), bits ({ 2, 3 }));

    // The Save above hid the parent, so it is shown again before the next choice.
    parent.setVisible (true);
    choose (p.getDeviceCombo(), "Fake Headphones");

    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_EQ (currentDeviceName(), "Fake Headphones");
    // The Out 3 and Out 4 choice is not carried over to the new device. The headphones open on
    // their first two outputs, named Left and Right.
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
    EXPECT_EQ (p.getLeftChannelCombo().getText(), "Left");
    EXPECT_EQ (p.getRightChannelCombo().getText(), "Right");
}

TEST_F (AudioPage, SaveWritesADeviceSetupDocumentThatReopensTheSameDeviceAndChannels)
{
    {
        auto& p = openPage();
        choose (p.getLeftChannelCombo(), "Out 4");
        choose (p.getRightChannelCombo(), "Out 2");
        press (p.getSaveButton());

        EXPECT_FALSE (parent.isVisible());
        // Out 4 and Out 2 become bits 3 and 1. The mask does not record which one was left.
        EXPECT_EQ (p.getRestorePoint().outputChannels, bits ({ 1, 3 }));
    }

    ASSERT_TRUE (deviceFile.existsAsFile());
    const auto text = deviceFile.loadFileAsString();
    // The document starts with an XML declaration and has no DOCTYPE.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.contains ("<!DOCTYPE"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "Fake Driver");
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Fake Interface");

    // A new start with a new device manager reopens what was saved.
    page.reset();
    // The old device is closed so that the next manager opens its device from the saved file, not
    // from anything already open.
    manager.closeAudioDevice();
    FakeAudio::DeviceManager next;
    TamberonAudioSetup reopened (&parent, next, dialogs);
    deliverPostedMessages();

    ASSERT_NE (next.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (next.getCurrentAudioDevice()->getName(), "Fake Interface");
    EXPECT_EQ (next.getCurrentAudioDevice()->getActiveOutputChannels(), bits ({ 1, 3 }));
    // After reopening, the lower channel appears on the left: Out 2 left and Out 4 right, the
    // reverse of the order chosen.
    EXPECT_EQ (reopened.getLeftChannelCombo().getText(), "Out 2");
    EXPECT_EQ (reopened.getRightChannelCombo().getText(), "Out 4");
    next.closeAudioDevice();
}

TEST_F (AudioPage, CancelReturnsToTheRestorePointAndWritesNothing)
{
    auto& p = openPage();
    choose (p.getDeviceCombo(), "Fake Headphones");
    ASSERT_EQ (currentDeviceName(), "Fake Headphones");

    press (p.getCancelButton());

    EXPECT_EQ (currentDeviceName(), "Fake Interface");
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
    EXPECT_FALSE (parent.isVisible());
    EXPECT_FALSE (deviceFile.exists());
    EXPECT_EQ (p.getDeviceCombo().getText(), "Fake Interface");
}

TEST_F (AudioPage, SavedStateBecomesTheNewRestorePoint)
{
    auto& p = openPage();
    choose (p.getDeviceCombo(), "Fake Headphones");
    press (p.getSaveButton());

    choose (p.getDeviceCombo(), "Fake Interface");
    ASSERT_EQ (currentDeviceName(), "Fake Interface");
    press (p.getCancelButton());

    EXPECT_EQ (currentDeviceName(), "Fake Headphones");
}

TEST_F (AudioPage, AnUnreadableDeviceFileOpensTheDefaultDeviceAndIsLeftAlone)
{
    // The three cases are: not XML at all, the wrong root tag, and a device the driver does not
    // have. Each one falls back to the default device.
    const char* contents[] = { "this is not a document <<<", "<OTHER deviceType=\"Fake Driver\"/>",
                               "<DEVICESETUP deviceType=\"Fake Driver\" audioOutputDeviceName=\"Gone Device\"/>" };

    for (auto* content : contents)
    {
        SCOPED_TRACE (content);
        deviceFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (deviceFile.replaceWithText (content));

        openPage();
        EXPECT_EQ (currentDeviceName(), "Fake Interface");
        EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
        // The unusable file is left byte for byte as it was, not overwritten.
        EXPECT_EQ (deviceFile.loadFileAsString(), content);

        // Each round starts again from scratch: no page and no open device.
        page.reset();
        manager.closeAudioDevice();
    }
}

TEST_F (AudioPage, AnOversizedDeviceFileIsNotRead)
{
    deviceFile.getParentDirectory().createDirectory();
    juce::String big ("<DEVICESETUP deviceType=\"Fake Driver\" audioOutputDeviceName=\"Fake Headphones\" pad=\"");
    // The pad attribute alone is maximumDeviceFileSize bytes, so the file is larger than the limit
    // even though it is a valid document naming the headphones.
    big << juce::String::repeatedString ("x", (int) TamberonAudioSetup::maximumDeviceFileSize) << "\"/>";
    ASSERT_TRUE (deviceFile.replaceWithText (big));

    EXPECT_EQ (TamberonAudioSetup::readDeviceSettings (deviceFile), nullptr);
    openPage();
    // The page opens the default interface, not the headphones named in the oversized file.
    EXPECT_EQ (currentDeviceName(), "Fake Interface");
}

TEST_F (AudioPage, ADeviceThatFailsToOpenRaisesOneAlertPerChoice)
{
    addBrokenDevice();
    auto& p = openPage();

    choose (p.getDeviceCombo(), "Broken Device");

    // Exactly one alert appears. It shows the device's own error text and offers only OK.
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Device error");
    EXPECT_EQ (dialogs.questions[0].message, "Fake device failure");
    EXPECT_EQ (dialogs.questions[0].buttons, juce::StringArray ({ "OK" }));

    // The page settles (no loop of alerts); choosing the device again is a new action.
    deliverPostedMessages();
    // Delivering more messages raises no further alert, so a failed open does not post a retry.
    EXPECT_EQ (dialogs.questions.size(), 1u);

    choose (p.getDeviceCombo(), "Broken Device");
    // Choosing the broken device again counts as a new user action and raises a second alert.
    EXPECT_EQ (dialogs.questions.size(), 2u);

    // A working device still opens afterwards.
    choose (p.getDeviceCombo(), "Fake Headphones");
    EXPECT_EQ (currentDeviceName(), "Fake Headphones");
    EXPECT_EQ (dialogs.questions.size(), 2u);
}

TEST_F (AudioPage, SaveWithoutADeviceStateKeepsTheOldFile)
{
    // With no devices on the driver, nothing can open and there is no device state to save.
    manager.drivers[0].devices.clear();
    deviceFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (deviceFile.replaceWithText ("kept as it was"));

    auto& p = openPage();
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (p.getDriverCombo().getSelectedId(), 0);   // no driver has a device to be current
    EXPECT_EQ (p.getDeviceCombo().getNumItems(), 0);

    press (p.getSaveButton());
    // Save with no device writes nothing, raises no alert, and still hides the parent.
    EXPECT_EQ (deviceFile.loadFileAsString(), "kept as it was");
    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_FALSE (parent.isVisible());
}

TEST_F (AudioPage, AFailedWriteIsReportedAndTheOldFileStays)
{
    auto folder = TestSupport::makeTempFolder ("device-file");
    const auto target = folder.getChildFile ("AudioDeviceSetup.config");
    ASSERT_TRUE (target.replaceWithText ("old"));

    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "Fake Driver");

    // The parent is a file: nothing can be written, the old file is untouched.
    EXPECT_FALSE (TamberonAudioSetup::writeDeviceSettings (state, target.getChildFile ("inner.config")));
    EXPECT_EQ (target.loadFileAsString(), "old");

    // A folder in the device file's place cannot be replaced: "Save" says so.
    ASSERT_TRUE (deviceFile.createDirectory());
    auto& p = openPage();
    press (p.getSaveButton());

    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].title, "Audio settings not saved");
    EXPECT_TRUE (deviceFile.isDirectory());
    // Nothing was left in the device file's folder. That includes any temporary file from the
    // failed write.
    EXPECT_EQ (deviceFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 0);
    // The folder is removed here so that later tests do not find it in the device file's place.
    deviceFile.deleteRecursively();
}

TEST_F (AudioPage, ASaveThatDoesNotFitOnTheDiskKeepsTheOldFileAndSaysSo)
{
    // An earlier Save: the interface on its outputs 3 and 4.
    {
        auto& p = openPage();
        choose (p.getLeftChannelCombo(), "Out 3");
        choose (p.getRightChannelCombo(), "Out 4");
        press (p.getSaveButton());
        page.reset();
        manager.closeAudioDevice();
    }

    juce::MemoryBlock before;
    // Keeps the earlier Save's bytes, the interface on outputs 3 and 4, to compare against after
    // each failed save.
    ASSERT_TRUE (deviceFile.loadFileAsData (before));
    ASSERT_GT (before.getSize(), 0u);

    // Now the headphones are chosen and saved on a disk with less room than the new file needs.
    auto& p = openPage();
    ASSERT_EQ (activeOutputs(), bits ({ 2, 3 }));
    choose (p.getDeviceCombo(), "Fake Headphones");
    ASSERT_TRUE (dialogs.questions.empty());

    // The unlimited save in the first child replaced the file. restore puts the earlier bytes back
    // before each limited attempt.
    auto restore = [&] { ASSERT_TRUE (deviceFile.replaceWithData (before.getData(), before.getSize())); };
    // Counts every entry beside the device file, so a leftover temporary file shows up as an
    // increase.
    const auto filesInScratch = [&] { return deviceFile.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(); };
    const auto filesBefore = filesInScratch();

    // Where the new file would end, from a save with room enough.
    TestSupport::runInForkedChild ([&]
    {
        // The child writes the file with no size limit. The parent then reads the size that a
        // complete new file needs.
        pressSaveInAForkedChild (p);
        EXPECT_TRUE (dialogs.questions.empty());
    });

    const auto saved = deviceFile.getSize();
    ASSERT_TRUE (deviceFile.loadFileAsString().contains ("Fake Headphones"));

    // Each limit is too small for the new file. For example, with a 300-byte file the limits are
    // 1, 150 and 299.
    for (auto limit : { (juce::int64) 1, saved / 2, saved - 1 })
    {
        SCOPED_TRACE ("limit " + juce::String (limit) + " of " + juce::String (saved) + " bytes");
        restore();

        TestSupport::runInForkedChild ([&]
        {
            // The file-size limit applies only inside the forked child, so the parent's own writes
            // are unaffected.
            ASSERT_TRUE (TestSupport::setFileSizeLimit (limit));
            pressSaveInAForkedChild (p);
            // The limit is lifted before the checks, so only the Save ran under it.
            TestSupport::clearFileSizeLimit();

            ASSERT_EQ (dialogs.questions.size(), 1u);
            EXPECT_EQ (dialogs.questions[0].title, "Audio settings not saved");
        });

        juce::MemoryBlock after;
        ASSERT_TRUE (deviceFile.loadFileAsData (after));
        // The failed save leaves the old file byte for byte, not a partial or empty file.
        EXPECT_EQ (after, before);
        EXPECT_EQ (filesInScratch(), filesBefore) << "a temporary file was left beside the device file";

        // The next start opens what the earlier Save chose.
        FakeAudio::DeviceManager next;
        TamberonAudioSetup reopened (&parent, next, dialogs);
        deliverPostedMessages();
        ASSERT_NE (next.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (next.getCurrentAudioDevice()->getName(), "Fake Interface");
        // The next start still opens the interface on outputs 2 and 3, as the kept file says.
        EXPECT_EQ (next.getCurrentAudioDevice()->getActiveOutputChannels(), bits ({ 2, 3 }));
        next.closeAudioDevice();
    }
}

TEST_F (AudioPage, WrittenDocumentIsWrappedAndReadsBack)
{
    auto folder = TestSupport::makeTempFolder ("device-file");
    const auto target = folder.getChildFile ("AudioDeviceSetup.config");
    ASSERT_TRUE (target.replaceWithText ("old"));

    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "Fake Driver");
    state.setAttribute ("audioOutputDeviceName", "Fake Interface");
    state.setAttribute ("audioInputDeviceName", "Fake Interface");
    state.setAttribute ("audioDeviceRate", 48000.0);
    // The string "1010" is the output-channel mask in its text form.
    state.setAttribute ("audioDeviceOutChans", "1010");

    ASSERT_TRUE (TamberonAudioSetup::writeDeviceSettings (state, target));

    const auto lines = juce::StringArray::fromLines (target.loadFileAsString());
    EXPECT_GT (lines.size(), 2);   // the attributes do not fit in 60 characters
    auto back = TamberonAudioSetup::readDeviceSettings (target);
    ASSERT_NE (back, nullptr);
    // With false as the second argument, the attributes must also come back in the same order.
    EXPECT_TRUE (back->isEquivalentTo (&state, false));
    // The folder holds only the target afterwards, so the write left no temporary file behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

//==============================================================================
TEST_F (AudioPage, SwitchingToTheAbbreviationsTabResetsTheDeviceAndToTheFolderTabDoesNot)
{
    auto settings = makeSettingsFile (TestSupport::makeTempFolder ("settings"));
    TamberonTabbedComponent tabs (manager, settings.get(), dialogs);
    deliverPostedMessages();

    auto* audio = tabs.getAudioPage();
    ASSERT_NE (audio, nullptr);
    choose (audio->getDeviceCombo(), "Fake Headphones");
    ASSERT_EQ (currentDeviceName(), "Fake Headphones");

    // Tab 2 is Folder Setup. Switching to it leaves the chosen headphones open.
    tabs.setCurrentTabIndex (2);
    deliverPostedMessages();
    EXPECT_EQ (tabs.getCurrentTabName(), "Folder Setup");
    EXPECT_EQ (currentDeviceName(), "Fake Headphones");

    tabs.setCurrentTabIndex (1);
    deliverPostedMessages();
    EXPECT_EQ (tabs.getCurrentTabName(), "Abbreviations Setup");
    // Switching to Abbreviations Setup returns the device to the restore point: the interface on
    // outputs 0 and 1.
    EXPECT_EQ (currentDeviceName(), "Fake Interface");
    EXPECT_EQ (activeOutputs(), bits ({ 0, 1 }));
}

TEST_F (AudioPage, ResetAudioDeviceReportsWhetherADeviceIsOpen)
{
    {
        TamberonTabbedComponent tabs (manager, nullptr, dialogs);
        // With no settings file, the reset still opens the default device and reports true.
        EXPECT_TRUE (tabs.resetAudioDevice());
        EXPECT_EQ (currentDeviceName(), "Fake Interface");
    }
    manager.closeAudioDevice();

    FakeAudio::DeviceManager empty;
    empty.drivers[0].devices.clear();
    TamberonTabbedComponent tabs (empty, nullptr, dialogs);
    // A manager whose driver has no devices cannot open one, so the reset reports false.
    EXPECT_FALSE (tabs.resetAudioDevice());
}

TEST_F (AudioPage, TabsAndTheirNamesInOrder)
{
    TamberonTabbedComponent tabs (manager, nullptr, dialogs);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Audio Setup", "Abbreviations Setup", "Folder Setup" }));
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtTop);
    // Tab 0's content is the same object that getAudioPage returns.
    EXPECT_EQ (tabs.getTabContentComponent (0), (juce::Component*) tabs.getAudioPage());
    EXPECT_EQ (tabs.getTabBackgroundColour (2), juce::Colours::black);
}

TEST_F (AudioPage, TheCloseButtonAndEveryPagesCancelReturnToTheDeviceThatWasOpenBeforeTheDialog)
{
    if (! TestDisplay::prepare())
        GTEST_SKIP() << "no display";

    auto settings = makeSettingsFile (TestSupport::makeTempFolder ("settings"));
    // Opens the interface on two outputs with no saved state. The empty string returned is the
    // manager's sign of success.
    ASSERT_EQ (manager.initialise (0, 2, nullptr, true), juce::String());
    ASSERT_EQ (currentDeviceName(), "Fake Interface");
    // This setup is what every way of closing must bring back.
    const auto before = manager.getAudioDeviceSetup();

    const std::pair<const char*, std::function<void (juce::DialogWindow&, TamberonTabbedComponent&)>> ways[] = {
        { "close button", [] (auto& dialog, auto&) { dialog.closeButtonPressed(); } },
        { "audio page's Cancel", [this] (auto&, auto& tabs) { press (tabs.getAudioPage()->getCancelButton()); } },
        { "abbreviations page's Cancel", [this] (auto&, auto& tabs) { tabs.setCurrentTabIndex (1); press (tabs.getAbbreviationsPage()->getCancelButton()); } },
        { "folder page's Cancel", [this] (auto&, auto& tabs) { tabs.setCurrentTabIndex (2); press (tabs.getFolderPage()->getCancelButton()); } },
    };

    // Each pass builds its own dialog from the same manager and settings, so the ways do not
    // affect each other.
    for (auto& [name, cancel] : ways)
    {
        SCOPED_TRACE (name);
        auto dialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
        auto& tabs = *dynamic_cast<TamberonTabbedComponent*> (dialog->getContentComponent());
        dialog->setVisible (true);
        deliverPostedMessages();

        choose (tabs.getAudioPage()->getDeviceCombo(), "Fake Headphones");
        ASSERT_EQ (currentDeviceName(), "Fake Headphones");

        cancel (*dialog, tabs);
        deliverPostedMessages();

        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (currentDeviceName(), "Fake Interface");
        // The whole device setup must match what was open before the dialog, not just the device
        // name.
        EXPECT_TRUE (manager.getAudioDeviceSetup() == before);
        // No way of closing writes the device file.
        EXPECT_FALSE (deviceFile.exists());
    }
}

TEST (AudioDeviceFile, AKillAnywhereInItsWriteLeavesTheOldOrTheNewFile)
{
    const TestSupport::TempFolder folder ("device-file-kill");
    const auto target = folder.file ("AudioDeviceSetup.config");

    juce::XmlElement state ("DEVICESETUP");
    state.setAttribute ("deviceType", "Fake Driver");
    state.setAttribute ("audioOutputDeviceName", "Fake Interface");
    state.setAttribute ("audioDeviceRate", 48000.0);
    state.setAttribute ("audioDeviceOutChans", "1100");

    // The first step writes an old document to the target and the second writes the new one. The
    // test name requires that a kill at any point during the write leaves either the old file or
    // the new one.
    const auto points = ReplacementKill::expectOldOrNewWhereverKilled (
        target,
        [&] { ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\"?>\n<DEVICESETUP deviceType=\"Old Driver\"/>\n")); },
        [&] { ASSERT_TRUE (TamberonAudioSetup::writeDeviceSettings (state, target)); });

    // points counts the places where the write was killed. Requiring at least four keeps the test
    // from passing with nothing tried.
    EXPECT_GE (points, 4);
}
