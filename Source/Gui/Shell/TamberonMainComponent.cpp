/*
 * Builds the main window's content and connects its controls to the workspace, the transport, the
 * audio player and the device manager. The constructor adds the children in a fixed order of
 * steps, and resized() places them by component ID from the layout table. Workspace change
 * broadcasts turn the knobs, lists and wave viewer on or off, and commands arrive from buttons,
 * menus and keys and are carried out in perform(). A 33 ms timer drives the meter and the clip
 * light. The same timer also runs deferred work (pending imports, queued commands, a pending drag
 * exit, start-up notes) only once no modal component is open, because handed-over files, drops and
 * posted commands can arrive inside a dialog's modal loop.
 */
#include "Shell/TamberonMainComponent.h"

#include "Settings/TamberonTabbedComponent.h"
#include "Shell/MainAppWindow.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"
#include "Workspace/TamberonAlertDialogs.h"
#include "Workspace/TamberonImportFromTBGAfterDialogMessage.h"
#include "Workspace/TamberonMessages.h"

#include <iostream>
#include <utility>

namespace
{
    // Every image and document path below is relative and goes through GetResourceFile.
    juce::File resource (const char* path)   { return GetResourceFile (path); }

    // Uses the factory from the options when one is given, otherwise a plain framework device
    // manager.
    std::unique_ptr<juce::AudioDeviceManager> makeDeviceManager (const TamberonMainComponent::Options& options)
    {
        return options.makeDeviceManager ? options.makeDeviceManager() : std::make_unique<juce::AudioDeviceManager>();
    }

    // Returns nothing when the caller supplies its own dialogs. This object owns alert dialogs
    // only when none were supplied, and the dialogs reference is bound to whichever one exists.
    std::unique_ptr<TamberonDialogs> makeDialogs (const TamberonMainComponent::Options& options)
    {
        return options.dialogs != nullptr ? nullptr : std::make_unique<TamberonAlertDialogs>();
    }
}

// Delegates with default options, so the device manager and the dialogs are the built-in ones.
TamberonMainComponent::TamberonMainComponent (MainAppWindow& window) : TamberonMainComponent (window, Options()) {}

// The thread pool gets one thread per CPU at background priority. The window argument is not used.
TamberonMainComponent::TamberonMainComponent (MainAppWindow&, Options options)
    : threadPool (juce::SystemStats::getNumCpus(), 0, juce::Thread::Priority::background),
      footer (resource ("./Resources/cu/corvelUnion.png")),
      focusCaption (resource ("./Resources/mainKnob/focus.png")),
      focusCaptionDisabled (resource ("./Resources/mainKnob/focus disabled.png")),
      fineCaption (resource ("./Resources/fineKnob/fine.png")),
      fineCaptionDisabled (resource ("./Resources/fineKnob/fine disabled.png")),
      deviceManager (makeDeviceManager (options)),
      waveViewer (transport, zoomSlider, juce::Colour (218, 232, 236), juce::Colours::transparentBlack,
                  juce::Colour (79, 198, 241)),
      ownDialogs (makeDialogs (options)),
      dialogs (options.dialogs != nullptr ? *options.dialogs : *ownDialogs),
      workspace (transport, threadPool, focusKnob, volumeSlider, fineKnob, playButton, bypassButton, abSwitch,
                 zoomSlider, &waveViewer, commandManager, dialogs),
      fileBrowserHeader (resource ("./Resources/fileBrowser/fileBrowserHeader.png")),
      trackList (workspace, commandManager),
      groupList (workspace, commandManager)
{
    // Names come first because resized() finds children by these IDs. Commands and look follow,
    // then the children. The player is registered with the device manager before the remembered
    // device is reopened at the end, and the timers start once everything they touch exists.
    nameChildren();
    addCommands();
    setUpLook();
    addKnobs();
    addButtons();
    wireAudio();
    addViewerAndLists();
    wireWorkspace();
    keepKeyboardOnThis();
    sizeAndStartTimers();
    openAudioDeviceAndFirstRunSettings();
}

// Each ID here must match an entry in getLayout(). A child whose ID has no entry is never placed
// by resized().
void TamberonMainComponent::nameChildren()
{
    // Component ids name the children in the layout table.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &waveViewer, "waveViewer" }, { &zoomInButton, "zoomInButton" }, { &zoomSlider, "zoomSlider" },
        { &zoomOutButton, "zoomOutButton" }, { &focusKnob, "focusKnob" }, { &fineKnob, "fineKnob" },
        { &focusBubble, "focusBubble" }, { &fineBubble, "fineBubble" }, { &focusCaption, "focusCaption" },
        { &focusCaptionDisabled, "focusCaptionDisabled" }, { &fineCaption, "fineCaption" },
        { &fineCaptionDisabled, "fineCaptionDisabled" }, { &abSwitch, "abSwitch" }, { &bypassButton, "bypassButton" },
        { &suppressionMeter, "suppressionMeter" }, { &clipLight, "clipLight" }, { &volumeSlider, "volumeSlider" },
        { &previousButton, "previousButton" }, { &playButton, "playButton" }, { &nextButton, "nextButton" },
        { &processButton, "processButton" }, { &exportButton, "exportButton" },
        { &fileBrowserHeader, "fileBrowserHeader" }, { &groupList, "groupList" }, { &trackList, "trackList" },
        { &selectFilesButton, "selectFilesButton" }, { &productLogo, "productLogo" }, { &makerLogo, "makerLogo" },
        { &footer, "footer" }, { &siteButton, "siteButton" }, { &storeButton, "storeButton" },
        { &helpButton, "helpButton" } };

    // Structured bindings over the array of pairs, one ID per child.
    for (auto& [component, id] : ids)
        component->setComponentID (id);
}

// The About and Settings entries carry command IDs, so choosing them reaches menuItemSelected,
// which invokes the command.
void TamberonMainComponent::addCommands()
{
    // Application-menu extras; the window places them at the ends of the File and Help menus.
    appleMenu.addItem (TamberonCommandIDs::about, "About");
    appleMenu.addSeparator();
    appleMenu.addItem (TamberonCommandIDs::settings, "Settings");

    // Commands and keys.
    commandManager.registerAllCommandsForTarget (this);
    // Adds key bindings on top of the defaults that the registered commands carry.
    TamberonCommandTable::addExtraKeys (*commandManager.getKeyMappings());
    // The key mappings listen on this component, so shortcuts work while this component holds the
    // keyboard (see keepKeyboardOnThis).
    addKeyListener (commandManager.getKeyMappings());
    setApplicationCommandManagerToWatch (&commandManager);
    // Invocations start at this target. Anything perform() does not handle goes on to
    // getNextCommandTarget().
    commandManager.setFirstCommandTarget (this);

    // The workspace's changes reach the controls and the commands' states.
    workspace.addChangeListener (this);
}

