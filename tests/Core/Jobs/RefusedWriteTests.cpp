// A disk that refuses a write, a sync, a cut or a rename (as network and USB storage do, with EIO,
// ENOSPC or EDQUOT): every writer of the user's files (a save, a Save As, an import, a compaction, an
// export, the settings, and the records of files in flight that guard them) fails with the system's
// reason, leaves the user's files as they were, and the next start leaves nothing of the program's
// beside them or in the scratch folder. Each writer runs traced once (KillInjection, the test's home
// watched), then once for each call of its trace that the disk refuses.
#include <gtest/gtest.h>

#include "GroupFileFixture.h"
#include "ImportTestSupport.h"
#include "KillInjection.h"
#include "ReplacementKill.h"
#include "TakeFixture.h"
#include "Jobs/CompactionJob.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Storage/LeftoverRecords.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include <sys/mman.h>

using namespace ImportTestSupport;

namespace
{
    using Kind = KillInjection::Event::Kind;

    juce::File home()   { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    /** Every file below a folder (the scratch folder left out) with its bytes. */
    std::map<juce::String, juce::MemoryBlock> filesIn (const juce::File& folder)
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            if (! f.isAChildOf (TamberonPaths::getScratchFolder()))
                f.loadFileAsData (files[f.getRelativePathFrom (folder)]);

        return files;
    }

    juce::String describe (const std::map<juce::String, juce::MemoryBlock>& files)
    {
        juce::StringArray lines;

        for (auto& [name, bytes] : files)
            lines.add (name + " (" + juce::String ((juce::int64) bytes.getSize()) + " bytes, hash "
                       + juce::String::toHexString ((juce::int64) std::hash<std::string_view>() (
                             std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()))) + ")");

