#pragma once

#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/TamberonFileReveal.h"

/** The track list of the main window: one row per track of the workspace's selected group that is not
    deleted, in the group's row order, each row a TamberonTableTrackCustomComponent with the file name,
    a drum-type combo and, on a selected analysed row, an export button. Selecting a row selects its
    track; Delete marks the selected tracks deleted; dragging rows reorders the tracks; a row exports
    its analysed track (propagateMessageExportTrack).

    Keeps from the group list the table set-up, the frame, the markers, the empty area's menu and
    double-click, and the drag-move handling. */
class FileBrowserTrackComponent : public FileBrowserGroupComponent,
                                  public juce::ComboBox::Listener
{
public:
    FileBrowserTrackComponent (TamberonWorkspace& workspace, juce::ApplicationCommandManager& commandManager);
    ~FileBrowserTrackComponent() override;

    int getNumRows() override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool rowIsSelected,
                                              juce::Component* existingComponent) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void refreshAll() override;
    /** Selects the row of the selected group's selected track (nothing for a deleted one) without
        notifying; unless always, only when the first selected row is another. Scrolls that row into
        view whenever it differs from the row shown selected before (or another group is shown). */
    void showSelectedTrack (bool always);
    void deleteKeyPressed (int lastRowSelected) override;
    void itemDropped (const SourceDetails& details) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    bool listsTracks() const noexcept override      { return true; }

    /** The row's track index in the selected group; -1 without one or for a row that does not exist. */
    int rowToChannelIndex (int row) const;
    /** True when the row's track is analysed. */
    bool isTrackProcessed (int row) const;
    /** Exports the row's analysed track: asks for a folder (unless exports go beside the sources), asks
        before overwriting, runs the export behind its progress window and remembers the folder. */
    void propagateMessageExportTrack (int row);

    /** How "Show in File Manager" starts the file manager (tests replace the starter). */
    void setFileReveal (TamberonFileReveal reveal)  { fileReveal = std::move (reveal); }
    const TamberonFileReveal& getFileReveal() const noexcept { return fileReveal; }

private:
    TamberonFileReveal fileReveal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserTrackComponent)
};
