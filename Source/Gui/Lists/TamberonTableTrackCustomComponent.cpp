/*
 * The track list's row widget: the track's file name, a drum-type combo whose changes go to the
 * owning list, and an export button shown only on selected, processed rows. The list calls
 * updateData on each refresh to rewrite the name, row, combo and selection. Menu actions find the
 * track in the workspace's selected group, turning the list row into a track index with
 * getTrackIndexFromFileBrowserIndex. Copy and paste of knob settings go through one
 * function-static clipboard shared by every track row.
 */
#include "Lists/TamberonTableTrackCustomComponent.h"

#include "Lists/FileBrowserTrackComponent.h"
#include "Lists/TamberonFileReveal.h"
#include "Lists/TamberonListLogic.h"
#include "Model/Group.h"
#include "Model/Track.h"
#include "Util/TamberonFileNames.h"
#include "Workspace/TamberonWorkspace.h"
#include "Util/TamberonPaths.h"

TamberonTableTrackCustomComponent::TamberonTableTrackCustomComponent (FileBrowserTrackComponent& ownerList,
                                                                      juce::String trackName)
    : TamberonTableRowComponent (ownerList), name (std::move (trackName)), owner (ownerList)
{
    // Normal, hover and active images from resource files, with the same rescaling and zero
    // hit-test threshold as the group row's close button.
    auto load = [] (const char* path) { return juce::ImageCache::getFromFile (GetResourceFile (path)); };
    exportButton.setImages (false, true, true,
                            load ("./Resources/exportChannel/exportChannelNormal.png"), 1.0f, juce::Colours::transparentBlack,
                            load ("./Resources/exportChannel/exportChannelHover.png"), 1.0f, juce::Colours::transparentBlack,
                            load ("./Resources/exportChannel/exportChannelActive.png"), 1.0f, juce::Colours::transparentBlack,
                            0.0f);
    exportButton.setEnabled (true);
    exportButton.addListener (this);
    // Added hidden; updateData shows it on selected, processed rows.
    addChildComponent (exportButton);

    // The owner list listens to the combo itself; the combo's row field, set in updateData, tells
    // it which track changed.
    drumTypeCombo.addListener (&owner);
    addAndMakeVisible (drumTypeCombo);

    setWantsKeyboardFocus (true);
}

TamberonTableTrackCustomComponent::~TamberonTableTrackCustomComponent()
{
    drumTypeCombo.removeListener (&owner);
    exportButton.removeListener (this);
}

TamberonTableTrackCustomComponent::Clipboard& TamberonTableTrackCustomComponent::getClipboard()
{
    // Created on first use and kept for the rest of the run. Every track row shares it, so
    // settings copied on one row can be pasted on another.
    static Clipboard clipboard;
    return clipboard;
}

void TamberonTableTrackCustomComponent::updateData (const juce::String& newName, int newRow, DrumType drumType,
                                                    bool isSelected)
{
    name = newName;
    drumTypeCombo.row = newRow;
    // Showing the track's own type is no change: only the user's choices reach the track list.
    drumTypeCombo.setSelectedId ((int) drumType, juce::dontSendNotification);
    row = newRow;
    selected = isSelected;
    // Whether the button shows also sets the painted name's width in getNameWidth.
    exportButton.setVisible (selected && owner.isTrackProcessed (row));
    repaint();
}

//==============================================================================
void TamberonTableTrackCustomComponent::resized()
{
    // The button covers x 145 to 173 and the combo x 176 to 271.
    exportButton.setBounds (145, 9, 28, 28);
    drumTypeCombo.setBounds (176, 7, 95, 30);
}

int TamberonTableTrackCustomComponent::getNameWidth() const
{
    // The name starts at x 9. With the button it ends at 139, short of the button at 145. Without
    // it, the name ends at 165, short of the combo at 176.
    return exportButton.isVisible() ? 130 : 156;
}

void TamberonTableTrackCustomComponent::paint (juce::Graphics& g)
{
    // Only the file-name part of the stored name is painted.
    paintRowText (g, TamberonFileNames::nameOf (name), 9, getNameWidth());
}

juce::String TamberonTableTrackCustomComponent::getTooltip()
{
    // The full path of the source file: the row shows its name only.
    if (const auto track = getRowTrack())
        return track->filename;

    // Used when there is no selected group or no track for this row.
    return TamberonFileNames::nameOf (name);
}

//==============================================================================
void TamberonTableTrackCustomComponent::selectAlone()
{
    // Track selection lives in the table itself.
    owner.getTable().selectRow (row);
}

void TamberonTableTrackCustomComponent::buttonClicked (juce::Button* button)
{
    if (button == &exportButton)
        owner.propagateMessageExportTrack (row);
}

//==============================================================================
std::optional<Group::TrackState> TamberonTableTrackCustomComponent::getRowTrack() const
{
    // The list shows the tracks of the workspace's selected group, so every lookup goes through
    // it.
    auto group = owner.getWorkspace().getSelectedGroup();

    if (group == nullptr)
        return std::nullopt;

    return group->getTrackState (group->getTrackIndexFromFileBrowserIndex (row));
}

