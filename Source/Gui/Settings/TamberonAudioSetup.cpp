/*
 * Runs an audio output settings page over a shared AudioDeviceManager, with driver, device,
 * left-channel and right-channel combos. The combos fill in a chain: a change message from the
 * manager rebuilds the drivers, and the asynchronous selection notification reaches
 * comboBoxChanged, which rebuilds the devices. A device notification then opens that device and
 * rebuilds the channel combos. Save applies the channels, records them as the restore point and
 * writes the manager's state to a file; Cancel reopens the restore point, and both hide the
 * parent. changesFromFilling tells fill-caused notifications from user choices, so that error
 * dialogs appear only after the user has acted.
 */
#include "Settings/TamberonAudioSetup.h"

#include "Settings/TamberonSettingsPage.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"
#include "Workspace/TamberonDialogs.h"

using namespace TamberonSettingsPage;

// The manager is not owned, and the destructor still calls it, so the manager must outlive the
// page; parent may be null.
TamberonAudioSetup::TamberonAudioSetup (juce::Component* parentToHide, juce::AudioDeviceManager& manager,
                                        TamberonDialogs& dialogsToUse)
    : parent (parentToHide), deviceManager (&manager), dialogs (dialogsToUse)
{
    deviceManager->addChangeListener (this);

    // Open the saved device, or the default one when there is no usable device file.
    const auto file = getDeviceSettingsFile();
    auto state = TamberonPaths::isFile (file) ? readDeviceSettings (file) : nullptr;
    // No inputs and two outputs. With a null or unusable state, the true flag makes the manager
    // fall back to the default device.
    deviceManager->initialise (0, 2, state.get(), true, {}, nullptr);

    // Cancel returns to this setup and driver type until Save records new ones; the first device
    // notification also takes them again.
    restorePoint = deviceManager->getAudioDeviceSetup();
    savedDeviceType = deviceManager->getCurrentAudioDeviceType();

    backgroundImage = loadBackground();

    saveButton.setButtonText ("Save");
    cancelButton.setButtonText ("Cancel");

    const std::pair<juce::Label*, const char*> labels[] = {
        { &driverLabel, "Driver:" }, { &deviceLabel, "Device:" }, { &leftLabel, "Output L:" }, { &rightLabel, "Output R:" }
    };

    for (auto& [label, text] : labels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colours::whitesmoke);
        label->setJustificationType (juce::Justification::centredRight);
    }

    const std::pair<juce::ComboBox*, const char*> combos[] = {
        { &driverCombo, "select driver" }, { &deviceCombo, "select device" },
        { &leftChannelCombo, "select channel" }, { &rightChannelCombo, "select channel" }
    };

    for (auto& [combo, text] : combos)
    {
        combo->setTextWhenNothingSelected (text);
        // This text shows while a combo has no items, as the device and channel combos do before
        // they are filled.
        combo->setTextWhenNoChoicesAvailable ("-n/a-");
    }

    saveButton.addListener (this);
    cancelButton.addListener (this);

    for (auto& [combo, text] : combos)
        combo->addListener (this);

    for (juce::Component* child : { (juce::Component*) &saveButton, (juce::Component*) &cancelButton,
                                    (juce::Component*) &driverLabel, (juce::Component*) &deviceLabel,
                                    (juce::Component*) &leftLabel, (juce::Component*) &rightLabel,
                                    (juce::Component*) &driverCombo, (juce::Component*) &deviceCombo,
                                    (juce::Component*) &leftChannelCombo, (juce::Component*) &rightChannelCombo })
        addAndMakeVisible (child);

    // Cleared here so that the first device notification, which normally comes from filling,
    // retakes the restore point after the combos have settled.
    restorePointTaken = false;

    // The combos fill themselves on the manager's change messages. Opening a device that is already
    // open as saved sends none, so the page fills itself once when no change message came first.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TamberonAudioSetup> (this)]
    {
        // The SafePointer is null if the page was deleted before the call ran. An empty driver
        // combo means no change message has filled it yet.
        if (safeThis != nullptr && ! safeThis->detached && safeThis->driverCombo.getNumItems() == 0)
            safeThis->refreshDrivers();
    });
}

TamberonAudioSetup::~TamberonAudioSetup()
{
    deviceManager->removeChangeListener (this);
}

