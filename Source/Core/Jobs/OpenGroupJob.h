#pragma once

#include "Jobs/TamberonJob.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Reads one group file into a new group. The reading happens in the function that the workspace
    supplies (its readGroupFile), on whatever thread runs the job; the function changes nothing of the
    workspace, which lists the group on the message thread afterwards.

    Opening a file cannot be interrupted halfway; the job does not look at cancellation. */
class OpenGroupJob : public TamberonJob
{
public:
    using OpenFunction = std::function<void (const juce::String& path)>;

    /** path: kept by reference; the caller keeps the string alive until the job has ended. */
    OpenGroupJob (const juce::String& path, OpenFunction open)
        : path (path), open (std::move (open))
    {
    }

    void run (const TamberonJobContext&) override
    {
        if (open != nullptr)
            open (path);
    }

    const juce::String& getPath() const noexcept   { return path; }

private:
    const juce::String& path;
    OpenFunction open;
};
