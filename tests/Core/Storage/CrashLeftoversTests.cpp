// What a crash, a kill or a logout leaves behind is found and removed at the next start, and nothing
// else; the private folder of a chosen temporary-files location.
#include "Analysis/TamberonProcess.h"
#include "GroupFileFixture.h"
#include "Jobs/SaveJobs.h"
#include "Storage/SafeFileTransfer.h"
#include "KillInjection.h"
#include "ReplacementKill.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Storage/TamberonScratchFolder.h"
#include "Model/GroupFileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using TestSupport::TempFolder;

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    /** Names and bytes of every file (hidden ones too) in a folder and its sub-folders. The bytes are
        kept as strings: the framework's blocks hand memcpy and memcmp a null pointer when empty. */
    std::map<juce::String, std::string> contentOf (const juce::File& folder)
    {
        std::map<juce::String, std::string> files;

        for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        {
            std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
            files[f.getRelativePathFrom (folder)] = std::string (std::istreambuf_iterator<char> (in), {});
        }

        return files;
    }

    juce::StringArray namesOf (const std::map<juce::String, std::string>& files)
    {
        juce::StringArray names;

        for (auto& [name, bytes] : files)
            names.add (name);

        return names;
    }

    /** An analysed-to-be group of a kick and a snare, in a scratch file. */
    void addSortedKickAndSnare (fixture::GroupFixture& g)
    {
        fixture::addKickAndSnare (g);
        g.group->sortTracks();
    }

    /** Analyses a new group; the analysis output goes to the temporary-files location given (none: the
        scratch folder). */
    std::function<void()> analysis (const juce::File& location)
    {
        return [location]
        {
            auto& properties = TamberonRuntimeProperties::getInstance();
            properties.useDefaultTempFileLocation = location == juce::File();
            properties.tempFileLocation = location.getFullPathName();

            fixture::GroupFixture g;
            addSortedKickAndSnare (g);
            TamberonProcess process (g.group.get());
            process.run (TamberonJobContext::none());
            EXPECT_FALSE (process.hasFailed()) << process.getFailureReason();
        };
    }

    using ReplacementKill::startAgain;

    /** Files of the user's own that must outlive every clean-up: a settings-like file, a file with a
        scratch name that is no group file, a hidden file and a sub-folder's file. */
    void addUsersFiles (const juce::File& folder)
    {
        EXPECT_TRUE (folder.getChildFile ("AudioDeviceSetup.config").replaceWithText ("<DEVICESETUP/>"));
        EXPECT_TRUE (folder.getChildFile ("mnopqrstuvwx").replaceWithText ("the user's notes"));
        EXPECT_TRUE (folder.getChildFile (".hidden").replaceWithText ("x"));
        EXPECT_TRUE (folder.getChildFile ("kept/abcdefghijkl").create());
    }
}

TEST (CrashLeftovers, APrivateFolderIsRefusedWhenAnotherUserCouldReachItsFiles)
{
    TempFolder location ("temporary-location");

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;   // the folder to check, as someone left it
        const char* refusal;                // empty: usable (and then 0700 and ours)
    };

    const Case cases[] = {
        { "missing: made", [&] { return location.file ("missing/Tamberon"); }, "" },
        { "made 0755 by an earlier version: tightened",
          [&] { auto f = location.file ("earlier/Tamberon"); f.createDirectory(); ::chmod (f.getFullPathName().toRawUTF8(), 0755); return f; }, "" },
        { "world-writable", [&] { auto f = location.file ("open/Tamberon"); f.createDirectory(); ::chmod (f.getFullPathName().toRawUTF8(), 0777); return f; },
          "other users may write into it" },
        { "sticky and world-writable", [&] { auto f = location.file ("sticky/Tamberon"); f.createDirectory(); ::chmod (f.getFullPathName().toRawUTF8(), 01777); return f; },
          "other users may write into it" },
        { "a link to a folder of the user's",
          [&] { auto real = location.file ("real"); real.createDirectory(); ::chmod (real.getFullPathName().toRawUTF8(), 0700);
                auto f = location.file ("linked/Tamberon"); f.getParentDirectory().createDirectory();
                ::symlink (real.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); return f; },
          "it is a link or a file" },
        { "a file", [&] { auto f = location.file ("file/Tamberon"); f.getParentDirectory().createDirectory(); f.replaceWithText ("x"); return f; },
          "it is a link or a file" },
        { "another user's",
          [&] {
              // Root gives it away; anyone else meets /tmp, which root owns.
              if (::geteuid() != 0)
                  return juce::File ("/tmp");
              auto f = location.file ("theirs/Tamberon"); f.createDirectory();
              ::chmod (f.getFullPathName().toRawUTF8(), 0700);
              EXPECT_EQ (::chown (f.getFullPathName().toRawUTF8(), TestSupport::nobodyUser, TestSupport::nobodyGroup), 0);
              return f; },
          "it belongs to another user" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = c.make();
        const auto result = TamberonScratchFolder::preparePrivateFolder (folder);

        if (juce::String (c.refusal).isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (modeOf (folder), (mode_t) 0700);
        }
        else
        {
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains (c.refusal)) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains ("choose another temporary files location")) << result.getErrorMessage();
        }
    }
}

