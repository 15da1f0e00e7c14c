// Importing files into the workspace: the file rules, drag-and-drop staging and copying tracks from
// another group.
#include "Workspace/TamberonWorkspace.h"

#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonSourceFile.h"
#include "Jobs/ExportNaming.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonPaths.h"
#include "Workers/GroupTBGImporterWindow.h"
#include "Workers/GroupTBGWriterWindow.h"
#include "Workers/SourceHeaderWindow.h"
#include "Workspace/TamberonWorkspacePaths.h"

namespace
{
    /** The files directly inside a folder (hidden ones included) whose names match the pattern without
        regard to case, sorted by name. The framework's own matching is case-sensitive on this system,
        and its listing decodes the names unsized: the names are read as their bytes are. */
    juce::Array<juce::File> filesMatching (const juce::File& folder, const juce::String& pattern)
    {
        juce::Array<juce::File> result;

        for (const auto& name : TamberonPaths::namesInFolder (folder))
        {
            const auto file = TamberonPaths::childOf (folder, name);

            if (name.matchesWildcard (pattern, true) && TamberonPaths::isFile (file))
                result.add (file);
        }

        result.sort();
        return result;
    }

    /** The files in a folder that a drop of the folder imports, by pattern and name; files an export of
        this program wrote ("Floor_Processed.wav") are not new drum tracks and go to exports instead. */
    juce::StringArray folderSources (const juce::File& folder, juce::StringArray& exports)
    {
        juce::StringArray found;

        for (auto* pattern : { "*.wav", "*.aif*", "*.caf" })
            for (auto& child : filesMatching (folder, pattern))
                (ExportNaming::isProcessedExportName (child.getFileName()) ? exports : found).add (child.getFullPathName());

        return found;
    }
}

juce::StringArray TamberonWorkspace::filterFiles (const juce::StringArray& paths) const
{
    juce::StringArray kept;

    for (auto& path : paths)
    {
        const auto file = TamberonPaths::fileFromPath (path);

        if (file == juce::File())
            continue;

        // A folder named like an audio or group file is neither: it starts no group.
        if (TamberonPaths::isFolder (file) && ! file.hasFileExtension (acceptedExtensions))
            kept.add (path);
        else if (TamberonPaths::isFile (file) && file.hasFileExtension (acceptedExtensions)
                  && TamberonAudioFormats::isRegularFile (file))
            kept.add (path);
    }

    return kept;
}

juce::String TamberonWorkspace::describeUnusablePath (const juce::File& file)
{
    if (! TamberonPaths::exists (file) || ! file.hasFileExtension (acceptedExtensions))
        return {};

    if (TamberonPaths::isFolder (file))
        return file.hasFileExtension ("tbg") ? "a folder, not a group file" : "a folder, not an audio file";

    if (! TamberonAudioFormats::isRegularFile (file))
        return "not a regular file";

    return {};
}

juce::StringArray TamberonWorkspace::audioFilesToStage (const juce::StringArray& paths) const
{
    juce::StringArray audio;

    for (auto& path : filterFiles (paths))
    {
        const auto file = TamberonPaths::fileFromPath (path);

        if (TamberonPaths::isFile (file) && ! file.hasFileExtension ("tbg"))
        {
            audio.add (file.getFullPathName());
        }
        else if (TamberonPaths::isFolder (file))
        {
            juce::StringArray exports;
            audio.addArray (filterFiles (folderSources (file, exports)));
        }
    }

    return audio;
}

void TamberonWorkspace::addFilesToWorkspace (const juce::StringArray& paths, juce::ChangeListener*)
{
    // The headers are read on the worker's thread: a file from outside never holds up the window.
    const auto audio = audioFilesToStage (paths);
    SourceHeaderWindow reading (audio);

    if (audio.isEmpty())
        reading.getJob().run (TamberonJobContext::none());   // nothing to read
    else if (! dialogs.runWorker (reading))
        return;

    stageFiles (paths, reading.getJob());
}

void TamberonWorkspace::stageFiles (const juce::StringArray& paths, SourceHeaderJob& headers)
{
    // What is named like a file the program reads but cannot be one (a folder "Take 2.wav", a FIFO) is
    // said so; filterFiles then leaves it out, and the paths around it go on as if it were not there.
    for (auto& path : paths)
    {
        const auto file = TamberonPaths::fileFromPath (path);

        if (const auto problem = describeUnusablePath (file); problem.isNotEmpty())
            TamberonMessageBox::setMessage (TamberonSourceFile::problemText (file.getFullPathName(), problem),
                                            TamberonMessageBox::corruptedFile);
    }

    for (auto& path : filterFiles (paths))
    {
        const auto file = TamberonPaths::fileFromPath (path);

        if (TamberonPaths::isFile (file) && file.hasFileExtension ("tbg"))
        {
            // A group file that is open already: its group is selected, and stays whatever the drag does.
            if (const int open = indexOfGroupWithFile (path, nullptr); open >= 0)
            {
                selectGroup (open, false);
                continue;
            }

            if (auto group = addGroup (file.getFullPathName(), true))
                group->setAccepted (false);
        }
        else if (TamberonPaths::isFile (file))
        {
            if (! groups.isEmpty() && getSelectedGroup() == nullptr)
                selectGroup (0, false);

            if (groups.isEmpty())
                addEmptyGroup (false, false);

            if (getSelectedGroup() != nullptr)
                addAudioFileToSelectedGroup (file.getFullPathName(), headers.takeTracks (file.getFullPathName()));
        }
        else if (TamberonPaths::isFolder (file))
        {
            if (addEmptyGroup (false, false) == nullptr)
                continue;

            juce::StringArray exports;

            for (auto& child : filterFiles (folderSources (file, exports)))
                addAudioFileToSelectedGroup (child, headers.takeTracks (child));

            if (! exports.isEmpty())
                addPendingNote ("Files exported earlier were not imported: " + exports.joinIntoString (", ") + ".");
        }
    }

    sendChangeMessage();
}

