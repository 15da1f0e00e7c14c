// A new version of a file, written beside it and renamed over it only once complete.
#include "ChildDeadline.h"
#include "FileSizeLimit.h"
#include "ForkedTest.h"
#include "KillInjection.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Util/TamberonPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using TestSupport::TempFolder;

    // Uses lstat, so a symbolic link reports its own mode and not its target's. It keeps only the
    // permission, setuid, setgid and sticky bits (07777). It returns 0 when the path cannot be
    // stat'ed, so a missing file compares as mode 0.
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    // Also lstat-based, with 0 on failure. Comparing inodes tells whether the very same file came
    // back, rather than a new file with equal content.
    ino_t inodeOf (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    /** The names in folder, sorted. */
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Not recursive, and it finds folders as well as files. Hidden names are included because
        // ignoreHiddenFiles is not asked for, which the dot-name checks below depend on.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // A case-sensitive sort, so the result can be compared with a fixed StringArray.
        names.sort (false);
        return names;
    }

    /** The file's bytes (loadFileAsData adds to what a block holds). */
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        // The block starts empty, so after the append it holds exactly the file's bytes, or
        // nothing if the file cannot be read.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::String contentOf (const juce::File& file)
    {
        return file.loadFileAsString();
    }

    mode_t currentUmask()
    {
        // umask can only be read by setting it. This sets 022 for a moment, puts the old mask
        // back, and returns that old mask.
        const auto mask = ::umask (022);
        ::umask (mask);
        return mask;
    }
}

