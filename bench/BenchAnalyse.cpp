// tamberon-bench analyse OUT.tbg KEY=FILE ...
//     Imports the files into a new group in a temporary scratch folder (KEY is a drum type's
//     settings key: kick, snare, hiHat, tomHigh, tomLow, tomFloor, oh, other; a file with two or
//     more channels gives two tracks), sorts and analyses the group, puts the analysed group file at
//     OUT.tbg and prints "stage <name> <seconds>", "iteration_ms", "peak_rss_mb" and "required_mb".
//
// tamberon-bench render FOLDER [SECONDS]
//     Writes that drum groove's tracks as WAV files into FOLDER and prints a KEY=FILE line for each,
//     ready for the analyse subcommand.
//
// tamberon-bench quality [SECONDS]
//     Renders a drum groove from the sampled kit of Debian's hydrogen-data package into close-mic
//     and overhead tracks with known bleed, analyses it and prints SIR and SDR of every close-mic
//     track at several focus and fine settings, next to the unprocessed input.
#include "BenchAnalyse.h"

#include "DrumKitRender.h"
#include "Model/Group.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/TamberonFormatReader.h"
#include "Util/TamberonMessageBox.h"
#include "Analysis/TamberonProcess.h"
#include "Util/TamberonUtilities.h"
#include "Model/Track.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    int fail (const std::string& message)
    {
        std::fprintf (stderr, "tamberon-bench: %s\n", message.c_str());
        return 1;
    }

    double peakResidentMegabytes()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return static_cast<double> (usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
    }

    /** A scratch folder of its own for the run (new groups and analysis outputs go there), removed
        when the run ends. */
    struct TemporaryScratch
    {
        TemporaryScratch()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tamberon-bench-" + TamberonUtilities::getRandomFilename (12));
            folder.createDirectory();
            setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryScratch()   { folder.deleteRecursively(); }

        juce::File folder;
    };

    /** The engine's parts without a window: a message manager for the broadcasters, a read-ahead
        thread and a transport that the group is built with. */
    struct Engine
    {
        Engine()    { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
        ~Engine()   { group.reset(); juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }

        juce::TimeSliceThread readAhead { "playbackReadAheadThreadName" };
        juce::AudioTransportSource transport;
        std::unique_ptr<Group> group;
    };

    bool importFile (Group& group, const juce::String& path, DrumType type, std::string& error)
    {
        auto* probe = new Track (path, 1, true);
        const int channels = probe->getSourceChannels();
        delete probe;

        if (channels <= 0)
        {
            error = "cannot read " + path.toStdString();
            return false;
        }

        for (int channel = 1; channel <= juce::jmin (2, channels); ++channel)
        {
            auto* track = new Track (path, channel, true);

            if (! group.addTrack (track, type, TamberonUtilities::guessMicTypeFromFilename (path)))
            {
                delete track;
                error = "the group holds the most tracks it can";
                return false;
            }

            GroupTBGWriter writer (&group, track, true);
            writer.run (TamberonJobContext::none());

            if (! track->isLoaded())
            {
                error = "cannot import " + path.toStdString();
                return false;
            }
        }

        return true;
    }

    void printWarnings()
    {
        for (int kind = 0; kind < TamberonMessageBox::numMessageTypes; ++kind)
        {
            const auto type = static_cast<TamberonMessageBox::MessageType> (kind);
            const auto texts = TamberonMessageBox::getMessage (type);

            if (texts.isNotEmpty())
                std::fprintf (stderr, "warning: %s\n%s", TamberonMessageBox::getMessageTypeDescription (type).toRawUTF8(),
                              texts.toRawUTF8());
        }
        TamberonMessageBox::clearMessages();
    }

    /** Sorts and analyses the engine's group, printing the stage lines. */
    int analyse (Engine& engine)
    {
        auto& group = *engine.group;
        printWarnings();
        group.sortTracks();

        const auto required = TamberonProcess::getRequiredBytes (group);
        if (required == 0)
            return fail ("the group's sample rate cannot be analysed");

        TamberonProcess process (&group);
        const auto start = juce::Time::getHighResolutionTicks();
        process.run (TamberonJobContext::none());
        const double total = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

        if (process.hasFailed() || process.wasCancelled())
            return fail ("the analysis failed: " + process.getFailureReason().toStdString());

        const auto& times = process.getStageTimes();
        std::printf ("tracks %d\n", group.getNumberOfViewableTracks());
        std::printf ("audio_seconds %.3f\n", static_cast<double> (group.getLengthInSamples()) / group.getSampleRate());
        std::printf ("stage resources %.4f\n", times.resources);
        std::printf ("stage pass1 %.4f\n", times.pass1);
        std::printf ("stage factorisation %.4f\n", times.factorisation);
        std::printf ("stage pass2 %.4f\n", times.pass2);
        std::printf ("stage writing %.4f\n", times.writing);
        std::printf ("stage total %.4f\n", total);
        std::printf ("iteration_ms %.3f\n", times.iterations > 0 ? 1000.0 * times.factorisation / times.iterations : 0.0);
        std::printf ("peak_rss_mb %.1f\n", peakResidentMegabytes());
        std::printf ("required_mb %.1f\n", static_cast<double> (required) / (1024.0 * 1024.0));
        return 0;
    }
}

