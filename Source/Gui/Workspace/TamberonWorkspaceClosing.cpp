// Closing groups (with the save prompt), deleting tracks, compacting group files and duplicating groups.
#include "Workspace/TamberonWorkspace.h"

#include "Model/GroupFileCheck.h"
#include "Model/GroupFileWriter.h"
#include "Util/TamberonPaths.h"
#include "Workers/GroupTBGImporterWindow.h"
#include "Workers/TamberonWorkspaceThreads.h"
#include "Workspace/TamberonWorkspacePaths.h"

namespace
{
    enum PromptAnswer
    {
        cancelAnswer = 0,   // also whatever closes the prompt without a button
        yesAnswer = 1,
        noAnswer = 2,
        noToAllAnswer = 3
    };

    bool isUnsaved (const Group& group)
    {
        return group.getNumberOfTracks() > 0 && (group.needsFlush() || group.isNameRandom());
    }

    bool isNamed (const Group& group)
    {
        return group.getFilename().isNotEmpty() && ! group.isNameRandom();
    }

    /** True when copy holds every track of group that is not deleted, with the bytes of group's file. */
    bool holdsTracksOf (const Group& group, const juce::File& copy)
    {
        return GroupFileCheck::holdsTracksOf (group, group.getBackingFile(), copy, true);
    }
}

//==============================================================================
void TamberonWorkspace::removeGroup (int index)
{
    if (! juce::isPositiveAndBelow (index, groups.size()))
    {
        sendChangeMessage();
        return;
    }

    auto* group = groups[index].get();
    const int selected = selectedGroupIndex;
    const bool wasSelected = index == selected;

    if (group != nullptr && isNamed (*group))
    {
        const auto file = group->getBackingFile();

        if (TamberonPaths::isFile (file))
            addRecentFile (file);
    }

    if (wasSelected)
        detachTransport();

    groups.remove (index);
    destroyGroup (group);

    if (wasSelected)
    {
        const int next = juce::jmax (0, index - 1);
        selectGroup (next < groups.size() ? next : groups.size() - 1, false);
    }
    else if (selected > index)
    {
        // The selected group only moves up a place: it stays the transport's source and plays on.
        selectGroup (selected - 1, true);
    }
    else
    {
        sendChangeMessage();
    }
}

int TamberonWorkspace::askToSave (Group& group, bool severalGroups)
{
    std::vector<TamberonAlertButton> buttons;

    if (severalGroups)
    {
        // Escape answers "Cancel": a key must never discard unsaved work.
        buttons.push_back ({ "Yes", yesAnswer, juce::KeyPress ('y'), {} });
        buttons.push_back ({ "No", noAnswer, juce::KeyPress ('n'), {} });
        buttons.push_back ({ "No to all", noToAllAnswer, {}, {} });
        buttons.push_back ({ "Cancel", cancelAnswer, juce::KeyPress (juce::KeyPress::escapeKey), {} });
    }
    else
    {
        buttons = TamberonDialogs::standardButtons ({ "Yes", "No", "Cancel" });
    }

    // The group asked about is shown as the selected one while the question is open (its row
    // selected, its tracks in the track list), and the selection before comes back afterwards,
    // whatever the answer: what the answer does starts from the workspace as it was.
    const juce::WeakReference<Group> selectedBefore = getSelectedGroup();
    const juce::ScopedValueSetter<juce::WeakReference<Group>> asking (groupAskedAbout, &group);
    showAsSelected (&group);

    const auto answer = dialogs.ask ("Warning", "The group " + describeGroup (group)
                                                    + " is not saved. Would you like to save it now?", buttons);
    groupAskedAbout = nullptr;
    showAsSelected (selectedBefore);
    return answer;
}

void TamberonWorkspace::showAsSelected (juce::WeakReference<Group> group)
{
    selectedGroupIndex = group != nullptr ? groups.indexOf (group) : -1;
    sendChangeMessage();
}

