// Closing groups (selection afterwards, the save prompt), compacting group files and duplicating groups.
#include <gtest/gtest.h>

#include "ChildTestRun.h"
#include "ForkedTest.h"
#include "Unprivileged.h"
#include "WorkspaceFixture.h"
#include "Util/TamberonPaths.h"

#include <unistd.h>

using namespace WorkspaceFixture;

namespace
{
    // Fixture helpers for opening numbered groups and five-track files in the fixture's folder.
    class WorkspaceClosing : public WorkspaceFixture::Test
    {
    protected:
        /** Opens groups g0.. whose tracks are 20000 + 1000 i samples long. */
        void openGroups (Rig& rig, int n)
        {
            // Group i's tracks are 20000 + 1000·i samples long, for example g2 at 22000. This lets
            // the transport's total length show which group it plays.
            for (int i = 0; i < n; ++i)
                ASSERT_NE (rig->addGroup (makeGroupFile (folder, "g" + juce::String (i) + ".tbg", 20000 + 1000 * i)
                                              .getFullPathName(), true), nullptr);
        }

        /** A named group file of five tracks /rec/1.wav .. /rec/5.wav. */
        juce::File makeFiveTrackFile (const juce::String& name, std::vector<bool> deleted = {})
        {
            std::vector<TrackSpec> tracks;
            for (int i = 0; i < 5; ++i)
                tracks.push_back ({ DrumType::other, 20000 + 100 * i, i < (int) deleted.size() && deleted[(size_t) i] });

            auto file = folder.getChildFile (name);
            EXPECT_TRUE (writeGroupFile (file, tracks, "Five"));
            return file;
        }
    };

    // The file name without extension, or "none" when the weak reference is null.
    juce::String nameOf (const juce::WeakReference<Group>& group)
    {
        return group == nullptr ? juce::String ("none") : juce::File (group->getFilename()).getFileNameWithoutExtension();
    }
}

// Each row gives the group count, the selected index and the closed index, and the expected
// selection afterwards. Out-of-range indexes (7 and -1 of 5) close nothing and keep the selection.
TEST_F (WorkspaceClosing, SelectionAfterClosingFollowsTheTable)
{
    struct Case
    {
        int groups, selected, closed;
        const char* selectedAfter;   // the group selected afterwards ("none": no selection)
    };

    const Case cases[] = {
        { 5, 2, 2, "g1" },    // the selected third: the second
        { 5, 0, 0, "g1" },    // the selected first: the new first
        { 5, 4, 4, "g3" },
        { 5, 3, 1, "g3" },    // one listed before the selected: the same group, one place up
        { 5, 1, 3, "g1" },    // one listed after: unchanged
        { 5, 4, 0, "g4" },
        { 5, 2, 7, "g2" },    // outside the list: nothing closes
        { 5, 2, -1, "g2" },
        { 1, 0, 0, "none" },  // the only group: no selection, no source
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("groups " + std::to_string (c.groups) + " selected " + std::to_string (c.selected)
                      + " closed " + std::to_string (c.closed));
        Rig rig;
        openGroups (rig, c.groups);
        rig->selectGroup (c.selected, false);
        // Pending changes are flushed first so that the check after removal counts only changes
        // caused by the close.
        rig.flushChanges();

        rig->removeGroup (c.closed);

        // The count drops by one only when the closed index lies in [0, groups).
        EXPECT_EQ (rig->getNumberOfGroups(), c.groups - (juce::isPositiveAndBelow (c.closed, c.groups) ? 1 : 0));
        EXPECT_EQ (nameOf (rig->getSelectedGroup()), c.selectedAfter);
        EXPECT_GT (rig.flushChanges(), 0);
        EXPECT_FALSE (rig.transport.isPlaying());

        // The transport plays the selected group, or nothing.
        const auto expectedLength = rig->getSelectedGroup() != nullptr ? rig->getSelectedGroup()->getTotalLength() : 0;
        EXPECT_EQ (rig.transport.getTotalLength(), expectedLength);
    }
}

