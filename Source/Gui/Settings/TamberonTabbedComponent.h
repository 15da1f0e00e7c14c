#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TamberonAudioSetup;
class TamberonDialogs;
class TamberonTempFile;
class TamberonTrackAbbreviations;

/** The content of the "Settings" dialog: the tabs "Audio Setup", "Abbreviations Setup" and
    "Folder Setup" with the audio device page, the abbreviations page and the folder page.

    The main component also builds one at start-up only to reopen the saved audio device
    (resetAudioDevice). */
class TamberonTabbedComponent : public juce::TabbedComponent
{
public:
    TamberonTabbedComponent (juce::AudioDeviceManager& deviceManager, juce::PropertiesFile* settings,
                             TamberonDialogs& dialogs);
    ~TamberonTabbedComponent() override;

    /** Leaving for the abbreviations page undoes the audio page's unsaved device changes. */
    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    /** Hands the dialog to the pages as the component that their "Save" and "Cancel" hide. */
    void setParentDialog (juce::DialogWindow* dialog);

    /** Reopens the audio page's restore point; false when there is no audio page or no device opened. */
    bool resetAudioDevice();

    TamberonAudioSetup* getAudioPage() const noexcept                   { return audioPage; }
    TamberonTrackAbbreviations* getAbbreviationsPage() const noexcept   { return abbreviationsPage; }
    TamberonTempFile* getFolderPage() const noexcept                    { return folderPage; }

    /** Width of the dialog's content and height of its pages (the tab bar comes on top). */
    static constexpr int contentWidth = 448;
    static constexpr int pageHeight = 250;

    /** Shows the "Settings" dialog modally (Escape or the close button close it) and returns when it
        has closed; the dialog and its pages are deleted before this returns. */
    static void runSettingsDialog (juce::AudioDeviceManager& deviceManager, juce::PropertiesFile* settings,
                                   TamberonDialogs& dialogs, juce::Component* centreAround = nullptr);

    /** The dialog window that runSettingsDialog shows, with its content; the caller runs and deletes it. */
    static std::unique_ptr<juce::DialogWindow> createSettingsDialog (juce::AudioDeviceManager& deviceManager,
                                                                     juce::PropertiesFile* settings,
                                                                     TamberonDialogs& dialogs,
                                                                     juce::Component* centreAround = nullptr);

private:
    juce::AudioDeviceManager& deviceManager;
    juce::PropertiesFile* settings = nullptr;
    TamberonAudioSetup* audioPage = nullptr;
    TamberonTrackAbbreviations* abbreviationsPage = nullptr;
    TamberonTempFile* folderPage = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTabbedComponent)
};
