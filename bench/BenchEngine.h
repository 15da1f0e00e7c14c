// The engine without a window that the analysis benchmarks import into and analyse with.
#pragma once

#include "Model/Group.h"
#include "Jobs/GroupTBGWriter.h"
#include "Util/TamberonMessageBox.h"
#include "Analysis/TamberonProcess.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonRandomNames.h"
#include "Model/Track.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace BenchEngine
{
    // Every failure path goes through here, so the message lands on stderr with the tool's prefix.
    // The 1 it returns can be handed straight back as the exit status, as in "return fail (...)".
    inline int fail (const std::string& message)
    {
        std::fprintf (stderr, "tamberon-bench: %s\n", message.c_str());
        return 1;
    }

    inline double peakResidentMegabytes()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        // ru_maxrss is the peak since the process started, not the current size, so the value only
        // grows over a run; 524288 kilobytes give 512.0.
        return static_cast<double> (usage.ru_maxrss) / 1024.0;   // kilobytes on Linux
    }

    /** A scratch folder of its own for the run (new groups and analysis outputs go there), removed
        when the run ends. */
    struct TemporaryScratch
    {
        TemporaryScratch()
        {
            // A random name of 12 characters keeps runs made at the same time apart in the shared
            // temporary folder.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tamberon-bench-" + TamberonRandomNames::getRandomFilename (12));
            folder.createDirectory();
            // The variable is set in the constructor, so only code that reads it afterwards sees
            // the scratch folder; the callers make the scratch before the engine and its group for
            // that reason.
            setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~TemporaryScratch()   { folder.deleteRecursively(); }

        juce::File folder;
    };

    /** The engine's parts without a window: a message manager for the broadcasters, a read-ahead
        thread and a transport that the group is built with. */
    struct Engine
    {
        // Without a window nothing else makes the message thread, and the broadcasters need one
        // before the group is built.
        Engine()    { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
        // The group goes first, while the message manager and the objects deleted at shutdown
        // still exist; only then are those torn down.
        ~Engine()   { group.reset(); juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }

        juce::TimeSliceThread readAhead { "playbackReadAheadThreadName" };
        juce::AudioTransportSource transport;
        // Declared after the read-ahead thread and the transport, so those are built before the
        // group that is made with them, and they outlive it.
        std::unique_ptr<Group> group;
    };

    inline bool importFile (Group& group, const juce::String& path, DrumType type, std::string& error)
    {
        // A throwaway track on channel 1 is made only to learn how many channels the source has;
        // it never joins the group.
        auto* probe = new Track (path, 1, true);
        const int channels = probe->getSourceChannels();
        delete probe;

        // Zero or a negative count means the source could not be read at all.
        if (channels <= 0)
        {
            error = "cannot read " + path.toStdString();
            return false;
        }

        // At most two channels are imported: a mono file gives one track, and a file with two or
        // more channels gives channels 1 and 2, so a six-channel file still gives two.
        for (int channel = 1; channel <= juce::jmin (2, channels); ++channel)
        {
            auto* track = new Track (path, channel, true);

            if (! group.addTrack (track, type, TamberonDictionary::guessMicTypeFromFilename (path)))
            {
                // The refused track was never added, so it is deleted here; tracks added on
                // earlier passes are left in the group.
                delete track;
                error = "the group holds the most tracks it can";
                return false;
            }

            GroupTBGWriter writer (&group, track, true);
            // The writer runs on this thread with no job context, so the import is finished when
            // run returns; whether it worked is read from the track afterwards.
            writer.run (TamberonJobContext::none());

            if (! track->isLoaded())
            {
                error = "cannot import " + path.toStdString();
                return false;
            }
        }

        return true;
    }

    inline void printWarnings()
    {
        // Every message type is visited by its number, from 0 up to numMessageTypes, and only
        // those holding text are printed.
        for (int kind = 0; kind < TamberonMessageBox::numMessageTypes; ++kind)
        {
            const auto type = static_cast<TamberonMessageBox::MessageType> (kind);
            const auto texts = TamberonMessageBox::getMessage (type);

            if (texts.isNotEmpty())
                std::fprintf (stderr, "warning: %s\n%s", TamberonMessageBox::getMessageTypeDescription (type).toRawUTF8(),
                              texts.toRawUTF8());
        }
        // Clearing afterwards means a later call prints only warnings registered since this one.
        TamberonMessageBox::clearMessages();
    }

    /** Sorts and analyses the engine's group, printing the stage lines unless quiet. */
    inline int analyse (Engine& engine, bool quiet = false)
    {
        auto& group = *engine.group;
        // Warnings left by the import are printed before the analysis adds its own.
        printWarnings();
        group.sortTracks();

        const auto required = TamberonProcess::getRequiredBytes (group);
        // Zero marks a sample rate the analysis cannot take, so the group is refused before any
        // work starts.
        if (required == 0)
            return fail ("the group's sample rate cannot be analysed");

        TamberonProcess process (&group);
        const auto start = juce::Time::getHighResolutionTicks();
        {
            // Quiet: the resource reader's lines on standard output go nowhere.
            std::fflush (stdout);
            // Buffered output is flushed before standard output is pointed at /dev/null, so lines
            // already printed still reach the terminal.
            const int savedOutput = quiet ? dup (STDOUT_FILENO) : -1;
            const int nowhere = quiet ? open ("/dev/null", O_WRONLY) : -1;
            // Output is redirected only if both descriptors opened; otherwise the run prints as
            // usual, and each descriptor that did open is still closed below.
            if (savedOutput >= 0 && nowhere >= 0)
                dup2 (nowhere, STDOUT_FILENO);

            process.run (TamberonJobContext::none());

            // Flushing before restoring sends whatever the run buffered to /dev/null rather than
            // to the restored output.
            std::fflush (stdout);
            if (savedOutput >= 0 && nowhere >= 0)
                dup2 (savedOutput, STDOUT_FILENO);
            if (savedOutput >= 0)
                close (savedOutput);
            if (nowhere >= 0)
                close (nowhere);
        }
        const double total = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

        // A cancelled run counts as a failure too, with whatever reason the process gives.
        if (process.hasFailed() || process.wasCancelled())
            return fail ("the analysis failed: " + process.getFailureReason().toStdString());

        if (quiet)
            return 0;

        const auto& times = process.getStageTimes();
        std::printf ("tracks %d\n", group.getNumberOfViewableTracks());
        // Samples over the rate: 7938000 samples at 44100 Hz give 180.000.
        std::printf ("audio_seconds %.3f\n", static_cast<double> (group.getLengthInSamples()) / group.getSampleRate());
        std::printf ("stage resources %.4f\n", times.resources);
        std::printf ("stage pass1 %.4f\n", times.pass1);
        std::printf ("stage factorisation %.4f\n", times.factorisation);
        std::printf ("stage pass2 %.4f\n", times.pass2);
        std::printf ("stage writing %.4f\n", times.writing);
        std::printf ("stage total %.4f\n", total);
        // Milliseconds per factorisation iteration: 2.5 seconds over 500 iterations give 5.000,
        // and no iterations give 0 rather than a division by zero.
        std::printf ("iteration_ms %.3f\n", times.iterations > 0 ? 1000.0 * times.factorisation / times.iterations : 0.0);
        std::printf ("peak_rss_mb %.1f\n", peakResidentMegabytes());
        // Bytes to mebibytes: 268435456 bytes give 256.0.
        std::printf ("required_mb %.1f\n", static_cast<double> (required) / (1024.0 * 1024.0));
        return 0;
    }
}
