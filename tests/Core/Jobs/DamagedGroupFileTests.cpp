// Group files that are damaged, no longer the group's own, or not writable are refused and never
// written: opening refuses them as damaged, and a save or an import into a group whose file was
// damaged, moved, deleted or replaced since it was opened (or cannot be written) fails, says why, and
// leaves every file as it was.
#include <gtest/gtest.h>

#include "GroupTestSupport.h"
#include "ImportTestSupport.h"
#include "TakeFixture.h"
#include "Unprivileged.h"
#include "Jobs/GroupTBGWriter.h"
#include "Jobs/SaveJobs.h"
#include "Model/Group.h"
#include "Model/TamberonTbgHeader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ImportTestSupport;

namespace
{
    /** Writes bytes over the file at offset, in place (the same file, as a failing disk would). */
    void overwriteInPlace (const juce::File& file, juce::int64 offset, const FileBytes& bytes)
    {
        // The file is opened without O_CREAT or O_TRUNC and written with pwrite at the offset. The
        // same file is therefore changed in place, keeping its size unless the bytes run past its
        // end.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::pwrite (fd, bytes.data(), bytes.size(), (off_t) offset), (ssize_t) bytes.size());
        ::close (fd);
    }

    void cutInPlace (const juce::File& file, juce::int64 size)
    {
        // truncate shortens the file by path, in place, without making a new file.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);
    }

    /** The tail of an empty group described as the take is: what a group of no tracks is on disk. */
    FileBytes emptyGroupTail (GroupEnvironment& environment)
    {
        // The group gets its description and writes only its header. The bytes returned are those
        // of the file for a group with no tracks, which the "no tracks listed" row writes over the
        // take.
        auto group = environment.makeGroup();
        group->setDescription ("Take one");
        EXPECT_TRUE (group->writeHeader (group->getFilename()));
        return contentsOf (juce::File (group->getFilename()));
    }

    struct Damage
    {
        juce::String name;
        std::function<void (const juce::File&)> apply;
        /** The reader's own words, when the row is about one check (empty: any damage). */
        juce::String reason = {};
    };

    /** Writes a file version into the last four bytes, where the format keeps it. */
    std::function<void (const juce::File&)> versionSetTo (float version)
    {
        // The float's four bytes are copied as the machine holds them and written over the file's
        // last four, so the size does not change.
        return [version] (const juce::File& f)
        {
            FileBytes bytes (4);
            std::memcpy (bytes.data(), &version, 4);
            overwriteInPlace (f, f.getSize() - 4, bytes);
        };
    }

    std::vector<Damage> damages (GroupEnvironment& environment)
    {
        std::vector<Damage> list {
            { "last page zeroed", [] (const juce::File& f) { overwriteInPlace (f, f.getSize() - 4096, FileBytes (4096, 0)); } },
            { "all zeros", [] (const juce::File& f) { overwriteInPlace (f, 0, FileBytes ((size_t) f.getSize(), 0)); } },
            { "cut in half", [] (const juce::File& f) { cutInPlace (f, f.getSize() / 2); } },
            { "cut by one byte", [] (const juce::File& f) { cutInPlace (f, f.getSize() - 1); } },
            { "no tracks listed, with bytes before the tail", [tail = emptyGroupTail (environment)] (const juce::File& f)
              {
                  // The first block stays; the tail says the group holds no track.
                  overwriteInPlace (f, 65536, tail);
                  // The take's first 65536 bytes are kept and the empty group's bytes are written
                  // after them. The cut then makes those bytes the file's end, so the file ends as
                  // a group of no tracks but has bytes before that tail.
                  cutInPlace (f, 65536 + (juce::int64) tail.size());
              } },
            // Versions just outside those the reader takes: an older one than any it knows, and a newer
            // one a later program wrote.
            { "a file version below the readable range", versionSetTo (TbgFormat::oldestFileVersion - 0.1f),
              "its last bytes hold no version of the format (" + juce::String (TbgFormat::oldestFileVersion - 0.1f) + ")" },
            { "a file version above the readable range", versionSetTo (TbgFormat::fileVersion + 0.1f),
              "its last bytes hold no version of the format (" + juce::String (TbgFormat::fileVersion + 0.1f) + ")" },
            { "a record's rate bit-flipped", [] (const juce::File& f)
              {
                  auto bytes = contentsOf (f);
                  // rateAt counts back from the end: for a file of N bytes it is N - 24 - 144 + 40
                  // = N - 128. The XOR with 1 flips the lowest bit of that single byte.
                  const auto rateAt = bytes.size() - 24 - 144 + 40;   // the last record's rate
                  overwriteInPlace (f, (juce::int64) rateAt, { (char) (bytes[rateAt] ^ 1) });
              } },
        };

        // Cuts anywhere: in the blocks, the overviews, the metadata, the paths, the records.
        for (int i = 0; i < 40; ++i)
            list.push_back ({ "random cut " + juce::String (i), [i] (const juce::File& f)
                              { cutInPlace (f, 32 + (juce::int64) ((juce::uint64) (i + 1) * 2654435761u % (juce::uint64) (f.getSize() - 33))); } });

        // The list holds 48 rows: 8 fixed ones and 40 random cuts. Each cut size is 32 plus a
        // value from 0 to size - 34, so it ranges from 32 to size - 2. Every random cut thus keeps
        // at least 32 bytes and removes at least two.
        return list;
    }
}

