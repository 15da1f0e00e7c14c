// The scratch folder: one owner at a time through the lock file, and emptying it deletes only this
// program's files (scratch names holding a group file, or made by this process).
#include "Storage/TamberonScratchFolder.h"
#include "Model/GroupFileCheck.h"
#include "ForkedTest.h"
#include "TempFolder.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using TestSupport::TempFolder;

namespace
{
    /** A folder with the lock taken, as the owner of the scratch folder would hold it. */
    struct OwnedScratch
    {
        // Members are built in declaration order, so temp exists before folder names a child of
        // it, and lock is constructed on folder before the constructor body tries to take it.
        TempFolder temp;
        juce::File folder = temp.file ("Tamberon");
        TamberonScratchFolder::Lock lock { folder };

        // Constructing a Lock does not take it; only tryAcquire does, and taking it here also
        // makes the folder, as the missing-folder test shows.
        OwnedScratch()   { EXPECT_TRUE (lock.tryAcquire()); }
        juce::File file (const juce::String& name) const   { return folder.getChildFile (name); }
    };
}

TEST (ScratchFolder, ScratchNamesAreTwelveLettersFromAToY)
{
    // Each case breaks one rule: exactly twelve characters (11 and 13 fail), each a lowercase
    // letter from a to y ('z', '.', uppercase 'A' fail), so dot-names and names with an extension
    // are never scratch names.
    struct Case { const char* name; bool scratch; };

    for (auto c : { Case { "abcdefghijkl", true },  Case { "yyyyyyyyyyyy", true },
                    Case { "abcdefghijkz", false }, Case { "abcdefghijk", false },
                    Case { "abcdefghijklm", false }, Case { "Abcdefghijkl", false },
                    Case { "abcdefghijk.", false }, Case { "abcdefgh.tbg", false },
                    Case { ".hiddenfiles", false }, Case { "", false } })
        EXPECT_EQ (TamberonScratchFolder::isScratchFileName (c.name), c.scratch) << c.name;
}

TEST (ScratchFolder, CleanUpDeletesOnlyThisProgramsFilesAndKeepsEverythingElse)
{
    OwnedScratch scratch;

    // kept tells whether the file must still exist after cleanUp; a null content means a real
    // group file is written instead of text.
    struct Case { const char* name; const char* content; bool kept; };
    // Only scratch names are candidates: abcdefghijkl holds a group file and goes, qwertyuiopas is
    // empty and goes, mnopqrstuvwx holds plain text and stays, and abcdefghijkl.tbg stays although
    // it holds a group file, because its name is not a scratch name.
    const Case files[] = {
        { "abcdefghijkl", nullptr, false },          // a group file left by a crashed run
        { "qwertyuiopas", "", false },               // a new group's empty file
        { "mnopqrstuvwx", "the user's notes", true },   // a scratch name, but no group file
        { "AudioDeviceSetup.config", "<DEVICESETUP/>", true }, { "settings.CONFIG", "x", true },
        { ".hidden", "x", true }, { "notes.txt", "x", true }, { "abcdefghijkl.tbg", nullptr, true }
    };

    for (auto& f : files)
    {
        // A group file with one kick drum, so abcdefghijkl and abcdefghijkl.tbg differ only in
        // their names.
        if (f.content == nullptr)
            ASSERT_TRUE (WorkspaceFixture::writeGroupFile (scratch.file (f.name), { { DrumType::kick } }));
        else
            ASSERT_TRUE (scratch.file (f.name).replaceWithText (f.content));
    }

    // A group file whose tail was cut off is not recognised as one; nor is it removed.
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (scratch.file ("ghijklmnopqr"), { { DrumType::kick } }));
    // Cutting the last 10 bytes makes isGroupFile reject the file, so it must survive despite its
    // scratch name; the result is checked because a failed truncate would leave a whole group file
    // that cleanUp deletes.
    ASSERT_EQ (::truncate (scratch.file ("ghijklmnopqr").getFullPathName().toRawUTF8(),
                           scratch.file ("ghijklmnopqr").getSize() - 10), 0);

    // Only the folder's own entries are judged: a group file one level down in sub and a directory
    // with a twelve-letter name must both survive.
    auto sub = scratch.file ("sub");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (sub.getChildFile ("mnopqrstuvwx"), { { DrumType::kick } }));
    ASSERT_TRUE (scratch.file ("folderinside").createDirectory());   // 12 letters, a folder

    // cleanUp is given the owner's lock and the group file check; with a lock that is not held it
    // returns false and deletes nothing, as the ownership test shows.
    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch.lock, GroupFileCheck::isGroupFile));

    for (auto& f : files)
        EXPECT_EQ (scratch.file (f.name).existsAsFile(), f.kept) << f.name;

    EXPECT_TRUE (scratch.file ("ghijklmnopqr").existsAsFile());
    EXPECT_TRUE (sub.getChildFile ("mnopqrstuvwx").existsAsFile());
    EXPECT_TRUE (scratch.file ("folderinside").isDirectory());
    // The lock file lives in the same folder and is not among the files emptied.
    EXPECT_TRUE (TamberonScratchFolder::getLockFile (scratch.folder).existsAsFile());
}

