#pragma once

#include "Lists/TamberonTableRowComponent.h"
#include "Drums/DrumType.h"
#include "Model/Group.h"
#include "Widgets/FileBrowserComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FileBrowserTrackComponent;

/** One row of the track list: the track's file name (with its channel suffix), a drum-type combo and,
    on a selected analysed row, an export button. Selects rows with the mouse, starts drags of the
    selected rows and offers the track menu: copy to a new group, copy and paste of knob settings,
    export and showing the file in the file manager. */
class TamberonTableTrackCustomComponent : public TamberonTableRowComponent,
                                          public juce::Button::Listener,
                                          public juce::TooltipClient
{
public:
    enum MenuItems
    {
        copyToNewGroupItem = 1,
        copySettingsItem = 2,
        pasteSettingsItem = 3,
        exportSelectedItem = 4,
        showInFileManagerItem = 5
    };

    TamberonTableTrackCustomComponent (FileBrowserTrackComponent& owner, juce::String name);
    ~TamberonTableTrackCustomComponent() override;

    /** Called by the track list on every refresh of the row. */
    void updateData (const juce::String& newName, int newRow, DrumType drumType, bool isSelected);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    juce::String getTooltip() override;

    /** The row's context menu; an empty menu when the row's track cannot be found (none is shown). */
    juce::PopupMenu createMenu() const override;
    void menuItemChosen (int itemId) override;

    /** The track-settings clipboard, one for the whole run: the focus and fine values last copied;
        focus -1 while nothing has been copied. */
    struct Clipboard
    {
        float mainKnobCB = -1.0f;
        float fineKnobCB = -1.0f;
        bool isEmpty() const noexcept   { return mainKnobCB == -1.0f; }
    };
    static Clipboard& getClipboard();

    /** Width of the painted name: narrower while the export button shows. */
    int getNameWidth() const;

    juce::String name;
    FileBrowserTrackComponent& owner;
    juce::ImageButton exportButton;
    FileBrowserComboBox drumTypeCombo;

private:
    /** The state of the track this row shows in the selected group (taken under the group's lock);
        nothing when there is none. */
    std::optional<Group::TrackState> getRowTrack() const;
    void selectAlone() override;
    void copyToNewGroup();
    void copySettings();
    void pasteSettings();
    void exportSelectedTracks();
    void showInFileManager();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTableTrackCustomComponent)
};
