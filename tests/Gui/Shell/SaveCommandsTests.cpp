// Saving the selected group: in place, over its origin, under a new name, all groups, and failures.
#include <gtest/gtest.h>

#include "Shell/TamberonSaveCommands.h"
#include "Storage/TamberonScratchFolder.h"
#include "Model/GroupFileCheck.h"
#include "WorkspaceFixture.h"
#include "Util/TamberonPaths.h"

using namespace WorkspaceFixture;

namespace
{
    // The fixture supplies the folder that every file in these tests is written to; this class
    // adds nothing of its own.
    class SaveCommands : public WorkspaceFixture::Test {};

    bool isRecent (TamberonWorkspace& ws, const juce::File& file)
    {
        // Compares full path names, so a file counts as recent only under the exact path it was
        // saved to.
        return ws.getRecentFiles().getAllFilenames().contains (file.getFullPathName());
    }

    /** A new group on a scratch file with one imported track. */
    juce::WeakReference<Group> newGroupWithTrack (Rig& rig, const juce::String& source = "/rec/Kick.wav")
    {
        // The two flags put the group on a scratch file, which the callers below rely on when they
        // keep its path to check later.
        auto group = rig->addEmptyGroup (true, true);
        EXPECT_NE (group, nullptr);
        // A failed creation is reported by the EXPECT above and handed back as null, so each
        // caller's ASSERT_NE stops the test.
        if (group != nullptr)
            GroupTestSupport::importTrack (*group, source, 20000, false, 7, DrumType::kick);
        // A weak reference, so after a save the callers can check with ASSERT_NE that the group
        // was not deleted.
        return group;
    }
}

TEST_F (SaveCommands, ANamedGroupSavesInPlaceRewritingOnlyTheTail)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("take.tbg");
    // Two tracks, so there are two blocks ahead of the tail, and the save must leave both byte for
    // byte.
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::other, 30000 }, { DrumType::other, 20000 } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    // Marked unsaved so needsFlush is true before the save, and its clearing below shows the save
    // really ran.
    markUnsaved (*group);

    const auto before = contentsOf (file);
    // Both blocks are read before the save so they can be compared with what the file holds after
    // it.
    const auto blocksBefore = std::make_pair (blockOf (file, 0), blockOf (file, 1));
    TamberonSaveCommands save (*rig);
    EXPECT_TRUE (save.saveGroup());

    // A group that already has a file saves without a chooser and without any question.
    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());
    EXPECT_TRUE (rig.dialogs.questions.empty());
    ASSERT_NE (group, nullptr);
    EXPECT_FALSE (group->needsFlush());
    EXPECT_EQ (juce::File (group->getFilename()), file);
    EXPECT_TRUE (isRecent (*rig, file));

    // The track blocks are untouched; the tail changed.
    EXPECT_EQ (blockOf (file, 0), blocksBefore.first);
    EXPECT_EQ (blockOf (file, 1), blocksBefore.second);
    // Without this, two empty blocks would pass the equality checks above without proving
    // anything.
    EXPECT_GT (blocksBefore.first.getSize(), 0u);
    EXPECT_NE (contentsOf (file), before);

    // A second workspace reads the file back, showing that the rewritten tail can be read.
    Rig reopened;
    auto again = reopened->addGroup (file.getFullPathName(), true);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getDrumTypeForTrack (0), group->getDrumTypeForTrack (0));
}