TEST (FileReplacement, ReplacesTheFileAndKeepsItsModeOrGivesANewFileTheUsualMode)
{
    TempFolder folder ("replacement");

    struct Case
    {
        const char* name;
        bool exists;
        mode_t mode;
    };

    // The mode field of the last case is never read because exists is false; its expected mode is
    // worked out from the umask further down.
    const Case cases[] = {
        { "private file stays 0600", true, 0600 },
        { "group-readable file stays 0640", true, 0640 },
        { "executable file stays 0755", true, 0755 },
        { "new file gets 0666 less the umask", false, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only lowercase letters and digits of the case name are kept, so "private file stays
        // 0600" gives "privatefilestays0600.txt" and each case has its own target.
        const auto target = folder.file (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789") + ".txt");

        if (c.exists)
        {
            ASSERT_TRUE (target.replaceWithText ("old content"));
            // chmod after writing sets the exact mode whatever the umask is.
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);
        }

        const auto text = juce::String ("new content of ") + c.name;
        FileReplacement replacement (target);
        // The constructor already creates the temporary file, so a failure shows up here and its
        // reason is printed.
        ASSERT_TRUE (replacement.isOpen()) << replacement.getStatus().getErrorMessage();

        // The temporary file is hidden, beside the target, private while it is written, and named so
        // that a later run knows it.
        const auto temporary = replacement.getTemporaryFile();
        EXPECT_EQ (temporary.getParentDirectory(), folder.folder);
        EXPECT_TRUE (temporary.getFileName().startsWith ("." + target.getFileName() + ".tamberon-"));
        EXPECT_TRUE (FileReplacement::isTemporaryFileName (temporary.getFileName()));
        // The temporary file is 0600 even when the target is 0755; the target's mode is applied
        // only when it replaces the file.
        EXPECT_EQ (modeOf (temporary), (mode_t) 0600);

        if (c.exists)
        {
            // While the temporary file exists, the target still holds its old bytes.
            EXPECT_EQ (contentOf (target), "old content");
        }

        ASSERT_TRUE (replacement.replaceWith (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            << replacement.getStatus().getErrorMessage();

        EXPECT_EQ (contentOf (target), text);
        // A new file gets 0666 less the umask: for example, umask 022 gives 0644 and umask 077
        // gives 0600.
        EXPECT_EQ (modeOf (target), c.exists ? c.mode : (mode_t) (0666 & ~currentUmask()));
        // The temporary file was renamed onto the target, so its name is gone.
        EXPECT_FALSE (temporary.exists());
    }

    // Nothing is left beside the files.
    for (auto& name : namesIn (folder.folder))
        EXPECT_FALSE (name.startsWithChar ('.')) << name;
}

TEST (FileReplacement, ALinkStaysALinkAndTheFileItLeadsToGetsTheContent)
{
    TempFolder folder ("replacement-links");
    const auto realFolder = folder.file ("real");
    ASSERT_TRUE (realFolder.createDirectory());
    const auto real = realFolder.getChildFile ("settings.xml");
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);

    // A relative link to an absolute link to the file: the chain is followed to its end.
    const auto absoluteLink = folder.file ("absolute-link");
    const auto relativeLink = folder.file ("relative-link");
    // The chain is relative-link to absolute-link to real/settings.xml.
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), absoluteLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("absolute-link", relativeLink.getFullPathName().toRawUTF8()), 0);

    FileReplacement replacement (relativeLink);
    // The resolved target is the end of the chain, not either link.
    EXPECT_EQ (replacement.getResolvedTarget(), real);
    // The temporary file sits beside the real file, so the final rename stays inside that file's
    // folder.
    EXPECT_EQ (replacement.getTemporaryFile().getParentDirectory(), realFolder);
    ASSERT_TRUE (replacement.replaceWith ("new", 3)) << replacement.getStatus().getErrorMessage();

    // Both links survive as links; neither was overwritten by a regular file.
    EXPECT_TRUE (relativeLink.isSymbolicLink());
    EXPECT_TRUE (absoluteLink.isSymbolicLink());
    EXPECT_EQ (contentOf (real), "new");
    // The real file keeps the 0600 it had before.
    EXPECT_EQ (modeOf (real), (mode_t) 0600);

    // A link that goes round is refused with the system's reason; a dangling link makes its file.
    const auto loop = folder.file ("loop");
    // A link that names itself, so following it fails with ELOOP.
    ASSERT_EQ (::symlink ("loop", loop.getFullPathName().toRawUTF8()), 0);
    FileReplacement looping (loop);
    EXPECT_FALSE (looping.isOpen());
    // getSystemError holds the system's message text, compared here with strerror, not an error
    // number.
    EXPECT_EQ (looping.getSystemError(), juce::String (std::strerror (ELOOP)));

    const auto dangling = folder.file ("dangling");
    // A relative link target is resolved against the link's folder, so it points at
    // real/made-through-link.txt, which does not exist yet.
    ASSERT_EQ (::symlink ("real/made-through-link.txt", dangling.getFullPathName().toRawUTF8()), 0);
    FileReplacement throughDangling (dangling);
    ASSERT_TRUE (throughDangling.replaceWith ("made", 4));
    EXPECT_TRUE (dangling.isSymbolicLink());
    // The new file is made at the end of the dangling link.
    EXPECT_EQ (contentOf (realFolder.getChildFile ("made-through-link.txt")), "made");
}

