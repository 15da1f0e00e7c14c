#pragma once

#include "Model/Group.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What a drag of list rows carries: the rows selected when it began, the group they belong to and the
    list it began in. Wrapped in the drag's juce::var description, which holds a counted reference. */
class TamberonDragDetails : public juce::ReferenceCountedObject
{
public:
    TamberonDragDetails (const juce::SparseSet<int>& selectedRows, juce::WeakReference<Group> group,
                         juce::Component* table, bool trackRows)
        : rows (selectedRows), sourceGroup (group), sourceTable (table), rowsAreTracks (trackRows)
    {
    }

    ~TamberonDragDetails() override = default;

    /** The details carried by a drag description; null for any other description. */
    static TamberonDragDetails* fromDescription (const juce::var& description)
    {
        return dynamic_cast<TamberonDragDetails*> (description.getObject());
    }

    /** The source list's selected rows when the drag began. */
    juce::SparseSet<int> rows;
    /** The workspace's selected group when the drag began: for track rows, the group of the tracks. */
    juce::WeakReference<Group> sourceGroup;
    /** The list the drag began in; only compared, never called. */
    juce::Component* sourceTable = nullptr;
    /** True for rows of a track list, false for rows of a group list. */
    bool rowsAreTracks = false;

    JUCE_DECLARE_NON_COPYABLE (TamberonDragDetails)
};
