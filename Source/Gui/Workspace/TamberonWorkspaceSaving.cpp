// Saving a group: back to its own file, over the group file it stands for, or under a chosen name.
// The save commands and the close prompt's "Yes" both come here.
#include "Workspace/TamberonWorkspace.h"

#include "Util/TamberonPaths.h"
#include "Workers/TamberonWorkspaceThreads.h"
#include "Workspace/TamberonWorkspacePaths.h"

namespace
{
    /** A file a save may write: not one of the folders whose files the program deletes. */
    bool maySaveInto (const juce::String& path)
    {
        return path.isNotEmpty()
               && ! TamberonPaths::isInScratchOrAnalysisOutputFolder (TamberonPaths::fileFromPath (path));
    }

    bool hasOwnFile (const Group& group)
    {
        return ! group.isNameRandom() && maySaveInto (group.getFilename());
    }

    /** The group file a group on a generated file stands for (after an analysis), if any. */
    bool hasOrigin (const Group& group)
    {
        return group.getFilename().isNotEmpty() && group.getHasTBGOrigin() && maySaveInto (group.getTBGOriginFilename());
    }

    using WorkspacePaths::sameFile;
}

juce::String TamberonWorkspace::whatBecameOf (const juce::File& file, bool checkedAsItWas)
{
    if (file == juce::File() || ! TamberonPaths::isFile (file))
        return {};

    // "As it was" only once the file was read again and found so.
    if (checkedAsItWas)
        return " Its file " + file.getFullPathName() + " was left as it was.";

    return " Its file " + file.getFullPathName() + " may be damaged: keep the group open and save it under "
           "another name (Save As), which writes a new file from the group as it is now.";
}

TamberonWorkspace::SaveOutcome TamberonWorkspace::saveGroupInPlace (juce::WeakReference<Group>& group)
{
    if (group == nullptr)
        return SaveOutcome::needsName;

    const auto description = group->getDescription();

    if (hasOwnFile (*group))
    {
        stopPlaybackOf (*group);

        // Without its deleted tracks first; a compacted copy takes the group's place and file.
        group = minimizeTBG (group);

        if (group == nullptr)
            return SaveOutcome::failed;   // minimizeTBG said what failed

        SaveTrackThread save (group);
        dialogs.runWorker (save);

        if (group == nullptr || ! save.getResult().written)
        {
            const auto file = group != nullptr ? group->getBackingFile() : juce::File();
            showWarning ("The group " + description + " could not be saved: " + save.getResult().problem + "."
                         + whatBecameOf (file, save.getResult().fileKept));
            return SaveOutcome::failed;
        }

        const auto file = group->getBackingFile();

        if (TamberonPaths::isFile (file))
            addRecentFile (file);

        return SaveOutcome::saved;
    }

    if (hasOrigin (*group))
    {
        const auto origin = TamberonPaths::fileFromPath (group->getTBGOriginFilename());
        stopPlaybackOf (*group);

        auto result = duplicateGroupAs (group, origin.getFullPathName());

        if (result == nullptr)
            return SaveOutcome::failed;   // duplicateGroupAs said what failed

        if (result != group)
        {
            group = result;               // a compacted copy now lives in the origin file
            return SaveOutcome::saved;
        }

        return moveGroupFile (group, origin) ? SaveOutcome::saved : SaveOutcome::failed;
    }

    return SaveOutcome::needsName;
}

bool TamberonWorkspace::needsNameToSave (const Group& group)
{
    return ! hasOwnFile (group) && ! hasOrigin (group);
}

juce::String TamberonWorkspace::getOwnFile (const Group& group)
{
    return ! group.isNameRandom() ? group.getFilename()
         : group.getHasTBGOrigin() ? group.getTBGOriginFilename() : juce::String();
}

bool TamberonWorkspace::saveGroupAs (juce::WeakReference<Group>& group, const juce::String& chooserTitle)
{
    if (group == nullptr)
        return false;

    const auto destination = chooseGroupFileToSave (*group, chooserTitle);
    return destination != juce::File() && saveGroupTo (group, destination);
}

bool TamberonWorkspace::saveGroupTo (juce::WeakReference<Group>& group, const juce::File& destination)
{
    if (group == nullptr)
        return false;

    bool saved = false;

    if (hasOwnFile (*group) && sameFile (group->getFilename(), destination.getFullPathName()))
    {
        // Saving as the file the group already lives in is a save in place.
        saved = saveGroupInPlace (group) == SaveOutcome::saved;
    }
    else
    {
        stopPlaybackOf (*group);
        auto result = duplicateGroupAs (group, destination.getFullPathName());

        if (result == nullptr)
            return false;   // duplicateGroupAs said what failed

        if (result != group)
        {
            group = result;
            saved = true;
        }
        else
        {
            saved = moveGroupFile (group, destination);
        }
    }

    if (saved && TamberonPaths::isFile (destination))
    {
        addRecentFile (destination);
        setLastViewedFolder (destination.getParentDirectory().getFullPathName().unquoted());
    }

    return saved;
}

bool TamberonWorkspace::saveGroup (juce::WeakReference<Group>& group, const juce::String& chooserTitle)
{
    switch (saveGroupInPlace (group))
    {
        case SaveOutcome::saved:     return true;
        case SaveOutcome::failed:    return false;
        case SaveOutcome::needsName: return saveGroupAs (group, chooserTitle);
    }

    return false;
}

bool TamberonWorkspace::moveGroupFile (juce::WeakReference<Group> group, const juce::File& destination)
{
    const auto description = group->getDescription();
    const auto source = group->getBackingFile();

    // No playback may read the file while it moves.
    selectGroup (-1, false);

    SaveAsTrackThread saveAs (group, source, destination, false, true, true);
    dialogs.runWorker (saveAs);
    const auto result = saveAs.getResult();

    if (group != nullptr)
        selectGroup (groups.indexOf (group), false);

    if (group != nullptr && result.written && result.adopted
         && sameFile (group->getFilename(), destination.getFullPathName()))
        return true;

    if (! result.cancelled)
        showWarning ("The group " + description + " could not be saved to " + destination.getFullPathName() + ": "
                     + result.problem + ". It stays on its file." + whatBecameOf (source, result.fileKept));

    return false;
}

juce::File TamberonWorkspace::chooseGroupFileToSave (const Group& group, const juce::String& title)
{
    auto file = dialogs.chooseFileToSave (title, getSaveChooserStart (group), "*.tbg");

    if (file == juce::File())
        return {};

    // The framework's own chooser adds no extension.
    if (! file.hasFileExtension ("tbg"))
        file = file.getSiblingFile (file.getFileName() + ".tbg");

    if (isFileOfAnotherGroup (file.getFullPathName(), &group))
    {
        showWarning ("The file " + file.getFullPathName() + " belongs to another open group. Please choose another file.");
        return {};
    }

    if (TamberonPaths::isFolder (file))
    {
        showWarning ("There is a folder named " + file.getFullPathName() + ". Please choose another file.");
        return {};
    }

    if (! maySaveInto (file.getFullPathName()))
    {
        showWarning ("The folder " + file.getParentDirectory().getFullPathName() + " holds the program's temporary "
                     "files, which are deleted when it starts and quits. Please choose another folder.");
        return {};
    }

    if (TamberonPaths::exists (file) && ! sameFile (group.getFilename(), file.getFullPathName())
         && dialogs.ask ("Warning", "The file " + file.getFullPathName() + " already exists. Would you like to replace it?",
                         TamberonDialogs::standardButtons ({ "Replace", "Cancel" })) != 1)
        return {};

    return file;
}
