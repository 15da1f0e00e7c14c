// A kill at any point of a group file write (an import, a save whose tail grows or shrinks, a save
// as, a compaction, an analysis) leaves a file that opens as the group before the write or as the group after it:
// each write runs in a child process that is killed with SIGKILL after N bytes reached the file, for N
// across every write the child makes, and the parent then opens the file and compares it with both.
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "KillInjection.h"
#include "ReplacementKill.h"
#include "TakeFixture.h"
#include "Jobs/CompactionJob.h"
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Analysis/TamberonProcess.h"
#include "Util/TamberonPaths.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"

#include <map>
#include <sstream>

using namespace ImportTestSupport;

namespace
{
    using Kind = KillInjection::Event::Kind;

    /** What a group file holds, as a reader finds it: tracks, knobs, text and every sample. */
    struct GroupState
    {
        bool opens = false;
        juce::StringArray paths;
        juce::String description;
        std::vector<std::array<float, 4>> knobs;     // focus A, fine A, focus B, fine B
        std::vector<juce::int32> drumTypes;
        std::vector<std::vector<float>> samples;     // the seven channels of each record, one after another
        juce::Array<int> rows;

        bool operator== (const GroupState& o) const
        {
            return opens == o.opens && paths == o.paths && description == o.description && knobs == o.knobs
                   && drumTypes == o.drumTypes && samples == o.samples && rows == o.rows;
        }

        std::string describe() const
        {
            std::ostringstream text;
            text << (opens ? "opens" : "does not open") << ", " << paths.size() << " tracks, \""
                 << description << "\"";
            for (size_t i = 0; i < knobs.size(); ++i)
                text << ", focus " << knobs[i][0];
            return text.str();
        }
    };

