// Save: whole-file copies and moves that never leave a half-written destination.
#include <gtest/gtest.h>

#include "SafeFileTransfer.h"

#include <sys/stat.h>

namespace
{
    // Deletes and recreates home/save-tests/<name>, so each test starts in an empty folder; the
    // exact file counts the tests check later depend on that.
    juce::File makeTestFolder (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("save-tests").getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    // Fills the block with seeded pseudo-random bytes (each 0 to 255), so the same size and seed
    // always give the same content and whole-file comparisons are repeatable.
    juce::MemoryBlock makeBytes (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);

        return block;
    }

    // Reads the whole file into one block so it can be compared byte for byte with what was
    // written.
    juce::MemoryBlock readAll (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** A context that asks to exit after a given number of checks. */
    struct CancelAfter
    {
        explicit CancelAfter (int checksBeforeCancel) : left (checksBeforeCancel) {}

        TamberonJobContext context()
        {
            TamberonJobContext c;
            // Each check counts down and asks to exit once the count drops below zero: with 0 the
            // very first check cancels, with 1000 the first thousand checks let the copy go on.
            c.shouldExit = [this] { return --left < 0; };
            // Records every progress report so a test can count them and check the last value.
            c.progress = [this] (double p) { progress.add (p); };
            return c;
        }

        int left;
        juce::Array<double> progress;
    };
}

TEST (SafeFileTransfer, ShortReadFailsInsteadOfWaiting)
{
    const auto bytes = makeBytes (100, 1);
    juce::MemoryInputStream in (bytes, false);
    juce::MemoryOutputStream out;

    // The stream holds 100 bytes but the copy is told to expect 200, so after the 100 bytes it
    // runs out; the expected result is a failure, not a wait for bytes that never arrive.
    EXPECT_EQ (SafeFileTransfer::copyBlocks (in, 200, out, TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
}

TEST (SafeFileTransfer, CopyReplacesDestinationWithIdenticalBytes)
{
    const auto folder = makeTestFolder ("copy");
    const auto source = folder.getChildFile ("source.tbg");
    const auto destination = folder.getChildFile ("destination.tbg");

    // More than two blocks with a ragged end.
    const auto bytes = makeBytes ((size_t) SafeFileTransfer::copyBlockSize * 2 + 3, 2);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (destination.replaceWithText ("an older, longer or shorter file"));

    CancelAfter never (1000);
    EXPECT_EQ (SafeFileTransfer::copyFile (source, destination, never.context(), true),
               SafeFileTransfer::Result::done);

    // Both files are compared, so the copy must leave the source unchanged as well.
    EXPECT_EQ (readAll (destination), bytes);
    EXPECT_EQ (readAll (source), bytes);
    // The size is two full blocks plus 3 bytes, so three blocks; the test expects one report per
    // block, ending at 1.0.
    ASSERT_EQ (never.progress.size(), 3);
    EXPECT_DOUBLE_EQ (never.progress.getLast(), 1.0);

    // Nothing else is left in the folder (no temporary file, hidden or not).
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    // This count includes hidden files, so a hidden temporary file left beside the two would make
    // it 3.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (SafeFileTransfer, CancelFailureAndRefusalLeaveDestinationAsItWas)
{
    const auto folder = makeTestFolder ("cancel");
    const auto source = folder.getChildFile ("source.tbg");
    const auto destination = folder.getChildFile ("destination.tbg");

    const auto bytes = makeBytes ((size_t) SafeFileTransfer::copyBlockSize * 3, 3);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (destination.replaceWithText ("keep me"));

    {
        // A count of 0 cancels at the first check; the later check that the destination still
        // reads "keep me" covers this case too.
        CancelAfter cancelAtFirstCheck (0);
        EXPECT_EQ (SafeFileTransfer::copyFile (source, destination, cancelAtFirstCheck.context(), true),
                   SafeFileTransfer::Result::cancelled);
    }
    {
        // A finishing step that fails (for example writing the tail into the copy).
        EXPECT_EQ (SafeFileTransfer::copyFile (source, destination, TamberonJobContext::none(), true,
                                               [] (const juce::File&) { return false; }),
                   SafeFileTransfer::Result::failed);
    }
    {
        // A copy that cannot be cancelled ignores the request and completes; into a copy of the destination.
        const auto other = folder.getChildFile ("other.tbg");
        // The last argument false makes the copy ignore cancellation, so even though every check
        // asks to exit, it finishes. The other file is deleted afterwards so that the folder count
        // still finds only source and destination.
        CancelAfter cancelAtFirstCheck (0);
        EXPECT_EQ (SafeFileTransfer::copyFile (source, other, cancelAtFirstCheck.context(), false),
                   SafeFileTransfer::Result::done);
        EXPECT_EQ (readAll (other), bytes);
        other.deleteFile();
    }

    EXPECT_EQ (destination.loadFileAsString(), juce::String ("keep me"));
    EXPECT_EQ (readAll (source), bytes);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (SafeFileTransfer, UnreachableDestinationOrMissingSourceFails)
{
    const auto folder = makeTestFolder ("unreachable");
    const auto source = folder.getChildFile ("source.tbg");
    ASSERT_TRUE (source.replaceWithText ("group"));

    // A regular file where a folder should be: no one can create a file below it.
    const auto notAFolder = folder.getChildFile ("plain");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // The parent of the destination is a regular file, so the destination cannot be created below
    // it.
    EXPECT_EQ (SafeFileTransfer::copyFile (source, notAFolder.getChildFile ("d.tbg"), TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    EXPECT_EQ (SafeFileTransfer::copyFile (folder.getChildFile ("missing.tbg"), folder.getChildFile ("d.tbg"),
                                           TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    // A folder at the destination is never replaced.
    const auto subfolder = folder.getChildFile ("sub.tbg");
    ASSERT_TRUE (subfolder.createDirectory());
    // A folder with the destination's name must make the copy fail and remain a folder.
    EXPECT_EQ (SafeFileTransfer::copyFile (source, subfolder, TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    EXPECT_TRUE (subfolder.isDirectory());

    EXPECT_FALSE (folder.getChildFile ("d.tbg").exists());
    // Three entries: source, plain and sub.tbg; neither d.tbg nor any temporary file is left.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 3);
}

TEST (SafeFileTransfer, RenameReplacesWithinOneFileSystemOnly)
{
    const auto folder = makeTestFolder ("rename");
    const auto a = folder.getChildFile ("a.tbg");
    const auto b = folder.getChildFile ("b.tbg");
    ASSERT_TRUE (a.replaceWithText ("new"));
    ASSERT_TRUE (b.replaceWithText ("old"));

    EXPECT_TRUE (SafeFileTransfer::renameOver (a, b));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (b.loadFileAsString(), juce::String ("new"));
    // The same file reached through another spelling of its path is still recognised as the same
    // file.
    EXPECT_TRUE (SafeFileTransfer::isSameFile (b, folder.getChildFile ("./b.tbg")));
    EXPECT_FALSE (SafeFileTransfer::isSameFile (a, b));

    // Across file systems rename(2) refuses and nothing changes.
    const juce::File shm ("/dev/shm");
    struct stat here {}, there {};

    // The devices are compared by st_dev; the test skips when /dev/shm is missing, stat fails, or
    // both paths are on the same device.
    if (! shm.isDirectory() || ::stat (folder.getFullPathName().toRawUTF8(), &here) != 0
        || ::stat (shm.getFullPathName().toRawUTF8(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to test against";

    // The name is unused, so if it is still absent after the failed rename, nothing was created
    // there.
    const auto elsewhere = shm.getNonexistentChildFile ("tamberon-rename", ".tbg");
    EXPECT_FALSE (SafeFileTransfer::renameOver (b, elsewhere));
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_FALSE (elsewhere.exists());
}
