#pragma once

#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Model/Group.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class TamberonWorkspace;
class TamberonDialogs;

/** The group list of the main window: one row per open group, in the workspace's order, each row a
    TamberonTableGroupCustomComponent. The row of the workspace's selected group is highlighted;
    selecting a row selects its group; Delete closes the selected groups through their save prompts; the
    empty area below the rows offers "New Group" and "Open Group". Group rows dragged within the list
    reorder the groups, track rows dragged over from the track list are copied into the group under the
    mouse or, below the rows, into a new group.

    The track list derives from this class and keeps the frame, the markers, the empty area's mouse
    handling and the drag-move handling. */
class FileBrowserGroupComponent : public juce::Component,
                                  public juce::TableListBoxModel,
                                  public juce::DragAndDropContainer,
                                  public juce::DragAndDropTarget
{
public:
    /** Commands of the main component that the empty area invokes. */
    enum CommandIds
    {
        newGroupCommand = 16,
        openGroupCommand = 17
    };

    FileBrowserGroupComponent (TamberonWorkspace& workspace, juce::ApplicationCommandManager& commandManager);
    ~FileBrowserGroupComponent() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    /** The list's row image (selected, under the mouse or normal) and the insert marker's halves. */
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool rowIsSelected,
                                              juce::Component* existingComponent) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void selectedRowsChanged (int lastRowSelected) override;
    /** Brings the rows up to date with the workspace (called after every workspace change). */
    virtual void refreshAll();
    void deleteKeyPressed (int lastRowSelected) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    //==============================================================================
    /** When the workspace has a selected group, the table's selection becomes row alone. */
    void setSelectedRow (int row, juce::NotificationType notification);
    /** Gives the group of row a new description (nothing when the row or its group is gone). */
    void propagateMessageRenameTrack (int row, const juce::String& newDescription);

    /** The menu of the empty area below the rows, and what its items do. */
    juce::PopupMenu createEmptyAreaMenu();
    void emptyAreaMenuItemChosen (int itemId);

    /** Starts dragging the table's selected rows from a row widget. */
    void startDraggingSelectedRows (juce::Component* rowWidget);
    /** True for the track list. */
    virtual bool listsTracks() const noexcept       { return false; }

    TamberonWorkspace& getWorkspace() noexcept      { return workspace; }
    TamberonDialogs& getDialogs();
    juce::TableListBox& getTable() noexcept         { return table; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    /** The look of the lists' context menus. */
    juce::LookAndFeel& getMenuLook() noexcept       { return menuLook; }

    /** Rows whose ranges the hint text and the insert marker use: the number of rows times 42. */
    static constexpr int rowHeight = 42;

    //==============================================================================
    /** The row under the mouse, -1 for none. */
    std::atomic<int> hoverRow { -1 };
    /** True while tracks from the track list are dragged over the area below the rows. */
    bool showNewGroupHint = false;
    /** The row that Shift ranges start from; -1 until a row is clicked (the selected row counts then). */
    int anchorRow = -1;
    juce::TableListBox table;

protected:
    struct Images
    {
        juce::Image background, selected, normal, top, bottom, hover, insert;
    };

    static juce::Image loadImage (const juce::String& relativePath);
    /** The table's updateContent, during which the selection changes that the table makes itself (it
        drops selected rows that no longer exist) reach neither the workspace nor the transport. */
    void updateTableContent();
    /** True while the list brings the table up to date: selectedRowsChanged then ignores the change. */
    bool isUpdatingTable() const noexcept           { return updatingTable; }
    void setColumn (const juce::String& name, int width);
    /** Draws the lower (atTop) or upper half of the insert marker into a row-sized area. */
    void drawInsertHalf (juce::Graphics& g, int x, int width, int rowHeightInPixels, bool atTop) const;

    /** The table's widget for a cell of the one column: the existing widget when it is a RowWidget,
        else a new one from make(); for any other column none (the existing widget is deleted). */
    template <typename RowWidget, typename MakeWidget>
    static RowWidget* rowWidgetFor (int columnId, juce::Component* existing, MakeWidget&& make)
    {
        if (columnId != 1)
        {
            delete existing;
            return nullptr;
        }

        if (auto* widget = dynamic_cast<RowWidget*> (existing))
            return widget;

        delete existing;
        return make();
    }
    /** Draws row as the selected one, the first of the table's selected rows (a selection that starts
        there already is kept, unless always), and scrolls it into view whenever the selection moved
        to another row or group (of: the group the row belongs to or shows) since the last time; a
        refresh that moves nothing leaves the list where the user scrolled it. */
    void showSelectedRow (int row, juce::WeakReference<Group> of, bool always);
    /** The insertion row, the hover row and the hint of a drag at this position. */
    void updateDragMarkers (const SourceDetails& details);
    void clearDropMarkers();

    TamberonWorkspace& workspace;
    juce::ApplicationCommandManager& commandManager;
    Images images;
    /** Where the insert marker starts in a row. */
    int insertMarkerX = 3;
    TamberonLookAndFeel_WindowsMenuBar menuLook;
    /** The group and row last scrolled into view. */
    juce::WeakReference<Group> scrolledToGroup;
    int scrolledToRow = -1;

public:
    /** The insertion row of a reordering drag over the list, -1 when there is none. */
    int insertIndex = -1;

private:
    bool updatingTable = false;

    void dropGroups (const juce::Array<int>& rows);
    void dropTracks (const class TamberonDragDetails& details, const juce::Array<int>& rows);

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileBrowserGroupComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserGroupComponent)
};
