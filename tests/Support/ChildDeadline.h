#pragma once

// Waits for a forked child with a limit: a child that hangs (a lock whose owner did not go along into
// it, a write that never returns) is killed once the limit has passed, and the caller fails its test
// at once instead of waiting for the run's own limit.
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
    /** A limit given for the plain build, grown by the factor a sanitizer build runs slower by. The
        limits are no part of what a test checks: they are far above what a loaded machine needs. */
    constexpr int limitMs (int plainBuildMs)
    {
       #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
        return plainBuildMs * 5;
       #else
        return plainBuildMs;
       #endif
    }

    /** Waits for the child to end, at most limitMs. True when it ended (its wait status in status);
        false when it did not end in time: it is then killed with SIGKILL and reaped. */
    inline bool waitForChild (pid_t child, int limitMs, int& status)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
        const int pidfd = (int) ::syscall (SYS_pidfd_open, child, 0);

        for (;;)
        {
            const auto waited = ::waitpid (child, &status, WNOHANG);

            if (waited == child || (waited < 0 && errno != EINTR))
            {
                if (pidfd >= 0)
                    ::close (pidfd);

                return waited == child;
            }

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

            if (left <= 0)
                break;

            // The descriptor of the child becomes readable when it ends; without one, a short sleep.
            if (pidfd >= 0)
            {
                pollfd p { pidfd, POLLIN, 0 };
                ::poll (&p, 1, (int) std::min<long long> (left, 1000));
            }
            else
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        ::kill (child, SIGKILL);

        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        if (pidfd >= 0)
            ::close (pidfd);

        return false;
    }
}
