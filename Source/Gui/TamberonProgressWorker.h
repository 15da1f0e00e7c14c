#pragma once

#include "TamberonJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Runs a TamberonJob on a thread behind a modal progress window with a cancel button.
    The named worker classes of the application derive from this and only supply their job. */
class TamberonProgressWorker : public juce::ThreadWithProgressWindow
{
public:
    TamberonProgressWorker (const juce::String& title, bool hasProgressBar, TamberonJob& jobToRun)
        : juce::ThreadWithProgressWindow (title, hasProgressBar, true, 10000), job (jobToRun)
    {
    }

    void run() override
    {
        TamberonJobContext context;
        context.shouldExit = [this] { return threadShouldExit(); };
        context.progress = [this] (double value) { setProgress (juce::jmin (1.0, value)); };
        job.run (context);
    }

private:
    TamberonJob& job;
};