// One unsaved group is closed with each answer. Answer 1 is Yes, 2 is No, 0 is Cancel, and escape
// is the Escape key. A scratch group on Yes is written to the file the chooser returns.
TEST_F (WorkspaceClosing, ThePromptForOneGroup)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        bool named;
        int answer;
        bool closed, result;
        bool savedToChosenFile;
    };

    const int escape = Dialogs::escapeKey;
    const Case cases[] = {
        { "named, Yes", true, 1, true, true, false },
        { "named, No", true, 2, true, true, false },
        { "named, Cancel", true, 0, false, false, false },
        { "named, Escape", true, escape, false, false, false },
        { "scratch, Yes", false, 1, true, true, true },
        { "scratch, No", false, 2, true, true, false },
        { "scratch, Cancel", false, 0, false, false, false },
        { "scratch, Escape", false, escape, false, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto named = folder.getChildFile ("named.tbg");
        ASSERT_TRUE (writeGroupFile (named, { { DrumType::kick }, { DrumType::snare } }));
        // The chooser returns "chosen" with no extension, and ".tbg" is added on save. Any
        // chosen.tbg left from an earlier case in the shared folder is deleted first.
        const auto chosen = folder.getChildFile ("chosen");   // the chooser adds no extension
        chosen.withFileExtension ("tbg").deleteFile();

        juce::WeakReference<Group> group;
        juce::File scratch;

        if (c.named)
        {
            group = rig->addGroup (named.getFullPathName(), true);
        }
        else
        {
            group = rig->addEmptyGroup (true, true);
            GroupTestSupport::importTrack (*group, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);
            // The scratch group's file path is kept so the test can check it is gone once the
            // group closes.
            scratch = juce::File (group->getFilename());
        }

        ASSERT_NE (group, nullptr);
        markUnsaved (*group);
        const auto namedBefore = contentsOf (named);
        rig.dialogs.answers = { c.answer };
        rig.dialogs.filesToSave = { chosen };

        // The return value is true exactly when the group was closed, whether by Yes or by No.
        EXPECT_EQ (rig->checkAndremoveGroup (0, false), c.result);

        ASSERT_EQ (rig.dialogs.questions.size(), 1u);
        EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
        EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "Yes", "No", "Cancel" }));
        EXPECT_TRUE (rig.dialogs.questions[0].message.startsWith ("The group "));
        EXPECT_EQ (rig->getNumberOfGroups(), c.closed ? 0 : 1);

        // Named: only "Yes" writes the file. Scratch: "Yes" puts the group in the chosen file.
        const bool namedWritten = c.named && c.answer == 1;
        // The named file's bytes change only on Yes. No and Cancel leave it as written.
        EXPECT_EQ (contentsOf (named) != namedBefore, namedWritten);
        EXPECT_EQ (chosen.withFileExtension ("tbg").existsAsFile(), c.savedToChosenFile);

        if (! c.named && c.closed)
        {
            EXPECT_FALSE (scratch.existsAsFile());   // the scratch file went with the group (or moved)
        }

        if (namedWritten)
        {
            Group reopened (named.getFullPathName(), rig->getReadAheadThread(), rig.transport);
            // The file was written with a kick at track 0. Finding a snare there shows that the
            // pending edit is what got saved.
            EXPECT_EQ (reopened.getDrumTypeForTrack (0), DrumType::snare);
        }

        if (c.savedToChosenFile)
        {
            Group reopened (chosen.withFileExtension ("tbg").getFullPathName(), rig->getReadAheadThread(), rig.transport);
            ASSERT_TRUE (reopened.isGroupConcrete());
            EXPECT_EQ (reopened.getNumberOfTracks(), 1);
            // Saving into the chosen file also records its folder as the last viewed folder.
            EXPECT_EQ (rig->getLastViewedFolder(), folder.getFullPathName());
        }
    }
}

// removeAllGroups asks about each unsaved group, the last first. Answers are 1 Yes, 2 No, 3 No to
// all, 0 Cancel. Nothing is saved or closed unless every question is answered without a Cancel or
// Escape.
TEST_F (WorkspaceClosing, ThePromptForSeveralGroupsNeverDiscardsOnEscape)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        std::deque<int> answers;
        int groupsLeft;
        bool result;
        int questions;
    };

    const Case cases[] = {
        { "No to all", { 3 }, 0, true, 1 },
        { "Escape", { Dialogs::escapeKey }, 3, false, 1 },
        { "Cancel", { 0 }, 3, false, 1 },
        { "No, then Cancel", { 2, 0 }, 3, false, 2 },   // nothing closes before every question is answered
        { "Yes, then Cancel", { 1, 0 }, 3, false, 2 },  // nor is anything saved
        { "No, No, No", { 2, 2, 2 }, 0, true, 3 },
        { "Yes, then No to all", { 1, 3 }, 0, true, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        juce::Array<juce::File> files;
        std::vector<ImportTestSupport::FileBytes> before;

        for (int i = 0; i < 3; ++i)
        {
            files.add (folder.getChildFile ("s" + juce::String (i) + ".tbg"));
            ASSERT_TRUE (writeGroupFile (files[i], { { DrumType::kick } }, "Take " + juce::String (i)));
            auto group = rig->addGroup (files[i].getFullPathName(), true);
            ASSERT_NE (group, nullptr);
            markUnsaved (*group);
            before.push_back (contentsOf (files[i]));
        }

        rig.dialogs.answers = c.answers;
        EXPECT_EQ (rig->removeAllGroups(), c.result);

        EXPECT_EQ (rig->getNumberOfGroups(), c.groupsLeft);
        ASSERT_EQ ((int) rig.dialogs.questions.size(), c.questions);
        EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "Yes", "No", "No to all", "Cancel" }));
        EXPECT_EQ (rig.dialogs.questions[0].message,   // the last group first, with its file
                   "The group Take 2 (s2.tbg) is not saved. Would you like to save it now?");

        // Only a "Yes" writes a file (the last group's, which was asked first), and only once every
        // question has been answered without a "Cancel".
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (contentsOf (files[i]) != before[(size_t) i], i == 2 && c.answers.front() == 1 && c.result) << i;

        // Groups left open are still unsaved and still there to be saved.
        for (int i = 0; i < rig->getNumberOfGroups(); ++i)
            EXPECT_TRUE (rig->getGroup (i)->needsFlush());
    }
}

