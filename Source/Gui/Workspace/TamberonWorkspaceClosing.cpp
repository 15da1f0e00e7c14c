// Closing groups (with the save prompt), deleting tracks, compacting group files and duplicating groups.
#include "Workspace/TamberonWorkspace.h"

#include "Model/TamberonFormatReader.h"
#include "Util/SafeFileTransfer.h"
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

    /** True when the two ranges of the two files hold the same bytes. */
    bool sameBytes (juce::InputStream& a, juce::int64 aStart, juce::InputStream& b, juce::int64 bStart, juce::int64 size)
    {
        if (! a.setPosition (aStart) || ! b.setPosition (bStart))
            return false;

        constexpr int pieceBytes = 1 << 20;
        juce::HeapBlock<char> pa (pieceBytes), pb (pieceBytes);

        for (juce::int64 done = 0; done < size;)
        {
            const auto n = (int) std::min<juce::int64> (pieceBytes, size - done);

            if (a.read (pa.get(), n) != n || b.read (pb.get(), n) != n || std::memcmp (pa.get(), pb.get(), (size_t) n) != 0)
                return false;

            done += n;
        }

        return true;
    }

    /** True when copyFile is a complete group file holding, in order, every track of source that is
        not deleted: the same records (apart from their place in the file) and the same block bytes. */
    bool holdsTracksOf (const Group& source, const juce::File& copyFile)
    {
        const juce::File sourceFile (WorkspacePaths::absolute (source.getFilename()));
        auto sourceStream = sourceFile.createInputStream();
        auto copyStream = copyFile.createInputStream();

        if (sourceStream == nullptr || copyStream == nullptr)
            return false;

        TamberonFormatReader copy (copyFile.createInputStream().release(), "TBG");

        if (! copy.isHeaderOK() || copy.getNumRecords() != source.getNumberOfViewableTracks())
            return false;

        int record = 0;

        for (int i = 0; i < source.getNumberOfTracks(); ++i)
        {
            auto* track = source.getTrackAtIndex (i).get();

            if (track == nullptr)
                return false;

            if (track->isDeleted())
                continue;

            const auto& original = track->header;
            const auto& copied = copy.getRecord (record);

            if (copied.lengthInSamples != original.lengthInSamples || copied.processed != original.processed
                 || copied.sampleRate != original.sampleRate || copied.getBlockSize() != original.getBlockSize()
                 || copy.getTrackPath (record) != track->getFilename())
                return false;

            if (! sameBytes (*sourceStream, original.dataOffset, *copyStream, copied.dataOffset, original.getBlockSize()))
                return false;

            ++record;
        }

        return true;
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
        const juce::File file (WorkspacePaths::absolute (group->getFilename()));

        if (file.existsAsFile())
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

bool TamberonWorkspace::checkAndremoveGroup (int index, bool severalGroups)
{
    const juce::ScopedValueSetter<bool> closing (closingGroups, true);
    auto* group = getGroup (index).get();

    if (group == nullptr || ! isUnsaved (*group))
    {
        resetZoom();
        removeGroup (index);
        return true;
    }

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

    const auto answer = dialogs.ask ("Warning", "The group " + group->getDescription()
                                                    + " is not saved. Would you like to save it now?", buttons);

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
    const bool several = groups.size() > 1;
    detachTransport();

    for (int i = groups.size(); --i >= 0;)
        if (! checkAndremoveGroup (i, several))
            return false;

    for (int i = groups.size(); --i >= 0;)
        removeGroup (i);

    groups.clear();
    sendChangeMessage();
    return true;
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
            group->removeUnloadedTracks();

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
    if (source == nullptr)
        return source;

    auto made = std::make_unique<Group> (juce::String(), readAheadThread, transport);

    if (! made->isGroupConcrete())
        return {};

    juce::WeakReference<Group> copy = made.release();
    unlistedGroups.add (copy);
    addListenersTo (*copy);

    const int total = source->getNumberOfViewableTracks();
    int copied = 0;
    bool ok = true;

    for (int i = 0; ok && source != nullptr && i < source->getNumberOfTracks(); ++i)
    {
        auto* track = source->getTrackAtIndex (i).get();

        if (track == nullptr || track->isDeleted())
            continue;

        GroupTBGImporterWindow worker (source, copy, i, title + " (track: " + juce::String (++copied) + "/"
                                                           + juce::String (total) + ")");
        dialogs.runWorker (worker);
        ok = worker.getJob().wasSuccessful();
    }

    if (! ok || source == nullptr || copy == nullptr)
    {
        discardUnlisted (copy);
        return {};
    }

    copy->setDescription (source->getDescription());
    copy->nameIsRandom = true;
    copy->setHasTBGOrigin (false);

    if (! copy->writeHeader (copy->getFilename()))
    {
        discardUnlisted (copy);
        return {};
    }

    return copy;
}

juce::WeakReference<Group> TamberonWorkspace::compactInto (Group& group, const juce::File& target, const juce::String& title)
{
    const auto description = group.getDescription();
    auto fail = [this, &description, &target] (const juce::String& what)
    {
        showWarning ("The group " + description + " could not be written to " + target.getFullPathName() + ": "
                     + what + ". The file was left as it was.");
        return juce::WeakReference<Group>();
    };

    auto copy = duplicateGroup (&group, title);

    if (copy == nullptr)
        return fail ("its tracks could not be copied");

    const juce::File scratch (WorkspacePaths::absolute (copy->getFilename()));

    if (! holdsTracksOf (group, scratch))
    {
        discardUnlisted (copy);
        return fail ("the copy did not hold every track");
    }

    // Into a temporary file beside the target, checked there, and only then renamed over the target.
    const auto result = SafeFileTransfer::copyFile (scratch, target, TamberonJobContext::none(), false,
                                                    [&group] (const juce::File& temporary)
                                                    { return holdsTracksOf (group, temporary); });

    if (result != SafeFileTransfer::Result::done)
    {
        discardUnlisted (copy);
        return fail ("the new file could not be written");
    }

    // The copy now lives on the target; its scratch file goes.
    copy->setFilename (target.getFullPathName());
    copy->setFilePath (target.getParentDirectory().getFullPathName());
    scratch.deleteFile();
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

        if (copy == nullptr || ! holdsTracksOf (*group, juce::File (WorkspacePaths::absolute (copy->getFilename()))))
        {
            discardUnlisted (copy);
            showWarning ("The group " + group->getDescription() + " could not be compacted; it was left as it was.");
            return {};
        }
    }
    else
    {
        copy = compactInto (*group, juce::File (WorkspacePaths::absolute (group->getFilename())), "Saving disk space");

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

    const juce::File target (WorkspacePaths::absolute (path));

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
