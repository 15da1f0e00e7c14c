// Emptying the scratch folder: only regular files with generated scratch names go.
#include "Shell/TamberonScratchFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using TestSupport::TempFolder;

TEST (ScratchFolder, ScratchNamesAreTwelveLettersFromAToY)
{
    struct Case { const char* name; bool scratch; };

    // Only names of exactly twelve letters from a to y pass; a 'z', eleven or thirteen letters, a
    // capital, a dot and the empty name are all refused.
    for (auto c : { Case { "abcdefghijkl", true },  Case { "yyyyyyyyyyyy", true },
                    Case { "abcdefghijkz", false }, Case { "abcdefghijk", false },
                    Case { "abcdefghijklm", false }, Case { "Abcdefghijkl", false },
                    Case { "abcdefghijk.", false }, Case { "abcdefgh.tbg", false },
                    Case { ".hiddenfiles", false }, Case { "", false } })
        EXPECT_EQ (TamberonScratchFolder::isScratchFileName (c.name), c.scratch) << c.name;
}

TEST (ScratchFolder, CleanUpDeletesOnlyScratchFilesAndKeepsEverythingElse)
{
    TempFolder temp;
    auto scratch = temp.file ("Tamberon");
    ASSERT_TRUE (scratch.createDirectory());

    struct Case { const char* name; bool kept; };
    // Two generated names go; config files, a hidden file, a text file and a scratch name with an
    // extension all stay.
    const Case files[] = { { "abcdefghijkl", false }, { "qwertyuiopas", false },
                           { "AudioDeviceSetup.config", true }, { "settings.CONFIG", true },
                           { ".hidden", true }, { "notes.txt", true }, { "abcdefghijkl.tbg", true } };

    for (auto& f : files)
        ASSERT_TRUE (scratch.getChildFile (f.name).replaceWithText ("x"));

    auto sub = scratch.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    // A scratch name one level down is kept, so the clean-up does not go into subfolders.
    ASSERT_TRUE (sub.getChildFile ("mnopqrstuvwx").replaceWithText ("x"));
    // The name alone is not enough: the entry must also be a regular file to be removed.
    ASSERT_TRUE (scratch.getChildFile ("folderinside").createDirectory());   // 12 letters, a folder

    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch));

    for (auto& f : files)
        EXPECT_EQ (scratch.getChildFile (f.name).existsAsFile(), f.kept) << f.name;

    EXPECT_TRUE (sub.getChildFile ("mnopqrstuvwx").existsAsFile());
    EXPECT_TRUE (scratch.getChildFile ("folderinside").isDirectory());
}

TEST (ScratchFolder, SymbolicLinksWithScratchNamesAreNeitherFollowedNorRemoved)
{
    TempFolder temp;
    auto scratch = temp.file ("Tamberon");
    ASSERT_TRUE (scratch.createDirectory());
    auto precious = temp.file ("precious.wav");
    ASSERT_TRUE (precious.replaceWithText ("audio"));
    // The link has a scratch name and points outside the folder, at a file whose contents must
    // survive.
    ASSERT_EQ (::symlink (precious.getFullPathName().toRawUTF8(),
                          scratch.getChildFile ("abcdefghijkl").getFullPathName().toRawUTF8()), 0);

    // The clean-up still reports success though it leaves this entry in place.
    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch));

    EXPECT_TRUE (scratch.getChildFile ("abcdefghijkl").isSymbolicLink());
    EXPECT_EQ (precious.loadFileAsString(), "audio");
}

TEST (ScratchFolder, MissingFolderIsCreatedWithItsParents)
{
    TempFolder temp;
    auto scratch = temp.file ("share/deeper/Tamberon");

    // Succeeds on a path that does not exist yet, creating each missing parent on the way.
    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch));
    EXPECT_TRUE (scratch.isDirectory());
}

TEST (ScratchFolder, PlainFileInTheFoldersPlaceIsMovedAsideNotDeleted)
{
    TempFolder temp;
    auto scratch = temp.file ("Tamberon");
    ASSERT_TRUE (scratch.replaceWithText ("the user's file"));
    // The first moved-aside name is already taken, so the user's file goes to the next one, with
    // -2 added, and the earlier file is not overwritten.
    ASSERT_TRUE (temp.file ("Tamberon.moved-aside").replaceWithText ("an earlier one"));

    ASSERT_TRUE (TamberonScratchFolder::cleanUp (scratch));

    EXPECT_TRUE (scratch.isDirectory());
    EXPECT_EQ (temp.file ("Tamberon.moved-aside").loadFileAsString(), "an earlier one");
    EXPECT_EQ (temp.file ("Tamberon.moved-aside-2").loadFileAsString(), "the user's file");
}
