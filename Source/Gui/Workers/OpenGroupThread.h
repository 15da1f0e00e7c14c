#pragma once

#include "Jobs/OpenGroupJob.h"
#include "Workers/TamberonWorkspaceThreads.h"

#include <memory>

class TamberonWorkspace;

/** Reads one group file into a new group behind a modal window titled "Loading Group " and the path,
    without a progress bar; the caller lists it (TamberonWorkspace::listOpenedGroup) once runThread has
    returned, on the message thread. Reading the file cannot be interrupted: a cancel is waited for,
    never cut short. Run it with runThread (juce::Thread::Priority::normal). */
class OpenGroupThread final : private TamberonJobOwner<OpenGroupJob>,
                        public TamberonProgressWorker
{
public:
    /** path: kept by reference until the worker has ended. The worker only reads the group
        (TamberonWorkspace::readGroupFile); the caller lists it on the message thread. */
    OpenGroupThread (const juce::String& path, TamberonWorkspace& workspace);
    ~OpenGroupThread() override;

    /** The group read from the file; null when it did not open (or was taken already). Call it once
        runThread has returned. */
    std::unique_ptr<Group> takeOpenedGroup()   { return std::move (openedGroup); }

private:
    std::unique_ptr<Group> openedGroup;
};
