/*
 * Lets later starts of the program hand their file paths to the running instance over a
 * Unix-domain socket kept in a private folder. A start first tries to hand over; when nothing
 * answers it tries to take the scratch folder's lock, and on success it becomes the instance,
 * binds the socket and notes its process id and socket path in the lock file. The instance's
 * Listener thread serves one client at a time: it reads the greeting and the zero-terminated
 * absolute paths, posts them to the message thread and waits for onHandOver's answer, replying
 * "ok" or "busy". A shared PendingHandOver state, changed only under its mutex, decides whether
 * the message thread or the listener's deadline wins, so paths are not taken after a client was
 * told "busy". Both ends talk only to a peer of the same user.
 */
#include "System/TamberonInstanceChannel.h"

#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    const char* const socketName = "instance.socket";
    const char* const greeting = "tamberon-open\n";
    const char* const takenAnswer = "ok\n";
    const char* const busyAnswer = "busy\n";

    using Clock = std::chrono::steady_clock;

    // Clamped to 0 .. 1 << 30, so a past deadline gives 0 and the value always fits the int that
    // poll takes.
    int millisecondsUntil (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return (int) juce::jlimit<long long> (0, 1 << 30, (long long) left);
    }

    // Copies the path with its terminating zero; false for an empty path or one that, with its
    // zero, does not fit sun_path, so such a folder cannot carry the socket.
    bool fillAddress (const juce::File& socketFile, sockaddr_un& address)
    {
        const auto path = TamberonPaths::systemPath (socketFile);
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;

        if (path.empty() || path.size() + 1 > sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // Sets the same receive and send time-out on a blocking socket; e.g. 2500 ms becomes 2 s and
    // 500000 µs.
    void setTimeouts (int fd, int ms)
    {
        timeval tv { ms / 1000, (ms % 1000) * 1000 };
        setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    // SO_PEERCRED gives the credentials of the process at the other end; a failed query counts as
    // another user.
    bool peerIsThisUser (int fd)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
    }

    // Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE. A zero result, or an error other than EINTR, ends it with
    // false.
    bool sendAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            auto sent = ::send (fd, data, size, MSG_NOSIGNAL);

            if (sent < 0 && errno == EINTR)
                continue;

            if (sent <= 0)
                return false;

            data += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    /** Reads a blocking socket until the peer closes its side, up to limit bytes; false on error,
        time-out or excess. */
    bool receiveAll (int fd, juce::MemoryBlock& result, size_t limit)
    {
        char buffer[256];

        for (;;)
        {
            auto got = ::recv (fd, buffer, sizeof (buffer), 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return false;

            if (got == 0)
                return true;

            // Checked before appending, so the result never grows past limit; a longer reply
            // counts as a failure.
            if (result.getSize() + (size_t) got > limit)
                return false;

            result.append (buffer, (size_t) got);
        }
    }

    // complete: the peer closed its side in time; failed: an error, the deadline or too many
    // bytes; stopped: the wake pipe signalled that the listener is ending.
    enum class Reading { complete, failed, stopped };

    /** Reads a non-blocking socket until the peer closes its side, up to limit bytes, before the
        deadline; stops early when wakeFd becomes readable. */
    Reading receiveBefore (int fd, int wakeFd, juce::MemoryBlock& result, size_t limit, Clock::time_point deadline)
    {
        char buffer[4096];

        for (;;)
        {
            // Recomputed on each round, so the whole read, not each wait, is bounded by the
            // deadline.
            const int left = millisecondsUntil (deadline);

            if (left <= 0)
                return Reading::failed;

            pollfd fds[2] = { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
            // The wake pipe is watched only when it exists; without it a stop is noticed at the
            // deadline at the latest.
            const int ready = ::poll (fds, wakeFd >= 0 ? 2 : 1, left);

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready < 0)
                return Reading::failed;

            // A stop wins over data that is ready at the same time: the client is left without an
            // answer.
            if (wakeFd >= 0 && fds[1].revents != 0)
                return Reading::stopped;

            // A poll that timed out loops back, and the deadline test above then returns failed.
            if (ready == 0)
                continue;

            auto got = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;

            if (got < 0)
                return Reading::failed;

            if (got == 0)
                return Reading::complete;

            // In serve the limit is the greeting's length plus maxHandOverBytes, so a longer
            // request is dropped without a reply.
            if (result.getSize() + (size_t) got > limit)
                return Reading::failed;

            result.append (buffer, (size_t) got);
        }
    }

    /** The paths of a request: the greeting, then each path followed by a zero byte. Every path must
        be absolute; anything else makes the whole request garbled. */
    bool parseRequest (const juce::MemoryBlock& message, juce::StringArray& paths)
    {
        const size_t greetingSize = std::strlen (greeting);
        const auto* data = static_cast<const char*> (message.getData());
        const auto* end = data + message.getSize();

        // The request must begin with the exact greeting; the greeting alone is a valid request
        // with no paths.
        if (message.getSize() < greetingSize || std::memcmp (data, greeting, greetingSize) != 0)
            return false;

        for (auto* p = data + greetingSize; p < end;)
        {
            const auto* zero = static_cast<const char*> (std::memchr (p, 0, (size_t) (end - p)));

            // Rejects a last path without its zero, an empty path (two zeros in a row) and a
            // relative one; e.g. after the greeting "/a\0/b\0" gives two paths, while "/a\0b\0"
            // fails as a whole.
            if (zero == nullptr || zero == p || *p != '/')
                return false;

            paths.add (TamberonText::fromBytes (p, (size_t) (zero - p)));
            p = zero + 1;
        }

        return true;
    }

    // Accepts only a real folder of this user (lstat, so a link fails the S_ISDIR test); any group
    // or other permission bits are removed, and a folder whose mode cannot be changed is refused.
    bool isSafeFolder (const juce::File& folder)
    {
        struct stat info;

        if (lstat (TamberonPaths::systemPath (folder).c_str(), &info) != 0)
            return false;

        if (! S_ISDIR (info.st_mode) || info.st_uid != getuid())
            return false;

        if ((info.st_mode & 077) != 0 && chmod (TamberonPaths::systemPath (folder).c_str(), 0700) != 0)
            return false;

        return true;
    }

    // Makes the parent as needed and the folder itself with mode 0700; a folder that already
    // exists is accepted only when isSafeFolder passes.
    bool prepareSocketFolder (const juce::File& folder)
    {
        if (! TamberonPaths::createFolder (folder.getParentDirectory()))
            return false;

        if (::mkdir (TamberonPaths::systemPath (folder).c_str(), 0700) != 0 && errno != EEXIST)
            return false;

        return isSafeFolder (folder);
    }

    /** True when something accepts a connection on the socket. */
    bool somebodyListens (const sockaddr_un& address)
    {
        // A non-blocking connect: immediate success, or EAGAIN or EINPROGRESS while a listener's
        // queue is full, both mean someone listens; a refused connection, as on a socket a crashed
        // run left, or any other error means no one does.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

        if (fd < 0)
            return false;

        const bool connected = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                                || errno == EAGAIN || errno == EINPROGRESS;
        ::close (fd);
        return connected;
    }

    /** What the owner of a scratch folder noted in its lock file: its process id and its socket. */
    struct OwnerNote
    {
        juce::String processId;
        juce::File socket;

        // The note's first line is the process id and its second the socket path; a second line
        // that does not begin with '/' leaves socket as File(), and a missing note gives empty
        // fields, as StringArray's [] yields an empty string out of range.
        static OwnerNote read (const juce::File& scratchFolder)
        {
            OwnerNote note;
            auto lines = juce::StringArray::fromLines (TamberonScratchFolder::Lock::readNote (scratchFolder));

            note.processId = lines[0].trim();

            if (lines[1].startsWithChar ('/'))
                note.socket = juce::File (lines[1]);

            return note;
        }
    };
}

//==============================================================================
class TamberonInstanceChannel::Listener : private juce::Thread
{
public:
    // The thread starts at once; socketFd must already be bound and listening, and the Listener
    // closes it on destruction. Without a wake pipe, run polls every 200 ms instead of waiting on
    // the pipe.
    Listener (int socketFd, TamberonInstanceChannel& ownerToNotify, const TamberonHandOverTiming& timingToUse)
        : juce::Thread ("tamberonInstanceChannel"), fd (socketFd), owner (&ownerToNotify), timing (timingToUse)
    {
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            wakePipe[0] = wakePipe[1] = -1;

        startThread();
    }

    ~Listener() override
    {
        // stop() comes first so the thread no longer uses fd or the pipe when they are closed.
        stop();
        ::close (fd);

        for (int end : wakePipe)
            if (end >= 0)
                ::close (end);
    }

    /** Ends the thread: every wait inside it watches the wake pipe or the stopping flag, so this
        returns promptly; a client that is being served gets no answer and tries again. */
    void stop()
    {
        // Set before currentLock is taken, so serve either sees it and registers nothing, or has
        // registered a request that is abandoned below.
        stopping = true;
        signalThreadShouldExit();

        {
            const std::lock_guard<std::mutex> guard (currentLock);

            // Abandoning a request still waiting makes the message thread skip it, and wakes
            // deliver's wait.
            if (current != nullptr)
                current->abandon();
        }

        // A byte in the wake pipe ends run's poll and any receiveBefore at once; the pipe is
        // non-blocking, so the write cannot block stop.
        if (wakePipe[1] >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] auto written = ::write (wakePipe[1], &byte, 1);
        }

        // Waits up to stopTimeout milliseconds for run to return.
        stopThread (timing.stopTimeout);
    }

private:
    /** One request on its way to the message thread. The message thread takes it only while it is
        still waiting, so a request the listener gave up on is never imported after "busy". */
    struct PendingHandOver
    {
        // waiting: posted, not begun; delivering: onHandOver is running; taken or refused: its
        // answer; abandoned: the listener gave up first, and the message thread must skip it. Only
        // a waiting request may become delivering or abandoned, under mutex.
        enum class State { waiting, delivering, taken, refused, abandoned };

        std::mutex mutex;
        std::condition_variable changed;
        State state = State::waiting;

        void abandon()
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);

                // A request already delivering is left alone: onHandOver's answer still lands in
                // state.
                if (state == State::waiting)
                    state = State::abandoned;
            }
            changed.notify_all();
        }
    };

    void run() override
    {
        // Clients are served one at a time on this thread; others wait in the listen queue until
        // serve returns.
        while (! threadShouldExit())
        {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
            const int count = wakePipe[0] >= 0 ? 2 : 1;

            // With the wake pipe the wait has no limit; without it, 200 ms waits let
            // threadShouldExit be checked regularly.
            if (::poll (fds, (nfds_t) count, wakePipe[0] >= 0 ? -1 : 200) < 0)
            {
                if (errno == EINTR)
                    continue;
                // Any other poll error ends the thread.
                return;
            }

            if (threadShouldExit())
                return;

            // Readiness of the wake pipe alone leads back to the threadShouldExit test.
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            // The client socket is non-blocking and close-on-exec, as receiveBefore expects; a
            // failed accept is passed over and the loop waits again.
            int client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

            if (client >= 0)
            {
                serve (client);
                ::close (client);
            }
        }
    }

    void serve (int client)
    {
        // A client of another user is closed without a reply.
        if (! peerIsThisUser (client))
            return;

        juce::MemoryBlock message;
        const auto deadline = Clock::now() + std::chrono::milliseconds (timing.clientDeadline);

        // The whole request must arrive, ended by the client shutting its writing side, before
        // clientDeadline; e.g. with a deadline of 2000 ms a client that sends but never shuts down
        // is dropped after two seconds, unanswered.
        if (receiveBefore (client, wakePipe[0], message, std::strlen (greeting) + (size_t) maxHandOverBytes, deadline)
              != Reading::complete)
            return;

        juce::StringArray paths;

        // A garbled request is dropped without a reply.
        if (! parseRequest (message, paths))
            return;

        auto request = std::make_shared<PendingHandOver>();

        {
            const std::lock_guard<std::mutex> guard (currentLock);

            // Checked under currentLock, so stop() either abandons this request or it is never
            // posted.
            if (stopping)
                return;

            current = request;
        }

        // Blocks this thread until the message thread answers, the answer deadline passes with the
        // request still waiting, or a stop begins.
        const auto state = deliver (request, paths);

        {
            const std::lock_guard<std::mutex> guard (currentLock);
            // Cleared under the lock before replying, so stop no longer abandons a request that is
            // over.
            current.reset();
        }

        using State = PendingHandOver::State;

        // taken answers "ok"; refused, or abandoned by the answer deadline, answers "busy" so the
        // client tries again; a request abandoned or still delivering because of a stop gets no
        // reply. The send neither blocks nor checks its result: the client's own time-out covers a
        // lost reply.
        if (state == State::taken || state == State::refused || (state == State::abandoned && ! stopping))
        {
            const char* reply = state == State::taken ? takenAnswer : busyAnswer;
            [[maybe_unused]] auto sent = ::send (client, reply, std::strlen (reply), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    /** Hands the paths to the message thread and waits for its answer, up to the answer deadline. */
    PendingHandOver::State deliver (const std::shared_ptr<PendingHandOver>& request, const juce::StringArray& paths)
    {
        using State = PendingHandOver::State;

        // The callback holds the shared request and a weak reference to the channel, so it stays
        // valid after the listener gave up or the channel was destroyed; a channel that is gone,
        // or one without onHandOver, counts as refused.
        const bool posted = juce::MessageManager::callAsync ([request, target = owner, paths]
        {
            {
                const std::lock_guard<std::mutex> guard (request->mutex);

                // A request the listener abandoned has been or will be answered "busy", so its
                // paths are not taken here.
                if (request->state != State::waiting)
                    return;

                // Marked delivering before onHandOver is called, so the listener's answer deadline
                // can no longer abandon it midway.
                request->state = State::delivering;
            }

            bool taken = false;

            if (auto* channel = target.get())
                if (channel->onHandOver)
                    taken = channel->onHandOver (paths);

            {
                const std::lock_guard<std::mutex> guard (request->mutex);
                request->state = taken ? State::taken : State::refused;
            }
            request->changed.notify_all();
        });

        if (! posted)
            return State::refused;   // the message loop has ended: the instance is going

        const auto deadline = Clock::now() + std::chrono::milliseconds (timing.answerDeadline);
        std::unique_lock<std::mutex> lock (request->mutex);

        for (;;)
        {
            // taken or refused, or abandoned by stop, ends the wait with that state.
            if (request->state != State::waiting && request->state != State::delivering)
                return request->state;

            // On a stop a waiting request is abandoned so the message thread skips it; one being
            // delivered is left to finish, and returning delivering makes serve send nothing.
            if (stopping)
                return request->state == State::waiting ? (request->state = State::abandoned) : State::delivering;

            // The answer deadline applies only while waiting: once onHandOver runs, its answer is
            // awaited however long it takes, until a stop.
            if (request->state == State::waiting && Clock::now() >= deadline)
                return request->state = State::abandoned;

            // Waits at most 100 ms to recheck stopping and the deadline, and at least 1 ms so a
            // near deadline is not met with zero-length waits; e.g. 250 ms left waits 100, none
            // left waits 1.
            request->changed.wait_for (lock, std::chrono::milliseconds (juce::jmax (1, juce::jmin (100, millisecondsUntil (deadline)))));
        }
    }

    // The listening socket; the destructor closes it.
    int fd;
    // Read end watched by run and receiveBefore, write end written by stop; both -1 when pipe2
    // failed.
    int wakePipe[2] { -1, -1 };
    juce::WeakReference<TamberonInstanceChannel> owner;   // made on the message thread, copied by the thread
    const TamberonHandOverTiming timing;
    // Set once by stop; read by serve and deliver on the listener thread.
    std::atomic<bool> stopping { false };
    std::mutex currentLock;
    // The request deliver is waiting on, if any, so stop can abandon it; guarded by currentLock.
    std::shared_ptr<PendingHandOver> current;
};

//==============================================================================
TamberonInstanceChannel::TamberonInstanceChannel (const juce::File& socketFolder, const juce::File& scratch,
                                                  TamberonHandOverTiming timingToUse)
    : folder (socketFolder), scratchFolder (scratch), timing (timingToUse)
{
}

// The listener thread ends first; clearing the weak references then makes callbacks still queued
// on the message thread find no channel and count as refused.
TamberonInstanceChannel::~TamberonInstanceChannel()
{
    stopListening();
    masterReference.clear();
}

// Prefers a "tamberon" folder in XDG_RUNTIME_DIR when that is an absolute path, otherwise
// "instance" in the scratch folder; when the socket path there would not fit a socket address, a
// per-user folder in /tmp named by the user id is used, e.g. /tmp/tamberon-1000.
juce::File TamberonInstanceChannel::getDefaultFolder()
{
    juce::File result;
    const auto runtime = TamberonPaths::getEnvironmentVariable ("XDG_RUNTIME_DIR");

    if (runtime.startsWithChar ('/'))
        result = juce::File (runtime).getChildFile ("tamberon");
    else
        result = TamberonPaths::getScratchFolder().getChildFile ("instance");

    sockaddr_un address;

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

// Empty arguments are dropped; e.g. "song.wav" with the working folder /home/u/music gives
// /home/u/music/song.wav, then passed through juce::File's full path name.
juce::StringArray TamberonInstanceChannel::makeAbsolutePaths (const juce::StringArray& arguments,
                                                              const juce::File& workingFolder)
{
    juce::StringArray paths;

    for (auto& argument : arguments)
    {
        if (argument.isEmpty())
            continue;

        // Joined by hand: the framework would read a leading '~' as the home folder, but the shell
        // has expanded that already, and what is left is a file's name.
        const auto path = argument.startsWithChar ('/') ? argument
                                                        : workingFolder.getFullPathName() + "/" + argument;
        paths.add (juce::File (path).getFullPathName());
    }

    return paths;
}

// Sends the greeting and the zero-terminated paths, shuts its writing side to mark the end, and
// reads the reply until the listener closes. noInstance means nothing usable is there (no address,
// no listener, another user); noAnswer means something is there but gave no known reply in time.
TamberonInstanceChannel::Delivery TamberonInstanceChannel::handOver (const juce::File& socketFile,
                                                                     const juce::StringArray& paths) const
{
    sockaddr_un address;

    if (! fillAddress (socketFile, address))
        return Delivery::noInstance;

    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return Delivery::noInstance;

    // replyTimeout bounds each blocking connect, send and receive here, including the wait for the
    // listener's answer.
    setTimeouts (fd, timing.replyTimeout);

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        // A listener whose queue is full makes the connect time out: it is there, but busy.
        const bool full = errno == EAGAIN || errno == ETIMEDOUT || errno == EINTR;
        ::close (fd);
        return full ? Delivery::noAnswer : Delivery::noInstance;
    }

    // Only a program of this user is given the paths.
    if (! peerIsThisUser (fd))
    {
        ::close (fd);
        return Delivery::noInstance;
    }

    juce::MemoryOutputStream request;
    request.write (greeting, std::strlen (greeting));

    for (auto& path : paths)
    {
        const auto bytes = TamberonText::toBytes (path);
        request.write (bytes.data(), bytes.size());
        request.writeByte (0);
    }

    // The shutdown that follows is the end the listener's receiveBefore waits for before it parses
    // the request.
    bool sent = sendAll (fd, static_cast<const char*> (request.getData()), request.getDataSize());
    ::shutdown (fd, SHUT_WR);

    juce::MemoryBlock reply;
    // 64 bytes is ample for either answer; a reply cut by the time-out or a longer one counts as
    // no answer.
    const bool answered = sent && receiveAll (fd, reply, 64);
    ::close (fd);

    // The reply must match "ok" or "busy" exactly, newline included.
    if (answered && reply.toString() == takenAnswer)
        return Delivery::taken;

    if (answered && reply.toString() == busyAnswer)
        return Delivery::busy;

    return Delivery::noAnswer;
}

// Binds the socket in socketFolder and starts the Listener; false when the path is too long, the
// folder fails the checks, something else is in the way, or binding fails.
bool TamberonInstanceChannel::listenIn (const juce::File& socketFolder)
{
    const auto socketFile = socketFolder.getChildFile (socketName);
    sockaddr_un address;

    if (! fillAddress (socketFile, address) || ! prepareSocketFolder (socketFolder))
        return false;

    // This process owns the scratch folder, so no instance can be listening here: a socket that
    // accepts no connection is what a crashed run left behind. Anything else stays.
    struct stat info;

    // lstat, so a link in the socket's place counts as something in the way.
    if (lstat (address.sun_path, &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode))
        {
            std::cerr << "tamberon: " << socketFile.getFullPathName() << " is in the way of the single-instance channel"
                      << std::endl;
            return false;
        }

        if (somebodyListens (address))
        {
            std::cerr << "tamberon: another program listens on " << socketFile.getFullPathName() << std::endl;
            return false;
        }

        ::unlink (address.sun_path);
    }

    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    // With a backlog of 8, further connects wait; a full queue makes a client's connect time out,
    // which handOver reports as noAnswer.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 8) != 0)
    {
        ::close (fd);
        return false;
    }

    ::chmod (address.sun_path, 0600);
    // The listener takes over fd; listeningSocket records what stopListening unlinks.
    listener = std::make_unique<Listener> (fd, *this, timing);
    listeningSocket = socketFile;
    return true;
}

void TamberonInstanceChannel::becomeInstance (std::shared_ptr<TamberonScratchFolder::Lock> ownership)
{
    // From here on this process is the instance, whether or not later starts can reach it.
    scratchLock = std::move (ownership);

    // Tried when the default folder fails, unless it is that very folder.
    const auto fallback = scratchFolder.getChildFile ("instance");

    if (! listenIn (folder) && (fallback == folder || ! listenIn (fallback)))
        std::cerr << "tamberon: later starts cannot hand their files to this one" << std::endl;

    // Written even when neither folder worked: the second line is then empty, so a later start's
    // OwnerNote has no socket and only the process id shows in its message.
    scratchLock->writeNote (juce::String ((int) getpid()) + "\n" + listeningSocket.getFullPathName() + "\n");
}

// Loops until the files are handed over, this process becomes the instance, or ownerWait passes; a
// call after becoming the instance returns at once.
TamberonInstanceChannel::Claim TamberonInstanceChannel::claim (const juce::StringArray& paths)
{
    if (scratchLock != nullptr)
        return Claim::becameInstance;

    refusalReason.clear();
    const auto giveUp = Clock::now() + std::chrono::milliseconds (timing.ownerWait);
    bool toldWaiting = false;

    for (;;)
    {
        auto delivery = handOver (getSocketFile(), paths);

        if (delivery == Delivery::taken)
            return Claim::handedOver;

        // Nothing answers on the socket: try to own the scratch folder, running beforeOwning first
        // on every such attempt.
        if (delivery == Delivery::noInstance)
        {
            if (beforeOwning)
                beforeOwning();

            // A fresh Lock on each attempt; it is shared so the channel keeps it for the whole
            // run.
            auto lock = std::make_shared<TamberonScratchFolder::Lock> (scratchFolder);

            if (lock->tryAcquire())
            {
                becomeInstance (std::move (lock));
                return Claim::becameInstance;
            }

            // A lock that fails for any reason but another owner is final: waiting would not help.
            if (! lock->isHeldElsewhere())
            {
                refusalReason = "Tamberon cannot use the folder " + scratchFolder.getFullPathName()
                                + " for its temporary files.";
                return Claim::refused;
            }
        }

        // The folder has an owner: when this start could not reach it by its own socket (another
        // runtime folder, for one), it asks the socket that the owner noted.
        const auto owner = OwnerNote::read (scratchFolder);

        if (owner.socket != juce::File() && owner.socket != getSocketFile())
        {
            const auto viaNote = handOver (owner.socket, paths);

            if (viaNote == Delivery::taken)
                return Claim::handedOver;

            // An answer reached through the note, busy or none, replaces the first result for the
            // message below.
            if (viaNote != Delivery::noInstance)
                delivery = viaNote;
        }

        // After ownerWait the start gives up; a busy owner gets a message of its own, anything
        // else is reported as not answering.
        if (Clock::now() >= giveUp)
        {
            const auto who = owner.processId.isNotEmpty() ? "Tamberon (process " + owner.processId + ")"
                                                          : juce::String ("Tamberon");

            if (delivery == Delivery::busy)
                refusalReason = who + " is already running and is busy closing; it did not take the files.";
            else
                refusalReason = who + " is already running with the folder " + scratchFolder.getFullPathName()
                                + " but does not answer.";

            return Claim::refused;
        }

        if (! toldWaiting)
        {
            std::cerr << "tamberon: waiting for the running instance to take the files" << std::endl;
            toldWaiting = true;
        }

        // Each round begins again with this start's own socket, so an owner that has ended
        // meanwhile lets this start take the folder.
        std::this_thread::sleep_for (std::chrono::milliseconds (timing.retryPause));
    }
}

// Does nothing when not listening; otherwise the thread stops before the socket file goes, so no
// client is accepted on a name that is gone.
void TamberonInstanceChannel::stopListening()
{
    if (listener == nullptr)
        return;

    // Destroying the listener stops its thread and closes the listening descriptor.
    listener.reset();

    struct stat info;
    const auto path = listeningSocket.getFullPathName();

    // The socket goes with the listener; only the scratch folder's owner can have bound it.
    if (lstat (TamberonPaths::systemPath (path).c_str(), &info) == 0 && S_ISSOCK (info.st_mode))
        ::unlink (TamberonPaths::systemPath (path).c_str());

    // Its folder too, once empty (rmdir leaves one that holds anything). No later start listens there
    // before this one has ended: it must own the scratch folder first.
    ::rmdir (TamberonPaths::systemPath (listeningSocket.getParentDirectory()).c_str());
    // Cleared so the socket's path is no longer recorded once it is removed.
    listeningSocket = juce::File();
}
