/*
 * Starts other programs from an argument list with posix_spawn and reports how they end. start
 * finds the program with findProgram, puts the found file's full path in place of the first
 * argument, and spawns it with only descriptors 0 to 2 and default signal handling. It then gives
 * the child to a detached thread in watch, which reaps it and posts a reason for a non-zero status
 * or a signal to the message thread.
 */
#include "System/TamberonProcessStarter.h"

#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // Only the last part of the path is shown, in double quotes: /usr/bin/xdg-open gives
    // "xdg-open", the form every failure reason starts with.
    juce::String quotedName (const juce::String& program)
    {
        return "\"" + juce::File::createFileWithoutCheckingPath (program).getFileName() + "\"";
    }

    /** Starts program with the arguments; its descriptors are 0 to 2 alone, its signals as at a fresh
        start. The child's id, or -1 with errno. */
    pid_t spawn (const juce::File& program, const juce::StringArray& arguments)
    {
        // These byte strings own the argument text and argv points into them, so they must live
        // until posix_spawn has returned.
        std::vector<std::string> strings;

        for (auto& argument : arguments)
            strings.push_back (TamberonText::toBytes (argument));

        std::vector<char*> argv;

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        // Every descriptor but standard input, output and error closes before the program runs.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);

        // Signals the program blocks or handles are not the started program's business.
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t child = -1;
        const auto path = TamberonPaths::systemPath (program);
        const int error = posix_spawn (&child, path.c_str(), &actions, &attributes, argv.data(), TamberonPaths::getStartEnvironment());

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        // posix_spawn returns its error rather than setting errno, so the error is copied into
        // errno for start to report through strerror.
        if (error != 0)
        {
            errno = error;
            return -1;
        }

        return child;
    }

    /** Waits for the child on a thread of its own and tells failedLater, on the message thread, when
        it ended with a non-zero status or by a signal. */
    void watch (pid_t child, const juce::String& name, TamberonProcessStarter::LateFailure failedLater)
    {
        // The thread is detached, so start never waits for the program; it holds the id and name
        // by value and takes over the callback, so nothing it uses belongs to the caller.
        std::thread ([child, name, failedLater = std::move (failedLater)]
        {
            int status = 0;
            pid_t waited;

            // waitpid is called again when a signal interrupts it, so only a real result or
            // another error ends the loop.
            do
                waited = ::waitpid (child, &status, 0);
            while (waited < 0 && errno == EINTR);

            // Collected elsewhere (a handler that ignores SIGCHLD): nothing is known of its end.
            if (waited != child || failedLater == nullptr)
                return;

            juce::String reason;

            // A zero exit status gives no reason and nothing is reported; an exit status of 3
            // gives "xdg-open" ended with status 3.
            if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                reason = name + " ended with status " + juce::String (WEXITSTATUS (status));
            else if (WIFSIGNALED (status))
                reason = name + " was ended by signal " + juce::String (WTERMSIG (status));

            // callAsync runs the callback on the message thread, and this happens at most once for
            // each started program.
            if (reason.isNotEmpty())
                juce::MessageManager::callAsync ([failedLater, reason] { failedLater (reason); });
        }).detach();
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
            return TamberonPaths::isFile (candidate) && ::access (TamberonPaths::systemPath (candidate).c_str(), X_OK) == 0;
        };

        // A name with a slash is taken as a path and never looked up on PATH; a relative one such
        // as bin/tool gives a default File.
        if (name.containsChar ('/'))
        {
            const auto file = juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File();
            return file != juce::File() && executable (file) ? file : juce::File();
        }

        auto path = TamberonPaths::getEnvironmentVariable ("PATH");

        if (path.isEmpty())
            path = "/usr/local/bin:/usr/bin:/bin";

        for (auto& folder : juce::StringArray::fromTokens (path, ":", {}))
        {
            // Relative entries such as . are skipped, so the working folder is never searched.
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (name);

            if (executable (candidate))
                return candidate;
        }

        return {};
    }

    juce::Result start (const juce::StringArray& command, LateFailure failedLater)
    {
        // An empty command gives an empty name, which findProgram rejects, so the start fails as
        // not installed.
        const auto name = quotedName (command[0]);
        const auto program = findProgram (command[0]);

        if (program == juce::File())
            return juce::Result::fail (name + " is not installed");

        auto arguments = command;
        // The child runs the very file findProgram chose, and its first argument is that full
        // path.
        arguments.set (0, program.getFullPathName());
        const auto child = spawn (program, arguments);

        if (child < 0)
            return juce::Result::fail (name + " could not be started (" + juce::String (std::strerror (errno)) + ")");

        watch (child, name, std::move (failedLater));
        return juce::Result::ok();
    }

    juce::StringArray openCommand (const juce::String& target)
    {
        return { "xdg-open", target };
    }
}
