// tamberon-bench quality [--seconds S] [--kits NAME,...] [--bleed natural,strong,table]
//                        [--resources FOLDER] [--seed N]
//     Renders a drum groove from several sampled kits (the GMRockKit of Debian's hydrogen-data
//     package and the acoustic kits of hydrogen-drumkits that are installed, see
//     tools/install-bench-kits.sh) into close-mic and overhead tracks with known bleed, at each
//     bleed level: "natural" (the close microphones' bleed averages -25 dB), "strong" (-10 dB) and
//     "table" (the fixed gains of the renderer). Each recording is imported from WAV files, sorted and
//     analysed; the bench prints, per kit and bleed level, the SIR and SDR of every close-mic track's
//     input and of focus 2 to 5 at fine 0, with a summary line, and then the averages over the kits
//     and the goals' figures.
//
//     --resources points the analysis at another bundle folder (one that holds Resources/ as the
//     resource generator writes it), to compare analysis data.
#include "BenchAnalyse.h"
#include "BenchEngine.h"

#include "DrumKitRender.h"
#include "Model/TamberonFormatReader.h"
#include "Util/TamberonPaths.h"
#include "Drums/TamberonMixingLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace BenchEngine;

namespace
{
    // Each entry pairs a name accepted by --bleed with the average close-mic bleed passed to
    // DrumKitRender::render.
    struct BleedLevel
    {
        const char* name;
        // Empty only for "table", where render gets std::nullopt in place of a target level.
        std::optional<float> averageDb;
    };

    // This array does not set the run order; runQuality follows the order of options.bleeds and
    // finds the entry by name here.
    const BleedLevel bleedLevels[] = { { "natural", -25.0f }, { "strong", -10.0f }, { "table", std::nullopt } };

    constexpr int numFocusSettings = 4;
    // printSummary and printGoals read focus 4 as index 2 of this array, so adding or reordering a
    // setting changes those figures.
    constexpr float focusSettings[numFocusSettings] = { 2.0f, 3.0f, 4.0f, 5.0f };

    /** SIR and SDR of one close track: the input, then each focus setting at fine 0. */
    struct TrackResult
    {
        juce::String name;
        DrumType type = DrumType::other;
        // focus[s] holds the score of the mix at focusSettings[s], so the two arrays share their
        // indexing.
        DrumKitRender::Score input, focus[numFocusSettings];
    };

    using Table = std::vector<TrackResult>;

    // An empty kits list means every kit, and table bleed only runs when --bleed names it.
    struct Options
    {
        // parseOptions accepts only 5 to 600 seconds.
        double seconds = 45.0;
        juce::uint32 seed = 1;
        juce::StringArray kits, bleeds { "natural", "strong" };
        // A default-constructed File means no --resources was given.
        juce::File resources;
    };

    // Options always come in name/value pairs, so a trailing name is an error. For example,
    // {"--seed", "7", "--kits"} reads seed 7 and then fails with "missing value after --kits".
    bool parseOptions (const std::vector<std::string>& args, Options& options, std::string& error)
    {
        for (size_t i = 0; i < args.size(); ++i)
        {
            const juce::String name (args[i]);

            if (i + 1 >= args.size())
            {
                error = "missing value after " + args[i];
                return false;
            }

            // The pre-increment consumes the value, so the loop's own ++i moves to the next option
            // name.
            const juce::String value (args[++i]);

            if (name == "--seconds")
                options.seconds = value.getDoubleValue();
            else if (name == "--seed")
                options.seed = static_cast<juce::uint32> (value.getLargeIntValue());
            else if (name == "--kits")
                options.kits = juce::StringArray::fromTokens (value, ",", "");
            else if (name == "--bleed")
                options.bleeds = juce::StringArray::fromTokens (value, ",", "");
            else if (name == "--resources")
                options.resources = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else
            {
                // args[i - 1] is the name, because i already points at its value.
                error = "unknown option " + args[i - 1];
                return false;
            }
        }

        // Written negated so that a NaN from the text also fails; getDoubleValue gives 0 for
        // non-numbers, which fails as well.
        if (! (options.seconds >= 5.0 && options.seconds <= 600.0))
        {
            error = "--seconds must be from 5 to 600";
            return false;
        }

        // Every bleed name must match an entry in bleedLevels, because runQuality dereferences its
        // find_if result without checking it.
        for (auto& b : options.bleeds)
            if (std::none_of (std::begin (bleedLevels), std::end (bleedLevels), [&] (auto& l) { return b == l.name; }))
            {
                error = "unknown bleed level " + b.toStdString() + " (natural, strong, table)";
                return false;
            }

        // The folder must hold Resources/ directly, as the resource generator lays it out.
        if (options.resources != juce::File() && ! options.resources.getChildFile ("Resources").isDirectory())
        {
            error = "no Resources folder in " + options.resources.getFullPathName().toStdString();
            return false;
        }

        return true;
    }

