// tamberon-playback-bench [SECONDS]
// tamberon-playback-bench jobs [SECONDS]
//
// Times playback offline: a scratch group with one analysed (seven-channel) track and one plain track of
// SECONDS (default 60) of 44.1 kHz audio, played through a transport in 512-sample blocks with the
// read-ahead ring refilled between blocks. Prints "key value" lines:
//   render_mean_us / _p99_us / _max_us  time per rendered block (the audio thread's work; the maximum
//                                     also shows the machine's scheduling noise)
//   render_realtime_factor            audio time rendered per unit of rendering time
//   ring_fill_ms                      time to fill the 96000-sample ring from empty (the read-ahead thread's work)
//   misses                            read-ahead misses during the run (0 expected)
//
// With "jobs", the group plays in real time instead (a device thread pulls a block every 512 samples'
// time, the read-ahead thread fills the ring) while another group, whose tracks carry metadata at the
// group file's bound (64 MB), is saved and exported over and over on a job thread. Prints:
//   blocks, missed_blocks             blocks played, and those whose rendering took longer than their
//                                     time (0 expected)
//   late_starts                       blocks begun after they were due (the machine's scheduling)
//   render_max_us                     the longest block
//   misses                            read-ahead misses (0 expected)
//   saves, save_mean_ms, exports, export_mean_ms   the jobs that ran meanwhile
#include "Jobs/ExportJobs.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonTbgHeader.h"
#include "Playback/TamberonBuffer.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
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

    /** Fills the tracks' metadata up to the group file's bound, in values of at most a string's bound. */
    void addMetadataAtBound (Group& group)
    {
        auto remaining = TbgFormat::maxMetadataBytesPerFile;

        for (int pair = 0; remaining > 0; ++pair)
        {
            const auto key = "Comment " + juce::String (pair + 1);
            const auto keyBytes = (juce::int64) key.getNumBytesAsUTF8();
            const auto valueBytes = std::min (TbgFormat::maxMetadataStringBytes, remaining - keyBytes);
            const juce::ScopedLock sl (group.getLock());
            group.getTrackAtIndex (pair % group.getNumberOfTracks())->metadata.set (key, juce::String::repeatedString ("m", (int) valueBytes));
            remaining -= keyBytes + valueBytes;
        }
    }

    int runWithJobs (int seconds, const juce::File& home)
    {
        const juce::int64 length = (juce::int64) seconds * 44100;
        constexpr int blockSize = 512;
        juce::TimeSliceThread thread ("playbackReadAheadThreadName");
        juce::AudioTransportSource transport;
        auto played = std::make_unique<Group> (juce::String(), thread, transport);
        auto other = std::make_unique<Group> (juce::String(), thread, transport);

        if (! addTrack (*played, length, true, 1) || ! addTrack (*played, length, false, 2)
            || ! played->writeHeader (played->getFilename()))
        {
            std::fprintf (stderr, "tamberon-playback-bench: could not write the played group's file\n");
            return 1;
        }

        for (int k = 0; k < 4; ++k)
            if (! addTrack (*other, 5 * 44100, true, 10 + k))
            {
                std::fprintf (stderr, "tamberon-playback-bench: could not write the other group's file\n");
                return 1;
            }

        addMetadataAtBound (*other);
        other->setGroupHasBeenProcessed (true);

        if (! other->writeHeader (other->getFilename()))
        {
            std::fprintf (stderr, "tamberon-playback-bench: could not write the other group's tail\n");
            return 1;
        }

        played->setPlaybackTrackKnobs (2.5f, 0.3f, false);
        transport.setSource (played.get());
        transport.prepareToPlay (blockSize, 44100.0);

        auto& ring = played->getReadAheadBuffer();
        for (int i = 0; i < 5000 && ring.getSamplesAvailable() < ring.getRingSize(); ++i)
            juce::Thread::sleep (1);

        transport.start();
        std::atomic<bool> playing { true };
        std::atomic<int> saves { 0 }, exports { 0 };
        std::atomic<double> saveMs { 0.0 }, exportMs { 0.0 };
        const auto exportFolder = home.getChildFile ("exports");
        exportFolder.createDirectory();

        std::thread jobs ([&]
        {
            while (playing)
            {
                auto start = Clock::now();
                SaveTrackJob save (other.get());
                save.run (TamberonJobContext::none());
                saveMs = saveMs + microsecondsSince (start) / 1000.0;
                saves += save.getResult().written ? 1 : 0;

                if (! playing)
                    break;

                start = Clock::now();
                ExportGroupJob exportJob (exportFolder, other.get());
                exportJob.run (TamberonJobContext::none());
                exportMs = exportMs + microsecondsSince (start) / 1000.0;
                exports += exportJob.getResult().succeeded() ? 1 : 0;
            }
        });

        // The device: a block is due every 512 samples' time; a block whose rendering (with any wait for
        // the group's lock) takes longer than that is missed. A start after the block was due is the
        // machine's scheduling, counted apart.
        const auto period = std::chrono::duration<double> (blockSize / 44100.0);
        const int blocks = (int) (length / blockSize);
        juce::AudioBuffer<float> out (2, blockSize);
        int missed = 0, lateStarts = 0;
        const double periodMicroseconds = 1.0e6 * blockSize / 44100.0;
        double worst = 0.0;
        auto due = Clock::now();

        for (int block = 0; block < blocks; ++block)
        {
            std::this_thread::sleep_until (due);
            const auto start = Clock::now();
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, blockSize));
            const auto us = microsecondsSince (start);
            worst = std::max (worst, us);
            missed += us > periodMicroseconds ? 1 : 0;
            due += std::chrono::duration_cast<Clock::duration> (period);

            if (start > due)
            {
                ++lateStarts;
                due = Clock::now();
            }
        }

        playing = false;
        jobs.join();
        transport.stop();
        transport.setSource (nullptr);

        std::printf ("blocks %d\n", blocks);
        std::printf ("missed_blocks %d\n", missed);
        std::printf ("late_starts %d\n", lateStarts);
        std::printf ("render_max_us %.3f\n", worst);
        std::printf ("misses %u\n", ring.getMissCount());
        std::printf ("saves %d\n", saves.load());
        std::printf ("save_mean_ms %.1f\n", saves > 0 ? saveMs.load() / saves.load() : 0.0);
        std::printf ("exports %d\n", exports.load());
        std::printf ("export_mean_ms %.1f\n", exports > 0 ? exportMs.load() / exports.load() : 0.0);
        return 0;
    }
}

int main (int argc, char** argv)
{
    int seconds = 60;
    int first = 1;
    const bool withJobs = argc > 1 && std::strcmp (argv[1], "jobs") == 0;

    if (withJobs)
        ++first;

    if (argc > first)
    {
        seconds = std::atoi (argv[first]);

        if (seconds < 1 || seconds > 600)
        {
            std::fprintf (stderr, "usage: tamberon-playback-bench [jobs] [SECONDS 1..600]\n");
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
    const int result = withJobs ? runWithJobs (seconds, home) : run (seconds);
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    home.deleteRecursively();
    return result;
}
