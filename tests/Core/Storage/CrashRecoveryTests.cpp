// What the next start does after a crash or a kill: the groups a run left unsaved come back, records of
// sets of any size are settled whole, a file made anew where the run's file was is left alone, and a
// temporary file beside a user's file is never left unrecorded.
#include "Analysis/TamberonProcess.h"
#include "GroupFileFixture.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/SaveJobs.h"
#include "KillInjection.h"
#include "ReplacementKill.h"
#include "TempFolder.h"
#include "Model/GroupFileCheck.h"
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Storage/SafeFileTransfer.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRuntimeProperties.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using TestSupport::TempFolder;
    using ReplacementKill::startAgain;

    /** The names of the files in a folder, hidden ones too. */
    juce::StringArray namesIn (const juce::File& folder)
    {
        return ReplacementKill::namesIn (folder);
    }

    /** Ends a child at once, as a kill would: no destructor runs, nothing is cleaned up. */
    [[noreturn]] void dieHere()
    {
        ::_exit (0);
    }

    /** New versions of the files at targets (each holding "earlier <i>"), recorded as one set as an
        export records them; the first committed of them are renamed into place, and then the process
        ends as a kill would end it. */
    void exportAndDie (const std::vector<juce::File>& targets, int committed)
    {
        std::vector<std::unique_ptr<FileReplacement>> files;
        juce::Array<juce::var> members;

        for (size_t i = 0; i < targets.size(); ++i)
        {
            files.push_back (std::make_unique<FileReplacement> (targets[i]));
            auto stream = files.back()->createOutputStream();
            ASSERT_NE (stream, nullptr) << files.back()->getStatus().getErrorMessage();
            const auto text = "new " + juce::String ((int) i);
            ASSERT_TRUE (stream->write (text.toRawUTF8(), text.getNumBytesAsUTF8()));
            ASSERT_TRUE (stream->finish (false));
            stream.reset();
            members.add (files.back()->describeForSet());
        }

        ASSERT_FALSE (LeftoverRecords::addSet ("An export into " + targets.front().getParentDirectory().getFullPathName(),
                                               members).isEmpty());

        for (int i = 0; i < committed; ++i)
            ASSERT_TRUE (files[(size_t) i]->commit (true)) << files[(size_t) i]->getStatus().getErrorMessage();

        dieHere();
    }

    /** Targets that each hold "earlier <i>". */
    std::vector<juce::File> earlierExports (const juce::File& folder, int count, const juce::String& nameStem)
    {
        std::vector<juce::File> targets;

        for (int i = 0; i < count; ++i)
        {
            targets.push_back (folder.getChildFile (nameStem + juce::String (i).paddedLeft ('0', 3) + "_Processed.wav"));
            EXPECT_TRUE (targets.back().replaceWithText ("earlier " + juce::String (i)));
        }

        return targets;
    }

    /** A folder whose path is as long as a path can be with a file of nameLength bytes in it and its
        hidden temporary name beside it. */
    juce::File deepestFolder (const juce::File& base, int nameLength)
    {
        const auto room = PATH_MAX - 1 - (nameLength + 1 + (int) juce::String (".").length()
                                          + (int) juce::String (".tamberon-").length() + 26);
        auto folder = base;

        while (folder.getFullPathName().length() + 1 < room)
        {
            const auto left = room - folder.getFullPathName().length() - 1;
            folder = folder.getChildFile (juce::String::repeatedString ("d", juce::jmin (200, left)));
        }

        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }
}

