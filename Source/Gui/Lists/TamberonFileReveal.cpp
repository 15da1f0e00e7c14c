#include "Lists/TamberonFileReveal.h"

#include "Workspace/TamberonDialogs.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
    /** The started programs, kept until they have ended so that none is left as a zombie. */
    struct StartedProcesses
    {
        std::mutex lock;
        std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    };

    StartedProcesses& startedProcesses()
    {
        static StartedProcesses started;
        return started;
    }
}

bool TamberonFileReveal::startProcess (const juce::StringArray& command)
{
    return startAndWatch (command, 0);
}

bool TamberonFileReveal::startAndWatch (const juce::StringArray& command, int waitMs)
{
    auto process = std::make_unique<juce::ChildProcess>();

    {
        auto& started = startedProcesses();
        const std::lock_guard<std::mutex> guard (started.lock);

        // isRunning() collects the exit status of a program that has ended.
        started.processes.erase (std::remove_if (started.processes.begin(), started.processes.end(),
                                                 [] (auto& p) { return ! p->isRunning(); }),
                                 started.processes.end());

        if (! process->start (command, 0))
            return false;
    }

    if (waitMs > 0 && process->waitForProcessToFinish (waitMs))
        return process->getExitCode() == 0;

    auto& started = startedProcesses();
    const std::lock_guard<std::mutex> guard (started.lock);
    started.processes.push_back (std::move (process));
    return true;
}

TamberonFileReveal::TamberonFileReveal (Starter starterToUse)
    : starter (std::move (starterToUse))
{
}

juce::StringArray TamberonFileReveal::commandFor (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool TamberonFileReveal::revealInFileManager (const juce::File& file, TamberonDialogs& dialogs) const
{
    if (file == juce::File() || ! file.existsAsFile())
    {
        dialogs.showMessage ("Warning", "File does not exist!", "OK");
        return false;
    }

    const auto folder = file.getParentDirectory();

    if (starter == nullptr || ! starter (commandFor (folder)))
    {
        std::cerr << "Could not start xdg-open for " << folder.getFullPathName() << std::endl;
        dialogs.showMessage ("Warning", "The file manager could not be started (xdg-open).", "OK");
        return false;
    }

    return true;
}
