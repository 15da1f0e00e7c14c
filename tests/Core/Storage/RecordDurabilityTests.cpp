// The records of files in flight hold across a power loss: each run below is traced (KillInjection, the
// test's whole home watched: the scratch folder's records and the files they name), and its trace must
// show every record on the disk before the step it guards, and every record removed only once what it
// guards is on the disk (RecordOrder). A kill keeps the system's cache and cannot see these orders.
#include "ChildDeadline.h"
#include "GroupFileFixture.h"
#include "KillInjection.h"
#include "RecordOrder.h"
#include "TempFolder.h"
#include "Jobs/ExportJobs.h"
#include "Model/GroupFileCheck.h"
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Storage/SafeFileTransfer.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using TestSupport::TempFolder;
    using Kind = KillInjection::Event::Kind;

    juce::File home()            { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    juce::File recordsFolder()   { return LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder()); }

    /** Writes text into the replacement's temporary file. */
    void writeInto (const FileReplacement& replacement, const char* text)
    {
        auto out = replacement.createOutputStream();
        ASSERT_NE (out, nullptr);
        EXPECT_TRUE (out->write (text, std::strlen (text)) && out->finish (false));
    }

    /** Runs body traced in a child; it must end by itself having passed its own checks. */
    KillInjection::Outcome traced (const std::function<void()>& body)
    {
        const auto trace = KillInjection::run (home(), KillInjection::never, KillInjection::Granularity::byte, body);
        EXPECT_EQ (trace.exitStatus, 0) << KillInjection::describe (trace.events);
        return trace;
    }

    /** A file of the user's, with an earlier version of it. */
    struct UsersFile
    {
        TempFolder folder { "records-order" };
        const juce::File file = folder.file ("song.tbg");

        UsersFile()   { EXPECT_TRUE (file.replaceWithText ("earlier song")); }
    };

    /** Leaves what a run killed in the middle of replacements leaves (in a child that ends without
        cleaning up): a temporary file, and an earlier version moved aside whose new version never
        arrived, both recorded; and a set of two replacements of which one had taken its place. */
    void leaveWhatAKillLeaves (const juce::File& folder)
    {
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child > 0)
        {
            int status = 0;
            ASSERT_TRUE (TestSupport::waitForChild (child, TestSupport::limitMs (120000), status)) << "the child did not end";
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
            return;
        }

        const auto temporary = folder.getChildFile (FileReplacement::makeTemporaryName ("song.tbg", LeftoverRecords::makeToken()));
        ASSERT_TRUE (temporary.replaceWithText ("half a song"));
        ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::temporary, temporary, temporary).isEmpty());

        const auto take = folder.getChildFile ("take.wav");
        ASSERT_TRUE (take.replaceWithText ("earlier take"));
        const auto aside = folder.getChildFile (FileReplacement::makeTemporaryName ("take.wav", LeftoverRecords::makeToken()));
        ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::keptVersion, take, aside, take).isEmpty());
        ASSERT_EQ (std::rename (take.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()), 0);

        FileReplacement first (folder.getChildFile ("kick.wav")), second (folder.getChildFile ("snare.wav"));
        writeInto (first, "new kick");
        writeInto (second, "new snare");
        ASSERT_FALSE (LeftoverRecords::addSet ("An export into " + folder.getFullPathName(),
                                               { first.describeForSet(), second.describeForSet() }).isEmpty());
        ASSERT_TRUE (first.commit());
        ::_exit (::testing::Test::HasFailure() ? 1 : 0);
    }
}

namespace
{
    struct Case
    {
        const char* name;
        std::function<void (UsersFile&)> body;
        /** Files of the user's folder after the run, apart from the file itself. */
        juce::StringArray othersAfter;
        /** What an earlier run left, before the traced one. */
        std::function<void (UsersFile&)> before;
        /** For a run of two whole steps: what the user's file holds between them (empty: none). */
        const char* betweenTheSteps = "";
    };

