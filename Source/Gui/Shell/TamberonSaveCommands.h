#pragma once

#include "Workspace/TamberonWorkspace.h"

/** Saving the selected group: back to the group file it belongs to ("Save Group"), under a new name
    ("Save Group as..."), and every group in turn ("Save All Groups").

    The saving itself is the workspace's (the close prompt's "Yes" saves the same way): it stops the
    transport first, detaches the group from the transport while its file is moved, and examines every
    result. A save that fails shows one "Warning" alert, leaves the group on its old file still marked
    as unsaved, and the recent-files list and the remembered folder change only after a success. */
class TamberonSaveCommands
{
public:
    explicit TamberonSaveCommands (TamberonWorkspace& workspace) : workspace (workspace) {}

    using Outcome = TamberonWorkspace::SaveOutcome;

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
    static juce::String chooserTitle (const Group& group);

    TamberonWorkspace& workspace;
};
