#pragma once

#include <juce_core/juce_core.h>

/** Puts a change of a folder's entries on the disk: a file made, renamed, linked or removed there is
    otherwise only in the system's cache for a while, and a power loss can undo it, or undo it and keep
    a later change. What relies on such a change (a record of a file, the removal of that record) comes
    only after the folder was synced. */
namespace FolderSync
{
    /** Syncs the folder open as folderDescriptor: 0, or the system's error number. */
    int sync (int folderDescriptor);

    /** Opens the folder and syncs it: 0, or the system's error number. */
    int sync (const juce::File& folder);
}