    /** The kits to render: the GMRockKit and every listed hydrogen-drumkits kit that is installed. */
    bool loadKits (const Options& options, std::vector<DrumKitRender::Kit>& kits, std::string& error)
    {
        // Kits are matched by the hydrogen-drumkits folder name or by "GMRockKit".
        auto wanted = [&] (const juce::String& name) { return options.kits.isEmpty() || options.kits.contains (name); };
        juce::String message;

        // A missing GMRockKit is fatal when wanted, whereas a missing hydrogen-drumkits kit is
        // only reported and skipped.
        if (wanted ("GMRockKit"))
        {
            const auto folder = DrumKitRender::findKitFolder();
            if (folder == juce::File())
            {
                error = "the GMRockKit of Debian's hydrogen-data package is not installed";
                return false;
            }

            // The kit is created first and loadKit fills it in place, so the vector's last element
            // is the kit being loaded.
            kits.emplace_back();
            if (! DrumKitRender::loadKit (folder, kits.back(), message))
            {
                error = message.toStdString();
                return false;
            }
        }

        for (auto& description : DrumKitRender::hydrogenKits())
        {
            const auto folder = DrumKitRender::kitsFolder().getChildFile (description.folder);

            if (! wanted (description.folder))
                continue;

            if (! folder.getChildFile ("drumkit.xml").existsAsFile())
            {
                std::fprintf (stderr, "tamberon-bench: %s is not installed (tools/install-bench-kits.sh), left out\n",
                              description.folder);
                continue;
            }

            kits.emplace_back();
            if (! DrumKitRender::loadHydrogenKit (folder, description, kits.back(), message))
            {
                error = message.toStdString();
                return false;
            }
        }

        // For example, --kits naming only uninstalled kits ends here.
        if (kits.empty())
        {
            error = "no kit to render";
            return false;
        }

        return true;
    }