// Installs the look and feel as the global default too. The destructor clears the default only if
// it still points here.
void TamberonMainComponent::setUpLook()
{
    setWantsKeyboardFocus (true);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setLookAndFeel (&lookAndFeel);
    backgroundImageFile = resource ("./Resources/bg.png");
    // Tells the framework nothing behind this component needs painting. paint() covers the whole
    // area with the background image.
    setOpaque (true);
}

// The focus knob spans 0 to 5 and the fine knob 0 to 1, both continuous (interval 0). Both start
// disabled until a processed track is selected.
void TamberonMainComponent::addKnobs()
{
    addAndMakeVisible (focusKnob);
    focusKnob.setRange (0.0, 5.0, 0.0);
    focusKnob.setRotary (true);
    focusKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    focusKnob.addListener (this);
    focusKnob.setEnabled (false);

    addAndMakeVisible (volumeSlider);
    volumeSlider.setRange (0.0, 1.4, 0.0);
    // The asynchronous notification reaches sliderValueChanged on a later turn, which sets the
    // shared group volume to 1.0.
    volumeSlider.setValue (1.0, juce::sendNotificationAsync);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.addListener (this);
    volumeSlider.setFill (true);
    volumeSlider.defaultValue = 1.0f;

    addAndMakeVisible (fineKnob);
    fineKnob.setRange (0.0, 1.0, 0.0);
    fineKnob.setRotary (true);
    fineKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    fineKnob.addListener (this);
    fineKnob.setEnabled (false);

    // Captions and value bubbles.
    for (juce::Component* c : { (juce::Component*) &focusCaption, (juce::Component*) &fineCaption,
                                (juce::Component*) &focusCaptionDisabled, (juce::Component*) &fineCaptionDisabled,
                                (juce::Component*) &focusBubble, (juce::Component*) &fineBubble })
        addAndMakeVisible (c);

    // The knobs start disabled: their dimmed captions show, not the normal ones beneath.
    focusCaption.setVisible (false);
    fineCaption.setVisible (false);

    // The bubbles follow their knobs to show the value. This component listens to the bubbles so
    // that typed percentages come back through labelTextChanged.
    focusKnob.addListener (&focusBubble);
    fineKnob.addListener (&fineBubble);
    focusBubble.addListener (this);
    fineBubble.addListener (this);
}

// Creates the transport, process, export, zoom, clip, A/B and footer buttons, each with three
// state images, and listens to all of them.
void TamberonMainComponent::addButtons()
{
    addAndMakeVisible (bypassButton);
    setImages (bypassButton, "./Resources/bypass/bypass.png", "./Resources/bypass/bypass over.png",
               "./Resources/bypass/bypass on.png");
    bypassButton.addListener (this);
    bypassButton.setEnabled (false);

    addAndMakeVisible (suppressionMeter);

    // Lets a single loop create several image buttons from their three image paths.
    struct ButtonImages { juce::ImageButton* button; const char* normal; const char* over; const char* down; };

    for (auto& b : { ButtonImages { &previousButton, "./Resources/previousButton/previous.png",
                                    "./Resources/previousButton/previous over.png", "./Resources/previousButton/previous down.png" },
                     ButtonImages { &nextButton, "./Resources/nextButton/next.png", "./Resources/nextButton/next over.png",
                                    "./Resources/nextButton/next down.png" },
                     ButtonImages { &playButton, "./Resources/playButton/play.png", "./Resources/playButton/play over.png",
                                    "./Resources/playButton/play down.png" },
                     ButtonImages { &processButton, "./Resources/processButton/process.png",
                                    "./Resources/processButton/process over.png", "./Resources/processButton/process on.png" },
                     ButtonImages { &exportButton, "./Resources/exportButton/export.png",
                                    "./Resources/exportButton/export over.png", "./Resources/exportButton/export on.png" } })
    {
        addAndMakeVisible (b.button);
        setImages (*b.button, b.normal, b.over, b.down);
        b.button->addListener (this);
    }

    // Each zoom button uses one image for every state, so it shows no hover or press change.
    for (auto& b : { ButtonImages { &zoomInButton, "./Resources/slider/slider plus.png", "./Resources/slider/slider plus.png",
                                    "./Resources/slider/slider plus.png" },
                     ButtonImages { &zoomOutButton, "./Resources/slider/slider minus.png",
                                    "./Resources/slider/slider minus.png", "./Resources/slider/slider minus.png" } })
    {
        addAndMakeVisible (b.button);
        setImages (*b.button, b.normal, b.over, b.down);
        b.button->addListener (this);
    }

    // The zoom slider steers the wave viewer only.
    addAndMakeVisible (zoomSlider);
    // The zoom range is 0 to 0.9. A zoom button click moves it by a tenth of that, which is 0.09.
    zoomSlider.setRange (0.0, (double) 0.9f, 0.0);
    zoomSlider.setValue (0.0, juce::sendNotificationAsync);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    zoomSlider.setVertical (true);
    zoomSlider.addListener (&waveViewer);

    addAndMakeVisible (clipLight);
    setImages (clipLight, "./Resources/clip/clipOff.png", "./Resources/clip/clipOff.png", "./Resources/clip/clipOn.png");
    clipLight.addListener (this);
    // Clicking does not flip the light. The timer lights it from the group's clip flag, and a
    // click while it is lit clears both.
    clipLight.setClickingTogglesState (false);

    addAndMakeVisible (abSwitch);
    abSwitch.addListener (this);
    // Stays off and disabled until changeListenerCallback sees a processed group with a processed
    // selected track.
    abSwitch.setToggleState (false, juce::dontSendNotification);
    abSwitch.setEnabled (false);

    // Footer with its buttons.
    addAndMakeVisible (footer);

    for (auto& b : { ButtonImages { &siteButton, "./Resources/cu/cuSiteButtonNormal.png", "./Resources/cu/cuSiteButtonHover.png",
                                    "./Resources/cu/cuSiteButtonClicked.png" },
                     ButtonImages { &storeButton, "./Resources/cu/cuStoreButtonNormal.png",
                                    "./Resources/cu/cuStoreButtonHover.png", "./Resources/cu/cuStoreButtonClicked.png" },
                     ButtonImages { &helpButton, "./Resources/cu/cuHelpButtonNormal.png", "./Resources/cu/cuHelpButtonHover.png",
                                    "./Resources/cu/cuHelpButtonClicked.png" } })
    {
        // These buttons are children of the footer, so their layout bounds are relative to it.
        // resized() finds them by searching the footer.
        footer.addAndMakeVisible (b.button);
        setImages (*b.button, b.normal, b.over, b.down);
        b.button->addListener (this);
        b.button->setClickingTogglesState (false);
    }

    // Logo hot spots.
    for (auto* logo : { &productLogo, &makerLogo })
    {
        addAndMakeVisible (logo);
        logo->addListener (this);
        logo->setClickingTogglesState (false);
    }
}

