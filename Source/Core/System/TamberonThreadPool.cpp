#include "TamberonThreadPool.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
    /** Taken once by each thread of the pool: it marks its thread to end after this job and holds the
        thread until every thread has taken one, so that no thread takes two. */
    class RetireJob : public juce::ThreadPoolJob
    {
    public:
        struct Roll
        {
            std::mutex mutex;
            std::condition_variable allIn;
            std::vector<juce::Thread*> threads;
            size_t expected = 0;
        };

        explicit RetireJob (Roll& rollToJoin) : juce::ThreadPoolJob ("retire"), roll (rollToJoin) {}

        JobStatus runJob() override
        {
            auto* thread = juce::Thread::getCurrentThread();
            thread->signalThreadShouldExit();

            std::unique_lock<std::mutex> lock (roll.mutex);
            roll.threads.push_back (thread);
            roll.allIn.notify_all();
            roll.allIn.wait (lock, [this] { return roll.threads.size() >= roll.expected; });
            return jobHasFinished;
        }

    private:
        Roll& roll;
    };
}

TamberonThreadPool::TamberonThreadPool (int numberOfThreads, size_t threadStackSize, juce::Thread::Priority priority)
    : juce::ThreadPool (numberOfThreads, threadStackSize, priority)
{
}

TamberonThreadPool::~TamberonThreadPool()
{
    removeAllJobs (true, -1);

    RetireJob::Roll roll;
    roll.expected = (size_t) getNumThreads();

    juce::OwnedArray<RetireJob> jobs;

    for (size_t i = 0; i < roll.expected; ++i)
        addJob (jobs.add (new RetireJob (roll)), false);

    // Each thread ends right after its job; the base class then has nothing left to stop.
    for (auto* job : jobs)
        waitForJobToFinish (job, -1);

    for (auto* thread : roll.threads)
        thread->waitForThreadToExit (-1);
}
