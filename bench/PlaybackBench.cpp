// tamberon-playback-bench [SECONDS]
//
// Times playback offline: a scratch group with one analysed (seven-channel) track and one plain track of
// SECONDS (default 60) of 44.1 kHz audio, played through a transport in 512-sample blocks with the
// read-ahead ring refilled between blocks. Prints "key value" lines:
//   render_mean_us / _p99_us / _max_us  time per rendered block (the audio thread's work; the maximum
//                                     also shows the machine's scheduling noise)
//   render_realtime_factor            audio time rendered per unit of rendering time
//   ring_fill_ms                      time to fill the 96000-sample ring from empty (the read-ahead thread's work)
//   misses                            read-ahead misses during the run (0 expected)
#include "Model/Group.h"
#include "Playback/TamberonBuffer.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    double microsecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    bool addTrack (Group& group, juce::int64 length, bool processed, int seed)
    {
        const int index = group.getNumberOfTracks();
        auto* track = new Track ("/bench/track" + juce::String (index) + ".wav", 1, false);
        track->header.sampleRate = 44100.0;
        track->header.bitsPerSample = 24;
        track->header.sourceChannels = 1;
        track->header.channel = 1;
        track->header.lengthInSamples = length;
        track->header.samplesPerPoint = (juce::int32) (length / Track::waveformPoints);
        track->header.version = tbgHeader::currentVersion;
        track->header.processed = processed ? 1 : 0;
        track->allocateSignalMem (length);

        juce::Random random (seed);

        for (juce::int64 p = 0; p < length; ++p)
        {
            const float original = 0.3f * std::sin (0.01f * (float) (p % 100000)) + 0.05f * (random.nextFloat() - 0.5f);
            track->originalSignal[p] = original;

            if (processed)
                for (int s = 0; s < Track::numStemsInFile; ++s)
                    track->stemSignals[s][p] = original / (float) Track::numStemsInFile;
        }

        track->allocateWaveformMem();
        track->loadWaveformData();
        track->setLoaded (true);

        if (! group.addTrack (track, DrumType::kick, 1))
        {
            delete track;
            return false;
        }

        return group.writeTrack (group.getFilename(), index, index, 0, length)
               && group.writeTrackWaveform (group.getFilename(), index, index);
    }

    int run (int seconds)
    {
        const juce::int64 length = (juce::int64) seconds * 44100;
        juce::TimeSliceThread thread ("playbackReadAheadThreadName");
        juce::AudioTransportSource transport;
        auto group = std::make_unique<Group> (juce::String(), thread, transport);

        if (! addTrack (*group, length, true, 1) || ! addTrack (*group, length, false, 2)
            || ! group->writeHeader (group->getFilename()))
        {
            std::fprintf (stderr, "tamberon-playback-bench: could not write the group file\n");
            return 1;
        }

        group->setPlaybackTrackKnobs (2.5f, 0.3f, false);
        transport.setSource (group.get());
        transport.prepareToPlay (512, 44100.0);
        thread.stopThread (5000);   // the ring is filled here, outside the timed blocks

        auto& ring = group->getReadAheadBuffer();
        // Start from an empty ring (the thread may have begun filling before it was stopped).
        ring.setExpectedPosition (1);
        ring.setExpectedPosition (0);

        const auto fillStart = Clock::now();
        while (ring.getSamplesAvailable() < ring.getRingSize() && ring.useTimeSlice() == 1) {}
        const double fillMicroseconds = microsecondsSince (fillStart);

        transport.start();
        juce::AudioBuffer<float> out (2, 512);
        double total = 0.0, worst = 0.0;
        const int blocks = (int) (length / 512);
        std::vector<double> times;
        times.reserve ((size_t) blocks);

        for (int block = 0; block < blocks; ++block)
        {
            if (ring.getSamplesAvailable() < 8192)
                while (ring.getSamplesAvailable() < ring.getRingSize() && ring.useTimeSlice() == 1) {}

            const auto start = Clock::now();
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, 512));
            const double us = microsecondsSince (start);
            total += us;
            worst = std::max (worst, us);
            times.push_back (us);
        }

        std::sort (times.begin(), times.end());

        std::printf ("render_mean_us %.3f\n", total / blocks);
        std::printf ("render_p99_us %.3f\n", times[(size_t) (0.99 * (double) (times.size() - 1))]);
        std::printf ("render_max_us %.3f\n", worst);
        std::printf ("render_realtime_factor %.1f\n", (blocks * 512 / 44100.0) / (total * 1.0e-6));
        std::printf ("ring_fill_ms %.3f\n", fillMicroseconds / 1000.0);
        std::printf ("misses %u\n", ring.getMissCount());

        transport.setSource (nullptr);
        return 0;
    }
}

int main (int argc, char** argv)
{
    int seconds = 60;

    if (argc > 1)
    {
        seconds = std::atoi (argv[1]);

        if (seconds < 1 || seconds > 600)
        {
            std::fprintf (stderr, "usage: tamberon-playback-bench [SECONDS 1..600]\n");
            return 1;
        }
    }

    // The scratch group file goes into a temporary data folder, never the user's.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tamberon-playback-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = run (seconds);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    home.deleteRecursively();
    return result;
}
