/*
 * Runs numbered tasks on a fixed set of helper threads, with the caller as worker 0. run()
 * publishes the task, its count and a new generation under the lock, then wakes the helpers and
 * works alongside them. Every worker claims indices from one shared atomic counter until the
 * indices run out. Each helper then decrements helpersBusy, and the last one wakes the caller,
 * which rethrows any captured exception.
 */
#include "Analysis/TamberonThreadTeam.h"

#if defined(__linux__)
 #include <sched.h>
#endif

int TamberonThreadTeam::defaultSize()
{
   #if defined(__linux__)
    // The cores this process may run on (taskset and container limits included).
    cpu_set_t set;
    CPU_ZERO (&set);

    // Uses the affinity mask, which can be smaller than the machine's core count. Falls back to
    // hardware_concurrency when the call fails.
    if (sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
        return CPU_COUNT (&set);
   #endif

    const auto cores = (int) std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

TamberonThreadTeam::TamberonThreadTeam (int numThreads)
{
    // For example, 4 gives three helpers with worker indices 1 to 3.
    const int total = numThreads > 0 ? numThreads : defaultSize();

    helpers.reserve ((size_t) (total - 1));

    for (int i = 1; i < total; ++i)
        helpers.emplace_back ([this, i] { helperLoop (i); });
}

TamberonThreadTeam::~TamberonThreadTeam()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }

    wake.notify_all();

    for (auto& t : helpers)
        t.join();
}

void TamberonThreadTeam::work (int workerIndex)
{
    for (;;)
    {
        // Each index is handed out once. Any index at or past taskCount means the run's tasks are
        // all claimed.
        const int index = nextTask.fetch_add (1, std::memory_order_relaxed);

        if (index >= taskCount)
            return;

        try
        {
            (*currentTask) (index, workerIndex);
        }
        catch (...)
        {
            // Keep the first exception for the caller and skip the tasks not yet started.
            const std::lock_guard<std::mutex> guard (lock);

            if (firstException == nullptr)
                firstException = std::current_exception();

            // Pushes every worker's next fetch_add past the end.
            nextTask.store (taskCount, std::memory_order_relaxed);
        }
    }
}

void TamberonThreadTeam::helperLoop (int workerIndex)
{
    // run() increments generation before waking, so a helper works only after a run() call.
    int seenGeneration = 0;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [&] { return quitting || generation != seenGeneration; });

            if (quitting)
                return;

            seenGeneration = generation;
        }

        work (workerIndex);

        {
            const std::lock_guard<std::mutex> guard (lock);

            // The last helper to finish wakes run().
            if (--helpersBusy == 0)
                finished.notify_one();
        }
    }
}

void TamberonThreadTeam::run (int numTasks, const std::function<void (int task, int worker)>& task)
{
    if (numTasks <= 0)
        return;

    if (helpers.empty() || numTasks == 1)
    {
        for (int i = 0; i < numTasks; ++i)
            task (i, 0);

        return;
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        firstException = nullptr;
        currentTask = &task;
        taskCount = numTasks;
        nextTask.store (0, std::memory_order_relaxed);
        // Set before the wake-up, so the wait below cannot see zero before every helper has
        // finished.
        helpersBusy = (int) helpers.size();
        ++generation;
    }

    wake.notify_all();
    work (0);

    std::unique_lock<std::mutex> guard (lock);
    finished.wait (guard, [this] { return helpersBusy == 0; });
    // The task is a reference that dies when run() returns.
    currentTask = nullptr;

    if (firstException != nullptr)
    {
        auto exception = firstException;
        firstException = nullptr;
        guard.unlock();
        std::rethrow_exception (exception);
    }
}
