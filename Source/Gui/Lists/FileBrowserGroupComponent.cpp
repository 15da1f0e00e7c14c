/*
 * Keeps a table of rows in step with the workspace's open groups and paints the list's frame, row
 * images and drag markers. Selection flows both ways: refreshAll pushes the workspace's selected
 * group into the table without notification, and selectedRowsChanged pushes user selections back,
 * except while updateTableContent runs. During a drag, updateDragMarkers sets insertIndex,
 * hoverRow and showNewGroupHint, which paint and paintRowBackground read. itemDropped then either
 * reorders groups (rows from this list) or copies tracks into a group (rows from a track list),
 * and clearDropMarkers resets the markers.
 */
#include "Lists/FileBrowserGroupComponent.h"

#include "Lists/TamberonDragDetails.h"
#include "Lists/TamberonListLogic.h"
#include "Lists/TamberonTableGroupCustomComponent.h"
#include "Model/TamberonTbgHeader.h"
#include "Util/TamberonText.h"
#include "Widgets/TamberonContextMenus.h"
#include "Workspace/TamberonWorkspace.h"
#include "Util/TamberonPaths.h"

FileBrowserGroupComponent::FileBrowserGroupComponent (TamberonWorkspace& workspaceToUse,
                                                      juce::ApplicationCommandManager& commandManagerToUse)
    : workspace (workspaceToUse), commandManager (commandManagerToUse)
{
    // ImageCache returns an invalid image when a file can't be loaded, so paint and drawInsertHalf
    // check validity before drawing the background and the insert marker.
    images.background = loadImage ("./Resources/fileBrowser/fileBrowserTrackEmpty.png");
    images.selected = loadImage ("./Resources/fileBrowser/fileBrowserTrackSelected.png");
    images.normal = loadImage ("./Resources/fileBrowser/fileBrowserTrackNormal.png");
    images.top = loadImage ("./Resources/fileBrowser/fileBrowserTrackTop.png");
    images.bottom = loadImage ("./Resources/fileBrowser/fileBrowserTrackBottom.png");
    images.hover = loadImage ("./Resources/fileBrowser/fileBrowserTrackHover.png");
    images.insert = loadImage ("./Resources/fileBrowser/fileBrowserChannelInsert.png");

    // The table calls back into this object for its row count, row backgrounds and cell widgets;
    // the destructor detaches it again.
    table.setModel (this);
    // Only the vertical scroll bar is shown, and horizontal scrolling is not allowed.
    table.getViewport()->setScrollBarsShown (true, false, true, false);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::grey);
    table.setOutlineThickness (0);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // With no header, the single 135-pixel column exactly fills the 135-pixel-wide component set
    // below.
    table.setHeaderHeight (0);
    table.setRowHeight (rowHeight);
    // Clicks select one row only; multi-row selections come from setSelectedRows calls such as the
    // one in dropGroups.
    table.setMultipleSelectionEnabled (false);
    setColumn ("Groups", 135);
    addAndMakeVisible (table);

    setWantsKeyboardFocus (true);
    setSize (135, 371);

    // Clicks on the table's own area (below the rows) reach mouseDown; clicks on rows land on the
    // row widgets.
    table.addMouseListener (this, false);
}

// Detaching the model and the listener first stops the table from calling into this object while
// it is torn down.
FileBrowserGroupComponent::~FileBrowserGroupComponent()
{
    table.removeMouseListener (this);
    table.setModel (nullptr);
}

juce::Image FileBrowserGroupComponent::loadImage (const juce::String& relativePath)
{
    return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
}

void FileBrowserGroupComponent::setColumn (const juce::String& name, int width)
{
    // The one column gets ID 1 and equal minimum and maximum widths, and rowWidgetFor only makes
    // widgets for column 1.
    auto& header = table.getHeader();
    header.removeAllColumns();
    header.addColumn (name, 1, width, width, width, juce::TableHeaderComponent::notResizableOrSortable);
}

void FileBrowserGroupComponent::updateTableContent()
{
    // The flag is restored to its previous value when this scope ends, so nested calls leave it
    // set until the outermost one returns.
    const juce::ScopedValueSetter<bool> updating (updatingTable, true);
    table.updateContent();
}