TEST (CrashLeftovers, AnAnalysisIntoATemporaryLocationOthersCanReachIsRefusedAndWritesNothingThere)
{
    TempFolder location ("shared-location");
    const auto theirs = location.file ("Tamberon");
    ASSERT_TRUE (theirs.createDirectory());
    ASSERT_EQ (::chmod (theirs.getFullPathName().toRawUTF8(), 0777), 0);

    fixture::GroupFixture g;
    addSortedKickAndSnare (g);
    const auto groupFile = g.file();

    auto& properties = TamberonRuntimeProperties::getInstance();
    properties.useDefaultTempFileLocation = false;
    properties.tempFileLocation = location.folder.getFullPathName();

    TamberonProcess process (g.group.get());
    process.run (TamberonJobContext::none());
    properties = TamberonRuntimeProperties();

    EXPECT_TRUE (process.hasFailed());
    EXPECT_TRUE (process.getFailureReason().contains ("other users may write into it")) << process.getFailureReason();
    EXPECT_EQ (theirs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (g.file(), groupFile);
    EXPECT_FALSE (g.group->isGroupProcessed());
}

TEST (CrashLeftovers, ALinkPutInTheOutputsPlaceFailsTheAnalysisAndItsFileIsNeverWritten)
{
    TempFolder location ("swap-location");
    TempFolder elsewhere ("victim");
    const auto victim = elsewhere.file ("private.key");
    ASSERT_TRUE (victim.replaceWithText ("the user's secret"));
    ASSERT_EQ (::chmod (victim.getFullPathName().toRawUTF8(), 0600), 0);

    fixture::GroupFixture g;
    addSortedKickAndSnare (g);
    const auto groupFile = g.file();
    const auto privateFolder = location.file ("Tamberon");

    auto& properties = TamberonRuntimeProperties::getInstance();
    properties.useDefaultTempFileLocation = false;
    properties.tempFileLocation = location.folder.getFullPathName();

    // As soon as the output holds a first block, its name leads to the victim instead.
    bool swapped = false;
    TamberonJobContext context;
    context.progress = [&] (double)
    {
        if (swapped)
            return;

        for (auto& f : privateFolder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            if (TamberonScratchFolder::isScratchFileName (f.getFileName()) && f.getSize() > 0)
            {
                ASSERT_TRUE (f.deleteFile());
                ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
                swapped = true;
            }
        }
    };

    TamberonProcess process (g.group.get());
    process.run (context);
    properties = TamberonRuntimeProperties();

    ASSERT_TRUE (swapped);
    EXPECT_TRUE (process.hasFailed());
    EXPECT_TRUE (process.getFailureReason().contains ("was replaced while the analysis wrote it")) << process.getFailureReason();
    EXPECT_EQ (victim.loadFileAsString(), "the user's secret");
    EXPECT_EQ (modeOf (victim), (mode_t) 0600);
    EXPECT_EQ (g.file(), groupFile);
    EXPECT_FALSE (g.group->isGroupProcessed());
}

TEST (CrashLeftovers, AKillDuringAnAnalysisLeavesAPartialOutputThatTheNextStartRemovesAndNothingElse)
{
    for (bool chosenLocation : { false, true })
    {
        SCOPED_TRACE (chosenLocation ? "into a chosen temporary-files location" : "into the scratch folder");
        TempFolder location ("analysis-kill");
        const auto scratch = TamberonPaths::getScratchFolder();
        const auto outputFolder = chosenLocation ? location.file ("Tamberon") : scratch;
        ASSERT_TRUE (chosenLocation ? TamberonScratchFolder::preparePrivateFolder (outputFolder).wasOk()
                                    : TamberonScratchFolder::prepare (outputFolder));

        addUsersFiles (outputFolder);
        addUsersFiles (location.folder);
        startAgain (outputFolder);   // the lock file is there from now on
        const auto usersFiles = contentOf (outputFolder);
        const auto usersLocation = contentOf (location.folder);
        const auto run = analysis (chosenLocation ? location.folder : juce::File());

        // Traced to the end: where the output's bytes go among the writes into the watched folder (the
        // scratch folder also holds the group's own file, written first).
        const auto trace = KillInjection::run (outputFolder, KillInjection::never, KillInjection::Granularity::byte, run);
        ASSERT_EQ (trace.exitStatus, 0);
        ASSERT_FALSE (trace.events.empty());
        std::vector<std::string> scratchFiles;

        for (auto& e : trace.events)
        {
            const juce::File written (e.path);

            if (e.kind == KillInjection::Event::Kind::write && written.getParentDirectory() == outputFolder
                && TamberonScratchFolder::isScratchFileName (written.getFileName())
                && std::find (scratchFiles.begin(), scratchFiles.end(), e.path) == scratchFiles.end())
                scratchFiles.push_back (e.path);
        }

        ASSERT_EQ (scratchFiles.size(), chosenLocation ? 1u : 2u) << KillInjection::describe (trace.events);
        const auto outputPath = scratchFiles.back();   // in the scratch folder, the group's own file comes first
        const int firstOutputWrite = trace.find ([&] (const KillInjection::Event& e)
                                                 { return e.kind == KillInjection::Event::Kind::write && e.path == outputPath; });
        ASSERT_GE (firstOutputWrite, 0) << KillInjection::describe (trace.events);
        const auto outputStart = trace.events[(size_t) firstOutputWrite].bytesBefore;
        const auto outputBytes = trace.bytesWritten - outputStart;
        startAgain (outputFolder);   // what the traced run left

        // In the first block, in the middle, in the tail, one byte short of the end.
        for (auto killAfter : { outputStart + 100, outputStart + outputBytes / 2, trace.bytesWritten - 200, trace.bytesWritten - 1 })
        {
            SCOPED_TRACE ("killed after " + juce::String (killAfter) + " of " + juce::String (trace.bytesWritten) + " bytes");
            const auto outcome = KillInjection::run (outputFolder, killAfter, KillInjection::Granularity::page, run);
            ASSERT_TRUE (outcome.killed);

            int generated = 0;
            for (auto& f : outputFolder.findChildFiles (juce::File::findFiles, false, "*"))
                if (TamberonScratchFolder::isScratchFileName (f.getFileName()) && f.getFileName() != "mnopqrstuvwx")
                    ++generated;

            EXPECT_GE (generated, 1);   // the partial output (and the scratch group's own file)

            startAgain (chosenLocation ? outputFolder : juce::File());
            EXPECT_EQ (namesOf (contentOf (outputFolder)), namesOf (usersFiles));
            EXPECT_TRUE (contentOf (outputFolder) == usersFiles);
            EXPECT_TRUE (contentOf (location.folder) == usersLocation);

            EXPECT_EQ (LeftoverRecords::getRecordsFolder (scratch).getNumberOfChildFiles (juce::File::findFiles), 0);
        }
    }
}

TEST (CrashLeftovers, AKillDuringASaveToAnotherFileSystemLeavesTheFileThereAndTheNextStartRemovesTheCopy)
{
    const juce::File shm ("/dev/shm");
    ASSERT_TRUE (shm.isDirectory()) << "the test needs a second file system at /dev/shm";
    TempFolder destinationFolder ("save-elsewhere", shm);
    const auto destination = destinationFolder.file ("Song.tbg");
    ASSERT_TRUE (destination.replaceWithText ("the user's earlier song"));
    ASSERT_EQ (::chmod (destination.getFullPathName().toRawUTF8(), 0600), 0);
    addUsersFiles (destinationFolder.folder);
    const auto before = contentOf (destinationFolder.folder);

    auto save = [&destination]
    {
        fixture::GroupFixture g;
        addSortedKickAndSnare (g);
        ASSERT_FALSE (SafeFileTransfer::onSameFileSystem (juce::File (g.file()), destination));
        SaveAsTrackJob job (g.group.get(), juce::File (g.file()), destination, false, true);
        job.run (TamberonJobContext::none());
        EXPECT_TRUE (job.getResult().written) << job.getResult().problem;
    };

    const auto trace = KillInjection::run (destinationFolder.folder, KillInjection::never, KillInjection::Granularity::byte, save);
    ASSERT_EQ (trace.exitStatus, 0);
    EXPECT_EQ (modeOf (destination), (mode_t) 0600);
    ASSERT_TRUE (destination.replaceWithText ("the user's earlier song"));
    ASSERT_EQ (::chmod (destination.getFullPathName().toRawUTF8(), 0600), 0);
    startAgain();

    for (auto killAfter : { (juce::int64) 1, trace.bytesWritten / 2, trace.bytesWritten - 1 })
    {
        SCOPED_TRACE ("killed after " + juce::String (killAfter) + " of " + juce::String (trace.bytesWritten) + " bytes");
        const auto outcome = KillInjection::run (destinationFolder.folder, killAfter, KillInjection::Granularity::page, save);
        ASSERT_TRUE (outcome.killed);

        // The file there is as it was; beside it a hidden copy of the program's.
        auto after = contentOf (destinationFolder.folder);
        int copies = 0;

        for (auto it = after.begin(); it != after.end();)
        {
            if (FileReplacement::isTemporaryFileName (it->first))
            {
                ++copies;
                it = after.erase (it);
            }
            else
            {
                ++it;
            }
        }

        EXPECT_EQ (copies, 1);
        EXPECT_TRUE (after == before);

        startAgain();
        EXPECT_TRUE (contentOf (destinationFolder.folder) == before);
        EXPECT_EQ (modeOf (destination), (mode_t) 0600);
    }
}

TEST (CrashLeftovers, OnlyWhatARecordProvesIsRemovedAndAnEarlierVersionMovedAsideComesBack)
{
    TempFolder folder ("records");
    const auto scratch = TamberonPaths::getScratchFolder();

    // A recorded temporary file whose name now leads to another file: that file stays. (The recorded
    // file lives on under a second name, so that the other file cannot get its inode.)
    const auto temporary = folder.file (FileReplacement::makeTemporaryName ("song.tbg", LeftoverRecords::makeToken()));
    ASSERT_TRUE (temporary.replaceWithText ("ours"));
    ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::temporary, temporary, temporary).isEmpty());
    ASSERT_EQ (::link (temporary.getFullPathName().toRawUTF8(), folder.file ("moved.tbg").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (temporary.deleteFile());
    ASSERT_TRUE (temporary.replaceWithText ("someone else's"));

    // A recorded scratch file that is now a link: the link stays, and so does what it leads to.
    const auto target = folder.file ("target.txt");
    ASSERT_TRUE (target.replaceWithText ("linked to"));
    const auto scratchFile = folder.file ("abcdefghijkl");
    ASSERT_TRUE (scratchFile.replaceWithText ("output"));
    ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::scratch, scratchFile, scratchFile).isEmpty());
    ASSERT_TRUE (scratchFile.deleteFile());
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), scratchFile.getFullPathName().toRawUTF8()), 0);

    // An earlier version moved aside (a file system without second names) when the kill came: it
    // goes back to its name. Another one whose new version arrived: it goes.
    const auto song = folder.file ("song.wav");
    ASSERT_TRUE (song.replaceWithText ("earlier song"));
    const auto aside = folder.file (FileReplacement::makeTemporaryName ("song.wav", LeftoverRecords::makeToken()));
    ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::keptVersion, song, aside, song).isEmpty());
    ASSERT_EQ (std::rename (song.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()), 0);

    const auto take = folder.file ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("earlier take"));
    const auto takeAside = folder.file (FileReplacement::makeTemporaryName ("take.wav", LeftoverRecords::makeToken()));
    ASSERT_FALSE (LeftoverRecords::addExisting (LeftoverRecords::Kind::keptVersion, take, takeAside, take).isEmpty());
    ASSERT_EQ (::link (take.getFullPathName().toRawUTF8(), takeAside.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (take.deleteFile());
    ASSERT_TRUE (take.replaceWithText ("new take"));

    // This process's own records wait for a later run; the next start settles them.
    EXPECT_EQ (LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::leave), 0);
    EXPECT_EQ (LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::settle), 2);

    EXPECT_EQ (temporary.loadFileAsString(), "someone else's");
    EXPECT_EQ (folder.file ("moved.tbg").loadFileAsString(), "ours");
    EXPECT_TRUE (scratchFile.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "linked to");
    EXPECT_EQ (song.loadFileAsString(), "earlier song");
    EXPECT_FALSE (aside.exists());
    EXPECT_EQ (take.loadFileAsString(), "new take");
    EXPECT_FALSE (takeAside.exists());
    EXPECT_EQ (LeftoverRecords::getRecordsFolder (scratch).getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (CrashLeftovers, ScratchFilesAreMadeExclusivelyPrivateAndRecorded)
{
    const auto scratch = TamberonPaths::getScratchFolder();
    const auto made = TamberonScratchFolder::createScratchFile (scratch);
    ASSERT_NE (made.file, juce::File()) << made.error;
    EXPECT_TRUE (TamberonScratchFolder::isScratchFileName (made.file.getFileName()));
    EXPECT_EQ (made.file.getParentDirectory(), scratch);
    EXPECT_EQ (modeOf (made.file), (mode_t) 0600);
    EXPECT_EQ (made.file.getSize(), 0);
    EXPECT_TRUE (made.isStillThere());
    EXPECT_EQ (LeftoverRecords::getRecordsFolder (scratch).getNumberOfChildFiles (juce::File::findFiles), 1);

    ASSERT_TRUE (made.file.deleteFile());
    EXPECT_FALSE (made.isStillThere());
}

TEST (CrashLeftovers, AKillAtAnyStepOfASaveThatMovesTheScratchFileLeavesTheOldOrNewFileAndTheNextStartNothingOfOurs)
{
    // The save of a new group and the save after an analysis both move the group's scratch file over
    // the user's file: onto a new name, and over an earlier version.
    for (bool overEarlier : { false, true })
    {
        SCOPED_TRACE (overEarlier ? "over an earlier file" : "onto a new name");
        TempFolder destinationFolder ("save-move-kill");
        const auto destination = destinationFolder.file ("Song.tbg");
        const std::string earlier = "the user's earlier song";
        addUsersFiles (destinationFolder.folder);

        auto putBackEarlier = [&]
        {
            destination.deleteFile();

            if (overEarlier)
            {
                ASSERT_TRUE (destination.replaceWithText (earlier));
                ASSERT_EQ (::chmod (destination.getFullPathName().toRawUTF8(), 0600), 0);
            }
        };

        auto save = [&destination]
        {
            fixture::GroupFixture g;
            addSortedKickAndSnare (g);
            ASSERT_TRUE (SafeFileTransfer::onSameFileSystem (juce::File (g.file()), destination));
            SaveAsTrackJob job (g.group.get(), juce::File (g.file()), destination, false, true);
            job.run (TamberonJobContext::none());
            EXPECT_TRUE (job.getResult().written) << job.getResult().problem;
            EXPECT_TRUE (job.getResult().moved);
        };

        putBackEarlier();
        const auto trace = KillInjection::run (destinationFolder.folder, KillInjection::never, KillInjection::Granularity::byte, save);
        ASSERT_EQ (trace.exitStatus, 0);
        ASSERT_GE (trace.count (KillInjection::Event::Kind::rename), 2) << KillInjection::describe (trace.events);
        const auto saved = contentOf (destinationFolder.folder).at ("Song.tbg");
        ASSERT_GT (saved.size(), (size_t) 88200 * 4);
        putBackEarlier();
        startAgain();
        auto before = contentOf (destinationFolder.folder);
        before.erase ("Song.tbg");

        // After every write, sync and rename that reaches the folder.
        for (int event = 0; event < (int) trace.events.size(); ++event)
        {
            SCOPED_TRACE ("killed after event " + juce::String (event) + ":\n" + KillInjection::describe ({ trace.events[(size_t) event] }));
            const auto outcome = KillInjection::runKilledAfterEvent (destinationFolder.folder, event, save);
            ASSERT_TRUE (outcome.killed);

            auto checkFolder = [&]
            {
                auto after = contentOf (destinationFolder.folder);
                const auto song = after.find ("Song.tbg");

                if (song == after.end())
                    EXPECT_FALSE (overEarlier) << "the user's file is gone";
                else
                    EXPECT_TRUE (song->second == saved || (overEarlier && song->second == earlier))
                        << "Song.tbg holds " << song->second.size() << " bytes, neither the old nor the new file";

                if (song != after.end())
                    after.erase (song);

                return after;
            };

            checkFolder();
            startAgain();
            const auto cleaned = checkFolder();

            // Nothing hidden of ours beside the user's file, nothing in the scratch folder, no record.
            EXPECT_EQ (namesOf (cleaned), namesOf (before));
            EXPECT_TRUE (cleaned == before);

            ReplacementKill::expectNoScratchFileOrRecord();
            putBackEarlier();
        }
    }
}

TEST (CrashLeftovers, ACleanEndRemovesTheRecordsOfTheFilesItRemovedAndKeepsThoseOfFilesStillThere)
{
    TempFolder folder ("clean-end");
    TamberonScratchFolder::Lock lock (TamberonPaths::getScratchFolder());
    ASSERT_TRUE (lock.tryAcquire());
    const auto records = LeftoverRecords::getRecordsFolder (TamberonPaths::getScratchFolder());

    // Two scratch files (one a saved group's, moved to the user's name), and a temporary file beside a
    // user's file whose job is still at work.
    const auto first = TamberonScratchFolder::createScratchFile (TamberonPaths::getScratchFolder());
    const auto second = TamberonScratchFolder::createScratchFile (TamberonPaths::getScratchFolder());
    ASSERT_NE (first.file, juce::File());
    ASSERT_NE (second.file, juce::File());
    const auto saved = folder.file ("Song.tbg");

    {
        FileReplacement move (saved);
        ASSERT_TRUE (move.takeOver (second.file));
        ASSERT_TRUE (move.commit());
    }

    // The file at work has two records: the one written before it was made, and its own.
    FileReplacement atWork (folder.file ("notes.txt"));
    ASSERT_TRUE (atWork.isOpen());
    EXPECT_EQ (records.getNumberOfChildFiles (juce::File::findFiles), 4);

    ASSERT_TRUE (TamberonScratchFolder::cleanUpAtEnd (lock, GroupFileCheck::isGroupFile));

    EXPECT_FALSE (first.file.exists());
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (atWork.getTemporaryFile().existsAsFile());
    EXPECT_EQ (records.getNumberOfChildFiles (juce::File::findFiles), 1) << "only the file still at work is recorded";

    atWork.discard();
    EXPECT_EQ (records.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (CrashLeftovers, AKillAtAnyStepOfASaveThatCopiesLeavesTheOldOrNewFileAndTheNextStartNothingOfOurs)
{
    // A copy (the group keeps its own file) into a hidden file beside the destination, whose tail is
    // then rewritten there and renamed over the hidden name, before it takes the destination's place.
    TempFolder destinationFolder ("save-copy-kill");
    const auto destination = destinationFolder.file ("Song.tbg");
    const std::string earlier = "the user's earlier song";
    addUsersFiles (destinationFolder.folder);

    auto putBackEarlier = [&]
    {
        ASSERT_TRUE (destination.replaceWithText (earlier));
    };

    auto save = [&destination]
    {
        fixture::GroupFixture g;
        addSortedKickAndSnare (g);
        SaveAsTrackJob job (g.group.get(), juce::File (g.file()), destination, true, false);
        job.run (TamberonJobContext::none());
        EXPECT_TRUE (job.getResult().written) << job.getResult().problem;
        EXPECT_FALSE (job.getResult().moved);
    };

    putBackEarlier();
    const auto trace = KillInjection::run (destinationFolder.folder, KillInjection::never, KillInjection::Granularity::byte, save);
    ASSERT_EQ (trace.exitStatus, 0);
    const auto saved = contentOf (destinationFolder.folder).at ("Song.tbg");
    putBackEarlier();
    startAgain();
    auto before = contentOf (destinationFolder.folder);
    before.erase ("Song.tbg");

    // Every sync, cut and rename, and the first and last write into each file.
    const auto points = trace.stepPoints();

    for (auto point : points)
    {
        SCOPED_TRACE ("killed after event " + juce::String (point) + ":\n" + KillInjection::describe ({ trace.events[(size_t) point] }));
        ASSERT_TRUE (KillInjection::runKilledAfterEvent (destinationFolder.folder, point, save).killed);
        startAgain();

        auto cleaned = contentOf (destinationFolder.folder);
        ASSERT_EQ (cleaned.count ("Song.tbg"), 1u);
        EXPECT_TRUE (cleaned["Song.tbg"] == saved || cleaned["Song.tbg"] == earlier);
        cleaned.erase ("Song.tbg");
        EXPECT_EQ (namesOf (cleaned), namesOf (before));
        EXPECT_TRUE (cleaned == before);
        ReplacementKill::expectNoScratchFileOrRecord();
        putBackEarlier();
    }
}