// The player pulls audio from the transport, and the device manager calls the player from the
// audio thread.
void TamberonMainComponent::wireAudio()
{
    // Device -> player -> transport -> the selected group.
    player.setSource (&transport);
    deviceManager->addAudioCallback (&player);
    // A report of device trouble runs the same check as after the settings close, but with
    // afterSettings false so the wording names the lost device.
    player.onDeviceTrouble = [this] { checkDeviceDuringPlayback (false); };
}

// The viewer, the select-files button and the lists over them.
void TamberonMainComponent::addViewerAndLists()
{
    // Wave viewer, select-files button, then the lists over it (hidden until a group is open).
    addAndMakeVisible (waveViewer);
    addAndMakeVisible (selectFilesButton);
    setImages (selectFilesButton, "./Resources/selectFiles/selectFilesNormal.png",
               "./Resources/selectFiles/selectFilesHover.png", "./Resources/selectFiles/selectFilesActive.png");
    selectFilesButton.addListener (this);

    // Added hidden. changeListenerCallback shows them once at least one group exists.
    addChildComponent (fileBrowserHeader);
    addChildComponent (groupList);
    addChildComponent (trackList);
    // Both lists are filled from the workspace's current state before the first change broadcast.
    trackList.refreshAll();
    groupList.refreshAll();
}

// Connects the group-file import confirmation and the playback-stopped callback.
void TamberonMainComponent::wireWorkspace()
{
    // Tracks picked from a group file are copied on a later turn of the message loop.
    commandHandlers.setImportConfirmed ([this] (std::unique_ptr<Group> source, juce::WeakReference<Group> target,
                                                const juce::Array<bool>& selection)
    {
        (new TamberonImportFromTBGAfterDialogMessage (workspace, std::move (source), target, selection))->post();
    });

    // Every stop of playback shows on the play button and the meter.
    workspace.onPlaybackStopped = [this]
    {
        // Reset without notification so that no click, and no playStop command, follows.
        playButton.setToggleState (false, juce::dontSendNotification);
        suppressionMeter.setLevel (0.0f, 0.0f, 0.0f, false);
    };
}

// Keeps keyboard focus on this component instead of any button.
void TamberonMainComponent::keepKeyboardOnThis()
{
    // A click on a button or switch leaves the keyboard with this component, whose key map holds
    // the shortcuts: no button takes Space or Return for itself, and Return never flips A/B.
    for (juce::Button* b : { (juce::Button*) &bypassButton, (juce::Button*) &previousButton, (juce::Button*) &nextButton,
                             (juce::Button*) &playButton, (juce::Button*) &processButton, (juce::Button*) &exportButton,
                             (juce::Button*) &zoomInButton, (juce::Button*) &zoomOutButton, (juce::Button*) &selectFilesButton,
                             (juce::Button*) &clipLight, (juce::Button*) &abSwitch, (juce::Button*) &siteButton,
                             (juce::Button*) &storeButton, (juce::Button*) &helpButton, (juce::Button*) &productLogo,
                             (juce::Button*) &makerLogo })
        b->setWantsKeyboardFocus (false);
}

// Sets the fixed content size, creates both tooltip windows and starts the timer.
void TamberonMainComponent::sizeAndStartTimers()
{
    // Setting the size calls resized(), which places every named child from the layout table.
    setSize (contentWidth, contentHeight);
    // The lists' tips show inside this component, where a click on the row a tip lies over reaches
    // that row; the tips of the dialogs (the track picker's rows) are windows of their own, in
    // front of the dialogs.
    listTips = std::make_unique<TamberonTooltipWindow> (this, 1000);
    listTips->setLookAndFeel (&lookAndFeel);
    // A parentless tip window, for tips outside this component, such as the dialogs' rows.
    tooltipWindow = std::make_unique<TamberonTooltipWindow> (nullptr, 1000);
    tooltipWindow->setOpaque (false);
    tooltipWindow->setLookAndFeel (&lookAndFeel);
    // A tick every 33 ms, about 30 a second. The meter, the bubbles' effects and the deferred work
    // all run from here.
    startTimer (33);
}

// Reopens the stored audio device and, on the first run, opens the settings.
void TamberonMainComponent::openAudioDeviceAndFirstRunSettings()
{
    // Reopen the remembered audio device; without one the program goes on without sound.
    TamberonTabbedComponent audioSetup (*deviceManager, workspace.getConfigFile(), dialogs);

    // On failure a message is shown and the constructor goes on. playOrStop later refuses to play
    // without an open device.
    if (! audioSetup.resetAudioDevice())
        dialogs.showMessage ("Audio Device error", "Please open the audio settings and select an audio interface.");

    // The settings dialog on the very first run.
    if (workspace.opensForFirstTime())
        commandManager.invokeDirectly (TamberonCommandIDs::settings, false);
}

