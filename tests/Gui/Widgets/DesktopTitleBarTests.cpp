// Dialogs with the desktop's title bar are made without showing their windows: a window that is on
// the screen before its dialog is shown is framed by the window manager where it was made, and can
// no longer be placed over the window it belongs to.
//
// The framework's X declarations are asked for before its GUI module's header is first read; the
// test framework comes first, as Xlib's macros would clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Drums/TamberonDictionary.h"
#include "Settings/FileBrowserTrackImportComponent.h"
#include "Settings/TamberonTabbedComponent.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "BareDisplayTest.h"
#include "DesktopStacking.h"
#include "FakeAudioDevices.h"
#include "GroupTestSupport.h"
#include "ScriptedDialogs.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"

namespace
{
    /** Whether the X server shows the component's window (or would, were it not covered): asked
        after every request of the framework's connection has reached the server. */
    bool isMapped (juce::Component& component)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto window = (::Window) TamberonDesktopWindows::getWindow (component);

        if (windowSystem == nullptr || window == 0)
            return false;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        x11->xSync (windowSystem->getDisplay(), False);
        XWindowAttributes attributes {};

        return x11->xGetWindowAttributes (windowSystem->getDisplay(), window, &attributes) != 0
               && attributes.map_state != IsUnmapped;
    }

    // Under a window manager a window asked to be shown is shown only once the manager has framed
    // it, so that what the framework did would not be seen at once.
    using DesktopTitleBar = BareDisplayTest;
}

TEST_F (DesktopTitleBar, DialogsAreMadeWithItWithoutShowingTheirWindows)
{
    // What the check would see: the framework alone shows a window that it makes again for a new
    // title bar.
    {
        juce::DialogWindow plain ("Plain", juce::Colours::black, true, true);
        plain.setSize (200, 100);
        ASSERT_FALSE (isMapped (plain));
        plain.setUsingNativeTitleBar (true);
        EXPECT_TRUE (isMapped (plain)) << "the framework no longer shows the window: the check below sees nothing";
    }

    juce::DialogWindow plain ("Plain", juce::Colours::black, true, true);
    plain.setSize (200, 100);
    TamberonDesktopWindows::useDesktopTitleBar (plain);
    EXPECT_TRUE (plain.isUsingNativeTitleBar());
    EXPECT_TRUE (plain.isOnDesktop());
    EXPECT_FALSE (isMapped (plain)) << "a plain dialog";

    TestSupport::TempFolder temp ("title-bar");
    auto settings = SettingsTestSupport::makeSettingsFile (temp.folder);
    TamberonDictionary::getInstance().resetAbbreviations();
    FakeAudio::DeviceManager manager;
    ScriptedDialogs dialogs;
    auto settingsDialog = TamberonTabbedComponent::createSettingsDialog (manager, settings.get(), dialogs);
    EXPECT_TRUE (settingsDialog->isUsingNativeTitleBar());
    EXPECT_FALSE (isMapped (*settingsDialog)) << "the settings dialog";
    settingsDialog.reset();
    manager.closeAudioDevice();

    GroupTestSupport::Environment environment;
    auto group = environment.newGroup();
    auto picker = FileBrowserTrackImportComponent::createDialog (group.get());
    EXPECT_TRUE (picker->isUsingNativeTitleBar());
    EXPECT_FALSE (isMapped (*picker)) << "the track picker";

    std::unique_ptr<juce::AlertWindow> alert (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        "Title", "Message", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
    juce::ToggleButton box ("Do not show again");
    box.setSize (300, 30);
    alert->addCustomComponent (&box);
    EXPECT_FALSE (isMapped (*alert)) << "an alert";
    alert->removeCustomComponent (0);

    // Shown, each is on the screen.
    picker->setVisible (true);
    EXPECT_TRUE (isMapped (*picker));
}