TEST_F (SaveCommands, ANamedGroupWithADeletedTrackIsCompactedAtTheSamePath)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("take.tbg");
    // The middle snare carries the deleted flag, so only the first and third tracks should survive
    // the save.
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare, 20000, true }, { DrumType::other, 30000 } }));
    const auto original = folder.getChildFile ("take-before.tbg");
    // A copy of the file as it was, to compare the surviving blocks against after the save.
    ASSERT_TRUE (file.copyFileTo (original));
    ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);

    TamberonSaveCommands save (*rig);
    // The in-place save, with no chooser; because a track is deleted it must rewrite the file at
    // the same path without it.
    EXPECT_TRUE (save.internalSaveSelectedProject());

    auto group = rig->getSelectedGroup();
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (juce::File (group->getFilename()), file);
    EXPECT_EQ (group->getNumberOfTracks(), 2);
    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());

    // The file at the same path now holds the kick and the other track, with their blocks as they
    // were, and nothing of the deleted snare.
    Rig reopened;
    auto again = reopened->addGroup (file.getFullPathName(), true);
    ASSERT_NE (again, nullptr);
    EXPECT_FALSE (again->hasDeletedFiles());
    ASSERT_EQ (again->getNumberOfTracks(), 2);
    // The sources keep their numbering: /rec/3.wav is the third original track, now at index 1.
    EXPECT_EQ (again->getTrackAtIndex (0)->getFilename(), "/rec/1.wav");
    EXPECT_EQ (again->getTrackAtIndex (1)->getFilename(), "/rec/3.wav");
    EXPECT_EQ (again->getDrumTypeForTrack (0), DrumType::kick);
    EXPECT_EQ (again->getDrumTypeForTrack (1), DrumType::other);
    EXPECT_EQ (blockOf (file, 0), blockOf (original, 0));
    // Block 1 of the saved file equals block 2 of the original, so kept blocks are copied
    // unchanged and only move up.
    EXPECT_EQ (blockOf (file, 1), blockOf (original, 2));
    // Smaller because the deleted snare's block is no longer in the file.
    EXPECT_LT (file.getSize(), original.getSize());
}

TEST_F (SaveCommands, ANewGroupAsksForAFileAdoptsItAndThenSavesInPlace)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto group = newGroupWithTrack (rig);
    ASSERT_NE (group, nullptr);
    group->setDescription ("Groove");
    // The scratch path is kept to check that it is removed once the group adopts its chosen file.
    const juce::File scratch (group->getFilename());

    TamberonSaveCommands save (*rig);
    EXPECT_FALSE (save.internalSaveSelectedProject());   // nothing to go back to: the caller asks for a name
    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());

    const auto target = folder.getChildFile ("sub").getChildFile ("groove");   // no extension typed
    target.getParentDirectory().createDirectory();
    // The scripted chooser will answer with this extension-less path.
    rig.dialogs.filesToSave = { target };
    EXPECT_TRUE (save.saveGroup());

    // Exactly one chooser, whose title carries the group's description in parentheses.
    ASSERT_EQ (rig.dialogs.chooserTitles, juce::StringArray ("Choose a file to save... (Groove)"));
    // The save adds the .tbg extension to a name typed without one, and the group takes that file.
    const auto adopted = target.withFileExtension ("tbg");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (juce::File (group->getFilename()), adopted);
    EXPECT_TRUE (adopted.existsAsFile());
    // Adopting the chosen file removes the scratch file rather than leaving it behind.
    EXPECT_FALSE (scratch.exists());
    EXPECT_TRUE (isRecent (*rig, adopted));
    // The chosen file's folder becomes the one remembered for later choosers.
    EXPECT_EQ (rig->getLastViewedFolder(), adopted.getParentDirectory().getFullPathName());
    EXPECT_EQ (rig->getSelectedGroup(), group);

    // The next save goes back to the adopted file without asking.
    markUnsaved (*group);
    EXPECT_TRUE (save.saveGroup());
    // Still one chooser title: the second save went straight to the adopted file.
    EXPECT_EQ (rig.dialogs.chooserTitles.size(), 1);
    EXPECT_FALSE (group->needsFlush());
    EXPECT_EQ (juce::File (group->getFilename()), adopted);
}

