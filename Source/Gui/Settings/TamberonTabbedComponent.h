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
class TamberonTabbedComponent : public juce::TabbedComponent,
                                private juce::Button::Listener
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

    /** What Escape, the close button and every page's "Cancel" undo: the audio device returns to the
        one that was open when the dialog was made (driver, device, rate, buffer size and channels;
        none when none was open), and the abbreviation lists to the stored ones. */
    void cancelChanges();

    /** Cancels once the dialog closes (after the page's own "Cancel" has done its part). */
    void cancelWhenClosed()   { cancelRequested = true; }

    /** The dialog has closed: cancels when asked to, and the audio page leaves the device alone from
        now on. */
    void closed();

    /** The "Save" of the page that shows: the dialog's default button. */
    juce::Button* getSaveButtonOfCurrentPage() const;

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
    void buttonClicked (juce::Button* button) override;
    void restoreOpeningDevice();

    juce::AudioDeviceManager& deviceManager;
    juce::PropertiesFile* settings = nullptr;
    TamberonAudioSetup* audioPage = nullptr;
    TamberonTrackAbbreviations* abbreviationsPage = nullptr;
    TamberonTempFile* folderPage = nullptr;

    // The device that was open when the dialog was made.
    juce::String openingDeviceType;
    juce::AudioDeviceManager::AudioDeviceSetup openingSetup;
    bool openingDeviceOpen = false;
    bool cancelRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTabbedComponent)
};
