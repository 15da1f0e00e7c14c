// The checks that read back what was written: a tail (of a save or an import) or a moved file that
// reads back other than it was written (a disk that stores something else) makes the write fail and
// leaves the group file as it was. Each write runs in a child whose watched files get one byte
// inverted on its way to the disk.
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "KillInjection.h"
#include "TakeFixture.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"

using namespace ImportTestSupport;

namespace
{
    using Kind = KillInjection::Event::Kind;

    /** The record count, each record's knob set A and the description of a group file; "refused" when
        it does not open. */
    juce::String summaryOf (const juce::File& file)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");

        if (! reader.isHeaderOK())
            return "refused";

        juce::String text = reader.getDescription();

        for (int i = 0; i < reader.getNumRecords(); ++i)
            text << "; " << reader.getTrackPath (i) << " " << reader.getRecord (i).focusA << "/" << reader.getRecord (i).fineA;

        return text;
    }

    /** Bytes of the last write into the file in a traced run (the tail), counted as the trace counts
        them: where it begins, and its size. */
    std::pair<juce::int64, juce::int64> lastWriteOf (const KillInjection::Outcome& trace)
    {
        for (auto e = trace.events.rbegin(); e != trace.events.rend(); ++e)
            if (e->kind == Kind::write)
                return { e->bytesBefore, e->size };

        return { 0, 0 };
    }

    struct Inversion
    {
        const char* where;
        /** The byte of the tail to invert, from its end. */
        juce::int64 fromEnd;
    };

    /** For a tail of that many records and a description of that many bytes: a byte the reader cannot
        notice (the first record's block offset, outside the checksum) and one of the last source path,
        which only a comparison of the bytes finds. */
    std::vector<Inversion> inversionsFor (int records, int descriptionBytes)
    {
        const juce::int64 endPart = 24 + 148 * records + 8 + descriptionBytes;
        return { { "a record's block offset", 24 + 144 * records }, { "a source path", endPart + 5 } };
    }

    const juce::String description = "A take of medium length";   // TakeFixture's
}

TEST (ReadBack, ASaveWhoseTailReadsBackWrongFailsAndLeavesTheFileAsItWas)
{
    TempFolder temp ("read-back-save");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto bytes = contentsOf (take);
    const auto before = summaryOf (take);

    auto save = [&] (bool expectWritten)
    {
        GroupEnvironment childEnvironment;
        Group group (take.getFullPathName(), childEnvironment.readAheadThread, childEnvironment.transport);
        group.setTrackKnobs (0, 4.0f, 0.5f, false);
        SaveTrackJob job (&group);
        job.run (TamberonJobContext::none());
        EXPECT_EQ (job.getResult().written, expectWritten) << job.getResult().problem;

        if (! expectWritten)
        {
            EXPECT_TRUE (job.getResult().problem.contains ("did not read back")) << job.getResult().problem;
            EXPECT_TRUE (group.needsFlush());
        }
    };

    const auto trace = KillInjection::run (take, KillInjection::never, KillInjection::Granularity::byte, [&] { save (true); });
    ASSERT_EQ (trace.exitStatus, 0);
    const auto [tailFirst, tailSize] = lastWriteOf (trace);
    ASSERT_NE (summaryOf (take), before);

    for (auto& inversion : inversionsFor (2, description.length()))
    {
        SCOPED_TRACE (inversion.where);
        ASSERT_TRUE (take.replaceWithData (bytes.data(), bytes.size()));

        KillInjection::Fault fault;
        fault.invertedByte = tailFirst + tailSize - inversion.fromEnd + 1;
        const auto outcome = KillInjection::runWithFault (take, fault, [&] { save (false); });

        EXPECT_EQ (outcome.exitStatus, 0);
        EXPECT_EQ (summaryOf (take), before);
        EXPECT_TRUE (contentsOf (take) == bytes);
    }
}

