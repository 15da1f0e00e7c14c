#pragma once

// Runs part of a test as the unprivileged user "nobody", in a forked child: the tests run as root in
// CI, and root reads and writes whatever the permissions say.
#include "ForkedTest.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace TestSupport
{
    /** Runs body in a forked child that has given up root for "nobody" (user and group, no other
        groups); run by an unprivileged user already, the child stays that user. Files and folders that
        body must reach need permissions for others. */
    inline void runAsNobody (const std::function<void()>& body)
    {
        // Looked up before the fork: the name service may take locks that another thread holds.
        const auto* entry = ::getpwnam ("nobody");
        const uid_t uid = entry != nullptr ? entry->pw_uid : 65534;
        const gid_t gid = entry != nullptr ? entry->pw_gid : 65534;

        runInForkedChild ([&]
        {
            if (::geteuid() == 0)
            {
                ASSERT_EQ (::setgroups (0, nullptr), 0);
                ASSERT_EQ (::setgid (gid), 0);
                ASSERT_EQ (::setuid (uid), 0);
            }

            body();
        });
    }
}
