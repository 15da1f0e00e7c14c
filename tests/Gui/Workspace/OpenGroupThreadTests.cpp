// The open-group worker: files open in order behind their windows; files already open (by any path)
// or unusable add nothing and stay as they were.
#include <gtest/gtest.h>

#include "WorkspaceFixture.h"
#include "Workers/OpenGroupThread.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace WorkspaceFixture;

namespace
{
    // The folder the tests write group files into comes from WorkspaceFixture::Test.
    class OpenGroupWorker : public WorkspaceFixture::Test {};
}

TEST_F (OpenGroupWorker, ThreeFilesOpenInTheChosenOrderAndTheLastIsSelected)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // The files are made in b, a, c order, so any sorting by name would show: the groups must
    // appear in the array's order, each opened under its own "Loading Group" window title, with
    // the last one (index 2) left selected.
    const juce::Array<juce::File> files { makeGroupFile (folder, "b.tbg"), makeGroupFile (folder, "a.tbg"),
                                          makeGroupFile (folder, "c.tbg") };

    rig->openGroupFiles (files);

    ASSERT_EQ (rig->getNumberOfGroups(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (rig->getGroup (i)->getFilename(), files[i].getFullPathName());
        EXPECT_TRUE (rig->getGroup (i)->isAccepted());
        EXPECT_EQ (rig.dialogs.workerTitles[i], "Loading Group " + files[i].getFullPathName());
    }

    EXPECT_EQ (rig->getSelectedGroupIndex(), 2);
    EXPECT_EQ (rig->getLastViewedFolder(), folder.getFullPathName());
}

TEST_F (OpenGroupWorker, ReadsOnItsOwnThreadBehindItsWindowAndTheMessageThreadListsTheGroup)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto path = makeGroupFile (folder, "threaded.tbg").getFullPathName();

    // The worker is run directly here, not through openGroupFiles, to separate its part (reading
    // the file) from the listing, which is a later call on the message thread.
    OpenGroupThread worker (path, *rig);
    EXPECT_EQ (worker.getAlertWindow()->getName(), "Loading Group " + path);
    EXPECT_TRUE (worker.runThread (juce::Thread::Priority::normal));

    // The worker only read the file: the workspace, the transport and the recent files are untouched.
    EXPECT_EQ (rig->getNumberOfGroups(), 0);
    EXPECT_EQ (rig->getRecentFiles().getNumFiles(), 0);
    EXPECT_EQ (rig.transport.getTotalLength(), 0);

    // takeOpenedGroup hands over the group the thread read; its track count is compared with a
    // fresh read of the same file through the workspace.
    auto opened = worker.takeOpenedGroup();
    ASSERT_NE (opened, nullptr);
    EXPECT_EQ (opened->getFilename(), path);
    EXPECT_EQ (opened->getNumberOfTracks(), rig->readGroupFile (path)->getNumberOfTracks());

    // listOpenedGroup does the message-thread part: as the checks below show, it adds the group,
    // selects it, loads the transport and records the path among the recent files.
    ASSERT_NE (rig->listOpenedGroup (std::move (opened), path, true), nullptr);
    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    EXPECT_EQ (rig->getSelectedGroup()->getFilename(), path);
    EXPECT_GT (rig.transport.getTotalLength(), 0);
    EXPECT_EQ (rig->getRecentFiles().getFile (0).getFullPathName(), path);
}