TEST (DamagedGroupFile, IsRefusedAsDamagedWhereverItIsHit)
{
    TempFolder temp ("damaged");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto good = contentsOf (take);

    // Each row starts from the good bytes rewritten over the take, so damage from one row never
    // adds to the next.
    for (auto& damage : damages (environment))
    {
        SCOPED_TRACE (damage.name);
        GroupTestSupport::writeBytes (take, std::vector<juce::uint8> (good.begin(), good.end()));
        damage.apply (take);
        const auto damaged = contentsOf (take);

        // The group is opened only after the damage. It must then be non-concrete, have no tracks,
        // and give a reason starting with "it is a damaged group file (". The reason must also
        // contain the row's own words when the row has them.
        auto group = std::make_unique<Group> (take.getFullPathName(), environment.readAheadThread, environment.transport);

        EXPECT_FALSE (group->isGroupConcrete());
        EXPECT_EQ (group->getNumberOfTracks(), 0);
        EXPECT_TRUE (group->getOpenFailureReason().startsWith ("it is a damaged group file (")) << group->getOpenFailureReason();

        if (damage.reason.isNotEmpty())
        {
            EXPECT_TRUE (group->getOpenFailureReason().contains (damage.reason)) << group->getOpenFailureReason();
        }
        // The group is destroyed before the comparison, so any write it made on closing would show
        // as changed bytes.
        group.reset();
        EXPECT_TRUE (contentsOf (take) == damaged);
    }
}

TEST (DamagedGroupFile, ThatWasDamagedWhileOpenIsNeverSavedOrImportedInto)
{
    TempFolder temp ("damaged-while-open");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto good = contentsOf (take);
    const auto source = writeSource (temp.file ("Tom.wav"), 44100, 40000, 1);

    for (auto& damage : damages (environment))
    {
        SCOPED_TRACE (damage.name);
        GroupTestSupport::writeBytes (take, std::vector<juce::uint8> (good.begin(), good.end()));
        // The group is opened on the good bytes and must be concrete before the damage is applied,
        // so the damage happens while the file is open.
        auto group = std::make_unique<Group> (take.getFullPathName(), environment.readAheadThread, environment.transport);
        ASSERT_TRUE (group->isGroupConcrete());

        damage.apply (take);
        const auto damaged = contentsOf (take);

        // The knob change gives the save something to write. A refused save must report "no
        // longer", must not call the damaged file kept, and must leave the change pending.
        group->setTrackKnobs (0, 2.5f, 0.5f, false);
        SaveTrackJob save (group.get());
        save.run (TamberonJobContext::none());
        EXPECT_FALSE (save.getResult().written);
        EXPECT_TRUE (save.getResult().problem.contains ("no longer")) << save.getResult().problem;
        EXPECT_FALSE (save.getResult().fileKept) << "a damaged file is never called kept";
        EXPECT_TRUE (group->needsFlush());
        EXPECT_TRUE (contentsOf (take) == damaged) << "the save wrote into the damaged file";

        // The import goes into the same group after the refused save and must also be refused
        // without writing.
        auto track = addTrack (*group, source.getFullPathName());
        GroupTBGWriter import (group.get(), track, true);
        import.run (TamberonJobContext::none());
        EXPECT_FALSE (track->isLoaded());
        EXPECT_TRUE (import.getWriteFailure().contains ("no longer")) << import.getWriteFailure();
        EXPECT_TRUE (contentsOf (take) == damaged) << "the import wrote into the damaged file";
        // Messages are cleared at the end of each row so the next row starts with none.
        TamberonMessageBox::clearMessages();
    }
}

