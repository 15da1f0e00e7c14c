#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way the program starts another program: "xdg-open" for documents, help pages and folders.

    The program is looked up on the PATH before anything is started, since a program that is missing
    or cannot be executed is otherwise only noticed by the started child. It is started from an
    argument list, never through a shell, so that no character of a path is read as a command, and it
    inherits no descriptor but standard input, output and error: every other one is closed in the
    child before the program runs (descriptors opened without O_CLOEXEC, as the framework's streams
    open files, included), so that a viewer never holds the program's files open.

    The start never waits for the program: xdg-open may run the viewer in the foreground and end only
    when it is closed. A thread of its own waits for the program to end, and when it ends with a
    non-zero status or by a signal (no application for the file, no file manager), however late, the
    caller is told once, on the message thread. */
namespace TamberonProcessStarter
{
    /** Told, on the message thread, why a started program failed after it was started ("\"xdg-open\"
        ended with status 3"). */
    using LateFailure = std::function<void (const juce::String& reason)>;

    /** Starts a command (program and arguments) and returns at once: failed when the program could
        not be started at all, with the reason; a later failure goes to failedLater. Injectable, so
        tests see the argument list without launching anything. */
    using Starter = std::function<juce::Result (const juce::StringArray& command, LateFailure failedLater)>;

    /** The program file a command would run: an absolute path as it is, else the first executable of
        that name in a folder of PATH; a default File when there is none. */
    juce::File findProgram (const juce::String& name);

    /** The application's starter (see the namespace comment). Fails ("xdg-open" is not installed,
        could not be started) when the program is missing or not executable, or cannot be started.
        failedLater may be null. */
    juce::Result start (const juce::StringArray& command, LateFailure failedLater = nullptr);

    /** The command that opens a file, folder or address with the desktop's default application:
        "xdg-open" and target, as one argument. */
    juce::StringArray openCommand (const juce::String& target);
}