    GroupState stateOf (const juce::File& file)
    {
        GroupState state;
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");

        if (! file.existsAsFile() || ! reader.isHeaderOK())
            return state;

        state.opens = true;
        state.description = reader.getDescription();
        state.rows = reader.getRowOrder();

        for (int i = 0; i < reader.getNumRecords(); ++i)
        {
            const auto& r = reader.getRecord (i);
            state.paths.add (reader.getTrackPath (i));
            state.knobs.push_back ({ r.focusA, r.fineA, r.focusB, r.fineB });
            state.drumTypes.push_back (r.drumType);

            juce::AudioBuffer<float> buffer (7, (int) r.lengthInSamples);
            reader.selectTrack (i);
            reader.readSamples (buffer.getArrayOfWritePointers(), 7, 0, 0, r.lengthInSamples);
            std::vector<float> samples;

            for (int c = 0; c < 7; ++c)
                samples.insert (samples.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

            state.samples.push_back (std::move (samples));
        }

        return state;
    }

    struct KillPoint
    {
        std::string name;
        juce::int64 afterBytes;
        KillInjection::Granularity granularity;
        /** For a kill right after a sync, a cut or a rename: its index in the trace (-1: a byte point). */
        int afterEvent = -1;
    };

    /** Points across every write of a traced run: pointsPerWrite bytes spread over each write from its
        first to its last byte (the last byte of the last write is the end: everything written, killed
        before anything else), one byte short of the end, and right after every sync, cut and rename.
        A write that makes a file longer is killed as the kernel would kill it (between pages); every
        other write byte by byte. */
    std::vector<KillPoint> killPointsOf (const KillInjection::Outcome& trace, const std::map<std::string, juce::int64>& sizes,
                                         int pointsPerWrite = 10)
    {
        std::vector<KillPoint> points;
        auto ends = sizes;
        const auto total = trace.bytesWritten;

        for (size_t i = 0; i < trace.events.size(); ++i)
        {
            const auto& e = trace.events[i];

            if (e.kind == Kind::truncate)
                ends[e.path] = e.offset;

            if (e.kind != Kind::write)
            {
                const auto what = e.kind == Kind::sync ? "sync" : e.kind == Kind::truncate ? "cut at " + std::to_string (e.offset)
                                                                                          : "rename from " + e.from;
                points.push_back ({ "right after event " + std::to_string (i) + " (" + what + ")", 0,
                                    KillInjection::Granularity::byte, (int) i });
                continue;
            }

            if (e.size <= 0)
                continue;

            const bool grows = e.offset + e.size > ends[e.path];
            const auto granularity = grows ? KillInjection::Granularity::page : KillInjection::Granularity::byte;
            const auto what = "write " + std::to_string (i) + " (" + std::to_string (e.size) + " bytes at "
                              + std::to_string (e.offset) + (grows ? ", growing the file)" : ")");
            juce::int64 previous = -1;

            for (int k = 0; k < pointsPerWrite; ++k)
            {
                const auto byte = (e.size - 1) * k / (pointsPerWrite - 1);

                if (byte != previous)
                    points.push_back ({ "byte " + std::to_string (byte + 1) + " of " + what, e.bytesBefore + byte + 1, granularity });

                previous = byte;
            }

            ends[e.path] = std::max (ends[e.path], e.offset + e.size);
        }

        points.push_back ({ "one byte short of the end", total - 1, KillInjection::Granularity::byte });
        return points;
    }

    /** The index of the write that holds the byte counted from 1 over every watched write, or -1. */
    int eventOfByte (const KillInjection::Outcome& trace, juce::int64 byte)
    {
        return trace.find ([byte] (const KillInjection::Event& e)
                           { return e.kind == Kind::write && byte > e.bytesBefore && byte <= e.bytesBefore + e.size; });
    }

    /** Runs body in a child killed at point. */
    KillInjection::Outcome runKilledAt (const KillPoint& point, const juce::File& watched, const std::function<void()>& body)
    {
        return point.afterEvent >= 0 ? KillInjection::runKilledAfterEvent (watched, point.afterEvent, body)
                                     : KillInjection::run (watched, point.afterBytes, point.granularity, body);
    }

    /** At most count of the points, spread over them, the first and the last two always among them. */
    std::vector<KillPoint> spreadOver (const std::vector<KillPoint>& points, size_t count)
    {
        if (points.size() <= count)
            return points;

        std::vector<KillPoint> chosen;

        for (size_t k = 0; k + 2 < count; ++k)
            chosen.push_back (points[k * (points.size() - 2) / (count - 2)]);

        chosen.insert (chosen.end(), points.end() - 2, points.end());
        return chosen;
    }

    /** The user's group file (TakeFixture), and its bytes to put back before each run. */
    struct Take
    {
        explicit Take (const juce::File& folder)
            : Take (Made{}, [&] { GroupEnvironment environment; return TakeFixture::make (environment, folder); }())
        {
        }

        /** A group file made otherwise. */
        struct Made {};
        Take (Made, const juce::File& madeFile) : file (madeFile), bytes (contentsOf (file)) {}

        void restore() const
        {
            ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        }

        const juce::File file;
        const FileBytes bytes;
    };

    /** Opens the take in the child, as the program would. */
    std::unique_ptr<Group> openTake (GroupEnvironment& environment, const Take& take)
    {
        auto group = std::make_unique<Group> (take.file.getFullPathName(), environment.readAheadThread, environment.transport);
        EXPECT_TRUE (group->isGroupConcrete());
        return group;
    }

    /** The orders that keep a group file whole across a power loss too (a kill alone leaves the page
        cache, which a power loss does not), as the trace of a write of target shows:
        - every cut of the file comes after a sync of everything written before it;
        - the first write into the bytes the file held before (below oldSize) comes after a sync of
          everything written and cut before it: the copy of the old state aside is on the disk first;
        - a file renamed onto target was synced after its last write. */
    void expectWritesInSafeOrder (const KillInjection::Outcome& trace, const juce::File& target, juce::int64 oldSize)
    {
        const auto path = target.getFullPathName().toStdString();
        const auto& events = trace.events;
        const auto description = KillInjection::describe (events);

        /** True when a sync of file comes after the last write (and cut, with cutsToo) of file before index. */
        auto syncedBefore = [&] (size_t index, const std::string& file, bool cutsToo)
        {
            for (size_t i = index; i-- > 0;)
            {
                const auto& e = events[i];

                if (e.path != file)
                    continue;

                if (e.kind == Kind::sync)
                    return true;

                if (e.kind == Kind::write || (cutsToo && e.kind == Kind::truncate))
                    return false;
            }

            return false;   // nothing of the file before: no sync either
        };

        bool firstChangeSeen = false;

        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];

            if (e.kind == Kind::truncate && e.path == path)
            {
                EXPECT_TRUE (syncedBefore (i, path, false)) << "cut at " << e.offset << " before a sync\n" << description;
            }

            if (e.kind == Kind::write && e.path == path && e.offset < oldSize && ! firstChangeSeen)
            {
                firstChangeSeen = true;
                EXPECT_TRUE (syncedBefore (i, path, true))
                    << "the file's bytes change at " << e.offset << " before what was written aside is synced\n" << description;
            }

            if (e.kind == Kind::rename && e.path == path)
            {
                EXPECT_TRUE (syncedBefore (i, e.from, false)) << e.from << " renamed before a sync\n" << description;
            }
        }
    }

    /** Runs write in children killed at every point of its traced run: afterwards target opens as it
        was before the write or as it is after a whole run, and so it does after the next start, which
        leaves nothing of the write's beside it or in the scratch folder. watched may be a folder that
        holds the target's folder and the scratch folder: the points in writes outside the target's
        folder (a scratch copy made first) are then spread to at most mostPointsElsewhere (0: all). */
    void expectOldOrNewAtEveryKillPoint (const Take& take, const juce::File& watched, const juce::File& target,
                                         const std::function<void()>& write, size_t mostPoints = 0,
                                         size_t mostPointsElsewhere = 0)
    {
        take.restore();
        ReplacementKill::startAgain();
        const auto targetBytes = contentsOf (target);
        const auto before = stateOf (target);
        const auto targetFolder = target.getParentDirectory();
        const auto namesBefore = ReplacementKill::namesIn (targetFolder);
        const auto ownRecords = ReplacementKill::recordNames();

        std::map<std::string, juce::int64> sizes;
        for (auto& f : watched.isDirectory() ? watched.findChildFiles (juce::File::findFiles, true) : juce::Array<juce::File> { watched })
            sizes[f.getFullPathName().toStdString()] = f.getSize();

        const auto trace = KillInjection::run (watched, KillInjection::never, KillInjection::Granularity::byte, write);
        ASSERT_EQ (trace.exitStatus, 0) << "the write failed in its own process";
        const auto after = stateOf (target);
        ASSERT_TRUE (after.opens);
        ASSERT_FALSE (after == before) << "the write changed nothing to test";
        ASSERT_GT (trace.bytesWritten, 0);
        expectWritesInSafeOrder (trace, target, targetBytes.size());

        juce::int64 traced = 0;
        for (auto& e : trace.events)
            traced += e.kind == Kind::write ? e.size : 0;
        ASSERT_EQ (traced, trace.bytesWritten) << "the trace holds only the first " << trace.events.size() << " events";

        const auto folderPath = targetFolder.getFullPathName().toStdString() + "/";
        std::vector<KillPoint> here, elsewhere;

        for (auto& point : killPointsOf (trace, sizes))
        {
            const auto index = point.afterEvent >= 0 ? point.afterEvent : eventOfByte (trace, point.afterBytes);
            const auto& path = index >= 0 ? trace.events[(size_t) index].path : folderPath;
            (path.rfind (folderPath, 0) == 0 ? here : elsewhere).push_back (point);
        }

        if (watched.isDirectory() && watched != targetFolder)
        {
            EXPECT_FALSE (elsewhere.empty()) << "no write outside the target's folder to kill\n" << KillInjection::describe (trace.events);
        }

        auto points = mostPoints > 0 ? spreadOver (here, mostPoints) : here;
        const auto spreadElsewhere = mostPointsElsewhere > 0 ? spreadOver (elsewhere, mostPointsElsewhere) : elsewhere;
        points.insert (points.end(), spreadElsewhere.begin(), spreadElsewhere.end());

        for (auto& point : points)
        {
            SCOPED_TRACE (point.name + ", killed after byte " + std::to_string (point.afterBytes));
            take.restore();

            if (target != take.file)
            {
                ASSERT_TRUE (target.replaceWithData (targetBytes.data(), targetBytes.size()) || targetBytes.empty());
            }

            const auto outcome = runKilledAt (point, watched, write);
            EXPECT_TRUE (outcome.killed) << KillInjection::describe (outcome.events);

            const auto found = stateOf (target);
            EXPECT_TRUE (found == before || found == after)
                << "found: " << found.describe() << "\nbefore: " << before.describe() << "\nafter: " << after.describe()
                << "\n" << KillInjection::describe (outcome.events);

            if (target != take.file)
            {
                EXPECT_TRUE (contentsOf (take.file) == take.bytes) << "the group's own file was changed";
            }

            // The next start keeps the file as the kill left it and removes every file of the write's.
            const auto killedBytes = contentsOf (target);
            ReplacementKill::startAgain();
            EXPECT_TRUE (contentsOf (target) == killedBytes) << "the start changed the file";
            EXPECT_EQ (ReplacementKill::namesIn (targetFolder), namesBefore);
            ReplacementKill::expectNoScratchFileOrRecord (ownRecords);
        }
    }
}