    /** The steps whose records are checked: each a run that writes, replaces or removes the user's
        files and records. exported is the group an export writes out. */
    std::vector<Case> recordCases (fixture::GroupFixture& exported)
    {
        return {
            { "a settings save", [] (UsersFile& u)
              {
                  EXPECT_TRUE (SafeFileTransfer::replaceFileWithData (u.file, "new song", 8));
              } },
            { "a replacement given up", [] (UsersFile& u)
              {
                  FileReplacement replacement (u.file);
                  writeInto (replacement, "new song");
              } },
            { "an exported file over an earlier one", [] (UsersFile& u)
              {
                  FileReplacement replacement (u.file);
                  writeInto (replacement, "new song");
                  ASSERT_TRUE (replacement.commit (true));
                  replacement.keepCommitted();
              } },
            { "a replacement undone", [] (UsersFile& u)
              {
                  FileReplacement replacement (u.file);
                  writeInto (replacement, "new song");
                  ASSERT_TRUE (replacement.commit (true));
                  EXPECT_TRUE (replacement.undo());
              }, {}, {}, "new song" },
            { "a scratch file moved over the user's file", [] (UsersFile& u)
              {
                  const auto scratch = TamberonScratchFolder::createScratchFile (TamberonPaths::getScratchFolder());
                  ASSERT_TRUE (scratch.file.replaceWithText ("new song"));
                  FileReplacement replacement (u.file);
                  ASSERT_TRUE (replacement.takeOver (scratch.file));
                  EXPECT_TRUE (replacement.commit());
              } },
            { "a scratch file moved beside the user's file and back", [] (UsersFile& u)
              {
                  const auto scratch = TamberonScratchFolder::createScratchFile (TamberonPaths::getScratchFolder());
                  ASSERT_TRUE (scratch.file.replaceWithText ("new song"));
                  FileReplacement replacement (u.file);
                  ASSERT_TRUE (replacement.takeOver (scratch.file));
                  EXPECT_TRUE (replacement.giveBack());
                  EXPECT_TRUE (scratch.file.deleteFile());
              } },
            { "a rewrite renamed over the temporary name", [] (UsersFile& u)
              {
                  FileReplacement outer (u.file);
                  FileReplacement rewrite (outer.getTemporaryFile());
                  writeInto (rewrite, "new song");
                  ASSERT_TRUE (rewrite.commit());
                  ASSERT_TRUE (outer.reattach());
                  EXPECT_TRUE (outer.commit());
              } },
            { "an export over an earlier one", [&exported] (UsersFile& u)
              {
                  ExportGroupJob job (u.folder.folder, exported.group.get());
                  testing::internal::CaptureStderr();
                  job.run (TamberonJobContext::none());
                  testing::internal::GetCapturedStderr();
                  EXPECT_TRUE (job.getResult().succeeded()) << job.getResult().failureReason;
              }, { "Room.wav", "Snare_Processed.wav" },
              [] (UsersFile& u) { ASSERT_TRUE (u.folder.file ("Room.wav").replaceWithText ("an earlier room")); } },
            { "a start after a kill", [] (UsersFile&)
              {
                  juce::StringArray notes;
                  EXPECT_EQ (LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(),
                                                               LeftoverRecords::OwnRecords::leave, &notes), 4);
                  EXPECT_EQ (notes.size(), 1) << notes.joinIntoString ("\n");
              }, { "take.wav" }, [] (UsersFile& u) { leaveWhatAKillLeaves (u.folder.folder); } },
            // Last: a clean end empties the scratch folder, of the exported group's file too.
            { "a clean end", [] (UsersFile&)
              {
                  TamberonScratchFolder::Lock lock (TamberonPaths::getScratchFolder());
                  ASSERT_TRUE (lock.tryAcquire());
                  ASSERT_NE (TamberonScratchFolder::createScratchFile (TamberonPaths::getScratchFolder()).file, juce::File());
                  EXPECT_TRUE (TamberonScratchFolder::cleanUpAtEnd (lock, GroupFileCheck::isGroupFile));
              } },
        };
    }
}