TamberonDialogs& FileBrowserGroupComponent::getDialogs()
{
    return workspace.getDialogs();
}

//==============================================================================
void FileBrowserGroupComponent::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    // The background fill starts below the top image and runs into the bottom image's area;
    // drawing the bottom image afterwards covers that overlap.
    g.drawImageAt (images.top, 0, 0);

    if (images.background.isValid())
    {
        g.setTiledImageFill (images.background, 0, 0, 1.0f);
        g.fillRect (0, images.top.getHeight(), getWidth(), getHeight() - images.bottom.getHeight());
        g.setOpacity (1.0f);
    }

    g.drawImageAt (images.bottom, 0, getHeight() - images.bottom.getHeight());

    if (showNewGroupHint)
    {
        // The rectangle of the row one past the last: with 2 rows of 42 pixels it spans 84 to 126,
        // so the hint fills from 126 down to the component's bottom, and jmax keeps both top and
        // height from going negative.
        const auto pastLastRow = table.getRowPosition (getNumRows(), true);
        const auto top = juce::jmax (0, pastLastRow.getBottom());
        // Light text: the panels are dark.
        g.setColour (juce::Colour (0xffb2b2b2));
        g.setFont (juce::Font (12.0f));
        g.drawFittedText ("Dropping the files here will create a new Group",
                          juce::Rectangle<int> (0, top, table.getWidth(), juce::jmax (0, getHeight() - top)),
                          juce::Justification::centred, 10, 0.7f);
    }

    // An insertion after the last row has its upper half drawn by paintRowBackground in the last
    // row (insertIndex == row + 1); this draws the matching lower half below it.
    if (insertIndex >= 0 && insertIndex == getNumRows() && images.insert.isValid())
    {
        // The lower half of the marker just below the last row.
        const auto half = images.insert.getHeight() / 2;
        const auto y = table.getRowPosition (getNumRows(), true).getY();
        g.setOpacity (1.0f);
        g.drawImage (images.insert, 0, y, getWidth(), half,
                     0, images.insert.getHeight() - half, images.insert.getWidth(), half);
    }
}

void FileBrowserGroupComponent::resized()
{
    table.setBounds (getLocalBounds());
}

// A marker between rows k-1 and k is split in two: its upper half goes at the bottom of row k-1
// and its lower half at the top of row k. For a 10-pixel image in 42-pixel rows, half is 5: atTop
// draws source rows 5 to 9 at y 0, otherwise source rows 0 to 4 at y 37. For an odd 11-pixel
// image, the middle source row is drawn in neither half.
void FileBrowserGroupComponent::drawInsertHalf (juce::Graphics& g, int x, int width, int rowHeightInPixels,
                                                bool atTop) const
{
    if (! images.insert.isValid())
        return;

    const auto half = images.insert.getHeight() / 2;
    const auto y = atTop ? 0 : rowHeightInPixels - half;
    const auto sourceY = atTop ? images.insert.getHeight() - half : 0;
    g.setOpacity (1.0f);
    g.drawImage (images.insert, x, y, width, half, 0, sourceY, images.insert.getWidth(), half);
}

//==============================================================================
int FileBrowserGroupComponent::getNumRows()
{
    return workspace.getNumberOfGroups();
}

void FileBrowserGroupComponent::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected)
{
    // Every row that Delete would close is drawn selected; after each refresh the selected group is
    // the first of them.
    const auto& image = rowIsSelected ? images.selected
                      : row == hoverRow.load() ? images.hover
                      : images.normal;

    // The chosen image is stretched to the row's full size.
    g.setOpacity (1.0f);
    g.drawImage (image, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), juce::RectanglePlacement::stretchToFit);

    // insertIndex equal to row puts the marker above this row, and row + 1 puts it below.
    if (insertIndex == row)
        drawInsertHalf (g, insertMarkerX, width, height, true);
    else if (insertIndex == row + 1)
        drawInsertHalf (g, insertMarkerX, width, height, false);
}