namespace
{
    // The writes the tests make in their children, each opening the take first as the program would.

    /** Imports source into the take as a drop does. */
    std::function<void()> importInto (const Take& take, const juce::File& source)
    {
        return [&take, source]
        {
            GroupEnvironment environment;
            auto group = openTake (environment, take);
            auto track = addTrack (*group, source.getFullPathName());
            GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
            EXPECT_TRUE (track->isLoaded());
        };
    }

    /** Turns the knobs of a track, describes the group anew and saves it. */
    std::function<void()> saveWith (const Take& take, int track, const juce::String& description)
    {
        return [&take, track, description]
        {
            GroupEnvironment environment;
            auto group = openTake (environment, take);
            group->setTrackKnobs (track, 4.0f, 0.5f, true);
            group->setDescription (description);
            SaveTrackJob save (group.get());
            save.run (TamberonJobContext::none());
            EXPECT_TRUE (save.getResult().written) << save.getResult().problem;
        };
    }

    /** The test's home: it holds the tests' folders and the scratch folder. */
    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    /** Deletes the first track and compacts the take: the copy in a scratch file, as the workspace
        makes it, then put in place. */
    std::function<void()> compactionOf (const Take& take)
    {
        return [&take]
        {
            GroupEnvironment environment;
            auto group = openTake (environment, take);
            group->getTrackAtIndex (0)->setDeleted (true);
            auto copy = environment.makeGroup();

            for (int i = 1; i < group->getNumberOfTracks(); ++i)
                GroupTBGImporter (group.get(), copy.get(), i).run (TamberonJobContext::none());

            copy->setDescription (group->getDescription());
            EXPECT_TRUE (copy->writeHeader (copy->getFilename()));

            CompactionJob compaction (group.get(), juce::File (copy->getFilename()), take.file);
            compaction.run (TamberonJobContext::none());
            EXPECT_EQ (compaction.getResult(), SafeFileTransfer::Result::done) << compaction.getProblem();
        };
    }
}

