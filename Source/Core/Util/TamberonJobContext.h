#pragma once

#include <functional>

/** What a long operation sees of whoever runs it: a should-exit check and a progress sink.
    A modal progress window (the GUI's worker classes) or a test or benchmark supplies them; the jobs
    (TamberonJob) and the storage code's long copies take it. */
struct TamberonJobContext
{
    std::function<bool()> shouldExit;        // true once the job should stop as soon as it can
    std::function<void (double)> progress;   // 0..1

    bool threadShouldExit() const           { return shouldExit != nullptr && shouldExit(); }
    void setProgress (double value) const   { if (progress != nullptr) progress (value); }

    /** A context that never asks to exit and ignores progress. */
    static TamberonJobContext none()        { return {}; }
};