juce::String TamberonWorkspace::describeGroup (const Group& group)
{
    const auto file = getOwnFile (group);
    return group.getDescription() + " ("
           + (file.isNotEmpty() ? TamberonPaths::fileFromPath (file).getFileName() : juce::String ("no group file yet"))
           + ")";
}

bool TamberonWorkspace::checkAndremoveGroup (int index, bool severalGroups)
{
    const juce::ScopedValueSetter<bool> closing (closingGroups, true);
    juce::WeakReference<Group> group = getGroup (index);

    if (group == nullptr || ! isUnsaved (*group))
    {
        resetZoom();
        removeGroup (index);
        return true;
    }

    // The groups the user sees while answering: "No to all" closes these, and no group that arrives
    // while the prompt is open.
    const auto shownGroups = groups;
    const auto answer = askToSave (*group, severalGroups);

    // The answer is about this group, wherever the list has put it meanwhile.
    if (group == nullptr)
        return answer != cancelAnswer;

    index = groups.indexOf (group.get());

    switch (answer)
    {
        case noAnswer:
            // Closing the selected group selects its neighbour; any other group leaves the selected
            // one as it is, playing on.
            resetZoom();
            removeGroup (index);
            return true;

        case noToAllAnswer:
            for (int i = groups.size(); --i >= 0;)
                if (shownGroups.contains (groups.getReference (i)))
                    removeGroup (i);
            return true;

        case yesAnswer:
        {
            juce::WeakReference<Group> toSave (group);

            if (! saveGroup (toSave, "Choose a file to save..."))
            {
                keepSelectionAfterPrompt();
                return false;
            }

            resetZoom();
            removeGroup (groups.indexOf (toSave.get()));
            return true;
        }

        default:
            keepSelectionAfterPrompt();
            return false;
    }
}

void TamberonWorkspace::keepSelectionAfterPrompt()
{
    // Attached again (which stops and rewinds) only when the prompt's work detached the transport.
    const bool stillAttached = transportGroup != nullptr && transportGroup == getSelectedGroup();
    selectGroup (selectedGroupIndex, stillAttached);
}

bool TamberonWorkspace::removeAllGroups()
{
    // Nested inside an open prompt, closing would shift the positions that prompt's answer acts on.
    if (closingGroups)
        return false;

    const juce::ScopedValueSetter<bool> closing (closingGroups, true);

    // Every question first (and the file chooser of a "Yes" for a group without a file), then the
    // saves, and only then the closing: a "Cancel" anywhere, or a save that fails, leaves every group
    // open and the workspace as it was.
    struct Save
    {
        juce::WeakReference<Group> group;
        juce::File destination;   // for a group without a file of its own
    };

    juce::Array<juce::WeakReference<Group>> asked, toAsk, discarded;
    std::vector<Save> saves;

    // Each group in turn, last first. One that arrives while a question, a chooser or a save is open
    // (a drop, a file handed over) is asked about after the others: none closes unasked.
    for (;;)
    {
        if (toAsk.isEmpty())
            for (int i = groups.size(); --i >= 0;)
                if (! asked.contains (groups.getReference (i)))
                    toAsk.add (groups.getReference (i));

        juce::WeakReference<Group> next;

        while (next == nullptr && ! toAsk.isEmpty())
            next = toAsk.removeAndReturn (0);

        if (next == nullptr)
        {
            if (saves.empty())
                break;

            for (auto& save : saves)
            {
                if (save.group == nullptr)
                    continue;

                const bool saved = save.destination == juce::File() ? saveGroupInPlace (save.group) == SaveOutcome::saved
                                                                    : saveGroupTo (save.group, save.destination);
                if (! saved)
                    return false;

                // A compacted copy may have taken the group's place.
                asked.addIfNotAlreadyThere (save.group);
            }

            saves.clear();
            continue;
        }

        asked.add (next);

        if (discarded.contains (next) || ! isUnsaved (*next))
            continue;

        // "No to all" answers for the groups the user sees while answering; one that arrives
        // meanwhile is still asked about.
        const auto shownGroups = groups;
        const auto answer = askToSave (*next, groups.size() > 1);

        if (answer == cancelAnswer)
            return false;

        if (next == nullptr || answer == noAnswer)
            continue;

        if (answer == noToAllAnswer)
        {
            discarded = shownGroups;
            continue;
        }

        Save save { next, {} };

        if (needsNameToSave (*next))
        {
            save.destination = chooseGroupFileToSave (*next, "Choose a file to save...");

            if (save.destination == juce::File())
                return false;
        }

        saves.push_back (save);
    }

    detachTransport();

    for (int i = groups.size(); --i >= 0;)
        if (asked.contains (groups.getReference (i)))
            removeGroup (i);

    resetZoom();
    sendChangeMessage();
    return groups.isEmpty();
}