TEST (FileReplacement, EveryFailureKeepsTheFileAndNamesTheSystemsReason)
{
    TempFolder folder ("replacement-failures");
    const auto original = TestSupport::randomBytes (5000, 7);
    // The 20000-byte version cannot fit under the 10000-byte size limit set in the child below;
    // the 5000-byte original can.
    const auto larger = TestSupport::randomBytes (20000, 8);

    // A full disk (a file-size limit) while the new version is written.
    const auto target = folder.file ("full-disk.bin");
    ASSERT_TRUE (target.replaceWithData (original.getData(), original.getSize()));

    // The size limit is set in a forked child, so it ends with that child and does not hold back
    // the rest of the test.
    TestSupport::runInForkedChild ([&]
    {
        ASSERT_TRUE (TestSupport::setFileSizeLimit (10000));
        FileReplacement replacement (target);
        ASSERT_TRUE (replacement.isOpen());
        // The write stops partway and replaceWith reports failure with EFBIG.
        EXPECT_FALSE (replacement.replaceWith (larger.getData(), larger.getSize()));
        EXPECT_EQ (replacement.getSystemError(), juce::String (std::strerror (EFBIG)));
    });

    // Back in the parent, the target still holds the original 5000 bytes.
    EXPECT_TRUE (bytesOf (target) == original);

    // A folder the user may not write into.
    TestSupport::ReadOnlyFolder readOnly ([&] (const juce::File& f)
    {
        EXPECT_TRUE (f.getChildFile ("kept.bin").replaceWithData (original.getData(), original.getSize()));
    });

    // Run without privileges, because root passes permission checks and the folder would not
    // refuse it.
    TestSupport::runUnprivileged ([&]
    {
        FileReplacement replacement (readOnly.file ("kept.bin"));
        // No temporary file can be made in the folder, so the replacement is not open from the
        // start.
        EXPECT_FALSE (replacement.isOpen());
        // replaceWith on a replacement that never opened still fails and keeps the original
        // reason.
        EXPECT_FALSE (replacement.replaceWith (larger.getData(), larger.getSize()));
        EXPECT_EQ (replacement.getSystemError(), juce::String (std::strerror (EACCES)));
        // The message names the folder that refused the write, not just the file.
        EXPECT_TRUE (replacement.getStatus().getErrorMessage().contains (readOnly.folder.getFullPathName()));
    });

    EXPECT_TRUE (bytesOf (readOnly.file ("kept.bin")) == original);

    // A folder where a file should be, and a file where a folder should be.
    const auto aFolder = folder.file ("a-folder");
    ASSERT_TRUE (aFolder.createDirectory());
    // Replacing a directory fails with EISDIR, and the directory is left as it was.
    FileReplacement overFolder (aFolder);
    EXPECT_FALSE (overFolder.replaceWith ("x", 1));
    EXPECT_EQ (overFolder.getSystemError(), juce::String (std::strerror (EISDIR)));
    EXPECT_TRUE (aFolder.isDirectory());

    // A path under a regular file cannot exist, so this fails with ENOTDIR.
    FileReplacement underFile (target.getChildFile ("inside.bin"));
    EXPECT_FALSE (underFile.replaceWith ("x", 1));
    EXPECT_EQ (underFile.getSystemError(), juce::String (std::strerror (ENOTDIR)));

    EXPECT_TRUE (bytesOf (target) == original);

    // After every failure above, no temporary name is left in the folder.
    for (auto& name : namesIn (folder.folder))
        EXPECT_FALSE (FileReplacement::isTemporaryFileName (name)) << name;
}

TEST (FileReplacement, AnotherFileInTheTemporaryFilesPlaceNeverReachesTheTarget)
{
    TempFolder folder ("replacement-swap");
    const auto target = folder.file ("target.txt");
    const auto elsewhere = folder.file ("elsewhere.txt");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (elsewhere.replaceWithText ("not to be touched"));

    for (bool asLink : { true, false })
    {
        SCOPED_TRACE (asLink ? "a symbolic link" : "another file");
        FileReplacement replacement (target);
        ASSERT_TRUE (replacement.isOpen());

        {
            // The stream is written and finished in its own scope, so it is closed before the
            // temporary name is swapped.
            auto out = replacement.createOutputStream();
            ASSERT_NE (out, nullptr);
            ASSERT_TRUE (out->write ("new", 3) && out->finish());
        }

        // Someone takes the temporary file's name while it is written.
        const auto temporary = replacement.getTemporaryFile();
        // The temporary file is deleted and its name given to a link or a planted file; commit
        // must see that the file at that name is not the one it wrote.
        ASSERT_TRUE (temporary.deleteFile());

        if (asLink)
            ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()), 0);
        else
            ASSERT_TRUE (temporary.replaceWithText ("planted"));

        // Commit refuses: the target keeps "old", and neither the link's destination nor the
        // planted bytes reach it.
        EXPECT_FALSE (replacement.commit());
        EXPECT_TRUE (replacement.getStatus().getErrorMessage().contains ("was replaced"));
        EXPECT_EQ (contentOf (target), "old");
        EXPECT_EQ (contentOf (elsewhere), "not to be touched");
        // The planted name is removed so the next iteration starts with a clean folder.
        temporary.deleteFile();
    }
}

