// The main window as the tests with real keys use it: on a display of its own, with the program's own
// choosers and alerts, a fake audio driver and a log of its commands; and the same under a window
// manager (Openbox).
#pragma once

#include "Shell/MainAppWindow.h"
#include "Shell/TamberonCommandTable.h"
#include "Widgets/TamberonFileChooser.h"
#include "DesktopStacking.h"
#include "OwnDisplay.h"
#include "RealKeys.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"

namespace RealKeys
{
    /** The main window with the program's own dialogs (real choosers and alerts) and a fake audio
        driver, focused, with a log of its commands. */
    class MainWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! OwnDisplay::isChild() || ! TestDisplay::prepare())
                GTEST_SKIP() << "runs on a display of its own";

            std::string program;
            if (! ChildTestRun::findProgram ("xdotool", program))
                GTEST_SKIP() << "xdotool is not installed";

            ShellTestSupport::seedSettings();
            auto options = ShellTestSupport::fakeAudio (unused, FakeAudio::standardDevices(), moreDrivers);
            options.dialogs = nullptr;   // the program's own alerts and choosers
            window = std::make_unique<MainAppWindow> (options);
            content = &window->getMainComponent();
            content->getCommandManager().addListener (&log);

            ASSERT_TRUE (runUntil ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused()
                                                   && content->hasKeyboardFocus (false); }))
                << "the window starts with the keyboard";
        }

        void TearDown() override
        {
            if (content != nullptr)
            {
                content->getCommandManager().removeListener (&log);

                // Closed without the save prompts, which would wait for an answer.
                while (content->getWorkspace().getNumberOfGroups() > 0)
                    content->getWorkspace().removeGroup (0);
            }

            window.reset();
        }

        /** The steps that press Space once every dialog has closed and expect the play/stop command
            at once, and stop the playback again. */
        void spaceReachesPlayStop (Script& script, const juce::String& after)
        {
            script.then ("every dialog closed after " + after, quietAfterAnsweringAlerts(), [this]
                   {
                       log.ids.clear();
                       EXPECT_TRUE (xdotool ({ "key", "space" }));
                   })
                  .then ("Space reached play/stop after " + after,
                         [this] { return log.ids.contains (TamberonCommandIDs::playStop); },
                         [this]
                         {
                             EXPECT_TRUE (content->hasKeyboardFocus (false));
                             if (content->getTransport().isPlaying())
                                 content->getCommandManager().invokeDirectly (TamberonCommandIDs::playStop, false);
                         });
        }

        juce::Component* child (const char* id)   { return content->findChildWithID (id); }

        ScriptedDialogs unused;
        std::vector<FakeAudio::DeviceManager::Driver> moreDrivers;   // beside "Fake Driver", set before SetUp
        InvocationLog log;
        std::unique_ptr<MainAppWindow> window;
        TamberonMainComponent* content = nullptr;
    };

    /** MainWindowTest under a window manager (Openbox, which raises a window that is clicked and gives
        the focus to windows as they map). */
    class MainWindowUnderWindowManagerTest : public MainWindowTest
    {
    protected:
        void SetUp() override
        {
            std::string program;

            if (! OwnDisplay::isChild() || ! TestDisplay::prepare())
                GTEST_SKIP() << "runs on a display of its own";

            if (! ChildTestRun::findProgram ("openbox", program))
                GTEST_SKIP() << "Openbox is not installed";

            ASSERT_TRUE (windowManager.start (juce::StringArray { program.c_str(), "--sm-disable" }, 0));
            ASSERT_TRUE (runUntil ([] { return DesktopStacking::hasWindowManager(); })) << "Openbox did not start";

            MainWindowTest::SetUp();
        }

        void TearDown() override
        {
            MainWindowTest::TearDown();
            windowManager.kill();
        }

        /** True a while after it is first asked: time for the window manager to answer what was done. */
        static std::function<bool()> aMomentLater (juce::uint32 ms = 400)
        {
            auto since = std::make_shared<juce::uint32> (0);
            return [since, ms]
            {
                if (*since == 0)
                    *since = juce::Time::getMillisecondCounter();
                return juce::Time::getMillisecondCounter() - *since > ms;
            };
        }

        juce::ChildProcess windowManager;
    };

    /** The chooser that is running now, or null. */
    inline TamberonFileChooser* chooser()   { return TamberonFileChooser::getRunning(); }
}