    /** Renders one kit at one bleed level, imports and analyses it, and scores every close track. */
    int measure (Engine& engine, const juce::File& scratch, const DrumKitRender::Kit& kit, const BleedLevel& bleed,
                 const Options& options, Table& table)
    {
        // Render, write, import and analyse run in that order, and any failure returns at once
        // with fail's result.
        DrumKitRender::Recording recording;
        juce::String error;

        if (! DrumKitRender::render (kit, options.seconds, options.seed, bleed.averageDb, recording, error))
            return fail (error.toStdString());

        // Imported from files, as a user would.
        const auto folder = scratch.getChildFile ("input-" + TamberonRandomNames::getRandomFilename (8));
        // files[m] corresponds to recording.microphones[m]; the size check below guards that
        // pairing.
        const auto files = DrumKitRender::writeMicrophones (recording, folder);
        if (files.size() != static_cast<int> (recording.microphones.size()))
            return fail ("cannot write the rendered tracks");

        // This replaces the engine's previous group, so each kit and bleed level starts from an
        // empty group that shares the engine's read-ahead thread and transport.
        engine.group = std::make_unique<Group> (juce::String(), engine.readAhead, engine.transport);
        for (int m = 0; m < files.size(); ++m)
        {
            std::string importError;
            if (! importFile (*engine.group, files[m].getFullPathName(), recording.microphones[static_cast<size_t> (m)].drumType, importError))
                return fail (importError);
        }

        // The analysis writes the group file that the reader opens below.
        if (const int result = analyse (engine, true); result != 0)
            return result;

        auto& group = *engine.group;
        const auto length = group.getLengthInSamples();
        TamberonFormatReader reader (new juce::FileInputStream (juce::File (group.getFilename())));
        if (! reader.isHeaderOK())
            return fail ("cannot read the analysed group file");

        // All seven channels of a track are read from sample 0 through the group's length; channel
        // 6 is scored as the input.
        juce::AudioSampleBuffer channelBuffers (7, static_cast<int> (length));
        juce::AudioSampleBuffer out (1, static_cast<int> (length)), mixScratch (1, static_cast<int> (length));
        // The stems refer to channelBuffers' memory, so they need no copy and see each new track's
        // samples after readSamples.
        juce::AudioSampleBuffer stems[7];
        juce::AudioSampleBuffer* stemPointers[7];

        // In microphone order, whatever order the sort left the tracks in.
        for (int m = 0; m < files.size(); ++m)
        {
            const auto& mic = recording.microphones[static_cast<size_t> (m)];
            int index = -1;
            // Tracks are matched by file path, and only a processed track counts; if several
            // match, the last one wins.
            for (int i = 0; i < group.getNumberOfTracks(); ++i)
                if (juce::File (group.getTrackAtIndex (i)->getFilename()) == files[m] && group.getTrackAtIndex (i)->isProcessed())
                    index = i;

            // Microphones with no matching processed track or no own source (ownSource < 0) get no
            // row, so the table can be shorter than the microphone list.
            if (index < 0 || mic.ownSource < 0)
                continue;

            const auto& images = recording.images[static_cast<size_t> (m)];
            reader.selectTrack (index);
            reader.readSamples (channelBuffers.getArrayOfWritePointers(), 7, 0, 0, length);

            for (int c = 0; c < 7; ++c)
            {
                float* data = channelBuffers.getWritePointer (c);
                stems[c].setDataToReferTo (&data, 1, static_cast<int> (length));
                stemPointers[c] = &stems[c];
            }

            TrackResult row;
            row.name = mic.name;
            row.type = mic.drumType;
            // Both the input and the mixes are scored against the same images and ownSource, so
            // their SIR and SDR compare directly.
            row.input = DrumKitRender::score (channelBuffers.getReadPointer (6), images, mic.ownSource, length);

            for (int s = 0; s < numFocusSettings; ++s)
            {
                // Clearing makes each focus setting's mix start from silence rather than from the
                // previous setting's output.
                out.clear();
                // Every focus setting is scored at fine 0.0f.
                TamberonMixingLaw::mixTamberonBuffers (&out, stemPointers, &mixScratch, 0, length, focusSettings[s], 0.0f, false);
                row.focus[s] = DrumKitRender::score (out.getReadPointer (0), images, mic.ownSource, length);
            }

            table.push_back (row);
        }

        // Dropping the group and the input folder here keeps the scratch folder from growing over
        // the kits and bleed levels.
        engine.group.reset();
        folder.deleteRecursively();
        return 0;
    }

    // Each row prints the input's SIR and SDR followed by one pair per focus setting, matching the
    // two header lines.
    void printTable (const juce::String& title, const Table& table)
    {
        std::printf ("\n%s\n%-10s %13s", title.toRawUTF8(), "track", "input");
        for (auto focus : focusSettings)
            std::printf (" %13s", juce::String::formatted ("focus %.0f", focus).toRawUTF8());
        std::printf ("\n%-10s", "");
        // The loop runs numFocusSettings + 1 times, one SIR/SDR label pair for the input and one
        // for each focus setting.
        for (int s = 0; s <= numFocusSettings; ++s)
            std::printf (" %6s %6s", "SIR", "SDR");
        std::printf ("\n");

        for (auto& row : table)
        {
            std::printf ("%-10s %6.1f %6.1f", row.name.toRawUTF8(), row.input.sir, row.input.sdr);
            for (auto& score : row.focus)
                std::printf (" %6.1f %6.1f", score.sir, score.sdr);
            std::printf ("\n");
        }
    }

