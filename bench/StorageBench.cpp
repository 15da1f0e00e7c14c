// tamberon-storage-bench [COUNT [FOLDER]]
//
// Times the replacement of a small file through a temporary file beside it, as every settings save,
// save-as and exported file does it: the temporary file is recorded (LeftoverRecords), written, synced
// and renamed over the file, and its record removed. COUNT (default 100) runs of each, in FOLDER
// (default: a folder in the system's temporary folder; choose one on the disk whose syncs matter).
// Prints "key value" lines, times in milliseconds:
//   record_add_remove_ms_median / _p90   a record written and removed, nothing else
//   replace_4k_ms_median / _p90          a 4 KB file replaced (a settings save)
//   replace_4k_kept_ms_median / _p90     the same, its earlier version kept until the commit is final
//                                        and then dropped (an exported file over an earlier one)
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Storage/SafeFileTransfer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    /** Runs step count times; prints its median and 90th percentile in milliseconds. */
    void time (const char* key, int count, const std::function<void()>& step)
    {
        std::vector<double> ms;

        for (int i = 0; i < count; ++i)
        {
            const auto start = Clock::now();
            step();
            ms.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
        }

        std::sort (ms.begin(), ms.end());
        std::printf ("%s_ms_median %.3f\n", key, ms[ms.size() / 2]);
        std::printf ("%s_ms_p90 %.3f\n", key, ms[ms.size() * 9 / 10]);
    }
}

int main (int argc, char** argv)
{
    const int count = std::max (1, argc > 1 ? std::atoi (argv[1]) : 100);
    const auto folder = argc > 2 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]))
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tamberon-storage-bench");

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // The records go into a scratch folder of the bench's own.
    setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    const auto file = folder.getChildFile ("tamberon.config");
    juce::MemoryBlock content (4096);
    content.fillWith ('x');
    file.replaceWithData (content.getData(), content.getSize());

    time ("record_add_remove", count, [&]
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        LeftoverRecords::remove (LeftoverRecords::add (LeftoverRecords::Kind::temporary, fd, file));
        ::close (fd);
    });

    time ("replace_4k", count, [&]
    {
        if (! SafeFileTransfer::replaceFileWithData (file, content.getData(), content.getSize()))
            std::fprintf (stderr, "a replacement failed\n");
    });

    time ("replace_4k_kept", count, [&]
    {
        FileReplacement replacement (file);
        auto out = replacement.createOutputStream();

        if (! (out->write (content.getData(), content.getSize()) && out->finish (false)))
            std::fprintf (stderr, "a write failed\n");

        out.reset();

        if (! replacement.commit (true))
            std::fprintf (stderr, "a replacement failed\n");

        replacement.keepCommitted();
    });

    folder.deleteRecursively();
    return 0;
}
