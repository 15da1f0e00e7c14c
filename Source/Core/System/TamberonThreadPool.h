#pragma once

#include <juce_core/juce_core.h>

/** A juce::ThreadPool that never kills its threads when it goes.

    juce::ThreadPool's destructor gives each idle thread 500 ms to notice that it should end and then
    kills it by force, which aborts the program (the forced unwind meets code that must not throw).
    On a loaded machine a sleeping thread can easily wait longer than that for the processor. This
    pool first waits for every job to finish, then has each thread end by itself and waits for it
    without a time limit, so the base class finds no thread left to stop.

    The jobs must end once they are asked to (ThreadPoolJob::shouldExit()): the pool's end waits
    for them. */
class TamberonThreadPool : public juce::ThreadPool
{
public:
    explicit TamberonThreadPool (int numberOfThreads, size_t threadStackSize = 0,
                                 juce::Thread::Priority priority = juce::Thread::Priority::normal);
    ~TamberonThreadPool();

private:
    JUCE_DECLARE_NON_COPYABLE (TamberonThreadPool)
};