TEST_F (WorkspaceClosing, AYesWhoseSaveFailsKeepsTheGroupAndStopsTheQuit)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;

    // A named group whose file cannot take its new tail (a file-size limit inside what the tail
    // rewrite writes).
    const auto file = folder.getChildFile ("limited.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare, 30000 } }));
    auto named = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (named, nullptr);

    // tailLimits yields named file-size limits between the end of the group's blocks and the
    // file's size. Each one makes the tail rewrite fail partway through the save.
    for (auto& [name, limit] : tailLimits (blocksEndOf (*named), file.getSize()))
    {
        SCOPED_TRACE (name);
        markUnsaved (*named);
        const auto before = contentsOf (file);
        // Questions are cleared per limit so that questions[1] is this round's failure Warning,
        // following its save prompt.
        rig.dialogs.questions.clear();
        rig.dialogs.answers = { 1 };
        bool closedAll = true;
        // Closing all must stop when a Yes fails to save, returning false with the group still
        // open and unsaved.
        withFileSizeLimit (limit, [&] { closedAll = rig->removeAllGroups(); });

        EXPECT_FALSE (closedAll);
        ASSERT_EQ (rig->getNumberOfGroups(), 1);
        EXPECT_TRUE (rig->getGroup (0)->needsFlush());
        ASSERT_EQ (rig.dialogs.questions.size(), 2u);
        EXPECT_EQ (rig.dialogs.questions[1].title, "Warning");

        // The file is exactly as before and opens with both tracks.
        EXPECT_EQ (contentsOf (file), before);
        Group reopened (file.getFullPathName(), rig->getReadAheadThread(), rig.transport);
        ASSERT_TRUE (reopened.isGroupConcrete());
        EXPECT_EQ (reopened.getNumberOfTracks(), 2);
    }

    // A scratch group whose chosen file cannot be made (its folder is missing).
    auto scratch = rig->addEmptyGroup (true, true);
    GroupTestSupport::importTrack (*scratch, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);

    rig.dialogs.questions.clear();
    rig.dialogs.answers = { 1 };
    // The chosen file lies in a folder that does not exist, so creating it fails.
    rig.dialogs.filesToSave = { folder.getChildFile ("missing").getChildFile ("take.tbg") };
    EXPECT_FALSE (rig->checkAndremoveGroup (rig->indexOfGroup (scratch), false));
    ASSERT_NE (scratch, nullptr);
    // After the failed save, the scratch group keeps its own file and its random name, so its
    // content is not lost.
    EXPECT_TRUE (juce::File (scratch->getFilename()).existsAsFile());
    EXPECT_TRUE (scratch->isNameRandom());
    EXPECT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_EQ (rig.dialogs.questions.back().title, "Warning");
}

// A group with no tracks closes without a question. One whose only track is deleted is still asked
// about. Cancel (answer 0) then keeps it and returns false.
TEST_F (WorkspaceClosing, GroupsWithoutTracksCloseWithoutAskingButAllDeletedStillAsks)
{
    Rig rig;
    rig->addEmptyGroup (true, true);
    EXPECT_TRUE (rig->checkAndremoveGroup (0, false));
    EXPECT_TRUE (rig.dialogs.questions.empty());

    const auto file = folder.getChildFile ("deleted.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    group->removeTrack (0);

    rig.dialogs.answers = { 0 };
    EXPECT_FALSE (rig->checkAndremoveGroup (0, false));
    EXPECT_EQ (rig.dialogs.questions.size(), 1u);
}

TEST_F (WorkspaceClosing, ASaveTargetThatIsAnotherOpenGroupsFileIsRefused)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto other = makeGroupFile (folder, "other.tbg");
    ASSERT_NE (rig->addGroup (other.getFullPathName(), true), nullptr);
    const auto otherBefore = contentsOf (other);

    auto scratch = rig->addEmptyGroup (true, true);
    GroupTestSupport::importTrack (*scratch, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);

    rig.dialogs.answers = { 1 };
    // With .tbg added, the chosen name is the file of group 0, which is open. The save is refused
    // with a Warning, and the other file keeps its bytes.
    rig.dialogs.filesToSave = { folder.getChildFile ("other") };   // ".tbg" is added, naming the open file
    EXPECT_FALSE (rig->checkAndremoveGroup (1, false));

    EXPECT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_EQ (contentsOf (other), otherBefore);
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_EQ (rig.dialogs.questions[1].title, "Warning");

    // The same through duplicateGroupAs.
    auto five = rig->addGroup (makeFiveTrackFile ("five.tbg", { false, true }).getFullPathName(), true);
    ASSERT_NE (five, nullptr);
    EXPECT_EQ (rig->duplicateGroupAs (five, other.getFullPathName()), nullptr);
    EXPECT_EQ (contentsOf (other), otherBefore);
    EXPECT_NE (five, nullptr);
}