void TamberonWorkspace::addAudioFileToSelectedGroup (const juce::String& path, std::vector<std::unique_ptr<Track>> tracks)
{
    auto* group = getSelectedGroup().get();

    if (group == nullptr || tracks.empty())
        return;   // the header reading registered why a file has no tracks

    auto track = std::move (tracks.front());

    // A rate the program does not take is refused here, with its reason: such a track never enters a
    // group (nor, while it waits for the drop, the group file's tail).
    if (! TamberonAudioFormats::isAcceptedSampleRate (track->getSampleRate()))
    {
        TamberonMessageBox::setMessage (TamberonAudioFormats::unsupportedRateText (path, track->getSampleRate()),
                                        TamberonMessageBox::unsupportedSampleRate);
        return;
    }

    // The import worker refuses it on the drop with the same text; a file that will load is named
    // when its bit depth differs from the group's.
    if (group->getSampleRate() > 0.0 && track->getSampleRate() != group->getSampleRate())
        TamberonMessageBox::setMessage (TamberonAudioFormats::differentRateText (path, track->getSampleRate(), group->getSampleRate()),
                                        TamberonMessageBox::differentSampleRate);
    else if (group->differsInBitDepth (track->getBitRate(), nullptr))
        TamberonMessageBox::setMessage (path + " (" + juce::String (track->getBitRate()) + ")",
                                        TamberonMessageBox::differentBitRates);

    const auto drumType = TamberonDictionary::guessDrumTypeFromFilename (path);
    const auto micType = TamberonDictionary::guessMicTypeFromFilename (path);

    if (! group->addTrack (track.get(), drumType, micType))
        return;

    stagedTracks.add (track.release());
    group->setGroupHasChanged (true);

    if (tracks.size() >= 2 && group->addTrack (tracks[1].get(), drumType, micType))
    {
        stagedTracks.add (tracks[1].release());
        group->setGroupHasChanged (true);
    }
}

void TamberonWorkspace::showPendingWarnings()
{
    if (! TamberonMessageBox::hasErrorToReport())
        return;

    suppressWarningMessage (dialogs.showWarnings (getSuppressedWarningTypes()));
}

void TamberonWorkspace::addPendingNote (const juce::String& line)
{
    const juce::ScopedLock sl (pendingNotesLock);
    pendingNotes.addIfNotAlreadyThere (line);
}

void TamberonWorkspace::discardPendingNotes()
{
    const juce::ScopedLock sl (pendingNotesLock);
    pendingNotes.clear();
}

void TamberonWorkspace::showPendingReports()
{
    showPendingWarnings();

    juce::StringArray notes;
    {
        const juce::ScopedLock sl (pendingNotesLock);
        notes.swapWith (pendingNotes);
    }

    if (! notes.isEmpty())
        dialogs.showMessage ("Warning", TamberonMessageBox::listText (notes).trimEnd());
}

void TamberonWorkspace::dropFilesToWorkspace()
{
    finishDragStaging();
    juce::Array<Group*> loadedInto;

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

                for (auto* line : { &worker.getJob().getWriteFailure(), &worker.getJob().getNote() })
                    if (line->isNotEmpty())
                        addPendingNote (*line);
            }

            if (track != nullptr && track->isLoaded())
            {
                group->setAccepted (true);
                loadedInto.addIfNotAlreadyThere (group.get());
            }
            else if (track != nullptr && group != nullptr)
            {
                // The track leaves the group before the next file is written: every later import writes
                // a tail of the group's tracks, and one that failed has no place in it.
                track->setLoaded (false);
                group->removeUnloadedTracks ({ track });

                if (track == nullptr)
                {
                    --t;   // the next track has taken its index
                }
                else
                {
                    // The audio thread reads the deleted mark under the group's lock.
                    const juce::ScopedLock sl (group->getLock());
                    track->setDeleted (true);
                }
            }
        }
    }

    // The tracks that did not load go, and the blocks of later tracks move down to their slots, before
    // anything else writes a tail; and the lists are told before the reports say why, so that they no
    // longer show those tracks while the user reads them.
    removeUnloadedTracksFromAllGroups();
    sendChangeMessage();
    showPendingReports();

    // A group that took none of the dragged tracks is as it was before the drag (its file was never
    // written): it is saved or unsaved as it was.
    for (auto& marks : marksBeforeDrag)
    {
        if (auto* group = marks.group.get(); group != nullptr && ! loadedInto.contains (group))
        {
            group->setNeedsFlush (marks.needsFlush);
            group->setGroupHasChanged (marks.changed);
        }
    }

    marksBeforeDrag.clear();

    // The drop is complete: every group it brought in stays, so a later drag that leaves the window
    // does not close it unasked.
    for (auto& ref : groups)
        if (auto* group = ref.get())
            group->setAccepted (true);

    if (getSelectedGroup() == nullptr)
        selectGroup (0, false);

    selectGroup (getSelectedGroupIndex(), false);
    sendChangeMessage();
}

