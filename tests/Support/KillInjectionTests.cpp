// The kill injection itself: what reaches a watched file before the kill, what is noted, what is not.
#include "KillInjection.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    using Kind = KillInjection::Event::Kind;

    /** Writes pieces of the given sizes (bytes 'a', 'b', ... per piece) into file at offset 0, syncs and
        cuts the file to cutTo, through plain descriptors as the program's streams do. */
    void writePieces (const juce::File& file, const std::vector<size_t>& sizes, juce::int64 cutTo)
    {
        // No O_TRUNC: bytes go in from offset 0 over whatever the file holds, so callers delete
        // the file first when its size must show only this run's writes.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        char fill = 'a';

        // Each piece gets the next letter, so sizes { 100, 9000, 50 } give 100 'a', 9000 'b' and
        // 50 'c', 9150 bytes in all, and any byte's letter tells which write carried it.
        for (auto size : sizes)
        {
            const std::string piece (size, fill++);
            ASSERT_EQ (::write (fd, piece.data(), piece.size()), (ssize_t) piece.size());
        }

        // The sync comes before the cut, so a full trace always ends with a sync event and then a
        // truncate event; a kill inside a write means neither is reached.
        ASSERT_EQ (::fsync (fd), 0);
        // Shrinks the file from 9150 bytes to cutTo (120 here), or leaves the length alone when
        // cutTo equals what was written.
        ASSERT_EQ (::ftruncate (fd, cutTo), 0);
        ::close (fd);
    }
}

TEST (KillInjection, AChildIsKilledRightAfterTheChosenByteAndTheFileHoldsWhatCameBefore)
{
    TestSupport::TempFolder folder ("kill-injection");
    const auto file = folder.file ("target.bin");
    const std::vector<size_t> pieces { 100, 9000, 50 };

    // Traced to its end: every write with its offset and the bytes before it, the sync and the cut.
    const auto trace = KillInjection::run (file, KillInjection::never, KillInjection::Granularity::byte,
                                           [&] { writePieces (file, pieces, 120); });
    // Never is never reached, so the body runs to its end and its own checks decide the exit
    // status.
    EXPECT_FALSE (trace.killed);
    EXPECT_EQ (trace.exitStatus, 0);
    // 100 + 9000 + 50: every byte of every write counts, and the cut adds nothing.
    EXPECT_EQ (trace.bytesWritten, 9150);
    // Five events: the three writes, the sync and the cut.
    ASSERT_EQ (trace.events.size(), 5u) << KillInjection::describe (trace.events);
    EXPECT_EQ (trace.events[1].kind, Kind::write);
    EXPECT_EQ (trace.events[1].offset, 100);
    EXPECT_EQ (trace.events[1].size, 9000);
    // The second write starts where the first ended, so its offset and its bytesBefore are both
    // 100.
    EXPECT_EQ (trace.events[1].bytesBefore, 100);
    EXPECT_EQ (trace.events[3].kind, Kind::sync);
    EXPECT_EQ (trace.events[4].kind, Kind::truncate);
    EXPECT_EQ (trace.events[4].offset, 120);
    EXPECT_EQ (file.getSize(), 120);

    // Byte by byte: a kill inside the second write leaves exactly the bytes before it.
    for (juce::int64 killAfter : { (juce::int64) 1, (juce::int64) 100, (juce::int64) 101, (juce::int64) 5000, (juce::int64) 9149 })
    {
        // The previous run's file would still hold its bytes past the new kill point, because
        // writePieces opens without truncating.
        file.deleteFile();
        const auto outcome = KillInjection::run (file, killAfter, KillInjection::Granularity::byte,
                                                 [&] { writePieces (file, pieces, 120); });
        EXPECT_TRUE (outcome.killed) << killAfter;
        // By bytes the kill lands exactly on the chosen byte, so the count equals killAfter; for
        // example 5000 stops 4900 bytes into the 'b' write.
        EXPECT_EQ (outcome.bytesWritten, killAfter);
        EXPECT_EQ (file.getSize(), killAfter) << "the file is never cut: the kill came first";

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        ASSERT_EQ ((juce::int64) bytes.getSize(), killAfter);
        // The last byte kept shows which write was cut: 100 is the last 'a', 101 the first 'b',
        // 9149 falls after 9100 and so is a 'c'.
        EXPECT_EQ (static_cast<const char*> (bytes.getData())[killAfter - 1], killAfter <= 100 ? 'a' : killAfter <= 9100 ? 'b' : 'c');
    }
}

