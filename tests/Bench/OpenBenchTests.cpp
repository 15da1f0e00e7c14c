// `tamberon-bench open FILE` run as a process on group files written by the engine's own writers and
// on damaged ones: the verdict, the reason and the track counts it prints (its timings are measured,
// not checked).
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "TempFolder.h"

#include <functional>
#include <map>

#ifndef TAMBERON_BENCH_PROGRAM
 #error "TAMBERON_BENCH_PROGRAM must name the tamberon-bench program"
#endif

namespace
{
    using Lines = std::map<juce::String, juce::String>;

    /** Runs the bench's open subcommand on path; its "key value" lines by key. */
    Lines runOpen (const juce::File& path, int& exitCode)
    {
        // Runs the bench as a separate process, so a crash or a wrong exit code in it shows up
        // here as a failed expectation rather than ending the test.
        juce::ChildProcess process;
        // Set before the start so that a process that never starts leaves -1, which the caller's
        // check for exit code 0 then rejects.
        exitCode = -1;

        // On a failed start the map comes back empty, and every later lookup in it gives an empty
        // string, so each expectation on the verdict and the counts fails.
        if (! process.start (juce::StringArray { TAMBERON_BENCH_PROGRAM, "open", path.getFullPathName() },
                             juce::ChildProcess::wantStdOut))
            return {};

        // Output is read to its end first, so the wait that follows mostly collects the exit code;
        // the wait stops after 60 seconds.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        exitCode = (int) process.getExitCode();

        Lines lines;

        // Splits each non-empty line at its first space, so "reason not a group file: too short"
        // becomes key "reason" with the rest as its value; a repeated key keeps its last value.
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.isNotEmpty())
                lines[line.upToFirstOccurrenceOf (" ", false, false)] = line.fromFirstOccurrenceOf (" ", false, false);

        return lines;
    }

    /** A group file with a processed and an unprocessed track, written as the import and the save write
        one, copied to dest. */
    void writeGroupFile (const juce::File& dest)
    {
        // Two tracks: a processed one with a distinct noise seed for the original and for each
        // stem, and an unprocessed one, so the bench has both kinds to count.
        fixture::GroupFixture g;

        fixture::TrackSpec snare;
        snare.sourcePath = "/rec/Snare.wav";
        snare.processed = true;
        snare.original = fixture::noise (40000, 0.5f, 1);
        for (size_t s = 0; s < snare.stems.size(); ++s)
            snare.stems[s] = fixture::noise (40000, 0.1f, 2 + (int) s);
        g.addTrack (snare);

        fixture::TrackSpec room;
        room.sourcePath = "/rec/Room.wav";
        room.original = fixture::noise (40000, 0.5f, 9);
        g.addTrack (room);

        // These assertions return from this void helper on failure; the test then stops on its own
        // check that the good file exists.
        ASSERT_TRUE (g.writeTail());
        ASSERT_TRUE (juce::File (g.file()).copyFileTo (dest));
    }

    // One damaged or intact input, with the verdict, the reason prefix and the two track counts
    // the bench must print for it.
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& folder, const juce::File& good)> make;
        const char* verdict;
        const char* reason;   // the reason, or its start; nullptr when opened
        int tracks;
        int loadedTracks;
    };

    /** A copy of good named name, changed by edit. */
    juce::File changedCopy (const juce::File& folder, const juce::File& good, const char* name,
                            const std::function<void (juce::MemoryBlock&)>& edit)
    {
        // Each damaged case gets its own file, so the shared good file stays as it was for the
        // cases after it.
        const auto file = folder.getChildFile (name);
        juce::MemoryBlock data;
        good.loadFileAsData (data);
        edit (data);
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    /** The byte offset of record r of the two records in a group file's tail. */
    size_t recordAt (const juce::MemoryBlock& data, int r)
    {
        // Assumes exactly two 144-byte records followed by 24 bytes at the end; for a 1000-byte
        // file, record 0 starts at 688 and record 1 at 832.
        return data.getSize() - 24 - (size_t) (144 * (2 - r));
    }
}