void TamberonWorkspace::beginFileDrag (const juce::StringArray& paths)
{
    // The framework ends every drag (leaving or dropping) before the next one enters.
    draggedHeaders.reset();
    marksBeforeDrag.clear();

    for (auto& ref : groups)
        if (auto* group = ref.get())
            marksBeforeDrag.push_back ({ group, group->needsFlush(), group->hasGroupChanged() });

    // The headers are read on a thread of their own; the drag goes on, and the files are staged when
    // they are read (or by the drop, if it comes first).
    draggedPaths = paths;
    draggedFilesStaged = false;
    draggedHeaders = std::make_unique<BackgroundHeaderRead> (audioFilesToStage (paths), [this]
    {
        draggedFilesStaged = true;
        stageFiles (draggedPaths, draggedHeaders->getJob());
    });
}

void TamberonWorkspace::finishDragStaging()
{
    if (draggedHeaders == nullptr)
        return;

    const bool staged = draggedFilesStaged;
    const auto paths = draggedPaths;
    std::unique_ptr<BackgroundHeaderRead> read;
    read.swap (draggedHeaders);
    draggedPaths.clear();
    draggedFilesStaged = false;

    if (staged)
        return;

    if (read->isComplete())
        stageFiles (paths, read->getJob());
    else
    {
        read.reset();
        addFilesToWorkspace (paths);
    }
}

void TamberonWorkspace::cancelFileDrag()
{
    // A header read still under way stops, and what it read is never staged.
    draggedHeaders.reset();
    draggedPaths.clear();
    draggedFilesStaged = false;
    removeUnloadedTracksFromAllGroups();

    for (int i = getNumberOfGroups(); --i >= 0;)
        if (auto group = getGroup (i))
            if (! group->isAccepted())
                removeGroup (i);

    for (auto& marks : marksBeforeDrag)
    {
        if (auto* group = marks.group.get())
        {
            group->setNeedsFlush (marks.needsFlush);
            group->setGroupHasChanged (marks.changed);
        }
    }

    marksBeforeDrag.clear();
    discardPendingNotes();
    sendChangeMessage();
}

void TamberonWorkspace::addFilesFromCommandLine (const juce::StringArray& paths)
{
    for (auto& path : paths)
    {
        const auto file = TamberonPaths::fileFromPath (path);

        if (file == juce::File() || ! TamberonPaths::exists (file))
            TamberonMessageBox::setMessage (path, TamberonMessageBox::missingFile);
        else if (! TamberonPaths::isFolder (file) && ! file.hasFileExtension (acceptedExtensions))
            TamberonMessageBox::setMessage (TamberonSourceFile::problemText (path, "not a file the program reads"),
                                            TamberonMessageBox::corruptedFile);
    }

    addFilesToWorkspace (paths);
}

bool TamberonWorkspace::addTracksFromGroup (juce::WeakReference<Group> source, juce::WeakReference<Group> target,
                                            const juce::Array<bool>& selection)
{
    const int tracksBefore = target != nullptr ? target->getNumberOfTracks() : 0;

    for (int i = 0; source != nullptr && target != nullptr && i < source->getNumberOfTracks(); ++i)
    {
        if (i < selection.size() && selection[i])
        {
            const auto trackName = source->getFilenameForTrack (i);
            GroupTBGImporterWindow worker (source, target, i, "Importing data");
            dialogs.runWorker (worker);

            if (worker.getJob().getFailureReason().isNotEmpty())
                addPendingNote ("The track " + trackName + " could not be copied: " + worker.getJob().getFailureReason() + ".");
        }
    }

    if (tracksBefore == 0)
        selectGroup (getSelectedGroupIndex(), false);

    sendChangeMessage();
    showPendingReports();
    return true;
}

std::unique_ptr<Group> TamberonWorkspace::getGroupFromTBG (const juce::File& file)
{
    if (! TamberonPaths::isFile (file) || ! file.hasFileExtension ("tbg"))
        return {};

    return std::make_unique<Group> (file.getFullPathName(), readAheadThread, transport);
}
