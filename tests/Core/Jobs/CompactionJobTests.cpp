// Putting a compacted copy of a group in place of its file: checked before it replaces anything,
// cancellable, and never leaving the file half-written.
#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "GroupFileFixture.h"
#include "Jobs/CompactionJob.h"
#include "Model/TamberonFormatReader.h"

namespace
{
    using fixture::GroupFixture;
    using fixture::TrackSpec;

    // Both the noise and the focus follow the seed, so two calls with the same path and seed give
    // the same track. The compacted copy relies on this: it is built with seeds 1 and 3 so that it
    // matches the original's a and c.
    TrackSpec trackSpec (const juce::String& path, int seed)
    {
        TrackSpec spec;
        spec.sourcePath = path;
        spec.original = fixture::noise (30000, 0.5f, seed);
        spec.focus = 1.0f + (float) seed;
        return spec;
    }

    /** A group of three tracks, the second deleted, and a compacted copy holding the first and third
        as compaction writes them. */
    struct CompactionSetup
    {
        CompactionSetup (const juce::File& folder)
        {
            // The middle track is marked deleted before the tail is written. The original's file
            // therefore still holds b's blocks, while the compacted copy below holds only a and c.
            original.addTrack (trackSpec ("/rec/a.wav", 1));
            original.addTrack (trackSpec ("/rec/b.wav", 2));
            original.addTrack (trackSpec ("/rec/c.wav", 3));
            original.track (1).setDeleted (true);
            EXPECT_TRUE (original.writeTail());

            // The group's file is the user's.
            target = folder.getChildFile ("Take.tbg");
            // The fixture's file is copied to Take.tbg in the given folder and the group is
            // pointed at that copy. Every check then compares this target with its own bytes from
            // before the job.
            EXPECT_TRUE (juce::File (original.file()).copyFileTo (target));
            original.group->setFilename (target.getFullPathName());

            // These are the same paths and seeds as the original's tracks 0 and 2, so the copy
            // differs from the original only by the deleted track's absence.
            compacted.addTrack (trackSpec ("/rec/a.wav", 1));
            compacted.addTrack (trackSpec ("/rec/c.wav", 3));
            EXPECT_TRUE (compacted.writeTail());
        }

        juce::File compactedFile() const   { return juce::File (compacted.file()); }

        GroupFixture original, compacted;
        juce::File target;
    };

    juce::MemoryBlock bytesOf (const juce::File& file)   { return fixture::readAll (file); }
}

