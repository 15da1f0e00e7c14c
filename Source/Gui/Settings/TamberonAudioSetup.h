#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include "Widgets/TamberonComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TamberonDialogs;

/** The "Audio Setup" page of the settings dialog: chooses the audio driver, the output device and the
    two output channels that carry the left and right playback signal, and keeps that choice in the
    device file "AudioDeviceSetup.config" in the scratch folder.

    Building the page opens the saved device (or the default one). The combos fill themselves from the
    device manager's change messages: each selection made while filling arrives later as a combo change,
    which applies it and fills the next combo. Device changes act at once; "Save" applies the chosen
    channels and writes the device file, "Cancel" returns to the device the page started with (the
    restore point, taken when the page first settles on a device). */
class TamberonAudioSetup : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::ChangeListener
{
public:
    TamberonAudioSetup (juce::Component* parent, juce::AudioDeviceManager& deviceManager, TamberonDialogs& dialogs);
    ~TamberonAudioSetup() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Switches back to the saved driver and reopens the restore point's device and channels; true when
        that worked and a device is open. */
    bool resetToPreviousDevice();

    /** The component that "Save" and "Cancel" hide. */
    void setParent (juce::Component* newParent)   { parent = newParent; }

    /** Once the dialog has closed, the page changes the device no more: the change messages and combo
        changes still on their way are ignored. */
    void detachFromDevice();

    /** "AudioDeviceSetup.config" in the scratch folder. */
    static juce::File getDeviceSettingsFile();

    /** Reads the device file: the parsed document, or null when the file is missing, too large or not
        a well-formed document (the file is then left as it is). */
    static std::unique_ptr<juce::XmlElement> readDeviceSettings (const juce::File& file);

    /** Writes the document (UTF-8, no document type, lines wrapped at 60 characters) into a temporary
        file beside the target and renames it over the target; false, with the old file left as it was,
        when anything fails. */
    static bool writeDeviceSettings (const juce::XmlElement& state, const juce::File& file);

    /** The device file that is bigger than this is not read. */
    static constexpr juce::int64 maximumDeviceFileSize = 1 << 20;

    juce::ComboBox& getDriverCombo() noexcept         { return driverCombo; }
    juce::ComboBox& getDeviceCombo() noexcept         { return deviceCombo; }
    juce::ComboBox& getLeftChannelCombo() noexcept    { return leftChannelCombo; }
    juce::ComboBox& getRightChannelCombo() noexcept   { return rightChannelCombo; }
    juce::Button& getSaveButton() noexcept            { return saveButton; }
    juce::Button& getCancelButton() noexcept          { return cancelButton; }

    /** The device setup and driver that "Cancel" returns to. */
    const juce::AudioDeviceManager::AudioDeviceSetup& getRestorePoint() const noexcept   { return restorePoint; }
    const juce::String& getSavedDeviceType() const noexcept                              { return savedDeviceType; }
    bool isRestorePointTaken() const noexcept                                            { return restorePointTaken; }

    /** Item id of "no device" in the device combo; the devices follow from 2. */
    static constexpr int noDeviceId = 1;

private:
    void refreshDrivers();
    void refreshDevices();
    void refreshChannelsAndSamplerate();
    void setSelectedDevice();
    void setSelectedChannelsAndSampleRate();
    void saveDeviceFile();

    /** Selects an item while filling a combo; the resulting change is marked as not the user's. */
    void selectWhileFilling (juce::ComboBox& combo, int previousId, int itemId);
    void showDeviceError (const juce::String& error);

    juce::Image backgroundImage;
    juce::Label driverLabel, deviceLabel, leftLabel, rightLabel;
    TamberonComboBox driverCombo, deviceCombo, leftChannelCombo, rightChannelCombo;
    juce::TextButton saveButton, cancelButton;
    juce::Component* parent = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    TamberonDialogs& dialogs;
    juce::AudioDeviceManager::AudioDeviceSetup restorePoint;
    juce::String savedDeviceType;
    bool restorePointTaken = false;
    bool detached = false;

    // The device error alert shows at most once per user action: armed by each choice the user makes
    // (and at construction), disarmed when it shows.
    bool deviceErrorArmed = true;
    juce::Array<juce::ComboBox*> changesFromFilling;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonAudioSetup)
};
