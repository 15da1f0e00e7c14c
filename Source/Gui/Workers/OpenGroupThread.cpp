#include "Workers/OpenGroupThread.h"

#include "Workspace/TamberonWorkspace.h"

OpenGroupThread::OpenGroupThread (const juce::String& path, juce::ChangeListener* viewer, TamberonWorkspace& owner)
    : TamberonJobOwner<OpenGroupJob> (path, [this, &owner] (const juce::String& p) { openedGroup = owner.readGroupFile (p); }),
      TamberonProgressWorker ("Loading Group " + path, false, ownedJob, -1),
      waveViewer (viewer),
      workspace (owner)
{
    juce::ignoreUnused (waveViewer, workspace);
}

OpenGroupThread::~OpenGroupThread()
{
    // Joined while the window is whole (see TamberonProgressWorker).
    stopThread (-1);
}
