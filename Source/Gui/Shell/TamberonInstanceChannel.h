#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Keeps the program to one running instance per user.

    The first start listens on a Unix socket in a folder that only the user can open (mode 0700);
    a later start connects to it, hands over its command line and ends. A socket left behind by a
    crashed run answers no connection: the start that finds it removes it and becomes the instance.

    The framework's own single-instance lock is machine-wide (one user's running program would keep
    every other user from starting theirs) and its hand-over carries no command line on this system,
    so the application uses this channel instead. */
class TamberonInstanceChannel
{
public:
    enum class Claim
    {
        becameInstance,   // listening now; later starts hand their command lines to onCommandLine
        handedOver,       // another instance is running and has taken the command line
        instanceNotAnswering,   // something listens but did not take the command line
        noChannel         // the folder or socket could not be used; the program runs on its own
    };

    /** folder: where the socket lives; it is created with mode 0700 when missing and refused when it
        belongs to another user, is a symbolic link or is open to others. */
    explicit TamberonInstanceChannel (const juce::File& folder);
    ~TamberonInstanceChannel();

    /** The folder the application uses: "tamberon" under $XDG_RUNTIME_DIR, else "instance" in the
        scratch folder; a folder under the temporary folder named after the user id when the socket's
        path would be too long for the system. */
    static juce::File getDefaultFolder();

    /** Hands commandLine to a running instance, or becomes the instance when none answers. */
    Claim claim (const juce::String& commandLine);

    /** True while this object listens for later starts. */
    bool isListening() const noexcept;

    /** Called on the message thread with each command line that a later start handed over. */
    std::function<void (const juce::String&)> onCommandLine;

    /** The socket's path inside the folder. */
    juce::File getSocketFile() const;

    /** Makes a command line from the program's arguments for handing over: every argument a path made
        absolute against the given folder, in double quotes. An argument holding a double quote cannot
        be written in that form and is left out (with a line on standard error). */
    static juce::String makeHandOverCommandLine (const juce::StringArray& arguments,
                                                 const juce::File& workingFolder);

    /** Largest command line that is accepted from another start. */
    static constexpr int maxCommandLineBytes = 1 << 20;

private:
    class Listener;

    bool prepareFolder();
    bool handOver (const juce::String& commandLine, bool& instanceAnswered);
    bool listen();

    juce::File folder;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TamberonInstanceChannel)
    JUCE_DECLARE_NON_COPYABLE (TamberonInstanceChannel)
};