TEST_F (SaveCommands, AScratchGroupWithAnOriginSavesOverItsOrigin)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto origin = folder.getChildFile ("take.tbg");
    ASSERT_TRUE (writeGroupFile (origin, { { DrumType::snare } }));

    // The state after an analysis: the group sits on a scratch file and stands for its group file.
    auto group = newGroupWithTrack (rig);
    ASSERT_NE (group, nullptr);
    const juce::File scratch (group->getFilename());
    // These two setters make the group stand for origin while it still sits on its scratch file.
    group->setHasTBGOrigin (true);
    group->setTBGOriginFilename (origin.getFullPathName());

    TamberonSaveCommands save (*rig);
    // With an origin to go back to, the save writes over it and needs no chooser.
    EXPECT_TRUE (save.saveGroup());

    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (juce::File (group->getFilename()), origin);
    EXPECT_FALSE (scratch.exists());
    EXPECT_EQ (rig->getSelectedGroup(), group);

    Rig reopened;
    auto again = reopened->addGroup (origin.getFullPathName(), true);
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->getNumberOfTracks(), 1);
    // The origin held a snare and now holds the imported kick, so the scratch group's contents
    // replaced it.
    EXPECT_EQ (again->getDrumTypeForTrack (0), DrumType::kick);
}

TEST_F (SaveCommands, AFailedSaveInPlaceWarnsKeepsTheMarkAndTheFileAndDoesNotAskForAName)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("limited.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare, 30000 } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    const auto recentBefore = rig->getRecentFiles().getAllFilenames();
    TamberonSaveCommands save (*rig);

    // The new tail is as long as the old one: every limit lies inside what the save writes.
    for (auto& [name, limit] : tailLimits (blocksEndOf (*group), file.getSize()))
    {
        // Names each limit so a failure reports which one it came from.
        SCOPED_TRACE (name);
        // Marked again every round so each save starts from the same unsaved state.
        markUnsaved (*group);
        const auto before = contentsOf (file);
        const auto questionsBefore = rig.dialogs.questions.size();

        bool saved = true;
        // The save runs under each limit in turn; every limit falls inside the tail, so the write
        // cannot complete.
        withFileSizeLimit (limit, [&] { saved = save.saveGroup(); });

        EXPECT_FALSE (saved);
        // Each failure adds exactly one warning and never opens a chooser: a failed in-place save
        // does not fall back to asking for a name.
        ASSERT_EQ (rig.dialogs.questions.size(), questionsBefore + 1);
        EXPECT_EQ (rig.dialogs.questions.back().title, "Warning");
        EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());
        ASSERT_NE (group, nullptr);
        EXPECT_TRUE (group->needsFlush());
        EXPECT_EQ (juce::File (group->getFilename()), file);
        // The recent-files list is updated only by a save that succeeds.
        EXPECT_EQ (rig->getRecentFiles().getAllFilenames(), recentBefore);

        // The file is exactly as before, and opens with both tracks' blocks.
        EXPECT_EQ (contentsOf (file), before);
        // Opened directly as a Group rather than through the workspace, to check that the file on
        // disk is still a whole group.
        Group reopened (file.getFullPathName(), rig->getReadAheadThread(), rig.transport);
        ASSERT_TRUE (reopened.isGroupConcrete());
        EXPECT_EQ (reopened.getNumberOfTracks(), 2);
        EXPECT_GT (blockOf (file, 1).getSize(), 0u);
    }

    // Without the limit the same save goes through.
    EXPECT_TRUE (save.saveGroup());
    // The same group, file and save succeed once the limit is lifted, so the failures above came
    // from the limit alone.
    EXPECT_FALSE (group->needsFlush());
}

TEST_F (SaveCommands, AFailedSaveAsKeepsTheGroupOnItsScratchFile)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto group = newGroupWithTrack (rig);
    ASSERT_NE (group, nullptr);
    const juce::File scratch (group->getFilename());
    const auto before = rig->getLastViewedFolder();

    // A folder that cannot exist: its parent is a regular file.
    const auto locked = folder.getChildFile ("plain-file");
    ASSERT_TRUE (locked.replaceWithText ("x"));

    // The chooser answers with a path beneath that plain file, so the folder for it cannot be made
    // and the write fails.
    rig.dialogs.filesToSave = { locked.getChildFile ("take.tbg") };
    TamberonSaveCommands save (*rig);
    EXPECT_FALSE (save.saveGroup());

    ASSERT_NE (group, nullptr);
    EXPECT_EQ (juce::File (group->getFilename()), scratch);
    EXPECT_TRUE (scratch.existsAsFile());
    // The group keeps its generated scratch name after the failure.
    EXPECT_TRUE (group->isNameRandom());
    EXPECT_FALSE (locked.getChildFile ("take.tbg").exists());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    // A failed save changes neither the remembered folder nor the recent files.
    EXPECT_EQ (rig->getLastViewedFolder(), before);
    EXPECT_EQ (rig->getRecentFiles().getNumFiles(), 0);
}