//==============================================================================
void TamberonAudioSetup::paint (juce::Graphics& g)
{
    paintBackground (g, *this, backgroundImage);
}

void TamberonAudioSetup::resized()
{
    const std::pair<juce::Label*, juce::ComboBox*> rows[] = {
        { &driverLabel, &driverCombo }, { &deviceLabel, &deviceCombo },
        { &leftLabel, &leftChannelCombo }, { &rightLabel, &rightChannelCombo }
    };
    const float rowY[] = { 0.05f, 0.23f, 0.41f, 0.59f };

    for (int i = 0; i < 4; ++i)
    {
        place (*rows[i].first, *this, 0.1f, rowY[i], 0.3f, 0.145f);
        place (*rows[i].second, *this, 0.45f, rowY[i], 0.45f, 0.145f);
    }

    place (saveButton, *this, 0.2f, 0.8f, 0.2f, 0.14f);
    place (cancelButton, *this, 0.6f, 0.8f, 0.2f, 0.14f);
}

void TamberonAudioSetup::visibilityChanged()
{
}

//==============================================================================
void TamberonAudioSetup::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
    {
        // Save counts as a user action, so a failure while applying channels shows a dialog.
        deviceErrorArmed = true;
        setSelectedChannelsAndSampleRate();

        // The driver type and setup are recorded after the channels are applied, so a later Cancel
        // returns to exactly what was saved.
        savedDeviceType = deviceManager->getCurrentAudioDeviceType();
        restorePoint = deviceManager->getAudioDeviceSetup();

        saveDeviceFile();
    }
    else if (button == &cancelButton)
    {
        // The result is not checked; the page hides either way.
        resetToPreviousDevice();
    }
    else
    {
        // Clicks from any other button neither act nor hide the page.
        return;
    }

    if (parent != nullptr)
        parent->setVisible (false);
}

void TamberonAudioSetup::detachFromDevice()
{
    deviceManager->removeChangeListener (this);
    // Once detached, comboBoxChanged and the deferred fill stop driving the manager.
    detached = true;
}

void TamberonAudioSetup::comboBoxChanged (juce::ComboBox* combo)
{
    // Each combo has at most one marker, and one notification uses it up; every other change
    // counts as the user's.
    if (changesFromFilling.contains (combo))
        changesFromFilling.removeFirstMatchingValue (combo);
    else
        deviceErrorArmed = true;   // the user's own choice

    if (detached)
        return;

    if (combo == &driverCombo)
    {
        printLine ("Combo change: driver " + driverCombo.getText() + "\n");

        // ID 0 means nothing is selected, so only a real choice changes the driver type.
        if (driverCombo.getSelectedId() != 0)
            deviceManager->setCurrentAudioDeviceType (driverCombo.getText(), true);

        // refreshDevices reads the driver from the combo's text, not from the manager.
        refreshDevices();
    }
    else if (combo == &deviceCombo)
    {
        printLine ("Combo change: device " + deviceCombo.getText());
        setSelectedDevice();
        refreshChannelsAndSamplerate();

        // The restore point is taken only once, after the first device change has been applied.
        if (! restorePointTaken)
        {
            restorePoint = deviceManager->getAudioDeviceSetup();
            savedDeviceType = deviceManager->getCurrentAudioDeviceType();
            restorePointTaken = true;
        }
    }
    else if (combo == &leftChannelCombo)
    {
        printLine ("Combo change: channel L " + leftChannelCombo.getText());
    }
    else if (combo == &rightChannelCombo)
    {
        printLine ("Combo change: channel R " + rightChannelCombo.getText());
    }
}

void TamberonAudioSetup::changeListenerCallback (juce::ChangeBroadcaster*)
{
    printLine ("The device manager detects changes");
    // Any change in the manager rebuilds the list of drivers, which starts the fill chain again.
    refreshDrivers();
}

//==============================================================================
void TamberonAudioSetup::selectWhileFilling (juce::ComboBox& combo, int previousId, int itemId)
{
    combo.setSelectedId (itemId, juce::sendNotificationAsync);

    // The combo was emptied without a notification, so a change arrives when the selection differs
    // from none, or when one from before the emptying is still on its way.
    if ((itemId != 0 || previousId != 0) && ! changesFromFilling.contains (&combo))
        changesFromFilling.add (&combo);
}

