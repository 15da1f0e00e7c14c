#include "Workers/OpenGroupThread.h"

#include "Workspace/TamberonWorkspace.h"

OpenGroupThread::OpenGroupThread (const juce::String& path, TamberonWorkspace& workspace)
    : TamberonJobOwner<OpenGroupJob> (path, [&workspace] (const juce::String& p) { workspace.addGroup (p, true); }),
      TamberonProgressWorker ("Loading Group " + path, false, ownedJob, -1)
{
}

OpenGroupThread::~OpenGroupThread()
{
    // Joined while the window is whole (see TamberonProgressWorker). A worker still waiting for the
    // message thread's lock gives up when it is asked to stop.
    stopThread (-1);
}
