/*
 * Builds and tears down the workspace's modal workers. Each constructor first builds the job
 * through its TamberonJobOwner base, then hands that job to TamberonProgressWorker with a title
 * made from the folder, the group's file, the destination or a title the caller gives. Each
 * destructor stops and joins the worker thread with no time limit, before the members and bases
 * go. The save workers pass waitForSaveToFinish, so a cancel waits for a write to end rather than
 * killing it.
 */
#include "Workers/TamberonWorkspaceThreads.h"

#include "Model/Group.h"

namespace
{
    /** The save jobs are never killed mid-write: a cancel waits for them however long it takes. */
    constexpr int waitForSaveToFinish = -1;

    // A group that is already gone gives an empty name, so building a title never touches a
    // deleted group.
    juce::String groupFileName (juce::WeakReference<Group> group)
    {
        return group != nullptr ? group->getFilename() : juce::String();
    }
}

// ownedJob can be handed over here because TamberonJobOwner is listed before
// TamberonProgressWorker, so the job is fully built before the window takes its reference.
ExportTrackThread::ExportTrackThread (const juce::File& folder, juce::WeakReference<Group> group, int trackIndex)
    : TamberonJobOwner<ExportTrackJob> (folder, group, trackIndex),
      TamberonProgressWorker ("Exporting Track to folder " + folder.getFullPathName(), true, ownedJob)
{
}

ExportTrackThread::~ExportTrackThread()
{
    // The join happens here, in the final class, while ownedJob and this class's run() are still
    // whole.
    stopThread (-1);
}

ExportGroupThread::ExportGroupThread (const juce::File& folder, juce::WeakReference<Group> group)
    : TamberonJobOwner<ExportGroupJob> (folder, group),
      TamberonProgressWorker ("Exporting Group to folder " + folder.getFullPathName(), true, ownedJob)
{
}

ExportGroupThread::~ExportGroupThread()
{
    stopThread (-1);
}

// The group's file name is read once, when the worker is built. False means the window shows no
// progress bar.
SaveTrackThread::SaveTrackThread (juce::WeakReference<Group> group)
    : TamberonJobOwner<SaveTrackJob> (group),
      TamberonProgressWorker ("Saving Track " + groupFileName (group), false, ownedJob, waitForSaveToFinish)
{
}

SaveTrackThread::~SaveTrackThread()
{
    stopThread (-1);
}

// The caller decides whether a bar is shown. The title names the destination, not the source.
SaveAsTrackThread::SaveAsTrackThread (juce::WeakReference<Group> group, const juce::File& source,
                                      const juce::File& destination, bool keepSource, bool progressBar,
                                      bool adoptDestination)
    : TamberonJobOwner<SaveAsTrackJob> (group, source, destination, keepSource, adoptDestination),
      TamberonProgressWorker ("Saving Track " + destination.getFullPathName(), progressBar, ownedJob, waitForSaveToFinish)
{
}

SaveAsTrackThread::~SaveAsTrackThread()
{
    stopThread (-1);
}

CompactionThread::CompactionThread (juce::WeakReference<Group> original, const juce::File& compactedCopy,
                                    const juce::File& target, const juce::String& title)
    : TamberonJobOwner<CompactionJob> (original, compactedCopy, target),
      TamberonProgressWorker (title, true, ownedJob)
{
}

CompactionThread::~CompactionThread()
{
    stopThread (-1);
}
