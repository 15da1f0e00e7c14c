#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one way the program starts another program: "xdg-open" for documents, help pages and folders.

    The program is looked up on the PATH before anything is started, since a program that is missing
    or cannot be executed is otherwise only noticed by the forked child (the framework reports success
    as soon as it has forked). It is started from an argument list, never through a shell, so that no
    character of a path is read as a command. The start then waits a moment: xdg-open hands the file
    over and ends, and one that ends with a non-zero status (no application for the file, no file
    manager) has failed. A program still running after the wait is taken to have done its work and is
    left to run; finished programs are reaped at the next start. */
namespace TamberonProcessStarter
{
    /** Starts a command (program and arguments); the result says why it failed. Injectable, so tests
        see the argument list without launching anything. */
    using Starter = std::function<juce::Result (const juce::StringArray& command)>;

    /** How long start waits for the program to hand the file over and end. */
    constexpr int handOverWaitMs = 3000;

    /** The program file a command would run: an absolute path as it is, else the first executable of
        that name in a folder of PATH; a default File when there is none. */
    juce::File findProgram (const juce::String& name);

    /** Starts command[0] with the other entries as its arguments and waits up to waitMs for it. Fails
        ("xdg-open" is not installed, could not be started, or ended with status N) when the program is
        missing or not executable, cannot be started, or ends within the wait with a non-zero status. */
    juce::Result startAndWait (const juce::StringArray& command, int waitMs);

    /** The application's starter: startAndWait with handOverWaitMs. */
    juce::Result start (const juce::StringArray& command);

    /** The command that opens a file, folder or address with the desktop's default application:
        "xdg-open" and target, as one argument. */
    juce::StringArray openCommand (const juce::String& target);
}
