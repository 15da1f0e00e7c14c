#include "Workers/OpenGroupThread.h"

#include "Workspace/TamberonWorkspace.h"

OpenGroupThread::OpenGroupThread (const juce::String& path, juce::ChangeListener* viewer, TamberonWorkspace& owner)
    : TamberonJobOwner<OpenGroupJob> (path, [&owner] (const juce::String& p) { owner.addGroup (p, true); }),
      TamberonProgressWorker ("Loading Group " + path, false, ownedJob, -1),
      waveViewer (viewer),
      workspace (owner)
{
    juce::ignoreUnused (waveViewer, workspace);
}

OpenGroupThread::~OpenGroupThread()
{
    // Joined while the window is whole (see TamberonProgressWorker). A worker still waiting for the
    // message thread's lock gives up when it is asked to stop.
    stopThread (-1);
}
