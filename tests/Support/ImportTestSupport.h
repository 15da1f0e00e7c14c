#pragma once

// Shared by the import and copy tests: temporary folders, groups without a device, source files
// written at run time with libsndfile.
#include "Model/Group.h"
#include "Util/TamberonMessageBox.h"
#include "Model/Track.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace ImportTestSupport
{
    using TestSupport::TempFolder;

    /** What a Group needs besides its file: a read-ahead thread and a transport (never started). */
    struct GroupEnvironment
    {
        juce::TimeSliceThread readAheadThread { "read-ahead" };
        juce::AudioTransportSource transport;

        /** A new, empty group backed by a scratch file. */
        std::unique_ptr<Group> makeGroup()
        {
            return std::make_unique<Group> (juce::String(), readAheadThread, transport);
        }
    };

    /** Adds a new track for channel of the source at path to group (which owns it), as a drop stages
        it: not loaded, at an accepted rate (the import worker takes the source's own). */
    inline juce::WeakReference<Track> addTrack (Group& group, const juce::String& path, int channel = 1,
                                                DrumType type = DrumType::snare)
    {
        juce::WeakReference<Track> track = new Track (path, channel, false);
        track->header.sampleRate = 44100.0;
        EXPECT_TRUE (group.addTrack (track, type, 1));
        return track;
    }

    /** The value written at frame f of channel c by writeSource with a ramp. */
    inline float rampValue (int channel, juce::int64 frame)
    {
        return (channel == 0 ? 0.25f : -0.5f) + (float) (frame % 1000) * 1.0e-4f;
    }

    /** Writes an audio file with libsndfile: every channel holds the constant values[c], or, with
        ramp, rampValue(c, frame). Returns the file. */
    inline juce::File writeSource (const juce::File& file, int rate, juce::int64 frames, int channels,
                                   int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, bool ramp = false,
                                   std::vector<float> values = { 0.25f, -0.5f, 0.125f })
    {
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        EXPECT_NE (sf, nullptr) << sf_strerror (nullptr);

        if (sf == nullptr)
            return file;

        const juce::int64 piece = 65536;
        std::vector<float> data ((size_t) (piece * channels));

        for (juce::int64 first = 0; first < frames; first += piece)
        {
            const auto n = std::min (piece, frames - first);

            for (juce::int64 f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    data[(size_t) (f * channels + c)] = ramp ? rampValue (c, first + f) : values[(size_t) c % values.size()];

            sf_writef_float (sf, data.data(), n);
        }

        sf_close (sf);
        return file;
    }

    /** A file's bytes, as a vector: two empty juce::MemoryBlocks compare by passing null pointers to
        memcmp, which is undefined behaviour. */
    using FileBytes = std::vector<char>;

    inline FileBytes contentsOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return FileBytes (bytes, bytes + block.getSize());
    }

    /** The registry's entries as (kind, text) pairs, in registration order. */
    inline std::vector<std::pair<TamberonMessageBox::MessageType, juce::String>> registeredWarnings()
    {
        std::vector<std::pair<TamberonMessageBox::MessageType, juce::String>> result;

        for (int i = 0; i < TamberonMessageBox::errorMessages.size(); ++i)
            result.emplace_back (TamberonMessageBox::errorMessagesType[i], TamberonMessageBox::errorMessages[i]);

        return result;
    }
}
