// tamberon-import-bench [MINUTES] [FOLDER]
//     Imports a mono 48 kHz WAV of MINUTES minutes (default 20) with the import job, first into a new
//     group and then as a second track into the same group file, three times each, and prints the
//     time each import took and how many fsync(2) calls it made. The files go into a new folder in
//     FOLDER (default: the temporary folder), which is removed at the end.
#include "Jobs/GroupTBGWriter.h"
#include "Model/Group.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace
{
    std::atomic<int> syncs { 0 };
}

// Counts the syncs of the whole program (this benchmark only).
extern "C" int fsync (int fd)
{
    static const auto realFsync = reinterpret_cast<int (*) (int)> (::dlsym (RTLD_NEXT, "fsync"));
    ++syncs;
    return realFsync (fd);
}

namespace
{
    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    bool writeSource (const juce::File& file, juce::int64 length)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                              48000.0, 1, 32, {}, 0));
        if (writer == nullptr)
            return false;

        juce::AudioBuffer<float> block (1, 65536);
        juce::Random random (3);

        for (juce::int64 done = 0; done < length; done += block.getNumSamples())
        {
            const auto n = (int) juce::jmin ((juce::int64) block.getNumSamples(), length - done);

            for (int i = 0; i < n; ++i)
                block.setSample (0, i, random.nextFloat() - 0.5f);

            if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                return false;
        }

        return true;
    }

    /** Imports source as a new track of group; the seconds it took (negative on failure). */
    double import (Group& group, const juce::File& source)
    {
        auto* track = new Track (source.getFullPathName(), 1, true);

        if (! group.addTrack (track, DrumType::kick, 1))
        {
            delete track;
            return -1.0;
        }

        const auto start = std::chrono::steady_clock::now();
        GroupTBGWriter writer (&group, track, true);
        writer.run (TamberonJobContext::none());
        const auto seconds = secondsSince (start);
        return track->isLoaded() ? seconds : -1.0;
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const double minutes = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 20.0;
    const auto parent = argc > 2 ? juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]))
                                 : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto home = parent.getNonexistentChildFile ("tamberon-import-bench", "");

    if (minutes <= 0.0 || ! home.createDirectory())
    {
        std::fprintf (stderr, "usage: tamberon-import-bench [MINUTES] [FOLDER]\n");
        return 1;
    }

    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto source = home.getChildFile ("source.wav");
    const auto length = (juce::int64) (minutes * 60.0 * 48000.0);

    if (! writeSource (source, length))
    {
        std::fprintf (stderr, "cannot write %s\n", source.getFullPathName().toRawUTF8());
        home.deleteRecursively();
        return 1;
    }

    std::printf ("source %.1f min, %.1f MB\n", minutes, (double) source.getSize() / 1.0e6);
    juce::TimeSliceThread thread ("bench read-ahead");
    juce::AudioTransportSource transport;
    int result = 0;

    for (int run = 1; run <= 3 && result == 0; ++run)
    {
        Group group ("", thread, transport);

        for (const char* what : { "first track (new group)", "second track (same file)" })
        {
            syncs = 0;
            const auto seconds = import (group, source);

            if (seconds < 0.0)
            {
                std::fprintf (stderr, "the import failed: %s\n", group.getLastWriteError().toRawUTF8());
                result = 1;
                break;
            }

            std::printf ("run %d, %-26s %7.3f s  %2d fsync calls\n", run, what, seconds, syncs.load());
        }
    }

    TamberonMessageBox::clearMessages();
    home.deleteRecursively();
    return result;
}
