#pragma once

// The main window as the shell's tests build it: scripted dialogs, a fake audio driver, and the
// settings of a returning user (no first-run dialog, no analysis tips).
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonApplication.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Storage/SafeFileTransfer.h"
#include "Drums/TamberonDictionary.h"
#include "Workspace/TamberonSettingsFile.h"
#include "FakeAudioDevices.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ShellTestSupport
{
    /** Starts from no settings file; unless firstRun, writes the settings of a returning user. */
    inline void seedSettings (bool firstRun = false)
    {
        TamberonSettingsFile::getFile().getParentDirectory().deleteRecursively();
        TamberonMessageBox::clearMessages();
        TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
        TamberonDictionary::getInstance().resetAbbreviations();

        if (firstRun)
            return;

        auto settings = TamberonSettingsFile::open();
        settings->setValue ("FirstTime", "TRUE");
        settings->setValue ("ANALTIPS", "FALSE");
        EXPECT_TRUE (SafeFileTransfer::savePropertiesIfNeeded (*settings));
    }

    /** Options with the scripted dialogs and one fake driver offering the given devices, followed by
        any further drivers. */
    inline TamberonMainComponent::Options fakeAudio (ScriptedDialogs& dialogs,
                                                     std::vector<FakeAudio::DeviceSpec> devices = FakeAudio::standardDevices(),
                                                     std::vector<FakeAudio::DeviceManager::Driver> moreDrivers = {})
    {
        TamberonMainComponent::Options options;
        options.dialogs = &dialogs;
        options.makeDeviceManager = [devices, moreDrivers]
        {
            auto manager = std::make_unique<FakeAudio::DeviceManager>();
            manager->drivers = { { "Fake Driver", devices } };
            manager->drivers.insert (manager->drivers.end(), moreDrivers.begin(), moreDrivers.end());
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

    /** The child of the main component (or of one of its children) with a component id, as a T;
        throws when there is none. */
    template <typename T>
    T& child (TamberonMainComponent& content, const juce::String& id)
    {
        juce::Component* found = content.findChildWithID (id);

        for (auto* c : content.getChildren())
            if (found == nullptr)
                found = c->findChildWithID (id);

        auto* t = dynamic_cast<T*> (found);
        if (t == nullptr)
            throw std::runtime_error (("no " + id).toStdString());
        return *t;
    }

    /** The main component's fake audio device, opened and started; throws when there is none. */
    inline FakeAudio::Device& startedDevice (TamberonMainComponent& content)
    {
        auto* d = dynamic_cast<FakeAudio::Device*> (content.getDeviceManager().getCurrentAudioDevice());
        if (d == nullptr || ! d->isPlaying())
            throw std::runtime_error ("no started fake device");
        return *d;
    }

    /** Plays blocks of 512 samples until condition holds, at most for ten seconds. The read-ahead
        thread fills the group's buffer meanwhile (a block played before it has data is silent); the
        pause between blocks only keeps the loop from outrunning it, as a device's pace would. */
    template <typename Condition>
    bool playUntil (TamberonMainComponent& content, Condition condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
        {
            startedDevice (content).render (512);
            juce::Thread::sleep (1);
        }

        return condition();
    }

    /** A key press as the window's peer hands it on, with the main component focused. */
    inline bool pressKey (MainAppWindow& window, const juce::KeyPress& key)
    {
        window.getMainComponent().grabKeyboardFocus();
        auto* peer = window.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }
}