    /** The focus-4 figures and the worst SIR change over focus 2 to 5, as one line. */
    void printSummary (const juce::String& label, const Table& table)
    {
        // Index 2 of focusSettings is focus 4.
        const int f4 = 2;
        // The 1.0e9 starting values make the first row set both worst figures; for an empty table
        // they stay 1.0e9 with empty track names, and both means print as 0.
        double sirGain = 0.0, sdrChange = 0.0, worstSdr = 1.0e9, worstSir = 1.0e9;
        juce::String worstSdrTrack, worstSirTrack;

        for (auto& row : table)
        {
            // Each difference is divided by the row count as it is summed, so for example gains of
            // 4 and 8 dB over two rows give 2 + 4 = 6 dB.
            sirGain += (row.focus[f4].sir - row.input.sir) / static_cast<double> (table.size());
            sdrChange += (row.focus[f4].sdr - row.input.sdr) / static_cast<double> (table.size());

            if (row.focus[f4].sdr - row.input.sdr < worstSdr)
            {
                worstSdr = row.focus[f4].sdr - row.input.sdr;
                worstSdrTrack = row.name;
            }

            // The worst SIR change considers all four focus settings, not only focus 4.
            for (auto& score : row.focus)
                if (score.sir - row.input.sir < worstSir)
                {
                    worstSir = score.sir - row.input.sir;
                    worstSirTrack = row.name;
                }
        }

        std::printf ("summary %s: focus 4 SIR gain mean %+.1f dB, SDR change mean %+.1f dB, worst %+.1f dB (%s); "
                     "worst SIR change at focus 2-5 %+.1f dB (%s)\n",
                     label.toRawUTF8(), sirGain, sdrChange, worstSdr, worstSdrTrack.toRawUTF8(), worstSir,
                     worstSirTrack.toRawUTF8());
    }

    /** The element-wise mean of tables of the same tracks (in dB). */
    Table averageOf (const std::vector<const Table*>& tables)
    {
        // Names and types are copied from the first table, and every score is then overwritten;
        // rows are paired by index, so each table needs the same tracks in the same order.
        Table mean = *tables.front();
        const double n = static_cast<double> (tables.size());

        for (size_t r = 0; r < mean.size(); ++r)
        {
            // Each term is pre-divided by n, so for example SIRs of 10 and 14 dB over two kits
            // give 5 + 7 = 12 dB.
            auto add = [n] (DrumKitRender::Score& sum, const DrumKitRender::Score& s, bool first)
            {
                // The first table's values are cleared before its own term is added, so the copied
                // scores are not counted twice.
                if (first)
                    sum = {};
                sum.sir += s.sir / n;
                sum.sdr += s.sdr / n;
            };

            for (size_t t = 0; t < tables.size(); ++t)
            {
                const auto& row = (*tables[t])[r];
                add (mean[r].input, row.input, t == 0);
                for (int s = 0; s < numFocusSettings; ++s)
                    add (mean[r].focus[s], row.focus[s], t == 0);
            }
        }

        return mean;
    }

    bool isTom (DrumType type)
    {
        return type == DrumType::tomHigh || type == DrumType::tomLow || type == DrumType::tomFloor;
    }

