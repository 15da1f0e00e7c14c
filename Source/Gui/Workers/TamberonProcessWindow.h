#pragma once

#include "Analysis/TamberonProcess.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs the analysis of a group behind a modal progress window titled "Analyzing " and the group's
    description, with a progress bar and a cancel button. Start it with
    runThread (juce::Thread::Priority::normal), which returns false when the user cancelled; then
    hasFailed tells whether the analysis failed. */
class TamberonProcessWindow : private TamberonJobOwner<TamberonProcess>,
                              public TamberonProgressWorker
{
public:
    explicit TamberonProcessWindow (juce::WeakReference<Group> group)
        : TamberonJobOwner<TamberonProcess> (group),
          TamberonProgressWorker ("Analyzing " + (group != nullptr ? group->getDescription() : juce::String()), true,
                                  ownedJob)
    {
    }

    bool hasFailed() const noexcept   { return ownedJob.hasFailed(); }
    const TamberonProcess& getJob() const noexcept   { return ownedJob; }
};