int runAnalyse (const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return fail ("usage: tamberon-bench analyse OUT.tbg KEY=FILE ...");

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    TemporaryScratch scratch;
    Engine engine;
    engine.group = std::make_unique<Group> (juce::String(), engine.readAhead, engine.transport);

    if (! engine.group->isGroupConcrete())
        return fail ("cannot create a group file in " + scratch.folder.getFullPathName().toStdString());

    TamberonUtilities::dictionary.resetAbbreviations();
    const auto importStart = juce::Time::getHighResolutionTicks();

    for (size_t i = 1; i < args.size(); ++i)
    {
        const juce::String argument (args[i]);
        DrumType type = DrumType::other;

        if (! argument.contains ("=") || ! DrumTypeNames::fromSettingsKey (argument.upToFirstOccurrenceOf ("=", false, false), type))
            return fail ("expected KEY=FILE with KEY one of kick, snare, hiHat, tomHigh, tomLow, tomFloor, oh, other: " + args[i]);

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf ("=", false, false));
        std::string error;

        if (! file.existsAsFile())
            return fail ("no such file: " + file.getFullPathName().toStdString());

        if (! importFile (*engine.group, file.getFullPathName(), type, error))
        {
            printWarnings();
            return fail (error);
        }
    }

    std::printf ("stage import %.4f\n",
                 juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - importStart));

    if (const int result = analyse (engine); result != 0)
        return result;

    out.deleteFile();
    if (! juce::File (engine.group->getFilename()).copyFileTo (out))
        return fail ("cannot write " + out.getFullPathName().toStdString());

    return 0;
}

int runRender (const std::vector<std::string>& args)
{
    const double seconds = args.size() >= 2 ? std::atof (args[1].c_str()) : 180.0;
    if (args.empty() || args.size() > 2 || seconds < 1.0 || seconds > 600.0)
        return fail ("usage: tamberon-bench render FOLDER [SECONDS from 1 to 600]");

    const auto kit = DrumKitRender::findKitFolder();
    if (kit == juce::File())
        return fail ("the drum kit of Debian's hydrogen-data package is not installed");

    DrumKitRender::Recording recording;
    juce::String error;
    if (! DrumKitRender::render (kit, seconds, 1, recording, error))
        return fail (error.toStdString());

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto files = DrumKitRender::writeMicrophones (recording, folder);
    if (files.size() != static_cast<int> (recording.microphones.size()))
        return fail ("cannot write into " + folder.getFullPathName().toStdString());

    for (int m = 0; m < files.size(); ++m)
        std::printf ("%s=%s\n", DrumTypeNames::getSettingsKey (recording.microphones[static_cast<size_t> (m)].drumType).toRawUTF8(),
                     files[m].getFullPathName().toRawUTF8());
    return 0;
}

