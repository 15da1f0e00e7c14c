// A kill at any point of a group file write (an import, a save whose tail grows or shrinks, a save
// as, a compaction, an analysis) leaves a file that opens as the group before the write or as the group after it:
// each write runs in a child process that is killed with SIGKILL after N bytes reached the file, for N
// across every write the child makes, and the parent then opens the file and compares it with both.
// The kills of a write of the take's own file run in a few worker processes at once, each with a home
// of its own (inWorkers): most of their time is spent waiting for the disk.
#include <gtest/gtest.h>

#include "ChildDeadline.h"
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
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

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
        /** Each record's metadata pairs: each key and value as the length and hash of the bytes they
            are written as (the values may be megabytes long). */
        std::vector<std::vector<std::array<size_t, 4>>> metadata;
        juce::Array<int> rows;

        bool operator== (const GroupState& o) const
        {
            return opens == o.opens && paths == o.paths && description == o.description && knobs == o.knobs
                   && drumTypes == o.drumTypes && samples == o.samples && metadata == o.metadata && rows == o.rows;
        }

        /** The bytes of all metadata keys and values. */
        juce::int64 metadataBytes() const
        {
            juce::int64 bytes = 0;

            for (auto& pairs : metadata)
                for (auto& pair : pairs)
                    bytes += (juce::int64) (pair[0] + pair[2]);

            return bytes;
        }

        std::string describe() const
        {
            std::ostringstream text;
            text << (opens ? "opens" : "does not open") << ", " << paths.size() << " tracks, \""
                 << description.substring (0, 80) << "\", " << metadataBytes() << " bytes of metadata";
            for (size_t i = 0; i < knobs.size(); ++i)
                text << ", focus " << knobs[i][0];
            return text.str();
        }
    };

    size_t bytesOf (const juce::String& text)   { return text.getNumBytesAsUTF8(); }

    size_t hashOf (const juce::String& text)
    {
        return std::hash<std::string_view>() (std::string_view (text.toRawUTF8(), bytesOf (text)));
    }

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
            const auto metadata = reader.getMetadata (i);
            state.metadata.emplace_back();

            for (int k = 0; k < metadata.size(); ++k)
                state.metadata.back().push_back ({ bytesOf (metadata.getAllKeys()[k]), hashOf (metadata.getAllKeys()[k]),
                                                   bytesOf (metadata.getAllValues()[k]), hashOf (metadata.getAllValues()[k]) });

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

    /** Which points of a traced run a test kills at. */
    struct KillPlan
    {
        /** At most this many points in all, spread over them (0: every point). */
        size_t mostPoints = 0;
        /** Bytes spread over each write from its first to its last (1: its middle byte). */
        int pointsPerWrite = 10;
        /** Right after every sync too, besides right after every cut, rename, link and removal. */
        bool afterSyncs = true;
        /** Writes of fewer bytes are not killed inside (the steps around them still are). */
        juce::int64 smallestWrite = 1;
        /** At most this many of the points in writes outside the target's folder (a scratch copy made
            first), spread over them (0: every point); mostPoints then counts those in the folder. */
        size_t mostPointsElsewhere = 0;
    };

    /** Points across every write of a traced run: pointsPerWrite bytes spread over each write from its
        first to its last byte (the last byte of the last write is the end: everything written, killed
        before anything else), one byte short of the end, and right after every sync, cut, rename, link
        and removal. A write that makes a file longer is killed as the kernel would kill it (between
        pages); every other write byte by byte. */
    std::vector<KillPoint> killPointsOf (const KillInjection::Outcome& trace, const std::map<std::string, juce::int64>& sizes,
                                         const KillPlan& plan = {})
    {
        std::vector<KillPoint> points;
        auto ends = sizes;
        const auto total = trace.bytesWritten;

        for (size_t i = 0; i < trace.events.size(); ++i)
        {
            const auto& e = trace.events[i];

            if (e.kind == Kind::truncate)
                ends[e.path] = e.offset;

            if (e.kind == Kind::sync && ! plan.afterSyncs)
                continue;

            if (e.kind != Kind::write)
            {
                const auto what = juce::String (KillInjection::describe ({ e })).trim().toStdString();
                points.push_back ({ "right after event " + std::to_string (i) + " (" + what + ")", 0,
                                    KillInjection::Granularity::byte, (int) i });
                continue;
            }

            const bool grows = e.offset + e.size > ends[e.path];
            ends[e.path] = std::max (ends[e.path], e.offset + e.size);

            if (e.size <= 0 || e.size < plan.smallestWrite)
                continue;

            const auto granularity = grows ? KillInjection::Granularity::page : KillInjection::Granularity::byte;
            const auto what = "write " + std::to_string (i) + " (" + std::to_string (e.size) + " bytes at "
                              + std::to_string (e.offset) + (grows ? ", growing the file)" : ")");
            juce::int64 previous = -1;

            for (int k = 0; k < plan.pointsPerWrite; ++k)
            {
                const auto byte = plan.pointsPerWrite > 1 ? (e.size - 1) * k / (plan.pointsPerWrite - 1) : (e.size - 1) / 2;

                if (byte != previous)
                    points.push_back ({ "byte " + std::to_string (byte + 1) + " of " + what, e.bytesBefore + byte + 1, granularity });

                previous = byte;
            }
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

        /** In a worker process of its own (inWorkers): the take is at this place from now on, for the
            writes that open it there. */
        void moveTo (const juce::File& place) const
        {
            file = place;
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            restore();
        }

        mutable juce::File file;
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

    /** The test's home: it holds the tests' folders and the scratch folder. */
    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    /** The number of worker processes that kill children at once (inWorkers). The kills wait mostly
        for the disk (the syncs of large files), so a few at once finish sooner on a busy machine too. */
    constexpr int numWorkers = 4;

    /** Runs check (i) for every i below count, shared out over numWorkers processes forked from this
        one that run at the same time. Each worker has a home of its own (HOME and the XDG folders:
        the scratch folder with them) beside the test's, at a path of the same length, and the take
        copied into it at the same place: the same write makes the same writes there, so the kill
        points of a trace made in the test's home hold in every worker. check gets the take's folder
        and the home as the worker has them; failures inside fail the test. */
    void inWorkers (int count, const Take& take,
                    const std::function<void (int, const juce::File& folder, const juce::File& home)>& check)
    {
        const auto home = homeFolder();
        const auto takePlace = take.file.getRelativePathFrom (home);
        ASSERT_FALSE (takePlace.startsWith ("..")) << "the take lies outside the test's home";
        std::vector<pid_t> workers;
        std::fflush (stdout);
        std::fflush (stderr);

        for (int w = 0; w < std::min (numWorkers, count); ++w)
        {
            // "test-3" beside it: "0est-3", "1est-3", ...
            const auto workerHome = home.getSiblingFile (juce::String::charToString ((juce::juce_wchar) ('0' + w))
                                                         + home.getFileName().substring (1));
            const pid_t worker = ::fork();
            ASSERT_GE (worker, 0) << "fork failed";

            if (worker == 0)
            {
                ::setenv ("HOME", workerHome.getFullPathName().toRawUTF8(), 1);
                ::setenv ("XDG_CONFIG_HOME", workerHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
                ::setenv ("XDG_DATA_HOME", workerHome.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
                take.moveTo (workerHome.getChildFile (takePlace));
                ReplacementKill::startAgain();

                for (int i = w; i < count && ! ::testing::Test::HasFatalFailure(); i += numWorkers)
                    check (i, take.file.getParentDirectory(), workerHome);

                const bool failed = ::testing::Test::HasFailure();
                std::fflush (stdout);
                std::fflush (stderr);
                workerHome.deleteRecursively();
                ::_exit (failed ? 1 : 0);
            }

            workers.push_back (worker);
        }

        for (auto worker : workers)
        {
            int status = 0;
            const auto limit = TestSupport::limitMs (1200000);
            EXPECT_TRUE (TestSupport::waitForChild (worker, limit, status)) << "a worker did not end within " << limit / 1000 << " s";
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "a worker's checks failed: its failures are printed above";
        }
    }

    /** Runs write in children killed at every point of its traced run that the plan chooses: afterwards
        target opens as it was before the write or as it is after a whole run, and so it does after the
        next start, which leaves nothing of the write's beside it or in the scratch folder. watched may
        be a folder that holds the target's folder and the scratch folder: the points in writes outside
        the target's folder are then spread as the plan says. */
    void expectOldOrNewAtEveryKillPoint (const Take& take, const juce::File& watched, const juce::File& target,
                                         const std::function<void()>& write, const KillPlan& plan = {})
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

        // A track the write keeps keeps its metadata, whole.
        for (int i = 0; i < before.paths.size(); ++i)
        {
            if (const auto kept = after.paths.indexOf (before.paths[i]); kept >= 0)
            {
                EXPECT_TRUE (after.metadata[(size_t) kept] == before.metadata[(size_t) i]) << "the metadata of " << before.paths[i];
            }
        }

        expectWritesInSafeOrder (trace, target, targetBytes.size());

        juce::int64 traced = 0;
        for (auto& e : trace.events)
            traced += e.kind == Kind::write ? e.size : 0;
        ASSERT_EQ (traced, trace.bytesWritten) << "the trace holds only the first " << trace.events.size() << " events";

        const auto folderPath = targetFolder.getFullPathName().toStdString() + "/";
        std::vector<KillPoint> here, elsewhere;

        for (auto& point : killPointsOf (trace, sizes, plan))
        {
            const auto index = point.afterEvent >= 0 ? point.afterEvent : eventOfByte (trace, point.afterBytes);
            const auto& path = index >= 0 ? trace.events[(size_t) index].path : folderPath;
            (path.rfind (folderPath, 0) == 0 ? here : elsewhere).push_back (point);
        }

        if (watched.isDirectory() && watched != targetFolder)
        {
            EXPECT_FALSE (elsewhere.empty()) << "no write outside the target's folder to kill\n" << KillInjection::describe (trace.events);
        }

        auto points = plan.mostPoints > 0 ? spreadOver (here, plan.mostPoints) : here;
        const auto spreadElsewhere = plan.mostPointsElsewhere > 0 ? spreadOver (elsewhere, plan.mostPointsElsewhere) : elsewhere;
        points.insert (points.end(), spreadElsewhere.begin(), spreadElsewhere.end());

        // Killed at every point, the file holds its old or its new state, and the next start keeps
        // the file as the kill left it and removes every file of the write's.
        auto killAt = [&] (const KillPoint& point, const juce::File& watchedHere, const juce::File& targetHere,
                           const juce::StringArray& namesBeforeHere, const juce::StringArray& ownRecordsHere)
        {
            SCOPED_TRACE (point.name + ", killed after byte " + std::to_string (point.afterBytes));
            take.restore();

            if (targetHere != take.file)
            {
                ASSERT_TRUE (targetHere.replaceWithData (targetBytes.data(), targetBytes.size()) || targetBytes.empty());
            }

            const auto outcome = runKilledAt (point, watchedHere, write);
            EXPECT_TRUE (outcome.killed) << KillInjection::describe (outcome.events);

            const auto found = stateOf (targetHere);
            EXPECT_TRUE (found == before || found == after)
                << "found: " << found.describe() << "\nbefore: " << before.describe() << "\nafter: " << after.describe()
                << "\n" << KillInjection::describe (outcome.events);

            if (targetHere != take.file)
            {
                EXPECT_TRUE (contentsOf (take.file) == take.bytes) << "the group's own file was changed";
            }

            const auto killedBytes = contentsOf (targetHere);
            ReplacementKill::startAgain();
            EXPECT_TRUE (contentsOf (targetHere) == killedBytes) << "the start changed the file";
            EXPECT_EQ (ReplacementKill::namesIn (targetHere.getParentDirectory()), namesBeforeHere);
            ReplacementKill::expectNoScratchFileOrRecord (ownRecordsHere);
        };

        // A write of the take's own file, watched alone or with the whole home, is killed in workers
        // at once; any other (a Save As into another folder) here, one kill after another.
        const auto home = homeFolder();

        if (target == take.file && (watched == take.file || watched == home))
        {
            // The take's folder of a worker holds the take alone.
            inWorkers ((int) points.size(), take, [&] (int i, const juce::File&, const juce::File& workerHome)
            {
                killAt (points[(size_t) i], watched == home ? workerHome : take.file, take.file, { take.file.getFileName() }, {});
            });
        }
        else
        {
            for (auto& point : points)
                killAt (point, watched, target, namesBefore, ownRecords);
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
    for (auto& point : spreadOver (killPointsOf (trace, {}, KillPlan { 0, 3 }), 8))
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
        /** The bytes of the tracks' metadata keys and values in all. */
        juce::int64 metadataBytes = 0;
        /** The kills spread over the writing of a compaction's scratch copy (0: at every point). */
        size_t scratchCopyKills = 6;
    };

    void PrintTo (const GroupSize& size, std::ostream* out)   { *out << size.name; }

    /** Gives the group's tracks metadata of exactly totalBytes bytes (keys and values, as a file counts
        them) in pairs as long as a file takes, shared out over the tracks in turn: text that differs
        from pair to pair, with characters beyond ASCII. */
    void addMetadata (Group& group, juce::int64 totalBytes)
    {
        for (int pair = 0; totalBytes > 0; ++pair)
        {
            const auto key = "Comment " + juce::String (pair + 1);
            const auto keyBytes = (juce::int64) key.getNumBytesAsUTF8();
            const auto valueBytes = std::min (TbgFormat::maxMetadataStringBytes, totalBytes - keyBytes);
            ASSERT_GT (valueBytes, 0);

            const auto piece = "Take " + juce::String (pair + 1) + juce::String (juce::CharPointer_UTF8 (": \xc3\x9c" "berhang, "));
            const auto pieceBytes = (juce::int64) piece.getNumBytesAsUTF8();
            const auto value = juce::String::repeatedString (piece, (int) (valueBytes / pieceBytes))
                               + juce::String::repeatedString ("x", (int) (valueBytes % pieceBytes));
            group.getTrackAtIndex (pair % group.getNumberOfTracks())->metadata.set (key, value);
            totalBytes -= keyBytes + valueBytes;
        }
    }

    /** A group file of numTracks short tracks imported from WAV files (each its own constant signal)
        with a description of descriptionBytes bytes and metadataBytes of metadata, at folder/Group.tbg. */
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

        addMetadata (*group, size.metadataBytes);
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

TEST_P (KillDuringWriteOfGroupSize, AnImportASaveAndACompactionLeaveTheOldOrTheNewState)
{
    // The group file is made once for the four writes, each of which starts from it.
    {
        SCOPED_TRACE ("an import");
        const auto tom = writeSource (temp.file ("Floor Tom.wav"), 44100, Track::waveformPoints, 1,
                                      SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { -0.75f });
        expectOldOrNewAtEveryKillPoint (take, take.file, take.file, importInto (take, tom));
    }

    {
        SCOPED_TRACE ("a save with a longer description");
        const auto longer = std::min (GetParam().descriptionBytes + 192, (int) TbgFormat::maxStringBytes);
        expectOldOrNewAtEveryKillPoint (take, take.file, take.file,
                                        saveWith (take, GetParam().tracks - 1, juce::String::repeatedString ("L", longer)));
    }

    {
        SCOPED_TRACE ("a save with a shorter description");
        expectOldOrNewAtEveryKillPoint (take, take.file, take.file, saveWith (take, GetParam().tracks - 1, "Short"));
    }

    {
        // Every point of the copy into the group's folder; a spread over the writing of the scratch
        // copy (one import and one tail per track), or every point of it for the smallest group.
        SCOPED_TRACE ("a compaction");
        KillPlan plan;
        plan.mostPointsElsewhere = GetParam().scratchCopyKills;
        expectOldOrNewAtEveryKillPoint (take, homeFolder(), take.file, compactionOf (take), plan);
    }
}

// 3 tracks: the tail's end fits a page (a compaction killed at every point of its scratch copy too);
// 28: it no longer does with a short description; 64: several pages; a description of 8000 bytes: two
// pages for three tracks; paths of 4000 bytes: a tail whose paths take three pages.
INSTANTIATE_TEST_SUITE_P (Sizes, KillDuringWriteOfGroupSize,
                          testing::Values (GroupSize { "ThreeTracks", 3, 24, 0, 0, 0 }, GroupSize { "TwentyEightTracks", 28, 24 },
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
                                    saveWith (take, 0, juce::String::repeatedString ("L", (int) TbgFormat::maxStringBytes)), KillPlan { 12 });
}

//==============================================================================
// Metadata at the bound a file takes (TbgFormat::maxMetadataBytesPerFile, 64 MB in pairs of 16 MB over
// three tracks): the tail that a save or an import copies aside, rewrites and reads back is that large,
// and every run of it takes seconds. The kills go where the metadata move: in the middle of the copy of
// the old tail aside and of the new tail, right after every cut, and one byte short of the end (the
// smaller writes around them are those of the other kill tests). After each, every track's samples and
// every metadata pair are those of the old or the new state.
namespace
{
    const KillPlan metadataKills { 0, 1, false, 1 << 20 };
}

TEST (KillDuringWrite, ASaveOfAGroupWithMetadataAtItsBoundLeavesTheOldOrTheNewTail)
{
    TempFolder temp ("kill-metadata-save");
    const Take take (Take::Made{}, makeGroupFile (temp.folder, GroupSize { "MetadataAtBound", 3, 24, 0,
                                                                           TbgFormat::maxMetadataBytesPerFile }));
    ASSERT_EQ (stateOf (take.file).metadataBytes(), TbgFormat::maxMetadataBytesPerFile);
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file, saveWith (take, 2, "A longer description of the same take"),
                                    metadataKills);
}

TEST (KillDuringWrite, AnImportIntoAGroupWithMetadataNearItsBoundLeavesTheGroupWithoutOrWithTheNewTrack)
{
    // Room for the new track's own metadata below the bound.
    TempFolder temp ("kill-metadata-import");
    const auto metadataBytes = TbgFormat::maxMetadataBytesPerFile - 65536;
    const Take take (Take::Made{}, makeGroupFile (temp.folder, GroupSize { "MetadataNearBound", 3, 24, 0, metadataBytes }));
    ASSERT_EQ (stateOf (take.file).metadataBytes(), metadataBytes);
    const auto tom = writeSource (temp.file ("Floor Tom.wav"), 44100, Track::waveformPoints, 1,
                                  SF_FORMAT_WAV | SF_FORMAT_FLOAT, false, { -0.75f });
    expectOldOrNewAtEveryKillPoint (take, take.file, take.file, importInto (take, tom), metadataKills);
}