// Tears down in this order: callbacks, audio sources, pool jobs, device, then windows and
// listeners.
TamberonMainComponent::~TamberonMainComponent()
{
    // Stops the timer first so that no tick touches the workspace or the pool while they are being
    // torn down.
    stopTimer();
    // Clears callbacks that capture this, so nothing can call back into a half-destroyed object.
    workspace.onPlaybackStopped = nullptr;
    player.onDeviceTrouble = nullptr;

    // The transport and the player let go of the groups before the device stops calling them.
    transport.stop();
    // Detaches the sources while the device may still be calling the player.
    transport.setSource (nullptr);
    player.setSource (nullptr);

    // Every pool job is a group of the workspace: none may run once the groups go. Jobs are asked to
    // stop and waited for, never killed.
    threadPool.removeAllJobs (true, 5000);

    // Waits on any jobs still listed one at a time, up to 10 s each, until the pool holds none.
    // The group jobs are never forced off.
    while (threadPool.getNumJobs() > 0)
        threadPool.waitForJobToFinish (threadPool.getJob (0), 10000);

    // Unregisters the player before closing the device, so the audio thread no longer calls it.
    deviceManager->removeAudioCallback (&player);
    deviceManager->closeAudioDevice();

    tooltipWindow.reset();
    listTips.reset();
    workspace.removeChangeListener (this);
    setApplicationCommandManagerToWatch (nullptr);
    removeKeyListener (commandManager.getKeyMappings());
    // Components must not keep pointing at the look and feel, which is destroyed with this object.
    setLookAndFeel (nullptr);

    // Clears the global default only if nothing else has replaced it since setUpLook.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Arguments: no resizing of the button to the image, images rescaled with the button, proportions
// kept, full opacity and no overlay colour for each state, and a hit-test alpha threshold of 0.
void TamberonMainComponent::setImages (juce::ImageButton& button, const char* normal, const char* over, const char* down)
{
    // ImageCache keeps decoded images, so buttons that share a file reuse one image.
    button.setImages (false, true, true,
                      juce::ImageCache::getFromFile (resource (normal)), 1.0f, {},
                      juce::ImageCache::getFromFile (resource (over)), 1.0f, {},
                      juce::ImageCache::getFromFile (resource (down)), 1.0f, {}, 0.0f);
}

//==============================================================================
const std::vector<TamberonMainComponent::Placement>& TamberonMainComponent::getLayout()
{
    // Built once on first call. Each entry is an x, y, width and height in content pixels. For
    // example, the footer spans the full 1280 width at y 736 and is 24 high.
    static const std::vector<Placement> layout {
        { "waveViewer",           { 70, 56, 1185, 144 } },
        { "zoomInButton",         { 33, 58, 11, 11 } },
        { "zoomSlider",           { 26, 65, 26, 125 } },
        { "zoomOutButton",        { 33, 187, 11, 11 } },
        { "focusKnob",            { 23, 223, 379, 380 } },
        { "fineKnob",             { 403, 334, 256, 257 } },
        { "focusBubble",          { 193, 563, 40, 20 } },
        { "fineBubble",           { 511, 563, 40, 20 } },
        { "focusCaption",         { 193, 600, 40, 10 } },
        { "focusCaptionDisabled", { 193, 600, 40, 10 } },
        { "fineCaption",          { 502, 598, 64, 10 } },
        { "fineCaptionDisabled",  { 502, 598, 64, 10 } },
        { "abSwitch",             { 487, 277, 90, 30 } },
        { "bypassButton",         { 337, 586, 87, 32 } },
        { "suppressionMeter",     { 718, 243, 58, 347 } },
        { "clipLight",            { 731, 673, 41, 41 } },
        { "volumeSlider",         { 502, 680, 236, 26 } },
        { "previousButton",       { 32, 665, 102, 55 } },
        { "playButton",           { 134, 665, 170, 55 } },
        { "nextButton",           { 303, 665, 102, 55 } },
        { "processButton",        { 842, 665, 206, 55 } },
        { "exportButton",         { 1047, 665, 206, 55 } },
        { "fileBrowserHeader",    { 838, 231, 418, 28 } },
        { "groupList",            { 836, 259, 135, 371 } },
        { "trackList",            { 971, 259, 285, 371 } },
        { "selectFilesButton",    { 988, 441, 119, 29 } },
        { "productLogo",          { 562, 5, 160, 32 } },
        { "makerLogo",            { 1109, 5, 150, 32 } },
        { "footer",               { 0, 736, 1280, 24 } },
        // The footer's children, relative to the footer.
        { "siteButton",           { 0, 0, 124, 24 } },
        { "storeButton",          { 1205, 0, 24, 24 } },
        { "helpButton",           { 1254, 0, 24, 24 } },
    };

    // A reference to the function-local static, which stays valid for the program's lifetime.
    return layout;
}

// Paints the background image scaled to the whole component.
void TamberonMainComponent::paint (juce::Graphics& g)
{
    // Fetched through the cache on each paint, so the file is decoded only once. An unreadable
    // file gives an invalid image and nothing is drawn.
    auto background = juce::ImageCache::getFromFile (backgroundImageFile);

    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, background.getWidth(), background.getHeight(), false);
}

// Handles only Delete and Backspace. Every other key returns false and is left to the rest of the
// chain.
bool TamberonMainComponent::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::deleteKey) && ! key.isKeyCode (juce::KeyPress::backspaceKey))
        return false;

    // The track list takes the key itself while it has the keys and a row it marked is selected;
    // everywhere else in the window (the window itself after a dialog, a knob, a button) it comes
    // here. The group list's Delete closes groups, never tracks.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Text editors keep their own delete keys, and the group list handles Delete itself (it closes
    // groups).
    if (focused != nullptr && (groupList.isParentOf (focused) || focused == &groupList
                               || dynamic_cast<juce::TextEditor*> (focused) != nullptr))
        return false;

    // Passes the last selected row, which can be -1 when none is selected. deleteKeyPressed
    // decides what that means.
    trackList.deleteKeyPressed (trackList.getTable().getLastRowSelected());
    return true;
}

// Looks up each layout entry among this component's children first, then among the footer's. An ID
// found in neither place is skipped.
void TamberonMainComponent::resized()
{
    for (auto& placement : getLayout())
    {
        if (auto* child = findChildWithID (placement.componentID))
            child->setBounds (placement.bounds);
        else if (auto* footerChild = footer.findChildWithID (placement.componentID))
            footerChild->setBounds (placement.bounds);
    }
}

//==============================================================================
void TamberonMainComponent::disableTrackControls (bool resetSelectedTrackKnobs)
{
    // The reset goes through the group, under the lock that a job writing the group's file reads the
    // knobs under; a track whose knobs are already at rest is left alone, and its group stays saved.
    if (resetSelectedTrackKnobs)
    {
        // Only a selected group can have its knobs reset.
        if (auto group = workspace.getSelectedGroup())
        {
            // Reads the current values so that a track already at rest is not written, which would
            // mark its group changed.
            float focus = 0.0f, fine = 0.0f;
            bool bypass = false;
            group->getPlaybackTrackKnobs (&focus, &fine, &bypass);

            // Example: focus 0, fine 0.3 and bypass off is not at rest, so it is reset to 0, 0 and
            // off.
            if (focus != 0.0f || fine != 0.0f || bypass)
                group->setPlaybackTrackKnobs (0.0f, 0.0f, false);
        }
    }

    // These asynchronous changes reach sliderValueChanged later, where applyKnobs returns early
    // unless the selected track is processed.
    focusKnob.setValue (0.0, juce::sendNotificationAsync);
    fineKnob.setValue (0.0, juce::sendNotificationAsync);
    focusKnob.setEnabled (false);
    fineKnob.setEnabled (false);
    focusCaptionDisabled.setVisible (true);
    fineCaptionDisabled.setVisible (true);
    focusCaption.setVisible (false);
    fineCaption.setVisible (false);
    // Without notification, so buttonClicked does not run and toggle A/B or reapply the knobs.
    bypassButton.setToggleState (false, juce::dontSendNotification);
    abSwitch.setToggleState (false, juce::dontSendNotification);
    bypassButton.setEnabled (false);
    abSwitch.setEnabled (false);
}

