// The per-user single-instance channel: the start that owns the scratch folder is the instance and
// listens; later starts hand their paths over (also from another runtime folder) and end once the
// instance has taken them; a busy instance is asked again; a socket is removed only when it is proven
// stale; slow or garbled clients and a stop at quit are bounded; the claim race leaves one owner.
#include "System/TamberonInstanceChannel.h"
#include "PendingMessages.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using TestSupport::TempFolder;
using Claim = TamberonInstanceChannel::Claim;

namespace
{
    /** Short waits, so that the cases that wait for a busy or unreachable instance end soon. */
    TamberonHandOverTiming quickTiming()
    {
        TamberonHandOverTiming timing;
        timing.ownerWait = 1500;
        timing.retryPause = 20;
        timing.clientDeadline = 400;
        timing.answerDeadline = 1000;
        timing.replyTimeout = 5000;
        timing.stopTimeout = 3000;
        return timing;
    }

    /** Runs work on another thread while this (the message) thread runs the loop, as a later start
        in another process would: the instance's answer comes from the message thread. */
    template <typename Work>
    auto whileTheLoopRuns (Work work)
    {
        auto result = std::async (std::launch::async, work);
        TestSupport::runLoopUntil ([&] { return result.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
        return result.get();
    }

    int folderMode (const juce::File& folder)
    {
        struct stat info;
        return stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }

    /** A socket bound and closed without removal: what a killed instance leaves behind. */
    void leaveDeadSocket (const juce::File& socketFile)
    {
        ASSERT_TRUE (socketFile.getParentDirectory().createDirectory());
        int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, socketFile.getFullPathName().toRawUTF8());
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
        ASSERT_TRUE (socketFile.exists());
    }

    /** A raw client of the instance's socket; sends what it is told to. */
    struct RawClient
    {
        explicit RawClient (const juce::File& socketFile)
        {
            fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strcpy (address.sun_path, socketFile.getFullPathName().toRawUTF8());
            connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
            timeval tv { 5, 0 };
            setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        }

        ~RawClient()   { ::close (fd); }

        /** False when the instance closed the connection before it had everything. */
        bool send (const std::string& bytes)
        {
            for (size_t sent = 0; sent < bytes.size();)
            {
                const auto n = ::send (fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += (size_t) n;
            }
            return true;
        }
        void finish()                         { ::shutdown (fd, SHUT_WR); }

        /** What the instance answered before it closed the connection. */
        std::string reply()
        {
            std::string result;
            char buffer[64];
            ssize_t got;
            while ((got = ::recv (fd, buffer, sizeof (buffer), 0)) > 0)
                result.append (buffer, (size_t) got);
            return result;
        }

        int fd = -1;
        bool connected = false;
    };

    /** One start: its own runtime folder (socket folder) and the user's scratch folder. */
    struct Start
    {
        Start (const juce::File& socketFolder, const juce::File& scratchFolder)
            : channel (socketFolder, scratchFolder, quickTiming())
        {
            channel.onHandOver = [this] (const juce::StringArray& paths)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

                if (busyAnswers > 0)
                {
                    --busyAnswers;
                    return false;
                }

                received.add (paths.joinIntoString ("|"));
                return true;
            };
        }

        TamberonInstanceChannel channel;
        juce::StringArray received;
        int busyAnswers = 0;
    };

    struct InstanceChannel : public ::testing::Test
    {
        TempFolder temp;
        juce::File runtime = temp.file ("runtime/tamberon");
        juce::File scratch = temp.file ("share/Tamberon");
    };
}

TEST_F (InstanceChannel, FirstClaimOwnsTheScratchFolderAndListensInAFolderOnlyTheUserCanOpen)
{
    Start first (runtime, scratch);

    EXPECT_EQ (first.channel.claim ({ "/a.wav" }), Claim::becameInstance);
    EXPECT_TRUE (first.channel.isListening());
    EXPECT_EQ (folderMode (runtime), 0700);
    ASSERT_NE (first.channel.getScratchOwnership(), nullptr);
    EXPECT_TRUE (first.channel.getScratchOwnership()->isHeld());
    EXPECT_EQ (first.channel.getListeningSocket(), first.channel.getSocketFile());

    // The note tells later starts who owns the folder and where it listens.
    EXPECT_EQ (TamberonScratchFolder::Lock::readNote (scratch),
               juce::String ((int) getpid()) + "\n" + first.channel.getSocketFile().getFullPathName() + "\n");
}

TEST_F (InstanceChannel, LaterClaimsHandTheirPathsToTheFirstInOrderEachPathWhole)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);

    const juce::StringArray lists[] = {
        { "/x/a.wav", "/x/b c.wav" },
        {},
        { juce::String::fromUTF8 ("/x/K\xc3\xa4sekick.wav") },
        { "/x/say \"hi\".wav", "/x/two\nlines.wav", "/x/~tilde.wav" }
    };

    for (auto& paths : lists)
    {
        Start later (runtime, scratch);
        EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim (paths); }), Claim::handedOver);
        EXPECT_FALSE (later.channel.isListening());
        EXPECT_EQ (later.channel.getScratchOwnership(), nullptr);
    }

    ASSERT_EQ (first.received.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (first.received[i], lists[i].joinIntoString ("|"));
}

