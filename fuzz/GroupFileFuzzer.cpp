// Fuzzes the group file reader. A file the reader accepts must read in full, open as a group, survive
// a save of that group, and read back the same records, samples and overviews afterwards.
#include "FuzzSupport.h"

#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/TamberonTbgHeader.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstring>
#include <vector>

namespace
{
    using FuzzSupport::check;

    /** Everything the reader gives for one record. */
    struct RecordContents
    {
        juce::String path;
        juce::int64 length = 0;
        bool processed = false;
        std::vector<float> samples;     // 7 channels, interleaved by channel blocks
        std::vector<float> overviews;   // 7 channels of waveformPoints

        /** Bit for bit: a file may hold any float, NaN included. */
        bool operator== (const RecordContents& other) const
        {
            auto sameBits = [] (const std::vector<float>& a, const std::vector<float>& b)
            {
                return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
            };

            return path == other.path && length == other.length && processed == other.processed
                && sameBits (samples, other.samples) && sameBits (overviews, other.overviews);
        }
    };

    std::vector<RecordContents> readEverything (TamberonFormatReader& reader)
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

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    TamberonFormatReader reader (new juce::MemoryInputStream (data, size, false), "TBG");

    if (! reader.isHeaderOK())
        return 0;

    const auto before = readEverything (reader);

    // Save and reopen: the group opened from the file rewrites the file's tail in place.
    const auto file = FuzzSupport::writeInput (data, size, "fuzzed.tbg");
    {
        juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
        juce::AudioTransportSource transport;
        Group group (file.getFullPathName(), readAheadThread, transport);
        check (group.isGroupConcrete(), "a file the reader accepts opens as a group");
        check (group.getNumberOfTracks() == reader.getNumRecords(), "the group holds every record");

        SaveTrackJob save (&group);
        save.run (TamberonJobContext::none());
        check (save.getResult().written, "the group's tail is saved");
    }

    TamberonFormatReader reopened (file.createInputStream().release(), "TBG");
    check (reopened.isHeaderOK(), "the saved file is accepted");
    check (reopened.getNumRecords() == reader.getNumRecords(), "the saved file keeps every record");
    check (readEverything (reopened) == before, "the saved file reads back the same records, samples and overviews");
    return 0;
}
