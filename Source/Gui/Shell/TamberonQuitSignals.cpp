/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of onQuitRequest on the message thread. The
 * constructor opens a pipe, installs one handler for the three signals while keeping their
 * previous actions, and starts a thread that blocks reading the pipe. The handler writes the
 * signal number as one byte, and the thread posts the callback through a weak reference. The
 * destructor restores the old actions, wakes the thread with a zero byte, joins it and closes the
 * pipe.
 */
#include "Shell/TamberonQuitSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    // The pipe's ends are process-wide because a signal handler can reach nothing else.
    int signalPipe[2] = { -1, -1 };
    constexpr int handledSignals[] = { SIGTERM, SIGINT, SIGHUP };
    struct sigaction previousActions[3];

    void onSignal (int signalNumber)
    {
        // The interrupted code may read errno right after the handler returns, and write can
        // change it.
        const int savedErrno = errno;
        const char byte = (char) signalNumber;
        [[maybe_unused]] auto written = ::write (signalPipe[1], &byte, 1);
        errno = savedErrno;
    }

    constexpr char stopByte = 0;
}

TamberonQuitSignals::TamberonQuitSignals() : juce::Thread ("tamberonQuitSignals")
{
    jassert (signalPipe[0] < 0);   // one object at a time

    if (signalPipe[0] >= 0 || ::pipe2 (signalPipe, O_CLOEXEC) != 0)
        return;

    ::fcntl (signalPipe[1], F_SETFL, O_NONBLOCK);

    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (handledSignals[i], &action, &previousActions[i]);
    }

    active = true;
    self = this;
    startThread();
}

TamberonQuitSignals::~TamberonQuitSignals()
{
    if (active)
    {
        for (size_t i = 0; i < std::size (handledSignals); ++i)
            sigaction (handledSignals[i], &previousActions[i], nullptr);

        signalThreadShouldExit();
        [[maybe_unused]] auto written = ::write (signalPipe[1], &stopByte, 1);
        stopThread (-1);

        ::close (signalPipe[0]);
        ::close (signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }

    // Clearing it makes callbacks that were already posted find no object.
    masterReference.clear();
}

void TamberonQuitSignals::run()
{
    while (! threadShouldExit())
    {
        char byte = 0;
        auto got = ::read (signalPipe[0], &byte, 1);

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0 || threadShouldExit())
            return;

        // None of the three signal numbers is zero, so a zero byte only comes from the destructor.
        if (byte == stopByte)
            continue;

        juce::MessageManager::callAsync ([target = self]
        {
            if (auto* signals = target.get())
                if (signals->onQuitRequest)
                    signals->onQuitRequest();
        });
    }
}