//==============================================================================
TEST (CrashRecovery, AnEarlierRunsUnsavedGroupsStayAndAreListedAndFilesHoldingNoGroupGo)
{
    TempFolder temp ("unsaved-groups");
    const auto scratch = temp.file ("Tamberon");
    const auto privateFolder = temp.file ("location/Tamberon");
    ASSERT_TRUE (TamberonScratchFolder::preparePrivateFolder (privateFolder).wasOk());
    TamberonScratchFolder::Lock lock (scratch);
    ASSERT_TRUE (lock.tryAcquire());

    struct Case { juce::File file; bool group, empty, stays, listed; };
    const Case cases[] = {
        { scratch.getChildFile ("abcdefghijkl"), true, false, true, true },        // a new group with tracks
        { privateFolder.getChildFile ("bcdefghijklm"), true, false, true, true },  // an analysed group's output
        { scratch.getChildFile ("cdefghijklmn"), false, true, false, false },      // a new group's empty file
        { scratch.getChildFile ("defghijklmno"), false, false, true, false },      // the user's own file
    };

    for (auto& c : cases)
    {
        if (c.group)
            ASSERT_TRUE (WorkspaceFixture::writeGroupFile (c.file, { { DrumType::kick }, { DrumType::snare } }));
        else
            ASSERT_TRUE (c.file.replaceWithText (c.empty ? "" : "the user's notes"));
    }

    // Another running instance owns the folder: nothing is taken from it.
    {
        TamberonScratchFolder::Lock other (scratch);
        ASSERT_FALSE (other.tryAcquire());
        juce::Array<juce::File> listed;
        EXPECT_FALSE (TamberonScratchFolder::cleanUp (other, GroupFileCheck::isGroupFile, privateFolder, nullptr,
                                                      GroupFileCheck::holdsTracks, &listed));
        EXPECT_TRUE (listed.isEmpty());

        for (auto& c : cases)
            EXPECT_TRUE (c.file.existsAsFile()) << c.file.getFullPathName();
    }

    juce::Array<juce::File> listed;
    ASSERT_TRUE (TamberonScratchFolder::cleanUp (lock, GroupFileCheck::isGroupFile, privateFolder, nullptr,
                                                 GroupFileCheck::holdsTracks, &listed));

    for (auto& c : cases)
    {
        EXPECT_EQ (c.file.existsAsFile(), c.stays) << c.file.getFullPathName();
        EXPECT_EQ (listed.contains (c.file), c.listed) << c.file.getFullPathName();
    }

    EXPECT_EQ (listed.size(), 2);

    // A clean end keeps them too while no group of this run stands for them; once this run owns one
    // (it made it, or it listed it and closed it), the end removes what is left of it.
    ASSERT_TRUE (TamberonScratchFolder::cleanUpAtEnd (lock, GroupFileCheck::isGroupFile, privateFolder, GroupFileCheck::holdsTracks));
    EXPECT_TRUE (cases[0].file.existsAsFile());
    EXPECT_TRUE (cases[1].file.existsAsFile());
    TamberonScratchFolder::remember (cases[0].file);
    ASSERT_TRUE (TamberonScratchFolder::cleanUpAtEnd (lock, GroupFileCheck::isGroupFile, privateFolder, GroupFileCheck::holdsTracks));
    EXPECT_FALSE (cases[0].file.exists());
    EXPECT_TRUE (cases[1].file.existsAsFile());
}

