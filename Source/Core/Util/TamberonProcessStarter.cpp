/*
 * Starts external programs by name. findProgram resolves a name to an executable file.
 * startAndWait launches it as a juce::ChildProcess and either waits for its exit status or hands
 * the process to a shared list. That list, under one mutex, owns each process still running when
 * startAndWait returns, and ended processes are removed from it at each start so their exit
 * statuses are collected. openCommand builds the command for opening a target with xdg-open.
 */
#include "Util/TamberonProcessStarter.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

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

    juce::String quotedName (const juce::String& program)
    {
        // Messages quote only the name part, so /usr/bin/foo appears as "foo".
        return "\"" + juce::File::createFileWithoutCheckingPath (program).getFileName() + "\"";
    }
}

namespace TamberonProcessStarter
{
    juce::File findProgram (const juce::String& name)
    {
        if (name.isEmpty())
            return {};

        auto executable = [] (const juce::File& candidate)
        {
            return candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0;
        };

        // A name containing a slash is taken as a path and never searched for; only an absolute
        // one is accepted, so "bin/foo" gives File().
        if (name.containsChar ('/'))
        {
            const auto file = juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File();
            return file != juce::File() && executable (file) ? file : juce::File();
        }

        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

        for (auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            // Empty and relative PATH entries are skipped, so the working folder is never
            // searched.
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (executable (candidate))
                return candidate;
        }

        return {};
    }

    juce::Result startAndWait (const juce::StringArray& command, int waitMs)
    {
        // An empty command yields an empty command[0], which findProgram rejects, so the result is
        // "" is not installed.
        const auto program = findProgram (command[0]);

        if (program == juce::File())
            return juce::Result::fail (quotedName (command[0]) + " is not installed");

        auto arguments = command;
        // The resolved absolute path replaces the name, so the child is started from the file
        // findProgram checked.
        arguments.set (0, program.getFullPathName());
        auto process = std::make_unique<juce::ChildProcess>();

        {
            auto& started = startedProcesses();
            const std::lock_guard<std::mutex> guard (started.lock);

            // isRunning() collects the exit status of a program that has ended.
            started.processes.erase (std::remove_if (started.processes.begin(), started.processes.end(),
                                                     [] (auto& p) { return ! p->isRunning(); }),
                                     started.processes.end());

            if (! process->start (arguments, 0))
                return juce::Result::fail (quotedName (command[0]) + " could not be started");
        }

        // With waitMs of 0 or less, or when the program is still running after waitMs, the process
        // joins the list and the start counts as success. Only a program that ends within the wait
        // reports its exit status.
        if (waitMs > 0 && process->waitForProcessToFinish (waitMs))
        {
            const auto status = process->getExitCode();
            return status == 0 ? juce::Result::ok()
                               : juce::Result::fail (quotedName (command[0]) + " ended with status " + juce::String (status));
        }

        auto& started = startedProcesses();
        const std::lock_guard<std::mutex> guard (started.lock);
        started.processes.push_back (std::move (process));
        return juce::Result::ok();
    }

    juce::Result start (const juce::StringArray& command)
    {
        return startAndWait (command, handOverWaitMs);
    }

    juce::StringArray openCommand (const juce::String& target)
    {
        return { "xdg-open", target };
    }
}