TEST (ReadBack, AnImportWhoseTailReadsBackWrongFailsAndLeavesTheFileAsItWas)
{
    TempFolder temp ("read-back-import");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto tom = TakeFixture::sourceNamed (temp.folder, "Tom.wav");
    const auto bytes = contentsOf (take);
    const auto before = summaryOf (take);

    auto import = [&] (bool expectLoaded)
    {
        GroupEnvironment childEnvironment;
        Group group (take.getFullPathName(), childEnvironment.readAheadThread, childEnvironment.transport);
        auto track = addTrack (group, tom.getFullPathName());
        GroupTBGWriter writer (&group, track, true);
        writer.run (TamberonJobContext::none());
        EXPECT_EQ (track->isLoaded(), expectLoaded) << writer.getWriteFailure();

        if (! expectLoaded)
        {
            EXPECT_TRUE (writer.getWriteFailure().contains ("did not read back")) << writer.getWriteFailure();
        }
    };

    const auto trace = KillInjection::run (take, KillInjection::never, KillInjection::Granularity::byte, [&] { import (true); });
    ASSERT_EQ (trace.exitStatus, 0);
    const auto [tailFirst, tailSize] = lastWriteOf (trace);

    for (auto& inversion : inversionsFor (3, description.length()))
    {
        SCOPED_TRACE (inversion.where);
        ASSERT_TRUE (take.replaceWithData (bytes.data(), bytes.size()));

        KillInjection::Fault fault;
        fault.invertedByte = tailFirst + tailSize - inversion.fromEnd + 1;
        const auto outcome = KillInjection::runWithFault (take, fault, [&] { import (false); });

        EXPECT_EQ (outcome.exitStatus, 0);
        EXPECT_EQ (summaryOf (take), before);
        EXPECT_TRUE (contentsOf (take) == bytes);
    }
}

namespace
{
    /** Saves a new group of two tracks (on its scratch file) as destination, which the file moves to,
        with the fault in place; the group must stay on its scratch file, the destination as before. */
    void expectMoveRefused (const juce::File& folder, const juce::File& destination, const KillInjection::Fault& fault)
    {
        const auto before = contentsOf (destination);

        const auto outcome = KillInjection::runWithFault (destination.getParentDirectory(), fault, [&]
        {
            GroupEnvironment environment;
            auto group = environment.makeGroup();

            for (auto name : { "Kick.wav", "Snare.wav" })
            {
                auto track = addTrack (*group, TakeFixture::sourceNamed (folder, name).getFullPathName());
                GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
                ASSERT_TRUE (track->isLoaded());
            }

            group->setDescription ("A new take");
            const juce::File scratch (group->getFilename());
            SaveAsTrackJob saveAs (group.get(), scratch, destination, false, true);
            saveAs.run (TamberonJobContext::none());

            EXPECT_FALSE (saveAs.getResult().written);
            EXPECT_FALSE (saveAs.getResult().adopted);
            EXPECT_TRUE (saveAs.getResult().problem.contains ("could not be read back")) << saveAs.getResult().problem;
            EXPECT_EQ (group->getFilename(), scratch.getFullPathName());
            EXPECT_TRUE (group->isNameRandom());
            EXPECT_TRUE (scratch.existsAsFile());
        });

        EXPECT_EQ (outcome.exitStatus, 0);
        EXPECT_TRUE (contentsOf (destination) == before) << "the destination is as it was (or still absent)";
        EXPECT_EQ (destination.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(),
                   destination.existsAsFile() ? 1 : 0) << "nothing is left beside it";
    }
}

TEST (ReadBack, AMovedFileThatReadsBackWrongIsMovedBackAndTheGroupStays)
{
    // A new group on its scratch file is saved as a file of the same file system: the file moves, is
    // read back at its new place, and moves back when it reads differently.
    TempFolder temp ("read-back-move");
    const auto destination = temp.file ("Saved/Take.tbg");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory());

    for (auto& inversion : { Inversion { "a record's block offset", 24 + 144 * 2 }, Inversion { "the description", 24 + 148 * 2 + 8 + 3 } })
    {
        SCOPED_TRACE (inversion.where);
        KillInjection::Fault fault;
        fault.invertedAfterRenameFromEnd = inversion.fromEnd;
        expectMoveRefused (temp.folder, destination, fault);
    }
}

TEST (ReadBack, AMoveOverAnEarlierFileThatReadsBackWrongPutsTheEarlierFileBack)
{
    TempFolder temp ("read-back-move-over");
    GroupEnvironment environment;
    const auto earlier = TakeFixture::make (environment, temp.folder);
    const auto destination = temp.file ("Saved/Take.tbg");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory());
    ASSERT_TRUE (earlier.moveFileTo (destination));

    KillInjection::Fault fault;
    fault.invertedAfterRenameFromEnd = 24 + 144 * 2;
    expectMoveRefused (temp.folder, destination, fault);

    TamberonFormatReader reader (destination.createInputStream().release(), "TBG");
    EXPECT_TRUE (reader.isHeaderOK());
    EXPECT_EQ (reader.getDescription(), description);
}