TEST_F (OpenGroupWorker, FilesThatAreOpenOrUnusableAddNothingStayUntouchedAndTheUnusableAreNamed)
{
    SKIP_WITHOUT_DISPLAY();

    // Each case prepares a file that must be refused and returns it; the test then opens it
    // together with a good file.
    struct Case
    {
        const char* name;
        std::function<juce::File (Rig&, const juce::File& folder)> prepare;   // returns the file to open
        const char* reason = "";   // of the one "Warning" naming a refused file; empty: nothing said
    };

    const Case cases[] = {
        { "already open", [] (Rig& rig, const juce::File& f)
          {
              auto file = makeGroupFile (f, "open.tbg");
              rig->addGroup (file.getFullPathName(), true);
              return file;
          } },
        { "already open through a link", [] (Rig& rig, const juce::File& f)
          {
              auto file = makeGroupFile (f, "target.tbg");
              rig->addGroup (file.getFullPathName(), true);
              auto link = f.getChildFile ("link.tbg");
              // The symlink gives a second path to a file that is already open, and the workspace
              // must still treat it as open.
              EXPECT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
              return link;
          } },
        { "another group's origin", [] (Rig& rig, const juce::File& f)
          {
              auto origin = makeGroupFile (f, "origin.tbg");
              auto group = rig->addGroup (makeGroupFile (f, "processed.tbg").getFullPathName(), true);
              // A group whose origin is set to a file makes that file count as open, though no
              // group was added under its own path.
              group->setTBGOriginFilename (origin.getFullPathName());
              return origin;
          } },
        { "a bad checksum", [] (Rig&, const juce::File& f)
          {
              auto file = makeGroupFile (f, "bad.tbg");
              auto bytes = GroupTestSupport::readBytes (file);
              bytes[bytes.size() - 20] ^= 0x5a;   // the checksum's low byte
              GroupTestSupport::writeBytes (file, bytes);
              return file;
          }, "it is a damaged group file (the records do not match their checksum)" },
        { "a FIFO", [] (Rig&, const juce::File& f)
          {
              auto fifo = f.getChildFile ("pipe.tbg");
              // mkfifo makes a named pipe with owner-only read and write permissions, under a .tbg
              // name so only its file type can get it refused.
              EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
              return fifo;
          }, "it is not a regular file" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folder, named after it with spaces turned to dashes, so one
        // case's files never meet another's.
        auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacter (' ', '-'));
        ASSERT_TRUE (caseFolder.createDirectory());

        Rig rig;
        const auto refused = c.prepare (rig, caseFolder);
        const auto good = makeGroupFile (caseFolder, "good.tbg");
        const int before = rig->getNumberOfGroups();
        // The refused file's bytes are kept to prove it stays untouched; the pipe is skipped
        // because reading it would block with no writer, and the empty FileBytes turns the final
        // check off.
        const auto bytesBefore = refused.existsAsFile() && ! refused.getFullPathName().endsWith ("pipe.tbg")
                                     ? contentsOf (refused) : ImportTestSupport::FileBytes();
        const auto recentBefore = rig->getRecentFiles().getNumFiles();

        // The refused file goes first, so the test shows that a refusal does not stop the files
        // after it.
        rig->openGroupFiles ({ refused, good });

        // The refused file adds nothing; the next one still opens.
        ASSERT_EQ (rig->getNumberOfGroups(), before + 1);
        EXPECT_EQ (rig->getSelectedGroup()->getFilename(), good.getFullPathName());
        EXPECT_EQ (rig->getRecentFiles().getNumFiles(), recentBefore + 1);

        // A silent refusal leaves no dialog at all; a named one gives exactly one Warning whose
        // message is built from the full path and the case's reason.
        if (juce::String (c.reason).isEmpty())
        {
            EXPECT_TRUE (rig.dialogs.questions.empty());
        }
        else
        {
            ASSERT_EQ (rig.dialogs.questions.size(), 1u);
            EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
            EXPECT_EQ (rig.dialogs.questions[0].message, "The group file " + refused.getFullPathName()
                                                             + " could not be opened: " + c.reason + ".");
        }

        if (! bytesBefore.empty())
        {
            EXPECT_EQ (contentsOf (refused), bytesBefore);
        }
    }
}

TEST_F (OpenGroupWorker, ClosingAGroupWhoseRemixJobIsQueuedTakesTheJobOutFirst)
{
    Rig rig;
    auto group = rig->addGroup (makeGroupFile (folder, "remix.tbg").getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // The pool's only thread is kept busy, so the group's job waits in the queue.
    juce::WaitableEvent release;
    struct Blocker : juce::ThreadPoolJob
    {
        explicit Blocker (juce::WaitableEvent& e) : ThreadPoolJob ("blocker"), event (e) {}
        // Waiting with -1 means no timeout, so the blocker holds its thread until release is
        // signalled at the end of the test.
        JobStatus runJob() override   { event.wait (-1); return jobHasFinished; }
        juce::WaitableEvent& event;
    } blocker (release);

    rig.pool.addJob (&blocker, false);
    // toggleABSetup is what queues the group's remix job; the group object is itself the pool job,
    // as contains (group.get()) checks.
    rig->toggleABSetup();
    ASSERT_TRUE (rig.pool.contains (group.get()));
    // The address is kept because the test's handle reads null after removeGroup, and the pool
    // must still be asked about it.
    auto* queued = group.get();

    rig->removeGroup (0);

    // After removal only the blocker is left in the pool, so the group's job was taken out of the
    // queue, not left to run later.
    EXPECT_EQ (group, nullptr);
    EXPECT_FALSE (rig.pool.contains (queued));
    EXPECT_EQ (rig.pool.getNumJobs(), 1);

    release.signal();
    // Once the blocker is released it must finish within 10 seconds, leaving the pool with no
    // jobs.
    EXPECT_TRUE (rig.pool.waitForJobToFinish (&blocker, 10000));
    EXPECT_EQ (rig.pool.getNumJobs(), 0);
}
