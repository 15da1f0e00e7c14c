#pragma once

#include "Jobs/SourceHeaderJob.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Runs a SourceHeaderJob on a thread of its own while files are dragged over the window: the drag
    goes on, the window keeps painting, and no modal window appears (one would swallow the drop). When
    every header has been read, onComplete is called on the message thread, unless the read was
    destroyed first. Destroying it (on the message thread) stops the job and joins its thread, which
    is at most one bounded header read away. */
class BackgroundHeaderRead final : private juce::Thread,
                                   private juce::AsyncUpdater
{
public:
    BackgroundHeaderRead (const juce::StringArray& audioPaths, std::function<void()> onComplete);
    ~BackgroundHeaderRead() override;

    /** The job; its tracks may be taken once isComplete() is true. */
    SourceHeaderJob& getJob() noexcept      { return job; }
    /** True once every header has been read. */
    bool isComplete() const noexcept         { return job.isComplete(); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    SourceHeaderJob job;
    std::function<void()> onComplete;
};
