// The per-user single-instance channel: the first claim listens, later claims hand their command
// lines over, a socket left by a crashed run does not block, and only the user can reach it.
#include "Shell/TamberonInstanceChannel.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using TestSupport::TempFolder;
using Claim = TamberonInstanceChannel::Claim;

namespace
{
    /** Runs the message loop until the condition holds or ten seconds have passed. */
    template <typename Condition>
    bool runUntil (Condition condition)
    {
        // The deadline is ten seconds after the current value of juce's millisecond counter.
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        // Messages are dispatched in 10 ms slices, so callbacks such as onCommandLine run on this
        // thread while the condition is polled.
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // Checked once more, so a success that came just at the deadline still counts.
        return condition();
    }

    int folderMode (const juce::File& folder)
    {
        struct stat info;
        // The permission bits of the path (0700 for owner only), or -1 when stat fails.
        return stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }
}

TEST (InstanceChannel, FirstClaimListensInAFolderOnlyTheUserCanOpen)
{
    TempFolder temp;
    TamberonInstanceChannel first (temp.file ("runtime/tamberon"));

    // The first claim on a folder that does not exist yet becomes the instance; the folder is
    // created, nested path and all, and left open to its owner only.
    EXPECT_EQ (first.claim ("\"/a.wav\""), Claim::becameInstance);
    EXPECT_TRUE (first.isListening());
    EXPECT_EQ (folderMode (temp.file ("runtime/tamberon")), 0700);
}

TEST (InstanceChannel, LaterClaimsHandTheirCommandLinesToTheFirstInOrder)
{
    TempFolder temp;
    TamberonInstanceChannel first (temp.file ("channel"));
    juce::StringArray received;
    first.onCommandLine = [&received] (const juce::String& line) { received.add (line); };
    ASSERT_EQ (first.claim ({}), Claim::becameInstance);

    // Two quoted paths, an empty line, and a path with non-ASCII UTF-8 characters: each must
    // arrive unchanged.
    const juce::String lines[] = { "\"/x/a.wav\" \"/x/b c.wav\"", "", juce::String::fromUTF8 ("\"/x/K\xc3\xa4sekick.wav\"") };

    for (auto& line : lines)
    {
        // Each later channel is a separate object over the same folder, as a second start of the
        // program would be; it hands its line over and does not listen.
        TamberonInstanceChannel later (temp.file ("channel"));
        EXPECT_EQ (later.claim (line), Claim::handedOver);
        EXPECT_FALSE (later.isListening());
    }

    // Hand-overs arrive through the message loop, so it runs until all three have come before
    // their order is checked.
    ASSERT_TRUE (runUntil ([&] { return received.size() == 3; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (received[i], lines[i]);
}

TEST (InstanceChannel, SocketLeftByACrashedRunIsReplaced)
{
    TempFolder temp;
    auto folder = temp.file ("channel");
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0700), 0);

    {
        // A socket bound and closed without removal: what a killed instance leaves behind.
        TamberonInstanceChannel probe (folder);
        int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, probe.getSocketFile().getFullPathName().toRawUTF8());
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
        ASSERT_TRUE (probe.getSocketFile().exists());
    }

    TamberonInstanceChannel next (folder);
    // The dead socket is replaced: the new channel becomes the instance, and a later claim reaches
    // it.
    EXPECT_EQ (next.claim ({}), Claim::becameInstance);

    TamberonInstanceChannel later (folder);
    EXPECT_EQ (later.claim ("\"/a.wav\""), Claim::handedOver);
}

TEST (InstanceChannel, ClosingTheInstanceFreesTheChannel)
{
    TempFolder temp;

    {
        TamberonInstanceChannel first (temp.file ("channel"));
        ASSERT_EQ (first.claim ({}), Claim::becameInstance);
    }

    // The first channel's destructor freed the channel, so the next claim becomes the instance.
    TamberonInstanceChannel second (temp.file ("channel"));
    EXPECT_EQ (second.claim ({}), Claim::becameInstance);
}

TEST (InstanceChannel, FolderOpenToOthersIsClosedAndAFileInTheSocketsPlaceIsKept)
{
    TempFolder temp;
    auto folder = temp.file ("channel");
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0755), 0);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    {
        TamberonInstanceChannel first (folder);
        EXPECT_EQ (first.claim ({}), Claim::becameInstance);
        // Claiming narrowed the folder to the owner only.
        EXPECT_EQ (folderMode (folder), 0700);
    }

    TamberonInstanceChannel blocked (folder);
    // An ordinary file in the socket's place makes the claim give up with noChannel and leave the
    // file as it was.
    ASSERT_TRUE (blocked.getSocketFile().replaceWithText ("not a socket"));
    EXPECT_EQ (blocked.claim ({}), Claim::noChannel);
    EXPECT_EQ (blocked.getSocketFile().loadFileAsString(), "not a socket");
}

TEST (InstanceChannel, FolderThatIsASymbolicLinkIsRefused)
{
    TempFolder temp;
    ASSERT_TRUE (temp.file ("elsewhere").createDirectory());
    ASSERT_EQ (::symlink (temp.file ("elsewhere").getFullPathName().toRawUTF8(),
                          temp.file ("channel").getFullPathName().toRawUTF8()), 0);

    TamberonInstanceChannel channel (temp.file ("channel"));
    // A folder that is a symbolic link gives no channel, although the link's target is a real
    // folder.
    EXPECT_EQ (channel.claim ({}), Claim::noChannel);
}

TEST (InstanceChannel, HandOverCommandLineQuotesAbsolutePaths)
{
    const juce::File cwd ("/home/u/session");
    struct Case { juce::StringArray arguments; juce::String expected; };

    // Relative paths are made absolute against cwd and each is quoted; blank arguments are
    // dropped, an argument holding a double quote is dropped, and no arguments give an empty line.
    for (auto& c : { Case { {}, "" },
                     Case { { "kick.wav" }, "\"/home/u/session/kick.wav\"" },
                     Case { { "/abs/snare take.wav", "sub/hat.wav" }, "\"/abs/snare take.wav\" \"/home/u/session/sub/hat.wav\"" },
                     Case { { "../up.wav", "  " }, "\"/home/u/up.wav\"" },
                     Case { { "odd\"name.wav", "ok.wav" }, "\"/home/u/session/ok.wav\"" } })
        EXPECT_EQ (TamberonInstanceChannel::makeHandOverCommandLine (c.arguments, cwd), c.expected);
}

TEST (InstanceChannel, DefaultFolderFollowsTheRuntimeFolder)
{
    // Saved so the test can put the variable back as it found it.
    const char* saved = std::getenv ("XDG_RUNTIME_DIR");
    const juce::String previous = saved != nullptr ? juce::String (saved) : juce::String();

    setenv ("XDG_RUNTIME_DIR", "/run/user/4321", 1);
    // With XDG_RUNTIME_DIR set, the default folder is its child "tamberon".
    EXPECT_EQ (TamberonInstanceChannel::getDefaultFolder().getFullPathName(), "/run/user/4321/tamberon");

    unsetenv ("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR, the folder is under HOME or in /tmp with a tamberon- prefix.
    EXPECT_TRUE (TamberonInstanceChannel::getDefaultFolder().isAChildOf (juce::File (std::getenv ("HOME")))
                 || TamberonInstanceChannel::getDefaultFolder().getFullPathName().startsWith ("/tmp/tamberon-"));

    // Restored only if it was set; a variable that was unset before stays unset.
    if (saved != nullptr)
        setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}