int runQuality (const std::vector<std::string>& args)
{
    double seconds = 45.0;
    if (! args.empty())
        seconds = std::atof (args[0].c_str());
    if (seconds < 5.0 || seconds > 600.0)
        return fail ("usage: tamberon-bench quality [SECONDS from 5 to 600]");

    const auto kit = DrumKitRender::findKitFolder();
    if (kit == juce::File())
        return fail ("the drum kit of Debian's hydrogen-data package is not installed");

    TemporaryScratch scratch;
    Engine engine;
    DrumKitRender::Recording recording;
    juce::String error;

    if (! DrumKitRender::render (kit, seconds, 1, recording, error))
        return fail (error.toStdString());

    // Imported from files, as a user would.
    const auto files = DrumKitRender::writeMicrophones (recording, scratch.folder.getChildFile ("input"));
    if (files.size() != static_cast<int> (recording.microphones.size()))
        return fail ("cannot write the rendered tracks");

    engine.group = std::make_unique<Group> (juce::String(), engine.readAhead, engine.transport);
    for (int m = 0; m < files.size(); ++m)
    {
        std::string importError;
        if (! importFile (*engine.group, files[m].getFullPathName(), recording.microphones[static_cast<size_t> (m)].drumType, importError))
            return fail (importError);
    }

    if (const int result = analyse (engine); result != 0)
        return result;

    auto& group = *engine.group;
    const auto length = group.getLengthInSamples();
    TamberonFormatReader reader (new juce::FileInputStream (juce::File (group.getFilename())));
    if (! reader.isHeaderOK())
        return fail ("cannot read the analysed group file");

    const std::pair<float, float> settings[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 },
                                                 { 2, 0.25f }, { 4, 0.25f }, { 4, 0.5f } };

    std::printf ("\n%-10s %-12s %8s %8s\n", "track", "setting", "SIR dB", "SDR dB");
    juce::AudioSampleBuffer channelBuffers (7, static_cast<int> (length));
    juce::AudioSampleBuffer out (1, static_cast<int> (length)), mixScratch (1, static_cast<int> (length));
    juce::AudioSampleBuffer stems[7];
    juce::AudioSampleBuffer* stemPointers[7];

    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        auto* track = group.tracks[i].get();
        const int m = files.indexOf (juce::File (track->getFilename()));
        if (m < 0 || ! track->isProcessed())
            continue;

        const auto& mic = recording.microphones[static_cast<size_t> (m)];
        const auto& images = recording.images[static_cast<size_t> (m)];
        reader.selectTrack (i);
        reader.readSamples (channelBuffers.getArrayOfWritePointers(), 7, 0, 0, length);

        for (int c = 0; c < 7; ++c)
        {
            float* data = channelBuffers.getWritePointer (c);
            stems[c].setDataToReferTo (&data, 1, static_cast<int> (length));
            stemPointers[c] = &stems[c];
        }

        const auto input = DrumKitRender::score (channelBuffers.getReadPointer (6), images, mic.ownSource, length);
        std::printf ("%-10s %-12s %8.2f %8.2f\n", mic.name.toRawUTF8(), "input", input.sir, input.sdr);

        for (auto [focus, fine] : settings)
        {
            out.clear();
            TamberonUtilities::mixTamberonBuffers (&out, stemPointers, &mixScratch, 0, length, focus, fine, false);
            const auto score = DrumKitRender::score (out.getReadPointer (0), images, mic.ownSource, length);
            const auto label = juce::String::formatted ("f%.0f fine%.2f", focus, fine);
            std::printf ("%-10s %-12s %8.2f %8.2f\n", mic.name.toRawUTF8(), label.toRawUTF8(), score.sir, score.sdr);
        }
    }

    return 0;
}