TEST (CrashRecovery, AKillDuringAnAnalysisKeepsTheGroupForTheNextStartAndRemovesOnlyTheCutOutput)
{
    const auto scratch = TamberonPaths::getScratchFolder();
    ASSERT_TRUE (TamberonScratchFolder::prepare (scratch));
    startAgain();

    auto run = []
    {
        auto& properties = TamberonRuntimeProperties::getInstance();
        properties.useDefaultTempFileLocation = true;
        fixture::GroupFixture g;
        fixture::addKickAndSnare (g);
        g.group->sortTracks();
        TamberonProcess process (g.group.get());
        process.run (TamberonJobContext::none());
        EXPECT_FALSE (process.hasFailed()) << process.getFailureReason();
    };

    const auto trace = KillInjection::run (scratch, KillInjection::never, KillInjection::Granularity::byte, run);
    ASSERT_EQ (trace.exitStatus, 0);
    juce::StringArray written;

    for (auto& e : trace.events)
        if (e.kind == KillInjection::Event::Kind::write && TamberonScratchFolder::isScratchFileName (juce::File (e.path).getFileName()))
            written.addIfNotAlreadyThere (e.path);

    ASSERT_EQ (written.size(), 2) << KillInjection::describe (trace.events);   // the group's file, then the output
    const int firstOutputWrite = trace.find ([&] (const KillInjection::Event& e)
                                             { return e.kind == KillInjection::Event::Kind::write && e.path == written[1].toStdString(); });
    ASSERT_GE (firstOutputWrite, 0);
    const auto outputStart = trace.events[(size_t) firstOutputWrite].bytesBefore;
    juce::Array<juce::File> listed;
    startAgain ({}, &listed);   // what the traced run left: the group it analysed, now on its output

    for (auto& f : listed)
        f.deleteFile();

    // Before the output, in its first block, in its middle, one byte short of its end.
    for (auto killAfter : { outputStart - 1, outputStart + 100, (outputStart + trace.bytesWritten) / 2, trace.bytesWritten - 1 })
    {
        SCOPED_TRACE ("killed after " + juce::String (killAfter) + " of " + juce::String (trace.bytesWritten) + " bytes");
        ASSERT_TRUE (KillInjection::run (scratch, killAfter, KillInjection::Granularity::byte, run).killed);

        listed.clear();
        startAgain ({}, &listed);

        // The group as it was before the analysis: two tracks, in the file the run made for it.
        ASSERT_EQ (listed.size(), 1);
        fixture::GroupFixture reopened (listed[0].getFullPathName());
        ASSERT_TRUE (reopened.group->isGroupConcrete());
        EXPECT_EQ (reopened.group->getNumberOfTracks(), 2);
        EXPECT_FALSE (reopened.group->isGroupProcessed());

        // Closed without saving: nothing is left.
        reopened.group->setNameIsRandom (true);
        reopened.group.reset();
        ReplacementKill::expectNoScratchFileOrRecord();
    }

    // Killed once the output is whole, before the group left its earlier file: both come back, the
    // group before and after its analysis.
    const int lastOutputWrite = trace.find ([&] (const KillInjection::Event& e)
                                            { return e.kind == KillInjection::Event::Kind::write && e.bytesBefore + e.size == trace.bytesWritten; });
    ASSERT_GE (lastOutputWrite, 0);
    ASSERT_TRUE (KillInjection::runKilledAfterEvent (scratch, lastOutputWrite, run).killed);
    listed.clear();
    startAgain ({}, &listed);
    ASSERT_EQ (listed.size(), 2);
    int analysed = 0;

    for (auto& file : listed)
    {
        fixture::GroupFixture reopened (file.getFullPathName());
        EXPECT_EQ (reopened.group->getNumberOfTracks(), 2);
        analysed += reopened.group->isGroupProcessed() ? 1 : 0;
        reopened.group->setNameIsRandom (true);
    }

    EXPECT_EQ (analysed, 1);
    ReplacementKill::expectNoScratchFileOrRecord();
}