juce::PopupMenu TamberonTableTrackCustomComponent::createMenu() const
{
    juce::PopupMenu menu;
    const auto track = getRowTrack();

    if (! track.has_value())
        return menu;

    // Copy To New Group is always enabled. The other items depend on whether the track is
    // processed, on the selection's span and on whether the clipboard holds values.
    const auto enabling = TamberonListLogic::trackMenuEnabling (track->isProcessed(),
                                                                TamberonListLogic::selectionSpan (owner.getTable().getSelectedRows()),
                                                                ! getClipboard().isEmpty());

    menu.setLookAndFeel (&owner.getMenuLook());
    menu.addItem (copyToNewGroupItem, "Copy To New Group");
    menu.addSeparator();
    menu.addItem (copySettingsItem, "Copy Track Settings", enabling.copySettings);
    menu.addItem (pasteSettingsItem, "Paste Track Settings", enabling.pasteSettings);
    menu.addSeparator();
    menu.addItem (exportSelectedItem, "Export Selected Tracks", enabling.exportSelected);
    menu.addItem (showInFileManagerItem, "Show in File Manager", enabling.showInFileManager);
    return menu;
}

// A dismissed menu gives 0 and falls to default.
void TamberonTableTrackCustomComponent::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case copyToNewGroupItem:    copyToNewGroup(); break;
        case copySettingsItem:      copySettings(); break;
        case pasteSettingsItem:     pasteSettings(); break;
        case exportSelectedItem:    exportSelectedTracks(); break;
        case showInFileManagerItem: showInFileManager(); break;
        default: break;
    }
}

void TamberonTableTrackCustomComponent::copyToNewGroup()
{
    auto& workspace = owner.getWorkspace();
    auto source = workspace.getSelectedGroup();

    if (source == nullptr)
        return;

    const auto rows = TamberonListLogic::ascendingRows (owner.getTable().getSelectedRows());
    juce::Array<bool> selection;
    // One flag per track index: true only when the track's list row is among the selected rows.
    for (int index = 0; index < source->getNumberOfTracks(); ++index)
        selection.add (rows.contains (source->getFileBrowserIndexFromTrackIndex (index)));

    // The flagged tracks are copied only if the new group could be created.
    if (auto target = workspace.addEmptyGroup (true, true); target != nullptr)
        workspace.addTracksFromGroup (source, target, selection);
}

void TamberonTableTrackCustomComponent::copySettings()
{
    const auto track = getRowTrack();
    if (! track.has_value())
        return;

    // Only focus and fine are copied. Paste keeps the target track's own bypass.
    getClipboard().mainKnobCB = track->focus;
    getClipboard().fineKnobCB = track->fine;
}

void TamberonTableTrackCustomComponent::pasteSettings()
{
    auto& workspace = owner.getWorkspace();
    auto group = workspace.getSelectedGroup();
    const auto& clipboard = getClipboard();

    // An empty clipboard has focus -1, meaning nothing has been copied yet.
    if (group == nullptr || clipboard.isEmpty())
        return;

    const auto index = group->getTrackIndexFromFileBrowserIndex (row);
    const auto track = group->getTrackState (index);

    // Settings are pasted only onto a processed track.
    if (! track.has_value() || ! track->isProcessed())
        return;

    // Through the group, so that playback mixes the pasted values at once when the track plays; they
    // are saved with the group, so closing it asks.
    group->setTrackKnobs (index, clipboard.mainKnobCB, clipboard.fineKnobCB, track->bypass);

    // The group is selected again with the pasted track's index.
    workspace.selectGroup (group, index, true);

    // The remix of that one track runs on the workspace's thread pool.
    if (group != nullptr)
        group->requestRemix (workspace.getThreadPool(), index);
}

void TamberonTableTrackCustomComponent::exportSelectedTracks()
{
    auto group = owner.getWorkspace().getSelectedGroup();
    if (group == nullptr)
        return;

    // Read once, before any export runs.
    const auto selectedRows = owner.getTable().getSelectedRows();
    juce::Array<int> rowsToExport;

    for (int index = 0; index < group->getNumberOfTracks(); ++index)
    {
        const auto trackRow = group->getFileBrowserIndexFromTrackIndex (index);
        // Only processed tracks whose mapped row is selected are exported, in track order; a
        // negative mapped row is skipped.
        if (trackRow >= 0 && selectedRows.contains (trackRow) && group->isTrackProcessed (index))
            rowsToExport.add (trackRow);
    }

    // Each export may run modal windows; the owner list outlives them, this widget need not.
    auto& list = owner;
    for (auto trackRow : rowsToExport)
        list.propagateMessageExportTrack (trackRow);
}

void TamberonTableTrackCustomComponent::showInFileManager()
{
    // Acts only when selectionSpan gives 1 for the current selection.
    if (TamberonListLogic::selectionSpan (owner.getTable().getSelectedRows()) != 1)
        return;

    const auto track = getRowTrack();
    if (! track.has_value())
        return;

    // The file the track reads: its path taken as every path is.
    owner.getFileReveal().revealInFileManager (TamberonPaths::fileFromPath (track->filename), owner.getDialogs());
}