        return lines.joinIntoString (", ");
    }

    /** A writer of the user's files: prepare puts the user's files in place in the folder (before
        every run); run, in the traced child, carries the write out and returns the reason it gives
        for a failure, or "" for success ("-" for a failure without a reason). */
    struct Writer
    {
        const char* name;
        std::function<void (const juce::File& folder)> prepare;
        std::function<juce::String (const juce::File& folder)> run;
        /** False for a writer that answers only whether it succeeded (its caller words the failure). */
        bool givesReason = true;
    };

    /** What a writer returns for a failed step that answers only whether it succeeded (the tail of a
        compaction's scratch copy: its caller words the failure). */
    const char* const withoutReason = "(a step that answers only whether it succeeded)";

    juce::String reasonOf (bool succeeded, const juce::String& problem)
    {
        return succeeded ? juce::String() : problem.isEmpty() ? juce::String ("-") : problem;
    }

    /** The user's take (TakeFixture) at folder/Take.tbg, made once and put back before every run. */
    const FileBytes& takeBytes()
    {
        static const FileBytes bytes = []
        {
            TempFolder made ("refused-take");
            GroupEnvironment environment;
            return contentsOf (TakeFixture::make (environment, made.folder));
        }();

        return bytes;
    }

    /** The source an import reads, made once (a new one differs in its header's date). */
    const FileBytes& sourceBytes()
    {
        static const FileBytes bytes = []
        {
            TempFolder made ("refused-source");
            return contentsOf (TakeFixture::sourceNamed (made.folder, "Floor Tom.wav"));
        }();

        return bytes;
    }

    void putTake (const juce::File& folder)
    {
        for (auto& [name, bytes] : { std::make_pair ("Take.tbg", &takeBytes()), std::make_pair ("Floor Tom.wav", &sourceBytes()) })
            ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes->data(), bytes->size()));
    }

    std::unique_ptr<Group> openTake (GroupEnvironment& environment, const juce::File& folder)
    {
        auto group = std::make_unique<Group> (folder.getChildFile ("Take.tbg").getFullPathName(), environment.readAheadThread,
                                              environment.transport);
        EXPECT_TRUE (group->isGroupConcrete());
        return group;
    }

    std::vector<Writer> writers (const juce::File& exportedGroup)
    {
        return {
            { "a save", putTake, [] (const juce::File& folder)
              {
                  GroupEnvironment environment;
                  auto group = openTake (environment, folder);
                  group->setTrackKnobs (0, 4.0f, 0.5f, true);
                  group->setDescription ("A much longer description of the same take, with the knobs turned");
                  SaveTrackJob save (group.get());
                  save.run (TamberonJobContext::none());
                  return reasonOf (save.getResult().written, save.getResult().problem);
              } },
            { "a Save As over an older file", [] (const juce::File& folder)
              {
                  putTake (folder);
                  ASSERT_TRUE (folder.getChildFile ("Elsewhere").createDirectory());
                  ASSERT_TRUE (folder.getChildFile ("Elsewhere/Copy.tbg").replaceWithText ("an older session"));
              },
              [] (const juce::File& folder)
              {
                  GroupEnvironment environment;
                  auto group = openTake (environment, folder);
                  group->setTrackKnobs (1, 2.0f, 0.0f, false);
                  juce::File from (folder.getChildFile ("Take.tbg")), to (folder.getChildFile ("Elsewhere/Copy.tbg"));
                  SaveAsTrackJob saveAs (group.get(), from, to, false, true);
                  saveAs.run (TamberonJobContext::none());
                  return reasonOf (saveAs.getResult().written, saveAs.getResult().problem);
              } },
            { "an import", putTake, [] (const juce::File& folder)
              {
                  GroupEnvironment environment;
                  auto group = openTake (environment, folder);
                  auto track = addTrack (*group, folder.getChildFile ("Floor Tom.wav").getFullPathName());
                  GroupTBGWriter import (group.get(), track, true);
                  import.run (TamberonJobContext::none());
                  TamberonMessageBox::clearMessages();
                  return reasonOf (track->isLoaded(), import.getWriteFailure());
              } },
            { "a compaction", putTake, [] (const juce::File& folder)
              {
                  GroupEnvironment environment;
                  auto group = openTake (environment, folder);
                  group->getTrackAtIndex (0)->setDeleted (true);
                  // The copy in a scratch file, as the workspace makes it; it stops at a failure there.
                  auto copy = environment.makeGroup();

                  if (copy == nullptr || ! juce::File (copy->getFilename()).existsAsFile())
                      return juce::String (withoutReason);

                  GroupTBGImporter importer (group.get(), copy.get(), 1);
                  importer.run (TamberonJobContext::none());

                  if (importer.getFailureReason().isNotEmpty())
                      return importer.getFailureReason();

                  copy->setDescription (group->getDescription());

                  if (! copy->writeHeader (copy->getFilename()))
                      return juce::String (withoutReason);

                  CompactionJob compaction (group.get(), juce::File (copy->getFilename()), folder.getChildFile ("Take.tbg"));
                  compaction.run (TamberonJobContext::none());
                  return reasonOf (compaction.getResult() == SafeFileTransfer::Result::done, compaction.getProblem());
              } },
            { "an export over an earlier one", [] (const juce::File& folder)
              {
                  ASSERT_TRUE (folder.getChildFile ("Snare_Processed.wav").replaceWithText ("an earlier snare export"));
              },
              [exportedGroup] (const juce::File& folder)
              {
                  fixture::GroupFixture exported (exportedGroup.getFullPathName());
                  EXPECT_TRUE (exported.group->isGroupConcrete());
                  ExportGroupJob job (folder, exported.group.get());
                  testing::internal::CaptureStderr();
                  job.run (TamberonJobContext::none());
                  testing::internal::GetCapturedStderr();
                  return reasonOf (job.getResult().succeeded(), job.getResult().failureReason);
              } },
            { "the settings", [] (const juce::File& folder)
              {
                  ASSERT_TRUE (folder.getChildFile ("tamberon.config").replaceWithText (
                      "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"FirstTime\" val=\"TRUE\"/></PROPERTIES>\n"));
              },
              [] (const juce::File& folder)
              {
                  juce::PropertiesFile::Options options;
                  options.storageFormat = juce::PropertiesFile::storeAsXML;
                  options.millisecondsBeforeSaving = -1;
                  options.doNotSave = true;
                  juce::PropertiesFile settings (folder.getChildFile ("tamberon.config"), options);
                  settings.setValue ("RecentFiles", "/music/take.tbg");
                  return reasonOf (SafeFileTransfer::savePropertiesIfNeeded (settings), {});
              }, false },
            { "a file replaced with its record", [] (const juce::File& folder)
              {
                  ASSERT_TRUE (folder.getChildFile ("song.txt").replaceWithText ("earlier song"));
              },
              [] (const juce::File& folder)
              {
                  return reasonOf (SafeFileTransfer::replaceFileWithData (folder.getChildFile ("song.txt"), "new song", 8), {});
              }, false },
        };
    }

    /** The calls of a trace the disk refuses in turn: every write, sync and cut of a record of files in
        flight and of every other file (the first and the last write into each), and every rename.
        Each as its kind and its place among the calls of that kind. A sync of a folder is left out:
        once a rename is done, a folder that cannot be synced leaves it to the system's write-back. */
    std::vector<std::pair<KillInjection::Refusal, juce::String>> refusalsOf (const KillInjection::Outcome& trace)
    {
        std::vector<std::pair<KillInjection::Refusal, juce::String>> refusals;
        std::map<Kind, int> seen;
        std::map<std::string, std::pair<int, int>> writesOf;   // first and last write into each file, by their place
        std::map<int, juce::String> pathOfWrite;
        const int errors[] = { EIO, ENOSPC, EDQUOT };

        for (size_t i = 0; i < trace.events.size(); ++i)
        {
            const auto& e = trace.events[i];

            if (e.kind != Kind::write && e.kind != Kind::sync && e.kind != Kind::truncate && e.kind != Kind::rename)
                continue;

            const int occurrence = ++seen[e.kind];

            if (e.kind == Kind::write)
            {
                pathOfWrite[occurrence] = e.path;
                auto& writes = writesOf.try_emplace (e.path, occurrence, occurrence).first->second;
                writes.second = occurrence;
                continue;
            }

            if (e.kind == Kind::sync && juce::File (e.path).isDirectory())
                continue;

            refusals.push_back ({ { e.kind, occurrence, errors[refusals.size() % 3] },
                                  juce::String (KillInjection::describe ({ e })).trim() });
        }

        std::set<int> writes;

        for (auto& [path, firstAndLast] : writesOf)
            writes.insert ({ firstAndLast.first, firstAndLast.second });

        for (auto occurrence : writes)
            refusals.push_back ({ { Kind::write, occurrence, errors[refusals.size() % 3] },
                                  "write " + juce::String (occurrence) + " " + pathOfWrite[occurrence] });

        return refusals;
    }
}

