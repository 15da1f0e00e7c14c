#pragma once

// Builds groups with known samples in their backing group files, for the export and save tests.
#include <gtest/gtest.h>

#include "Model/Group.h"
#include "Model/Track.h"
#include "TempFolder.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace fixture
{
    inline juce::MemoryBlock readAll (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** A track as the group file will hold it. */
    struct TrackSpec
    {
        juce::String sourcePath;
        int sourceChannels = 1;
        int channel = 1;
        bool processed = false;
        int bitsPerSample = 16;
        double sampleRate = 44100.0;
        std::vector<float> original;
        std::array<std::vector<float>, 6> stems;   // processed tracks only
        float focus = 0.0f;
        float fine = 0.0f;
        juce::StringPairArray metadata;
        bool writeBlock = true;   // false: the track is in the group but not in its file
    };

    /** A new (scratch) group whose tracks are written into its backing file as the import would. */
    struct GroupFixture
    {
        /** A new scratch group, or the group opened from an existing group file. */
        explicit GroupFixture (const juce::String& groupFile = {})
        {
            group = std::make_unique<Group> (groupFile, readAheadThread, transport);
        }

        ~GroupFixture()
        {
            group.reset();
        }

        juce::String file() const   { return group->getFilename(); }

        /** Adds the track and writes its block; returns its list index. */
        int addTrack (const TrackSpec& spec)
        {
            const auto length = (juce::int64) spec.original.size();
            auto* track = new Track (spec.sourcePath, spec.channel, false);
            track->header.bitsPerSample = spec.bitsPerSample;
            track->header.sampleRate = spec.sampleRate;
            track->header.lengthInSamples = length;
            track->header.samplesPerPoint = (juce::int32) (length / 16384);
            track->header.sourceChannels = spec.sourceChannels;
            track->metadata = spec.metadata;
            track->setProcessed (spec.processed);
            track->allocateSignalMem (length);
            std::copy (spec.original.begin(), spec.original.end(), track->originalSignal.get());

            if (spec.processed)
                for (size_t s = 0; s < spec.stems.size(); ++s)
                    std::copy (spec.stems[s].begin(), spec.stems[s].end(), track->stemSignals[s].get());

            track->allocateWaveformMem();

            if (length >= 16384)
                track->loadWaveformData();

            group->addTrack (juce::WeakReference<Track> (track), DrumType::snare, 1);
            track->setKnobs (spec.focus, spec.fine, false);
            track->setLoaded (true);
            const int index = group->getNumberOfTracks() - 1;

            if (! spec.writeBlock)
                return index;

            for (juce::int64 first = 0; first < length; first += 2097152)
                EXPECT_TRUE (group->writeTrack (file(), index, index, first, std::min<juce::int64> (2097152, length - first)));

            EXPECT_TRUE (group->writeTrackWaveform (file(), index, index));
            return index;
        }

        bool writeTail()   { return group->writeHeader (file()); }

        Track& track (int index)   { return *group->getTrackAtIndex (index); }

        juce::TimeSliceThread readAheadThread { "test read-ahead" };
        juce::AudioTransportSource transport;
        std::unique_ptr<Group> group;
    };

    /** Samples k / 2^(bits-1) for pseudo-random integers k: exactly representable at that bit depth. */
    inline std::vector<float> integerSamples (size_t length, int bits, int seed)
    {
        juce::Random random (seed);
        const int full = 1 << (bits - 1);
        std::vector<float> samples (length);

        for (auto& s : samples)
            s = (float) (random.nextInt (2 * full) - full) / (float) full;

        return samples;
    }

    inline std::vector<float> noise (size_t length, float amplitude, int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples (length);

        for (auto& s : samples)
            s = amplitude * (2.0f * random.nextFloat() - 1.0f);

        return samples;
    }

    /** Adds two tracks with their blocks: a processed "<folder>/Snare.wav" with stems and an
        unprocessed "<folder>/Room.wav". The tail is the caller's to write. */
    inline void addProcessedAndPlainTracks (GroupFixture& g, const juce::String& folder = "/rec")
    {
        TrackSpec snare;
        snare.sourcePath = folder + "/Snare.wav";
        snare.processed = true;
        snare.original = noise (20000, 0.5f, 1);
        for (size_t s = 0; s < snare.stems.size(); ++s)
            snare.stems[s] = noise (20000, 0.1f, 2 + (int) s);
        g.addTrack (snare);

        TrackSpec room;
        room.sourcePath = folder + "/Room.wav";
        room.original = noise (20000, 0.5f, 9);
        g.addTrack (room);
    }

    /** A kick (/rec/t1.wav) and a snare (/rec/t2.wav) of two seconds of noise at 32 bits, typed and
        with the group's tail written; the snare's sample at 0:00.500 is snareSample when given. */
    inline void addKickAndSnare (GroupFixture& g, std::optional<float> snareSample = {})
    {
        for (auto [type, seed] : { std::pair<DrumType, int> { DrumType::kick, 1 }, { DrumType::snare, 2 } })
        {
            TrackSpec spec;
            spec.sourcePath = "/rec/t" + juce::String (seed) + ".wav";
            spec.bitsPerSample = 32;
            spec.original = noise (88200, 0.5f, seed);

            if (type == DrumType::snare && snareSample.has_value())
                spec.original[22050] = *snareSample;

            g.group->setDrumTypeForTrack (g.addTrack (spec), type);
        }

        ASSERT_TRUE (g.writeTail());
    }

    /** An exported file as libsndfile sees it. */
    struct SoundFile
    {
        explicit SoundFile (const juce::File& file)
        {
            handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
        }

        ~SoundFile()
        {
            if (handle != nullptr)
                sf_close (handle);
        }

        bool isOpen() const   { return handle != nullptr; }

        std::vector<float> readFloats()
        {
            std::vector<float> samples ((size_t) info.frames * (size_t) info.channels);
            sf_command (handle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
            sf_readf_float (handle, samples.data(), info.frames);
            return samples;
        }

        /** The samples as integers of the file's own depth (bits of 8 to 32). */
        std::vector<int> readIntegers (int bits)
        {
            std::vector<int> samples ((size_t) info.frames * (size_t) info.channels);
            sf_readf_int (handle, samples.data(), info.frames);

            for (auto& s : samples)
                s >>= (32 - bits);

            return samples;
        }

        SF_INFO info {};
        SNDFILE* handle = nullptr;
    };
}
