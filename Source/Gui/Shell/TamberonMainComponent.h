#pragma once

#include "LookAndFeel/TamberonLookAndFeel.h"
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Shell/TamberonCommandHandlers.h"
#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/FileBrowserTrackComponent.h"
#include "Shell/TamberonAudioPlayer.h"
#include "Shell/TamberonCommandTable.h"
#include "Shell/TamberonExportCommands.h"
#include "Shell/TamberonSaveCommands.h"
#include "Shell/TransparentButton.h"
#include "Viewer/TamberonWaveViewer.h"
#include "System/TamberonThreadPool.h"
#include "Widgets/TamberonComponent.h"
#include "Widgets/TamberonFocusKeeper.h"
#include "Widgets/TamberonKnobComponent.h"
#include "Widgets/TamberonKnobTooltip.h"
#include "Widgets/TamberonSuppressionMeterComponent.h"
#include "Widgets/TamberonTooltipWindow.h"
#include "Workspace/TamberonDialogs.h"
#include "Workspace/TamberonWorkspace.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainAppWindow;

/** The content of the main window and the owner of everything the user works with: the widgets of
    the fixed 1280 by 760 layout, the audio device, the transport and the player that feed it, the
    thread pool that recomputes waveforms, the command manager through which every command runs, and
    the workspace. It is also the model of the window's menu bar. */