// Runs on each workspace broadcast and brings the lists, knobs, viewer and play button in line
// with it.
void TamberonMainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &workspace)
        return;

    // Any group open: show the browser and decide whether the knobs may be used.
    if (workspace.getNumberOfGroups() > 0)
    {
        fileBrowserHeader.setVisible (true);
        groupList.setVisible (true);
        trackList.setVisible (true);

        if (auto group = workspace.getSelectedGroup())
        {
            // The knobs work only when the group is processed and so is its selected track.
            if (group->isGroupProcessed() && group->selectedTrackIsProcessed())
            {
                focusKnob.setEnabled (true);
                fineKnob.setEnabled (true);
                focusCaption.setVisible (true);
                fineCaption.setVisible (true);
                focusCaptionDisabled.setVisible (false);
                fineCaptionDisabled.setVisible (false);
                bypassButton.setEnabled (true);
                abSwitch.setEnabled (true);
            }
            else
            {
                // True resets the selected track's stored knobs as well as the controls.
                disableTrackControls (true);
            }

            // The viewer gets a raw pointer to the selected group.
            waveViewer.setData (group.get());
        }
        else
        {
            waveViewer.setData (nullptr);
        }
    }
    else
    {
        fileBrowserHeader.setVisible (false);
        groupList.setVisible (false);
        trackList.setVisible (false);
        // With no group left there is no track to reset, so only the controls are cleared.
        disableTrackControls (false);
        waveViewer.setData (nullptr);
    }

    // Shows the play button as off whenever the transport is not playing, whatever happened.
    if (! transport.isPlaying())
        playButton.setToggleState (false, juce::dontSendNotification);

    groupList.refreshAll();
    trackList.refreshAll();
    waveViewer.repaint();
}

//==============================================================================
void TamberonMainComponent::sliderValueChanged (juce::Slider* slider)
{
    // The volume is one for every group, so it acts also while no group is open and is right when
    // one opens.
    if (slider == &volumeSlider)
    {
        // A static setter: a single volume applies to every group.
        Group::setVolume ((float) volumeSlider.getValue());
        return;
    }

    // The knob that did not move is passed as -1.0f, and a remix is requested.
    if (slider == &focusKnob)
        applyKnobs ((float) focusKnob.getValue(), -1.0f, true);
    else if (slider == &fineKnob)
        applyKnobs (-1.0f, (float) fineKnob.getValue(), true);
}

// Stores the knob values and the bypass state on the selected track, and optionally asks for a new
// mixed waveform.
void TamberonMainComponent::applyKnobs (float focus, float fine, bool remix)
{
    auto group = workspace.getSelectedGroup();

    // An unanalysed track plays its original; the zeros the disabled knobs are set to are no values
    // of its own.
    if (group == nullptr || ! group->selectedTrackIsProcessed())
        return;

    // Bypass always comes from the button, so a knob move also carries the current bypass state.
    group->setPlaybackTrackKnobs (focus, fine, bypassButton.getToggleState());

    // The knob-mixed waveform ends at the last value, however fast the knob turns.
    if (remix)
        group->requestRemix (threadPool);
}

// Maps each button to a command, a workspace call or local handling.
void TamberonMainComponent::buttonClicked (juce::Button* button)
{
    using namespace TamberonCommandIDs;

    if (button == &processButton)
    {
        // Process does nothing when no group is open.
        if (workspace.getNumberOfGroups() > 0)
            commandManager.invokeDirectly (analyzeGroup, false);
    }
    else if (button == &exportButton)         commandManager.invokeDirectly (exportGroup, false);
    else if (button == &previousButton)       workspace.selectPreviousTrack();
    else if (button == &nextButton)           workspace.selectNextTrack();
    else if (button == &playButton)           commandManager.invokeDirectly (playStop, false);
    else if (button == &selectFilesButton)    commandManager.invokeDirectly (importTracks, false);
    else if (button == &abSwitch)             commandManager.invokeDirectly (toggleABSetup, false);
    else if (button == &productLogo || button == &makerLogo)
        commandManager.invokeDirectly (about, false);
    else if (button == &zoomInButton || button == &zoomOutButton)
    {
        // Example: with range 0 to 0.9 the step is 0.09. Zooming in from 0.85 gives 0.94, which
        // the limit holds at 0.9.
        const float step = 0.1f * (float) (zoomSlider.getMaximum() - zoomSlider.getMinimum());
        const double value = zoomSlider.getValue() + (button == &zoomInButton ? step : -step);
        zoomSlider.setValue (juce::jlimit (zoomSlider.getMinimum(), zoomSlider.getMaximum(), value),
                             juce::sendNotificationAsync);
    }
    else if (button == &bypassButton)
    {
        // The button does not flip on its own click, so the state is flipped here without
        // notification to avoid re-entering this method.
        bypassButton.setToggleState (! bypassButton.getToggleState(), juce::dontSendNotification);
        applyKnobs (-1.0f, -1.0f, false);
    }
    else if (button == &siteButton)           commandHandlers.openHelpPage ("contact");
    else if (button == &storeButton)          commandHandlers.openHelpPage ("product");
    else if (button == &helpButton)           showHelpMenu();
    else if (button == &clipLight)
    {
        // A click on the unlit light does nothing.
        if (clipLight.getToggleState())
        {
            // Clears the group's flag first. Otherwise the next tick would read it and light the
            // lamp again.
            if (auto group = workspace.getSelectedGroup())
                group->setAudioHasClipped (false);

            clipLight.setToggleState (false, juce::dontSendNotification);
        }
    }
}

// Turns a percentage typed into a value bubble into that knob's value.
void TamberonMainComponent::labelTextChanged (juce::Label* label)
{
    auto* knob = label == &focusBubble ? &focusKnob : label == &fineBubble ? &fineKnob : nullptr;

    // A disabled knob takes no typed value (its bubble takes no clicks either).
    if (knob == nullptr || ! knob->isEnabled())
        return;

    auto* bubble = static_cast<TamberonKnobTooltip*> (label);
    // Text that is not a number reads as 0.
    const int percent = label->getText().getIntValue();
    // Example: "50" on the focus knob (0 to 5) gives 0.5 × 5 = 2.5. "150" gives 7.5, which the
    // slider holds at its maximum of 5.
    knob->setValue (percent / 100.0 * (knob->getMaximum() - knob->getMinimum()), juce::sendNotificationAsync);

    // Shows the value actually set. For 2.5 on the focus knob that is round(2.5 × 100 / 5) = 50,
    // and the limit keeps it within 0 to 100.
    const int shown = juce::jlimit (0, 100, juce::roundToInt (knob->getValue() * 100.0 / knob->getMaximum()));
    bubble->setText (juce::String (shown) + "%", juce::dontSendNotification);
    bubble->alpha = 255;
    bubble->fading = true;
}