void TamberonWorkspace::removeTrackFromGroup (int trackIndex, int groupIndex)
{
    auto* group = getGroup (groupIndex).get();

    if (group == nullptr || group->getSelectedTrack() == nullptr)
        return;

    group->removeTrack (trackIndex);
    sendChangeMessage();
}

void TamberonWorkspace::removeUnloadedTracksFromAllGroups()
{
    for (auto& ref : groups)
        if (auto* group = ref.get())
            group->removeUnloadedTracks (stagedTracks);

    stagedTracks.clear();
    sendChangeMessage();
}

//==============================================================================
void TamberonWorkspace::showWarning (const juce::String& message)
{
    dialogs.ask ("Warning", message, TamberonDialogs::standardButtons ({ "OK" }));
}

//==============================================================================
juce::WeakReference<Group> TamberonWorkspace::duplicateGroup (juce::WeakReference<Group> source, const juce::String& title)
{
    duplicateFailure.clear();

    if (source == nullptr)
        return source;

    auto made = std::make_unique<Group> (juce::String(), readAheadThread, transport);

    if (! made->isGroupConcrete())
    {
        duplicateFailure = "no file can be created in " + TamberonPaths::getScratchFolder().getFullPathName();
        return {};
    }

    juce::WeakReference<Group> copy = made.release();
    unlistedGroups.add (copy);
    addListenersTo (*copy);

    const int total = source->getNumberOfViewableTracks();
    juce::Array<int> copiedFrom;   // entry k: the source's list index of the copy's track k
    bool ok = true;

    // Each copy runs a modal loop, in which the audio thread's deferred deletions and the message
    // thread's removals go on: the list is taken once, and each track is looked up again (by its weak
    // reference, under the group's lock) before it is copied; nothing of a track is kept across a loop
    // but its name.
    const auto sourceTracks = source->getTrackList();

    for (int t = 0; ok && source != nullptr && t < sourceTracks.size(); ++t)
    {
        const int i = source->getTrackIndex (sourceTracks[t]);
        const auto track = source->getTrackState (i);

        if (! track.has_value() || track->isDeleted())
            continue;

        GroupTBGImporterWindow worker (source, copy, i, title + " (track: " + juce::String (copiedFrom.size() + 1) + "/"
                                                           + juce::String (total) + ")");
        const bool finished = dialogs.runWorker (worker);
        ok = worker.getJob().wasSuccessful();
        copiedFrom.add (i);

        // A cancel needs no reason; anything else does.
        if (! ok && finished)
            duplicateFailure = "the track " + track->filename + " could not be copied"
                               + (worker.getJob().getFailureReason().isNotEmpty() ? " (" + worker.getJob().getFailureReason() + ")"
                                                                                 : juce::String());
    }

    if (! ok || source == nullptr || copy == nullptr)
    {
        discardUnlisted (copy);
        return {};
    }

    // The copy shows its tracks in the rows the user arranged, with the same track selected.
    juce::Array<int> rows;

    for (auto entry : source->getRowOrder())
        if (const int k = copiedFrom.indexOf (entry); k >= 0)
            rows.addIfNotAlreadyThere (k);

    for (int k = 0; k < copy->getNumberOfTracks(); ++k)
        rows.addIfNotAlreadyThere (k);

    copy->setRowOrder (rows);
    const int selected = copiedFrom.indexOf (source->getPlaybackTrack());
    copy->changePlaybackTrack (selected >= 0 ? selected : copy->getTrackIndexFromFileBrowserIndex (0));

    copy->setDescription (source->getDescription());
    copy->setNameIsRandom (true);
    copy->setHasTBGOrigin (false);

    if (! copy->writeHeader (copy->getFilename()))
    {
        duplicateFailure = "the copy's " + copy->describeFileProblem();
        discardUnlisted (copy);
        return {};
    }

    return copy;
}

