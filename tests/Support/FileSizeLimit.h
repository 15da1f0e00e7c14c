#pragma once

// A "full disk" for tests: a limit on the size of every file this process writes.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <csignal>

#include <sys/resource.h>

namespace TestSupport
{
    /** Lets no file of this process grow past limitBytes, nor be written at or beyond that offset: such
        a write stores what fits and then fails, instead of ending the process. True when the limit is
        in place. */
    inline bool setFileSizeLimit (juce::int64 limitBytes)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit { (rlim_t) limitBytes, RLIM_INFINITY };
        return setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    inline void clearFileSizeLimit()
    {
        rlimit limit { RLIM_INFINITY, RLIM_INFINITY };
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    /** Runs f with the file-size limit in place, and lifts it afterwards. */
    template <typename F>
    void withFileSizeLimit (juce::int64 limitBytes, F&& f)
    {
        ASSERT_TRUE (setFileSizeLimit (limitBytes));
        f();
        clearFileSizeLimit();
    }
}
