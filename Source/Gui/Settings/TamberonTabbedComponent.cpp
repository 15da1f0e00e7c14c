#include "Settings/TamberonTabbedComponent.h"

#include "Settings/TamberonAudioSetup.h"
#include "Settings/TamberonSettingsPage.h"
#include "Settings/TamberonSettingsWindow.h"
#include "Settings/TamberonTempFile.h"
#include "Settings/TamberonTrackAbbreviations.h"
#include "Drums/TamberonDictionary.h"
#include "Widgets/TamberonDesktopWindows.h"

TamberonTabbedComponent::TamberonTabbedComponent (juce::AudioDeviceManager& manager, juce::PropertiesFile* settingsFile,
                                                  TamberonDialogs& dialogs)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop), deviceManager (manager), settings (settingsFile)
{
    // The device that is open as the dialog opens, before the audio page opens the saved one: what
    // cancelling returns to.
    openingDeviceType = deviceManager.getCurrentAudioDeviceType();
    openingSetup = deviceManager.getAudioDeviceSetup();
    auto* device = deviceManager.getCurrentAudioDevice();
    openingDeviceOpen = device != nullptr && device->isOpen();

    audioPage = new TamberonAudioSetup (this, deviceManager, dialogs);
    abbreviationsPage = new TamberonTrackAbbreviations (this, settings);
    folderPage = new TamberonTempFile (this, settings, dialogs);

    addTab ("Audio Setup", juce::Colours::black, audioPage, true);
    addTab ("Abbreviations Setup", juce::Colours::black, abbreviationsPage, true);
    addTab ("Folder Setup", juce::Colours::black, folderPage, true);

    for (auto* cancel : { &audioPage->getCancelButton(), &abbreviationsPage->getCancelButton(), &folderPage->getCancelButton() })
        cancel->addListener (this);

    // No button of a page takes the keys (not even as the first one when the page shows), so that
    // Return means the page's "Save" wherever it was clicked.
    for (juce::Component* page : { (juce::Component*) audioPage, (juce::Component*) abbreviationsPage, (juce::Component*) folderPage })
        for (auto* child : page->getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr)
                child->setWantsKeyboardFocus (false);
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

void TamberonTabbedComponent::cancelChanges()
{
    restoreOpeningDevice();

    if (settings != nullptr)
        TamberonDictionary::getInstance().loadAbbreviationsFromFile (*settings);
}

void TamberonTabbedComponent::restoreOpeningDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto open = device != nullptr && device->isOpen();

    // Unchanged: the device is left alone and plays on without a gap.
    if (deviceManager.getCurrentAudioDeviceType() == openingDeviceType && open == openingDeviceOpen
        && (! open || deviceManager.getAudioDeviceSetup() == openingSetup))
        return;

    if (openingDeviceType.isNotEmpty())
        deviceManager.setCurrentAudioDeviceType (openingDeviceType, true);

    if (! openingDeviceOpen)
    {
        deviceManager.closeAudioDevice();
        return;
    }

    // A device that cannot be opened again is the main window's to report: it notices that playback
    // has no device.
    const auto error = deviceManager.setAudioDeviceSetup (openingSetup, true);

    if (error.isNotEmpty())
        TamberonSettingsPage::printLine (error);
}

void TamberonTabbedComponent::closed()
{
    if (std::exchange (cancelRequested, false))
        cancelChanges();

    audioPage->detachFromDevice();
}

juce::Button* TamberonTabbedComponent::getSaveButtonOfCurrentPage() const
{
    auto* page = getCurrentContentComponent();

    if (page == audioPage)           return &audioPage->getSaveButton();
    if (page == abbreviationsPage)   return &abbreviationsPage->getSaveButton();
    if (page == folderPage)          return &folderPage->getSaveButton();

    return nullptr;
}

void TamberonTabbedComponent::buttonClicked (juce::Button*)
{
    // Only the pages' "Cancel" buttons are listened to; each page hides the dialog after its own part.
    cancelWhenClosed();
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
    const auto scale = centreAround != nullptr ? juce::Component::getApproximateScaleFactorForComponent (centreAround) : 1.0f;
    std::unique_ptr<juce::DialogWindow> dialog (new TamberonSettingsWindow (std::move (content), scale));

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
