// Where the main window shows, watched on the X server from before it is made: with no window manager
// and under one (Openbox), the window (its frame) is shown only centred on the screen, from its first
// moment on the screen on, and never at the screen's corner where it is made.
#include "Shell/MainAppWindow.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "ChildTestRun.h"
#include "DesktopStacking.h"
#include "OwnDisplay.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"
#include "WindowPlaces.h"

#include <gtest/gtest.h>

namespace
{
    class OnOwnDisplayMainWindowPlace : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! OwnDisplay::isChild() || ! TestDisplay::prepare())
                GTEST_SKIP() << "runs on a display of its own";

            ShellTestSupport::seedSettings();
        }

        void TearDown() override
        {
            window.reset();
            windowManager.kill();
        }

        void startWindowManager()
        {
            std::string program;

            if (! ChildTestRun::findProgram ("openbox", program))
                GTEST_SKIP() << "Openbox is not installed";

            ASSERT_TRUE (windowManager.start (juce::StringArray { program.c_str(), "--sm-disable" }, 0));

            for (const auto end = juce::Time::getMillisecondCounter() + 10000;
                 ! DesktopStacking::hasWindowManager() && juce::Time::getMillisecondCounter() < end;)
                juce::Thread::sleep (10);

            ASSERT_TRUE (DesktopStacking::hasWindowManager()) << "Openbox did not start";
        }

        /** Makes the window, watched from before, lets the window manager frame and place it, and
            checks every place it was shown at. */
        void expectShownOnlyCentred()
        {
            WindowPlaces places;
            ASSERT_TRUE (places.isWatching());

            window = std::make_unique<MainAppWindow> (ShellTestSupport::fakeAudio (dialogs));
            const auto handle = TamberonDesktopWindows::getWindow (*window);
            ASSERT_NE (handle, 0u);

            // A while for the window manager to frame and place the window and for anything late.
            for (const auto end = juce::Time::getMillisecondCounter() + 1500; juce::Time::getMillisecondCounter() < end;)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                places.update();
            }

            const auto frame = DesktopStacking::frameOf (handle);
            ASSERT_NE (frame, 0u);
            const auto area = DesktopStacking::screenAreaOf (frame);
            auto& displays = juce::Desktop::getInstance().getDisplays();
            const auto screen = displays.logicalToPhysical (displays.getPrimaryDisplay()->userArea);

            EXPECT_LE (std::abs (area.getCentreX() - screen.getCentreX()), 1) << area.toString() << " on " << screen.toString();
            EXPECT_LE (std::abs (area.getCentreY() - screen.getCentreY()), 1) << area.toString() << " on " << screen.toString();

            const auto shown = places.placesShown (frame);
            ASSERT_FALSE (shown.isEmpty()) << "the window's showing was not seen";

            for (auto& place : shown)
                EXPECT_EQ (place.getPosition(), area.getPosition()) << "shown at " << place.toString() << " before "
                                                                    << area.toString();

            // The framework takes the window to be where the server has it.
            EXPECT_EQ (displays.logicalToPhysical (window->getScreenBounds()), DesktopStacking::screenAreaOf (handle));
        }

        ScriptedDialogs dialogs;
        std::unique_ptr<MainAppWindow> window;
        juce::ChildProcess windowManager;
    };
}

TEST_F (OnOwnDisplayMainWindowPlace, ShownOnlyCentred)
{
    expectShownOnlyCentred();
}

TEST_F (OnOwnDisplayMainWindowPlace, ShownOnlyCentredUnderAWindowManager)
{
    startWindowManager();
    expectShownOnlyCentred();
}

TEST (MainWindowPlace, ShownOnlyCentred)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMainWindowPlace.ShownOnlyCentred");
}

TEST (MainWindowPlace, ShownOnlyCentredUnderAWindowManager)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayMainWindowPlace.ShownOnlyCentredUnderAWindowManager");
}
