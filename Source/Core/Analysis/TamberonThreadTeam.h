#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** A fixed team of threads that share out numbered tasks.

    run() hands the tasks 0 .. numTasks - 1 to the team, the calling thread taking part as worker 0,
    and returns when every task is done. Which worker runs which task varies from call to call; code
    that must give the same result with any team size writes each task's result to a place of its
    own and combines the results afterwards in task order.
*/
class TamberonThreadTeam
{
public:
    /** numThreads counts the calling thread; 0 or less means one per processor core. */
    explicit TamberonThreadTeam (int numThreads = 0);
    ~TamberonThreadTeam();

    TamberonThreadTeam (const TamberonThreadTeam&) = delete;
    TamberonThreadTeam& operator= (const TamberonThreadTeam&) = delete;

    /** The number of workers, the calling thread included. */
    int size() const noexcept   { return (int) helpers.size() + 1; }

    /** Runs task (taskIndex, workerIndex) for every task index; workerIndex is below size().
        When a task throws, the tasks not yet started are skipped and run() rethrows the first
        exception on the calling thread once every worker has stopped. */
    void run (int numTasks, const std::function<void (int task, int worker)>& task);

    /** One worker per processor core (at least 1). */
    static int defaultSize();

private:
    void helperLoop (int workerIndex);
    void work (int workerIndex);

    std::vector<std::thread> helpers;
    std::mutex lock;
    std::condition_variable wake, finished;
    const std::function<void (int, int)>* currentTask = nullptr;
    std::atomic<int> nextTask { 0 };
    int taskCount = 0;
    std::exception_ptr firstException;
    int generation = 0;
    int helpersBusy = 0;
    bool quitting = false;
};
