// Test groups for playback: tracks whose samples are known functions of their position, written into a
// scratch group file through the group's own writer operations.
#pragma once

#include "Model/Group.h"
#include "Playback/TamberonBuffer.h"
#include "Model/Track.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

namespace PlaybackFixtures
{
    constexpr double sampleRate = 44100.0;

    /** A value that names its track and position exactly in float: (track + 1) * 2^20 + position. */
    inline float positionValue (int track, juce::int64 position)
    {
        return static_cast<float> ((track + 1) * 1048576 + position);
    }

    struct TrackRecipe
    {
        juce::int64 length = 40000;
        bool processed = false;
        /** The original's sample at a position. */
        std::function<float (juce::int64)> original;
        /** Stems 0..5 at a position; by default stem 0 = original - 3, stem 1 = 1, stem 2 = 2, the rest 0, so
            that the stems sum to the original exactly. */
        std::function<float (int, juce::int64)> stem;
    };

    inline TrackRecipe positionTrack (int track, bool processed, juce::int64 length = 40000)
    {
        TrackRecipe recipe;
        recipe.length = length;
        recipe.processed = processed;
        recipe.original = [track] (juce::int64 p) { return positionValue (track, p); };
        return recipe;
    }

    inline float defaultStem (const TrackRecipe& recipe, int stem, juce::int64 p)
    {
        switch (stem)
        {
            case 0:  return recipe.original (p) - 3.0f;
            case 1:  return 1.0f;
            case 2:  return 2.0f;
            default: return 0.0f;
        }
    }

    /** Adds a track to the group and writes its block and overviews at its slot (not the tail). */
    inline bool appendTrack (Group& group, const TrackRecipe& recipe)
    {
        const int index = group.getNumberOfTracks();
        auto* track = new Track ("/nonexistent/track" + juce::String (index) + ".wav", 1, false);
        track->header.sampleRate = sampleRate;
        track->header.bitsPerSample = 24;
        track->header.sourceChannels = 1;
        track->header.channel = 1;
        track->header.lengthInSamples = recipe.length;
        track->header.samplesPerPoint = (juce::int32) (recipe.length / Track::waveformPoints);
        track->header.version = tbgHeader::currentVersion;
        track->header.processed = recipe.processed ? 1 : 0;
        track->allocateSignalMem (recipe.length);

        for (juce::int64 p = 0; p < recipe.length; ++p)
        {
            track->originalSignal[p] = recipe.original (p);

            if (recipe.processed)
                for (int s = 0; s < Track::numStemsInFile; ++s)
                    track->stemSignals[s][p] = recipe.stem != nullptr ? recipe.stem (s, p) : defaultStem (recipe, s, p);
        }

        track->allocateWaveformMem();
        track->loadWaveformData();
        track->setLoaded (true);

        if (! group.addTrack (track, DrumType::kick, 1))
        {
            delete track;
            return false;
        }

        return group.writeTrack (group.getFilename(), index, index, 0, recipe.length)
               && group.writeTrackWaveform (group.getFilename(), index, index);
    }

    /** A new scratch group holding the tracks, written to its backing file (blocks, overviews and tail). */
    inline std::unique_ptr<Group> makeGroup (const std::vector<TrackRecipe>& recipes, juce::TimeSliceThread& thread,
                                             juce::AudioTransportSource& transport)
    {
        auto group = std::make_unique<Group> (juce::String(), thread, transport);

        for (const auto& recipe : recipes)
            if (! appendTrack (*group, recipe))
                return nullptr;

        if (! group->writeHeader (group->getFilename()))
            return nullptr;

        return group;
    }

    /** Fills the read-ahead ring until it is full (or nothing more can be read). */
    inline void pump (TamberonBuffer& buffer)
    {
        for (int i = 0; i < 1000 && buffer.useTimeSlice() == 1; ++i)
            if (buffer.getSamplesAvailable() >= buffer.getRingSize())
                break;
    }

    /** Fills the read-ahead ring until at least minimum samples are ready (or nothing more can be read). */
    inline void pumpAtLeast (TamberonBuffer& buffer, juce::int64 minimum)
    {
        for (int i = 0; i < 1000 && buffer.getSamplesAvailable() < minimum; ++i)
            if (buffer.useTimeSlice() != 1)
                break;
    }
}