// Runs every 33 ms on the message thread.
void TamberonMainComponent::timerCallback()
{
    auto group = workspace.getSelectedGroup();

    if (transport.isPlaying() && group != nullptr)
    {
        // Live meter and clip light, only while the transport plays a selected group.
        suppressionMeter.setLevel (group->getSuppressionMeterValue(), 60.0f, 0.0f, false);
        clipLight.setToggleState (group->getAudioHasClipped(), juce::dontSendNotification);
    }
    else
    {
        // Not playing: the meter drops to zero. The clip light keeps its last state.
        suppressionMeter.setLevel (0.0f, 60.0f, 0.0f, true);
    }

    // Deferred work runs only with no modal component open, so none of it runs inside a dialog's
    // modal loop.
    if (! isShowingDialog())
    {
        endPendingDragExit();

        // Set by reopenUnsavedGroups, and shown once after start-up as soon as no dialog is up.
        if (startNotesPending)
        {
            startNotesPending = false;
            workspace.showPendingReports();
        }

        // A knob still held is written once it is let go; about twice a second at most.
        if (--ticksUntilScratchWrite <= 0 && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        {
            ticksUntilScratchWrite = 15;
            workspace.keepScratchFilesCurrent();
        }

        // One waiting import per tick, the oldest first.
        if (! pendingImports.isEmpty())
            importPaths (pendingImports.removeAndReturn (0));

        // One queued command per tick. A drop goes through postFilesDropped so that
        // filesDroppedPosted tracks it. Other commands are invoked asynchronously.
        if (! pendingCommands.isEmpty())
        {
            const auto command = pendingCommands.removeAndReturn (0);

            if (command == TamberonCommandIDs::filesDropped)
                postFilesDropped();
            else
                commandManager.invokeDirectly (command, true);
        }
    }

    // Both bubbles update their visual effects on every tick, dialog or not.
    focusBubble.timerCallbackUpdateFX();
    fineBubble.timerCallbackUpdateFX();
}

//==============================================================================
bool TamberonMainComponent::isShowingDialog()
{
    // True while any modal component is open, which covers dialogs, progress windows and menus
    // shown modally.
    return juce::Component::getNumCurrentlyModalComponents() > 0;
}

// Refuses drags while anything modal is open.
bool TamberonMainComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    // Files staged while a dialog or a job's progress window is open would join an import that is
    // already running.
    return ! isShowingDialog();
}

// Starts staging a drag's files in the workspace.
void TamberonMainComponent::fileDragEnter (const juce::StringArray& files, int, int)
{
    // Any drag exit held back during a dialog is finished first, so its staged files go before the
    // new drag stages its own.
    endPendingDragExit();
    workspace.stopPlayback();
    // The framework builds each path from the bytes of the dropped URI without looking at them: they
    // are read here as the bytes they are.
    juce::StringArray paths;

    // Every path is converted from the framework's byte form.
    for (auto& file : files)
        paths.add (TamberonText::fromFrameworkBytes (file));

    workspace.beginFileDrag (paths);
}

// Nothing to track while the drag moves.
void TamberonMainComponent::fileDragMove (const juce::StringArray&, int, int) {}

// Cancels the staged drag, or holds the cancel back while a modal loop runs.
void TamberonMainComponent::fileDragExit (const juce::StringArray&)
{
    // The framework tells a drag that leaves also while a dialog's modal loop runs, for example the
    // progress window of an import that is writing the very tracks this drag staged into the group
    // file (a drop of files handed over meanwhile takes them along). Removing them there would
    // destroy tracks under the job and rewrite the file beside it: the drag is ended once no dialog
    // is open.
    if (isShowingDialog())
    {
        // The timer's endPendingDragExit carries out the cancel once no dialog is open.
        dragExitPending = true;
        return;
    }

    dragExitPending = false;
    workspace.cancelFileDrag();
}

// Returns the old flag and clears it in one step, so the cancel runs at most once for each held
// exit.
void TamberonMainComponent::endPendingDragExit()
{
    if (std::exchange (dragExitPending, false))
        workspace.cancelFileDrag();
}

// Duplicate drops before the next tick collapse into one queued command.
void TamberonMainComponent::filesDropped (const juce::StringArray&, int, int)
{
    // Imported by the next tick, after the framework's drop handling has returned.
    pendingCommands.addIfNotAlreadyThere (TamberonCommandIDs::filesDropped);
}

//==============================================================================
bool TamberonMainComponent::clearWorkspace()
{
    return workspace.removeAllGroups();
}

// Invokes quit only when removing every group reports success.
void TamberonMainComponent::quitApp()
{
    if (workspace.removeAllGroups())
        commandManager.invokeDirectly (TamberonCommandIDs::quit, false);
}

// Splits a command line into paths. Quoted paths come first, as given. Unquoted words are split on
// spaces, and those not starting with '/' are resolved against workingFolder. Example with folder
// /w: "a b.wav" c.wav /x/d.wav gives a b.wav, /w/c.wav, /x/d.wav.
juce::StringArray TamberonMainComponent::parseCommandLine (const juce::String& commandLine, const juce::File& workingFolder)
{
    juce::StringArray quoted;
    juce::String rest;
    int position = 0;

    while (position < commandLine.length())
    {
        // An opening quote with no closing quote runs to the end of the line.
        const int open = commandLine.indexOfChar (position, '"');

        if (open < 0)
        {
            rest << commandLine.substring (position);
            break;
        }

        // The text before a quoted path joins the unquoted part, with a space so that words on
        // both sides do not fuse.
        rest << commandLine.substring (position, open) << " ";
        int close = commandLine.indexOfChar (open + 1, '"');

        if (close < 0)
            close = commandLine.length();

        const auto path = commandLine.substring (open + 1, close).trim();

        // An empty or blank pair of quotes adds nothing.
        if (path.isNotEmpty())
            quoted.add (path);

        // Continues after the closing quote. At the end of the line this leaves the loop.
        position = close + 1;
    }

    juce::StringArray paths (quoted);

    // Runs of spaces give empty tokens, which are skipped.
    for (auto& piece : juce::StringArray::fromTokens (rest, " ", {}))
    {
        const auto trimmed = piece.trim();

        if (trimmed.isEmpty())
            continue;

        paths.add (trimmed.startsWithChar ('/') ? trimmed : workingFolder.getChildFile (trimmed).getFullPathName());
    }

    return paths;
}

// Relative paths on the handed-over line resolve against the program's working folder.
void TamberonMainComponent::processCommandLineArgs (const juce::String& commandLine)
{
    importPaths (parseCommandLine (commandLine, TamberonPaths::getWorkingFolder()));
}

// Reopens groups kept from an earlier run and queues notes about them.
void TamberonMainComponent::reopenUnsavedGroups (const juce::Array<juce::File>& files, const juce::StringArray& notes)
{
    // The workspace's one-line summary, if any, goes to standard error.
    if (const auto line = workspace.reopenUnsavedGroups (files); line.isNotEmpty())
        std::cerr << "tamberon: " << line << std::endl;

    // Each note gets a full stop and waits for showPendingReports.
    for (auto& note : notes)
        workspace.addPendingNote (note + ".");

    // The timer shows the reports once no dialog is open.
    startNotesPending = ! files.isEmpty() || ! notes.isEmpty();
}