class TamberonMainComponent : public juce::Component,
                              public juce::Slider::Listener,
                              public juce::Button::Listener,
                              public juce::Label::Listener,
                              public juce::MenuBarModel,
                              public juce::ApplicationCommandTarget,
                              private juce::Timer,
                              public juce::FileDragAndDropTarget,
                              public juce::ChangeListener
{
public:
    /** What the application gives the component; tests replace the dialogs and the audio drivers. */
    struct Options
    {
        /** Through which everything asks the user; null: the program's own alerts and choosers. */
        TamberonDialogs* dialogs = nullptr;
        /** Makes the device manager; empty: the framework's, with the system's audio drivers. */
        std::function<std::unique_ptr<juce::AudioDeviceManager>()> makeDeviceManager;
    };

    /** Made by the window it becomes the content of; nothing of the window is used after that. */
    explicit TamberonMainComponent (MainAppWindow& window);
    TamberonMainComponent (MainAppWindow& window, Options options);
    ~TamberonMainComponent() override;

    static constexpr int contentWidth = 1280;
    static constexpr int contentHeight = 760;

    /** One row of the layout table: a child's component id and its bounds. */
    struct Placement
    {
        const char* componentID;
        juce::Rectangle<int> bounds;
    };

    /** Every widget's place, in pixels of the 1280 by 760 component (the footer's three buttons
        relative to the footer). */
    static const std::vector<Placement>& getLayout();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Delete and Backspace remove the track list's selected tracks (asking first) wherever the keys
        are in the window; the group list keeps them for its groups, a text field for its text. */
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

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

    //==============================================================================
    // Files dragged onto the window
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** Closes every group, asking to save the unsaved ones; false when the user cancelled. */
    bool clearWorkspace();
    /** Closes every group and invokes Quit. */
    void quitApp();
    /** Adds the files of a command line in the framework's joined form to the workspace, as
        importPaths does. */
    void processCommandLineArgs (const juce::String& commandLine);
    /** Lists again the groups an earlier run left unsaved (the start's clean-up found their files) and
        shows, once no dialog is open, one notice of what came back with the start's other notes. */
    void reopenUnsavedGroups (const juce::Array<juce::File>& files, const juce::StringArray& notes);
    /** Adds the files at the given paths to the workspace and imports them, as a drop would; while a
        dialog or a progress window is open, they wait for the timer to find none open. */
    void importPaths (const juce::StringArray& paths);
    /** True while paths handed to importPaths or a drop have not reached their import yet. */
    bool hasPendingImports() const noexcept;
    /** The paths of a command line: the quoted ones first (trimmed, from left to right), then the
        pieces of the rest split at spaces, relative ones resolved against workingFolder. */
    static juce::StringArray parseCommandLine (const juce::String& commandLine, const juce::File& workingFolder);

    //==============================================================================
    juce::ApplicationCommandManager& getCommandManager() noexcept   { return commandManager; }
    TamberonWorkspace& getWorkspace() noexcept                      { return workspace; }
    TamberonDialogs& getDialogs() noexcept                          { return dialogs; }
    juce::AudioDeviceManager& getDeviceManager() noexcept           { return *deviceManager; }
    juce::AudioTransportSource& getTransport() noexcept             { return transport; }
    juce::ThreadPool& getThreadPool() noexcept                      { return threadPool; }
    TamberonWaveViewer& getWaveViewer() noexcept                    { return waveViewer; }
    TamberonCommandHandlers& getCommandHandlers() noexcept          { return commandHandlers; }

    /** Saves the selected group in place; false when there is nothing to save in place or it failed. */
    bool internalSaveSelectedProject()     { return saveCommands.internalSaveSelectedProject(); }
    /** Asks for a group file and saves the selected group there; true when it was saved. */
    bool internalSaveAsSelectedProject()   { return saveCommands.internalSaveAsSelectedProject(); }

    /** The one question whether a dialog, a menu or a job's progress window is open (modal): commands
        (also those posted from menus), drops, handed-over command lines and quit requests wait for it
        to close. */
    static bool isShowingDialog();

    /** The 33 ms tick: the suppression meter and the clip light follow the playing group, a pending
        drop or a command line that waited is imported once no dialog is open, and the knob
        bubbles fade. */
    void timerCallback() override;

private:
    // The stages of the constructor, in the order it runs them (the order of adding the children is
    // their order in front of one another).
    /** Gives each child the id that names it in the layout table. */
    void nameChildren();
    /** The application-menu extras, the command table and its keys, and the workspace listener. */
    void addCommands();
    /** Keyboard focus, the look and feel and the background. */
    void setUpLook();
    /** The focus, volume and fine knobs, their captions and value bubbles. */
    void addKnobs();
    /** Bypass, the meter, the transport and zoom buttons, the zoom slider, the clip light, A/B, the
        footer with its buttons and the logo hot spots. */
    void addButtons();
    /** The audio device plays the transport through the player, which reports a device's trouble. */
    void wireAudio();
    /** The wave viewer, the select-files button and the lists over it (hidden until a group is open). */
    void addViewerAndLists();
    /** The workspace's hooks into this component: a confirmed import from a group file, a stop of playback. */
    void wireWorkspace();
    /** No button or switch takes the keyboard focus from this component. */
    void keepKeyboardOnThis();
    /** The content size, the tooltip window and the interface timer. */
    void sizeAndStartTimers();
    /** Reopens the remembered audio device (a message when there is none) and opens the settings
        dialog on the very first run. */
    void openAudioDeviceAndFirstRunSettings();

    void setImages (juce::ImageButton& button, const char* normal, const char* over, const char* down);
    /** The knobs' and the bypass button's one way into the selected track's knob set: only an analysed
        selected track takes values; remix: its knob-mixed waveform is rebuilt. */
    void applyKnobs (float focus, float fine, bool remix);
    /** Knobs to 0 and off, captions dimmed, bypass and A/B off and disabled. */
    void disableTrackControls (bool resetSelectedTrackKnobs);
    void showSettingsDialog();
    void playOrStop();
    /** True when an audio device is open and running: only then does the transport move. */
    bool hasOpenAudioDevice() const;
    /** Stops playback whose device has stopped, failed or gone, and says why in one alert. Waits while
        the settings dialog is open: its changes may bring the device back, or choose another one. */
    void checkDeviceDuringPlayback (bool afterSettings);
    /** Driver and name of the open device, or empty. */
    juce::String describeOpenDevice() const;
    /** The help button's menu: the manual and the help page's sections. */
    void showHelpMenu();

    // Shared so that posted command messages can tell whether the manager still exists.
    std::shared_ptr<juce::ApplicationCommandManager> commandManagerOwner { std::make_shared<juce::ApplicationCommandManager>() };
    juce::ApplicationCommandManager& commandManager { *commandManagerOwner };
    juce::PopupMenu appleMenu;
    TamberonThreadPool threadPool;
    juce::File backgroundImageFile;
    TamberonLookAndFeel lookAndFeel;

    TamberonKnobTooltip focusBubble, fineBubble;
    TamberonKnobComponent focusKnob { 39.0f, &focusBubble, true };
    TamberonKnobComponent volumeSlider { 0.0f, nullptr, false };
    TamberonKnobComponent zoomSlider { 0.0f, nullptr, false };
    TamberonKnobComponent fineKnob { 23.0f, &fineBubble, false };
    TamberonSuppressionMeterComponent suppressionMeter { 41 };

    juce::ImageButton bypassButton, previousButton, nextButton, playButton, processButton, exportButton,
                      zoomInButton, zoomOutButton, selectFilesButton, clipLight;
    juce::ToggleButton abSwitch;
    juce::ImageButton siteButton, storeButton, helpButton;
    TransparentButton productLogo, makerLogo;

    TamberonComponent footer, focusCaption, focusCaptionDisabled, fineCaption, fineCaptionDisabled;

    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    TamberonAudioPlayer player;

    // The wave viewer and the workspace come before the lists, which use the workspace from their
    // constructors on and go before it.
    TamberonWaveViewer waveViewer;
    std::unique_ptr<TamberonDialogs> ownDialogs;
    TamberonDialogs& dialogs;
    TamberonWorkspace workspace;

    // The handlers of the commands that save, export, open, import, show documents and About.
    TamberonSaveCommands saveCommands { workspace };
    TamberonExportCommands exportCommands { workspace };
    TamberonCommandHandlers commandHandlers { workspace };
    TamberonLookAndFeel_WindowsMenuBar helpMenuLookAndFeel;

    TamberonComponent fileBrowserHeader;
    FileBrowserTrackComponent trackList;
    FileBrowserGroupComponent groupList;

    std::unique_ptr<TamberonTooltipWindow> tooltipWindow, listTips;
    TamberonFocusKeeper focusKeeper { *this };

    /** Invokes "Files dropped" asynchronously and notes that it is on its way. */
    void postFilesDropped();
    /** Ends a drag whose exit came while a dialog was open (see dragExitPending). */
    void endPendingDragExit();

    /** Commands that arrived while a dialog, a menu or a progress window was open; the timer invokes
        them, one per tick, once none is open (a drop is one of them). */
    juce::Array<juce::CommandID> pendingCommands;
    bool filesDroppedPosted = false;
    /** The start's notes wait for the timer to find no dialog open. */
    bool startNotesPending = false;
    /** Timer ticks until the unsaved groups' scratch files are next brought up to date. */
    int ticksUntilScratchWrite = 0;
    bool settingsOpen = false;
    // The device that playback was started on (or moved to in the settings): another one that the
    // framework falls back to when it goes is no place to go on playing.
    juce::String playbackDevice, playbackDeviceName;
    juce::Array<juce::StringArray> pendingImports;   // handed over while a dialog was open
    /** A drag left the window while a dialog or a job's progress window was open: the drag is ended
        (its staged tracks removed) once no dialog is open, before the next drag or import. */
    bool dragExitPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonMainComponent)
};