TEST (MovedGroupFile, ASaveOrImportIntoAGroupWhoseFileWasMovedDeletedOrReplacedFailsAndTouchesNothing)
{
    TempFolder temp ("moved");
    GroupEnvironment environment;
    const auto take = TakeFixture::make (environment, temp.folder);
    const auto good = contentsOf (take);
    const auto source = writeSource (temp.file ("Tom.wav"), 44100, 40000, 1);
    const auto elsewhere = temp.file ("Elsewhere.tbg");
    const auto other = temp.file ("Other.tbg");

    struct Case
    {
        const char* name;
        std::function<void()> change;
        /** What is at the group's path afterwards: nothing, or bytes that must stay. */
        bool somethingAtThePath;
    };

    // Moved and deleted leave nothing at the group's path. The two replacements rename a new file
    // onto the path. The copy of itself holds the same bytes, so only the fact that a different
    // file is now at the path sets it apart.
    const Case cases[] = {
        { "moved", [&] { ASSERT_TRUE (take.moveFileTo (elsewhere)); }, false },
        { "deleted", [&] { ASSERT_TRUE (take.deleteFile()); }, false },
        { "replaced by another file", [&]
          {
              ASSERT_TRUE (other.replaceWithText ("another file of the same name"));
              ASSERT_EQ (std::rename (other.getFullPathName().toRawUTF8(), take.getFullPathName().toRawUTF8()), 0);
          }, true },
        { "replaced by a copy of itself", [&]
          {
              ASSERT_TRUE (take.copyFileTo (other));
              ASSERT_EQ (std::rename (other.getFullPathName().toRawUTF8(), take.getFullPathName().toRawUTF8()), 0);
          }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Elsewhere.tbg is deleted at the start of each row. This lets the move succeed and keeps
        // the snapshot of elsewhere to the current row.
        elsewhere.deleteFile();
        GroupTestSupport::writeBytes (take, std::vector<juce::uint8> (good.begin(), good.end()));
        auto group = std::make_unique<Group> (take.getFullPathName(), environment.readAheadThread, environment.transport);
        ASSERT_TRUE (group->isGroupConcrete());

        c.change();
        // Both snapshots are taken after the change. The checks below therefore require the save
        // and the import to add, alter or remove nothing at either path.
        const auto atPath = contentsOf (take);
        const auto moved = contentsOf (elsewhere);

        group->setTrackKnobs (0, 2.5f, 0.5f, false);
        SaveTrackJob save (group.get());
        save.run (TamberonJobContext::none());
        EXPECT_FALSE (save.getResult().written);
        EXPECT_TRUE (save.getResult().problem.contains ("moved or deleted")) << save.getResult().problem;

        auto track = addTrack (*group, source.getFullPathName());
        GroupTBGWriter import (group.get(), track, true);
        import.run (TamberonJobContext::none());
        EXPECT_FALSE (track->isLoaded());
        EXPECT_TRUE (import.getWriteFailure().contains ("moved or deleted")) << import.getWriteFailure();

        // For moved and deleted, the refused save and import must not have created a file at the
        // group's old path.
        EXPECT_EQ (take.existsAsFile(), c.somethingAtThePath) << "no file is made in place of the group's";
        EXPECT_TRUE (contentsOf (take) == atPath);
        EXPECT_TRUE (contentsOf (elsewhere) == moved);
        group.reset();
        TamberonMessageBox::clearMessages();
    }
}

TEST (ReadOnlyGroupFile, AnImportIsRefusedWithTheSystemsReasonAndTheFileStaysByteForByte)
{
    // As a user who may read the group file but not write it (root writes anything: the import runs
    // as nobody).
    GroupEnvironment environment;
    TempFolder made ("read-only-source");
    const auto take = TakeFixture::make (environment, made.folder);
    const auto tom = writeSource (made.file ("Tom.wav"), 44100, 31 * 44100, 1);

    // The setup copies the take and the source into the folder, then makes Take.tbg read-only
    // (0444) for every user.
    const TestSupport::ReadOnlyFolder folder ([&] (const juce::File& f)
    {
        ASSERT_TRUE (take.copyFileTo (f.getChildFile ("Take.tbg")));
        ASSERT_TRUE (tom.copyFileTo (f.getChildFile ("Tom.wav")));
        ::chmod (f.getChildFile ("Take.tbg").getFullPathName().toRawUTF8(), 0444);
    });

    const auto file = folder.file ("Take.tbg");
    const auto before = contentsOf (file);

    // The block runs as an unprivileged user with its own environment. The group must still open
    // concrete, since reading is allowed.
    TestSupport::runUnprivileged ([&]
    {
        GroupEnvironment childEnvironment;
        auto group = std::make_unique<Group> (file.getFullPathName(), childEnvironment.readAheadThread, childEnvironment.transport);
        ASSERT_TRUE (group->isGroupConcrete());

        auto track = addTrack (*group, folder.file ("Tom.wav").getFullPathName());
        GroupTBGWriter import (group.get(), track, true);
        import.run (TamberonJobContext::none());

        EXPECT_FALSE (track->isLoaded());
        // The failure names the group file, the system's reason for EACCES, and the source that
        // was not imported.
        EXPECT_EQ (import.getWriteFailure(), "The group file " + file.getFullPathName() + " could not be written ("
                                                 + juce::String (std::strerror (EACCES)) + "), so " + folder.file ("Tom.wav").getFullPathName()
                                                 + " was not imported.");
        EXPECT_TRUE (registeredWarnings().empty()) << "the failed write is the one warning";
        // Exactly one track is unloaded and removed: the track added for this import.
        EXPECT_EQ (group->removeUnloadedTracks(), 1);
        EXPECT_TRUE (contentsOf (file) == before);
    });

    // The file is checked again outside the unprivileged block, after the child has finished.
    EXPECT_TRUE (contentsOf (file) == before);
}

TEST (ReadOnlyFolder, ASaveAsIntoItSaysPermissionDeniedAndLeavesTheGroupOnItsFile)
{
    // As a user who may read the folder and the group file but not write into the folder.
    GroupEnvironment environment;
    TempFolder made ("read-only-save-as");
    const auto take = TakeFixture::make (environment, made.folder);

    const TestSupport::ReadOnlyFolder folder ([&] (const juce::File& f)
    {
        ASSERT_TRUE (take.copyFileTo (f.getChildFile ("Take.tbg")));
    });

    const auto file = folder.file ("Take.tbg");
    const auto destination = folder.file ("Take (second).tbg");
    const auto before = contentsOf (file);

    TestSupport::runUnprivileged ([&]
    {
        GroupEnvironment childEnvironment;
        Group group (file.getFullPathName(), childEnvironment.readAheadThread, childEnvironment.transport);
        ASSERT_TRUE (group.isGroupConcrete());
        group.setTrackKnobs (0, 4.5f, 0.5f, false);

        // The group's own file is readable, but the destination lies in a folder this user cannot
        // write.
        SaveAsTrackJob saveAs (&group, file, destination, false, true);
        saveAs.run (TamberonJobContext::none());

        EXPECT_FALSE (saveAs.getResult().written);
        // The problem gives the system's EACCES text. The group must stay on its original file, be
        // reported as kept, and still have the knob change pending.
        EXPECT_EQ (saveAs.getResult().problem, "the new file could not be written (" + juce::String (std::strerror (EACCES)) + ")");
        EXPECT_TRUE (saveAs.getResult().fileKept);
        EXPECT_EQ (group.getFilename(), file.getFullPathName());
        EXPECT_TRUE (group.needsFlush());
    });

    EXPECT_TRUE (contentsOf (file) == before);
    EXPECT_FALSE (destination.exists());
    // The folder holds exactly one entry, Take.tbg, so no new or partial file was left behind.
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}