    /** The goals on the averages: at focus 4, SDR at natural bleed at most 3 dB below the input's; SIR gain
        at strong bleed of 10 dB (kick, snare, hi-hat) or 6 dB (toms); no SIR loss at focus 2 to 5. */
    void printGoals (const std::map<juce::String, Table>& averages)
    {
        std::printf ("\ngoals (averages over the kits)\n");
        int met = 0, total = 0;

        // A goal is met when its value is at or above the limit, so all three kinds of goal are
        // written as lower bounds.
        auto line = [&] (const juce::String& what, double value, double limit)
        {
            const bool ok = value >= limit;
            met += ok ? 1 : 0;
            ++total;
            std::printf ("  %-48s %+7.1f dB (goal >= %+.0f) %s\n", what.toRawUTF8(), value, limit, ok ? "met" : "MISSED");
        };

        // The natural and strong goals appear only when that bleed level was run.
        if (auto natural = averages.find ("natural"); natural != averages.end())
            for (auto& row : natural->second)
                line ("natural, focus 4 SDR change, " + row.name, row.focus[2].sdr - row.input.sdr, -3.0);

        if (auto strong = averages.find ("strong"); strong != averages.end())
            for (auto& row : strong->second)
                line ("strong, focus 4 SIR gain, " + row.name, row.focus[2].sir - row.input.sir, isTom (row.type) ? 6.0 : 10.0);

        // The no-loss goal is checked for every bleed level that was run, table included.
        for (auto& [bleed, table] : averages)
            for (auto& row : table)
            {
                double worst = 1.0e9;
                for (auto& score : row.focus)
                    worst = std::min (worst, score.sir - row.input.sir);
                line (bleed + ", worst SIR change at focus 2-5, " + row.name, worst, 0.0);
            }

        std::printf ("goals met %d of %d\n", met, total);
    }
}

int runQuality (const std::vector<std::string>& args)
{
    Options options;
    std::string error;

    if (! parseOptions (args, options, error))
        return fail (error + "\nusage: tamberon-bench quality [--seconds S] [--kits NAME,...] "
                             "[--bleed natural,strong,table] [--resources FOLDER] [--seed N]");

    // The override is set before any kit loads or analysis runs, so every measurement uses the
    // given bundle's Resources.
    if (options.resources != juce::File())
        TamberonPaths::setBundleContentsFolderOverride (options.resources);

    std::vector<DrumKitRender::Kit> kits;
    if (! loadKits (options, kits, error))
        return fail (error);

    TemporaryScratch scratch;
    Engine engine;
    // Keyed by bleed name, holding one table per kit in the order of the kits vector.
    std::map<juce::String, std::vector<Table>> tables;   // per bleed level, one per kit

    for (auto& bleedName : options.bleeds)
    {
        // The match always exists, because parseOptions rejected unknown bleed names.
        const auto& bleed = *std::find_if (std::begin (bleedLevels), std::end (bleedLevels),
                                           [&] (auto& l) { return bleedName == l.name; });

        for (auto& kit : kits)
        {
            Table table;
            // Any failed kit or bleed level ends the whole run and skips the averages and goals.
            if (const int result = measure (engine, scratch.folder, kit, bleed, options, table); result != 0)
                return result;

            const auto label = kit.name + ", " + bleed.name + " bleed";
            printTable (label + juce::String::formatted (" (%.0f s at %.0f Hz)", options.seconds, kit.sampleRate), table);
            printSummary (label, table);
            // Flushing shows each kit's results before the next, longer render begins.
            std::fflush (stdout);
            // The table is moved in only after it has been printed.
            tables[bleed.name].push_back (std::move (table));
        }
    }

    std::map<juce::String, Table> averages;

    // std::map orders the bleed levels by name (natural, strong, table), not in the order given to
    // --bleed.
    for (auto& [bleed, list] : tables)
    {
        std::vector<const Table*> pointers;
        for (auto& t : list)
            pointers.push_back (&t);

        // The averages are stored by bleed name for printGoals, which looks up "natural" and
        // "strong".
        averages[bleed] = averageOf (pointers);
        const auto label = "average over " + juce::String (static_cast<int> (list.size())) + " kits, " + bleed + " bleed";
        printTable (label, averages[bleed]);
        printSummary (label, averages[bleed]);
    }

    printGoals (averages);
    return 0;
}