juce::Component* FileBrowserGroupComponent::refreshComponentForCell (int row, int columnId, bool rowIsSelected,
                                                                     juce::Component* existing)
{
    // Rows outside the workspace's range get an empty reference, so the widget shows an empty
    // description.
    auto group = juce::isPositiveAndBelow (row, workspace.getNumberOfGroups()) ? workspace.getGroup (row)
                                                                               : juce::WeakReference<Group>();
    const auto description = group != nullptr ? group->getDescription() : juce::String();

    // A widget that already exists for this cell is reused, and only a missing or foreign one is
    // replaced.
    auto* widget = rowWidgetFor<TamberonTableGroupCustomComponent> (columnId, existing, [&]
    {
        return new TamberonTableGroupCustomComponent (*this, description);
    });

    if (widget == nullptr)
        return nullptr;

    // A reused widget may have shown another row before, so every field is set again on each
    // refresh.
    widget->description = description;
    widget->selected = rowIsSelected;
    widget->row = row;
    widget->repaint();
    return widget;
}

int FileBrowserGroupComponent::getColumnAutoSizeWidth (int)
{
    // Matches the fixed column width set in the constructor.
    return 135;
}

void FileBrowserGroupComponent::refreshAll()
{
    // The table's row count must match the workspace before a row is selected, and selection
    // changes the table makes here are kept from the workspace.
    updateTableContent();

    // The selected group's row is always drawn selected; while a question about a group is open, the
    // workspace shows that group as the selected one, so that the user sees which group it means.
    showSelectedRow (workspace.getSelectedGroupIndex(), workspace.getSelectedGroup(), false);

    repaint();
    table.repaint();
}

void FileBrowserGroupComponent::showSelectedRow (int row, juce::WeakReference<Group> of, bool always)
{
    // The selection is replaced when forced, when it is empty, or when it starts at another row;
    // dontSendNotification keeps selectedRowsChanged from firing.
    const auto nothingSelected = table.getNumSelectedRows() == 0;

    if (always || nothingSelected || table.getSelectedRow (0) != row)
        table.setSelectedRows (TamberonListLogic::onlyRow (row), juce::dontSendNotification);

    // Comparing the group as well as the row makes a different group now shown at the same index
    // scroll into view too; a refresh that changes neither leaves the scroll position alone.
    if (of.get() != scrolledToGroup.get() || row != scrolledToRow)
    {
        if (row >= 0)
            table.scrollToEnsureRowIsOnscreen (row);

        scrolledToGroup = of;
        scrolledToRow = row;
    }
}

void FileBrowserGroupComponent::setSelectedRow (int row, juce::NotificationType notification)
{
    // With no selected group in the workspace, the table's selection is left as it is.
    if (workspace.getSelectedGroup() == nullptr)
        return;

    table.setSelectedRows (TamberonListLogic::onlyRow (row), notification);
}

void FileBrowserGroupComponent::selectedRowsChanged (int)
{
    // Empty selections and the table's own changes during updateTableContent do not reach the
    // workspace.
    if (updatingTable || table.getNumSelectedRows() == 0)
        return;

    // A selection extended around the selected group leaves it playing; another first row becomes the
    // selected group and the transport's source.
    const auto first = table.getSelectedRow (0);
    workspace.selectGroup (first, first == workspace.getSelectedGroupIndex());
}

void FileBrowserGroupComponent::deleteKeyPressed (int)
{
    // Closing asks to save each unsaved group, as the close button does; "Cancel" stops here, so one
    // key press never throws away a group's unsaved work.
    const auto rows = TamberonListLogic::ascendingRows (table.getSelectedRows());

    if (rows.isEmpty())
        return;

    // Groups are removed from the highest row down, so lower rows keep their indices; for rows {1,
    // 3}, row 3 goes first, and if it is not removed, row 1 stays as well.
    for (int i = rows.size(); --i >= 0;)
        if (! workspace.checkAndremoveGroup (rows[i], false))
            break;

    // sendNotification passes the new row through selectedRowsChanged to the workspace, and
    // refreshAll then redraws the rows from the workspace's state.
    const auto row = TamberonListLogic::rowAfterDeletion (rows.getFirst(), workspace.getNumberOfGroups());
    setSelectedRow (row, juce::sendNotification);
    refreshAll();
}