TEST (FileReplacement, TheEarlierVersionIsKeptUntilTheCommitIsFinalAndCanBePutBack)
{
    TempFolder folder ("replacement-undo");
    const auto existing = folder.file ("existing.wav");
    const auto fresh = folder.file ("fresh.wav");
    ASSERT_TRUE (existing.replaceWithText ("earlier"));
    ASSERT_EQ (::chmod (existing.getFullPathName().toRawUTF8(), 0640), 0);
    // The inode is taken now to prove later that undo brings back this very file, not a copy of
    // it.
    const auto earlierInode = inodeOf (existing);

    {
        FileReplacement replaceExisting (existing), makeFresh (fresh);
        ASSERT_TRUE (replaceExisting.isOpen() && makeFresh.isOpen());
        // The stream is a temporary object, gone at the end of this statement, before commit runs.
        ASSERT_TRUE (replaceExisting.createOutputStream()->write ("later", 5));
        ASSERT_TRUE (makeFresh.createOutputStream()->write ("fresh", 5));
        // commit(true) keeps the earlier version aside so that undo can put it back.
        ASSERT_TRUE (replaceExisting.commit (true));
        ASSERT_TRUE (makeFresh.commit (true));

        EXPECT_EQ (contentOf (existing), "later");
        EXPECT_EQ (contentOf (fresh), "fresh");

        // The earlier version waits under a hidden name of its own.
        int hidden = 0;
        for (auto& name : namesIn (folder.folder))
            if (FileReplacement::isTemporaryFileName (name))
                ++hidden;
        // Exactly one hidden name, because fresh.wav had no earlier version to keep.
        EXPECT_EQ (hidden, 1);

        // Undo puts the earlier file back at existing.wav and removes fresh.wav, which the commit
        // had created.
        EXPECT_TRUE (replaceExisting.undo());
        EXPECT_TRUE (makeFresh.undo());
    }

    EXPECT_EQ (contentOf (existing), "earlier");
    // The same inode and mode as before: the kept file was renamed back, not rewritten.
    EXPECT_EQ (inodeOf (existing), earlierInode);
    EXPECT_EQ (modeOf (existing), (mode_t) 0640);
    EXPECT_FALSE (fresh.exists());
    // namesIn includes hidden names, so this also shows the kept version's name is gone.
    EXPECT_EQ (namesIn (folder.folder), juce::StringArray ("existing.wav"));

    // Without undo the commit is final when the object goes: the earlier version goes with it.
    {
        FileReplacement replacement (existing);
        ASSERT_TRUE (replacement.createOutputStream()->write ("final", 5));
        // Without undo, the object's end makes the commit final and the kept version is removed.
        ASSERT_TRUE (replacement.commit (true));
    }

    EXPECT_EQ (contentOf (existing), "final");
    EXPECT_EQ (namesIn (folder.folder), juce::StringArray ("existing.wav"));

    // Undo takes back only what the commit put there; the earlier version is then left for the user,
    // named in the reason, and no longer taken for a leftover.
    juce::File keptFor;
    {
        FileReplacement replacement (existing);
        ASSERT_TRUE (replacement.createOutputStream()->write ("mine", 4));
        ASSERT_TRUE (replacement.commit (true));
        // The user changes the file after the commit, so it is no longer what the commit put
        // there.
        ASSERT_TRUE (existing.replaceWithText ("the user's own edit"));
        // Undo refuses rather than overwrite the user's edit.
        EXPECT_FALSE (replacement.undo());
        const auto reason = replacement.getStatus().getErrorMessage();
        EXPECT_TRUE (reason.contains ("has changed since it was written")) << reason;
        // The text after "kept as " is the path of the earlier version, which holds "final".
        keptFor = juce::File (reason.fromFirstOccurrenceOf ("kept as ", false, false));
    }

    EXPECT_EQ (contentOf (existing), "the user's own edit");
    EXPECT_EQ (contentOf (keptFor), "final");
    // With settle, the start removes nothing: the kept version is no longer recorded as a
    // leftover, so its content survives.
    EXPECT_EQ (LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::settle), 0);
    EXPECT_EQ (contentOf (keptFor), "final");
}

TEST (FileReplacement, TheOwnerAndGroupOfTheReplacedFileStayWhereTheSystemAllows)
{
    TempFolder folder ("replacement-owner");
    const auto target = folder.file ("owned.txt");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // Root may give the file any owner; another user keeps the group when it is one of the user's.
    const uid_t owner = ::geteuid() == 0 ? TestSupport::nobodyUser : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? TestSupport::nobodyGroup : ::getegid();
    ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), owner, group), 0);
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0660), 0);

    FileReplacement replacement (target);
    ASSERT_TRUE (replacement.replaceWith ("new", 3));

    struct stat info {};
    ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_uid, owner);
    EXPECT_EQ (info.st_gid, group);
    // Owner, group and the 0660 mode all carry over to the new file.
    EXPECT_EQ (info.st_mode & 07777, (mode_t) 0660);
}

