// A file stream that never takes a failed or short write for success.
#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "KillInjection.h"
#include "TempFolder.h"
#include "Storage/CheckedFileOutputStream.h"

#include <cerrno>
#include <cstring>
#include <vector>

TEST (CheckedFileOutputStream, AWriteThatDoesNotReachTheFileWholeFails)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto bytes = TestSupport::randomBytes (10000, 1);

    struct Case
    {
        const char* name;
        juce::int64 limit;      // the file-size limit while writing (0: none)
        size_t bufferSize;      // smaller than the write: straight to the file; larger: buffered
        bool shouldSucceed;
    };

    const Case cases[] = {
        { "no limit, buffered", 0, 32768, true },
        { "no limit, straight", 0, 1000, true },
        { "one byte short, buffered (the last flush stores all but one byte)", 9999, 32768, false },
        { "one byte short, straight", 9999, 1000, false },
        { "limit at the start of what is written", 5000, 32768, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".bin");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), 5000));

        bool finished = false;
        std::shared_ptr<std::atomic<bool>> failure;

        auto write = [&]
        {
            CheckedFileOutputStream out (file, c.bufferSize);
            ASSERT_TRUE (out.openedOk());
            failure = out.getFailureRecord();
            EXPECT_EQ (out.getPosition(), 5000);   // positioned at the end, like the framework's stream

            const bool taken = out.setPosition (0) && out.write (bytes.getData(), bytes.getSize());
            finished = out.finish();

            EXPECT_EQ (finished, out.isOk());
            EXPECT_TRUE (taken || ! finished);
            EXPECT_EQ (out.getStatus().failed(), ! finished);
            // The system's own reason, for the messages that name it.
            EXPECT_EQ (out.getSystemError(), finished ? juce::String() : juce::String (std::strerror (EFBIG)));
        };

        if (c.limit > 0)
            TestSupport::withFileSizeLimit (c.limit, write);
        else
            write();

        EXPECT_EQ (finished, c.shouldSucceed);
        EXPECT_EQ (failure->load(), ! c.shouldSucceed);

        if (c.shouldSucceed)
        {
            juce::MemoryBlock stored;
            ASSERT_TRUE (file.loadFileAsData (stored));
            EXPECT_EQ (stored, bytes);
        }
    }
}

TEST (CheckedFileOutputStream, AFailureInTheClosingFlushReachesTheFailureRecord)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto file = folder.file ("closing.bin");
    const auto bytes = TestSupport::randomBytes (4000, 2);
    std::shared_ptr<std::atomic<bool>> failure;

    TestSupport::withFileSizeLimit (3000, [&]
    {
        auto out = std::make_unique<CheckedFileOutputStream> (file);
        failure = out->getFailureRecord();
        ASSERT_TRUE (out->write (bytes.getData(), bytes.getSize()));   // still in the buffer
        EXPECT_FALSE (failure->load());
        out.reset();   // the owner (an audio writer) destroys the stream
    });

    EXPECT_TRUE (failure->load());
    EXPECT_EQ (file.getSize(), 3000);
}

TEST (CheckedFileOutputStream, TruncateCutsAtThePositionAndKeepsWhatCameBefore)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto file = folder.file ("cut.bin");
    const auto bytes = TestSupport::randomBytes (6000, 3);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    {
        CheckedFileOutputStream out (file, 64);
        ASSERT_TRUE (out.setPosition (1000));
        ASSERT_TRUE (out.write ("tail", 4));
        ASSERT_TRUE (out.truncate());
        ASSERT_TRUE (out.finish());
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    ASSERT_EQ (stored.getSize(), (size_t) 1004);
    EXPECT_EQ (juce::MemoryBlock (stored.getData(), 1000), juce::MemoryBlock (bytes.getData(), 1000));
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (stored.getData()) + 1000, 4), "tail");
}