// Compaction drops the deleted tracks 1 and 3. It keeps the file path, the description and the
// exact bytes of the kept tracks' blocks, and it replaces the group object.
TEST_F (WorkspaceClosing, CompactionKeepsThePathAndTheOtherTracksBytes)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = makeFiveTrackFile ("five.tbg", { false, true, false, true, false });
    const auto original = folder.getChildFile ("five-before.tbg");
    ASSERT_TRUE (file.copyFileTo (original));

    // Empty groups on both sides put the compacted group at index 1. The new object must land in
    // that same place.
    rig->addEmptyGroup (true, true);
    auto group = rig->addGroup (file.getFullPathName(), true);
    rig->addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);

    auto compacted = rig->minimizeTBG (group);

    ASSERT_NE (compacted, nullptr);
    EXPECT_EQ (group, nullptr);   // replaced by a new group object
    EXPECT_EQ (rig->getGroup (1), compacted);
    EXPECT_EQ (rig->getSelectedGroupIndex(), 1);
    EXPECT_EQ (compacted->getFilename(), file.getFullPathName());
    EXPECT_FALSE (compacted->isNameRandom());
    EXPECT_EQ (compacted->getDescription(), "Five");
    ASSERT_EQ (compacted->getNumberOfTracks(), 3);

    const int kept[] = { 0, 2, 4 };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (compacted->getTrackAtIndex (i)->getFilename(), "/rec/" + juce::String (kept[i] + 1) + ".wav");
        // Compacted block i must equal block kept[i] of the copy taken before. For example, block
        // 1 of the new file equals block 2 of the original.
        EXPECT_EQ (blockOf (file, i), blockOf (original, kept[i])) << i;
    }

    // The file now holds three tracks; no scratch copy is left behind.
    Group reopened (file.getFullPathName(), rig->getReadAheadThread(), rig.transport);
    EXPECT_TRUE (reopened.isGroupConcrete());
    EXPECT_EQ (reopened.getNumberOfTracks(), 3);
    EXPECT_FALSE (reopened.hasDeletedFiles());
    // Only the two empty groups' files are expected in the scratch folder, so compaction leaves no
    // working copy there.
    EXPECT_EQ (TamberonPaths::getScratchFolder().findChildFiles (juce::File::findFiles, false).size(), 2);   // the two empty groups
}

namespace
{
    /** A group file of three tracks, the second deleted, in its own folder. */
    juce::File makeCompactableFile (const juce::File& parent, const juce::String& caseName)
    {
        // The case name is reduced to lowercase letters to make a folder name, so each limit's
        // file sits alone in its own folder.
        auto caseFolder = parent.getChildFile (caseName.retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_TRUE (caseFolder.createDirectory());
        const auto file = caseFolder.getChildFile ("five.tbg");
        // Three long tracks with the middle one deleted. Compaction then has to rewrite a whole
        // block, which is large enough for a file-size limit to stop it partway.
        EXPECT_TRUE (writeGroupFile (file, { { DrumType::kick, 200000 }, { DrumType::snare, 200000, true },
                                             { DrumType::other, 200000 } }));
        return file;
    }
}

TEST_F (WorkspaceClosing, AFailedCompactionLeavesTheOriginalAndSaysSo)
{
    SKIP_WITHOUT_DISPLAY();

    // Where the compacted file's blocks and tail end, from a compaction that succeeds.
    juce::int64 compactedBlocksEnd = 0, compactedEnd = 0;
    {
        Rig rig;
        const auto probe = makeCompactableFile (folder, "probe");
        auto compacted = rig->minimizeTBG (rig->addGroup (probe.getFullPathName(), true));
        ASSERT_NE (compacted, nullptr);
        compactedBlocksEnd = blocksEndOf (*compacted);
        compactedEnd = probe.getSize();
    }

    for (auto& [name, limit] : tailLimits (compactedBlocksEnd, compactedEnd))
    {
        SCOPED_TRACE (name);
        const auto file = makeCompactableFile (folder, name);
        const auto before = contentsOf (file);

        Rig rig;
        auto group = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);

        juce::WeakReference<Group> result;
        // Under the limit, minimizeTBG must return null and keep the old group on its unchanged
        // file, with one Warning.
        withFileSizeLimit (limit, [&] { result = rig->minimizeTBG (group); });

        EXPECT_EQ (result, nullptr);
        EXPECT_NE (group, nullptr);   // the old group stays, on its old file
        EXPECT_EQ (rig->getGroup (0), group);
        EXPECT_EQ (group->getFilename(), file.getFullPathName());
        EXPECT_EQ (contentsOf (file), before);
        ASSERT_EQ (rig.dialogs.questions.size(), 1u);
        EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");

        // Nothing is left beside the file or in the scratch folder.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
        EXPECT_EQ (TamberonPaths::getScratchFolder().findChildFiles (juce::File::findFiles, false, "????????????").size(), 0);
    }
}

