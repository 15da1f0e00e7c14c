/*
 * Builds the abbreviations page and moves each drum type's list between the editor and the
 * process-wide dictionary. The combo's item id doubles as the drum type, so a selected id is cast
 * straight back to a type. Switching types writes the editor's text into the dictionary under the
 * type it showed before loading the new one. Save writes the shown type too, then stores every
 * list in the settings file. Reset brings back the built-in lists, and Cancel reloads the stored
 * ones. Save and Cancel then hide the parent component.
 */
#include "Settings/TamberonTrackAbbreviations.h"

#include "Settings/TamberonSettingsPage.h"
#include "Drums/TamberonDictionary.h"

using namespace TamberonSettingsPage;

namespace
{
    // The edited types in the combo's order; the item id is the drum type.
    constexpr DrumType editedTypes[] = { DrumType::kick, DrumType::snare, DrumType::tomHigh, DrumType::tomLow,
                                         DrumType::tomFloor, DrumType::overhead, DrumType::hiHat };
}

TamberonTrackAbbreviations::TamberonTrackAbbreviations (juce::Component* parentToHide, juce::PropertiesFile* settingsFile)
    : parent (parentToHide), settings (settingsFile)
{
    backgroundImage = loadBackground();

    saveButton.setButtonText ("Save");
    resetButton.setButtonText ("Reset to defaults");
    cancelButton.setButtonText ("Cancel");

    for (auto* button : { &saveButton, &resetButton, &cancelButton })
        button->addListener (this);

    for (auto type : editedTypes)
        typeCombo.addItem (DrumTypeNames::getDisplayName (type), (int) type);

    typeCombo.addListener (this);

    // The list is one line of text, wrapped to the editor's width; Return does not break it.
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setEscapeAndReturnKeysConsumed (false);   // Escape closes the dialog while typing too
    // Nothing is selected at first, so there is no list to edit yet. The first pick in the combo
    // enables the editor.
    editor.setEnabled (false);

    // A dark panel like the lists, light text and the accent for the selection.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1f1f1f));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::whitesmoke);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff3a3a3a));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff4fc6f1));
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff4fc6f1).withAlpha (0.35f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::whitesmoke);

    addAndMakeVisible (typeCombo);
    addAndMakeVisible (editor);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (cancelButton);
}

TamberonTrackAbbreviations::~TamberonTrackAbbreviations() = default;

void TamberonTrackAbbreviations::paint (juce::Graphics& g)
{
    paintBackground (g, *this, backgroundImage);
}

void TamberonTrackAbbreviations::resized()
{
    place (typeCombo, *this, 0.275f, 0.05f, 0.45f, 0.12f);
    place (editor, *this, 0.05f, 0.2f, 0.9f, 0.5f);
    place (saveButton, *this, 0.15f, 0.85f, 0.2f, 0.12f);
    place (resetButton, *this, 0.4f, 0.85f, 0.2f, 0.12f);
    place (cancelButton, *this, 0.65f, 0.85f, 0.2f, 0.12f);
}

//==============================================================================
bool TamberonTrackAbbreviations::isEditedType (int typeId)
{
    // Only the seven listed types pass this check, so any other id is never written to the
    // dictionary or shown.
    for (auto type : editedTypes)
        if ((int) type == typeId)
            return true;

    return false;
}

void TamberonTrackAbbreviations::saveChangesForType (int typeId)
{
    if (isEditedType (typeId))
        TamberonDictionary::getInstance().setAbbreviations ((DrumType) typeId, editor.getText());
}

void TamberonTrackAbbreviations::setMainTextEditFromVars()
{
    const auto typeId = typeCombo.getSelectedId();

    if (isEditedType (typeId))
    {
        editor.setText (TamberonDictionary::getInstance().getAbbreviations ((DrumType) typeId), true);
        editor.setEnabled (true);
    }
    else
    {
        editor.clear();
        editor.setEnabled (false);
    }
}

void TamberonTrackAbbreviations::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo != &typeCombo)
        return;

    // The order matters: the text still belongs to the type shown before the switch. Updating
    // currentType first would file the old text under the newly picked type.
    saveChangesForType (currentType);
    currentType = typeCombo.getSelectedId();
    setMainTextEditFromVars();
}

void TamberonTrackAbbreviations::buttonClicked (juce::Button* button)
{
    auto& dictionary = TamberonDictionary::getInstance();

    if (button == &saveButton)
    {
        // The shown type's edits reach the dictionary only on a switch, so they are written here
        // before storing.
        saveChangesForType (typeCombo.getSelectedId());

        // The stored lists are reloaded only when storing succeeded. On failure the edited lists
        // stay in the dictionary and the page still closes.
        if (settings != nullptr && dictionary.storeAbbreviationsToFile (*settings))
            dictionary.loadAbbreviationsFromFile (*settings);
    }
    else if (button == &resetButton)
    {
        dictionary.resetAbbreviations();
        setMainTextEditFromVars();
        // Returning here keeps the page open after a reset; only Save or Cancel hides it.
        return;
    }
    else if (button == &cancelButton)
    {
        if (settings != nullptr)
            dictionary.loadAbbreviationsFromFile (*settings);
    }
    else
    {
        return;
    }

    if (parent != nullptr)
        parent->setVisible (false);
}
