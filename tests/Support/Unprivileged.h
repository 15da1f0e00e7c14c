#pragma once

// Folders the system refuses to write into, for tests that run as root as well as for those that do not:
// a folder of mode 0555, and a forked child that gives up root (becomes the user nobody) before it
// tries. Root ignores modes, so a child that stays root would write anyway.
#include "ForkedTest.h"
#include "TempFolder.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
    constexpr uid_t nobodyUser = 65534;
    constexpr gid_t nobodyGroup = 65534;

    /** Makes the calling process (a forked child) the user and group nobody when it runs as root;
        a process that is not root already meets modes. True when the process is not root now. */
    inline bool dropRoot()
    {
        if (::geteuid() != 0)
            return true;

        return ::setgroups (0, nullptr) == 0 && ::setgid (nobodyGroup) == 0 && ::setuid (nobodyUser) == 0
               && ::geteuid() != 0;
    }

    /** Runs body in a forked child that is not root (see dropRoot). */
    inline void runUnprivileged (const std::function<void()>& body)
    {
        runInForkedChild ([&body]
        {
            ASSERT_TRUE (dropRoot()) << "cannot become the user nobody";
            body();
        });
    }

    /** A home of the user nobody in folder (which must let that user in): home, with .config and
        .local/share, all owned by nobody. */
    inline juce::File makeUnprivilegedHome (const juce::File& folder)
    {
        const auto home = folder.getChildFile ("home");
        EXPECT_TRUE (home.getChildFile (".config").createDirectory() && home.getChildFile (".local/share").createDirectory());

        for (auto& entry : home.findChildFiles (juce::File::findFilesAndDirectories, true))
            EXPECT_EQ (::chown (entry.getFullPathName().toRawUTF8(), nobodyUser, nobodyGroup), 0);

        EXPECT_EQ (::chown (home.getFullPathName().toRawUTF8(), nobodyUser, nobodyGroup), 0);
        return home;
    }

    /** Points HOME and the XDG folders of this process (a forked child) at home. */
    inline void useHome (const juce::File& home)
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    /** A folder outside the test home (whose folders only root may enter), readable and searchable by
        everyone and writable by no one but root: mode 0555. Its content is made before the mode is set
        through fill. Removed with everything in it. */
    struct ReadOnlyFolder
    {
        explicit ReadOnlyFolder (const std::function<void (const juce::File&)>& fill = nullptr)
            : folder (makeTempFolder ("read-only", juce::File::getSpecialLocation (juce::File::tempDirectory)))
        {
            if (fill != nullptr)
                fill (folder);

            ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        }

        ~ReadOnlyFolder()
        {
            ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
            folder.deleteRecursively();
        }

        ReadOnlyFolder (const ReadOnlyFolder&) = delete;
        ReadOnlyFolder& operator= (const ReadOnlyFolder&) = delete;

        juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

        const juce::File folder;
    };
}
