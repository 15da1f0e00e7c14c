// Throughput of the group file: writing blocks and tails, parsing the tail and reading samples back
// through TamberonFormatReader, for an unprocessed and a processed track.
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

namespace
{
    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    void report (const char* what, double bytes, double seconds)
    {
        // Megabytes here are 10^6 bytes, and the rate is those megabytes over the seconds.
        std::printf ("%-42s %8.1f MB in %7.3f s  %8.1f MB/s\n", what, bytes / 1.0e6, seconds, bytes / 1.0e6 / seconds);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const double minutes = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 2.0;
    // Samples at 48 kHz: the default 2 minutes give 5760000.
    const auto length = (juce::int64) (minutes * 60.0 * 48000.0);

    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tamberon-groupfile-bench");
    home.createDirectory();
    // Points the data folder at the bench folder before the group is built, so the group file
    // lands there.
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::TimeSliceThread thread ("bench read-ahead");
    juce::AudioTransportSource transport;

    {
        Group group ("", thread, transport);

        for (bool processed : { false, true })
        {
            // The first pass of the loop makes an unprocessed track, the second a processed one.
            auto* track = new Track (processed ? "/bench/processed.wav" : "/bench/plain.wav", 1, false);
            track->header.lengthInSamples = length;
            track->header.sampleRate = 48000.0;
            // One overview point per 16384th of the track: 5760000 samples give 351 samples per
            // point.
            track->header.samplesPerPoint = (juce::int32) (length / 16384);
            track->setProcessed (processed);
            group.addTrack (track, processed ? DrumType::kick : DrumType::overhead, 1);
            track->allocateSignalMem (length);

            juce::Random random (7);
            for (juce::int64 i = 0; i < length; ++i)
                track->originalSignal[i] = random.nextFloat() - 0.5f;
            if (processed)
                for (int s = 0; s < 6; ++s)
                    for (juce::int64 i = 0; i < length; ++i)
                        track->stemSignals[s][i] = track->originalSignal[i] / 6.0f;

            track->allocateWaveformMem();

            auto start = std::chrono::steady_clock::now();
            track->loadWaveformData();
            // Four bytes a float, times seven signals for the processed track and one for the
            // unprocessed one.
            report (processed ? "overviews, processed" : "overviews, unprocessed", 4.0 * (double) length * (processed ? 7 : 1),
                    secondsSince (start));

            const auto index = group.getTrackIndex (track);
            start = std::chrono::steady_clock::now();
            for (juce::int64 first = 0; first < length; first += 2097152)
                group.writeTrack (group.getFilename(), index, index, first, std::min<juce::int64> (2097152, length - first));
            group.writeTrackWaveform (group.getFilename(), index, index);
            // The waveform and header follow the sample blocks, and the track is marked loaded
            // only once all of it is written.
            group.writeHeader (group.getFilename());
            report (processed ? "write block and tail, processed" : "write block and tail, unprocessed",
                    (double) track->header.getBlockSize(), secondsSince (start));
            track->setLoaded (true);
        }

        const juce::File file (group.getFilename());

        auto start = std::chrono::steady_clock::now();
        const int parses = 200;
        // The tail is parsed 200 times so the reported figure is an average per parse.
        for (int i = 0; i < parses; ++i)
        {
            TamberonFormatReader reader (file.createInputStream().release(), "TBG");
            if (! reader.isHeaderOK())
                std::printf ("tail refused\n");
        }
        std::printf ("%-42s %8.3f ms per parse\n", "parse tail", secondsSince (start) * 1000.0 / parses);

        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        // Seven channels of 96000 samples, two seconds at 48 kHz, matching the seven signals of a
        // processed track.
        juce::AudioBuffer<float> buffer (7, 96000);

        // The labels take record 0 as the unprocessed track, added first, and record 1 as the
        // processed one.
        for (int record : { 0, 1 })
        {
            reader.selectTrack (record);
            start = std::chrono::steady_clock::now();
            for (juce::int64 first = 0; first < length; first += 96000)
                reader.readSamples (buffer.getArrayOfWritePointers(), 7, 0, first, 96000);
            report (record == 0 ? "read 7 channels, unprocessed" : "read 7 channels, processed",
                    (double) reader.getRecord (record).getBlockSize(), secondsSince (start));
        }
    }

    // The scope above has closed, so the group and reader are gone before their folder is deleted.
    home.deleteRecursively();
    return 0;
}
