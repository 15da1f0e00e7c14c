// Fuzzes an audio file's way from a drop to an export: the file is named after the format that reads
// it (.wav, .aif, .caf, or its own kind, which exports as WAV), imported into a new group as a drop
// does (every channel the import takes as a track), and the group exported. Every track that imports
// must export, and each exported file must read back with the samples the import stored, within the
// depth the file was written at.
#include "FuzzSupport.h"

#include "Formats/TamberonCafAudioFormat.h"
#include "Formats/TamberonSourceFile.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cmath>
#include <vector>

using FuzzSupport::check;

namespace
{
    /** The name a file of this format carries. */
    juce::String nameFor (const juce::String& formatName)
    {
        if (formatName == juce::WavAudioFormat().getFormatName())    return "source.wav";
        if (formatName == juce::AiffAudioFormat().getFormatName())   return "source.aif";
        if (formatName == TamberonCafAudioFormat::formatName)        return "source.caf";
        return "source.flac";
    }

    /** The original samples of record index as the group's file holds them. */
    std::vector<float> storedSamples (const Group& group, int index)
    {
        TamberonFormatReader reader (group.getBackingFile().createInputStream().release(), "TBG");
        check (reader.isHeaderOK() && index < reader.getNumRecords(), "the group file lists every imported track");

        const auto length = reader.getRecord (index).lengthInSamples;
        std::vector<float> samples ((size_t) length);
        float* channel[] = { samples.data() };
        reader.selectTrack (index);
        check (reader.readSamples (channel, 1, 0, 0, length), "an imported track's samples read");
        return samples;
    }

    /** The exported file's samples, and how finely it holds them (0 for floating point). */
    std::vector<float> exportedSamples (const juce::File& file, double& step)
    {
        const auto opened = TamberonSourceFile::open (file);
        check (opened.reader != nullptr && opened.reader->numChannels == 1, "an exported file reads back as mono audio");

        auto& reader = *opened.reader;
        std::vector<float> samples ((size_t) reader.lengthInSamples);
        float* channel[] = { samples.data() };
        check (reader.read (channel, 1, 0, (int) reader.lengthInSamples), "an exported file's samples read");
        step = reader.usesFloatingPointData ? 0.0 : std::ldexp (1.0, 1 - (int) reader.bitsPerSample);
        return samples;
    }

    /** True when b holds a within the depth written: the same float, or, at an integer depth, the
        sample clipped to full scale within two steps (writers scale by 2^(bits-1) or 2^(bits-1) - 1,
        which differ by up to a step at full scale, and round by up to half of one). */
    bool holdsWithin (float a, float b, double step)
    {
        if (step == 0.0)
            return a == b;

        const auto clipped = juce::jlimit (-1.0, 1.0, (double) a);
        return std::abs (clipped - (double) b) <= 2.0 * step;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    TamberonMessageBox::clearMessages();
    const auto probe = FuzzSupport::writeInput (data, size, "probe");
    juce::String name;
    {
        const auto opened = TamberonSourceFile::open (probe);

        if (opened.reader == nullptr)
            return 0;

        name = nameFor (opened.reader->getFormatName());
    }

    const auto source = FuzzSupport::writeInput (data, size, name);
    const auto folder = FuzzSupport::scratchFolder().getChildFile ("export");
    check (folder.deleteRecursively() && folder.createDirectory().wasOk(), "the export folder is made");

    juce::TimeSliceThread readAheadThread ("fuzz read-ahead");
    juce::AudioTransportSource transport;
    Group group ("", readAheadThread, transport);
    check (group.isGroupConcrete(), "a new group gets a scratch file");

    // One track per channel the import takes: the only one of a mono file, the first two of any other.
    for (int channel = 1; channel <= 2; ++channel)
    {
        auto* track = new Track (source.getFullPathName(), channel, true);
        const auto channels = track->getSourceChannels();

        if (channels <= 0 || (channel == 2 && channels < 2) || ! group.addTrack (track, DrumType::kick, 0))
        {
            delete track;
            break;
        }

        GroupTBGWriter writer (&group, track, true);
        writer.run (TamberonJobContext::none());
    }

    group.removeUnloadedTracks();

    if (group.getNumberOfTracks() == 0)
    {
        TamberonMessageBox::clearMessages();
        return 0;
    }

    ExportGroupJob job (folder, &group);
    job.run (TamberonJobContext::none());
    const auto& result = job.getResult();

    if (! result.succeeded())
        std::fprintf (stderr, "export failed: %s\n", result.failureReason.toRawUTF8());

    check (result.succeeded(), "every track that imports exports");
    check (result.writtenFiles.size() == group.getNumberOfTracks(), "every imported track has its exported file");

    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        const auto stored = storedSamples (group, i);
        const auto target = job.getTargetFiles()[i];
        double step = 0.0;
        const auto exported = exportedSamples (target, step);
        check (exported.size() == stored.size(), "an exported file holds every sample of its track");

        for (size_t s = 0; s < stored.size(); ++s)
            check (holdsWithin (stored[s], exported[s], step), "an exported file holds the imported samples");
    }

    TamberonMessageBox::clearMessages();
    return 0;
}