TEST_F (InstanceChannel, AStartWithAnotherRuntimeFolderHandsOverToTheOwnerOfTheScratchFolder)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);

    // A terminal of another session: its own runtime folder, the same scratch folder.
    Start later (temp.file ("other-runtime/tamberon"), scratch);
    EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/late.wav" }); }), Claim::handedOver);

    EXPECT_EQ (first.received, juce::StringArray ({ "/x/late.wav" }));
    EXPECT_FALSE (later.channel.getSocketFile().exists());
    EXPECT_TRUE (first.channel.getScratchOwnership()->isHeld());
}

TEST_F (InstanceChannel, ABusyInstanceIsAskedAgainAndTakesThePathsOnce)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);
    first.busyAnswers = 3;

    Start later (runtime, scratch);
    EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/a.wav" }); }), Claim::handedOver);

    EXPECT_EQ (first.busyAnswers, 0);
    EXPECT_EQ (first.received, juce::StringArray ({ "/x/a.wav" }));
}

TEST_F (InstanceChannel, AnInstanceBusyForLongerThanTheWaitIsLeftAloneWithAReason)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);
    first.busyAnswers = 1000000;

    Start later (runtime, scratch);
    EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/a.wav" }); }), Claim::refused);

    EXPECT_TRUE (later.channel.getRefusalReason().contains ("busy")) << later.channel.getRefusalReason();
    EXPECT_TRUE (first.received.isEmpty());
    EXPECT_TRUE (first.channel.isListening());
    EXPECT_EQ (later.channel.getScratchOwnership(), nullptr);
}

TEST_F (InstanceChannel, SocketLeftByACrashedRunIsReplacedWhenTheScratchFolderIsFree)
{
    leaveDeadSocket (runtime.getChildFile ("instance.socket"));

    Start next (runtime, scratch);
    EXPECT_EQ (next.channel.claim ({}), Claim::becameInstance);
    EXPECT_EQ (next.channel.getListeningSocket(), next.channel.getSocketFile());

    Start later (runtime, scratch);
    EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/a.wav" }); }), Claim::handedOver);
    EXPECT_EQ (next.received, juce::StringArray ({ "/a.wav" }));
}

TEST_F (InstanceChannel, ASocketIsNotRemovedWhileTheScratchFolderHasAnOwner)
{
    // An owner that does not answer (still starting, or hung): the folder's lock is held and the
    // socket accepts nothing. The start waits, then gives up, touching neither.
    const auto socketFile = runtime.getChildFile ("instance.socket");
    leaveDeadSocket (socketFile);
    TamberonScratchFolder::Lock owner (scratch);
    ASSERT_TRUE (owner.tryAcquire());
    ASSERT_TRUE (owner.writeNote ("4242\n" + socketFile.getFullPathName() + "\n"));

    Start later (runtime, scratch);
    EXPECT_EQ (later.channel.claim ({ "/a.wav" }), Claim::refused);

    EXPECT_TRUE (later.channel.getRefusalReason().contains ("process 4242")) << later.channel.getRefusalReason();
    EXPECT_TRUE (socketFile.exists());
    EXPECT_TRUE (owner.isHeld());
    EXPECT_EQ (later.channel.getScratchOwnership(), nullptr);
}