// Stages paths for import and posts the drop, or queues them while a dialog is open.
void TamberonMainComponent::importPaths (const juce::StringArray& paths)
{
    // A later start hands its files over whenever it runs, which may be inside the modal loop of a
    // dialog or of a running import; they wait for the timer to find no dialog open.
    if (isShowingDialog())
    {
        pendingImports.add (paths);
        return;
    }

    // Playback stops before the workspace's tracks change.
    workspace.stopPlayback();
    workspace.addFilesFromCommandLine (paths);
    // The staged files are brought in by the filesDropped command on a later turn.
    postFilesDropped();
}

// Posts filesDropped asynchronously and remembers whether the post succeeded until perform()
// receives it.
void TamberonMainComponent::postFilesDropped()
{
    filesDroppedPosted = commandManager.invokeDirectly (TamberonCommandIDs::filesDropped, true);
}

// True while an import waits in any of three places: the paths queue, the command queue, or a
// posted but not yet run drop.
bool TamberonMainComponent::hasPendingImports() const noexcept
{
    return ! pendingImports.isEmpty() || pendingCommands.contains (TamberonCommandIDs::filesDropped) || filesDroppedPosted;
}

//==============================================================================
juce::StringArray TamberonMainComponent::getMenuBarNames()
{
    // The menu names come from the command table. getMenuForIndex fills them by position.
    return TamberonCommandTable::getMenuBarNames();
}

// Index 0 is File, 1 Import, 2 Process, 3 Export and 4 Help, as filled below. Any other index
// gives an empty menu.
juce::PopupMenu TamberonMainComponent::getMenuForIndex (int menuIndex, const juce::String&)
{
    using namespace TamberonCommandIDs;
    juce::PopupMenu menu;
    auto* manager = &commandManager;

    switch (menuIndex)
    {
        case 0:
        {
            menu.addCommandItem (manager, newGroup);
            menu.addSeparator();
            menu.addCommandItem (manager, openGroups);
            juce::PopupMenu recent;
            // Recent-file items use IDs from firstRecentFileItem upward, which menuItemSelected
            // maps back to openRecentFile.
            workspace.createPopupMenuItemsForRecentFiles (recent, firstRecentFileItem, false, true);
            menu.addSubMenu ("Recent Files", recent, true);
            menu.addSeparator();
            menu.addCommandItem (manager, saveGroup);
            menu.addCommandItem (manager, saveGroupAs);
            menu.addCommandItem (manager, saveAllGroups);
            menu.addSeparator();
            menu.addCommandItem (manager, quit);
            menu.addSeparator();
            // Added as a plain item, so choosing it reaches menuItemSelected rather than the
            // command system.
            menu.addItem (settings, "Settings");
            break;
        }
        case 1:
            menu.addCommandItem (manager, importTracksMenu);
            menu.addCommandItem (manager, importFoldersMenu);
            menu.addCommandItem (manager, importFromTBGMenu);
            break;
        case 2:
            menu.addCommandItem (manager, analyzeGroup);
            menu.addCommandItem (manager, analyzeAllGroups);
            break;
        case 3:
            menu.addCommandItem (manager, exportTrackMenu);
            menu.addCommandItem (manager, exportGroupMenu);
            menu.addCommandItem (manager, exportAllGroupsMenu);
            break;
        case 4:
            menu.addCommandItem (manager, quickStartGuide);
            menu.addCommandItem (manager, documentation);
            menu.addCommandItem (manager, onlineHelp);
            menu.addSeparator();
            menu.addItem (about, "About");
            break;
        default:
            break;
    }

    return menu;
}

// Handles plain menu items: Settings and About by command, and recent files by ID.
void TamberonMainComponent::menuItemSelected (int menuItemID, int)
{
    if (menuItemID == TamberonCommandIDs::settings || menuItemID == TamberonCommandIDs::about)
    {
        commandManager.invokeDirectly (menuItemID, false);
    }
    else if (menuItemID >= TamberonCommandIDs::firstRecentFileItem)
    {
        workspace.openRecentFile (menuItemID);
        // Rebuilds the menus so the recent list shows its new order.
        menuItemsChanged();
    }
}

//==============================================================================
juce::ApplicationCommandTarget* TamberonMainComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void TamberonMainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (TamberonCommandTable::getAllCommands());
}

// The command table fills in name, keys and flags, then the save commands are adjusted for the
// current state.
void TamberonMainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    using namespace TamberonCommandIDs;

    TamberonCommandTable::fillCommandInfo (commandID, result);

    // With no group open there is nothing to save: the menu items show it, and their keys do nothing
    // as before.
    if (commandID == saveGroup || commandID == saveGroupAs || commandID == saveAllGroups)
        result.setActive (workspace.getNumberOfGroups() > 0);
}

// Runs the settings dialog, then checks the playback device once.
void TamberonMainComponent::showSettingsDialog()
{
    {
        // While the dialog is open, device reports are ignored, since the user may be switching
        // devices. The setter restores the flag when it leaves scope.
        const juce::ScopedValueSetter<bool> open (settingsOpen, true);
        TamberonTabbedComponent::runSettingsDialog (*deviceManager, workspace.getConfigFile(), dialogs, this);
    }

    // The single check after the dialog, with afterSettings true.
    checkDeviceDuringPlayback (true);
}

// Shows the help button's popup menu asynchronously.
void TamberonMainComponent::showHelpMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&helpMenuLookAndFeel);
    // IDs 1 to 5 go to helpMenuItemChosen. A dismissed menu yields 0.
    menu.addItem (1, "Open Manual...");
    menu.addSeparator();
    menu.addItem (2, "Product Info...");
    menu.addItem (3, "Download Updates...");
    menu.addItem (4, "Corvel Union Website...");
    menu.addItem (5, "Tamberon Website...");

    // The menu's callback runs later, after this component may be gone.
    juce::Component::SafePointer<TamberonMainComponent> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&helpButton).withStandardItemHeight (25),
                        [safeThis] (int item)
                        {
                            if (safeThis != nullptr)
                                safeThis->commandHandlers.helpMenuItemChosen (item);
                        });
}

// Counts a device only when it is open and its callback is running.
bool TamberonMainComponent::hasOpenAudioDevice() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

// "Type: name", or empty without a device. Playback compares this to detect a device change.
juce::String TamberonMainComponent::describeOpenDevice() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    return device != nullptr ? device->getTypeName() + ": " + device->getName() : juce::String();
}

