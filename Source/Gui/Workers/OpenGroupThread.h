#pragma once

#include "Jobs/OpenGroupJob.h"
#include "Workers/TamberonWorkspaceThreads.h"

class TamberonWorkspace;

/** Opens one group file as a new, selected group of the workspace behind a modal window titled
    "Loading Group " and the path, without a progress bar. Reading the file cannot be interrupted: a
    cancel is waited for, never cut short. Run it with runThread (juce::Thread::Priority::normal). */
class OpenGroupThread final : private TamberonJobOwner<OpenGroupJob>,
                        public TamberonProgressWorker
{
public:
    /** path: kept by reference until the worker has ended. waveViewer: kept and not used. */
    OpenGroupThread (const juce::String& path, juce::ChangeListener* waveViewer, TamberonWorkspace& workspace);
    ~OpenGroupThread() override;

private:
    juce::ChangeListener* waveViewer;
    TamberonWorkspace& workspace;
};
