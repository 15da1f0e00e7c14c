#pragma once

#include "Storage/TamberonScratchFolder.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** How long the parts of a hand-over may take, in milliseconds. */
struct TamberonHandOverTiming
{
    /** A start waits this long for the running instance to take its paths, trying again after
        retryPause while the instance is busy or cannot be reached. */
    int ownerWait = 15000;
    int retryPause = 100;
    /** The listener reads one later start's whole request within this time. */
    int clientDeadline = 2000;
    /** The listener waits this long for the message thread to take the paths, then answers "busy". */
    int answerDeadline = 5000;
    /** A start waits this long for the listener's answer. */
    int replyTimeout = 10000;
    /** Stopping the listener waits this long for its thread. */
    int stopTimeout = 3000;
};

/** Keeps the program to one running instance per user.

    Which process is the instance is decided by the scratch folder's lock
    (TamberonScratchFolder::Lock): the start that takes it is the instance, for the rest of its run.
    The instance listens on a Unix socket in a folder that only the user can open (mode 0700) and
    writes the socket's path into the lock file's note. A later start connects to the socket in its
    own default folder, or, when that fails and the lock is held, to the one the note names (two
    starts may see different runtime folders), hands over its paths and ends once the instance has
    taken them. While the instance is busy (quitting) or cannot be reached, the start tries again for
    a while and then gives up with a reason; it never touches the scratch folder it does not own.

    A socket in the way is removed only when it is proven stale: nobody accepts a connection on it
    and the scratch folder's lock was free, so no instance can be listening there.

    The framework's own single-instance lock is machine-wide (one user's running program would keep
    every other user from starting theirs) and its hand-over carries no command line on this system,
    so the application uses this channel instead. */
class TamberonInstanceChannel
{
public:
    enum class Claim
    {
        becameInstance,   // owns the scratch folder; later starts hand their paths to onHandOver
        handedOver,       // the running instance has taken the paths
        refused           // the running instance did not take them in time (getRefusalReason says why)
    };

    /** socketFolder: where the socket lives by default; it is created with mode 0700 when missing and
        refused when it belongs to another user, is a symbolic link or is open to others.
        scratchFolder: the folder whose lock decides which process is the instance. */
    TamberonInstanceChannel (const juce::File& socketFolder, const juce::File& scratchFolder,
                             TamberonHandOverTiming timing = TamberonHandOverTiming());
    ~TamberonInstanceChannel();

    /** The folder the application uses: "tamberon" under $XDG_RUNTIME_DIR, else "instance" in the
        scratch folder; a folder under the temporary folder named after the user id when the socket's
        path would be too long for the system. */
    static juce::File getDefaultFolder();

    /** Hands paths to the running instance, or becomes the instance when there is none. */
    Claim claim (const juce::StringArray& paths);

    /** Why the last claim was refused, for the user. */
    const juce::String& getRefusalReason() const noexcept   { return refusalReason; }

    /** True while this object listens for later starts. */
    bool isListening() const noexcept;

    /** Stops listening and removes the socket; takes at most the timing's stopTimeout. Later starts
        then wait for the scratch folder's lock, which the instance keeps until it ends. */
    void stopListening();

    /** Called on the message thread with the absolute paths of each later start; returns false when
        the instance cannot take them now, and the later start tries again. */
    std::function<bool (const juce::StringArray& paths)> onHandOver;

    /** The scratch folder's lock once this object became the instance; null before. */
    std::shared_ptr<TamberonScratchFolder::Lock> getScratchOwnership() const   { return scratchLock; }

    /** The socket's path in the default folder. */
    juce::File getSocketFile() const;

    /** The socket this object listens on (empty when it does not listen). */
    juce::File getListeningSocket() const   { return listeningSocket; }

    /** The program's arguments as paths: each argument whole, made absolute against workingFolder;
        empty arguments are left out. */
    static juce::StringArray makeAbsolutePaths (const juce::StringArray& arguments, const juce::File& workingFolder);

    /** Largest request that is accepted from another start. */
    static constexpr int maxHandOverBytes = 1 << 20;

    /** Called after a failed hand-over, before the attempt to own the scratch folder. */
    std::function<void()> beforeOwning;

private:
    class Listener;
    enum class Delivery { taken, busy, noInstance, noAnswer };

    Delivery handOver (const juce::File& socketFile, const juce::StringArray& paths) const;
    void becomeInstance (std::shared_ptr<TamberonScratchFolder::Lock> ownership);
    bool listenIn (const juce::File& folder);

    juce::File folder, scratchFolder;
    TamberonHandOverTiming timing;
    std::shared_ptr<TamberonScratchFolder::Lock> scratchLock;
    std::unique_ptr<Listener> listener;
    juce::File listeningSocket;
    juce::String refusalReason;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TamberonInstanceChannel)
    JUCE_DECLARE_NON_COPYABLE (TamberonInstanceChannel)
};