TEST (RecordDurability, EveryRecordIsOnTheDiskBeforeItsStepAndGoesOnlyOnceTheStepIsOnTheDisk)
{
    // The exported group is made here: its scratch file and record are this process's.
    fixture::GroupFixture exported;
    fixture::addProcessedAndPlainTracks (exported);
    ASSERT_TRUE (exported.writeTail());

    const auto cases = recordCases (exported);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsersFile user;

        if (c.before != nullptr)
            c.before (user);

        const auto trace = traced ([&] { c.body (user); });
        EXPECT_GT (RecordOrder::expectRecordsOnDiskInOrder (trace, recordsFolder()), 0) << KillInjection::describe (trace.events);

        // The run left nothing of ours that the next start would remove (the records it left name files
        // that are gone), nothing hidden beside the user's file.
        EXPECT_EQ (LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::leave), 0);
        auto others = c.othersAfter;
        others.add ("song.tbg");
        others.sort (false);
        juce::StringArray found;

        for (auto& f : user.folder.folder.findChildFiles (juce::File::findFiles, false, "*"))
            found.add (f.getFileName());

        found.sort (false);
        EXPECT_EQ (found, others);
    }
}

namespace
{
    /** The user's files by name with their bytes; the names of temporary files of ours (whose tokens
        differ from run to run) as "temporary 1", "temporary 2", ... in the order of their bytes. */
    std::map<juce::String, juce::MemoryBlock> usersFiles (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> files;
        std::vector<juce::MemoryBlock> temporary;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);

            if (FileReplacement::isTemporaryFileName (f.getFileName()))
                temporary.push_back (bytes);
            else
                files[f.getFileName()] = bytes;
        }

        std::sort (temporary.begin(), temporary.end(), [] (auto& a, auto& b) { return a.toString() < b.toString(); });

        for (size_t i = 0; i < temporary.size(); ++i)
            files["temporary " + juce::String ((int) i + 1)] = temporary[i];

        return files;
    }

    juce::String describe (const std::map<juce::String, juce::MemoryBlock>& files)
    {
        juce::StringArray lines;

        for (auto& [name, bytes] : files)
            lines.add (name + ": \"" + bytes.toString().substring (0, 40) + "\"");

        return lines.joinIntoString (", ");
    }
}

TEST (RecordDurability, APowerLossAtAnyStepLeavesTheUsersFilesAsBeforeOrAfterTheRunOnceTheNextStartHasRun)
{
    // The outcome the orders above are for: the power fails right after any step of a run (its disk
    // holds only what was synced), and once the next start has dealt with the records it finds, the
    // user's files are those from before the run or those after it (or after a whole first step of
    // two), never a mix (an export's files all old or all new), no file of ours is left beside them,
    // and nothing is left for a later start.
    fixture::GroupFixture exported;
    fixture::addProcessedAndPlainTracks (exported);
    ASSERT_TRUE (exported.writeTail());
    int points = 0;

    for (auto& c : recordCases (exported))
    {
        SCOPED_TRACE (c.name);
        std::map<juce::String, juce::MemoryBlock> before, after;
        KillInjection::Outcome trace;

        {
            UsersFile user;

            if (c.before != nullptr)
                c.before (user);

            before = usersFiles (user.folder.folder);
            trace = traced ([&] { c.body (user); });
            after = usersFiles (user.folder.folder);
        }

        for (auto index : trace.stepPoints())
        {
            SCOPED_TRACE ("a power loss right after event " + std::to_string (index) + ": "
                          + KillInjection::describe ({ trace.events[(size_t) index] }));
            UsersFile user;

            if (c.before != nullptr)
                c.before (user);

            const auto outcome = KillInjection::runToPowerLoss (home(), index, [&] { c.body (user); });
            EXPECT_FALSE (outcome.timedOut);

            // A run that went otherwise (a clean end that found less to remove after an earlier
            // point's power loss took the group's scratch file with it) is no point of this trace.
            if (! outcome.killed)
                continue;

            ++points;

            LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::leave);
            const auto found = usersFiles (user.folder.folder);
            auto between = before;

            if (*c.betweenTheSteps != 0)
                between["song.tbg"] = juce::MemoryBlock (c.betweenTheSteps, std::strlen (c.betweenTheSteps));

            EXPECT_TRUE (found == before || found == after || (*c.betweenTheSteps != 0 && found == between)) << "found: " << describe (found) << "\nbefore: " << describe (before)
                                                            << "\nafter: " << describe (after) << "\n"
                                                            << KillInjection::describe (outcome.events);
            EXPECT_EQ (LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::leave), 0)
                << "a start left work for the next";
        }
    }

    EXPECT_GT (points, 40);
}