TEST (CrashRecovery, AKillAtAnyStepOfASaveThatMovesTheScratchFileLosesNoGroup)
{
    for (bool overEarlier : { false, true })
    {
        SCOPED_TRACE (overEarlier ? "over an earlier file" : "onto a new name");
        TempFolder destinationFolder ("save-move-recovery");
        const auto destination = destinationFolder.file ("Song.tbg");
        const juce::String earlier = "the user's earlier song";

        auto putBackEarlier = [&]
        {
            destination.deleteFile();

            if (overEarlier)
            {
                ASSERT_TRUE (destination.replaceWithText (earlier));
            }
        };

        auto save = [&destination]
        {
            fixture::GroupFixture g;
            fixture::addKickAndSnare (g);
            SaveAsTrackJob job (g.group.get(), juce::File (g.file()), destination, false, true);
            job.run (TamberonJobContext::none());
            EXPECT_TRUE (job.getResult().moved);
        };

        putBackEarlier();
        const auto trace = KillInjection::run (destinationFolder.folder, KillInjection::never, KillInjection::Granularity::byte, save);
        ASSERT_EQ (trace.exitStatus, 0);
        const auto saved = ReplacementKill::bytesOf (destination);
        putBackEarlier();
        startAgain();

        for (int event = 0; event < (int) trace.events.size(); ++event)
        {
            SCOPED_TRACE ("killed after event " + juce::String (event) + ":\n" + KillInjection::describe ({ trace.events[(size_t) event] }));
            ASSERT_TRUE (KillInjection::runKilledAfterEvent (destinationFolder.folder, event, save).killed);

            juce::Array<juce::File> listed;
            startAgain ({}, &listed);

            // The group is in the user's file, or listed again from the scratch folder: never lost.
            const bool inDestination = ReplacementKill::bytesOf (destination) == saved;
            EXPECT_NE (inDestination, listed.size() == 1) << listed.size() << " groups listed";

            if (listed.size() == 1)
            {
                EXPECT_EQ (ReplacementKill::bytesOf (listed[0]), saved);
                EXPECT_EQ (ReplacementKill::bytesOf (destination), overEarlier ? earlier.toStdString() + "\1" : std::string());
                listed[0].deleteFile();   // "No" at the quit
            }

            // Nothing hidden of ours beside the user's file.
            juce::StringArray expected;

            if (overEarlier || inDestination)
                expected.add ("Song.tbg");

            EXPECT_EQ (namesIn (destinationFolder.folder), expected);
            ReplacementKill::expectNoScratchFileOrRecord();
            putBackEarlier();
        }
    }
}

TEST (CrashRecovery, AnExportOfTheMostTracksWithTheDeepestPathsIsPutBackWhole)
{
    TempFolder temp ("deep-export");
    const int tracks = 254;
    const auto stem = juce::String::repeatedString ("t", 120) + "-";
    const auto nameLength = stem.length() + 3 + (int) juce::String ("_Processed.wav").length();
    const auto folder = deepestFolder (temp.folder, nameLength);
    const auto targets = earlierExports (folder, tracks, stem);
    ASSERT_GE (targets.front().getFullPathName().length() + 37, PATH_MAX - 60);
    startAgain();

    // Killed after the tenth of its renames.
    ASSERT_EQ (KillInjection::run (folder, KillInjection::never, KillInjection::Granularity::byte,
                                   [&] { exportAndDie (targets, 10); }).exitStatus, 0);
    EXPECT_EQ (targets[9].loadFileAsString(), "new 9");

    juce::StringArray notes;
    startAgain ({}, nullptr, &notes);

    for (int i = 0; i < tracks; ++i)
        EXPECT_EQ (targets[(size_t) i].loadFileAsString(), "earlier " + juce::String (i)) << i;

    EXPECT_EQ (namesIn (folder).size(), tracks);   // nothing hidden is left
    ASSERT_EQ (notes.size(), 1);
    EXPECT_TRUE (notes[0].contains ("has been undone: 10 earlier files are back")) << notes[0];
    ReplacementKill::expectNoScratchFileOrRecord();
}

