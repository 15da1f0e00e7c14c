#pragma once

#include "Model/Track.h"
#include "Drums/DrumType.h"
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/FileBrowserComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FileBrowserTrackImportComponentInterface;

/** One row of the track picker: a check box, the track's file name and its drum type (shown, not
    editable). A click anywhere on the row acts like a click on the box. */
class FileBrowserTrackImportCustomComponent : public juce::Component,
                                              public juce::Button::Listener,
                                              public juce::TooltipClient
{
public:
    explicit FileBrowserTrackImportCustomComponent (FileBrowserTrackImportComponentInterface& picker);
    ~FileBrowserTrackImportCustomComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;

    /** Shows a track (or, with a null track, an empty row). */
    void updateData (const juce::String& path, int row, DrumType type, bool selected, juce::WeakReference<Track> track);

    /** The file-name part of the row's path: after its last backslash, then after its last slash. */
    juce::String getDisplayName() const;

    TamberonCheckBox& getCheckBox() noexcept      { return checkBox; }
    FileBrowserComboBox& getDrumTypeCombo() noexcept   { return drumTypeCombo; }
    int getRow() const noexcept                   { return row; }
    bool getIsTicked() const noexcept             { return isTicked; }

private:
    FileBrowserTrackImportComponentInterface& picker;
    juce::WeakReference<Track> track;
    juce::String path;
    FileBrowserComboBox drumTypeCombo;
    TamberonCheckBox checkBox { juce::String() };
    juce::int32 row = 0;
    bool isTicked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserTrackImportCustomComponent)
};