TEST (RecordDurability, ARecordWhoseFileStaysWithTheUserIsRemovedOnTheDisk)
{
    // A record that a power loss brought back would act on a file that is the user's by then: the
    // earlier version an undo could not put back (it is the user's now), a set of files (those that
    // took their places, and later the user's own), a set that a start dealt with.
    struct Case
    {
        const char* name;
        std::function<void (UsersFile&)> body;
    };

    const std::vector<Case> cases {
        { "an earlier version an undo left for the user", [] (UsersFile& u)
          {
              FileReplacement replacement (u.file);
              writeInto (replacement, "new song");
              ASSERT_TRUE (replacement.commit (true));
              // Another file at the name (the one written is kept elsewhere: its inode stays taken).
              ASSERT_TRUE (u.file.moveFileTo (u.folder.file ("moved.tbg")));
              ASSERT_TRUE (u.file.replaceWithText ("the user's own song"));
              EXPECT_FALSE (replacement.undo());
          } },
        { "a set of replacements", [] (UsersFile& u)
          {
              juce::String set;

              {
                  FileReplacement replacement (u.file);
                  writeInto (replacement, "new song");
                  set = LeftoverRecords::addSet ("An export", { replacement.describeForSet() });
                  ASSERT_TRUE (replacement.commit (true));
              }

              LeftoverRecords::remove (set);
          } },
        { "a set a start dealt with", [] (UsersFile& u)
          {
              FileReplacement replacement (u.file);
              writeInto (replacement, "new song");
              ASSERT_FALSE (LeftoverRecords::addSet ("An export", { replacement.describeForSet() }).isEmpty());
              ASSERT_TRUE (replacement.commit());
              LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::settle);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UsersFile user;
        const auto trace = traced ([&] { c.body (user); });
        const auto removal = RecordOrder::lastRecordRemoval (trace, recordsFolder());
        ASSERT_GE (removal, 0) << KillInjection::describe (trace.events);
        EXPECT_TRUE (RecordOrder::recordsFolderSyncedAfter (trace, recordsFolder(), removal)) << KillInjection::describe (trace.events);
    }
}

TEST (RecordDurability, TheFoldersThatHoldTheRecordsAreOnTheDiskBeforeTheFirstRecordInThem)
{
    // Made by the first record: the records folder alone, or the scratch folder too. Each new folder's
    // entry is synced (its parent folder) before the first record counts on it.
    for (bool scratchFolderToo : { false, true })
    {
        SCOPED_TRACE (scratchFolderToo ? "no scratch folder" : "no records folder");
        UsersFile user;
        const auto scratch = TamberonPaths::getScratchFolder();
        ASSERT_TRUE ((scratchFolderToo ? scratch : recordsFolder()).deleteRecursively());

        const auto trace = traced ([&] { EXPECT_TRUE (SafeFileTransfer::replaceFileWithData (user.file, "new song", 8)); });
        const auto firstRecord = trace.find ([] (const KillInjection::Event& e)
                                             { return e.kind == Kind::write && RecordOrder::folderOf (e.path) == recordsFolder().getFullPathName().toStdString(); });
        ASSERT_GE (firstRecord, 0) << KillInjection::describe (trace.events);

        std::vector<juce::File> made { scratch };

        if (scratchFolderToo)
            made.push_back (scratch.getParentDirectory());

        for (auto& parent : made)
        {
            const auto sync = trace.find ([&parent] (const KillInjection::Event& e)
                                          { return e.kind == Kind::sync && e.path == parent.getFullPathName().toStdString(); });
            EXPECT_TRUE (sync >= 0 && sync < firstRecord) << parent.getFullPathName() << "\n" << KillInjection::describe (trace.events);
        }

        RecordOrder::expectRecordsOnDiskInOrder (trace, recordsFolder());
    }
}