TEST_F (SaveCommands, CancellingTheChooserWritesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto group = newGroupWithTrack (rig);
    ASSERT_NE (group, nullptr);
    const juce::File scratch (group->getFilename());
    // Counts every file and folder beneath the test folder, recursively, to show afterwards that
    // nothing was created.
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true).size();

    TamberonSaveCommands save (*rig);
    // No file is scripted for the chooser, so it comes back cancelled and the save reports false.
    EXPECT_FALSE (save.internalSaveAsSelectedProject());

    EXPECT_EQ (rig.dialogs.chooserTitles.size(), 1);
    EXPECT_EQ (juce::File (group->getFilename()), scratch);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    // A cancel is not an error, so no warning is shown.
    EXPECT_TRUE (rig.dialogs.questions.empty());
}

TEST_F (SaveCommands, SaveAsAGroupWithDeletedTracksWritesOnlyTheRemainingOnes)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("five.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare, 20000, true }, { DrumType::other } }));
    ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);

    const auto target = folder.getChildFile ("copy.tbg");
    rig.dialogs.filesToSave = { target };
    TamberonSaveCommands save (*rig);
    EXPECT_TRUE (save.internalSaveAsSelectedProject());

    auto group = rig->getSelectedGroup();
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (juce::File (group->getFilename()), target);
    EXPECT_TRUE (isRecent (*rig, target));

    Rig reopened;
    auto again = reopened->addGroup (target.getFullPathName(), true);
    ASSERT_NE (again, nullptr);
    // Only the two tracks that were not deleted are written to the new file.
    EXPECT_EQ (again->getNumberOfTracks(), 2);
}

