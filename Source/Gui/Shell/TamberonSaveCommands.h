#pragma once

#include "Workspace/TamberonWorkspace.h"

/** Saving the selected group: back to the group file it belongs to ("Save Group"), under a new name
    ("Save Group as..."), and every group in turn ("Save All Groups").

    The file work is done by the workspace's compaction and the save workers; these operations decide
    which of them runs, stop the transport first, detach the group from the transport while its file is
    moved, and examine every result: a save that fails shows one "Warning" alert, leaves the group on
    its old file still marked as unsaved, and the recent-files list and the remembered folder change
    only after a success. Everything reaches the user through the workspace's dialogs. */
class TamberonSaveCommands
{
public:
    explicit TamberonSaveCommands (TamberonWorkspace& workspace) : workspace (workspace) {}

    /** What saving in place came to. */
    enum class Outcome
    {
        saved,       // the group's file holds the group
        failed,      // the save was tried and did not complete (or was cancelled); the group is unchanged
        needsName    // no selected group, or a group without a file of its own to go back to
    };

    /** Saves the selected group back to its own file, or moves its scratch file over the group file it
        stands for. */
    Outcome saveSelectedInPlace();

    /** True when the selected group was saved in place; false when there is nothing to save in place
        or the save failed. */
    bool internalSaveSelectedProject()   { return saveSelectedInPlace() == Outcome::saved; }

    /** Asks for a group file and saves the selected group there; true when it was saved. */
    bool internalSaveAsSelectedProject();

    /** "Save Group": in place, or under a new name when the group has no file of its own. */
    bool saveGroup();

    /** "Save All Groups": selects each group in turn and saves it as saveGroup does; the last group
        stays selected. */
    void saveAllGroups();

private:
    /** Saves the group from its current file to destination with the save-as worker, the group
        detached from the transport meanwhile; false (with a "Warning" unless cancelled) when the group
        does not end up on destination. */
    bool moveGroupFile (juce::WeakReference<Group> group, const juce::File& destination);
    /** Asks for the file to save to: adds ".tbg", refuses another open group's file or a folder, asks
        before replacing a file. A default File when cancelled or refused. */
    juce::File chooseDestination (const Group& group);
    void showWarning (const juce::String& message);

    TamberonWorkspace& workspace;
};
