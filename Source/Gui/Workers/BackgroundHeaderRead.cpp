/*
 * The constructor starts the thread at once, and run hands threadShouldExit to the job as its
 * cancel check.
 */
#include "Workers/BackgroundHeaderRead.h"

BackgroundHeaderRead::BackgroundHeaderRead (const juce::StringArray& audioPaths, std::function<void()> completion)
    : juce::Thread ("Header read"), job (audioPaths), onComplete (std::move (completion))
{
    startThread();
}

BackgroundHeaderRead::~BackgroundHeaderRead()
{
    stopThread (-1);
    // Discards a completion posted before the join but not yet delivered.
    cancelPendingUpdate();
}

void BackgroundHeaderRead::run()
{
    TamberonJobContext context;
    context.shouldExit = [this] { return threadShouldExit(); };
    job.run (context);

    if (job.isComplete())
        triggerAsyncUpdate();
}

void BackgroundHeaderRead::handleAsyncUpdate()
{
    if (onComplete != nullptr)
        onComplete();
}
