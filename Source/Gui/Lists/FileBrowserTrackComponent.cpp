/*
 * Drives the track list: each table query goes through the workspace's selected group, mapping the
 * list's row numbers to the group's track indices with getTrackIndexFromFileBrowserIndex and back
 * with getFileBrowserIndexFromTrackIndex. Row widgets are built or reused in
 * refreshComponentForCell and filled from the track's state, and their combos report drum-type
 * changes back here through comboBoxChanged. Selection flows both ways: a row the user selects
 * selects its track in the workspace, and showSelectedTrack puts the group's playback track back
 * on the table. Deletion and drops first collect the affected tracks by weak reference, because
 * track indices and rows shift while tracks are removed or moved.
 */
#include "Lists/FileBrowserTrackComponent.h"

#include "Lists/TamberonDragDetails.h"
#include "Lists/TamberonListLogic.h"
#include "Lists/TamberonTableTrackCustomComponent.h"
#include "Util/TamberonFileNames.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Workers/TamberonExportReport.h"
#include "Workers/TamberonWorkspaceThreads.h"
#include "Workspace/TamberonDialogs.h"
#include "Workspace/TamberonWorkspace.h"

FileBrowserTrackComponent::FileBrowserTrackComponent (TamberonWorkspace& workspaceToUse,
                                                      juce::ApplicationCommandManager& commandManagerToUse)
    : FileBrowserGroupComponent (workspaceToUse, commandManagerToUse)
{
    images.background = loadImage ("./Resources/fileBrowser/fileBrowserChannelEmpty.png");
    images.selected = loadImage ("./Resources/fileBrowser/fileBrowserChannelSelected.png");
    images.normal = loadImage ("./Resources/fileBrowser/fileBrowserChannelNormal.png");
    images.top = loadImage ("./Resources/fileBrowser/fileBrowserChannelTop.png");
    images.bottom = loadImage ("./Resources/fileBrowser/fileBrowserChannelBottom.png");
    images.hover = loadImage ("./Resources/fileBrowser/fileBrowserChannelHover.png");

    insertMarkerX = 0;
    // The single column, getColumnAutoSizeWidth and the component all use the width 285, so the
    // one column fills the list; a zero header height hides the header.
    setColumn ("Tracks", 285);
    table.setHeaderHeight (0);
    table.setRowHeight (rowHeight);
    setSize (285, 371);
    // Fills the table at construction so the selected group's tracks show before any refresh is
    // asked for.
    updateTableContent();
}

FileBrowserTrackComponent::~FileBrowserTrackComponent()
{
    // The row widgets listen to their combos with this list; they go before it does.
    table.setModel (nullptr);
}

//==============================================================================
int FileBrowserTrackComponent::getNumRows()
{
    // With no group selected the list is empty; rows count only the viewable tracks, so row
    // numbers can differ from track indices and every lookup goes through the group's mapping.
    auto group = workspace.getSelectedGroup();
    return group != nullptr ? group->getNumberOfViewableTracks() : 0;
}

int FileBrowserTrackComponent::rowToChannelIndex (int row) const
{
    auto group = workspace.getSelectedGroup();
    // -1 when no group is selected; for any other row the group's mapping decides the result.
    return group != nullptr ? group->getTrackIndexFromFileBrowserIndex (row) : -1;
}

bool FileBrowserTrackComponent::isTrackProcessed (int row) const
{
    auto group = workspace.getSelectedGroup();

    if (group == nullptr)
        return false;

    // The row is mapped to its track index first, since the group's analysis state is kept per
    // track index, not per row.
    return group->isTrackProcessed (group->getTrackIndexFromFileBrowserIndex (row));
}

int FileBrowserTrackComponent::getColumnAutoSizeWidth (int)
{
    // Matches the fixed list width set in the constructor.
    return 285;
}

juce::Component* FileBrowserTrackComponent::refreshComponentForCell (int row, int columnId, bool rowIsSelected,
                                                                     juce::Component* existing)
{
    // index is -1 without a group; it is only used below when a group exists.
    const auto index = rowToChannelIndex (row);
    auto group = workspace.getSelectedGroup();

    auto* widget = rowWidgetFor<TamberonTableTrackCustomComponent> (columnId, existing, [&]
    {
        // The file name is given only when a widget is built; reused widgets get their content
        // through updateData below.
        return new TamberonTableTrackCustomComponent (*this, group != nullptr ? group->getFilenameForTrack (index)
                                                                              : juce::String());
    });

    // No widget for this column leaves the cell empty.
    if (widget == nullptr)
        return nullptr;

    if (group == nullptr)
    {
        // With no group the widget is emptied (no name, drum type other) so a reused widget shows
        // nothing of an earlier track.
        widget->updateData ({}, row, DrumType::other, rowIsSelected);
    }
    else if (const auto track = group->getTrackState (index))
    {
        // The shown name gets a channel suffix from the header's source channel count and this
        // track's channel; when the group has no state for the index, the widget is returned with
        // its earlier content.
        const auto displayName = TamberonFileNames::withChannelSuffix (track->filename,
                                                                      track->header.sourceChannels,
                                                                      track->header.channel);
        widget->updateData (displayName, row, track->getDrumType(), rowIsSelected);
    }

    return widget;
}

