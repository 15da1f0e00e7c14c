// Helpers for the tests of tracks, group files and the group model: a group environment (read-ahead
// thread and transport), a stand-in for the import worker, and a byte reader that knows nothing of
// the code under test.
#pragma once

#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"
#include "TempFolder.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <vector>

/** The tests' way to states of a group that only damaged input or a fault leaves, and to playback
    details that no caller needs. */
struct GroupTestAccess
{
    /** A loop selection as it stands, without the checks of setSelectionL and setSelectionR. */
    static void setSelectionUnchecked (Group& group, juce::int64 start, juce::int64 end)
    {
        const juce::ScopedLock sl (group.groupLock);
        group.selectionStart = start;
        group.selectionEnd = end;
    }

    /** A played index as it stands, also one outside the list. */
    static void setPlayingTrackUnchecked (Group& group, int index)
    {
        const juce::ScopedLock sl (group.groupLock);
        group.playingTrack = index;
    }

    static bool isJumpPending (Group& group)                   { const juce::ScopedLock sl (group.groupLock); return group.pendingJump; }
    static juce::int64 getPendingPosition (Group& group)       { const juce::ScopedLock sl (group.groupLock); return group.pendingPosition; }
    static int getBufferCapacity (Group& group)                { const juce::ScopedLock sl (group.groupLock); return group.bufferCapacity; }
    static juce::CriticalSection& getFilenameLock (Group& group)   { return group.filenameLock; }
    /** The file the playback reader has open. */
    static FileIdentity getPlaybackReaderFile (Group& group)   { const juce::ScopedLock sl (group.groupLock); return group.playbackReaderFile; }
    /** The loop selection over the whole group, handed to the read-ahead ring as prepareToPlay does. */
    static void selectWholeGroup (Group& group)                 { group.setSelectionToWholeGroup(); }
};

namespace GroupTestSupport
{
    /** What a Group needs from its owner. */
    struct Environment
    {
        juce::TimeSliceThread readAheadThread { "test read-ahead" };
        juce::AudioTransportSource transport;

        std::unique_ptr<Group> newGroup()                          { return std::make_unique<Group> ("", readAheadThread, transport); }
        std::unique_ptr<Group> openGroup (const juce::String& p)   { return std::make_unique<Group> (p, readAheadThread, transport); }
    };

    using TestSupport::makeTempFolder;

    /** Deterministic test signal in -1..1. */
    inline void fillRandom (float* data, juce::int64 count, juce::int64 seed)
    {
        juce::Random random (seed);
        for (juce::int64 i = 0; i < count; ++i)
            data[i] = random.nextFloat() * 2.0f - 1.0f;
    }

    /** A track as the import worker leaves it in memory (signals kept): record filled, signals random,
        overviews built. Added to the group; nothing is written. */
    inline Track* makeTrack (Group& group, const juce::String& path, juce::int64 length, bool processed,
                             juce::int64 seed, DrumType type = DrumType::other)
    {
        auto* track = new Track (path, 1, false);
        track->header.lengthInSamples = length;
        track->header.sampleRate = 44100.0;
        track->header.bitsPerSample = 24;
        track->header.samplesPerPoint = (juce::int32) (length / 16384);
        track->header.sourceChannels = 1;
        track->setProcessed (processed);

        if (! group.addTrack (track, type, 1))
        {
            delete track;
            return nullptr;
        }

        track->allocateSignalMem (length);
        fillRandom (track->originalSignal.get(), length, seed);

        if (processed)
            for (int i = 0; i < 6; ++i)
                fillRandom (track->stemSignals[i].get(), length, seed * 10 + i + 1);

        track->allocateWaveformMem();
        track->loadWaveformData();
        track->mixWaveformData();
        return track;
    }

    /** Writes a track's block and overviews at its list index, then the tail, as the import worker does. */
    inline bool writeTrackAndTail (Group& group, Track& track)
    {
        const auto index = group.getTrackIndex (&track);
        const auto file = group.getFilename();
        bool ok = true;

        for (juce::int64 first = 0; first < track.getLengthInSamples(); first += 2097152)
            ok = group.writeTrack (file, index, index, first,
                                   std::min<juce::int64> (2097152, track.getLengthInSamples() - first)) && ok;

        ok = group.writeTrackWaveform (file, index, index) && ok;
        ok = group.writeHeader (file) && ok;
        track.setLoaded (ok);
        return ok;
    }

    inline Track* importTrack (Group& group, const juce::String& path, juce::int64 length, bool processed,
                               juce::int64 seed, DrumType type = DrumType::other)
    {
        auto* track = makeTrack (group, path, length, processed, seed, type);
        if (track != nullptr)
            writeTrackAndTail (group, *track);
        return track;
    }

    //==============================================================================
    // Independent little-endian byte access.

    using Bytes = std::vector<juce::uint8>;

    inline Bytes readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    inline void writeBytes (const juce::File& file, const Bytes& bytes)
    {
        file.replaceWithData (bytes.data(), bytes.size());
    }

    inline juce::uint64 u64 (const Bytes& b, size_t at)
    {
        juce::uint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | b.at (at + (size_t) i);
        return v;
    }

    inline juce::int64 i64 (const Bytes& b, size_t at)   { return (juce::int64) u64 (b, at); }

    inline juce::int32 i32 (const Bytes& b, size_t at)
    {
        juce::uint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | b.at (at + (size_t) i);
        return (juce::int32) v;
    }

    inline float f32 (const Bytes& b, size_t at)
    {
        const auto v = (juce::uint32) i32 (b, at);
        float f;
        std::memcpy (&f, &v, 4);
        return f;
    }

    inline double f64 (const Bytes& b, size_t at)
    {
        const auto v = u64 (b, at);
        double f;
        std::memcpy (&f, &v, 8);
        return f;
    }

    inline std::string str (const Bytes& b, size_t at, size_t length)
    {
        return std::string (reinterpret_cast<const char*> (b.data() + at), length);
    }

    inline void put64 (Bytes& b, size_t at, juce::uint64 v)
    {
        for (int i = 0; i < 8; ++i)
            b.at (at + (size_t) i) = (juce::uint8) (v >> (8 * i));
    }

    inline void put32 (Bytes& b, size_t at, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b.at (at + (size_t) i) = (juce::uint8) (v >> (8 * i));
    }

    inline void putF32 (Bytes& b, size_t at, float f)
    {
        juce::uint32 v;
        std::memcpy (&v, &f, 4);
        put32 (b, at, v);
    }

    inline void append64 (Bytes& b, juce::uint64 v)  { b.resize (b.size() + 8); put64 (b, b.size() - 8, v); }
    inline void append32 (Bytes& b, juce::uint32 v)  { b.resize (b.size() + 4); put32 (b, b.size() - 4, v); }
    inline void appendStr (Bytes& b, const std::string& s) { b.insert (b.end(), s.begin(), s.end()); }

    /** The checksum as the file format defines it, written out independently. */
    inline juce::uint64 recordHash (const Bytes& b, size_t at)
    {
        juce::uint64 h = 0;
        for (size_t i = 0; i < 144; ++i)
            h = (h << 8) ^ (juce::uint64) (juce::int64) (juce::int8) b.at (at + i);
        return h;
    }

    /** Writes a mono or multichannel 32-bit float WAV file. */
    inline bool writeWav (const juce::File& file, int numChannels, int numSamples, double rate,
                          juce::int64 seed = 1)
    {
        file.deleteFile();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            fillRandom (buffer.getWritePointer (c), numSamples, seed + c);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels,
                                                                              32, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
}
