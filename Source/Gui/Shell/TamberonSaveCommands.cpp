/*
 * Saving commands that act on the workspace's selected group. Each one reads the selection as a
 * weak reference and hands it to the workspace, which does the saving.
 */
#include "Shell/TamberonSaveCommands.h"

juce::String TamberonSaveCommands::chooserTitle (const Group& group)
{
    return "Choose a file to save... (" + group.getDescription() + ")";
}

TamberonSaveCommands::Outcome TamberonSaveCommands::saveSelectedInPlace()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();
    return workspace.saveGroupInPlace (group);
}

bool TamberonSaveCommands::internalSaveAsSelectedProject()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();
    return group != nullptr && workspace.saveGroupAs (group, chooserTitle (*group));
}

bool TamberonSaveCommands::saveGroup()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();
    return group != nullptr && workspace.saveGroup (group, chooserTitle (*group));
}

void TamberonSaveCommands::saveAllGroups()
{
    for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
    {
        // saveGroup acts on whatever is selected, so each group is selected before it is saved.
        workspace.selectGroup (i, false);
        saveGroup();
    }
}