TEST_F (WorkspaceClosing, ACompactionIntoAReadOnlyFolderLeavesTheOriginalAndSaysSo)
{
    SKIP_WITHOUT_DISPLAY();

    // This test does its work only when run in a process of its own. Otherwise it returns at once.
    if (! ChildTestRun::inProcessOfItsOwn())
        return;

    // Permissions do not hold back root, as whom the tests run: the compaction runs in a child process
    // as an unprivileged user, with a home of that user's own, on a group file in a folder the user
    // may read but not write.
    TestSupport::TempFolder base ("read-only", juce::File::getSpecialLocation (juce::File::tempDirectory));
    const auto home = TestSupport::makeUnprivilegedHome (base.folder);
    // The base folder is handed to the unprivileged user. The case folder created inside it
    // afterwards stays owned by root, which is why the check below expects that folder not to be
    // writable.
    ASSERT_EQ (::chown (base.folder.getFullPathName().toRawUTF8(), TestSupport::nobodyUser, TestSupport::nobodyGroup), 0);

    const auto file = makeCompactableFile (base.folder, "locked");
    const auto before = contentsOf (file);

    TestSupport::runInForkedChild ([&]
    {
        TestSupport::useHome (home);

        // The workers' windows are laid out on the screen, whose key the unprivileged user may not
        // read: the child opens its own connection to the display first (this process has none yet
        // that it would share with the parent).
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
        ASSERT_TRUE (TestSupport::dropRoot());
        // The test relies on the folder not being writable, so this is asserted before anything
        // else runs.
        ASSERT_NE (::access (file.getParentDirectory().getFullPathName().toRawUTF8(), W_OK), 0);

        Rig rig;
        auto group = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        const auto result = rig->minimizeTBG (group);

        EXPECT_EQ (result, nullptr);
        ASSERT_NE (group, nullptr);   // the old group stays, on its old file
        EXPECT_EQ (rig->getGroup (0), group);
        EXPECT_EQ (group->getFilename(), file.getFullPathName());
        // The group still has its deleted track, so nothing was compacted in memory either.
        EXPECT_TRUE (group->hasDeletedFiles());
        ASSERT_EQ (rig.dialogs.questions.size(), 1u);
        EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    });

    // The file is as it was and still opens with its three tracks; no copy is left anywhere.
    EXPECT_EQ (contentsOf (file), before);
    Rig rig;
    Group reopened (file.getFullPathName(), rig->getReadAheadThread(), rig.transport);
    ASSERT_TRUE (reopened.isGroupConcrete());
    EXPECT_EQ (reopened.getNumberOfTracks(), 3);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
    // No twelve-character file is expected in the unprivileged user's data folder under the home
    // made for it.
    EXPECT_TRUE (home.getChildFile (".local/share/Tamberon").findChildFiles (juce::File::findFiles, false, "????????????").isEmpty());
}

TEST_F (WorkspaceClosing, DuplicatingLeavesOutDeletedTracksAndKeepsTheDescription)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto group = rig->addGroup (makeFiveTrackFile ("five.tbg", { true, false, false, false, true }).getFullPathName(), true);
    rig->addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);

    auto copy = rig->duplicateGroup (group, "Duplicating Group");
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (rig.dialogs.workerTitles, juce::StringArray ({ "Duplicating Group (track: 1/3)", "Duplicating Group (track: 2/3)",
                                                               "Duplicating Group (track: 3/3)" }));
    // duplicateGroup leaves the copy outside the workspace. Adding it at -1 puts it at the end,
    // index 2 after the source and an empty group.
    ASSERT_EQ (rig->addGroup (copy, -1), copy);

    EXPECT_EQ (rig->getNumberOfGroups(), 3);
    EXPECT_EQ (rig->getGroup (2), copy);
    EXPECT_EQ (copy->getDescription(), "Five");
    EXPECT_TRUE (copy->isNameRandom());
    // The copy has its own file with a random name and does not count as coming from a group file.
    EXPECT_FALSE (copy->getHasTBGOrigin());
    ASSERT_EQ (copy->getNumberOfTracks(), 3);
    EXPECT_EQ (copy->getTrackAtIndex (0)->getFilename(), "/rec/2.wav");
    EXPECT_EQ (copy->getTrackAtIndex (2)->getFilename(), "/rec/4.wav");

    // The copy's own file holds the three tracks, their blocks as the source had them, and the description.
    const juce::File source (group->getFilename()), copied (copy->getFilename());
    ASSERT_NE (copied, source);
    Group reopened (copied.getFullPathName(), rig->getReadAheadThread(), rig.transport);
    ASSERT_TRUE (reopened.isGroupConcrete());
    EXPECT_EQ (reopened.getDescription(), "Five");
    EXPECT_FALSE (reopened.hasDeletedFiles());
    ASSERT_EQ (reopened.getNumberOfTracks(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (reopened.getTrackAtIndex (i)->getFilename(), "/rec/" + juce::String (i + 2) + ".wav") << i;
        // Copy track i was source track i + 1, so its length is 20000 + 100·(i + 1). For example,
        // track 0 has 20100 samples.
        EXPECT_EQ (reopened.getTrackAtIndex (i)->getLengthInSamples(), 20000 + 100 * (i + 1)) << i;
        EXPECT_EQ (blockOf (copied, i), blockOf (source, i + 1)) << i;
    }
}

