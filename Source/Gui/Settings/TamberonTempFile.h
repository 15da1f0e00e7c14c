#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TamberonDialogs;

/** The "Folder Setup" page of the settings dialog: where the analysis writes its output group files,
    and whether an export asks for a folder (the process-wide folder settings).

    "Browse" and "Use defaults" change the folder choice at once for the running process; "Save" also
    takes the export toggle and writes both choices into the settings file. "Save" and "Cancel" both
    drop abbreviation edits that were not saved on their own page. */
class TamberonTempFile : public juce::Component,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener
{
public:
    TamberonTempFile (juce::Component* parent, juce::PropertiesFile* settings, TamberonDialogs& dialogs);
    ~TamberonTempFile() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}

    /** The component that "Save" and "Cancel" hide. */
    void setParent (juce::Component* newParent)   { parent = newParent; }

    juce::Button& getExportToggle() noexcept       { return exportToggle; }
    juce::Button& getSaveButton() noexcept         { return saveButton; }
    juce::Button& getDefaultsButton() noexcept     { return defaultsButton; }
    juce::Button& getCancelButton() noexcept       { return cancelButton; }
    juce::Button& getBrowseButton() noexcept       { return browseButton; }
    const juce::Label& getLocationLabel() const noexcept { return locationLabel; }

private:
    void reloadAbbreviations();

    juce::Image backgroundImage;
    juce::Component* parent = nullptr;
    juce::PropertiesFile* settings = nullptr;
    TamberonDialogs& dialogs;
    juce::ImageButton exportToggle { juce::String() };
    juce::TextButton saveButton, defaultsButton, cancelButton, browseButton;
    juce::Label locationLabel, headingLabel, sectionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTempFile)
};