TEST (KillDuringWrite, AnImportLeavesTheGroupWithoutOrWithTheNewTrack)
{
    TempFolder temp ("kill-import");
    const Take take (temp.folder);
    const auto tom = TakeFixture::sourceNamed (temp.folder, "Floor Tom.wav");
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file, importInto (take, tom));
}

TEST (KillDuringWrite, ASaveWhoseTailGrowsOrShrinksLeavesTheOldOrTheNewTail)
{
    TempFolder temp ("kill-save");
    const Take take (temp.folder);

    for (auto description : { "A much longer description of the same take, with the knobs turned", "Short" })
    {
        SCOPED_TRACE (description);
        expectOldOrNewAtEveryKillPoint (take, take.file, take.file, saveWith (take, 0, description));
    }
}

TEST (KillDuringWrite, ASaveAsLeavesTheDestinationAsItWasOrHoldingTheGroup)
{
    TempFolder temp ("kill-save-as");
    const Take take (temp.folder);
    const auto destination = temp.file ("Elsewhere/Copy.tbg");
    ASSERT_TRUE (destination.getParentDirectory().createDirectory());

    // An older group file at the destination, which the save replaces.
    ASSERT_TRUE (take.file.copyFileTo (destination));
    {
        GroupEnvironment environment;
        auto older = std::make_unique<Group> (destination.getFullPathName(), environment.readAheadThread, environment.transport);
        older->setDescription ("The older file");
        ASSERT_TRUE (older->writeHeader (destination.getFullPathName()));
    }

    expectOldOrNewAtEveryKillPoint (take, destination.getParentDirectory(), destination, [&]
    {
        GroupEnvironment environment;
        auto group = openTake (environment, take);
        group->setTrackKnobs (1, 2.0f, 0.0f, false);
        SaveAsTrackJob saveAs (group.get(), take.file, destination, false, true);
        saveAs.run (TamberonJobContext::none());
        EXPECT_TRUE (saveAs.getResult().written) << saveAs.getResult().problem;
    });
}

