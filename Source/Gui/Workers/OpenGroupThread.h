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
    /** path: kept by reference until the worker has ended. The group is added to workspace
        (TamberonWorkspace::addGroup) from the worker's thread. */
    OpenGroupThread (const juce::String& path, TamberonWorkspace& workspace);
    ~OpenGroupThread() override;
};
