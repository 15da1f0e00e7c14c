// Importing files into the workspace: the file rules, drag-and-drop staging and copying tracks from
// another group.
#include "Workspace/TamberonWorkspace.h"

#include "Formats/TamberonAudioFormats.h"
#include "Util/TamberonUtilities.h"
#include "Workers/GroupTBGImporterWindow.h"
#include "Workers/GroupTBGWriterWindow.h"
#include "Workspace/TamberonWorkspacePaths.h"

namespace
{
    juce::File fileForPath (const juce::String& path)
    {
        const auto absolute = WorkspacePaths::absolute (path);
        return absolute.isNotEmpty() ? juce::File (absolute) : juce::File();
    }

    /** The files directly inside a folder (hidden ones included) whose names match the pattern without
        regard to case, sorted by name. The framework's own matching is case-sensitive on this system. */
    juce::Array<juce::File> filesMatching (const juce::File& folder, const juce::String& pattern)
    {
        juce::Array<juce::File> result;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (entry.getFile().getFileName().matchesWildcard (pattern, true))
                result.add (entry.getFile());

        result.sort();
        return result;
    }
}

juce::StringArray TamberonWorkspace::filterFiles (const juce::StringArray& paths) const
{
    juce::StringArray kept;

    for (auto& path : paths)
    {
        const auto file = fileForPath (path);

        if (file == juce::File())
            continue;

        if (file.isDirectory())
            kept.add (path);
        else if (file.existsAsFile() && file.hasFileExtension (acceptedExtensions)
                  && TamberonAudioFormats::isRegularFile (file))
            kept.add (path);
    }

    return kept;
}

void TamberonWorkspace::addFilesToWorkspace (const juce::StringArray& paths, juce::ChangeListener*)
{
    for (auto& path : filterFiles (paths))
    {
        const auto file = fileForPath (path);

        if (file.existsAsFile() && file.hasFileExtension ("tbg"))
        {
            // A group file that is open already: its group is selected, and stays whatever the drag does.
            if (const int open = indexOfGroupWithFile (path, nullptr); open >= 0)
            {
                selectGroup (open, false);
                continue;
            }

            if (auto group = addGroup (file.getFullPathName(), true))
                group->accepted = false;
        }
        else if (file.existsAsFile())
        {
            if (! groups.isEmpty() && getSelectedGroup() == nullptr)
                selectGroup (0, false);

            if (groups.isEmpty())
                addEmptyGroup (false, false);

            if (getSelectedGroup() != nullptr)
                addAudioFileToSelectedGroup (file.getFullPathName());
        }
        else if (file.isDirectory())
        {
            if (addEmptyGroup (false, false) == nullptr)
                continue;

            juce::StringArray found;

            for (auto* pattern : { "*.wav", "*.aif*", "*.caf" })
                for (auto& child : filesMatching (file, pattern))
                    found.add (child.getFullPathName());

            for (auto& child : filterFiles (found))
                addAudioFileToSelectedGroup (child);
        }
    }

    sendChangeMessage();
}

void TamberonWorkspace::addAudioFileToSelectedGroup (const juce::String& path)
{
    auto* group = getSelectedGroup().get();

    if (group == nullptr)
        return;

    auto track = std::make_unique<Track> (path, 1, true);
    const int channels = track->getSourceChannels();

    if (channels <= 0)
        return;   // the header reading registered why

    if (group->getSampleRate() > 0.0 && track->getSampleRate() != group->getSampleRate())
        TamberonMessageBox::setMessage (path, TamberonMessageBox::differentSampleRate);

    if (group->hasConflictingBitRates())
        TamberonMessageBox::setMessage (path + " (" + juce::String (track->getBitRate()) + ")",
                                        TamberonMessageBox::differentBitRates);

    const auto drumType = TamberonUtilities::guessDrumTypeFromFilename (path);
    const auto micType = TamberonUtilities::guessMicTypeFromFilename (path);

    if (! group->addTrack (track.get(), drumType, micType))
        return;

    stagedTracks.add (track.release());
    group->setGroupHasChanged (true);

    if (channels >= 2)
    {
        auto second = std::make_unique<Track> (path, 2, true);

        if (second->getSourceChannels() > 0 && group->addTrack (second.get(), drumType, micType))
        {
            stagedTracks.add (second.release());
            group->setGroupHasChanged (true);
        }
    }
}

void TamberonWorkspace::showPendingWarnings()
{
    if (! TamberonMessageBox::hasErrorToReport())
        return;

    suppressWarningMessage (dialogs.showWarnings (getSuppressedWarningTypes()));
}

void TamberonWorkspace::dropFilesToWorkspace()
{
    for (int g = 0; g < groups.size(); ++g)
    {
        // The counts are read afresh at every step.
        for (int t = 0;; ++t)
        {
            juce::WeakReference<Group> group = getGroup (g);

            if (group == nullptr || t >= group->getNumberOfTracks())
                break;

            juce::WeakReference<Track> track = group->getTrackAtIndex (t);

            // Only what this drag brought in: a track that did not load when its group was opened
            // stays as it is.
            if (track == nullptr || track->isLoaded() || ! stagedTracks.contains (track))
                continue;

            {
                GroupTBGWriterWindow worker (group, track, true);
                dialogs.runWorker (worker);
            }

            if (track != nullptr && track->isLoaded())
            {
                group->accepted = true;
            }
            else if (track != nullptr)
            {
                track->setLoaded (false);
                track->setDeleted (true);
            }
        }
    }

    showPendingWarnings();

    // The tracks that did not load go, and the blocks of later tracks move down to their slots, before
    // anything else writes a tail.
    removeUnloadedTracksFromAllGroups();

    // The drop is complete: every group it brought in stays, so a later drag that leaves the window
    // does not close it unasked.
    for (auto& ref : groups)
        if (auto* group = ref.get())
            group->accepted = true;

    if (getSelectedGroup() == nullptr)
        selectGroup (0, false);

    selectGroup (getSelectedGroupIndex(), false);
    sendChangeMessage();
}

bool TamberonWorkspace::addTracksFromGroup (juce::WeakReference<Group> source, juce::WeakReference<Group> target,
                                            const juce::Array<bool>& selection)
{
    const int tracksBefore = target != nullptr ? target->getNumberOfTracks() : 0;

    for (int i = 0; source != nullptr && target != nullptr && i < source->getNumberOfTracks(); ++i)
    {
        if (i < selection.size() && selection[i])
        {
            GroupTBGImporterWindow worker (source, target, i, "Importing data");
            dialogs.runWorker (worker);
        }
    }

    if (tracksBefore == 0)
        selectGroup (getSelectedGroupIndex(), false);

    sendChangeMessage();
    return true;
}

std::unique_ptr<Group> TamberonWorkspace::getGroupFromTBG (const juce::File& file)
{
    if (! file.existsAsFile() || ! file.hasFileExtension ("tbg"))
        return {};

    return std::make_unique<Group> (file.getFullPathName().unquoted(), readAheadThread, transport);
}
