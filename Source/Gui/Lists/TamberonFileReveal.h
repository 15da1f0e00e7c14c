#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class TamberonDialogs;

/** Shows a track's source file in the desktop's file manager: starts "xdg-open" with the file's folder
    as one argument of an argument list, never through a shell, so that no character of a folder name
    can be read as a command. The starter is injectable, so tests see the argument list without
    launching anything. */
class TamberonFileReveal
{
public:
    /** Starts a program with its arguments; false when it could not be started. */
    using Starter = std::function<bool (const juce::StringArray& command)>;

    /** The starter of the application: a child process that no shell sees. Finished processes are
        reaped at the next start. */
    static bool startProcess (const juce::StringArray& command);

    /** As startProcess, then waits up to waitMs for the program to end: one that ends within that time
        with a non-zero status counts as failed. One still running then is left to run (programs such
        as xdg-open hand the file over and end at once, but may also run a viewer in the foreground). */
    static bool startAndWatch (const juce::StringArray& command, int waitMs);

    explicit TamberonFileReveal (Starter starterToUse = startProcess);

    /** The command that opens folder: "xdg-open" and the folder's full path. */
    static juce::StringArray commandFor (const juce::File& folder);

    /** When file exists as a file, opens its folder and returns true. Otherwise the user is told
        "File does not exist!" and nothing starts. */
    bool revealInFileManager (const juce::File& file, TamberonDialogs& dialogs) const;

private:
    Starter starter;
};
