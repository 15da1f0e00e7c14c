#pragma once

#include "Jobs/TamberonJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a TamberonJob on a thread behind a modal progress window with a cancel button.
    The named worker classes of the application derive from this and only supply their job. */
class TamberonProgressWorker : public juce::ThreadWithProgressWindow
{
public:
    /** cancellingTimeOutMs: how long a cancelled job may take to stop before the framework kills its
        thread; -1 (the default) waits for it however long it takes. Every job checks for cancellation
        between blocks and cleans up, and a step that cannot stop safely is let finish: a worker is
        waited for, never killed.

        Every worker class is final and stops and joins its thread first thing in its own destructor
        (stopThread (-1)). The thread calls the virtual run() and then the job, so the window must stay
        whole until the thread has ended: left to a base's destructor, the join would come after a job
        held as a member has gone, and a thread that had only just started would call run() through a
        base's table, where it is pure. runThread itself returns only once the thread has ended; the
        destructor's join covers a window destroyed while its thread runs. */
    TamberonProgressWorker (const juce::String& title, bool hasProgressBar, TamberonJob& jobToRun,
                            int cancellingTimeOutMs = -1)
        : juce::ThreadWithProgressWindow (title, hasProgressBar, true, cancellingTimeOutMs), windowTitle (title),
          job (jobToRun)
    {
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
