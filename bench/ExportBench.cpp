// tamberon-export-bench [MARKERS...] [--folder FOLDER]
//     For each count of named markers (default 250 1000 6000): writes a mono 44.1 kHz AIFF of one
//     second with that many markers (each with its own label), imports it with the import job and
//     exports the group with the export job; prints the seconds the export took and the markers the
//     exported file holds. The files go into a new folder in FOLDER (default: the temporary folder),
//     which is removed at the end.
#include "Formats/TamberonAiffAudioFormat.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/Group.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    // Seconds from start to now on the monotonic clock, so a change of the wall clock cannot
    // distort a timing.
    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    bool writeSource (const juce::File& file, int markers)
    {
        // 44100 samples at the 44.1 kHz rate used below make the one-second file.
        const int length = 44100;
        juce::StringPairArray metadata;
        // Points and labels get the same count, so every cue point has a label with the same
        // identifier.
        metadata.set ("NumCuePoints", juce::String (markers));
        metadata.set ("NumCueLabels", juce::String (markers));

        for (int i = 0; i < markers; ++i)
        {
            metadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
            // Offsets step by 7 samples and wrap inside the file: 6000 markers reach 41993, below
            // 44100, while marker 6300 would wrap to 0.
            metadata.set ("Cue" + juce::String (i) + "Offset", juce::String ((i * 7) % length));
            metadata.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
            metadata.set ("CueLabel" + juce::String (i) + "Text", "Marker " + juce::String (i + 1));
        }

        // Deleted first so the writer starts from an empty file rather than one left by an earlier
        // run.
        file.deleteFile();
        TamberonAiffAudioFormat aiff;
        // Mono at 24 bits, with the metadata carrying the markers into the file; the writer is
        // handed the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (file.createOutputStream().release(),
                                                                               44100.0, 1, 24, metadata, 0));
        if (writer == nullptr)
            return false;

        juce::AudioBuffer<float> block (1, length);
        // A fixed seed gives the same noise on every run, so timings compare across runs.
        juce::Random random (5);

        for (int i = 0; i < length; ++i)
            block.setSample (0, i, random.nextFloat() - 0.5f);

        return writer->writeFromAudioSampleBuffer (block, 0, length);
    }

    int markersIn (const juce::File& file)
    {
        // The exported file is read back with the framework's stock AIFF reader, not the program's
        // own format, so the count is what a standard reader sees; -1 means it could not be read
        // and 0 that it names no cue points.
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? reader->metadataValues.getValue ("NumCuePoints", "0").getIntValue() : -1;
    }
}

int main (int argc, char** argv)
{
    // Sets up the message manager and the rest of the framework for the whole run, which the
    // groups and jobs below need.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::Array<int> counts;
    auto parent = juce::File::getSpecialLocation (juce::File::tempDirectory);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        // "--folder" takes the next argument as the parent folder; any other argument must be a
        // positive count, so 0, text or "--folder" with nothing after it gives the usage line.
        if (arg == "--folder" && i + 1 < argc)
            parent = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg.getIntValue() > 0)
            counts.add (arg.getIntValue());
        else
        {
            std::fprintf (stderr, "usage: tamberon-export-bench [MARKERS...] [--folder FOLDER]\n");
            return 1;
        }
    }

    if (counts.isEmpty())
        counts = { 250, 1000, 6000 };

    // A name not yet in use, so no existing folder is reused and the removal at the end touches
    // only what this run made.
    const auto home = parent.getNonexistentChildFile ("tamberon-export-bench", "");

    if (! home.createDirectory())
    {
        std::fprintf (stderr, "cannot create a folder in %s\n", parent.getFullPathName().toRawUTF8());
        return 1;
    }

    // Set before any group is built, so the groups' own files go into the bench folder and are
    // removed with it.
    setenv ("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::TimeSliceThread thread ("bench read-ahead");
    juce::AudioTransportSource transport;
    int result = 0;

    for (auto markers : counts)
    {
        const auto folder = home.getChildFile (juce::String (markers));
        const auto out = folder.getChildFile ("out");
        const auto source = folder.getChildFile ("Loop.aif");

        // Creating out also creates the folder named after the count, and the source is written
        // beside it.
        if (! out.createDirectory() || ! writeSource (source, markers))
        {
            std::fprintf (stderr, "cannot write %s\n", source.getFullPathName().toRawUTF8());
            result = 1;
            break;
        }

        Group group ("", thread, transport);
        auto* track = new Track (source.getFullPathName(), 1, true);

        // Every count adds its track the same way, as an overhead with mic type 1, so only the
        // number of markers changes between runs.
        if (! group.addTrack (track, DrumType::overhead, 1))
        {
            delete track;
            result = 1;
            break;
        }

        // The import runs on this thread and is finished when run returns; its success is read
        // from the track.
        GroupTBGWriter (&group, track, true).run (TamberonJobContext::none());

        if (! track->isLoaded())
        {
            std::fprintf (stderr, "the import of %s failed\n", source.getFullPathName().toRawUTF8());
            result = 1;
            break;
        }

        ExportGroupJob job (out, &group);
        // Only the export job is timed, not the writing of the source or the import.
        const auto start = std::chrono::steady_clock::now();
        job.run (TamberonJobContext::none());
        const auto seconds = secondsSince (start);

        if (! job.getResult().succeeded())
        {
            std::fprintf (stderr, "the export failed: %s\n", job.getResult().failureReason.toRawUTF8());
            result = 1;
            break;
        }

        // The exported file is looked for as Loop.aif in out, and its markers are counted there.
        std::printf ("%5d markers: export %7.3f s, the exported file holds %d markers\n", markers, seconds,
                     markersIn (out.getChildFile ("Loop.aif")));
    }

    // Messages registered by the jobs are dropped before the folder goes; the loop breaks at the
    // first failure, so this cleanup runs either way.
    TamberonMessageBox::clearMessages();
    home.deleteRecursively();
    return result;
}