TEST_F (InstanceChannel, TheClaimRaceLeavesOneOwnerWhoKeepsItsSocket)
{
    // The later start looks, finds nobody, and is held up before it tries to own the folder; in
    // that gap the other start becomes the instance. Both with the same and with another runtime
    // folder.
    for (bool sameRuntimeFolder : { true, false })
    {
        SCOPED_TRACE (sameRuntimeFolder ? "same runtime folder" : "another runtime folder");
        TempFolder round;
        const auto roundScratch = round.file ("Tamberon");

        Start first (round.file ("runtime"), roundScratch);
        Start later (round.file (sameRuntimeFolder ? "runtime" : "terminal"), roundScratch);
        Claim firstClaim = Claim::refused;
        later.channel.beforeOwning = [&]
        {
            if (! first.channel.isListening())
                firstClaim = first.channel.claim ({});
        };

        EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/raced.wav" }); }), Claim::handedOver);
        EXPECT_EQ (firstClaim, Claim::becameInstance);
        EXPECT_EQ (later.channel.getScratchOwnership(), nullptr);
        EXPECT_FALSE (later.channel.isListening());
        EXPECT_EQ (first.received, juce::StringArray ({ "/x/raced.wav" }));

        // The first's socket is still the one later starts reach.
        Start third (round.file ("runtime"), roundScratch);
        EXPECT_EQ (whileTheLoopRuns ([&] { return third.channel.claim ({ "/x/third.wav" }); }), Claim::handedOver);
        EXPECT_EQ (first.received.size(), 2);
    }
}

TEST_F (InstanceChannel, ClosingTheInstanceFreesTheChannelButNotTheFolderUntilItsOwnerGoes)
{
    auto first = std::make_unique<Start> (runtime, scratch);
    ASSERT_EQ (first->channel.claim ({}), Claim::becameInstance);
    auto ownership = first->channel.getScratchOwnership();

    first->channel.stopListening();
    EXPECT_FALSE (first->channel.getSocketFile().exists());

    // Quitting: the socket is gone but the folder still belongs to the ending process.
    Start waiting (runtime, scratch);
    EXPECT_EQ (waiting.channel.claim ({}), Claim::refused);

    first.reset();
    ownership.reset();

    Start second (runtime, scratch);
    EXPECT_EQ (second.channel.claim ({}), Claim::becameInstance);
}

TEST_F (InstanceChannel, SlowAndGarbledClientsAreCutOffAndOthersStillGetThrough)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);
    const auto socketFile = first.channel.getSocketFile();

    const std::string garbled[] = {
        std::string ("hello\n/x/a.wav") + '\0',                       // no greeting
        std::string ("tamberon-open\nrelative.wav") + '\0',           // not absolute
        std::string ("tamberon-open\n/x/unterminated.wav"),           // no terminator
        std::string ("tamberon-open\n/x/a.wav") + '\0' + '\0',       // an empty path
        "tamberon-open\n/" + std::string ((size_t) TamberonInstanceChannel::maxHandOverBytes + 10, 'a') + '\0'
    };

    for (auto& request : garbled)
    {
        RawClient client (socketFile);
        ASSERT_TRUE (client.connected);
        client.send (request);   // the oversized one is cut off while it is being sent
        client.finish();
        EXPECT_EQ (client.reply(), "");
    }

    // A client that never finishes holds the listener for its deadline only.
    RawClient stalled (socketFile);
    ASSERT_TRUE (stalled.connected);
    ASSERT_TRUE (stalled.send ("tamberon-open\n/x/sl"));

    Start later (runtime, scratch);
    EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/b.wav" }); }), Claim::handedOver);
    EXPECT_EQ (first.received, juce::StringArray ({ "/x/b.wav" }));
    EXPECT_EQ (stalled.reply(), "");
}

TEST_F (InstanceChannel, StoppingIsPromptWhileAClientWaitsForTheMessageThread)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);

    // The request waits for a message thread that does not run (it is busy stopping the channel).
    RawClient client (first.channel.getSocketFile());
    ASSERT_TRUE (client.connected);
    ASSERT_TRUE (client.send (std::string ("tamberon-open\n/x/late.wav") + '\0'));
    client.finish();
    juce::Thread::sleep (100);

    const auto before = std::chrono::steady_clock::now();
    first.channel.stopListening();
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_LT (took, std::chrono::milliseconds (1000));
    EXPECT_FALSE (first.channel.isListening());
    EXPECT_FALSE (first.channel.getSocketFile().exists());
    EXPECT_EQ (client.reply(), "");

    // The request that was cut off is never taken later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (first.received.isEmpty());
}

TEST_F (InstanceChannel, AMessageThreadThatDoesNotAnswerMakesTheListenerAnswerBusy)
{
    Start first (runtime, scratch);
    ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);

    RawClient client (first.channel.getSocketFile());
    ASSERT_TRUE (client.connected);
    ASSERT_TRUE (client.send (std::string ("tamberon-open\n/x/a.wav") + '\0'));
    client.finish();
    EXPECT_EQ (client.reply(), "busy\n");   // after the answer deadline, the loop not running

    // Nothing arrives afterwards: the busy request was given up, not queued.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (first.received.isEmpty());
}

