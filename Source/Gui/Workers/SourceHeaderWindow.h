#pragma once

#include "Jobs/SourceHeaderJob.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs a SourceHeaderJob behind a modal progress window titled "Reading files", with a progress bar
    and a cancel button (checked between files; a cancelled read stages nothing). Start it with
    runThread (juce::Thread::Priority::normal). */
class SourceHeaderWindow final : public TamberonProgressWorker
{
public:
    explicit SourceHeaderWindow (const juce::StringArray& audioPaths);
    ~SourceHeaderWindow() override;

    SourceHeaderJob& getJob() noexcept     { return *job; }

private:
    explicit SourceHeaderWindow (std::unique_ptr<SourceHeaderJob> jobToRun);

    std::unique_ptr<SourceHeaderJob> job;
};
