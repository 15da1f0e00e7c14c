// Save: whole-file copies and moves that never leave a half-written destination.
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Loads the whole file into one block so a test can compare a file's contents byte for byte
    // with EXPECT_EQ against the bytes it wrote.
    juce::MemoryBlock readAll (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** A context that asks to exit after a given number of checks. */
    struct CancelAfter
    {
        // The count is how many calls to shouldExit answer false before the first true. A count of
        // 0 cancels at the very first check, and 1000 is more checks than any copy in these tests
        // makes.
        explicit CancelAfter (int checksBeforeCancel) : left (checksBeforeCancel) {}

        // Both lambdas capture this, so the CancelAfter must stay alive and in place for as long
        // as any context returned here is used.
        TamberonJobContext context()
        {
            TamberonJobContext c;
            // The decrement comes before the comparison. Starting at 0, the first call makes left
            // -1 and returns true. Starting at 2, calls one and two return false and call three
            // returns true.
            c.shouldExit = [this] { return --left < 0; };
            c.progress = [this] (double p) { progress.add (p); };
            return c;
        }

        // Checks still allowed before shouldExit starts returning true; it goes negative once
        // cancelling has begun.
        int left;
        // Every progress value reported through the context, in order, so a test can count the
        // reports and check the last one.
        juce::Array<double> progress;
    };
}