namespace
{
    /** True when the trace writes, cuts, renames or links a file in the user's folder after the call
        the refusal names. */
    bool changesUsersFilesAfter (const KillInjection::Outcome& trace, const juce::File& folder, const KillInjection::Refusal& refusal)
    {
        int seen = 0;
        const auto prefix = folder.getFullPathName().toStdString() + "/";

        for (auto& e : trace.events)
        {
            if (seen < refusal.occurrence)
            {
                seen += e.kind == refusal.kind ? 1 : 0;
                continue;
            }

            if (e.kind != Kind::sync && e.kind != Kind::remove && e.path.rfind (prefix, 0) == 0)
                return true;
        }

        return false;
    }
}

TEST (RefusedWrite, EveryWriterFailsWithTheSystemsReasonAndLeavesTheUsersFilesAsTheyWere)
{
    takeBytes();
    sourceBytes();

    // The group an export writes out, a file of its own outside the user's folder.
    TempFolder source ("refused-export-source");
    const auto exportedGroup = source.file ("Exported.tbg");
    {
        fixture::GroupFixture exported;
        fixture::addProcessedAndPlainTracks (exported);
        ASSERT_TRUE (exported.writeTail());
        ASSERT_TRUE (juce::File (exported.file()).copyFileTo (exportedGroup));
    }

    for (auto& writer : writers (exportedGroup))
    {
        SCOPED_TRACE (writer.name);
        TempFolder user ("refused");
        writer.prepare (user.folder);
        const auto before = filesIn (user.folder);
        ReplacementKill::startAgain();
        const auto ownRecords = ReplacementKill::recordNames();

        const auto trace = KillInjection::run (home(), KillInjection::never, KillInjection::Granularity::byte,
                                               [&] { EXPECT_EQ (writer.run (user.folder), juce::String()); });
        ASSERT_EQ (trace.exitStatus, 0) << "the write failed in its own process\n" << KillInjection::describe (trace.events);
        const auto after = filesIn (user.folder);
        ASSERT_FALSE (after == before) << "the write changed nothing to test";

        const auto refusals = refusalsOf (trace);
        EXPECT_GT (refusals.size(), 2u) << KillInjection::describe (trace.events);

        for (auto& [refusal, what] : refusals)
        {
            SCOPED_TRACE ((what + " refused with " + juce::String (std::strerror (refusal.error))).toStdString());
            ASSERT_TRUE (user.folder.deleteRecursively() && user.folder.createDirectory());
            writer.prepare (user.folder);

            // Whether the child's write reported success, in memory the child shares.
            auto* succeeded = static_cast<bool*> (::mmap (nullptr, sizeof (bool), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
            ASSERT_NE (succeeded, MAP_FAILED);
            *succeeded = false;
            const bool aboutARecord = what.contains (LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder()).getFullPathName());

            const auto outcome = KillInjection::runWithRefusal (home(), refusal, [&]
            {
                const auto reason = writer.run (user.folder);
                *succeeded = reason.isEmpty();

                // A record of files in flight guards against a crash and is no part of the user's
                // files: a write may go on without it.
                if (! aboutARecord)
                {
                    EXPECT_NE (reason, juce::String()) << "reported as done";
                }

                if (writer.givesReason && reason.isNotEmpty() && reason != withoutReason)
                {
                    EXPECT_TRUE (reason.contains (std::strerror (refusal.error))) << "the reason given: " << reason;
                }
            });
            const bool reportedDone = *succeeded;
            ::munmap (succeeded, sizeof (bool));
            EXPECT_EQ (outcome.exitStatus, 0) << KillInjection::describe (outcome.events);
            EXPECT_GE (outcome.find ([] (const KillInjection::Event& e) { return e.error != 0; }), 0)
                << "the run never reached the call\n" << KillInjection::describe (outcome.events);

            // The user's files as they were after a failure, and so after the next start, which
            // leaves nothing of the write's beside them or in the scratch folder. Only a sync refused
            // once the user's files hold the whole new state (the last sync of a file rewritten in
            // place) may leave that state, which the failure then reports as not on the disk.
            const auto found = filesIn (user.folder);
            const bool newStateMayStay = refusal.kind == Kind::sync && ! changesUsersFilesAfter (trace, user.folder, refusal);
            EXPECT_TRUE (reportedDone ? found == after : (found == before || (newStateMayStay && found == after)))
                << (reportedDone ? "reported as done" : "reported as failed")
                << "\nfound: " << describe (found) << "\nbefore: " << describe (before) << "\nafter: " << describe (after)
                << "\n" << KillInjection::describe (outcome.events);
            ReplacementKill::startAgain();
            EXPECT_TRUE (filesIn (user.folder) == found) << "after the next start: " << describe (filesIn (user.folder));
            ReplacementKill::expectNoScratchFileOrRecord (ownRecords);
        }
    }
}