// With one deleted track (index 3), duplicating as a new file writes four tracks to the target.
// The copy replaces the group at index 0, and the source file keeps its bytes.
TEST_F (WorkspaceClosing, DuplicatingAsANewFileCompactsIntoItAndLeavesTheSource)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto source = makeFiveTrackFile ("five.tbg", { false, false, false, true, false });
    const auto sourceBefore = contentsOf (source);
    auto group = rig->addGroup (source.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    const auto target = folder.getChildFile ("four.tbg");
    auto copy = rig->duplicateGroupAs (group, target.getFullPathName());

    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (rig->getGroup (0), copy);
    EXPECT_EQ (copy->getFilename(), target.getFullPathName());
    EXPECT_EQ (copy->getNumberOfTracks(), 4);
    EXPECT_EQ (contentsOf (source), sourceBefore);
    // Target block 3 is source block 4, because source block 3 was the deleted one.
    EXPECT_EQ (blockOf (target, 3), blockOf (source, 4));
    EXPECT_EQ (rig->getRecentFiles().getFile (0), target);

    // Without deleted tracks nothing is copied: the caller saves the group by other means.
    EXPECT_EQ (rig->duplicateGroupAs (copy, folder.getChildFile ("again.tbg").getFullPathName()), copy);
    EXPECT_FALSE (folder.getChildFile ("again.tbg").exists());
}

TEST_F (WorkspaceClosing, AFailedCopyIntoANewFileLeavesBothFilesAsTheyWere)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto source = folder.getChildFile ("big.tbg");
    ASSERT_TRUE (writeGroupFile (source, { { DrumType::kick, 200000 }, { DrumType::snare, 200000, true },
                                           { DrumType::other, 200000 } }));
    const auto target = folder.getChildFile ("existing.tbg");
    ASSERT_TRUE (target.replaceWithText ("the user's other file"));
    const auto sourceBefore = contentsOf (source);

    auto group = rig->addGroup (source.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    juce::WeakReference<Group> result;
    // Half the source's size stops the copy before it is done. Both the source and the existing
    // target must keep their contents.
    withFileSizeLimit (source.getSize() / 2, [&] { result = rig->duplicateGroupAs (group, target.getFullPathName()); });

    EXPECT_EQ (result, nullptr);
    EXPECT_EQ (rig->getGroup (0), group);
    EXPECT_EQ (contentsOf (source), sourceBefore);
    EXPECT_EQ (target.loadFileAsString(), "the user's other file");
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
}