TEST (CompactionJob, PutsACheckedCopyInPlaceOfTheFile)
{
    const TestSupport::TempFolder folder ("compaction");
    CompactionSetup setup (folder.folder);

    juce::Array<double> progress;
    TamberonJobContext context;
    context.progress = [&progress] (double p) { progress.add (p); };

    // No shouldExit is set, so only the job's check of the copy could stop it. Success must leave
    // the target byte-equal to the compacted file and end the progress at exactly 1.0.
    CompactionJob job (setup.original.group.get(), setup.compactedFile(), setup.target);
    job.run (context);

    EXPECT_EQ (job.getResult(), SafeFileTransfer::Result::done);
    EXPECT_TRUE (job.getProblem().isEmpty());
    EXPECT_EQ (bytesOf (setup.target), bytesOf (setup.compactedFile()));
    ASSERT_FALSE (progress.isEmpty());
    EXPECT_DOUBLE_EQ (progress.getLast(), 1.0);
    // Only the target is left in the folder, so the job leaves nothing beside it.
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST (CompactionJob, ACopyThatFailsItsCheckIsCutShortOrIsCancelledLeavesTheFileAsItWas)
{
    const TestSupport::TempFolder folder ("compaction");

    // The byte changed sits 4 * 1234 + 1 = 4937 bytes past the start of the second record's data.
    // The copy then differs from the group's file in that one audio byte, and its records stay
    // unchanged.
    const auto sampleByteOfTheSecondTrack = [] (CompactionSetup& s)
    {
        // One audio byte of the copy's second block differs from the group's own file.
        TamberonFormatReader reader (s.compactedFile().createInputStream().release());
        ASSERT_TRUE (reader.isHeaderOK());
        // setPosition moves the write point, so the single byte replaces one already in the file
        // and is not appended.
        juce::FileOutputStream out (s.compactedFile());
        ASSERT_TRUE (out.setPosition (reader.getRecord (1).dataOffset + 4 * 1234 + 1));
        out.writeByte (0x5a);
    };

    // The audio stays equal and only the second record's knobs change, once the tail is rewritten.
    const auto aRecordWithOtherKnobs = [] (CompactionSetup& s)
    {
        // The copy's second record is the third track with knobs the group does not have.
        s.compacted.track (1).setKnobs (7.5f, 0.25f, false);
        ASSERT_TRUE (s.compacted.writeTail());
    };

    // The compacted file is replaced by a one-track group file, so the copy is well formed but
    // lacks c.
    const auto aMissingTrack = [] (CompactionSetup& s)
    {
        // The copy holds the first track only: the third one is missing.
        GroupFixture firstOnly;
        firstOnly.addTrack (trackSpec ("/rec/a.wav", 1));
        ASSERT_TRUE (firstOnly.writeTail());
        ASSERT_TRUE (juce::File (firstOnly.file()).copyFileTo (s.compactedFile()));
    };

    const auto tailEnd = [] (CompactionSetup& s) { return s.compactedFile().getSize(); };
    // The limits below fall between blocksEnd, from the compacted group's getTrackFilePointer (1,
    // true), and tailEnd, the copy's size on disk.
    const auto blocksEnd = [] (CompactionSetup& s) { return s.compacted.group->getTrackFilePointer (1, true); };

    struct LimitCase
    {
        const char* name;
        std::function<juce::int64 (CompactionSetup&)> limit;
    };

    // Each limit cuts the copy's write inside its tail. If the blocks end at B and the file at T,
    // the three limits are B + 1, (B + T) / 2 and T - 1.
    const LimitCase limits[] = {
        { "limit one byte past the copy's blocks", [&] (CompactionSetup& s) { return blocksEnd (s) + 1; } },
        { "limit inside the copy's tail", [&] (CompactionSetup& s) { return (blocksEnd (s) + tailEnd (s)) / 2; } },
        { "limit one byte short of the copy's end", [&] (CompactionSetup& s) { return tailEnd (s) - 1; } },
    };

    // Each case builds a fresh setup in its own subfolder and spoils the copy if asked. It runs
    // the job, under a size limit if one is given, and then requires the expected result. It also
    // requires a problem text for every result except cancelled, unchanged target bytes, and no
    // other file left in the folder.
    auto runCase = [&] (const char* name, const std::function<void (CompactionSetup&)>& spoil,
                        const std::function<juce::int64 (CompactionSetup&)>& limit, bool cancel,
                        SafeFileTransfer::Result expected)
    {
        SCOPED_TRACE (name);
        // Only lowercase letters are kept, so "a copy missing a track" becomes the folder
        // "acopymissingatrack". Each case gets a folder of its own.
        const auto caseFolder = folder.folder.getChildFile (juce::String (name).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        ASSERT_TRUE (caseFolder.createDirectory());
        CompactionSetup setup (caseFolder);
        const auto before = bytesOf (setup.target);

        if (spoil != nullptr)
            spoil (setup);

        TamberonJobContext context;
        // shouldExit returns the same fixed value on every call, so a cancelled case asks to stop
        // from the job's first check on.
        context.shouldExit = [cancel] { return cancel; };
        CompactionJob job (setup.original.group.get(), setup.compactedFile(), setup.target);

        // Only the run is wrapped in the size limit; the setup's own writes above are made without
        // it.
        if (limit != nullptr)
            TestSupport::withFileSizeLimit (limit (setup), [&] { job.run (context); });
        else
            job.run (context);

        EXPECT_EQ (job.getResult(), expected);
        EXPECT_EQ (job.getProblem().isEmpty(), expected == SafeFileTransfer::Result::cancelled);
        EXPECT_EQ (bytesOf (setup.target), before);
        EXPECT_EQ (caseFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);   // no copy left beside it
    };

    runCase ("a copy that differs in one audio byte", sampleByteOfTheSecondTrack, nullptr, false,
             SafeFileTransfer::Result::failed);
    runCase ("a copy whose record has other knobs", aRecordWithOtherKnobs, nullptr, false,
             SafeFileTransfer::Result::failed);
    runCase ("a copy missing a track", aMissingTrack, nullptr, false, SafeFileTransfer::Result::failed);
    runCase ("cancelled", nullptr, nullptr, true, SafeFileTransfer::Result::cancelled);

    // Every size limit must end in failed, with the target's bytes as they were.
    for (auto& l : limits)
        runCase (l.name, nullptr, l.limit, false, SafeFileTransfer::Result::failed);
}