void FileBrowserGroupComponent::propagateMessageRenameTrack (int row, const juce::String& newDescription)
{
    if (! juce::isPositiveAndBelow (row, workspace.getNumberOfGroups()))
        return;

    if (auto group = workspace.getGroup (row); group != nullptr)
    {
        // A typed description is saved as UTF-8 within what a group file holds for it; a longer one
        // is cut at a character's end, and the user told so.
        const auto kept = TamberonText::asStored (newDescription, (size_t) TbgFormat::maxStringBytes);

        // Storing the same text again does not mark the group as needing a flush.
        if (group->getDescription() != kept)
        {
            group->setDescription (kept);
            group->setNeedsFlush (true);   // the description is saved with the group
        }

        // The warning depends only on whether the text had to be cut, even when the stored
        // description was already the shortened one.
        if (kept != newDescription)
            workspace.getDialogs().showMessage ("Warning", "The description was shortened to the "
                                                               + juce::String (TbgFormat::maxStringBytes)
                                                               + " bytes that a group file holds for it.");
    }
}

//==============================================================================
void FileBrowserGroupComponent::mouseDown (const juce::MouseEvent& event)
{
    // Only right clicks on the empty area are handled; the table forwards clicks on its own area
    // but not on the row widgets.
    if (! event.mods.isRightButtonDown())
        return;

    // The menu answers asynchronously, so the component may be gone by then; a dismissed menu
    // gives 0, which matches no item.
    juce::Component::SafePointer<FileBrowserGroupComponent> safeThis (this);
    createEmptyAreaMenu().showMenuAsync (TamberonContextMenus::besidePointer (*this, event.getScreenPosition()),
                                         [safeThis] (int result)
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->emptyAreaMenuItemChosen (result);
                                         });
}

void FileBrowserGroupComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // true asks the command manager to invoke the command asynchronously.
    commandManager.invokeDirectly (newGroupCommand, true);
}

juce::PopupMenu FileBrowserGroupComponent::createEmptyAreaMenu()
{
    juce::PopupMenu menu;
    // menuLook is a member, so the look outlives the menu while this component exists; item IDs 1
    // and 2 are decoded in emptyAreaMenuItemChosen.
    menu.setLookAndFeel (&menuLook);
    menu.addItem (1, "New Group");
    menu.addItem (2, "Open Group");
    return menu;
}

void FileBrowserGroupComponent::emptyAreaMenuItemChosen (int itemId)
{
    if (itemId == 1)
        commandManager.invokeDirectly (newGroupCommand, true);
    else if (itemId == 2)
        commandManager.invokeDirectly (openGroupCommand, true);
}

//==============================================================================
void FileBrowserGroupComponent::startDraggingSelectedRows (juce::Component* rowWidget)
{
    const auto rows = table.getSelectedRows();

    // Nothing starts without a selection or while another drag is already running.
    if (rows.isEmpty() || isDragAndDropActive())
        return;

    // The details travel as the drag's description, and targets read them back through
    // TamberonDragDetails::fromDescription.
    auto* details = new TamberonDragDetails (rows, workspace.getSelectedGroup(), this, listsTracks());
    const juce::var description (details);

    int x = 0, y = 0;
    // The snapshot's x and y outputs are not used: the image is placed at offset (0, 0) from the
    // mouse, and dragging to other windows is allowed.
    auto image = table.createSnapshotOfRows (rows, x, y);
    const juce::Point<int> offset (0, 0);
    startDragging (description, rowWidget, image, true, &offset);
}

bool FileBrowserGroupComponent::isInterestedInDragSource (const SourceDetails& details)
{
    // Group rows are taken only by the list they come from; track rows by the track list they come
    // from (reordering) or by a group list (copying).
    auto* payload = TamberonDragDetails::fromDescription (details.description);

    if (payload == nullptr)
        return false;

    // For example, group rows dragged from another group list have rowsAreTracks false and a
    // different sourceTable, so this list refuses them.
    if (listsTracks())
        return payload->rowsAreTracks && payload->sourceTable == this;

    return payload->rowsAreTracks || payload->sourceTable == this;
}

