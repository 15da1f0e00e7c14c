#pragma once

#include "Widgets/TamberonComboBox.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The "Abbreviations Setup" page of the settings dialog: edits, per drum type, the list of file-name
    abbreviations from which a new track's drum type is guessed (the process-wide dictionary),
    stores the lists in the settings file or brings back the built-in lists. The list of the "other"
    type is not edited here.

    Switching between types keeps the edits in the dictionary's lists; "Save" stores them, "Cancel"
    reloads the stored lists and so drops every unsaved edit and reset. */
class TamberonTrackAbbreviations : public juce::Component,
                                   public juce::Button::Listener,
                                   public juce::ComboBox::Listener
{
public:
    TamberonTrackAbbreviations (juce::Component* parent, juce::PropertiesFile* settings);
    ~TamberonTrackAbbreviations() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* combo) override;

    /** The component that "Save" and "Cancel" hide. */
    void setParent (juce::Component* newParent)   { parent = newParent; }

    juce::ComboBox& getTypeCombo() noexcept       { return typeCombo; }
    juce::TextEditor& getEditor() noexcept        { return editor; }
    juce::Button& getSaveButton() noexcept        { return saveButton; }
    juce::Button& getResetButton() noexcept       { return resetButton; }
    juce::Button& getCancelButton() noexcept      { return cancelButton; }

    /** The drum type whose list the editor shows; 0 until a type is first picked. */
    juce::int32 getCurrentType() const noexcept   { return currentType; }

private:
    /** Puts the editor's text into the dictionary as the list of the type with this id. */
    void saveChangesForType (int typeId);
    /** Shows the list of the type selected in the combo (or an empty, disabled editor). */
    void setMainTextEditFromVars();
    static bool isEditedType (int typeId);

    juce::Component* parent = nullptr;
    juce::PropertiesFile* settings = nullptr;
    juce::Image backgroundImage;
    TamberonComboBox typeCombo;
    juce::TextEditor editor { juce::String(), 0 };
    juce::TextButton saveButton, resetButton, cancelButton;
    juce::int32 currentType = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTrackAbbreviations)
};