juce::WeakReference<Group> TamberonWorkspace::compactInto (Group& group, const juce::File& target, const juce::String& title)
{
    const auto description = group.getDescription();
    const GroupFileWriter::TailSnapshot before (target);
    auto fail = [this, &description, &target, &before] (const juce::String& what)
    {
        showWarning ("The group " + description + " could not be written to " + target.getFullPathName() + ": "
                     + what + "." + whatBecameOf (target, before.unchanged()));
        return juce::WeakReference<Group>();
    };

    auto copy = duplicateGroup (&group, title);

    if (copy == nullptr)
        return fail (duplicateFailure.isNotEmpty() ? duplicateFailure : juce::String ("its tracks could not be copied"));

    const auto scratch = copy->getBackingFile();

    // Into a temporary file beside the target, checked there, and only then renamed over the target:
    // behind a progress window, and cancellable until the rename.
    CompactionThread worker (&group, scratch, target, title);
    const bool finished = dialogs.runWorker (worker);
    const auto result = finished ? worker.getJob().getResult() : SafeFileTransfer::Result::cancelled;

    if (result != SafeFileTransfer::Result::done)
    {
        discardUnlisted (copy);

        if (result == SafeFileTransfer::Result::cancelled)
            return {};

        return fail (worker.getJob().getProblem());
    }

    // The copy now lives on the target; its scratch file goes.
    copy->setFilename (target.getFullPathName());
    copy->setFilePath (target.getParentDirectory().getFullPathName());
    TamberonPaths::deleteFile (scratch);
    copy->refreshPlaybackInputReaderIfNeeded (true);
    return copy;
}

juce::WeakReference<Group> TamberonWorkspace::minimizeTBG (juce::WeakReference<Group> groupRef)
{
    auto* group = groupRef.get();

    if (group == nullptr || ! group->hasDeletedFiles())
        return groupRef;

    const int index = groups.indexOf (group);

    if (index < 0)
        return groupRef;

    if (isFileOfAnotherGroup (group->getFilename(), group))
    {
        showWarning ("The file " + group->getFilename() + " belongs to another open group; the group "
                     + group->getDescription() + " was not compacted.");
        return {};
    }

    juce::WeakReference<Group> copy;

    if (group->isNameRandom())
    {
        // A scratch group keeps a scratch file: the copy stays on its own.
        copy = duplicateGroup (group, "Saving disk space");

        if (copy == nullptr || ! holdsTracksOf (*group, copy->getBackingFile()))
        {
            discardUnlisted (copy);
            showWarning ("The group " + group->getDescription() + " could not be compacted; it was left as it was.");
            return {};
        }
    }
    else
    {
        copy = compactInto (*group, group->getBackingFile(), "Saving disk space");

        if (copy == nullptr)
            return {};
    }

    removeGroup (index);
    return addGroup (copy, index);
}

juce::WeakReference<Group> TamberonWorkspace::duplicateGroupAs (juce::WeakReference<Group> groupRef, const juce::String& path)
{
    auto* group = groupRef.get();

    if (group == nullptr)
        return groupRef;

    const auto target = TamberonPaths::fileFromPath (path);

    if (target == juce::File() || isFileOfAnotherGroup (path, group))
    {
        showWarning ("The file " + path + " belongs to another open group. Please choose another file.");
        return {};
    }

    if (! group->hasDeletedFiles())
        return groupRef;

    const int index = groups.indexOf (group);
    auto copy = compactInto (*group, target, "Saving group as " + path);

    if (copy == nullptr)
        return {};

    if (index >= 0)
        removeGroup (index);

    return addGroup (copy, index);
}