TEST_F (WorkspaceClosing, DeletingATrackOnlyMarksIt)
{
    Rig rig;
    const auto file = folder.getChildFile ("three.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::other } }));
    const auto before = contentsOf (file);
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    rig.flushChanges();

    // Group index 5 does not exist, so this call changes nothing. The next call marks track 1 of
    // group 0 deleted.
    rig->removeTrackFromGroup (1, 5);   // no such group
    rig->removeTrackFromGroup (1, 0);

    EXPECT_EQ (group->getNumberOfTracks(), 3);
    EXPECT_TRUE (group->getTrackAtIndex (1)->isDeleted());
    // Deleted tracks stay in the track count but drop out of the viewable tracks.
    EXPECT_EQ (group->getNumberOfViewableTracks(), 2);
    EXPECT_EQ (contentsOf (file), before);   // the file changes only when saved
    EXPECT_GT (rig.flushChanges(), 0);
}

// A removeAllGroups started while a close prompt is open must return false and ask nothing. The
// outcome then follows the outer prompt's answer alone.
TEST_F (WorkspaceClosing, ClosingAllWhileAClosingPromptIsOpenClosesAndAsksNothing)
{
    struct Case
    {
        const char* name;
        bool all;          // the open prompt is removeAllGroups' (else checkAndremoveGroup's for group 1)
        int answer;
        std::vector<const char*> left;
    };

    const Case cases[] = {
        { "one group, No", false, 2, { "g0", "g2" } },
        { "one group, Cancel", false, 0, { "g0", "g1", "g2" } },
        { "all groups, Cancel", true, 0, { "g0", "g1", "g2" } },
        { "all groups, No to all", true, 3, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        for (int i = 0; i < 3; ++i)
        {
            auto group = rig->addGroup (makeGroupFile (folder, "g" + juce::String (i) + ".tbg").getFullPathName(), true);
            ASSERT_NE (group, nullptr);
            markUnsaved (*group);
        }

        bool nestedClosedAll = true;
        rig.dialogs.answers = { c.answer };
        // The hook runs while the next question is open, so the nested close-all happens in the
        // middle of the outer prompt.
        rig.dialogs.whileNextQuestionIsOpen = [&] { nestedClosedAll = rig->removeAllGroups(); };

        if (c.all)
            rig->removeAllGroups();
        else
            rig->checkAndremoveGroup (1, false);

        EXPECT_FALSE (nestedClosedAll);
        EXPECT_EQ (rig.dialogs.questions.size(), 1u);
        ASSERT_EQ (rig->getNumberOfGroups(), (int) c.left.size());
        for (int i = 0; i < rig->getNumberOfGroups(); ++i)
            EXPECT_EQ (nameOf (rig->getGroup (i)), c.left[(size_t) i]);

        // Afterwards, closing all asks again.
        rig.dialogs.questions.clear();
        rig.dialogs.answers = { 0 };
        EXPECT_EQ (rig->removeAllGroups(), c.left.empty());
        EXPECT_EQ (rig.dialogs.questions.size(), c.left.empty() ? 0u : 1u);
    }
}

TEST_F (WorkspaceClosing, CompactionAndDuplicationKeepTheRowsTheUserArranged)
{
    SKIP_WITHOUT_DISPLAY();

    for (bool duplicate : { false, true })
    {
        SCOPED_TRACE (duplicate ? "duplicating" : "compacting");
        Rig rig;
        const auto file = makeFiveTrackFile (duplicate ? "duplicated.tbg" : "compacted.tbg",
                                             { false, false, true, false, true });
        auto group = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);

        // The user shows track 4 first, then 1 and 2 (tracks 3 and 5 are deleted), and plays track 1.
        group->setRowOrder ({ 3, 2, 0, 4, 1 });
        rig->selectGroup (group, 0, true);

        // Both results must keep the same visible rows and playback track, although their deleted
        // tracks are gone and the indexes have shifted.
        auto result = duplicate ? rig->duplicateGroup (group, "Duplicating Group") : rig->minimizeTBG (group);
        ASSERT_NE (result, nullptr);
        ASSERT_EQ (result->getNumberOfTracks(), 3);

        auto rowsOf = [] (const Group& g)
        {
            juce::StringArray rows;
            for (int r = 0; r < g.getNumberOfViewableTracks(); ++r)
                rows.add (g.getFilenameForTrack (g.getTrackIndexFromFileBrowserIndex (r)));
            return rows;
        };

        const juce::StringArray arranged { "/rec/4.wav", "/rec/1.wav", "/rec/2.wav" };
        EXPECT_EQ (rowsOf (*result), arranged);
        EXPECT_EQ (result->getFilenameForTrack (result->getPlaybackTrack()), "/rec/1.wav");

        // The file it was written to keeps them too.
        Group reopened (result->getFilename(), rig->getReadAheadThread(), rig.transport);
        ASSERT_TRUE (reopened.isGroupConcrete());
        EXPECT_EQ (rowsOf (reopened), arranged);
    }
}

// A group opened while removeAllGroups is asking must be asked about last, never closed unasked. A
// Cancel for it must keep every group and write no chosen file.
TEST_F (WorkspaceClosing, AGroupThatArrivesWhileTheClosingAsksIsAskedAboutInTurn)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        bool firstIsScratch;         // the last group (asked first) is a new group: "Yes" opens a chooser
        bool arriveInChooser;        // the late group arrives while that chooser is open, else during the prompt
        std::deque<int> answers;
        bool closedAll;
        int questions;
    };

    const Case cases[] = {
        { "during a prompt; No, No, then Cancel for the late group", false, false, { 2, 2, 0 }, false, 3 },
        { "while a Yes's file chooser is open; No, then Cancel for the late group", true, true, { 1, 2, 0 }, false, 3 },
        { "during a prompt; No to all, then No for the late group", false, false, { 3, 2 }, true, 2 },
        { "while a Yes's file chooser is open; then No, No", true, true, { 1, 2, 2 }, true, 3 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        auto g0 = rig->addGroup (makeGroupFile (folder, "early.tbg").getFullPathName(), true);
        ASSERT_NE (g0, nullptr);
        markUnsaved (*g0);

        juce::WeakReference<Group> g1;

        if (c.firstIsScratch)
        {
            g1 = rig->addEmptyGroup (true, true);
            GroupTestSupport::importTrack (*g1, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);
            // Only the scratch case queues a file for the Yes. Its chooser is where the late group
            // may arrive.
            rig.dialogs.filesToSave = { folder.getChildFile ("chosen.tbg") };
        }
        else
        {
            g1 = rig->addGroup (makeGroupFile (folder, "middle.tbg").getFullPathName(), true);
            markUnsaved (*g1);
        }

        const auto lateFile = makeGroupFile (folder, "late.tbg");
        juce::WeakReference<Group> late;
        // The arriving group is added and marked unsaved, so the close-all must ask about it.
        auto arrive = [&]
        {
            late = rig->addGroup (lateFile.getFullPathName(), true);
            markUnsaved (*late);
        };

        if (c.arriveInChooser)
            rig.dialogs.whileNextSaveChooserIsOpen = arrive;
        else
            rig.dialogs.whileNextQuestionIsOpen = arrive;

        rig.dialogs.answers = c.answers;
        // For example, in "during a prompt; No to all, then No": No to all covers the groups
        // present when it was given, the late group still gets its own question, and No closes it,
        // so everything is closed after two questions.
        EXPECT_EQ (rig->removeAllGroups(), c.closedAll);

        ASSERT_EQ ((int) rig.dialogs.questions.size(), c.questions);
        EXPECT_TRUE (rig.dialogs.questions.back().message.contains ("late"));   // asked last, never closed unasked

        if (! c.closedAll)
        {
            // A Cancel keeps every group as it was: nothing closed, nothing saved.
            ASSERT_EQ (rig->getNumberOfGroups(), 3);
            EXPECT_EQ (rig->getGroup (0), g0);
            EXPECT_EQ (rig->getGroup (1), g1);
            EXPECT_EQ (rig->getGroup (2), late);
            EXPECT_TRUE (late->needsFlush() && g0->needsFlush());
            EXPECT_FALSE (folder.getChildFile ("chosen.tbg").exists());
        }
        else
        {
            EXPECT_EQ (rig->getNumberOfGroups(), 0);
        }

        // Settings are reset after each case so that whatever a case's saves stored does not carry
        // into the next case.
        resetSettings();
    }
}