TEST_F (InstanceChannel, AnUnusableRuntimeFolderFallsBackToTheScratchFolder)
{
    struct Case { const char* name; std::function<void (const juce::File&)> spoil; };
    const Case cases[] = {
        { "a symbolic link", [this] (const juce::File& folder)
          {
              ASSERT_TRUE (temp.file ("elsewhere").createDirectory());
              ASSERT_TRUE (folder.getParentDirectory().createDirectory());
              ASSERT_EQ (::symlink (temp.file ("elsewhere").getFullPathName().toRawUTF8(),
                                    folder.getFullPathName().toRawUTF8()), 0);
          } },
        { "a file in the socket's place", [] (const juce::File& folder)
          {
              ASSERT_TRUE (folder.createDirectory());
              ASSERT_TRUE (folder.getChildFile ("instance.socket").replaceWithText ("not a socket"));
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder round;
        const auto folder = round.file ("runtime/tamberon");
        const auto roundScratch = round.file ("Tamberon");
        c.spoil (folder);

        Start first (folder, roundScratch);
        ASSERT_EQ (first.channel.claim ({}), Claim::becameInstance);
        EXPECT_EQ (first.channel.getListeningSocket(), roundScratch.getChildFile ("instance/instance.socket"));
        EXPECT_EQ (folderMode (roundScratch.getChildFile ("instance")), 0700);

        Start later (folder, roundScratch);
        EXPECT_EQ (whileTheLoopRuns ([&] { return later.channel.claim ({ "/x/a.wav" }); }), Claim::handedOver);
        EXPECT_EQ (first.received, juce::StringArray ({ "/x/a.wav" }));
    }

    EXPECT_FALSE (temp.file ("elsewhere").getChildFile ("instance.socket").exists());
}

TEST_F (InstanceChannel, AScratchFolderThatCannotBeMadeIsRefusedAtOnce)
{
    ASSERT_TRUE (temp.file ("share").replaceWithText ("a file where the data folder belongs"));
    Start start (runtime, scratch);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ (start.channel.claim ({}), Claim::refused);
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::milliseconds (1000));
    EXPECT_TRUE (start.channel.getRefusalReason().contains (scratch.getFullPathName()));
    EXPECT_EQ (temp.file ("share").loadFileAsString(), "a file where the data folder belongs");
}

TEST (InstanceChannelPaths, EachArgumentIsOnePathMadeAbsoluteAgainstTheStartingFolder)
{
    const juce::File cwd ("/home/u/session");
    struct Case { juce::StringArray arguments; juce::StringArray expected; };

    for (auto& c : { Case { {}, {} },
                     Case { { "kick.wav" }, { "/home/u/session/kick.wav" } },
                     Case { { "/abs/snare take.wav", "sub/hat.wav" }, { "/abs/snare take.wav", "/home/u/session/sub/hat.wav" } },
                     Case { { "../up.wav", "" }, { "/home/u/up.wav" } },
                     Case { { "odd\"name.wav", "\"quoted\".wav" }, { "/home/u/session/odd\"name.wav", "/home/u/session/\"quoted\".wav" } },
                     Case { { "~snare.wav", " " }, { "/home/u/session/~snare.wav", "/home/u/session/ " } } })
        EXPECT_EQ (TamberonInstanceChannel::makeAbsolutePaths (c.arguments, cwd), c.expected) << c.arguments.joinIntoString ("|");
}

TEST (InstanceChannelPaths, DefaultFolderFollowsTheRuntimeFolder)
{
    const char* saved = std::getenv ("XDG_RUNTIME_DIR");
    const juce::String previous = saved != nullptr ? juce::String (saved) : juce::String();

    setenv ("XDG_RUNTIME_DIR", "/run/user/4321", 1);
    EXPECT_EQ (TamberonInstanceChannel::getDefaultFolder().getFullPathName(), "/run/user/4321/tamberon");

    unsetenv ("XDG_RUNTIME_DIR");
    EXPECT_TRUE (TamberonInstanceChannel::getDefaultFolder().isAChildOf (juce::File (std::getenv ("HOME")))
                 || TamberonInstanceChannel::getDefaultFolder().getFullPathName().startsWith ("/tmp/tamberon-"));

    if (saved != nullptr)
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}
