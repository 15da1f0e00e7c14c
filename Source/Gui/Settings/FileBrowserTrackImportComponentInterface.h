#pragma once

#include <juce_core/juce_core.h>

/** What a row of the track picker asks of the picker: the selection flags and their toggling. */
class FileBrowserTrackImportComponentInterface
{
public:
    virtual ~FileBrowserTrackImportComponentInterface() = default;

    /** One flag per track of the source group, by track index. */
    virtual juce::Array<bool> getSelection() const = 0;
    /** Inverts the flag of the track shown in this row. */
    virtual void toggleSelection (int row) = 0;
};
