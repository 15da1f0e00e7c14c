#pragma once

// The main window as the shell's tests build it: scripted dialogs, a fake audio driver, and the
// settings of a returning user (no first-run dialog, no analysis tips).
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonApplication.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Util/TamberonUtilities.h"
#include "Workspace/TamberonSettingsFile.h"
#include "FakeAudioDevices.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace ShellTestSupport
{
    /** Starts from no settings file; unless firstRun, writes the settings of a returning user. */
    inline void seedSettings (bool firstRun = false)
    {
        TamberonSettingsFile::getFile().getParentDirectory().deleteRecursively();
        TamberonMessageBox::clearMessages();
        TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
        TamberonUtilities::dictionary.resetAbbreviations();

        if (firstRun)
            return;

        auto settings = TamberonSettingsFile::open();
        settings->setValue ("FirstTime", "TRUE");
        settings->setValue ("ANALTIPS", "FALSE");
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    /** Options with the scripted dialogs and one fake driver offering the given devices. */
    inline TamberonMainComponent::Options fakeAudio (ScriptedDialogs& dialogs,
                                                     std::vector<FakeAudio::DeviceSpec> devices = FakeAudio::standardDevices())
    {
        TamberonMainComponent::Options options;
        options.dialogs = &dialogs;
        options.makeDeviceManager = [devices]
        {
            auto manager = std::make_unique<FakeAudio::DeviceManager>();
            manager->drivers = { { "Fake Driver", devices } };
            return std::unique_ptr<juce::AudioDeviceManager> (std::move (manager));
        };
        return options;
    }

    /** The application with a window of scripted dialogs and fake audio, counting the ends of its
        run instead of stopping the test's message loop. */
    class TestApplication : public TamberonApplication
    {
    public:
        explicit TestApplication (ScriptedDialogs& d, bool withWindow = true) : dialogs (d)
        {
            if (withWindow)
                openWindow();
        }

        /** Makes the application object the framework's one instance while it exists. */
        static std::unique_ptr<TestApplication> make (ScriptedDialogs& dialogs, bool withWindow = true)
        {
            const juce::ScopedValueSetter<juce::JUCEApplicationBase::CreateInstanceFunction>
                standalone (juce::JUCEApplicationBase::createInstance, [] () -> juce::JUCEApplicationBase* { return nullptr; });
            return std::make_unique<TestApplication> (dialogs, withWindow);
        }

        void openWindow()   { openMainWindow (fakeAudio (dialogs)); }

        int ends = 0;

    private:
        void endRun() override   { ++ends; }

        ScriptedDialogs& dialogs;
    };
}
