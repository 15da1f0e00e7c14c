#pragma once

// Audio files made wrong on purpose, byte by byte: samples that are not numbers, headers that contradict
// themselves or the file, metadata chunks that claim far more than the file holds. Each starts from a
// plain file (written here, or with libsndfile by ImportTestSupport::writeSource). Shared by the tests
// and the benchmarks; the functions return File() when a file is not what they expect.
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace CraftedAudio
{
    using Bytes = std::vector<juce::uint8>;

    inline Bytes readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        const auto* p = static_cast<const juce::uint8*> (block.getData());
        return Bytes (p, p + block.getSize());
    }

    inline bool writeBytes (const juce::File& file, const Bytes& bytes)
    {
        return file.replaceWithData (bytes.data(), bytes.size());
    }

    inline void putLe16 (Bytes& b, size_t at, juce::uint16 v)  { b[at] = (juce::uint8) (v & 0xff); b[at + 1] = (juce::uint8) (v >> 8); }
    inline void putLe32 (Bytes& b, size_t at, juce::uint32 v)  { for (int i = 0; i < 4; ++i) b[at + (size_t) i] = (juce::uint8) (v >> (8 * i)); }
    inline void putBe16 (Bytes& b, size_t at, juce::uint16 v)  { b[at] = (juce::uint8) (v >> 8); b[at + 1] = (juce::uint8) (v & 0xff); }
    inline void putBe32 (Bytes& b, size_t at, juce::uint32 v)  { for (int i = 0; i < 4; ++i) b[at + (size_t) i] = (juce::uint8) (v >> (8 * (3 - i))); }

    inline void appendLe32 (Bytes& b, juce::uint32 v)  { b.resize (b.size() + 4); putLe32 (b, b.size() - 4, v); }
    inline void appendBe32 (Bytes& b, juce::uint32 v)  { b.resize (b.size() + 4); putBe32 (b, b.size() - 4, v); }
    inline void appendBe16 (Bytes& b, juce::uint16 v)  { b.resize (b.size() + 2); putBe16 (b, b.size() - 2, v); }
    inline void appendId (Bytes& b, const char* id)    { b.insert (b.end(), id, id + 4); }

    /** Where the content of the first chunk with the given id starts (after its 8-byte header), in a
        RIFF or FORM file whose chunks start at byte 12; 0 when there is none. */
    inline size_t chunkContent (const Bytes& b, const char* id, bool bigEndian)
    {
        for (size_t pos = 12; pos + 8 <= b.size();)
        {
            const auto* p = reinterpret_cast<const juce::uint8*> (b.data() + pos);
            const juce::uint32 size = bigEndian ? ((juce::uint32) p[4] << 24 | (juce::uint32) p[5] << 16 | (juce::uint32) p[6] << 8 | p[7])
                                                : ((juce::uint32) p[4] | (juce::uint32) p[5] << 8 | (juce::uint32) p[6] << 16 | (juce::uint32) p[7] << 24);

            if (std::memcmp (p, id, 4) == 0)
                return pos + 8;

            pos += 8 + (size_t) size + (size & 1);
        }

        return 0;
    }

    /** The file with the bytes of the first chunk id patched at offset (from the chunk's content) by
        patch; File() when it has no such chunk. */
    template <typename Patch>
    juce::File patched (const juce::File& file, const char* id, bool bigEndian, Patch&& patch)
    {
        auto b = readBytes (file);
        const auto content = chunkContent (b, id, bigEndian);

        if (content == 0 || ! (patch (b, content), writeBytes (file, b)))
            return {};

        return file;
    }

    /** Sets frame of a mono 32-bit float WAV to value. */
    inline juce::File withFloatSample (const juce::File& file, juce::int64 frame, float value)
    {
        return patched (file, "data", false, [&] (Bytes& b, size_t at) { std::memcpy (b.data() + at + 4 * (size_t) frame, &value, 4); });
    }

    /** A WAV whose format chunk claims another channel count (its block alignment and byte rate stay). */
    inline juce::File withWavChannels (const juce::File& file, juce::uint16 channels)
    {
        return patched (file, "fmt ", false, [&] (Bytes& b, size_t at) { putLe16 (b, at + 2, channels); });
    }

    /** A WAV whose data chunk claims size bytes. */
    inline juce::File withWavDataSize (const juce::File& file, juce::uint32 size)
    {
        return patched (file, "data", false, [&] (Bytes& b, size_t at) { putLe32 (b, at - 4, size); });
    }

    /** An AIFF whose common chunk claims another channel count. */
    inline juce::File withAiffChannels (const juce::File& file, juce::uint16 channels)
    {
        return patched (file, "COMM", true, [&] (Bytes& b, size_t at) { putBe16 (b, at, channels); });
    }

    /** A plain 16-bit PCM WAV (channels interleaved, a quiet ramp), or an AIFF when aiff is set. */
    inline juce::File plainFile (const juce::File& file, int rate, juce::int64 frames, int channels, bool aiff = false)
    {
        const auto dataBytes = (juce::uint32) (frames * channels * 2);
        Bytes b;

        if (aiff)
        {
            appendId (b, "FORM");
            appendBe32 (b, 0);
            appendId (b, "AIFF");
            appendId (b, "COMM");
            appendBe32 (b, 18);
            appendBe16 (b, (juce::uint16) channels);
            appendBe32 (b, (juce::uint32) frames);
            appendBe16 (b, 16);

            // The rate as an 80-bit float: exponent 16383 + e, then the mantissa with its top bit set.
            int exponent = 0;
            for (auto r = (juce::uint32) rate; r > 1; r >>= 1)
                ++exponent;
            appendBe16 (b, (juce::uint16) (16383 + exponent));
            appendBe32 (b, (juce::uint32) rate << (31 - exponent));
            appendBe32 (b, 0);

            appendId (b, "SSND");
            appendBe32 (b, dataBytes + 8);
            appendBe32 (b, 0);
            appendBe32 (b, 0);
        }
        else
        {
            appendId (b, "RIFF");
            appendLe32 (b, 0);
            appendId (b, "WAVE");
            appendId (b, "fmt ");
            appendLe32 (b, 16);
            b.resize (b.size() + 16);
            putLe16 (b, b.size() - 16, 1);
            putLe16 (b, b.size() - 14, (juce::uint16) channels);
            putLe32 (b, b.size() - 12, (juce::uint32) rate);
            putLe32 (b, b.size() - 8, (juce::uint32) (rate * channels * 2));
            putLe16 (b, b.size() - 4, (juce::uint16) (channels * 2));
            putLe16 (b, b.size() - 2, 16);
            appendId (b, "data");
            appendLe32 (b, dataBytes);
        }

        const auto start = b.size();
        b.resize (start + dataBytes);

        for (juce::int64 i = 0; i < frames * channels; ++i)
        {
            const auto value = (juce::uint16) (juce::int16) ((i % 2000) - 1000);

            if (aiff)
                putBe16 (b, start + 2 * (size_t) i, value);
            else
                putLe16 (b, start + 2 * (size_t) i, value);
        }

        if (aiff)
            putBe32 (b, 4, (juce::uint32) (b.size() - 8));
        else
            putLe32 (b, 4, (juce::uint32) (b.size() - 8));

        return writeBytes (file, b) ? file : juce::File();
    }

    /** A file's bytes with a chunk (id, size field, then content) appended; for a RIFF or FORM file the
        size of the whole is mended. The declared size may be far more than the content. */
    inline juce::File withChunk (const juce::File& file, const char* id, juce::uint32 declaredSize,
                                 const Bytes& content, bool bigEndian)
    {
        auto b = readBytes (file);
        appendId (b, id);

        if (bigEndian)
            appendBe32 (b, declaredSize);
        else
            appendLe32 (b, declaredSize);

        b.insert (b.end(), content.begin(), content.end());

        if (bigEndian)
            putBe32 (b, 4, (juce::uint32) (b.size() - 8));
        else
            putLe32 (b, 4, (juce::uint32) (b.size() - 8));

        return writeBytes (file, b) ? file : juce::File();
    }

    /** The content of a WAV cue chunk with count cue points (24 bytes each). */
    inline Bytes wavCuePoints (juce::uint32 count, juce::uint32 present)
    {
        Bytes b;
        appendLe32 (b, count);

        for (juce::uint32 i = 0; i < present; ++i)
        {
            appendLe32 (b, i + 1);          // identifier
            appendLe32 (b, i * 100);        // position
            appendId (b, "data");
            appendLe32 (b, 0);
            appendLe32 (b, 0);
            appendLe32 (b, i * 100);        // offset
        }

        return b;
    }

    /** The content of a WAV sampler chunk claiming loops loops, of which present follow. */
    inline Bytes wavSampleLoops (juce::uint32 loops, juce::uint32 present)
    {
        Bytes b (36, 0);
        putLe32 (b, 28, loops);

        for (juce::uint32 i = 0; i < present * 6; ++i)
            appendLe32 (b, i);

        return b;
    }

    /** The content of an AIFF marker chunk claiming count markers, of which present follow (each with
        a one-letter name: 8 bytes). */
    inline Bytes aiffMarkers (juce::uint16 count, juce::uint16 present)
    {
        Bytes b;
        appendBe16 (b, count);

        for (juce::uint16 i = 0; i < present; ++i)
        {
            appendBe16 (b, (juce::uint16) (i + 1));
            appendBe32 (b, (juce::uint32) i * 100);
            b.push_back (1);
            b.push_back ('m');
        }

        return b;
    }
}