void TamberonAudioSetup::refreshDrivers()
{
    const auto previousId = driverCombo.getSelectedId();
    driverCombo.clear (juce::dontSendNotification);

    const auto& types = deviceManager->getAvailableDeviceTypes();
    const auto current = deviceManager->getCurrentAudioDeviceType();
    int selectedId = 0;

    for (int i = 0; i < types.size(); ++i)
    {
        // IDs are the position plus one, because a ComboBox keeps ID 0 for no selection.
        driverCombo.addItem (types[i]->getTypeName(), i + 1);

        if (types[i]->getTypeName() == current)
            selectedId = i + 1;
    }

    selectWhileFilling (driverCombo, previousId, selectedId);
}

void TamberonAudioSetup::refreshDevices()
{
    // With no driver chosen, the device list is left as it is.
    if (driverCombo.getSelectedId() == 0)
        return;

    juce::AudioIODeviceType* type = nullptr;

    // The driver type is found by its display name; if several match, the last one wins.
    for (auto* t : deviceManager->getAvailableDeviceTypes())
        if (t->getTypeName() == driverCombo.getText())
            type = t;

    const auto previousId = deviceCombo.getSelectedId();
    deviceCombo.clear (juce::dontSendNotification);
    // "no device" is always the first item, and the device IDs follow from noDeviceId + 1 in the
    // driver's order.
    deviceCombo.addItem ("no device", noDeviceId);

    int selectedId = noDeviceId;

    if (type != nullptr)
    {
        printLine ("Scanning devices");
        // The device type has to scan before getDeviceNames can list its devices.
        type->scanForDevices();

        const auto names = type->getDeviceNames (false);
        auto* device = deviceManager->getCurrentAudioDevice();

        for (int i = 0; i < names.size(); ++i)
        {
            deviceCombo.addItem (names[i], noDeviceId + 1 + i);

            // The open device is chosen only if the manager's driver is this one, since the same
            // device name can appear under another driver.
            if (device != nullptr && device->getName() == names[i]
                && deviceManager->getCurrentAudioDeviceType() == type->getTypeName())
                selectedId = noDeviceId + 1 + i;
        }
    }

    // The combo first shows "no device", so a driver without the open device ends on it.
    deviceCombo.setSelectedId (noDeviceId, juce::sendNotificationAsync);
    selectWhileFilling (deviceCombo, previousId, selectedId);
}

void TamberonAudioSetup::setSelectedDevice()
{
    // IDs at or below noDeviceId are not devices, so nothing is opened or closed for them.
    if (deviceCombo.getSelectedId() <= noDeviceId)
        return;

    const auto name = deviceCombo.getText();
    printLine ("About to set " + name);

    auto setup = deviceManager->getAudioDeviceSetup();

    if (setup.outputDeviceName != name)
    {
        // The channel numbers chosen for another device mean nothing on this one: start from the
        // first two outputs, as a first start does.
        setup.useDefaultOutputChannels = true;
    }

    setup.outputDeviceName = name;

    // Only a device that the driver also lists as an input may be named as one; an output-only
    // device (such as an HDMI output) would otherwise be refused. No input channel is used.
    auto* type = deviceManager->getCurrentDeviceTypeObject();
    setup.inputDeviceName = type != nullptr && type->getDeviceNames (true).contains (name) ? name : juce::String();

    // true marks the setup as explicitly chosen, so createStateXml includes it when Save writes
    // the file.
    const auto error = deviceManager->setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        showDeviceError (error);
}

void TamberonAudioSetup::refreshChannelsAndSamplerate()
{
    // The combos are cleared without notifications. With no device they stay empty, and Save then
    // keeps the device's channels.
    leftChannelCombo.clear (juce::dontSendNotification);
    rightChannelCombo.clear (juce::dontSendNotification);

    auto* device = deviceManager->getCurrentAudioDevice();

    if (deviceCombo.getSelectedId() <= noDeviceId || device == nullptr)
        return;

    const auto names = device->getOutputChannelNames();

    for (int i = 0; i < names.size(); ++i)
    {
        leftChannelCombo.addItem (names[i], i + 1);
        rightChannelCombo.addItem (names[i], i + 1);
    }

    const auto active = device->getActiveOutputChannels();
    printLine ("BIG int:" + active.toString (2));

    // The first two active output bits. Bits 0b1100 give first 2 and second 3, which become IDs 3
    // and 4; a single bit 0b0100 gives ID 3 in both combos; no bits leave both combos unselected.
    const auto first = active.findNextSetBit (0);
    const auto second = first >= 0 ? active.findNextSetBit (first + 1) : -1;

    // One active channel carries both sides; the right combo then names it too.
    const auto right = second >= 0 && second < names.size() ? second : first;

    // 0 is passed as the previous ID because both combos were just cleared, so a marker is added
    // only when a channel is actually selected.
    selectWhileFilling (leftChannelCombo, 0, first >= 0 && first < names.size() ? first + 1 : 0);
    selectWhileFilling (rightChannelCombo, 0, right >= 0 && right < names.size() ? right + 1 : 0);
}