TEST (KillInjection, ByPagesAWriteStopsAtTheEndOfThePageThatHoldsTheChosenByte)
{
    TestSupport::TempFolder folder ("kill-injection");
    const auto file = folder.file ("target.bin");

    // The first write (100 bytes) lies in one page: a kill inside it still lets it through whole. The
    // second (offset 100, 9000 bytes) stops at the end of the page holding the chosen byte.
    const struct { juce::int64 killAfter, sizeAfter; } cases[] = { { 50, 100 }, { 101, 4096 }, { 4096, 4096 },
                                                                   { 4097, 8192 }, { 9100, 9100 } };

    for (auto c : cases)
    {
        file.deleteFile();
        const auto outcome = KillInjection::run (file, c.killAfter, KillInjection::Granularity::page,
                                                 [&] { writePieces (file, { 100, 9000, 50 }, 120); });
        EXPECT_TRUE (outcome.killed) << c.killAfter;
        // The first case keeps all 100 bytes because that write fits within one page and is never
        // cut.
        EXPECT_EQ (file.getSize(), c.sizeAfter) << c.killAfter;
    }
}

TEST (KillInjection, OnlyWatchedFilesCountAndAFolderWatchesEveryFileInIt)
{
    TestSupport::TempFolder folder ("kill-injection");
    const auto watchedFolder = folder.file ("watched");
    ASSERT_TRUE (watchedFolder.createDirectory());
    const auto inside = watchedFolder.getChildFile ("temp.bin");
    const auto outside = folder.file ("other.bin");
    const auto renamed = watchedFolder.getChildFile ("final.bin");

    // The kill point counts only bytes written under the folder: 100 into temp.bin, then 100 and
    // 50 more into final.bin reach 250.
    const auto outcome = KillInjection::run (watchedFolder, 250, KillInjection::Granularity::byte, [&]
    {
        // Written, synced and cut outside the watched folder, so none of its 1000 bytes or calls
        // are counted or noted.
        writePieces (outside, { 1000 }, 1000);
        writePieces (inside, { 100 }, 100);
        // The rename is noted with temp.bin as its old name and final.bin as its new name, both
        // inside the folder.
        EXPECT_EQ (std::rename (inside.getFullPathName().toRawUTF8(), renamed.getFullPathName().toRawUTF8()), 0);
        writePieces (renamed, { 100, 100 }, 200);
    });

    EXPECT_TRUE (outcome.killed);
    EXPECT_EQ (outside.getSize(), 1000) << "a file outside the folder neither counts nor is cut short";
    // The first 100-byte write into final.bin is whole; the second is cut after 50 bytes.
    EXPECT_EQ (renamed.getSize(), 150);
    EXPECT_EQ (outcome.count (Kind::rename), 1);
    const auto rename = outcome.find ([] (const KillInjection::Event& e) { return e.kind == Kind::rename; });
    ASSERT_GE (rename, 0);
    EXPECT_EQ (outcome.events[(size_t) rename].from, inside.getFullPathName().toStdString());
    // The only sync noted is temp.bin's; the outside file's sync is not noted, and final.bin's
    // sync is never reached.
    EXPECT_EQ (outcome.count (Kind::sync), 1) << "the write of the second file was killed before its sync\n"
                                               << KillInjection::describe (outcome.events);
}