TEST (KillDuringWrite, ACompactionLeavesTheFileWithOrWithoutTheDeletedTrack)
{
    // The compacted copy is written into a scratch file first: the kills land in its writes too (the
    // home holds the take's folder and the scratch folder).
    TempFolder temp ("kill-compaction");
    const Take take (temp.folder);
    expectOldOrNewAtEveryKillPoint (take, homeFolder(), take.file, compactionOf (take));
}

TEST (KillDuringWrite, AnAnalysisNeverTouchesTheGroupFileWhereverItIsKilled)
{
    // The analysis writes a new file and switches the group to it only once its tail is in: a kill at
    // any point of that leaves the user's file exactly as it was (the partial output is a leftover of
    // the scratch folder).
    TempFolder temp ("kill-analysis");
    const Take take (temp.folder);
    const auto output = TamberonPaths::getAnalysisOutputFolder();
    ASSERT_TRUE (output.createDirectory());

    auto analyse = [&]
    {
        GroupEnvironment environment;
        auto group = openTake (environment, take);
        group->setDrumTypeForTrack (0, DrumType::kick);
        group->sortTracks();
        TamberonProcess process (group.get());
        process.run (TamberonJobContext::none());
        EXPECT_FALSE (process.hasFailed()) << process.getFailureReason();

        TamberonFormatReader reader (juce::File (group->getFilename()).createInputStream().release(), "TBG");
        EXPECT_TRUE (reader.isHeaderOK());
        EXPECT_TRUE (reader.isProcessed());
    };

    const auto trace = KillInjection::run (output, KillInjection::never, KillInjection::Granularity::byte, analyse);
    ASSERT_EQ (trace.exitStatus, 0);
    ASSERT_GT (trace.bytesWritten, 0);
    const auto before = stateOf (take.file);

    // An analysis takes a while: a spread of the points is enough here, since it never writes the
    // file this test is about.
    for (auto& point : spreadOver (killPointsOf (trace, {}, 3), 8))
    {
        SCOPED_TRACE (point.name + ", killed after byte " + std::to_string (point.afterBytes));
        const auto outcome = runKilledAt (point, output, analyse);
        EXPECT_TRUE (outcome.killed);
        EXPECT_TRUE (contentsOf (take.file) == take.bytes);
        EXPECT_TRUE (stateOf (take.file) == before);
    }
}

//==============================================================================
// Groups of every size the format takes: the tail's end (description, row order, records) may be
// larger than a page, and a kill must still never leave a file that ends in part of one.
namespace
{
    struct GroupSize
    {
        const char* name;
        int tracks;
        int descriptionBytes;
        /** The least length of the sources' paths (their folders nested deep enough). */
        int pathBytes = 0;
    };

    void PrintTo (const GroupSize& size, std::ostream* out)   { *out << size.name; }