void FileBrowserTrackComponent::refreshAll()
{
    // Rows are brought up to date before the selection is restored, so showSelectedRow works on
    // the current row count.
    updateTableContent();
    // false leaves the selection as it is when its first row is already the track's row.
    showSelectedTrack (false);
    repaint();
    table.repaint();
}

void FileBrowserTrackComponent::showSelectedTrack (bool always)
{
    auto group = workspace.getSelectedGroup();

    if (group == nullptr)
        return;

    // The group is passed along so showSelectedRow can tell when another group is shown and
    // scroll.
    showSelectedRow (group->getFileBrowserIndexFromTrackIndex (group->getPlaybackTrack()), group, always);
}

void FileBrowserTrackComponent::selectedRowsChanged (int)
{
    auto group = workspace.getSelectedGroup();

    // The table's own trimming while the rows are brought up to date (another group with fewer rows
    // is shown) selects nothing: each group keeps its selected track.
    if (group == nullptr || isUpdatingTable())
        return;

    // With several rows selected, only the first one's track becomes the group's selected track.
    if (table.getNumSelectedRows() > 0)
        workspace.selectGroup (group, rowToChannelIndex (table.getSelectedRow (0)), false);
    else
        showSelectedTrack (true);   // a track is always selected: its row shows selected again
}

void FileBrowserTrackComponent::deleteKeyPressed (int)
{
    auto group = workspace.getSelectedGroup();

    if (group == nullptr)
        return;

    // The chosen tracks by identity: the list may change while the question is open (the audio thread
    // applies waiting deletions), and only these tracks go.
    juce::Array<juce::WeakReference<Track>> chosen;
    // Rows are read in ascending order and turned into tracks before the question opens; a row
    // with no track at its index is skipped.
    for (auto row : TamberonListLogic::ascendingRows (table.getSelectedRows()))
        if (auto track = group->getTrackAtIndex (group->getTrackIndexFromFileBrowserIndex (row)); track != nullptr)
            chosen.add (track);

    if (chosen.isEmpty())
        return;

    // The next save compacts deleted tracks, and their analysis, out of the group file: one key press
    // does not do that unasked.
    if (getDialogs().ask ("Warning", "Remove " + juce::String (chosen.size()) + " track(s) from the group?",
                          TamberonDialogs::standardButtons ({ "Remove", "Cancel" })) != 1)
        return;

    // If another group was selected while the question was open, nothing is removed.
    if (group == nullptr || workspace.getSelectedGroup() != group)
        return;

    // Each chosen track's index is looked up again now; a track gone meanwhile gives a negative
    // index and drops out.
    juce::Array<int> indices;
    for (const auto& track : chosen)
        if (auto index = group->getTrackIndex (track); index >= 0)
            indices.add (index);

    // Ascending, so the removal below can run from the highest index down.
    indices.sort();

    if (indices.isEmpty())
        return;

    // The first removed track's row is kept as the row to select; it is taken before removal, so
    // afterwards it holds the next remaining track. Example: removing rows 2 and 3 of 6 leaves 4
    // rows and row 2 selected.
    auto rowToSelect = group->getFileBrowserIndexFromTrackIndex (indices.getFirst());
    // A track with no row falls back to the last row; rowAfterDeletion then clamps it to the rows
    // that remain.
    if (rowToSelect < 0)
        rowToSelect = getNumRows() - 1;

    const auto groupIndex = workspace.getSelectedGroupIndex();
    // Removal runs from the highest index down, so the lower indices still to be removed stay
    // valid even if a removal shifts the tracks after it.
    for (int i = indices.size(); --i >= 0;)
        workspace.removeTrackFromGroup (indices[i], groupIndex);

    updateTableContent();
    // With a notification, so the group's selected track follows the new row; -1 when no rows
    // remain.
    setSelectedRow (TamberonListLogic::rowAfterDeletion (rowToSelect, getNumRows()), juce::sendNotification);
}

void FileBrowserTrackComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto group = workspace.getSelectedGroup();
    // Only a FileBrowserComboBox carries the row it belongs to; any other combo is ignored.
    auto* combo = dynamic_cast<FileBrowserComboBox*> (comboBox);

    if (group == nullptr || combo == nullptr)
        return;

    // The combo's row is a list row, so it is mapped to a track index before the drum type is
    // stored.
    group->setDrumTypeForTrack (group->getTrackIndexFromFileBrowserIndex (combo->row),
                                combo->getSelectedIdToDrumType());
}

