/*
 * The folder page of the settings dialog: it picks the folder for temporary files or returns to
 * the default one, and sets whether an export asks for its folder. "Browse" and "Use defaults"
 * change the shared runtime properties at once. "Save" also stores the export choice and writes
 * the file settings. "Save" and "Cancel" both reload the abbreviations from the settings file and
 * hide the parent, which closes the dialog.
 */
#include "Settings/TamberonTempFile.h"

#include "Settings/TamberonSettingsPage.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonFileIO.h"
#include "Workspace/TamberonDialogs.h"
#include "Util/TamberonPaths.h"

using namespace TamberonSettingsPage;

TamberonTempFile::TamberonTempFile (juce::Component* parentToHide, juce::PropertiesFile* settingsFile,
                                    TamberonDialogs& dialogsToUse)
    : parent (parentToHide), settings (settingsFile), dialogs (dialogsToUse)
{
    // The page takes its starting state from the shared runtime properties, which the buttons
    // below also change.
    auto& properties = TamberonRuntimeProperties::getInstance();

    backgroundImage = loadBackground();

    const auto off = loadImage ("./Resources/exportGroupButton/exportOff.png");
    const auto over = loadImage ("./Resources/exportGroupButton/exportOver.png");
    const auto on = loadImage ("./Resources/exportGroupButton/exportOn.png");
    // The images are scaled to the button's bounds and keep their proportions; the button is not
    // resized to fit them.
    exportToggle.setImages (false, true, true,
                            off, 1.0f, juce::Colours::transparentBlack,
                            over, 1.0f, juce::Colours::transparentBlack,
                            on, 1.0f, juce::Colours::transparentBlack);
    exportToggle.addListener (this);
    exportToggle.setClickingTogglesState (true);
    exportToggle.setWantsKeyboardFocus (false);   // Return belongs to the page's buttons, never to the box
    // The toggle is the inverse of askForExportFolder: on means an export does not ask for a
    // folder.
    exportToggle.setToggleState (! properties.askForExportFolder, juce::dontSendNotification);

    // While the default location is in use, the label shows a prompt instead of a path.
    locationLabel.setText (properties.useDefaultTempFileLocation ? juce::String ("Click Browse to select a location")
                                                                 : properties.tempFileLocation,
                           juce::dontSendNotification);
    locationLabel.setColour (juce::Label::textColourId, juce::Colours::whitesmoke);
    locationLabel.setJustificationType (juce::Justification::centredLeft);

    headingLabel.setText ("Temporary files location", juce::dontSendNotification);
    headingLabel.setColour (juce::Label::textColourId, juce::Colours::grey);
    headingLabel.setJustificationType (juce::Justification::centredLeft);
    headingLabel.setMinimumHorizontalScale (1.0f);

    sectionLabel.setText ("Other settings", juce::dontSendNotification);
    sectionLabel.setColour (juce::Label::textColourId, juce::Colours::grey);
    sectionLabel.setJustificationType (juce::Justification::centredLeft);

    saveButton.setButtonText ("Save");
    defaultsButton.setButtonText ("Use defaults");
    cancelButton.setButtonText ("Cancel");
    browseButton.setButtonText ("Browse");

    for (auto* button : { &saveButton, &defaultsButton, &cancelButton, &browseButton })
        button->addListener (this);

    for (juce::Component* child : { (juce::Component*) &saveButton, (juce::Component*) &defaultsButton,
                                    (juce::Component*) &cancelButton, (juce::Component*) &browseButton,
                                    (juce::Component*) &locationLabel, (juce::Component*) &headingLabel,
                                    (juce::Component*) &exportToggle, (juce::Component*) &sectionLabel })
        addAndMakeVisible (child);
}

TamberonTempFile::~TamberonTempFile() = default;

void TamberonTempFile::paint (juce::Graphics& g)
{
    paintBackground (g, *this, backgroundImage);
}

void TamberonTempFile::resized()
{
    // Fractions of the page's size; on a 448 by 250 page, "Save" lands at about (67, 212), 90 by
    // 30 pixels.
    place (saveButton, *this, 0.15f, 0.85f, 0.2f, 0.12f);
    place (defaultsButton, *this, 0.4f, 0.85f, 0.2f, 0.12f);
    place (cancelButton, *this, 0.65f, 0.85f, 0.2f, 0.12f);
    place (browseButton, *this, 0.65f, 0.25f, 0.2f, 0.12f);
    place (locationLabel, *this, 0.08f, 0.2f, 0.6f, 0.2f);
    place (headingLabel, *this, 0.08f, 0.1f, 0.6f, 0.2f);
    place (exportToggle, *this, 0.08f, 0.55f, 0.8f, 0.12f);
    place (sectionLabel, *this, 0.08f, 0.4f, 0.5f, 0.2f);
}

// Drops abbreviation edits that were not stored, so the dictionary matches the settings file
// again.
void TamberonTempFile::reloadAbbreviations()
{
    if (settings != nullptr)
        TamberonDictionary::getInstance().loadAbbreviationsFromFile (*settings);
}

void TamberonTempFile::buttonClicked (juce::Button* button)
{
    auto& properties = TamberonRuntimeProperties::getInstance();

    if (button == &browseButton)
    {
        // An empty File (no choice made) and a path that is not a folder are ignored, and the
        // previous location stays.
        const auto folder = dialogs.chooseFolder ("Select folder to store Tamberon temporary files...",
                                                  juce::File::getSpecialLocation (juce::File::userHomeDirectory));

        // Only an existing folder can hold the analysis output.
        if (folder != juce::File() && TamberonPaths::isFolder (folder))
        {
            properties.tempFileLocation = folder.getFullPathName();
            // Clearing the flag makes the chosen path the one in use.
            properties.useDefaultTempFileLocation = false;
            locationLabel.setText (properties.tempFileLocation, juce::dontSendNotification);
        }
    }
    else if (button == &defaultsButton)
    {
        locationLabel.setText ("Click Browse to select a new one", juce::dontSendNotification);
        // Only the flag changes; tempFileLocation keeps the last chosen path.
        properties.useDefaultTempFileLocation = true;
    }
    else if (button == &saveButton || button == &cancelButton)
    {
        reloadAbbreviations();

        if (button == &saveButton)
        {
            // Only "Save" stores the toggle, inverted back into askForExportFolder.
            properties.askForExportFolder = ! exportToggle.getToggleState();

            // Without a settings file the properties change in memory only.
            if (settings != nullptr)
                TamberonFileIO::saveFileIOSettings (*settings);
        }

        // Hiding the dialog makes the settings window call closed(), which runs the tabbed
        // component's cancel when this was "Cancel".
        if (parent != nullptr)
            parent->setVisible (false);
    }
}
