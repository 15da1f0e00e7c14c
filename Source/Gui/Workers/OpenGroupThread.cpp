/*
 * The job's callback stores the read group in openedGroup; the job-owner base is built first, so
 * the worker gets a constructed job.
 */
#include "Workers/OpenGroupThread.h"

#include "Workspace/TamberonWorkspace.h"

OpenGroupThread::OpenGroupThread (const juce::String& path, TamberonWorkspace& workspace)
    : TamberonJobOwner<OpenGroupJob> (path, [this, &workspace] (const juce::String& p) { openedGroup = workspace.readGroupFile (p); }),
      TamberonProgressWorker ("Loading Group " + path, false, ownedJob, -1)
{
}

OpenGroupThread::~OpenGroupThread()
{
    // Joined while the window is whole (see TamberonProgressWorker).
    stopThread (-1);
}