TEST (KillInjection, LinksRemovalsAndFolderSyncsAreNotedWithTheirNames)
{
    TestSupport::TempFolder folder ("kill-injection");
    const auto first = folder.file ("first.bin");
    const auto second = folder.file ("second.bin");
    const auto folderPath = folder.folder.getFullPathName().toStdString();

    auto body = [&]
    {
        writePieces (first, { 10 }, 10);
        // The link is noted with the old name in from and the new name in path.
        ASSERT_EQ (::link (first.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::unlink (first.getFullPathName().toRawUTF8()), 0);
        const int fd = ::open (folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::fsync (fd), 0);
        ::close (fd);
    };

    const auto trace = KillInjection::run (folder.folder, KillInjection::never, KillInjection::Granularity::byte, body);
    EXPECT_EQ (trace.exitStatus, 0);
    const auto link = trace.find ([] (const KillInjection::Event& e) { return e.kind == Kind::link; });
    const auto removal = trace.find ([] (const KillInjection::Event& e) { return e.kind == Kind::remove; });
    // A sync of the folder itself is told apart from a file's sync only by its path being the
    // folder's path.
    const auto folderSync = trace.find ([&] (const KillInjection::Event& e) { return e.kind == Kind::sync && e.path == folderPath; });
    // The order of the trace follows the order of the calls in the body: link, then removal, then
    // the folder's sync.
    ASSERT_TRUE (link >= 0 && removal > link && folderSync > removal) << KillInjection::describe (trace.events);
    EXPECT_EQ (trace.events[(size_t) link].from, first.getFullPathName().toStdString());
    EXPECT_EQ (trace.events[(size_t) link].path, second.getFullPathName().toStdString());
    EXPECT_EQ (trace.events[(size_t) removal].path, first.getFullPathName().toStdString());

    // Killed right after the removal: the file is gone, its second name stays.
    first.deleteFile();
    // Both names must be gone, because link fails when its new name exists, and the body would
    // then fail its ASSERT.
    second.deleteFile();
    // The kill comes after the unlink and before the folder's sync, so this checks what the two
    // name changes left on disk.
    EXPECT_TRUE (KillInjection::runKilledAfterEvent (folder.folder, removal, body).killed);
    EXPECT_FALSE (first.exists());
    EXPECT_EQ (second.getSize(), 10);
}

TEST (KillInjection, TheChosenCallOfAWatchedFileFailsWithTheChosenErrorAndDoesNothing)
{
    TestSupport::TempFolder folder ("refusal");
    const auto file = folder.file ("target.bin");
    const auto other = folder.file ("other.bin");

    // Each call in turn: the second write, the sync, the cut and a rename. The child checks what the
    // call answered; the parent what the file holds and what the trace notes.
    struct Case
    {
        KillInjection::Refusal refusal;
        // With a refused write, the cut to 150 extends the file with bytes that are not 'a', so
        // only 100 letters remain.
        size_t lettersAfter;         // the bytes written that the file holds afterwards
        bool renamed;
    };

    const Case cases[] = {
        { { Kind::write, 2, ENOSPC }, 100, true },
        { { Kind::sync, 1, EIO }, 150, true },
        { { Kind::truncate, 1, EDQUOT }, 150, true },
        { { Kind::rename, 1, EIO }, 120, false },
    };

    for (auto& c : cases)
    {
        // The trace names the refused kind, so a failure shows which case it came from.
        SCOPED_TRACE (KillInjection::describe ({ KillInjection::Event { c.refusal.kind } }));
        file.deleteFile();
        other.deleteFile();

        const auto outcome = KillInjection::runWithRefusal (folder.folder, c.refusal, [&]
        {
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE (fd, 0);
            const std::string bytes (100, 'a');
            EXPECT_EQ (::write (fd, bytes.data(), 100), 100);
            const auto second = ::write (fd, bytes.data(), 50);
            // Each errno is read straight after its own call, because the next call may change it.
            const int writeError = errno;
            const auto synced = ::fsync (fd);
            const int syncError = errno;
            // The rename case cuts to 120 instead, so a file that was cut shows a length different
            // from the 150 bytes written.
            const auto cut = ::ftruncate (fd, c.refusal.kind == Kind::rename ? 120 : 150);
            const int cutError = errno;
            ::close (fd);
            const auto renamed = std::rename (file.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8());
            const int renameError = errno;

            EXPECT_EQ (second, c.refusal.kind == Kind::write ? -1 : 50);
            EXPECT_EQ (synced, c.refusal.kind == Kind::sync ? -1 : 0);
            EXPECT_EQ (cut, c.refusal.kind == Kind::truncate ? -1 : 0);
            EXPECT_EQ (renamed, c.refusal.kind == Kind::rename ? -1 : 0);

            // Only the refused call's errno is checked; the others were answered without error.
            const int error = c.refusal.kind == Kind::write ? writeError : c.refusal.kind == Kind::sync ? syncError
                            : c.refusal.kind == Kind::truncate ? cutError : renameError;
            EXPECT_EQ (error, c.refusal.error);
        });

        EXPECT_EQ (outcome.exitStatus, 0);
        juce::MemoryBlock held;
        // A refused rename leaves the bytes under the old name; every other case finds them under
        // the new one.
        ASSERT_TRUE ((c.renamed ? other : file).loadFileAsData (held));
        const auto* begin = static_cast<const char*> (held.getData());
        EXPECT_EQ ((size_t) std::count (begin, begin + held.getSize(), 'a'), c.lettersAfter);
        EXPECT_EQ (held.getSize(), c.refusal.kind == Kind::rename ? 120u : 150u);
        EXPECT_EQ (other.existsAsFile(), c.renamed);

        const auto refused = outcome.find ([] (const KillInjection::Event& e) { return e.error != 0; });
        ASSERT_GE (refused, 0) << KillInjection::describe (outcome.events);
        EXPECT_EQ (outcome.events[(size_t) refused].kind, c.refusal.kind);
        EXPECT_EQ (outcome.events[(size_t) refused].error, c.refusal.error);
        // The search starts after the refused event, so a second refused event fails the check.
        EXPECT_EQ (outcome.find ([] (const KillInjection::Event& e) { return e.error != 0; }, refused + 1), -1) << "one call only";
    }
}

TEST (KillInjection, APowerLossKeepsOnlyWhatWasSynced)
{
    TestSupport::TempFolder folder ("power-loss");
    const auto synced = folder.file ("synced.bin");
    const auto renamed = folder.file ("renamed.bin");
    const auto earlier = folder.file ("earlier.bin");
    // A file that exists before the run: since it is never synced in the run, a power loss must
    // bring back this text.
    ASSERT_TRUE (earlier.replaceWithText ("from before the run"));

    // A file written and synced, then written again; a second file renamed after the folder's
    // sync; the earlier file cut and never synced. Killed after the last step.
    auto body = [&]
    {
        const int fd = ::open (synced.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, "kept", 4), 4);
        ASSERT_EQ (::fsync (fd), 0);
        ASSERT_EQ (::write (fd, " lost", 5), 5);
        ::close (fd);

        const int dir = ::open (folder.folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (dir, 0);
        ASSERT_EQ (::fsync (dir), 0);
        ::close (dir);

        ASSERT_EQ (std::rename (synced.getFullPathName().toRawUTF8(), renamed.getFullPathName().toRawUTF8()), 0);
        const int cut = ::open (earlier.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE (cut, 0);
        ASSERT_EQ (::ftruncate (cut, 4), 0);
        ::close (cut);
    };

    // Runs the body once to its end to count the events; the kill point below is the last event's
    // index.
    const auto trace = KillInjection::run (folder.folder, KillInjection::never, KillInjection::Granularity::byte, body);
    ASSERT_EQ (trace.exitStatus, 0);
    EXPECT_TRUE (renamed.existsAsFile() && ! synced.exists());
    // Puts the folder back as it was before the trace, so the power-loss run starts from the same
    // state.
    ASSERT_TRUE (synced.deleteFile() && renamed.deleteFile() && earlier.replaceWithText ("from before the run"));

    // The last event is the cut of earlier.bin, so every step of the body has run before the kill.
    const auto outcome = KillInjection::runToPowerLoss (folder.folder, (int) trace.events.size() - 1, body);
    EXPECT_TRUE (outcome.killed);

    // The name the folder's sync saw, with the bytes the file's sync saw; the earlier file as it was.
    EXPECT_EQ (synced.loadFileAsString(), "kept");
    // The folder's sync came before the rename, so after the power loss the folder holds the old
    // name and not the new one.
    EXPECT_FALSE (renamed.exists()) << "the rename came after the folder's last sync";
    EXPECT_EQ (earlier.loadFileAsString(), "from before the run");
}