// The stream holds only 100 bytes but 200 are asked for. copyBlocks must report failed when the
// input runs dry, not wait for bytes that will never come.
TEST (SafeFileTransfer, ShortReadFailsInsteadOfWaiting)
{
    const auto bytes = TestSupport::randomBytes (100, 1);
    juce::MemoryInputStream in (bytes, false);
    juce::MemoryOutputStream out;

    EXPECT_EQ (SafeFileTransfer::copyBlocks (in, 200, out, TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
}

// The destination already exists with different text, so this checks replacement rather than
// creation.
TEST (SafeFileTransfer, CopyReplacesDestinationWithIdenticalBytes)
{
    const auto folder = TestSupport::makeTempFolder ("copy");
    const auto source = folder.getChildFile ("source.tbg");
    const auto destination = folder.getChildFile ("destination.tbg");

    // More than two blocks with a ragged end.
    const auto bytes = TestSupport::randomBytes ((size_t) SafeFileTransfer::copyBlockSize * 2 + 3, 2);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (destination.replaceWithText ("an older, longer or shorter file"));

    // A thousand checks is far more than three blocks need, so this context never cancels but
    // still records progress.
    CancelAfter never (1000);
    EXPECT_EQ (SafeFileTransfer::copyFile (source, destination, never.context(), true),
               SafeFileTransfer::Result::done);

    // The destination ends up with exactly the source bytes, and the source itself is read again
    // to show it was not disturbed.
    EXPECT_EQ (readAll (destination), bytes);
    EXPECT_EQ (readAll (source), bytes);
    // Two full blocks plus a three-byte remainder give the three progress reports expected here,
    // and the last must be exactly 1.0.
    ASSERT_EQ (never.progress.size(), 3);
    EXPECT_DOUBLE_EQ (never.progress.getLast(), 1.0);

    // Nothing else is left in the folder (no temporary file, hidden or not).
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    // This listing includes hidden files, unlike the count above. A leftover temporary whose name
    // starts with a dot would make it 3.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (SafeFileTransfer, CancelFailureAndRefusalLeaveDestinationAsItWas)
{
    const auto folder = TestSupport::makeTempFolder ("cancel");
    const auto source = folder.getChildFile ("source.tbg");
    const auto destination = folder.getChildFile ("destination.tbg");

    // Exactly three full blocks, with no partial block at the end.
    const auto bytes = TestSupport::randomBytes ((size_t) SafeFileTransfer::copyBlockSize * 3, 3);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (destination.replaceWithText ("keep me"));

    {
        // Zero checks allowed, so the very first check asks to stop. The cancellable flag is true,
        // so the copy must honour it.
        CancelAfter cancelAtFirstCheck (0);
        // The cancelled copy must not touch the destination; its "keep me" text is verified once
        // all three cases have run.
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
        // The same immediate cancel as above, but with the cancellable flag false, so the request
        // is ignored.
        CancelAfter cancelAtFirstCheck (0);
        // This copy writes to a separate file so that the destination's "keep me" content still
        // proves the first two cases left it alone.
        EXPECT_EQ (SafeFileTransfer::copyFile (source, other, cancelAtFirstCheck.context(), false),
                   SafeFileTransfer::Result::done);
        EXPECT_EQ (readAll (other), bytes);
        // Removed so that the final count of folder entries again expects only the source and the
        // destination.
        other.deleteFile();
    }

    // A cancelled copy, a copy with a failing finishing step, and a completed copy elsewhere have
    // each left the destination exactly as it was.
    EXPECT_EQ (destination.loadFileAsString(), juce::String ("keep me"));
    EXPECT_EQ (readAll (source), bytes);
    // Two entries only, the source and the destination: none of the three cases left a temporary
    // file behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (SafeFileTransfer, UnreachableDestinationOrMissingSourceFails)
{
    const auto folder = TestSupport::makeTempFolder ("unreachable");
    const auto source = folder.getChildFile ("source.tbg");
    ASSERT_TRUE (source.replaceWithText ("group"));

    // A regular file where a folder should be: no one can create a file below it.
    const auto notAFolder = folder.getChildFile ("plain");
    // A regular file, so any path below it can never be opened for writing.
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // The destination's parent is a file, so the copy must fail.
    EXPECT_EQ (SafeFileTransfer::copyFile (source, notAFolder.getChildFile ("d.tbg"), TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    // A missing source must also fail, and must not create the destination on the way.
    EXPECT_EQ (SafeFileTransfer::copyFile (folder.getChildFile ("missing.tbg"), folder.getChildFile ("d.tbg"),
                                           TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    // A folder at the destination is never replaced.
    const auto subfolder = folder.getChildFile ("sub.tbg");
    ASSERT_TRUE (subfolder.createDirectory());
    // Copying onto an existing directory must fail rather than replace the directory.
    EXPECT_EQ (SafeFileTransfer::copyFile (source, subfolder, TamberonJobContext::none(), true),
               SafeFileTransfer::Result::failed);
    EXPECT_TRUE (subfolder.isDirectory());

    // Neither of the failing copies into d.tbg left a file under that name.
    EXPECT_FALSE (folder.getChildFile ("d.tbg").exists());
    // Three entries remain: source.tbg, plain and sub.tbg.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 3);
}

TEST (SafeFileTransfer, EverySpellingOfOneFileIsTheSameFileAndNoOtherFileIs)
{
    const TestSupport::TempFolder folder ("same-file");
    const auto a = folder.file ("a.tbg");
    const auto b = folder.file ("b.tbg");
    const auto link = folder.file ("link.tbg");
    const auto hardLink = folder.file ("hard.tbg");
    ASSERT_TRUE (a.replaceWithText ("a"));
    ASSERT_TRUE (b.replaceWithText ("a"));
    // The symbolic link's target is the relative name "b.tbg", which resolves against the link's
    // own folder, that is, to b.
    ASSERT_EQ (::symlink ("b.tbg", link.getFullPathName().toRawUTF8()), 0);
    // A hard link is a second directory entry for the same file, so it shares b's device and
    // inode.
    ASSERT_EQ (::link (b.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    // The same path spelled with "./" must count as the same file.
    EXPECT_TRUE (TamberonPaths::isSameFile (b, folder.folder.getChildFile ("./b.tbg")));
    EXPECT_TRUE (TamberonPaths::isSameFile (b, link));
    EXPECT_TRUE (TamberonPaths::isSameFile (b, hardLink));
    // a and b hold identical bytes, yet they are different files, so contents alone must not
    // decide sameness.
    EXPECT_FALSE (TamberonPaths::isSameFile (a, b));   // the same bytes, another file
    // A path that does not exist is never the same as an existing file.
    EXPECT_FALSE (TamberonPaths::isSameFile (b, folder.file ("missing.tbg")));
}

//==============================================================================
// Save jobs on groups with known contents.

#include "GroupFileFixture.h"
#include "Jobs/SaveJobs.h"
#include "Model/TamberonFormatReader.h"

#include <thread>

namespace
{
    using fixture::GroupFixture;
    using fixture::TrackSpec;

    /** A group of two tracks written to its scratch file: one processed, one plain. */
    void fillGroup (GroupFixture& g, size_t length = 20000)
    {
        // The snare track is processed, so both its original signal and every stem are filled.
        TrackSpec snare;
        snare.sourcePath = "/rec/Snare.wav";
        snare.processed = true;
        snare.original = fixture::noise (length, 0.5f, 1);
        // Each stem gets its own last argument (2, 3, …), so no stem is a copy of another or of
        // the original, which uses 1.
        for (size_t s = 0; s < snare.stems.size(); ++s)
            snare.stems[s] = fixture::noise (length, 0.1f, 2 + (int) s);
        g.addTrack (snare);

        // The room track is not processed and carries only an original signal.
        TrackSpec room;
        room.sourcePath = "/rec/Room.wav";
        room.original = fixture::noise (length, 0.5f, 9);
        g.addTrack (room);
        // ASSERT_TRUE here returns from fillGroup alone, so a failed write is recorded but the
        // calling test keeps running.
        ASSERT_TRUE (g.writeTail());
    }

    /** The focus of knob set A of each record in a group file; empty when the file is not a group file. */
    juce::Array<float> storedFocus (const juce::File& file)
    {
        juce::Array<float> focus;
        // The reader is handed the raw stream released from its unique_ptr.
        TamberonFormatReader reader (file.createInputStream().release());

        // A file whose header does not parse yields an empty array, which never equals the
        // expected lists such as { 3.5f, 1.5f }.
        if (reader.isHeaderOK())
            for (int i = 0; i < reader.getNumRecords(); ++i)
                focus.add (reader.getRecord (i).focusA);

        return focus;
    }

    juce::MemoryBlock firstBytes (const juce::File& file, juce::int64 count)
    {
        auto all = fixture::readAll (file);
        // The count is clamped to the file's size, so a shorter file gives a shorter block and the
        // comparison fails instead of reading past the end. For example, a count of 5000 on a
        // 3000-byte file copies 3000 bytes.
        return juce::MemoryBlock (all.getData(), (size_t) juce::jmin<juce::int64> (count, (juce::int64) all.getSize()));
    }

    bool saveLockIsFree()
    {
        bool entered = false;
        // A JUCE CriticalSection is re-entrant, so tryEnter from the test's own thread would
        // succeed even if that thread still held it. Only a fresh thread can show that no thread
        // holds the lock.
        std::thread other ([&entered]
        {
            entered = saveCriticalSection.tryEnter();
            // The lock is released only if it was actually taken.
            if (entered)
                saveCriticalSection.exit();
        });
        // Joining before reading entered means the new thread's write to it is finished and
        // visible here.
        other.join();
        return entered;
    }

    struct CancelNow
    {
        TamberonJobContext get()
        {
            TamberonJobContext c;
            // Every check asks to exit, so only work that ignores cancellation can finish under
            // this context.
            c.shouldExit = [] { return true; };
            return c;
        }
    };
}

TEST (SaveJobs, InPlaceSaveRewritesOnlyTheTail)
{
    GroupFixture g;
    fillGroup (g);
    const juce::File file (g.file());
    // The last track's file pointer, which the test treats as the end of the audio blocks; every
    // byte before it must survive a save unchanged.
    const auto blocksEnd = g.group->getTrackFilePointer (g.group->getNumberOfTracks() - 1, true);
    const auto blocksBefore = firstBytes (file, blocksEnd);

    g.group->setPlaybackTrackKnobs (0.0f, 0.0f, false);   // leaves needs flush set
    // The first knob value is what storedFocus later reads back as focusA: 3.5 for track 0 and 1.5
    // for track 1.
    g.track (0).setKnobs (3.5f, 0.25f, false);
    g.track (1).setKnobs (1.5f, -1.0f, false);
    ASSERT_TRUE (g.group->needsFlush());

    SaveTrackJob job (g.group.get());
    job.run (CancelNow().get());   // a cancel request does not interrupt it

    // The save wrote, cleared the flush flag and marked the group as having a file of its own
    // format.
    EXPECT_TRUE (job.getResult().written);
    EXPECT_FALSE (g.group->needsFlush());
    EXPECT_TRUE (g.group->getHasTBGOrigin());
    // The bytes before blocksEnd are identical, so only the part after the blocks was rewritten.
    EXPECT_EQ (firstBytes (file, blocksEnd), blocksBefore);
    EXPECT_EQ (storedFocus (file), juce::Array<float> ({ 3.5f, 1.5f }));
    // The save released its lock once it finished.
    EXPECT_TRUE (saveLockIsFree());
}

TEST (SaveJobs, AGroupOpenedByARelativePathIsSavedIntoItsFileAfterTheWorkingFolderChanges)
{
    const auto folder = TestSupport::makeTempFolder ("given-in");
    const auto elsewhere = TestSupport::makeTempFolder ("elsewhere");
    const auto file = folder.getChildFile ("take.tbg");
    {
        GroupFixture written;
        fillGroup (written);
        // The test copies a complete group file into folder under a plain name, then discards the
        // scratch group.
        ASSERT_TRUE (juce::File (written.file()).copyFileTo (file));
    }

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The group is opened while the working folder is folder, with a name padded by spaces and
    // double quotes that must be stripped.
    ASSERT_TRUE (folder.setAsCurrentWorkingDirectory());
    GroupFixture g (" \"take.tbg\" ");
    // The working folder changes before the save, so a save that looked the relative name up again
    // would land in elsewhere.
    ASSERT_TRUE (elsewhere.setAsCurrentWorkingDirectory());

    // The name was taken in the folder it was given in, once: the group's file stays that file.
    EXPECT_TRUE (g.group->isGroupConcrete());
    // The stored name is already the full path in folder, resolved once at open time.
    EXPECT_EQ (g.file(), file.getFullPathName());
    EXPECT_EQ (g.group->getBackingFile(), file);

    g.track (0).setKnobs (2.5f, 0.0f, false);
    SaveTrackJob job (g.group.get());
    job.run (TamberonJobContext::none());
    EXPECT_TRUE (job.getResult().written) << job.getResult().problem;
    EXPECT_EQ (storedFocus (file).getFirst(), 2.5f);
    // Nothing was written under the same name in the current working folder.
    EXPECT_FALSE (elsewhere.getChildFile ("take.tbg").exists());

    // A new relative name is taken in the working folder of its moment.
    g.group->setFilename ("'renamed.tbg'");
    // The single quotes are stripped, and the new relative name resolves in the working folder at
    // the moment it is set, which is elsewhere.
    EXPECT_EQ (g.group->getBackingFile(), elsewhere.getChildFile ("renamed.tbg"));

    // The working folder belongs to the whole process, so it is restored before other tests run.
    ASSERT_TRUE (previous.setAsCurrentWorkingDirectory());
}

TEST (SaveJobs, InPlaceSaveThatCannotWriteLeavesTheGroupUnsaved)
{
    GroupFixture g;
    fillGroup (g);
    // This second write clears the flush flag, so any flag set after the save can only come from
    // the failed save itself.
    ASSERT_TRUE (g.writeTail());
    ASSERT_FALSE (g.group->needsFlush());
    // Deleting the backing file makes the in-place save fail.
    juce::File (g.file()).deleteFile();

    SaveTrackJob job (g.group.get());
    job.run (TamberonJobContext::none());

    EXPECT_FALSE (job.getResult().written);
    // The failed save marks the group as needing a flush again and drops its claim to a file of
    // its own format.
    EXPECT_TRUE (g.group->needsFlush());
    EXPECT_FALSE (g.group->getHasTBGOrigin());
    EXPECT_FALSE (juce::File (g.file()).exists());   // nothing created in its place
    EXPECT_TRUE (saveLockIsFree());
}

TEST (SaveJobs, SaveAsOfAScratchGroupMovesItsFile)
{
    const auto folder = TestSupport::makeTempFolder ("move");
    const auto destination = folder.getChildFile ("Session.tbg");
    // The destination already holds other content, which the move must replace.
    ASSERT_TRUE (destination.replaceWithText ("an older session"));

    GroupFixture g;
    fillGroup (g);
    const juce::File scratch (g.file());
    // A randomly named group still lives on its scratch file, which makes this save-as a move.
    ASSERT_TRUE (g.group->isNameRandom());
    const auto blocksEnd = g.group->getTrackFilePointer (1, true);
    const auto blocks = firstBytes (scratch, blocksEnd);
    // Only track 1 changes, so track 0's focus must stay 0 in the saved file, giving the expected
    // { 0.0f, 2.0f }.
    g.track (1).setKnobs (2.0f, 0.5f, false);

    juce::File source (scratch), target (destination);
    SaveAsTrackJob job (g.group.get(), source, target, false, true);
    job.run (TamberonJobContext::none());

    // written, moved and adopted all hold: the scratch file was renamed onto the destination and
    // the group now lives there.
    EXPECT_TRUE (job.getResult().written);
    EXPECT_TRUE (job.getResult().moved);
    EXPECT_TRUE (job.getResult().adopted);
    EXPECT_FALSE (scratch.exists());
    EXPECT_EQ (g.group->getFilename(), destination.getFullPathName());
    EXPECT_EQ (g.group->getFilePath(), folder.getFullPathName());
    EXPECT_EQ (g.group->getTBGOriginFilename(), destination.getFullPathName());
    EXPECT_FALSE (g.group->isNameRandom());
    EXPECT_TRUE (g.group->getHasTBGOrigin());
    EXPECT_FALSE (g.group->needsFlush());
    // The blocks moved with the file unchanged; only the tail differs.
    EXPECT_EQ (firstBytes (destination, blocksEnd), blocks);
    EXPECT_EQ (storedFocus (destination), juce::Array<float> ({ 0.0f, 2.0f }));

    // The group no longer owns a scratch file: destroying it keeps the destination.
    g.group.reset();
    // Destroying the group no longer deletes its former scratch path, which is now the user's
    // session file.
    EXPECT_TRUE (destination.existsAsFile());
}

TEST (SaveJobs, SaveAsOfAnOwnFileCopiesItAndKeepsTheOldOne)
{
    const auto folder = TestSupport::makeTempFolder ("copy");
    const auto first = folder.getChildFile ("First.tbg");
    const auto second = folder.getChildFile ("Second.tbg");

    // Three blocks' worth of copy.
    GroupFixture g;
    // 200000 samples per track make the later copy large enough to report progress several times.
    fillGroup (g, 200000);
    {
        juce::File source (g.file()), target (first);
        // The scratch group first moves into First.tbg, so that after reopening, First.tbg is a
        // file the group does not own as scratch.
        SaveAsTrackJob move (g.group.get(), source, target, false, true);
        move.run (TamberonJobContext::none());
        ASSERT_TRUE (move.getResult().moved);
    }
    g.group.reset();
    // The snapshot taken before the copying save-as; First.tbg must match it byte for byte
    // afterwards.
    const auto firstBytesBefore = fixture::readAll (first);

    // The session opened again from its file.
    GroupFixture opened (first.getFullPathName());
    ASSERT_TRUE (opened.group->isGroupConcrete());
    ASSERT_FALSE (opened.group->isNameRandom());
    opened.track (0).setKnobs (4.0f, 0.0f, false);
    juce::File source (first), target (second);
    SaveAsTrackJob job (opened.group.get(), source, target, false, true);
    juce::Array<double> progress;
    TamberonJobContext context;
    // Only progress is set on this context.
    context.progress = [&progress] (double p) { progress.add (p); };
    job.run (context);

    EXPECT_TRUE (job.getResult().written);
    // Because the group's file is its own rather than scratch, the save-as copies instead of
    // moving.
    EXPECT_FALSE (job.getResult().moved);
    EXPECT_EQ (fixture::readAll (first), firstBytesBefore);
    // The new knob value went only into Second.tbg; First.tbg keeps the old zeros.
    EXPECT_EQ (storedFocus (first), juce::Array<float> ({ 0.0f, 0.0f }));
    EXPECT_EQ (storedFocus (second), juce::Array<float> ({ 4.0f, 0.0f }));
    EXPECT_EQ (opened.group->getFilename(), second.getFullPathName());
    EXPECT_EQ (opened.group->getTBGOriginFilename(), second.getFullPathName());
    EXPECT_FALSE (opened.group->needsFlush());
    // At least three reports, ending at exactly 1.0, show the copy reported progress while it ran.
    ASSERT_GE (progress.size(), 3);
    EXPECT_DOUBLE_EQ (progress.getLast(), 1.0);
    // Only First.tbg and Second.tbg remain; the copy left no temporary file.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (SaveJobs, CancelledOrImpossibleSaveAsLeavesGroupAndDestinationAsTheyWere)
{
    const auto folder = TestSupport::makeTempFolder ("refused");
    const auto own = folder.getChildFile ("Own.tbg");
    const auto destination = folder.getChildFile ("Taken.tbg");
    ASSERT_TRUE (destination.replaceWithText ("someone else's session"));
    const auto blockedFolder = folder.getChildFile ("plain-file");
    ASSERT_TRUE (blockedFolder.replaceWithText ("not a folder"));

    // A scratch group that cannot move (the destination's folder is a file) stays on its scratch file.
    {
        GroupFixture g;
        fillGroup (g);
        const auto scratchPath = g.file();
        g.track (0).setKnobs (1.0f, 1.0f, false);

        // The target lies below a regular file, so the move cannot happen.
        juce::File source (scratchPath), target (blockedFolder.getChildFile ("x.tbg"));
        SaveAsTrackJob job (g.group.get(), source, target, false, true);
        job.run (TamberonJobContext::none());

        EXPECT_FALSE (job.getResult().written);
        EXPECT_EQ (g.group->getFilename(), scratchPath);
        // After the failed move the group stays on its scratch file, still randomly named and
        // without a file of its own format.
        EXPECT_TRUE (g.group->isNameRandom());
        EXPECT_FALSE (g.group->getHasTBGOrigin());
        EXPECT_TRUE (juce::File (scratchPath).existsAsFile());
        EXPECT_TRUE (saveLockIsFree());

        // Own file from here on.
        juce::File s2 (scratchPath), t2 (own);
        // The group now moves into Own.tbg, so the next two attempts are copies from a file it
        // owns.
        SaveAsTrackJob move (g.group.get(), s2, t2, false, true);
        move.run (TamberonJobContext::none());
        ASSERT_TRUE (move.getResult().adopted);

        // A cancelled copy.
        g.group->setPlaybackTrackKnobs (2.0f, 0.0f, false);   // the selected track, row 0
        ASSERT_TRUE (g.group->needsFlush());
        const auto ownBytes = fixture::readAll (own);
        juce::File s3 (own), t3 (destination);
        SaveAsTrackJob cancelled (g.group.get(), s3, t3, false, true);
        // Unlike the in-place save, a save-as copy honours the cancel request.
        cancelled.run (CancelNow().get());

        EXPECT_TRUE (cancelled.getResult().cancelled);
        EXPECT_FALSE (cancelled.getResult().written);
        EXPECT_EQ (g.group->getFilename(), own.getFullPathName());
        // The cancel keeps the pending change unsaved, keeps the group on Own.tbg and leaves both
        // files untouched.
        EXPECT_TRUE (g.group->needsFlush());
        EXPECT_EQ (fixture::readAll (own), ownBytes);
        EXPECT_EQ (destination.loadFileAsString(), juce::String ("someone else's session"));

        // An unwritable destination.
        juce::File s4 (own), t4 (blockedFolder.getChildFile ("y.tbg"));
        // The target lies below a regular file, so this copy fails before the group's file name
        // changes.
        SaveAsTrackJob impossible (g.group.get(), s4, t4, false, true);
        impossible.run (TamberonJobContext::none());
        EXPECT_FALSE (impossible.getResult().written);
        EXPECT_EQ (g.group->getFilename(), own.getFullPathName());
        EXPECT_TRUE (g.group->needsFlush());
        EXPECT_EQ (fixture::readAll (own), ownBytes);
        EXPECT_TRUE (saveLockIsFree());
    }

    // Three entries remain: Own.tbg, Taken.tbg and plain-file; the scratch file left with the
    // earlier move.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 3);
}

TEST (SaveJobs, SaveAsOntoTheOwnFileOnlyRewritesTheTail)
{
    const auto folder = TestSupport::makeTempFolder ("same");
    const auto own = folder.getChildFile ("Own.tbg");

    GroupFixture g;
    fillGroup (g);
    juce::File s1 (g.file()), t1 (own);
    SaveAsTrackJob move (g.group.get(), s1, t1, false, true);
    move.run (TamberonJobContext::none());
    ASSERT_TRUE (move.getResult().adopted);

    g.track (1).setKnobs (5.0f, 0.0f, false);
    // The target is the same file spelled with "./", so the save-as must recognise it and rewrite
    // the tail in place.
    juce::File s2 (own), t2 (folder.getChildFile ("./Own.tbg"));
    SaveAsTrackJob job (g.group.get(), s2, t2, false, true);
    job.run (TamberonJobContext::none());

    EXPECT_TRUE (job.getResult().written);
    // No move took place, and the folder still holds a single file, so no copy was made beside it.
    EXPECT_FALSE (job.getResult().moved);
    EXPECT_EQ (storedFocus (own), juce::Array<float> ({ 0.0f, 5.0f }));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST (SaveJobs, SaveAsToAnotherFileSystemCopiesThenRemovesTheScratchFile)
{
    const juce::File shm ("/dev/shm");
    struct stat here {}, there {};
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The test needs /dev/shm on a different device from the home folder; if that is missing, or
    // shares the device, the test is skipped.
    if (! shm.isDirectory() || ::stat (home.getFullPathName().toRawUTF8(), &here) != 0
        || ::stat (shm.getFullPathName().toRawUTF8(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to test against";

    // The destination folder is created inside /dev/shm, on the second file system.
    const TestSupport::TempFolder other ("tamberon-save-test", shm);
    const auto destination = other.file ("saved.tbg");
    GroupFixture g;
    fillGroup (g);
    const juce::File scratch (g.file());
    const auto scratchBytes = fixture::readAll (scratch);

    juce::File source (scratch), target (destination);
    SaveAsTrackJob job (g.group.get(), source, target, false, true);
    job.run (TamberonJobContext::none());

    EXPECT_TRUE (job.getResult().written);
    // Across file systems the job reports no move but still adopts the destination and deletes the
    // scratch file.
    EXPECT_FALSE (job.getResult().moved);
    EXPECT_TRUE (job.getResult().adopted);
    EXPECT_FALSE (scratch.exists());
    // No knob changed, so the destination equals the scratch file's bytes as they were before the
    // save.
    EXPECT_EQ (fixture::readAll (destination), scratchBytes);
    EXPECT_EQ (g.group->getFilename(), destination.getFullPathName());

    g.group.reset();
}

//==============================================================================
// Fault injection: a file-size limit just past the end of the blocks (where a tail rewrite would cut
// the file), inside the new tail, and one byte short of its end, for each way a save writes. After
// every failure the file the group lived in must read exactly as before, and the group stay on it.

#include "FileSizeLimit.h"
#include "Model/GroupFileWriter.h"

namespace
{
    // The four save paths under test. inPlace and saveAsCopyOfOwnFile start from a file the group
    // owns; the two others start from its scratch file.
    enum class Way { inPlace, saveAsMove, saveAsCopyOfOwnFile, saveAsCopyAcrossFileSystems };
    // Where the file-size limit falls, measured against the new tail.
    enum class Point { pastTheBlocks, insideTheTail, oneByteShort };

    const char* nameOf (Way way)
    {
        switch (way)
        {
            case Way::inPlace:                      return "save in place";
            case Way::saveAsMove:                   return "save-as, move of a scratch file";
            case Way::saveAsCopyOfOwnFile:          return "save-as, copy of an own file";
            case Way::saveAsCopyAcrossFileSystems:  return "save-as, copy of a scratch file to another file system";
        }
        // Reached only for a value outside the listed enumerators.
        return "";
    }

    const char* nameOf (Point point)
    {
        switch (point)
        {
            case Point::pastTheBlocks:  return "limit one byte past the blocks";
            case Point::insideTheTail:  return "limit inside the new tail";
            case Point::oneByteShort:   return "limit one byte short of the new end";
        }
        return "";
    }

    /** Runs one case: a group of two tracks whose knobs and (much longer) description change, saved the
        given way with the limit in place, then again without it. destinationFolder: where save-as goes. */
    void runFaultCase (Way way, Point point, const juce::File& workFolder, const juce::File& destinationFolder)
    {
        // Labels every failure inside this case with the way and the limit point.
        SCOPED_TRACE (juce::String (nameOf (way)) + ", " + nameOf (point));

        GroupFixture g;
        fillGroup (g);
        const auto own = workFolder.getChildFile ("Own.tbg");

        // For these two ways the group first moves into Own.tbg, so it lives in a file the user
        // owns. The other ways stay on the scratch file.
        if (way == Way::inPlace || way == Way::saveAsCopyOfOwnFile)
        {
            juce::File s (g.file()), t (own);
            SaveAsTrackJob move (g.group.get(), s, t, false, true);
            move.run (TamberonJobContext::none());
            ASSERT_TRUE (move.getResult().adopted);
        }

        // The file the group lives in now (the user's, or its scratch file) and where save-as goes.
        const juce::File userFile (g.file());
        const auto destination = destinationFolder.getChildFile ("Session.tbg");
        ASSERT_TRUE (destination.replaceWithText ("an older session"));
        // The exact bytes that must still be there after the failed save.
        const auto before = fixture::readAll (userFile);
        const auto blocksEnd = g.group->getTrackFilePointer (g.group->getNumberOfTracks() - 1, true);

        g.track (0).setKnobs (4.5f, 0.5f, false);
        g.track (1).setKnobs (2.5f, 0.25f, false);
        // The flush flag is set explicitly, so the save is sure to write.
        g.group->setNeedsFlush (true);
        // The long description ("Overdubs " repeated 400 times) makes the new tail longer than the
        // old one. Without that, a limit inside the new tail could fall within the file's existing
        // size and never be hit.
        g.group->setDescription (juce::String::repeatedString ("Overdubs ", 400));

        // The size of the new tail, from a copy of the file that takes it.
        const auto probe = workFolder.getChildFile ("probe.tbg");
        ASSERT_TRUE (userFile.copyFileTo (probe));
        GroupFileWriter::Records probeRecords;
        ASSERT_TRUE (GroupFileWriter (*g.group).writeHeader (probe, &probeRecords));
        // The probe copy takes the new header, and its size past blocksEnd is the new tail's
        // length. The probe is then deleted so it is not counted later.
        const auto newTail = probe.getSize() - blocksEnd;
        probe.deleteFile();
        // The new tail must be longer than the current tail, for the reason given at the
        // description change.
        ASSERT_GT (newTail, userFile.getSize() - blocksEnd);

        // For example, with blocks ending at B and a new tail of T bytes, the limits are B + 1, B
        // + T / 2 and B + T − 1. All are below B + T, so every one cuts the full write short.
        const auto limit = point == Point::pastTheBlocks ? blocksEnd + 1
                         : point == Point::insideTheTail ? blocksEnd + newTail / 2
                                                         : blocksEnd + newTail - 1;

        // Chooses the job by way: an in-place SaveTrackJob, or a SaveAsTrackJob from the current
        // file onto destination.
        auto runSave = [&]
        {
            if (way == Way::inPlace)
            {
                SaveTrackJob job (g.group.get());
                job.run (TamberonJobContext::none());
                return job.getResult();
            }

            juce::File s (userFile), t (destination);
            SaveAsTrackJob job (g.group.get(), s, t, false, true);
            job.run (TamberonJobContext::none());
            return job.getResult();
        };

        SaveResult failed;
        // The same save runs twice: first under the limit, where it must fail, then without it at
        // the check further down.
        TestSupport::withFileSizeLimit (limit, [&] { failed = runSave(); });

        // Reported as failed, with a reason; the group is still on its file, still unsaved.
        EXPECT_FALSE (failed.written);
        EXPECT_FALSE (failed.adopted);
        // The reported problem carries the system's text for EFBIG, the error a write past the
        // size limit gives.
        EXPECT_TRUE (failed.problem.contains (std::strerror (EFBIG))) << failed.problem;
        EXPECT_TRUE (failed.fileKept) << "read again and found as it was";
        EXPECT_EQ (juce::File (g.file()), userFile);
        EXPECT_TRUE (g.group->needsFlush());

        // The file it lived in reads exactly as before, and opens with both tracks and their old knobs.
        EXPECT_EQ (fixture::readAll (userFile), before);
        {
            TamberonFormatReader reader (userFile.createInputStream().release());
            ASSERT_TRUE (reader.isHeaderOK());
            EXPECT_EQ (reader.getNumRecords(), 2);
            EXPECT_EQ (storedFocus (userFile), juce::Array<float> ({ 0.0f, 0.0f }));
        }

        // Nothing else was touched or left behind.
        EXPECT_EQ (destination.loadFileAsString(), juce::String ("an older session"));
        // Only files are counted. When the group's file sits in the destination folder there are
        // two, that file and destination; otherwise destination alone.
        EXPECT_EQ (destinationFolder.findChildFiles (juce::File::findFiles, false, "*").size(),
                   destinationFolder == userFile.getParentDirectory() ? 2 : 1);

        // The same save without the limit succeeds, and the file it reports holds the new state.
        const auto saved = runSave();
        EXPECT_TRUE (saved.written);
        const auto savedFile = way == Way::inPlace ? userFile : destination;
        EXPECT_EQ (juce::File (g.file()), savedFile);
        EXPECT_FALSE (g.group->needsFlush());
        EXPECT_EQ (storedFocus (savedFile), juce::Array<float> ({ 4.5f, 2.5f }));

        GroupFixture reopened (savedFile.getFullPathName());
        ASSERT_TRUE (reopened.group->isGroupConcrete());
        // The long description survives reopening the saved file.
        EXPECT_EQ (reopened.group->getDescription(), g.group->getDescription());

        // A scratch source is gone only now; an own file stays.
        EXPECT_EQ (userFile.existsAsFile(), way == Way::inPlace || way == Way::saveAsCopyOfOwnFile);
        // The groups are released and the files deleted because every case of a test shares one
        // work folder.
        g.group.reset();
        reopened.group.reset();
        own.deleteFile();
        destination.deleteFile();
    }
}

TEST (SaveFaults, EveryWayOfSavingLeavesTheFileReadableWhenTheDiskFillsUp)
{
    const TestSupport::TempFolder work ("save-faults");

    // Three ways times three limit points gives nine cases, all in the same folder.
    for (auto way : { Way::inPlace, Way::saveAsMove, Way::saveAsCopyOfOwnFile })
        for (auto point : { Point::pastTheBlocks, Point::insideTheTail, Point::oneByteShort })
            runFaultCase (way, point, work.folder, work.folder);
}

TEST (SaveFaults, ACopyToAnotherFileSystemLeavesTheScratchFileWhenTheDiskFillsUp)
{
    const juce::File shm ("/dev/shm");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The cross-file-system case runs only when /dev/shm exists and is on a different file system
    // from the home folder.
    if (! shm.isDirectory() || SafeFileTransfer::onSameFileSystem (home, shm.getChildFile ("x")))
        GTEST_SKIP() << "no second file system to copy to";

    const TestSupport::TempFolder work ("save-faults");
    const TestSupport::TempFolder other ("tamberon-save-faults", shm);

    for (auto point : { Point::pastTheBlocks, Point::insideTheTail, Point::oneByteShort })
        runFaultCase (Way::saveAsCopyAcrossFileSystems, point, work.folder, other.folder);
}
