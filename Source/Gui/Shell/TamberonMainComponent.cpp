#include "Shell/TamberonMainComponent.h"

#include "Shell/MainAppWindow.h"
#include "Util/TamberonUtilities.h"
#include "Workspace/TamberonMessages.h"

TamberonMainComponent::TamberonMainComponent (MainAppWindow& window)
    : mainWindow (window),
      threadPool (juce::SystemStats::getNumCpus(), 0, juce::Thread::Priority::background)
{
    // Application-menu extras; the window places them at the ends of the File and Help menus.
    appleMenu.addItem (TamberonCommandIDs::about, "About");
    appleMenu.addSeparator();
    appleMenu.addItem (TamberonCommandIDs::settings, "Settings");

    // Commands and keys.
    commandManager.registerAllCommandsForTarget (this);
    TamberonCommandTable::addExtraKeys (*commandManager.getKeyMappings());
    addKeyListener (commandManager.getKeyMappings());
    setApplicationCommandManagerToWatch (&commandManager);
    commandManager.setFirstCommandTarget (this);

    setWantsKeyboardFocus (true);

    backgroundImageFile = GetResourceFile ("./Resources/bg.png");
    setOpaque (true);

    // Audio: device -> player -> transport -> the selected group.
    player.setSource (&transport);
    deviceManager.addAudioCallback (&player);

    setSize (contentWidth, contentHeight);
    startTimer (33);
}

TamberonMainComponent::~TamberonMainComponent()
{
    stopTimer();

    transport.stop();
    transport.setSource (nullptr);
    player.setSource (nullptr);

    // Every pool job is a group of the workspace: none may run once the groups go.
    threadPool.removeAllJobs (true, 5000);

    while (threadPool.getNumJobs() > 0)
        threadPool.waitForJobToFinish (threadPool.getJob (0), 10000);

    deviceManager.removeAudioCallback (&player);
    deviceManager.closeAudioDevice();

    setApplicationCommandManagerToWatch (nullptr);
    removeKeyListener (commandManager.getKeyMappings());
}

//==============================================================================
const std::vector<TamberonMainComponent::Placement>& TamberonMainComponent::getLayout()
{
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

    return layout;
}

void TamberonMainComponent::paint (juce::Graphics& g)
{
    auto background = juce::ImageCache::getFromFile (backgroundImageFile);

    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, background.getWidth(), background.getHeight(), false);
}

void TamberonMainComponent::resized()
{
    // Children are found by their component ids, the footer's buttons among the footer's children.
    for (auto& placement : getLayout())
    {
        if (auto* child = findChildWithID (placement.componentID))
            child->setBounds (placement.bounds);
        else
            for (auto* parent : getChildren())
                if (auto* grandChild = parent->findChildWithID (placement.componentID))
                    grandChild->setBounds (placement.bounds);
    }
}

//==============================================================================
juce::StringArray TamberonMainComponent::getMenuBarNames()
{
    return TamberonCommandTable::getMenuBarNames();
}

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
            menu.addSubMenu ("Recent Files", recent, true);
            menu.addSeparator();
            menu.addCommandItem (manager, saveGroup);
            menu.addCommandItem (manager, saveGroupAs);
            menu.addCommandItem (manager, saveAllGroups);
            menu.addSeparator();
            menu.addCommandItem (manager, quit);
            menu.addSeparator();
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

void TamberonMainComponent::menuItemSelected (int menuItemID, int)
{
    if (menuItemID == TamberonCommandIDs::settings || menuItemID == TamberonCommandIDs::about)
        commandManager.invokeDirectly (menuItemID, false);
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

void TamberonMainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    TamberonCommandTable::fillCommandInfo (commandID, result);
}

bool TamberonMainComponent::perform (const InvocationInfo& info)
{
    using namespace TamberonCommandIDs;

    switch (info.commandID)
    {
        case importTracksMenu:     (new TamberonImportTrackMessage (commandManager))->post(); return true;
        case importFoldersMenu:    (new TamberonImportFolderMessage (commandManager))->post(); return true;
        case importFromTBGMenu:    (new TamberonImportFromTBGMessage (commandManager))->post(); return true;
        case exportTrackMenu:      (new TamberonExportTrackMessage (commandManager))->post(); return true;
        case exportGroupMenu:      (new TamberonExportGroupMessage (commandManager))->post(); return true;
        case exportAllGroupsMenu:  (new TamberonExportAllGroupsMessage (commandManager))->post(); return true;

        case quit:
            if (clearWorkspace())
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            return true;

        case toggleFullscreen:
            return true;

        default:
            // The remaining handlers are not built yet: the command is reported as not performed.
            return false;
    }
}

//==============================================================================
bool TamberonMainComponent::clearWorkspace()
{
    // No groups can be open before the workspace is part of this component.
    return true;
}

void TamberonMainComponent::quitApp()
{
    if (clearWorkspace())
        commandManager.invokeDirectly (TamberonCommandIDs::quit, false);
}

void TamberonMainComponent::processCommandLineArgs (const juce::String&)
{
}

void TamberonMainComponent::timerCallback()
{
    if (pendingDrop)
    {
        pendingDrop = false;
        commandManager.invokeDirectly (TamberonCommandIDs::filesDropped, true);
    }
}