TEST_F (SaveCommands, SaveAllSavesEveryGroupAskingOnlyForTheUnnamedOne)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // The groups in order: a named file, a new scratch group, then another named file.
    const auto a = makeGroupFile (folder, "a.tbg");
    ASSERT_NE (rig->addGroup (a.getFullPathName(), true), nullptr);
    auto fresh = newGroupWithTrack (rig);
    ASSERT_NE (fresh, nullptr);
    const auto c = makeGroupFile (folder, "c.tbg");
    ASSERT_NE (rig->addGroup (c.getFullPathName(), true), nullptr);

    // All three are marked unsaved so each one must be written.
    for (int i = 0; i < 3; ++i)
        markUnsaved (*rig->getGroup (i));

    // One scripted answer, for the only group that has no file yet.
    rig.dialogs.filesToSave = { folder.getChildFile ("b.tbg") };
    TamberonSaveCommands save (*rig);
    save.saveAllGroups();

    EXPECT_EQ (rig.dialogs.chooserTitles.size(), 1);
    // After the save, the last group is the selected one.
    EXPECT_EQ (rig->getSelectedGroupIndex(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (rig->getGroup (i)->needsFlush()) << i;
    EXPECT_EQ (juce::File (fresh->getFilename()), folder.getChildFile ("b.tbg"));

    // Each file, opened again, holds its group with the drum type it was given before the save (the
    // named files were written with "other", the new group's track imported as a kick).
    struct Saved { const char* name; DrumType type; juce::String source; };
    const Saved saved[] = { { "a.tbg", DrumType::kick, "/rec/1.wav" },
                            { "b.tbg", DrumType::snare, "/rec/Kick.wav" },
                            { "c.tbg", DrumType::kick, "/rec/1.wav" } };

    Rig reopened;
    for (auto& s : saved)
    {
        SCOPED_TRACE (s.name);
        auto again = reopened->addGroup (folder.getChildFile (s.name).getFullPathName(), true);
        ASSERT_NE (again, nullptr);
        ASSERT_EQ (again->getNumberOfTracks(), 1);
        EXPECT_EQ (again->getDrumTypeForTrack (0), s.type);
        // Each reopened track keeps its source: /rec/1.wav in the named files and the imported
        // /rec/Kick.wav in the new one.
        EXPECT_EQ (again->getTrackAtIndex (0)->getFilename(), s.source);
        // A freshly opened saved file has nothing left to flush.
        EXPECT_FALSE (again->needsFlush());
    }
}

TEST_F (SaveCommands, SaveAfterTwoAnalysesWritesTheUsersFileAndNothingIsLeftInTheScratchFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
    const auto take = folder.getChildFile ("take.tbg");
    ASSERT_TRUE (writeGroupFile (take, { { DrumType::kick, 88200 }, { DrumType::snare, 88200 } }));
    auto group = rig->addGroup (take.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    for (int run = 0; run < 2; ++run)
    {
        // Each run starts from a group marked changed, so both runs analyse it.
        group->setGroupHasChanged (true);
        ASSERT_TRUE (rig->analyzeSelectedGroup());
        ASSERT_TRUE (group->isGroupProcessed());
        // After each run the origin still points at the user's take, not at an earlier run's
        // output.
        EXPECT_EQ (juce::File (group->getTBGOriginFilename()), take) << run;
    }

    // What the second analysis wrote.
    const juce::File output (group->getFilename());
    // Blocks of the second run's output, which the save must carry into take unchanged.
    const auto analysed = std::make_pair (blockOf (output, 0), blockOf (output, 1));

    TamberonSaveCommands save (*rig);
    EXPECT_TRUE (save.saveGroup());

    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());
    EXPECT_EQ (juce::File (group->getFilename()), take);
    // Back on the user's file, the group no longer reports a random name.
    EXPECT_FALSE (group->isNameRandom());
    EXPECT_EQ (blockOf (take, 0), analysed.first);
    EXPECT_EQ (blockOf (take, 1), analysed.second);

    // Neither analysis output is left behind, and a restart's clean-up leaves the user's file.
    EXPECT_TRUE (TamberonPaths::getScratchFolder().findChildFiles (juce::File::findFiles, false, "????????????").isEmpty());
    rig.restart();
    {
        TamberonScratchFolder::Lock lock (TamberonPaths::getScratchFolder());
        // cleanUp takes the lock as an argument, so it must be acquired first.
        ASSERT_TRUE (lock.tryAcquire());
        EXPECT_TRUE (TamberonScratchFolder::cleanUp (lock, GroupFileCheck::isGroupFile));
    }

    auto again = rig->addGroup (take.getFullPathName(), true);
    ASSERT_NE (again, nullptr);
    // The take, reopened after the restart and clean-up, is still processed with both tracks.
    EXPECT_TRUE (again->isGroupProcessed());
    EXPECT_EQ (again->getNumberOfTracks(), 2);
    EXPECT_EQ (blockOf (take, 0), analysed.first);
}

TEST_F (SaveCommands, NothingIsEverSavedIntoTheScratchFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto group = newGroupWithTrack (rig);
    ASSERT_NE (group, nullptr);
    const juce::File scratch (group->getFilename());

    // The chooser's answer lies in the scratch folder: refused, with a word, and nothing written.
    const auto inScratch = TamberonPaths::getScratchFolder().getChildFile ("keep.tbg");
    // The scripted chooser answers with a file inside the scratch folder.
    rig.dialogs.filesToSave = { inScratch };
    TamberonSaveCommands save (*rig);
    EXPECT_FALSE (save.saveGroup());
    EXPECT_FALSE (inScratch.exists());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    // The single warning tells the user about temporary files.
    EXPECT_TRUE (rig.dialogs.questions[0].message.contains ("temporary files"));
    EXPECT_EQ (juce::File (group->getFilename()), scratch);

    // An origin that lies there (as an earlier version left it) is not saved to: the user is asked.
    group->setHasTBGOrigin (true);
    // Twelve letters from a to y, the form of a scratch name, so the origin looks like a scratch
    // file.
    group->setTBGOriginFilename (TamberonPaths::getScratchFolder().getChildFile ("abcdefghijkl").getFullPathName());
    // saveSelectedInPlace reports needsName instead of writing there, leaving the caller to ask
    // for a file.
    EXPECT_EQ (save.saveSelectedInPlace(), TamberonSaveCommands::Outcome::needsName);
}

TEST_F (SaveCommands, EverySaveChooserStartsWithTheGroupsNameInTheRememberedFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto remembered = folder.getChildFile ("sessions");
    ASSERT_TRUE (remembered.createDirectory());
    // Every chooser in the loop should open in this remembered folder.
    rig->setLastViewedFolder (remembered.getFullPathName());

    struct Case { const char* description; const char* name; };

    // Descriptions become file names: a plain one gains .tbg, ':' and '/' are dropped, and an
    // existing .tbg is not doubled.
    for (auto c : { Case { "Groove", "Groove.tbg" }, Case { "Take: 1/2", "Take 12.tbg" }, Case { "Mix.tbg", "Mix.tbg" } })
    {
        SCOPED_TRACE (c.description);
        auto group = newGroupWithTrack (rig);
        ASSERT_NE (group, nullptr);
        group->setDescription (c.description);
        markUnsaved (*group);

        // "Save Group as..." and the close prompt's "Yes" for a group that was never saved.
        rig.dialogs.chooserStarts.clear();
        TamberonSaveCommands save (*rig);
        EXPECT_FALSE (save.internalSaveAsSelectedProject());   // cancelled

        // Scripted answer 1 for the close prompt, the one that leads on to the chooser.
        rig.dialogs.answers = { 1 };
        EXPECT_FALSE (rig->checkAndremoveGroup (rig->getSelectedGroupIndex(), false));   // the chooser cancelled

        // Two choosers, one from Save as and one from the close prompt, both starting at the same
        // file.
        ASSERT_EQ (rig.dialogs.chooserStarts.size(), 2u);
        for (auto& start : rig.dialogs.chooserStarts)
            EXPECT_EQ (start, remembered.getChildFile (c.name));
    }
}

TEST_F (SaveCommands, SaveAsOffersTheGroupsOwnFileNameOnceItHasOne)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto remembered = folder.getChildFile ("sessions");
    ASSERT_TRUE (remembered.createDirectory());
    rig->setLastViewedFolder (remembered.getFullPathName());

    // Opened from its file: that file's name, not the description every first group has.
    const auto file = folder.getChildFile ("Song 1 Drums.tbg");
    // Written with the description Group-1, so the expected name can only come from the file's own
    // name.
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }, "Group-1"));
    auto opened = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (opened, nullptr);
    ASSERT_EQ (opened->getDescription(), "Group-1");

    // On a scratch file after an analysis: the name of the file it stands for.
    auto analysed = newGroupWithTrack (rig);
    ASSERT_NE (analysed, nullptr);
    analysed->setHasTBGOrigin (true);
    // The origin is never written; only its name is used for the chooser's start.
    analysed->setTBGOriginFilename (folder.getChildFile ("Song 2 Drums.tbg").getFullPathName());

    // Never saved: its description.
    auto fresh = newGroupWithTrack (rig);
    ASSERT_NE (fresh, nullptr);
    fresh->setDescription ("Groove");

    // The start always lies in the remembered folder, even for the opened file, which lives
    // directly in folder.
    EXPECT_EQ (rig->getSaveChooserStart (*opened), remembered.getChildFile ("Song 1 Drums.tbg"));
    EXPECT_EQ (rig->getSaveChooserStart (*analysed), remembered.getChildFile ("Song 2 Drums.tbg"));
    EXPECT_EQ (rig->getSaveChooserStart (*fresh), remembered.getChildFile ("Groove.tbg"));

    // What "Save Group as..." shows.
    rig->selectGroup (rig->indexOfGroup (opened.get()), false);
    TamberonSaveCommands save (*rig);
    EXPECT_FALSE (save.internalSaveAsSelectedProject());   // cancelled
    ASSERT_EQ (rig.dialogs.chooserStarts.size(), 1u);
    EXPECT_EQ (rig.dialogs.chooserStarts[0], remembered.getChildFile ("Song 1 Drums.tbg"));
}
