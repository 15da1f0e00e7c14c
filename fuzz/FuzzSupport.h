#pragma once

// Shared by the fuzz targets: a scratch folder of the fuzzing process's own, a check that ends the
// run (so libFuzzer keeps the input) when a property of the code under test does not hold, and what a
// group file's records hold as the reader gives it.
#include "Model/TamberonFormatReader.h"
#include "Model/TamberonTbgHeader.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzSupport
{
    /** Ends the process with a message when condition is false: libFuzzer reports the input as a
        crash and saves it. */
    inline void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "fuzz check failed: %s\n", what);
            std::abort();
        }
    }

    /** A folder of this process alone, made once under $TMPDIR (or /tmp); HOME and the XDG folders
        point into it, so scratch group files never land in the user's folders. */
    inline const juce::File& scratchFolder()
    {
        static const juce::File folder = []
        {
            const char* tmp = std::getenv ("TMPDIR");
            std::string path = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tamberon-fuzz-XXXXXX";

            if (::mkdtemp (path.data()) == nullptr)
            {
                std::perror ("mkdtemp");
                std::abort();
            }

            const juce::File made { juce::String (path) };
            setenv ("HOME", path.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", made.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", made.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
            std::atexit ([] { juce::File (juce::String (std::getenv ("HOME"))).deleteRecursively(); });
            return made;
        }();

        return folder;
    }

    /** Writes the input to a file in the scratch folder (the same name every time) and returns it. */
    inline juce::File writeInput (const std::uint8_t* data, size_t size, const juce::String& name)
    {
        const auto file = scratchFolder().getChildFile (name);

        // replaceWithData deletes the file for no bytes; an empty input is an empty file.
        check (size == 0 ? (file.deleteFile() && file.create().wasOk()) : file.replaceWithData (data, size),
               "the input can be written to the scratch folder");
        check (file.existsAsFile() && file.getSize() == (juce::int64) size, "the scratch file holds the input");
        return file;
    }

    /** The same bits: values read from a file may be any float, NaN included. */
    inline bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    /** Everything the reader gives for one record. */
    struct RecordContents
    {
        juce::String path;
        juce::int64 length = 0;
        bool processed = false;
        std::vector<float> samples;     // 7 channels, one block after the other
        std::vector<float> overviews;   // 7 channels of waveformPoints

        bool operator== (const RecordContents& other) const
        {
            return path == other.path && length == other.length && processed == other.processed
                && sameBits (samples, other.samples) && sameBits (overviews, other.overviews);
        }
    };

    /** Every record of a file the reader accepted: path, length, kind, samples and overviews. */
    inline std::vector<RecordContents> readEverything (TamberonFormatReader& reader)
    {
        constexpr int channels = TbgFormat::processedChannels;
        std::vector<RecordContents> result;

        for (int r = 0; r < reader.getNumRecords(); ++r)
        {
            const auto& record = reader.getRecord (r);
            RecordContents contents;
            contents.path = reader.getTrackPath (r);
            contents.length = record.lengthInSamples;
            contents.processed = record.processed != 0;

            // The tail's lengths are checked against the file's size, so an accepted record fits in memory.
            check (record.lengthInSamples >= 0, "an accepted record has a length of 0 or more");
            contents.samples.resize ((size_t) (channels * record.lengthInSamples));
            contents.overviews.resize ((size_t) (channels * TbgFormat::waveformPoints));

            float* samples[channels];
            float* overviews[channels];

            for (int c = 0; c < channels; ++c)
            {
                samples[c] = contents.samples.data() + (size_t) c * (size_t) record.lengthInSamples;
                overviews[c] = contents.overviews.data() + (size_t) c * (size_t) TbgFormat::waveformPoints;
            }

            reader.selectTrack (r);
            check (reader.readSamples (samples, channels, 0, 0, record.lengthInSamples), "an accepted record's samples read");
            check (reader.readWaveformSamples (overviews, channels, 0, 0, TbgFormat::waveformPoints), "an accepted record's overviews read");
            result.push_back (std::move (contents));
        }

        return result;
    }
}
