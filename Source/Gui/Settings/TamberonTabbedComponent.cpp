#include "Settings/TamberonTabbedComponent.h"

#include "Settings/TamberonAudioSetup.h"
#include "Settings/TamberonTempFile.h"
#include "Settings/TamberonTrackAbbreviations.h"
#include "Widgets/TamberonDesktopWindows.h"

TamberonTabbedComponent::TamberonTabbedComponent (juce::AudioDeviceManager& manager, juce::PropertiesFile* settingsFile,
                                                  TamberonDialogs& dialogs)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), deviceManager (manager), settings (settingsFile)
{
    audioPage = new TamberonAudioSetup (this, deviceManager, dialogs);
    abbreviationsPage = new TamberonTrackAbbreviations (this, settings);
    folderPage = new TamberonTempFile (this, settings, dialogs);

    addTab ("Audio Setup", juce::Colours::black, audioPage, true);
    addTab ("Abbreviations Setup", juce::Colours::black, abbreviationsPage, true);
    addTab ("Folder Setup", juce::Colours::black, folderPage, true);
}

TamberonTabbedComponent::~TamberonTabbedComponent()
{
    clearTabs();
}

void TamberonTabbedComponent::currentTabChanged (int, const juce::String& newCurrentTabName)
{
    if (audioPage != nullptr && newCurrentTabName.equalsIgnoreCase ("Abbreviations Setup"))
        audioPage->resetToPreviousDevice();
}

void TamberonTabbedComponent::setParentDialog (juce::DialogWindow* dialog)
{
    audioPage->setParent (dialog);
    abbreviationsPage->setParent (dialog);
    folderPage->setParent (dialog);
}

bool TamberonTabbedComponent::resetAudioDevice()
{
    return audioPage != nullptr && audioPage->resetToPreviousDevice();
}

//==============================================================================
std::unique_ptr<juce::DialogWindow> TamberonTabbedComponent::createSettingsDialog (juce::AudioDeviceManager& manager,
                                                                                   juce::PropertiesFile* settingsFile,
                                                                                   TamberonDialogs& dialogs,
                                                                                   juce::Component* centreAround)
{
    auto content = std::make_unique<TamberonTabbedComponent> (manager, settingsFile, dialogs);
    content->setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
    content->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    content->setSize (contentWidth, pageHeight + content->getTabBarDepth());

    auto* tabs = content.get();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Settings";
    options.dialogBackgroundColour = juce::Colours::black;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = centreAround;
    options.content.setOwned (content.release());

    std::unique_ptr<juce::DialogWindow> dialog (options.create());

    // The window was sized around the content before it switched to the native title bar; give the
    // content its own size again.
    dialog->setContentComponentSize (contentWidth, pageHeight + tabs->getTabBarDepth());
    dialog->centreAroundComponent (centreAround, dialog->getWidth(), dialog->getHeight());
    tabs->setParentDialog (dialog.get());
    return dialog;
}

void TamberonTabbedComponent::runSettingsDialog (juce::AudioDeviceManager& manager, juce::PropertiesFile* settingsFile,
                                                 TamberonDialogs& dialogs, juce::Component* centreAround)
{
    auto dialog = createSettingsDialog (manager, settingsFile, dialogs, centreAround);
    TamberonDesktopWindows::belongToWindowBelow (*dialog);
    dialog->runModalLoop();
}
