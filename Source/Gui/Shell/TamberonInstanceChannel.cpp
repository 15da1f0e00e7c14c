/*
 * Keeps the program to one running instance over a Unix-domain stream socket in a per-user folder.
 * claim first tries to hand the command line to an instance that is already listening. When nobody
 * accepts, it removes a stale socket and binds its own, and a Listener thread then accepts
 * connections and passes each received command line to onCommandLine on the message thread. A
 * message is a fixed greeting followed by the command line, ended by the sender shutting down its
 * write side, and the receiver answers with a short acknowledgement.
 */
#include "Shell/TamberonInstanceChannel.h"

#include "Util/TamberonUtilities.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    const char* const socketName = "instance.socket";
    const char* const greeting = "tamberon-open\n";
    const char* const answer = "ok\n";
    // The handing-over side's send and receive time-out, applied to each blocking socket call.
    constexpr int handOverTimeoutMs = 10000;
    // Bounds how long each blocking read or write on one connection can hold the listener thread,
    // which serves one client at a time.
    constexpr int readTimeoutMs = 2000;

    // Fails when the path plus its terminating zero does not fit sun_path (108 bytes on Linux);
    // getDefaultFolder uses this to fall back to a shorter folder.
    bool fillAddress (const juce::File& socketFile, sockaddr_un& address)
    {
        const auto path = socketFile.getFullPathName().toStdString();
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        if (path.size() + 1 > sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    void setTimeouts (int fd, int ms)
    {
        // Splits milliseconds into seconds and microseconds: for example, 2000 ms gives 2 s and 0
        // µs, and 2500 ms gives 2 s and 500000 µs. Failures of setsockopt are ignored.
        timeval tv { ms / 1000, (ms % 1000) * 1000 };
        setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so the call just fails
            // instead.
            auto sent = ::send (fd, data, size, MSG_NOSIGNAL);

            if (sent < 0 && errno == EINTR)
                continue;

            // Zero bytes sent is treated as a failure, so the loop cannot spin.
            if (sent <= 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    /** Reads until the peer closes its side, up to limit bytes; false on error, time-out or excess. */
    bool receiveAll (int fd, juce::MemoryBlock& result, size_t limit)
    {
        char buffer[4096];

        for (;;)
        {
            auto got = ::recv (fd, buffer, sizeof (buffer), 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return false;

            // Zero means the peer shut down its write side, so the whole message is in.
            if (got == 0)
                return true;

            // The limit is checked before appending, so a longer message fails instead of being
            // truncated.
            if (result.getSize() + (size_t) got > limit)
                return false;

            result.append (buffer, (size_t) got);
        }
    }

    // Accepts only a real directory owned by the current user (lstat does not follow a symlink in
    // its place). It also removes group and other permissions when any are set; a failing chmod
    // rejects the folder.
    bool isSafeFolder (const juce::File& folder)
    {
        struct stat info;

        if (lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        if (! S_ISDIR (info.st_mode) || info.st_uid != getuid())
            return false;

        if ((info.st_mode & 077) != 0 && chmod (folder.getFullPathName().toRawUTF8(), 0700) != 0)
            return false;

        return true;
    }
}

//==============================================================================
class TamberonInstanceChannel::Listener : private juce::Thread
{
public:
    Listener (int socketFd, TamberonInstanceChannel& ownerToNotify)
        : juce::Thread ("tamberonInstanceChannel"), fd (socketFd), owner (&ownerToNotify)
    {
        // Without the pipe, run falls back to polling every 200 ms so it still notices the exit
        // flag.
        if (pipe (wakePipe) != 0)
            wakePipe[0] = wakePipe[1] = -1;

        startThread();
    }

    ~Listener() override
    {
        // The flag is set first, then a byte on the pipe wakes poll, so the thread sees the flag
        // at once; stopThread(-1) waits without a time limit.
        signalThreadShouldExit();

        if (wakePipe[1] >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] auto written = ::write (wakePipe[1], &byte, 1);
        }

        // The socket is closed only after the thread has stopped, so the thread never polls or
        // accepts on a closed descriptor.
        stopThread (-1);
        ::close (fd);

        for (int end : wakePipe)
            if (end >= 0)
                ::close (end);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // Index 0 is the listening socket and index 1 the wake pipe; when the pipe is missing,
            // only the socket is polled.
            pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            const int count = wakePipe[0] >= 0 ? 2 : 1;

            // Any poll error other than an interruption ends the thread, and with it the
            // listening.
            if (::poll (fds, (nfds_t) count, wakePipe[0] >= 0 ? -1 : 200) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            if (threadShouldExit())
                return;

            // A wake-up from the pipe alone loops back to the exit check.
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            // Clients are accepted with close-on-exec and served one after another on this thread.
            int client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);

            if (client >= 0)
            {
                serve (client);
                ::close (client);
            }
        }
    }

    void serve (int client)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);

        // Only a peer running as the same user is served; any other is closed without an answer.
        if (getsockopt (client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
            return;

        setTimeouts (client, readTimeoutMs);
        juce::MemoryBlock message;
        const size_t greetingSize = std::strlen (greeting);

        // Reads at most the greeting plus maxCommandLineBytes; a longer message, an error or the
        // time-out drops the connection without an answer.
        if (! receiveAll (client, message, greetingSize + (size_t) maxCommandLineBytes))
            return;

        // The message must begin with the exact greeting; the rest, which may be empty, is the
        // command line as UTF-8.
        if (message.getSize() < greetingSize || std::memcmp (message.getData(), greeting, greetingSize) != 0)
            return;

        auto commandLine = juce::String::fromUTF8 (static_cast<const char*> (message.getData()) + greetingSize,
                                                   (int) (message.getSize() - greetingSize));
        // The acknowledgement goes out before the command line is acted on; a failed send is
        // ignored, and the command line is passed on regardless.
        sendAll (client, answer, std::strlen (answer));

        // Runs on the message thread. If the channel was destroyed meanwhile, the weak reference
        // reads null there and the call does nothing.
        juce::MessageManager::callAsync ([target = owner, commandLine]
        {
            if (auto* channel = target.get())
                if (channel->onCommandLine)
                    channel->onCommandLine (commandLine);
        });
    }

    int fd;
    int wakePipe[2] { -1, -1 };
    juce::WeakReference<TamberonInstanceChannel> owner;   // made on the message thread, copied by the thread
};

//==============================================================================
TamberonInstanceChannel::TamberonInstanceChannel (const juce::File& socketFolder) : folder (socketFolder) {}

// The listener is stopped before the socket file is unlinked, and only a channel that listened
// removes it. Clearing masterReference makes callbacks still queued find the channel gone.
TamberonInstanceChannel::~TamberonInstanceChannel()
{
    if (listener != nullptr)
    {
        listener.reset();
        ::unlink (getSocketFile().getFullPathName().toRawUTF8());
    }

    masterReference.clear();
}

juce::File TamberonInstanceChannel::getDefaultFolder()
{
    juce::File result;
    // XDG_RUNTIME_DIR is used only when it is set to an absolute path; otherwise a folder under
    // the scratch folder is used.
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");

    if (runtime != nullptr && juce::File::isAbsolutePath (runtime))
        result = juce::File (runtime).getChildFile ("tamberon");
    else
        result = TamberonUtilities::getScratchFolder().getChildFile ("instance");

    sockaddr_un address;

    // When the resulting socket path is too long for sun_path, the folder falls back to /tmp named
    // by user id, for example /tmp/tamberon-1000.
    if (! fillAddress (result.getChildFile (socketName), address))
        result = juce::File ("/tmp").getChildFile ("tamberon-" + juce::String ((int) getuid()));

    return result;
}

juce::File TamberonInstanceChannel::getSocketFile() const
{
    return folder.getChildFile (socketName);
}

bool TamberonInstanceChannel::isListening() const noexcept
{
    return listener != nullptr;
}

// Blank arguments are dropped, and every other one becomes its path resolved against
// workingFolder, wrapped in double quotes and joined by spaces. An argument containing a double
// quote is left out with a message on stderr.
juce::String TamberonInstanceChannel::makeHandOverCommandLine (const juce::StringArray& arguments,
                                                               const juce::File& workingFolder)
{
    juce::StringArray quoted;

    for (auto& argument : arguments)
    {
        if (argument.trim().isEmpty())
            continue;

        if (argument.containsChar ('"'))
        {
            std::cerr << "tamberon: cannot hand over the path " << argument << std::endl;
            continue;
        }

        quoted.add ("\"" + workingFolder.getChildFile (argument).getFullPathName() + "\"");
    }

    return quoted.joinIntoString (" ");
}

bool TamberonInstanceChannel::prepareFolder()
{
    // The parent is created as needed. The channel's own folder is then made with mode 0700; an
    // existing one is accepted, but both cases must pass isSafeFolder.
    if (! folder.getParentDirectory().createDirectory())
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    return isSafeFolder (folder);
}

bool TamberonInstanceChannel::handOver (const juce::String& commandLine, bool& instanceAnswered)
{
    // Tells claim whether a listener exists: it stays false unless the connection is accepted.
    instanceAnswered = false;
    sockaddr_un address;

    if (! fillAddress (getSocketFile(), address))
        return false;

    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    setTimeouts (fd, handOverTimeoutMs);

    // A failed connect leaves instanceAnswered false, so claim may go on to listen itself.
    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return false;
    }

    // Something listens: from here on a failure must not start a second instance beside it.
    instanceAnswered = true;
    const auto bytes = commandLine.toStdString();
    // Shutting down the write side right after is the end-of-message mark that the listener's
    // receiveAll waits for.
    bool delivered = sendAll (fd, greeting, std::strlen (greeting)) && sendAll (fd, bytes.data(), bytes.size());
    ::shutdown (fd, SHUT_WR);

    juce::MemoryBlock reply;
    // The reply must equal the answer string exactly, read within 64 bytes and the hand-over
    // time-out.
    delivered = delivered && receiveAll (fd, reply, 64) && reply.toString() == answer;
    ::close (fd);

    if (! delivered)
        std::cerr << "tamberon: the running instance did not take the command line" << std::endl;

    return delivered;
}

bool TamberonInstanceChannel::listen()
{
    sockaddr_un address;

    if (! fillAddress (getSocketFile(), address))
        return false;

    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    // When this fails, claim reads errno afterwards to tell a lost race (EADDRINUSE) from other
    // failures; the backlog is 8 waiting connections.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, 8) != 0)
    {
        ::close (fd);
        return false;
    }

    ::chmod (getSocketFile().getFullPathName().toRawUTF8(), 0600);
    // The Listener takes ownership of fd and closes it in its destructor.
    listener = std::make_unique<Listener> (fd, *this);
    return true;
}

TamberonInstanceChannel::Claim TamberonInstanceChannel::claim (const juce::String& commandLine)
{
    // A channel that already listens stays the instance, and nothing is sent.
    if (listener != nullptr)
        return Claim::becameInstance;

    if (! prepareFolder())
    {
        std::cerr << "tamberon: cannot use " << folder.getFullPathName() << " for the single-instance channel"
                  << std::endl;
        return Claim::noChannel;
    }

    // Two tries: a start that loses the race to bind hands over to the winner.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool answered = false;

        // Each try hands over first; success means another instance took the command line.
        if (handOver (commandLine, answered))
            return Claim::handedOver;

        // Something accepted but did not answer properly, so no second instance is started beside
        // it.
        if (answered)
            return Claim::instanceNotAnswering;

        // Nobody listens: a socket left by a crashed run is removed; anything else in its place stays.
        const auto path = getSocketFile().getFullPathName();
        struct stat info;

        // With lstat, a symlink at the path counts as something in the way rather than being
        // followed.
        if (lstat (path.toRawUTF8(), &info) == 0)
        {
            if (! S_ISSOCK (info.st_mode))
            {
                std::cerr << "tamberon: " << path << " is in the way of the single-instance channel" << std::endl;
                return Claim::noChannel;
            }

            ::unlink (path.toRawUTF8());
        }

        // When listen fails with EADDRINUSE, another start bound in between, and the second try
        // hands over to it; any other failure ends the tries.
        if (listen())
            return Claim::becameInstance;

        if (errno != EADDRINUSE)
            break;
    }

    // Reached after two lost races or any other failure to listen.
    return Claim::noChannel;
}
