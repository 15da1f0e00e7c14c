#pragma once

#include "Analysis/TamberonProcess.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs the analysis of a group behind a modal progress window titled "Analyzing " and the group's
    description, with a progress bar and a cancel button. Start it with
    runThread (juce::Thread::Priority::normal), which returns false when the user cancelled; then
    hasFailed tells whether the analysis failed. */
class TamberonProcessWindow final : public TamberonProgressWorker
{
public:
    explicit TamberonProcessWindow (juce::WeakReference<Group> group)
        : TamberonProgressWorker ("Analyzing " + (group != nullptr ? group->getDescription() : juce::String()), true, process),
          process (group)
    {
    }

    /** The job is a member: the thread that runs it is stopped and joined before it goes. */
    ~TamberonProcessWindow() override
    {
        stopThread (-1);
    }

    bool hasFailed() const noexcept   { return process.hasFailed(); }
    const TamberonProcess& getJob() const noexcept   { return process; }

private:
    TamberonProcess process;
};