TEST (CrashRecovery, AFileMadeAnewWhereTheRunsFileWasIsLeftAsItIsAndNamed)
{
    // A kill after the first of three renames of an export; the user then deletes the first file and
    // makes a new one there, which the file system may give the inode the exported file had. That is
    // told from the exported file by its birth time: the record is made to say the exported file was
    // born earlier, as a file made anew in its inode would be.
    TempFolder temp ("made-anew");
    const auto targets = earlierExports (temp.folder, 3, "Kick");
    startAgain();
    ASSERT_EQ (KillInjection::run (temp.folder, KillInjection::never, KillInjection::Granularity::byte,
                                   [&] { exportAndDie (targets, 1); }).exitStatus, 0);
    ASSERT_EQ (targets[0].loadFileAsString(), "new 0");

    const auto recordsFolder = LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder());
    int changed = 0;

    for (auto& recordFile : recordsFolder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        auto record = juce::JSON::parse (recordFile.loadFileAsString());

        if (auto* members = record.getProperty ("members", {}).getArray())
        {
            auto* first = (*members)[0].getDynamicObject();
            ASSERT_NE (first, nullptr);
            ASSERT_GT ((juce::int64) first->getProperty ("born"), 0) << "the file system keeps no birth times";
            first->setProperty ("born", (juce::int64) first->getProperty ("born") - 1);
            ASSERT_TRUE (recordFile.replaceWithText (juce::JSON::toString (record)));
            ++changed;
        }
    }

    ASSERT_EQ (changed, 1);
    juce::StringArray notes;
    startAgain ({}, nullptr, &notes);

    EXPECT_EQ (targets[0].loadFileAsString(), "new 0");   // the user's file, left as it is
    EXPECT_EQ (targets[1].loadFileAsString(), "earlier 1");
    EXPECT_EQ (targets[2].loadFileAsString(), "earlier 2");
    EXPECT_EQ (namesIn (temp.folder).size(), 3);
    ASSERT_EQ (notes.size(), 1);
    EXPECT_TRUE (notes[0].contains (targets[0].getFullPathName() + " was made anew")) << notes[0];
    ReplacementKill::expectNoScratchFileOrRecord();
}

TEST (CrashRecovery, AKillBetweenMakingATemporaryFileAndRecordingItLeavesNothingAfterTheNextStart)
{
    // The records are written into the records folder: the kill comes after each step there, around
    // the making of the temporary file beside the user's file.
    TempFolder temp ("planned");
    const auto target = temp.file ("other.tbg");
    ASSERT_TRUE (target.replaceWithText ("the user's other group"));
    startAgain();
    const auto recordsFolder = LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder());
    ::mkdir (recordsFolder.getFullPathName().toRawUTF8(), 0700);
    ASSERT_TRUE (recordsFolder.isDirectory());

    auto replace = [&target]
    {
        FileReplacement replacement (target);
        ASSERT_TRUE (replacement.isOpen());
        ASSERT_TRUE (replacement.replaceWith ("new", 3));
    };

    const auto trace = KillInjection::run (recordsFolder, KillInjection::never, KillInjection::Granularity::byte, replace);
    ASSERT_EQ (trace.exitStatus, 0);
    ASSERT_EQ (target.loadFileAsString(), "new");
    ASSERT_GE (trace.events.size(), 2u);

    // After every step, and in the middle of every record's write (a record cut short is no record).
    std::vector<std::function<KillInjection::Outcome()>> kills;

    for (int event = 0; event < (int) trace.events.size(); ++event)
    {
        const auto& e = trace.events[(size_t) event];
        kills.push_back ([&, event] { return KillInjection::runKilledAfterEvent (recordsFolder, event, replace); });

        if (e.kind == KillInjection::Event::Kind::write && e.size > 1)
            kills.push_back ([&, e] { return KillInjection::run (recordsFolder, e.bytesBefore + e.size / 2,
                                                                 KillInjection::Granularity::byte, replace); });
    }

    for (size_t k = 0; k < kills.size(); ++k)
    {
        SCOPED_TRACE ("kill " + juce::String ((int) k) + " of " + juce::String ((int) kills.size()) + " in\n"
                      + KillInjection::describe (trace.events));
        ASSERT_TRUE (target.replaceWithText ("the user's other group"));
        ASSERT_TRUE (kills[k]().killed);
        startAgain();

        const auto content = target.loadFileAsString();
        EXPECT_TRUE (content == "new" || content == "the user's other group") << content;
        EXPECT_EQ (namesIn (temp.folder), juce::StringArray ("other.tbg"));
        ReplacementKill::expectNoScratchFileOrRecord();
    }
}