void TamberonAudioSetup::setSelectedChannelsAndSampleRate()
{
    const auto left = leftChannelCombo.getSelectedId();
    const auto right = rightChannelCombo.getSelectedId();

    // Without any channel chosen (no device shown) the open device keeps its channels: applying an
    // empty set would silence it.
    if (left <= 0 && right <= 0)
        return;

    auto setup = deviceManager->getAudioDeviceSetup();
    // The inputs are switched off, and the chosen outputs replace the defaults. Equal left and
    // right choices set one bit: both at ID 3 set only bit 2.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.outputChannels.clear();

    if (left > 0)
        setup.outputChannels.setBit (left - 1);

    if (right > 0)
        setup.outputChannels.setBit (right - 1);

    printLine ("set BIG int:" + setup.outputChannels.toString (2));

    const auto error = deviceManager->setAudioDeviceSetup (setup, true);

    if (error.isNotEmpty())
        showDeviceError (error);
}

void TamberonAudioSetup::saveDeviceFile()
{
    // Nothing was ever chosen explicitly: there is no state to keep, and the old file stays.
    auto state = deviceManager->createStateXml();

    if (state == nullptr)
        return;

    const auto file = getDeviceSettingsFile();

    // The change stays applied even when the file cannot be written; only a message tells the
    // user.
    if (! writeDeviceSettings (*state, file))
        dialogs.showMessage ("Audio settings not saved",
                             "The audio settings could not be written to \"" + file.getFullPathName()
                                 + "\". The device stays as chosen for now; the next start uses the settings saved before.");
}

bool TamberonAudioSetup::resetToPreviousDevice()
{
    // The driver type is set back first. initialise is then given the stored device name and
    // setup, and false keeps it from falling back to another device when that one fails.
    deviceManager->setCurrentAudioDeviceType (savedDeviceType, true);
    const auto error = deviceManager->initialise (0, 2, nullptr, false, restorePoint.outputDeviceName, &restorePoint);

    // No error text with no device open at all is no success either.
    return error.isEmpty() && deviceManager->getCurrentAudioDevice() != nullptr;
}

void TamberonAudioSetup::showDeviceError (const juce::String& error)
{
    // One dialog per arming; later errors are only logged until a user action arms it again.
    if (deviceErrorArmed)
    {
        deviceErrorArmed = false;
        dialogs.showMessage ("Device error", error);
    }

    printLine (error);
}

//==============================================================================
juce::File TamberonAudioSetup::getDeviceSettingsFile()
{
    return TamberonPaths::getScratchFolder().getChildFile ("AudioDeviceSetup.config");
}

std::unique_ptr<juce::XmlElement> TamberonAudioSetup::readDeviceSettings (const juce::File& file)
{
    // A missing or oversized file gives null, and so does XML that fails to parse, so the
    // constructor opens the default device.
    if (! TamberonPaths::isFile (file) || TamberonPaths::sizeOf (file) > maximumDeviceFileSize)
        return nullptr;

    return juce::XmlDocument::parse (TamberonPaths::loadFileAsString (file));
}

bool TamberonAudioSetup::writeDeviceSettings (const juce::XmlElement& state, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    // The text is UTF-8 without a DTD, wrapped at 60 characters, with plain line-feed line ends.
    format.customEncoding = "UTF-8";
    format.dtd = {};
    format.lineWrapLength = 60;
    format.newLineChars = "\n";

    const auto text = state.toString (format);

    // The byte count leaves out the terminating zero, so only the XML text is written.
    return SafeFileTransfer::replaceFileWithData (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