// Stops playback with an explanation when the device it started on is gone, stopped or replaced.
void TamberonMainComponent::checkDeviceDuringPlayback (bool afterSettings)
{
    // Ignored while the settings dialog is open or nothing plays.
    if (settingsOpen || ! transport.isPlaying())
        return;

    if (hasOpenAudioDevice())
    {
        // A device chosen in the settings is the one playback goes on with.
        if (afterSettings)
        {
            // After the settings, whatever device is now open becomes the playback device.
            playbackDevice = describeOpenDevice();
            playbackDeviceName = deviceManager->getCurrentAudioDevice()->getName();
        }

        // The same device is still open and running, so nothing is wrong.
        if (describeOpenDevice() == playbackDevice)
            return;
    }

    const auto error = player.getLastError();
    // Whether the playback device is still the current one, though no longer running.
    const auto sameDevice = deviceManager->getCurrentAudioDevice() != nullptr && describeOpenDevice() == playbackDevice;
    const juce::String choose ("\nChoose an audio interface under File > Settings.");
    juce::String why;

    // Wording cases: no device after the settings, the same device with an error, the same device
    // stopped, and the device gone or replaced.
    if (afterSettings)
        why = "The settings left no audio device open, so playback has stopped." + choose;
    else if (sameDevice && error.isNotEmpty())
        why = "The audio device \"" + playbackDeviceName + "\" reported an error, so playback has stopped:\n" + error;
    else if (sameDevice)
        why = "The audio device \"" + playbackDeviceName + "\" stopped, so playback has stopped." + choose;
    else
        why = "The audio device \"" + playbackDeviceName + "\" is no longer available, so playback has stopped." + choose;

    // Stopped before the alert shows: further reports of the same loss find nothing playing.
    workspace.stopPlayback();
    dialogs.showMessage ("Audio Device error", why);
}

// Toggles playback, refusing to start without a selected group with audio or without a running
// device.
void TamberonMainComponent::playOrStop()
{
    auto group = workspace.getSelectedGroup();

    // Playing, no group, or a group of zero samples: this press stops.
    if (transport.isPlaying() || group == nullptr || group->getLengthInSamples() == 0)
    {
        workspace.stopPlayback();
        return;
    }

    // Without a device nothing pulls the transport: it would show the pause icon over a playhead
    // that stands still and play nothing.
    if (! hasOpenAudioDevice())
    {
        workspace.stopPlayback();
        dialogs.showMessage ("Audio Device error", "No audio device is open, so nothing can be played.\n"
                                                   "Choose an audio interface under File > Settings.");
        return;
    }

    // Records the device playback starts on, for checkDeviceDuringPlayback.
    playbackDevice = describeOpenDevice();
    playbackDeviceName = deviceManager->getCurrentAudioDevice()->getName();
    transport.start();
    // Set without notification so that no second playStop follows.
    playButton.setToggleState (true, juce::dontSendNotification);
}

// Carries out commands, or queues table commands while a modal component is open.
bool TamberonMainComponent::perform (const InvocationInfo& info)
{
    using namespace TamberonCommandIDs;

    // A posted drop has arrived; should it wait below, it waits among the pending commands.
    if (info.commandID == TamberonCommandIDs::filesDropped)
        filesDroppedPosted = false;

    // A command that arrives while a dialog, a menu or a progress window is open (one posted from a
    // menu or a list, a drop) waits for it to close rather than run inside its modal loop, beside the
    // question or the job in front.
    if (isShowingDialog() && info.commandID != toggleFullscreen
        && TamberonCommandTable::getAllCommands().contains (info.commandID))
    {
        // Queued once however often it arrives. The timer runs queued commands one per tick.
        pendingCommands.addIfNotAlreadyThere (info.commandID);
        return true;
    }

    switch (info.commandID)
    {
        case newGroup:             workspace.addEmptyGroup (true, true); return true;
        case settings:             showSettingsDialog(); return true;

        // Asks the application to quit only after every group is removed successfully.
        case quit:
            if (workspace.removeAllGroups())
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            return true;

        // The menu variants post a message that carries commandManagerOwner, so the work runs on a
        // later turn of the message loop.
        case importTracksMenu:     (new TamberonImportTrackMessage (commandManagerOwner))->post(); return true;
        case importFoldersMenu:    (new TamberonImportFolderMessage (commandManagerOwner))->post(); return true;
        case importFromTBGMenu:    (new TamberonImportFromTBGMessage (commandManagerOwner))->post(); return true;
        case exportTrackMenu:      (new TamberonExportTrackMessage (commandManagerOwner))->post(); return true;
        case exportGroupMenu:      (new TamberonExportGroupMessage (commandManagerOwner))->post(); return true;
        case exportAllGroupsMenu:  (new TamberonExportAllGroupsMessage (commandManagerOwner))->post(); return true;

        case analyzeGroup:
            workspace.stopPlayback();
            workspace.analyzeSelectedGroup();
            return true;

        case analyzeAllGroups:
            workspace.stopPlayback();
            workspace.processAllGroups();
            return true;

        case playStop:             playOrStop(); return true;

        case warnings:
            // The dialog's result becomes the set of warnings to suppress.
            workspace.suppressWarningMessage (dialogs.showWarnings (workspace.getSuppressedWarningTypes()));
            return true;

        case TamberonCommandIDs::filesDropped:
            workspace.stopPlayback();
            workspace.dropFilesToWorkspace();
            return true;

        // The selected group is closed by its index.
        case closeSelectedGroup:   workspace.checkAndremoveGroup (workspace.getSelectedGroupIndex(), false); return true;
        // Accepted and does nothing.
        case toggleFullscreen:     return true;
        case toggleABSetup:        workspace.toggleABSetup(); return true;

        case openGroups:           commandHandlers.openGroups(); return true;
        case saveGroup:            saveCommands.saveGroup(); return true;
        case saveGroupAs:          saveCommands.internalSaveAsSelectedProject(); return true;
        case saveAllGroups:        saveCommands.saveAllGroups(); return true;
        case importTracks:         commandHandlers.importFiles(); return true;
        case importFolders:        commandHandlers.importFolders(); return true;
        case importFromTBG:        commandHandlers.importFromGroupFile(); return true;
        case exportTrack:          exportCommands.exportTrack(); return true;
        case exportGroup:          exportCommands.exportGroup(); return true;
        case exportAllGroups:      exportCommands.exportAllGroups(); return true;
        case quickStartGuide:      commandHandlers.openResourceDocument ("./Resources/tamberonQuickStartGuide.pdf"); return true;
        case documentation:        commandHandlers.openResourceDocument ("./Resources/tamberonManual.pdf"); return true;
        case onlineHelp:           commandHandlers.openHelpPage ("contact"); return true;
        case about:                commandHandlers.showAbout(); return true;

        default:
            // Returning false lets the command manager pass the command to the next target.
            return false;
    }
}