TEST (CrashRecovery, ASingleFilesRecordLeavesAFileMadeAnewInItsInodeAloneAndNamesIt)
{
    // A save or Save As killed with its new version written but not in place (a temporary file), and
    // one killed after the rename with the earlier version still kept aside (commit (true)); each
    // record is then made to say its file was born earlier, as a file made anew in its inode would be.
    struct Case { const char* name; bool committed; };

    for (auto c : { Case { "a temporary file", false }, Case { "an earlier version kept aside", true } })
    {
        SCOPED_TRACE (c.name);
        TempFolder temp ("single-made-anew");
        const auto target = temp.file ("song.tbg");
        ASSERT_TRUE (target.replaceWithText ("earlier song"));
        startAgain();

        ASSERT_EQ (KillInjection::run (temp.folder, KillInjection::never, KillInjection::Granularity::byte, [&]
        {
            FileReplacement replacement (target);
            auto stream = replacement.createOutputStream();
            ASSERT_NE (stream, nullptr);
            ASSERT_TRUE (stream->write ("new song", 8) && stream->finish (false));
            stream.reset();

            if (c.committed)
            {
                ASSERT_TRUE (replacement.commit (true));
            }

            dieHere();
        }).exitStatus, 0);

        const auto recordsFolder = LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder());
        juce::String leftPath;

        for (auto& recordFile : recordsFolder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            auto record = juce::JSON::parse (recordFile.loadFileAsString());
            auto* object = record.getDynamicObject();
            ASSERT_NE (object, nullptr);

            if ((bool) object->getProperty ("planned") || (juce::int64) object->getProperty ("born") <= 0)
                continue;

            object->setProperty ("born", (juce::int64) object->getProperty ("born") - 1);
            ASSERT_TRUE (recordFile.replaceWithText (juce::JSON::toString (record)));
            leftPath = object->getProperty ("path").toString();
        }

        ASSERT_TRUE (leftPath.isNotEmpty());
        ASSERT_TRUE (juce::File (leftPath).existsAsFile());
        const auto bytesBefore = juce::File (leftPath).loadFileAsString();
        juce::StringArray notes;
        startAgain ({}, nullptr, &notes);

        EXPECT_EQ (juce::File (leftPath).loadFileAsString(), bytesBefore);
        EXPECT_EQ (target.loadFileAsString(), c.committed ? "new song" : "earlier song");
        ASSERT_EQ (notes.size(), 1);
        EXPECT_TRUE (notes[0].startsWith (leftPath + " was made anew")) << notes[0];
        ReplacementKill::expectNoScratchFileOrRecord();
    }
}

TEST (CrashRecovery, AnExportWhoseSetCannotBeRecordedFailsBeforeAnyFileIsTouched)
{
    TempFolder temp ("unrecorded-export");
    fixture::GroupFixture g;
    fixture::addProcessedAndPlainTracks (g);
    ASSERT_TRUE (g.writeTail());

    for (auto* name : { "Room.wav", "Snare_Processed.wav" })
        ASSERT_TRUE (temp.file (name).replaceWithText ("an earlier export"));

    // No record can be written: a plain file is where the records folder belongs.
    const auto recordsFolder = LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder());
    const auto recordsAside = recordsFolder.getSiblingFile ("leftovers-aside");
    ASSERT_TRUE (recordsFolder.moveFileTo (recordsAside));
    ASSERT_TRUE (recordsFolder.replaceWithText ("not a folder"));

    ExportGroupJob job (temp.folder, g.group.get());
    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    testing::internal::GetCapturedStderr();

    EXPECT_FALSE (job.getResult().succeeded());
    EXPECT_TRUE (job.getResult().failureReason.contains ("record")) << job.getResult().failureReason;
    EXPECT_EQ (namesIn (temp.folder), juce::StringArray ({ "Room.wav", "Snare_Processed.wav" }));

    for (auto* name : { "Room.wav", "Snare_Processed.wav" })
        EXPECT_EQ (temp.file (name).loadFileAsString(), "an earlier export") << name;

    ASSERT_TRUE (recordsFolder.deleteFile());
    ASSERT_TRUE (recordsAside.moveFileTo (recordsFolder));
}