//==============================================================================
void FileBrowserTrackComponent::itemDropped (const SourceDetails& details)
{
    // Null for a drag that does not carry TamberonDragDetails, which ends the drop below.
    auto* payload = TamberonDragDetails::fromDescription (details.description);
    // The drag's sourceGroup must be the group shown now: rows dragged while another group was
    // selected would name other tracks.
    auto group = workspace.getSelectedGroup();

    // Only rows of this list are taken: group rows or anything else leave the tracks as they are.
    if (payload == nullptr || payload->rows.isEmpty() || group == nullptr || ! isInterestedInDragSource (details)
        || payload->sourceGroup.get() != group.get())
    {
        // Every exit clears the insertion markers drawn during the drag.
        clearDropMarkers();
        return;
    }

    // Taken in ascending order, so the moved tracks keep their relative order.
    const auto rows = TamberonListLogic::ascendingRows (payload->rows);

    // Tracks are held by weak reference before any move, because each move changes the rows of
    // other tracks.
    juce::Array<juce::WeakReference<Track>> tracks;
    for (auto row : rows)
        tracks.add (group->getTrackAtIndex (group->getTrackIndexFromFileBrowserIndex (row)));

    // A negative insertIndex drops after the last row.
    auto insertAt = insertIndex < 0 ? getNumRows() : insertIndex;
    juce::WeakReference<Track> firstMoved;

    for (auto& track : tracks)
    {
        if (track == nullptr)
            continue;

        // Each track's row is looked up afresh, since earlier moves may have shifted it.
        const auto currentRow = group->getFileBrowserIndexFromTrackIndex (group->getTrackIndex (track));
        // Each moved track goes just after the previous one: the position insertTrackAtIndex
        // returns, plus one, is the next target. Example: rows 1 and 3 dropped at 0 end as rows 0
        // and 1.
        insertAt = group->insertTrackAtIndex (currentRow, insertAt) + 1;

        // The first track moved, lowest in the dragged order, marks where the moved block starts.
        if (firstMoved == nullptr)
            firstMoved = track;
    }

    // The moved rows stand together from the first moved track's row on.
    if (firstMoved != nullptr)
    {
        // Read after all moves; the selection covers as many rows as were dragged, cut at the
        // list's end. Example: first row 4, 3 rows dragged, 6 rows in the list: rows 4 and 5.
        const auto firstRow = group->getFileBrowserIndexFromTrackIndex (group->getTrackIndex (firstMoved));
        juce::SparseSet<int> moved;
        moved.addRange ({ firstRow, juce::jmin (getNumRows(), firstRow + rows.size()) });
        // Without a notification, so the group's selected track is not changed by this selection.
        table.setSelectedRows (moved, juce::dontSendNotification);
    }

    clearDropMarkers();
}

//==============================================================================
void FileBrowserTrackComponent::propagateMessageExportTrack (int row)
{
    auto group = workspace.getSelectedGroup();

    // An export needs both the group and the row's track analysed; otherwise nothing happens.
    if (group == nullptr || ! group->isGroupProcessed())
        return;

    const auto index = group->getTrackIndexFromFileBrowserIndex (row);
    const auto track = group->getTrackState (index);

    if (! track.has_value() || ! track->isProcessed())
        return;

    auto& dialogs = getDialogs();
    const auto lastFolder = workspace.getLastExportFolder();
    // The folder question starts at the last export folder, else the group's folder; a start path
    // that is not absolute gives the dialog no start folder.
    const auto start = lastFolder.isNotEmpty() ? lastFolder : workspace.getSelectedGroupFolder();

    juce::File folder;

    if (TamberonRuntimeProperties::getInstance().askForExportFolder)
    {
        folder = dialogs.chooseFolder ("Choose a directory to export your audio - "
                                           + TamberonFileNames::nameOf (track->filename),
                                       juce::File::isAbsolutePath (start) ? juce::File (start) : juce::File());

        // An empty File from the folder question ends the export.
        if (folder == juce::File())
            return;
    }
    else
    {
        // Without the question, exports go into the selected group's folder.
        folder = juce::File (workspace.getSelectedGroupFolder());
    }

    // A folder whose name ends in ".wav" or ".aiff" is a folder like any other: the worker names the
    // exported file itself.
    ExportTrackThread worker (folder, group, index);

    // The worker is built first so its job can be checked for files that already exist; declining
    // ends the export before anything runs.
    if (! TamberonExportReport::confirmOverwrite (dialogs, worker.getJob()))
        return;

    // When runWorker returns false, the worker's target files are removed.
    if (! dialogs.runWorker (worker))
        worker.removeTargetFiles();

    // The folder is remembered even after a failed run, so the next folder question starts there.
    workspace.setLastExportFolder (folder.getFullPathName().unquoted());

    // Problems found in the worker's result are reported together in one warning after the run.
    if (group != nullptr)
        if (const auto problems = TamberonExportReport::describeProblems (worker.getResult(), group, folder); problems.isNotEmpty())
            dialogs.showMessage ("Warning", problems);
}