TEST (ScratchFolder, FilesThisProcessMadeGoEvenWithoutACompleteGroupFile)
{
    OwnedScratch scratch;
    const auto own = scratch.file ("hijklmnopqrs");
    const auto foreign = scratch.file ("ijklmnopqrst");
    ASSERT_TRUE (own.replaceWithText ("an analysis output, half written"));
    ASSERT_TRUE (foreign.replaceWithText ("an analysis output, half written"));

    // remember marks own as made by this process, so cleanUp deletes it although its content is no
    // group file, while foreign, with identical content, stays; the mark is the only difference
    // between them.
    TamberonScratchFolder::remember (own);
    EXPECT_TRUE (TamberonScratchFolder::isRemembered (own));
    EXPECT_FALSE (TamberonScratchFolder::isRemembered (foreign));

    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch.lock, GroupFileCheck::isGroupFile));
    EXPECT_FALSE (own.exists());
    EXPECT_TRUE (foreign.existsAsFile());
}

TEST (ScratchFolder, OnlyTheOwnerCleansAndOneOwnerAtATime)
{
    TempFolder temp;
    const auto folder = temp.file ("Tamberon");
    const auto leftover = folder.getChildFile ("abcdefghijkl");

    // Held in an optional so that reset() can end its lifetime mid-test, which gives up the lock.
    std::optional<TamberonScratchFolder::Lock> first;
    first.emplace (folder);
    // Both locks name the same folder.
    TamberonScratchFolder::Lock second (folder);
    ASSERT_TRUE (first->tryAcquire());
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (leftover, { { DrumType::kick } }));

    // A second owner in this process is refused as one in another process is.
    EXPECT_FALSE (second.tryAcquire());
    // isHeldElsewhere separates a lock owned by another from a failure to take it at all; in the
    // symbolic link test both are false.
    EXPECT_TRUE (second.isHeldElsewhere());
    // A lock that is not held makes cleanUp return false, so leftover must stay.
    EXPECT_FALSE (TamberonScratchFolder::cleanUp (second, GroupFileCheck::isGroupFile));
    EXPECT_TRUE (leftover.existsAsFile());

    // The forked child is a separate process, so this checks the refusal across processes while
    // first still holds the lock in the parent.
    TestSupport::runInForkedChild ([&]
    {
        TamberonScratchFolder::Lock inChild (folder);
        EXPECT_FALSE (inChild.tryAcquire());
        EXPECT_TRUE (inChild.isHeldElsewhere());
    });

    // The owner's note is what others read; a shorter note replaces a longer one whole.
    ASSERT_TRUE (first->writeNote ("4242\n/run/user/1/tamberon/instance.socket\n"));
    // readNote is static: it reads the note from the folder without holding the lock, as a later
    // start would.
    EXPECT_EQ (TamberonScratchFolder::Lock::readNote (folder), "4242\n/run/user/1/tamberon/instance.socket\n");
    ASSERT_TRUE (first->writeNote ("7\n"));
    // After the longer note, "7\n" must come back alone with no tail of the old text, so the note
    // is replaced whole rather than overwritten in place.
    EXPECT_EQ (TamberonScratchFolder::Lock::readNote (folder), "7\n");
    // Only the holder may write the note.
    EXPECT_FALSE (second.writeNote ("not the owner"));

    // Once the owner goes, the next one takes over.
    first.reset();
    // A Lock that was refused can be tried again; once first is gone, second takes over.
    EXPECT_TRUE (second.tryAcquire());
    EXPECT_TRUE (TamberonScratchFolder::cleanUp (second, GroupFileCheck::isGroupFile));
    EXPECT_FALSE (leftover.exists());
}