TEST (CheckedFileOutputStream, AnExistingFileIsNeverMadeAnewAndMustBeTheFileExpected)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto file = folder.file ("group.tbg");
    ASSERT_TRUE (file.replaceWithText ("the group's file"));
    const auto identity = FileIdentity::of (file);

    {
        CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identity });
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (out.setPosition (0) && out.write ("THE", 3) && out.finish());
    }

    EXPECT_EQ (file.loadFileAsString(), "THE group's file");

    // Another file put at the path: refused, and left as it is.
    const auto other = folder.file ("other");
    ASSERT_TRUE (other.replaceWithText ("another file"));
    ASSERT_EQ (std::rename (other.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    {
        CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { identity });
        EXPECT_FALSE (out.openedOk());
        EXPECT_TRUE (out.wasMovedOrDeleted());
        EXPECT_FALSE (out.write ("x", 1));
    }

    EXPECT_EQ (file.loadFileAsString(), "another file");

    // Gone: nothing is made in its place, with or without an identity to check.
    ASSERT_TRUE (file.deleteFile());

    for (auto expected : { identity, FileIdentity() })
    {
        CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing { expected });
        EXPECT_FALSE (out.openedOk());
        EXPECT_TRUE (out.wasMovedOrDeleted());
        EXPECT_EQ (out.getSystemError(), std::strerror (ENOENT));
    }

    EXPECT_FALSE (file.exists());
}

TEST (CheckedFileOutputStream, SyncsOnlyWhenFinishedOrAskedNotWhenASyncWasLeftToALaterWrite)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto file = folder.file ("data.bin");
    ASSERT_TRUE (file.replaceWithText (""));

    const auto trace = KillInjection::run (file, KillInjection::never, KillInjection::Granularity::byte, [&]
    {
        {
            // A piece whose sync a later write makes: closing syncs nothing.
            CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing {});
            EXPECT_TRUE (out.write ("piece one ", 10) && out.finish (false));
        }
        {
            // Written to after finish (false): that write is synced when the stream closes.
            CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing {});
            EXPECT_TRUE (out.write ("piece two ", 10) && out.finish (false) && out.write ("and more", 8));
        }
        {
            CheckedFileOutputStream out (file, CheckedFileOutputStream::Existing {});
            EXPECT_TRUE (out.write ("last", 4) && out.finish());
        }
    });

    EXPECT_EQ (trace.exitStatus, 0);
    EXPECT_EQ (file.loadFileAsString(), "piece one piece two and morelast");
    EXPECT_EQ (trace.count (KillInjection::Event::Kind::sync), 2) << KillInjection::describe (trace.events);
}

// A missing file is made; an existing one is written where its link leads; a link put at the name of a
// file yet to be made is never followed, so the file it leads to is never made or written.
TEST (CheckedFileOutputStream, AMissingFileIsMadeExclusivelyAndNeverThroughALink)
{
    const TestSupport::TempFolder folder ("checked-stream");
    const auto elsewhere = folder.file ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    const auto existing = elsewhere.getChildFile ("existing.bin");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    const auto linked = folder.file ("linked.bin");
    ASSERT_TRUE (existing.createSymbolicLink (linked, true));

    const auto unmade = elsewhere.getChildFile ("planted.bin");
    const auto planted = folder.file ("planted.bin");
    ASSERT_TRUE (unmade.createSymbolicLink (planted, true));

    struct Case
    {
        juce::File path;
        bool opens;
        juce::File written;   // where the bytes must end up
    };

    const std::vector<Case> cases {
        { folder.file ("new.bin"), true, folder.file ("new.bin") },
        { linked, true, existing },
        { planted, false, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path.getFileName());
        {
            CheckedFileOutputStream out (c.path, 64);
            ASSERT_EQ (out.openedOk(), c.opens);

            if (c.opens)
            {
                EXPECT_TRUE (out.write ("new", 3));
                EXPECT_TRUE (out.finish());
            }
            else
            {
                EXPECT_TRUE (out.getStatus().failed());
                EXPECT_FALSE (out.write ("new", 3));
            }
        }

        if (c.opens)
        {
            EXPECT_TRUE (c.written.loadFileAsString().endsWith ("new"));
        }
    }

    // The links stay links, and the one that led nowhere still does.
    EXPECT_TRUE (linked.isSymbolicLink());
    EXPECT_TRUE (planted.isSymbolicLink());
    EXPECT_FALSE (unmade.exists());
    EXPECT_EQ (existing.loadFileAsString(), "oldnew");
}