    /** A group file of numTracks short tracks imported from WAV files (each its own constant signal)
        with a description of descriptionBytes bytes, at folder/Group.tbg. */
    juce::File makeGroupFile (const juce::File& folder, const GroupSize& size)
    {
        GroupEnvironment environment;
        auto group = environment.makeGroup();
        auto sources = folder.getChildFile ("Sources");

        while (sources.getFullPathName().getNumBytesAsUTF8() + 16 < (size_t) size.pathBytes)
            sources = sources.getChildFile (juce::String::repeatedString ("p", 200));

        EXPECT_TRUE (sources.createDirectory());

        for (int k = 0; k < size.tracks; ++k)
        {
            // Written under a short name (the library that writes it takes no long one), then moved.
            const auto source = sources.getChildFile ("Track " + juce::String (k + 1) + ".wav");
            EXPECT_TRUE (writeSource (folder.getChildFile ("Source.wav"), 44100, Track::waveformPoints, 1,
                                      SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { 0.001f * (float) (k + 1) })
                             .moveFileTo (source));
            auto track = addTrack (*group, source.getFullPathName());
            GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
            EXPECT_TRUE (track->isLoaded());
        }

        group->setTrackKnobs (0, 1.5f, 0.25f, false);
        group->setDescription (juce::String::repeatedString ("d", size.descriptionBytes));
        EXPECT_TRUE (group->writeHeader (group->getFilename()));

        const auto file = folder.getChildFile ("Group.tbg");
        EXPECT_TRUE (juce::File (group->getFilename()).copyFileTo (file));
        TamberonMessageBox::clearMessages();
        return file;
    }
}

class KillDuringWriteOfGroupSize : public testing::TestWithParam<GroupSize>
{
protected:
    TempFolder temp { "kill-size" };
    const Take take { Take::Made{}, makeGroupFile (temp.folder, GetParam()) };
};

TEST_P (KillDuringWriteOfGroupSize, AnImportLeavesTheGroupWithoutOrWithTheNewTrack)
{
    const auto tom = writeSource (temp.file ("Floor Tom.wav"), 44100, Track::waveformPoints, 1,
                                  SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { -0.75f });
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file, importInto (take, tom));
}

TEST_P (KillDuringWriteOfGroupSize, ASaveWithALongerDescriptionLeavesTheOldOrTheNewTail)
{
    const auto longer = std::min (GetParam().descriptionBytes + 192, (int) TbgFormat::maxStringBytes);
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file,
                                    saveWith (take, GetParam().tracks - 1, juce::String::repeatedString ("L", longer)));
}

TEST_P (KillDuringWriteOfGroupSize, ASaveWithAShorterDescriptionLeavesTheOldOrTheNewTail)
{
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file, saveWith (take, GetParam().tracks - 1, "Short"));
}

TEST_P (KillDuringWriteOfGroupSize, ACompactionLeavesTheFileWithOrWithoutTheDeletedTrack)
{
    // Every point of the copy into the group's folder; a spread over the writing of the scratch copy
    // (one import and one tail per track).
    expectOldOrNewAtEveryKillPoint (take, homeFolder(), take.file, compactionOf (take), 0, 6);
}

// 3 tracks: the tail's end fits a page; 28: it no longer does with a short description; 64: several
// pages; a description of 8000 bytes: two pages for three tracks; paths of 4000 bytes: a tail whose
// paths take three pages.
INSTANTIATE_TEST_SUITE_P (Sizes, KillDuringWriteOfGroupSize,
                          testing::Values (GroupSize { "ThreeTracks", 3, 24 }, GroupSize { "TwentyEightTracks", 28, 24 },
                                           GroupSize { "SixtyFourTracks", 64, 24 },
                                           GroupSize { "LongDescription", 3, 8000 },
                                           GroupSize { "LongPaths", 3, 24, 4000 }),
                          [] (const testing::TestParamInfo<GroupSize>& info) { return std::string (info.param.name); });

TEST (KillDuringWrite, ASaveOfAGroupAtTheTrackLimitLeavesTheOldOrTheNewTail)
{
    // 254 tracks with a description of 8000 bytes: a tail end of over eleven pages. Its file is large, so the
    // kills are spread over the save's writes, syncs and cuts rather than put at every point.
    TempFolder temp ("kill-limit");
    const Take take (Take::Made{}, makeGroupFile (temp.folder, GroupSize { "Limit", TbgFormat::maxTracks, 8000 }));
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file,
                                    saveWith (take, 0, juce::String::repeatedString ("L", (int) TbgFormat::maxStringBytes)), 12);
}