TEST (ScratchFolder, TheLockIsNotInheritedByProgramsTheProcessStarts)
{
    TempFolder temp;
    TamberonScratchFolder::Lock lock (temp.file ("Tamberon"));
    ASSERT_TRUE (lock.tryAcquire());

    // A started program (xdg-open and what it opens) must not keep the folder after this process ends.
    juce::ChildProcess child;
    // The shell lists its own open descriptors through /proc/$$/fd (Linux only); an inherited lock
    // descriptor would show its target path containing instance.lock.
    ASSERT_TRUE (child.start (juce::StringArray { "sh", "-c", "ls -l /proc/$$/fd" }));
    const auto listing = child.readAllProcessOutput();
    EXPECT_FALSE (listing.contains ("instance.lock")) << listing;
}

TEST (ScratchFolder, ALinkInTheLockFilesPlaceIsNotFollowed)
{
    TempFolder temp;
    const auto folder = temp.file ("Tamberon");
    ASSERT_TRUE (folder.createDirectory());
    const auto elsewhere = temp.file ("someone else's file");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    // The lock file's path is made a symbolic link to another file before any Lock exists.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          TamberonScratchFolder::getLockFile (folder).getFullPathName().toRawUTF8()), 0);

    TamberonScratchFolder::Lock lock (folder);
    EXPECT_FALSE (lock.tryAcquire());
    // The link is not taken as a running owner, so isHeldElsewhere is false as well; and neither
    // locking nor writeNote writes through it, which the unchanged "keep" confirms.
    EXPECT_FALSE (lock.isHeldElsewhere());
    EXPECT_FALSE (lock.writeNote ("x"));
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");
}

TEST (ScratchFolder, SymbolicLinksWithScratchNamesAreNeitherFollowedNorRemoved)
{
    OwnedScratch scratch;
    // precious lies outside the scratch folder, in the temp folder's root.
    auto precious = scratch.temp.file ("precious.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (precious, { { DrumType::kick } }));
    const auto before = precious.getSize();
    // The link has a scratch name and points at a real group file, so following it would make the
    // target look like a leftover group file.
    ASSERT_EQ (::symlink (precious.getFullPathName().toRawUTF8(),
                          scratch.file ("abcdefghijkl").getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch.lock, GroupFileCheck::isGroupFile));

    EXPECT_TRUE (scratch.file ("abcdefghijkl").isSymbolicLink());
    EXPECT_EQ (precious.getSize(), before);
}

TEST (ScratchFolder, MissingFolderIsCreatedWithItsParents)
{
    TempFolder temp;
    // Two missing levels lie above the scratch folder itself.
    auto scratch = temp.file ("share/deeper/Tamberon");

    TamberonScratchFolder::Lock lock (scratch);
    ASSERT_TRUE (lock.tryAcquire());
    EXPECT_TRUE (scratch.isDirectory());
}

TEST (ScratchFolder, PlainFileInTheFoldersPlaceIsMovedAsideNotDeleted)
{
    TempFolder temp;
    auto scratch = temp.file ("Tamberon");
    ASSERT_TRUE (scratch.replaceWithText ("the user's file"));
    // Tamberon.moved-aside is already taken, so prepare must choose the next free name,
    // Tamberon.moved-aside-2, and leave the earlier file untouched.
    ASSERT_TRUE (temp.file ("Tamberon.moved-aside").replaceWithText ("an earlier one"));

    ASSERT_TRUE (TamberonScratchFolder::prepare (scratch));

    EXPECT_TRUE (scratch.isDirectory());
    EXPECT_EQ (temp.file ("Tamberon.moved-aside").loadFileAsString(), "an earlier one");
    EXPECT_EQ (temp.file ("Tamberon.moved-aside-2").loadFileAsString(), "the user's file");
}
