/*
 * Decides which audio formats the application reads and how their readers are judged. It sets the
 * order in which formats are registered, tells whether a reader holds float samples, and checks
 * and words the sample rates the program takes. It also bounds a reader's claimed length by the
 * size of its stream. boundedLength uses hasExactLength to choose between a bytes-per-frame bound
 * for uncompressed WAV and AIFF and the compression bound of maxFramesPerCompressedByte for the
 * other formats.
 */
#include "Formats/TamberonAudioFormats.h"

#include "Formats/TamberonCafAudioFormat.h"
#include "Util/TamberonPaths.h"

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace TamberonAudioFormats
{
    void registerFormats (juce::AudioFormatManager& manager)
    {
        // The second argument makes WAV the manager's default format. The other formats are added
        // in the order in which readers are then tried.
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
        manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        manager.registerFormat (new TamberonCafAudioFormat(), false);
    }

    bool storesFloatSamples (const juce::AudioFormatReader& reader)
    {
        // The CAF reader delivers floats from every file; the framework's readers say what theirs hold
        // (an Ogg Vorbis reader delivers floats and calls its depth 16 bits: it counts as integers).
        if (reader.getFormatName() == TamberonCafAudioFormat::formatName)
            return TamberonCafAudioFormat::readsFloatSamples (reader);

        // The depth test keeps an Ogg Vorbis reader, which reports floats at 16 bits, among the
        // integer sources.
        return reader.usesFloatingPointData && reader.bitsPerSample >= 32;
    }

    bool isAcceptedSampleRate (double rate)
    {
        // Comparisons are exact, so a rate such as 44099.9 is refused rather than rounded to
        // 44100.
        return rate == 44100.0 || rate == 48000.0 || rate == 88200.0 || rate == 96000.0 || rate == 192000.0;
    }

    juce::String acceptedSampleRatesText()
    {
        return "44.1, 48, 88.2, 96 or 192 kHz";
    }

    juce::String sampleRateText (double rate)
    {
        // NaN, infinities, rates under 1 Hz and rates of 1e12 Hz or more are named as unusable
        // instead of being printed.
        if (! std::isfinite (rate) || rate < 1.0 || rate >= 1.0e12)
            return "an unusable rate";

        // Up to three decimals of kHz, without trailing zeros: 44.1, 22.05, 11.025.
        auto text = juce::String (rate / 1000.0, 3);

        // The dot test keeps the zeros of a whole number: 100000 Hz gives "100.000", which trims
        // to "100" and never to "1". 44100 Hz gives "44.100", which trims to "44.1".
        while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
            text = text.dropLastCharacters (1);

        return text + " kHz";
    }

    juce::String differentRateText (const juce::String& path, double rate, double groupRate)
    {
        return path + " (" + sampleRateText (rate) + "; the group is at " + sampleRateText (groupRate) + ")";
    }

    juce::String unsupportedRateText (const juce::String& path, double rate)
    {
        return path + " (" + sampleRateText (rate) + "; the program takes " + acceptedSampleRatesText() + ")";
    }

    bool hasExactLength (const juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();
        // The manager's readers are matched by the format names of freshly made WAV and AIFF
        // format objects.
        return format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName();
    }

    juce::int64 boundedLength (const juce::AudioFormatReader& reader, juce::int64 streamBytes)
    {
        // Negative lengths and negative byte counts both count as zero.
        const auto claimed = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
        const auto bytes = juce::jmax ((juce::int64) 0, streamBytes);

        if (hasExactLength (reader))
        {
            const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
            // Bits are rounded up to whole bytes. For example, 24-bit stereo takes 2 × 3 = 6 bytes
            // per frame, so 600 bytes bound a claimed 1000 frames to 100.
            return bytesPerFrame > 0 ? juce::jmin (claimed, bytes / bytesPerFrame) : 0;
        }

        // When bytes × 8192 would overflow int64, the bytes cannot bound the length, so the
        // claimed length stands.
        if (bytes > std::numeric_limits<juce::int64>::max() / maxFramesPerCompressedByte)
            return claimed;

        return juce::jmin (claimed, bytes * maxFramesPerCompressedByte);
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file is also accepted.
        return ::stat (TamberonPaths::systemPath (file).c_str(), &info) == 0 && S_ISREG (info.st_mode);
    }
}
