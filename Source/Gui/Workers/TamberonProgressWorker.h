#pragma once

#include "Jobs/TamberonJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** Holds a worker's job. A worker lists it as a base before TamberonProgressWorker, so the job is built
    before the window refers to it and destroyed only after TamberonProgressWorker's destructor has
    stopped and joined the thread that runs it. */
template <typename JobType>
struct TamberonJobOwner
{
    template <typename... Args>
    explicit TamberonJobOwner (Args&&... args) : ownedJob (std::forward<Args> (args)...) {}

    JobType ownedJob;
};

/** Runs a TamberonJob on a thread behind a modal progress window with a cancel button.
    The named worker classes of the application derive from this and only supply their job, which they
    hold in a TamberonJobOwner base (never as a member: members go before the thread is stopped).

    A cancelled job is waited for until it stops, never killed: every job checks for cancellation between
    blocks and cleans up, and a step that cannot stop safely (a tail being written) is let finish. */
class TamberonProgressWorker : public juce::ThreadWithProgressWindow
{
public:
    /** cancellingTimeOutMs: how long a cancelled job may take to stop before the framework kills its
        thread; -1 (the default) waits for it however long it takes. */
    TamberonProgressWorker (const juce::String& title, bool hasProgressBar, TamberonJob& jobToRun,
                            int cancellingTimeOutMs = -1)
        : juce::ThreadWithProgressWindow (title, hasProgressBar, true, cancellingTimeOutMs), windowTitle (title),
          job (jobToRun)
    {
    }

    /** Stops and joins the thread before anything the job needs goes. */
    ~TamberonProgressWorker() override
    {
        stopThread (-1);
    }

    /** The progress window's title ("Loading Group " and the path, ...). */
    const juce::String& getTitle() const noexcept   { return windowTitle; }

    void run() override
    {
        TamberonJobContext context;
        context.shouldExit = [this] { return threadShouldExit(); };
        context.progress = [this] (double value) { setProgress (juce::jmin (1.0, value)); };
        job.run (context);
    }

private:
    juce::String windowTitle;
    TamberonJob& job;
};
