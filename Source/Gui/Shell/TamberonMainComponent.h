#pragma once

#include "Shell/TamberonCommandTable.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MainAppWindow;

/** The content of the main window and the owner of everything the user works with: the widgets of
    the fixed 1280 by 760 layout, the audio device, the transport and the player that feed it, the
    thread pool that recomputes waveforms, the command manager through which every command runs, and
    the workspace. It is also the model of the window's menu bar. */
class TamberonMainComponent : public juce::Component,
                              public juce::MenuBarModel,
                              public juce::ApplicationCommandTarget,
                              private juce::Timer
{
public:
    explicit TamberonMainComponent (MainAppWindow& window);
    ~TamberonMainComponent() override;

    static constexpr int contentWidth = 1280;
    static constexpr int contentHeight = 760;

    /** One row of the layout table: a child's component id and its bounds. */
    struct Placement
    {
        const char* componentID;
        juce::Rectangle<int> bounds;
    };

    /** Every widget's place, in pixels of the 1280 by 760 component. */
    static const std::vector<Placement>& getLayout();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Menu bar
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The application-menu extras: "About" (84) and "Settings" (22). */
    const juce::PopupMenu& getAppleMenu() const noexcept   { return appleMenu; }

    //==============================================================================
    // Commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    juce::ApplicationCommandManager& getCommandManager() noexcept   { return commandManager; }

    //==============================================================================
    /** Closes every group, asking to save the unsaved ones; false when the user cancelled. */
    bool clearWorkspace();
    /** Closes every group and invokes Quit. */
    void quitApp();
    /** Adds the files of a command line to the workspace, as a drop would. */
    void processCommandLineArgs (const juce::String& commandLine);

    juce::AudioDeviceManager& getDeviceManager() noexcept   { return deviceManager; }
    juce::AudioTransportSource& getTransport() noexcept     { return transport; }
    juce::ThreadPool& getThreadPool() noexcept              { return threadPool; }

private:
    void timerCallback() override;

    MainAppWindow& mainWindow;

    juce::ApplicationCommandManager commandManager;
    juce::PopupMenu appleMenu;
    juce::ThreadPool threadPool;
    juce::File backgroundImageFile;

    juce::AudioTransportSource transport;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer player;

    bool pendingDrop = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonMainComponent)
};