TEST (OpenBench, PrintsTheVerdictAndTheTrackCounts)
{
    TestSupport::TempFolder temp ("open-bench");
    const auto good = temp.file ("Kit.tbg");
    writeGroupFile (good);
    ASSERT_TRUE (good.existsAsFile());

    // The damaged cases change single bytes at fixed offsets from recordAt, so each one holds only
    // for the two-track file that writeGroupFile makes.
    const Case cases[] = {
        { "a group file of two tracks", [] (auto&, auto& g) { return g; }, "opened", nullptr, 2, 2 },
        { "an empty file (an empty group)",
          [] (auto& folder, auto&) { auto f = folder.getChildFile ("Empty.tbg"); f.create(); return f; },
          "opened", nullptr, 0, 0 },
        { "a record's checksummed bytes changed",
          [] (auto& folder, auto& g) { return changedCopy (folder, g, "Checksum.tbg", [] (auto& d) { d[recordAt (d, 1) + 140] ^= 0x55; }); },
          "refused", "not a group file: the records do not match their checksum", 0, 0 },
        { "a record's length beyond the file (a field the checksum does not cover)",
          [] (auto& folder, auto& g) { return changedCopy (folder, g, "Length.tbg", [] (auto& d) { d[recordAt (d, 0) + 48 + 6] = 0x7f; }); },
          "refused", "not a group file: a record's block lies outside the file", 0, 0 },
        { "the group file cut in half",
          [] (auto& folder, auto& g) { return changedCopy (folder, g, "Half.tbg", [] (auto& d) { d.setSize (d.getSize() / 2); }); },
          "refused", "not a group file: ", 0, 0 },
        { "a few bytes",
          [] (auto& folder, auto&) { auto f = folder.getChildFile ("Short.tbg"); f.replaceWithText ("tbg"); return f; },
          "refused", "not a group file: too short for a tail", 0, 0 },
        { "a text file",
          [] (auto& folder, auto&) { auto f = folder.getChildFile ("Notes.tbg"); f.replaceWithText (juce::String::repeatedString ("not a group\n", 500)); return f; },
          "refused", "not a group file: its last bytes hold no version of the format", 0, 0 },
        { "a folder", [] (auto& folder, auto&) { auto f = folder.getChildFile ("Folder.tbg"); f.createDirectory(); return f; },
          "refused", "not a regular file", 0, 0 },
        { "a path that names nothing", [] (auto& folder, auto&) { return folder.getChildFile ("Missing.tbg"); },
          "refused", "no such file", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int exitCode = -1;
        auto lines = runOpen (c.make (temp.folder, good), exitCode);

        // Refused files also exit with 0: the verdict travels in the output, not in the exit code.
        EXPECT_EQ (exitCode, 0);
        EXPECT_EQ (lines["verdict"], c.verdict);

        // A null reason means an opened file, and then no reason line may be printed at all.
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (lines["reason"].startsWith (c.reason)) << lines["reason"];
            // Rejects a reason that ends in a bare colon; the cut-in-half case checks only a
            // prefix, and this line still requires some detail after it.
            EXPECT_FALSE (lines["reason"].trim().endsWithChar (':')) << "a reason without its detail";
        }
        else
            EXPECT_EQ (lines.count ("reason"), 0u);

        // Counts are compared as decimal strings, so a missing line, read back as an empty string,
        // fails.
        EXPECT_EQ (lines["tracks"], juce::String (c.tracks));
        EXPECT_EQ (lines["loaded_tracks"], juce::String (c.loadedTracks));

        // Timings vary between runs, so only their presence and a plain form of digits and dots
        // are checked; a sign or an exponent fails.
        for (const char* figure : { "open_seconds", "peak_rss_mb" })
        {
            ASSERT_EQ (lines.count (figure), 1u) << figure;
            EXPECT_TRUE (lines[figure].containsOnly ("0123456789.")) << figure << " " << lines[figure];
        }
    }

    // The intact case opens the good file itself, so this checks that the bench leaves its input
    // in place.
    EXPECT_TRUE (good.existsAsFile()) << "opening must not change or remove the file";
}

TEST (OpenBench, RefusesWrongArguments)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { TAMBERON_BENCH_PROGRAM, "open" }, juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    // The exit code is unsigned, hence the comparison with 0u.
    EXPECT_NE (process.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("usage: tamberon-bench open FILE")) << output;
}
