#include "Workers/SourceHeaderWindow.h"

SourceHeaderWindow::SourceHeaderWindow (const juce::StringArray& audioPaths)
    : SourceHeaderWindow (std::make_unique<SourceHeaderJob> (audioPaths))
{
}

SourceHeaderWindow::SourceHeaderWindow (std::unique_ptr<SourceHeaderJob> jobToRun)
    : TamberonProgressWorker ("Reading files", true, *jobToRun), job (std::move (jobToRun))
{
}

SourceHeaderWindow::~SourceHeaderWindow()
{
    // The job is a member: the thread that runs it is stopped and joined before it goes.
    stopThread (-1);
}
