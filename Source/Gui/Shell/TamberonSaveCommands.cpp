#include "Shell/TamberonSaveCommands.h"

#include "Workers/TamberonWorkspaceThreads.h"
#include "Workspace/TamberonWorkspacePaths.h"

namespace
{
    bool hasOwnFile (const Group& group)
    {
        return group.getFilename().isNotEmpty() && ! group.isNameRandom();
    }

    bool sameFile (const juce::String& a, const juce::String& b)
    {
        return a.isNotEmpty() && WorkspacePaths::canonical (a) == WorkspacePaths::canonical (b);
    }
}

//==============================================================================
TamberonSaveCommands::Outcome TamberonSaveCommands::saveSelectedInPlace()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();

    if (group == nullptr)
        return Outcome::needsName;

    const auto description = group->getDescription();

    if (hasOwnFile (*group))
    {
        workspace.getTransport().stop();

        // Without its deleted tracks first; a compacted copy takes the group's place and file.
        group = workspace.minimizeTBG (group);

        if (group == nullptr)
            return Outcome::failed;   // the workspace said what failed

        SaveTrackThread save (group);
        workspace.getDialogs().runWorker (save);

        if (group == nullptr || ! save.getResult().written)
        {
            showWarning ("The group " + description + " could not be saved"
                         + (group != nullptr ? ": " + group->describeFileProblem() : juce::String()) + ".");
            return Outcome::failed;
        }

        const juce::File file (WorkspacePaths::absolute (group->getFilename()));

        if (file.existsAsFile())
            workspace.addRecentFile (file);

        return Outcome::saved;
    }

    if (group->getFilename().isNotEmpty() && group->getHasTBGOrigin() && group->getTBGOriginFilename().isNotEmpty())
    {
        const juce::File origin (WorkspacePaths::absolute (group->getTBGOriginFilename()));
        workspace.getTransport().stop();

        auto result = workspace.duplicateGroupAs (group, origin.getFullPathName());

        if (result == nullptr)
            return Outcome::failed;   // the workspace said what failed

        if (result != group)
            return Outcome::saved;    // a compacted copy now lives in the origin file

        return moveGroupFile (group, origin) ? Outcome::saved : Outcome::failed;
    }

    return Outcome::needsName;
}

bool TamberonSaveCommands::internalSaveAsSelectedProject()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();

    if (group == nullptr)
        return false;

    const auto destination = chooseDestination (*group);

    if (destination == juce::File() || group == nullptr)
        return false;

    bool saved = false;

    if (hasOwnFile (*group) && sameFile (group->getFilename(), destination.getFullPathName()))
    {
        // Saving as the file the group already lives in is a save in place.
        saved = saveSelectedInPlace() == Outcome::saved;
    }
    else
    {
        workspace.getTransport().stop();
        auto result = workspace.duplicateGroupAs (group, destination.getFullPathName());

        if (result == nullptr)
            return false;   // the workspace said what failed

        saved = result != group || moveGroupFile (group, destination);
    }

    if (saved && destination.existsAsFile())
    {
        workspace.addRecentFile (destination);
        workspace.setLastViewedFolder (destination.getParentDirectory().getFullPathName().unquoted());
    }

    return saved;
}

bool TamberonSaveCommands::saveGroup()
{
    switch (saveSelectedInPlace())
    {
        case Outcome::saved:     return true;
        case Outcome::failed:    return false;
        case Outcome::needsName: return internalSaveAsSelectedProject();
    }

    return false;
}

void TamberonSaveCommands::saveAllGroups()
{
    for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
    {
        workspace.selectGroup (i, false);
        saveGroup();
    }
}

//==============================================================================
bool TamberonSaveCommands::moveGroupFile (juce::WeakReference<Group> group, const juce::File& destination)
{
    const auto description = group->getDescription();
    const juce::File source (WorkspacePaths::absolute (group->getFilename()));

    // No playback may read the file while it moves.
    workspace.selectGroup (-1, false);

    SaveAsTrackThread saveAs (group, source, destination, false, true, true);
    workspace.getDialogs().runWorker (saveAs);
    const auto result = saveAs.getResult();

    if (group != nullptr)
        workspace.selectGroup (workspace.groups.indexOf (group), false);

    if (group != nullptr && result.written && result.adopted
         && sameFile (group->getFilename(), destination.getFullPathName()))
        return true;

    if (! result.cancelled)
        showWarning ("The group " + description + " could not be saved to " + destination.getFullPathName()
                     + (group != nullptr && ! juce::File (WorkspacePaths::absolute (group->getFilename())).existsAsFile()
                            ? ": " + group->describeFileProblem() : juce::String()) + ".");

    return false;
}

juce::File TamberonSaveCommands::chooseDestination (const Group& group)
{
    auto& dialogs = workspace.getDialogs();
    auto file = dialogs.chooseFileToSave ("Choose a file to save... (" + group.getDescription() + ")",
                                          juce::File (workspace.getLastViewedFolder()), "*.tbg");

    if (file == juce::File())
        return {};

    // The framework's own chooser adds no extension.
    if (! file.hasFileExtension ("tbg"))
        file = file.getSiblingFile (file.getFileName() + ".tbg");

    if (workspace.isFileOfAnotherGroup (file.getFullPathName(), &group))
    {
        showWarning ("The file " + file.getFullPathName() + " belongs to another open group. Please choose another file.");
        return {};
    }

    if (file.isDirectory())
    {
        showWarning ("There is a folder named " + file.getFullPathName() + ". Please choose another file.");
        return {};
    }

    if (file.exists() && ! sameFile (group.getFilename(), file.getFullPathName())
         && dialogs.ask ("Warning", "The file " + file.getFullPathName() + " already exists. Would you like to replace it?",
                         TamberonDialogs::standardButtons ({ "Replace", "Cancel" })) != 1)
        return {};

    return file;
}

void TamberonSaveCommands::showWarning (const juce::String& message)
{
    workspace.getDialogs().showMessage ("Warning", message);
}