TEST_F (WorkspaceClosing, ACancelAtAnyQuestionOfClosingAllLeavesEveryGroupAsItWas)
{
    SKIP_WITHOUT_DISPLAY();

    // A saved group, an unsaved one, another saved group file and an empty new group; the two unsaved
    // ones are asked about, last first, and answered with a Cancel (or Escape) at the first or second.
    struct Case
    {
        const char* name;
        std::deque<int> answers;
        bool fileChosen;   // for the "Yes" to the new group, else that chooser is cancelled
        size_t questions;
    };

    const Case cases[] = {
        { "Cancel at the first question", { 0 }, false, 1 },
        { "Escape at the first question", { Dialogs::escapeKey }, false, 1 },
        { "No, then Cancel", { 2, 0 }, false, 2 },
        { "Yes (a file chosen), then Cancel", { 1, 0 }, true, 2 },
        { "Yes, then Cancel in the file chooser", { 1 }, false, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto saved = makeGroupFile (folder, "Saved.tbg");
        const auto unsaved = makeGroupFile (folder, "Song 1 Drums.tbg");
        const auto other = makeGroupFile (folder, "Other.tbg");
        ASSERT_NE (rig->addGroup (saved.getFullPathName(), true), nullptr);
        auto g1 = rig->addGroup (unsaved.getFullPathName(), true);
        ASSERT_NE (g1, nullptr);
        g1->setDescription ("Group-1");
        markUnsaved (*g1);
        ASSERT_NE (rig->addGroup (other.getFullPathName(), true), nullptr);
        auto fresh = rig->addEmptyGroup (true, true);
        ASSERT_NE (fresh, nullptr);
        fresh->setDescription ("Group-2");
        GroupTestSupport::importTrack (*fresh, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);

        rig->selectGroup (2, false);
        const auto bytes = std::make_tuple (contentsOf (saved), contentsOf (unsaved), contentsOf (other));
        const auto scratch = juce::File (fresh->getFilename());
        juce::Array<Group*> before;
        for (int i = 0; i < rig->getNumberOfGroups(); ++i)
            before.add (rig->getGroup (i).get());

        // While each question is open, the group it names is the selected one (the lists and the
        // viewer show it), and the transport keeps its source.
        juce::Array<Group*> askedAbout, shownSelected;
        juce::Array<juce::int64> transportLengths;
        const auto record = [&]
        {
            askedAbout.add (rig->getGroupAskedAbout().get());
            shownSelected.add (rig->getSelectedGroup().get());
            transportLengths.add (rig.transport.getTotalLength());
        };
        // The first question's hook records, then installs record itself as the next hook. This
        // way every later question is recorded as well, not only the first.
        rig.dialogs.whileNextQuestionIsOpen = [&]
        {
            record();
            rig.dialogs.whileNextQuestionIsOpen = record;
        };
        rig.dialogs.answers = c.answers;
        const auto chosen = folder.getChildFile ("Chosen.tbg");
        if (c.fileChosen)
            rig.dialogs.filesToSave = { chosen };

        EXPECT_FALSE (rig->removeAllGroups());
        rig.dialogs.whileNextQuestionIsOpen = nullptr;

        ASSERT_EQ (rig.dialogs.questions.size(), c.questions);
        // Only the two unsaved groups are asked about, last first. The new group is named by its
        // description with "no group file yet", the named one by its description and file name.
        EXPECT_EQ (rig.dialogs.questions[0].message, "The group Group-2 (no group file yet) is not saved. Would you like to save it now?");
        if (c.questions > 1)
        {
            EXPECT_EQ (rig.dialogs.questions[1].message,
                       "The group Group-1 (Song 1 Drums.tbg) is not saved. Would you like to save it now?");
        }
        EXPECT_FALSE (chosen.exists());
        EXPECT_EQ (askedAbout.getFirst(), fresh.get());
        // During each question the selected group is the one asked about. The transport keeps the
        // length of group 2, selected before the close started.
        EXPECT_EQ (shownSelected, askedAbout);
        for (auto length : transportLengths)
            EXPECT_EQ (length, before[2]->getTotalLength());
        // Once the close is over, no group is marked as being asked about.
        EXPECT_EQ (rig->getGroupAskedAbout(), nullptr);

        // Every group is still open, in its place, on its file, unsaved where it was; the selection
        // and the transport's source are the same.
        ASSERT_EQ (rig->getNumberOfGroups(), 4);
        // The same group objects stay in the same places. The three files keep their bytes, and
        // the new group keeps its random name and scratch file.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (rig->getGroup (i).get(), before[i]) << i;
        EXPECT_EQ (std::make_tuple (contentsOf (saved), contentsOf (unsaved), contentsOf (other)), bytes);
        EXPECT_TRUE (g1->needsFlush());
        EXPECT_TRUE (fresh->isNameRandom());
        EXPECT_TRUE (scratch.existsAsFile());
        // The selection returns to index 2, and the transport still plays that group.
        EXPECT_EQ (rig->getSelectedGroupIndex(), 2);
        EXPECT_EQ (rig.transport.getTotalLength(), rig->getGroup (2)->getTotalLength());
    }
}