void FileBrowserGroupComponent::updateDragMarkers (const SourceDetails& details)
{
    auto* payload = TamberonDragDetails::fromDescription (details.description);

    if (payload == nullptr)
        return;

    const auto position = details.localPosition;

    // Rows from this list get an insertion point from the scroll position and the mouse's y, and
    // the list scrolls to keep that point visible.
    if (payload->sourceTable == this)
    {
        const auto rows = getNumRows();
        insertIndex = TamberonListLogic::insertIndexForDrag (rows, getHeight(), table.getVerticalPosition(), position.y);
        table.scrollToEnsureRowIsOnscreen (insertIndex);
        showNewGroupHint = false;
    }
    else
    {
        // x is clamped into the table's width so that a pointer at the edge still finds its row; a
        // result of -1 (below the rows) turns on the new-group hint.
        const auto local = table.getLocalPoint (this, position);
        hoverRow = table.getRowContainingPosition (juce::jlimit (0, juce::jmax (0, table.getWidth() - 1), local.x), local.y);
        showNewGroupHint = hoverRow.load() == -1;
    }
}

void FileBrowserGroupComponent::itemDragMove (const SourceDetails& details)
{
    updateDragMarkers (details);
    repaint();
    table.repaint();
}

void FileBrowserGroupComponent::itemDragExit (const SourceDetails&)
{
    insertIndex = -1;
    showNewGroupHint = false;
    repaint();
    table.repaint();
}

void FileBrowserGroupComponent::clearDropMarkers()
{
    insertIndex = -1;
    showNewGroupHint = false;
    // A drop may have changed the rows, so the table is brought up to date as well.
    updateTableContent();
    repaint();
    table.repaint();
}

void FileBrowserGroupComponent::itemDropped (const SourceDetails& details)
{
    auto* payload = TamberonDragDetails::fromDescription (details.description);

    // A refused payload still clears any markers left by the drag moves.
    if (payload == nullptr || payload->rows.isEmpty() || ! isInterestedInDragSource (details))
    {
        clearDropMarkers();
        return;
    }

    // Keep the payload alive for the whole drop: the copies below run modal workers.
    const juce::var keep (details.description);
    const auto rows = TamberonListLogic::ascendingRows (payload->rows);

    if (payload->sourceTable == this)
        dropGroups (rows);
    else
        dropTracks (*payload, rows);
}

void FileBrowserGroupComponent::dropGroups (const juce::Array<int>& rows)
{
    const auto count = workspace.getNumberOfGroups();
    int firstNewRow = 0;
    // With no insertion marker, the groups move to the end.
    const auto order = TamberonListLogic::orderAfterDrop (count, rows, insertIndex < 0 ? count : insertIndex, firstNewRow);

    // The selected index moves with the selected group, so the highlight, the transport and the
    // commands keep acting on the same group.
    workspace.reorderGroups (order);

    // Only rows that exist are counted: with 4 groups and dragged rows {0, 1, 7}, draggedCount is
    // 2 and the new selection covers firstNewRow and the row after it.
    int draggedCount = 0;
    for (auto r : rows)
        if (juce::isPositiveAndBelow (r, count))
            ++draggedCount;

    juce::SparseSet<int> moved;
    moved.addRange ({ firstNewRow, firstNewRow + draggedCount });
    table.setSelectedRows (moved, juce::dontSendNotification);
    clearDropMarkers();
}

void FileBrowserGroupComponent::dropTracks (const TamberonDragDetails& details, const juce::Array<int>& rows)
{
    juce::WeakReference<Group> target;
    // A hovered group row receives the copies, and -1 (below the rows) creates a new group; any
    // other value leaves the target empty, and nothing is copied.
    const auto row = hoverRow.load();

    if (juce::isPositiveAndBelow (row, workspace.getNumberOfGroups()))
        target = workspace.getGroup (row);

    if (row == -1)
    {
        target = workspace.addEmptyGroup (true, true);
        insertIndex = -1;
        showNewGroupHint = false;
    }

    auto source = details.sourceGroup;

    // The weak references are empty when the source or target group has been closed since the drag
    // began.
    if (source == nullptr || target == nullptr)
    {
        insertIndex = -1;
        showNewGroupHint = false;
        repaint();
        return;
    }

    // Dragged rows are track-list rows, so each source track is matched through its file-browser
    // index rather than its track index.
    juce::Array<bool> selection;
    for (int index = 0; index < source->getNumberOfTracks(); ++index)
        selection.add (rows.contains (source->getFileBrowserIndexFromTrackIndex (index)));

    workspace.addTracksFromGroup (source, target, selection);
    clearDropMarkers();
}