TEST (FileReplacement, TemporaryNamesAreUnforeseeableAndFitInAFileName)
{
    juce::StringArray tokens;

    for (int i = 0; i < 100; ++i)
    {
        const auto token = LeftoverRecords::makeToken();
        EXPECT_TRUE (LeftoverRecords::isToken (token)) << token;
        tokens.addIfNotAlreadyThere (token);
    }

    // All 100 tokens are distinct and each passes isToken.
    EXPECT_EQ (tokens.size(), 100);

    // A long name of many-byte characters is shortened at a character boundary.
    juce::String longName;
    // 200 copies of U+00E9 at 2 UTF-8 bytes each make 400 bytes, over the 255-byte limit checked
    // below.
    for (int i = 0; i < 200; ++i)
        longName += juce::String::charToString ((juce::juce_wchar) 0x00e9);

    const auto name = FileReplacement::makeTemporaryName (longName + ".wav", tokens[0]);
    // The shortened name fits in 255 bytes.
    EXPECT_LE (name.getNumBytesAsUTF8(), (size_t) 255);
    // The cut does not split a two-byte character, so the name is still valid UTF-8.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), (int) name.getNumBytesAsUTF8()));
    // The shortened name is still recognised as a temporary name.
    EXPECT_TRUE (FileReplacement::isTemporaryFileName (name));

    // Each name is close to a made temporary name but differs in its leading dot, its marker or
    // its token, so none is recognised.
    for (auto* notOurs : { ".song.tbg", "song.tamberon-abc", ".song.tbg.tamberon-short", ".song.tbg_temp1234.tbg",
                           "song.tbg.tamberon-abcdefghijklmnopqrstuvwxyz" })
        EXPECT_FALSE (FileReplacement::isTemporaryFileName (notOurs)) << notOurs;
}

