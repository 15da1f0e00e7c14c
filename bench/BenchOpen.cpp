// tamberon-bench open FILE
//     Opens a group file the way the application opens one (a new group built from the path, kept only
//     when it was read from that file) and prints, one "key value" line each:
//         verdict opened | verdict refused
//         reason <why the file was refused>            (refused files only)
//         tracks <tracks listed>
//         loaded_tracks <tracks whose overviews could be read>
//         open_seconds <time the group took to open>
//         baseline_rss_mb <peak resident memory before the open>
//         peak_rss_mb <peak resident memory after it>
//     Warnings registered while opening go to stderr. A refused file is a result, not a failure: the
//     exit status is 0 unless the arguments are wrong.
#include "BenchOpen.h"
#include "BenchEngine.h"

#include "Formats/TamberonAudioFormats.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    /** Why Group refused a file it was asked to open: its checks, made again in the same order. */
    juce::String refusalReason (const juce::File& file)
    {
        if (! file.exists())
            return "no such file";

        if (! TamberonAudioFormats::isRegularFile (file))
            return "not a regular file";

        auto stream = file.createInputStream();

        if (stream == nullptr || stream->failedToOpen())
            return "cannot be read";

        TamberonFormatReader reader (stream.release(), "TBG");

        if (! reader.isHeaderOK())
            return "not a group file: " + reader.getRefusalReason();

        return "the group could not be made";
    }

    /** What a group is built with, without a window. */
    struct Engine
    {
        Engine()    { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
        ~Engine()   { juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }

        juce::TimeSliceThread readAhead { "playbackReadAheadThreadName" };
        juce::AudioTransportSource transport;
    };
}

int runOpen (const std::vector<std::string>& args)
{
    if (args.size() != 1)
    {
        std::fprintf (stderr, "tamberon-bench: usage: tamberon-bench open FILE\n");
        return 1;
    }

    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).getFullPathName();
    const juce::File file (path);

    BenchEngine::TemporaryScratch scratch;   // a path that names no file makes a new group whose file goes there
    Engine engine;
    const double baseline = BenchEngine::peakResidentMegabytes();

    const auto start = std::chrono::steady_clock::now();
    auto group = std::make_unique<Group> (path, engine.readAhead, engine.transport);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double peak = BenchEngine::peakResidentMegabytes();

    // The workspace keeps a group only when it was read from the file: a path that names no file gives
    // a new, empty group with a generated name, and a file that fails the reader's checks a group that
    // is not usable.
    const bool opened = group->isGroupConcrete() && ! group->isNameRandom();
    int tracks = 0, loaded = 0;

    if (opened)
    {
        tracks = group->getNumberOfTracks();

        for (int i = 0; i < tracks; ++i)
            if (group->isTrackLoaded (i))
                ++loaded;
    }

    group.reset();
    BenchEngine::printWarnings();

    std::printf ("verdict %s\n", opened ? "opened" : "refused");

    if (! opened)
        std::printf ("reason %s\n", refusalReason (file).toRawUTF8());

    std::printf ("tracks %d\n", tracks);
    std::printf ("loaded_tracks %d\n", loaded);
    std::printf ("open_seconds %.4f\n", seconds);
    std::printf ("baseline_rss_mb %.1f\n", baseline);
    std::printf ("peak_rss_mb %.1f\n", peak);
    return 0;
}