TEST (FileReplacement, AKillWhileTheNewVersionIsWrittenLeavesTheFileAndTheNextStartRemovesTheTemporaryFile)
{
    TempFolder folder ("replacement-kill");
    const auto target = folder.file ("export.wav");
    const auto original = TestSupport::randomBytes (100000, 3);
    const auto replacement = TestSupport::randomBytes (300000, 4);
    ASSERT_TRUE (target.replaceWithData (original.getData(), original.getSize()));

    // Files that look like leftovers but were not left by a run: never removed.
    const auto lookalike = folder.file (FileReplacement::makeTemporaryName ("export.wav", LeftoverRecords::makeToken()));
    ASSERT_TRUE (lookalike.replaceWithText ("someone else's"));

    const auto scratch = TamberonPaths::getScratchFolder();

    // The kill points are after 1 byte, after 65536 bytes, one byte short of the whole, and after
    // the whole 300000 bytes.
    for (size_t killAfter : { (size_t) 1, (size_t) 65536, replacement.getSize() - 1, replacement.getSize() })
    {
        SCOPED_TRACE ("killed after " + juce::String ((juce::int64) killAfter) + " bytes");
        // Output still buffered before fork would otherwise be printed by both processes.
        std::fflush (stdout);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            // In the child: write killAfter bytes, then die by SIGKILL, so no destructor removes
            // the temporary file, as after a crash.
            FileReplacement writing (target);
            auto out = writing.createOutputStream (4096);

            // Exit code 3 marks a failure to write, which is different from the kill the parent
            // expects.
            if (out == nullptr || ! out->write (replacement.getData(), killAfter) || ! out->finish (false))
                ::_exit (3);

            ::raise (SIGKILL);
            ::_exit (4);
        }

        int status = 0;
        // Waits up to 120 seconds for the child to end.
        ASSERT_TRUE (TestSupport::waitForChild (child, TestSupport::limitMs (120000), status)) << "the child did not end";
        // Only death by SIGKILL counts; exit codes 3 or 4 mean the child never reached or never
        // took the kill.
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

        // The kill during writing never touches the target.
        EXPECT_TRUE (bytesOf (target) == original);

        juce::StringArray leftovers;
        for (auto& name : namesIn (folder.folder))
            if (FileReplacement::isTemporaryFileName (name) && name != lookalike.getFileName())
                leftovers.add (name);

        ASSERT_EQ (leftovers.size(), 1);
        // The leftover holds exactly killAfter bytes, so finish(false) put every byte written into
        // the file before the kill.
        EXPECT_EQ (folder.file (leftovers[0]).getSize(), (juce::int64) killAfter);

        // The next start.
        EXPECT_EQ (LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::leave), 1);
        EXPECT_FALSE (folder.file (leftovers[0]).exists());
        EXPECT_EQ (contentOf (lookalike), "someone else's");
        EXPECT_TRUE (bytesOf (target) == original);
        // After the start, the records folder holds no files.
        EXPECT_EQ (LeftoverRecords::getRecordsFolder (scratch).getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

TEST (FileReplacement, AFileThatTakesATemporaryNameByRenameOrMoveIsRecordedBeforeItHasIt)
{
    // A rewrite of another replacement's temporary file (renamed over that name), and a file moved
    // there from elsewhere: killed right after each rename, the next start leaves only the user's file.
    TempFolder folder ("arrivals");
    const auto target = folder.file ("song.tbg");
    // This file is in a subfolder, so the non-recursive listing of the folder further down does
    // not see it.
    const auto elsewhere = folder.file ("sub/abcdefghijkl");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::function<void (FileReplacement& outer)> arrive;
    };

    const Case cases[] = {
        { "rewritten through a second replacement", [] (FileReplacement& outer)
          {
              // The inner replacement renames its own temporary file over outer's temporary name;
              // reattach then lets outer take the new file at that name.
              FileReplacement inner (outer.getTemporaryFile());
              ASSERT_TRUE (inner.replaceWith ("new song", 8));
              ASSERT_TRUE (outer.reattach());
          } },
        { "moved in from elsewhere", [&elsewhere] (FileReplacement& outer)
          {
              // takeOver moves the file from the subfolder to outer's temporary name.
              ASSERT_TRUE (outer.takeOver (elsewhere));
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The body runs in a child under KillInjection; each run needs a fresh target and source
        // file.
        auto body = [&]
        {
            FileReplacement outer (target);
            ASSERT_TRUE (outer.isOpen());
            c.arrive (outer);
            EXPECT_TRUE (outer.commit());
        };

        // A run uses up the source file and changes the target, so both are written again before
        // every run.
        auto prepare = [&]
        {
            ASSERT_TRUE (target.replaceWithText ("earlier song"));
            ASSERT_TRUE (elsewhere.replaceWithText ("new song"));
        };

        prepare();
        // The first run is never killed; it only records the events that later runs are killed
        // after.
        const auto trace = KillInjection::run (folder.folder, KillInjection::never, KillInjection::Granularity::byte, body);
        ASSERT_EQ (trace.exitStatus, 0);
        EXPECT_EQ (target.loadFileAsString(), "new song");

        for (int i = 0; i < (int) trace.events.size(); ++i)
        {
            // Only renames are used as kill points, since this case is about a file arriving at a
            // temporary name.
            if (trace.events[(size_t) i].kind != KillInjection::Event::Kind::rename)
                continue;

            SCOPED_TRACE ("killed after " + KillInjection::describe ({ trace.events[(size_t) i] }));
            prepare();
            // The body runs again and is killed right after event i.
            ASSERT_TRUE (KillInjection::runKilledAfterEvent (folder.folder, i, body).killed);
            // This stands for the next start, dealing with the records the killed run left.
            LeftoverRecords::removeLeftovers (TamberonPaths::getScratchFolder(), LeftoverRecords::OwnRecords::leave);

            juce::StringArray names;

            for (auto& f : folder.folder.findChildFiles (juce::File::findFiles, false, "*"))
                names.add (f.getFileName());

            // Only the user's file remains: no temporary name and no moved-in file, whichever
            // rename the kill followed.
            EXPECT_EQ (names, juce::StringArray ({ "song.tbg" }));
        }
    }
}
