// Resource paths and the application's folders.
#include "ChildTestRun.h"

#include <gtest/gtest.h>

#include "ForkedTest.h"
#include "TempFolder.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// fileFromPath trims whitespace and one pair of enclosing double or single quotes. It expands a
// leading "~/" to the home folder and resolves a relative path against the given folder, ".."
// included. From /given/in, "../b.wav" becomes /given/b.wav. Empty, blank or empty-quoted input
// gives a default juce::File.
TEST (Paths, APathIsTrimmedUnquotedAndTakenInTheFolderItWasGivenIn)
{
    const juce::File folder ("/given/in");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case
    {
        juce::String path;
        juce::File expected;
    };

    const Case cases[] = {
        { "/a/b.wav",                  juce::File ("/a/b.wav") },
        { "  /a/b.wav\t\n",           juce::File ("/a/b.wav") },
        { "\"/a/b c.tbg\"",            juce::File ("/a/b c.tbg") },
        { " '/a/b.tbg' ",              juce::File ("/a/b.tbg") },
        { "b.wav",                     folder.getChildFile ("b.wav") },
        { "\"sub/b.wav\"",             folder.getChildFile ("sub/b.wav") },
        { "../b.wav",                  juce::File ("/given/b.wav") },
        { "~/b.wav",                   home.getChildFile ("b.wav") },
        { "",                          juce::File() },
        { "   ",                       juce::File() },
        { "\"\"",                      juce::File() },
    };

    for (auto& c : cases)
        EXPECT_EQ (TamberonPaths::fileFromPath (c.path, folder), c.expected) << c.path;

    // Without a folder, the working folder of the moment.
    EXPECT_EQ (TamberonPaths::fileFromPath (" \"b.wav\" "), juce::File::getCurrentWorkingDirectory().getChildFile ("b.wav"));
}

TEST (ResourcePaths, ResolveAgainstTheFolderAboveTheExecutable)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The leading "./" is taken against the executable's grandparent, so <build>/bin/<program>
    // finds <build>/Resources/bg.png.
    EXPECT_EQ (GetResourceFile ("./Resources/bg.png"),
               exe.getParentDirectory().getParentDirectory().getChildFile ("Resources/bg.png"));

    const auto fixture = TestSupport::makeTempFolder ("resources");
    // The override replaces that base folder for resource lookups. Setting an empty juce::File
    // clears it, and the base then falls back to the executable's grandparent again.
    TamberonPaths::setBundleContentsFolderOverride (fixture);
    EXPECT_EQ (GetResourceFile ("./Resources/fileBrowser/a.png"), fixture.getChildFile ("Resources/fileBrowser/a.png"));
    TamberonPaths::setBundleContentsFolderOverride (juce::File());
    EXPECT_EQ (TamberonPaths::getBundleContentsFolder(), exe.getParentDirectory().getParentDirectory());
    fixture.deleteRecursively();
}

TEST (ResourcePaths, AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges)
{
    // The test runs twice. The parent starts this same binary as a child with the variable set,
    // under a relative name from the build folder, and only that child takes this branch.
    if (std::getenv ("TAMBERON_STARTED_RELATIVELY") != nullptr)
    {
        // In the child: started as "bin/<program>" from the build folder, which it now leaves.
        const auto resources = GetResourceFile ("./Resources/bg.png");
        // After moving to "/", a relative name resolved against the working folder would no longer
        // reach the build folder. The unchanged, existing result shows that the resource lookup
        // does not follow the working folder.
        ASSERT_EQ (::chdir ("/"), 0);
        EXPECT_EQ (GetResourceFile ("./Resources/bg.png"), resources);
        EXPECT_TRUE (GetResourceFile ("./Resources/bg.png").existsAsFile());
        // The executable is reported by the absolute path of the running binary, not by the
        // relative name it was started with.
        EXPECT_EQ (TamberonPaths::getExecutableFile().getFullPathName().toStdString(), ChildTestRun::self());
        return;
    }

    const juce::File program (ChildTestRun::self());
    ASSERT_TRUE (program.existsAsFile());
    // Per the child branch's note, the child starts from the executable's grandparent and is named
    // "bin/<program>" relative to it, e.g. "bin/" plus the test binary's file name.
    ChildTestRun::expectPasses ("ResourcePaths.AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges",
                                { "TAMBERON_STARTED_RELATIVELY=1" },
                                program.getParentDirectory().getParentDirectory().getFullPathName().toStdString(),
                                program.getParentDirectory().getFileName().toStdString() + "/" + program.getFileName().toStdString());
}

TEST (ResourcePaths, ApplicationFoldersFollowXdg)
{
    const juce::String config (std::getenv ("XDG_CONFIG_HOME"));
    const juce::String data (std::getenv ("XDG_DATA_HOME"));
    // Both variables must be set and non-empty before the test starts, or the expected folders
    // below would be computed from nothing.
    ASSERT_TRUE (config.isNotEmpty() && data.isNotEmpty());   // set by the test main

    EXPECT_EQ (TamberonPaths::getApplicationSupportFolder(), juce::File (config).getChildFile ("Tamberon"));
    EXPECT_EQ (TamberonPaths::getScratchFolder(), juce::File (data).getChildFile ("Tamberon"));

    const juce::String savedData = data;
    // With XDG_DATA_HOME unset or relative, the scratch folder falls back to
    // ~/.local/share/Tamberon. The variable is restored afterwards so later tests see the value
    // the test main set.
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (TamberonPaths::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_EQ (TamberonPaths::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", savedData.toRawUTF8(), 1);
}

TEST (Paths, NamesInAnyBytesReachTheSystemAsTheyAre)
{
    // A folder and files named as other systems and archives name them: a Windows-1252 euro (0x80),
    // a Latin-1 letter, an overlong form and a sequence cut short.
    const auto root = TestSupport::makeTempFolder ("byte-names");
    // systemPath gives the folder's exact bytes as a std::string. The appended names are not valid
    // UTF-8, so the folder and files are made with mkdir and open on those bytes rather than
    // through juce::File.
    const std::string folderBytes = TamberonPaths::systemPath (root) + "/Drums \x80 2024";
    ASSERT_EQ (::mkdir (folderBytes.c_str(), 0700), 0);
    const std::vector<std::string> names = { "Kick\xe9.wav", "Snare \xc0\xaf.wav", "HiHat.\xe2\x82v", "~Tom.wav" };

    for (const auto& name : names)
    {
        const auto path = folderBytes + "/" + name;
        // O_EXCL fails on a name that already exists. Each file's content is its own name, so
        // reading it back later shows which file was opened, and sizeOf can be checked against the
        // name's length.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0) << name;
        ASSERT_EQ (::write (fd, name.data(), name.size()), (ssize_t) name.size());
        ::close (fd);
    }

    // fileFromSystemPath takes a pointer and a length, and the round trip through systemPath must
    // give back every byte unchanged.
    const auto folder = TamberonPaths::fileFromSystemPath (folderBytes.data(), folderBytes.size());
    EXPECT_EQ (TamberonPaths::systemPath (folder), folderBytes);
    EXPECT_TRUE (TamberonPaths::isFolder (folder));

    // The folder's names, each as its bytes are, and each file found, read and sized through them.
    auto listed = TamberonPaths::namesInFolder (folder);
    EXPECT_EQ (listed.size(), (int) names.size());

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // fromBytes gives the string form that namesInFolder lists and childOf accepts. From it,
        // childOf must rebuild the same bytes on disk.
        const auto text = TamberonText::fromBytes (name);
        EXPECT_TRUE (listed.contains (text));

        const auto file = TamberonPaths::childOf (folder, text);
        EXPECT_EQ (TamberonPaths::systemPath (file), folderBytes + "/" + name);
        EXPECT_TRUE (TamberonPaths::isFile (file));
        EXPECT_EQ (TamberonPaths::sizeOf (file), (juce::int64) name.size());

        juce::MemoryBlock content;
        ASSERT_TRUE (TamberonPaths::loadFileAsData (file, content));
        EXPECT_EQ (content.toString().toStdString(), name);
    }

    // A folder made and removed by its bytes; a path that holds a zero byte names nothing.
    const auto made = TamberonPaths::childOf (folder, TamberonText::fromBytes ("Sub \xff")).getChildFile ("deeper");
    // createFolder makes the missing parent "Sub \xff" as well as "deeper", which the raw stat on
    // the byte path confirms.
    ASSERT_TRUE (TamberonPaths::createFolder (made).wasOk());
    EXPECT_TRUE (TamberonPaths::isFolder (made));
    struct stat info;
    EXPECT_EQ (::stat ((folderBytes + "/Sub \xff/deeper").c_str(), &info), 0);
    EXPECT_TRUE (TamberonPaths::deleteFile (made));
    EXPECT_FALSE (TamberonPaths::exists (made));
    // The length 7 keeps the zero byte inside the std::string, since a plain literal would end
    // there. A path holding it maps to an empty system path, not to "/tmp".
    EXPECT_EQ (TamberonPaths::systemPath (TamberonText::fromBytes (std::string ("/tmp\0/x", 7))), "");

    // The working folder and the environment, read with every byte.
    TestSupport::runInForkedChild ([&]
    {
        ASSERT_EQ (::chdir (folderBytes.c_str()), 0);
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getWorkingFolder()), folderBytes);
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::fileFromPath (TamberonText::fromBytes ("Kick\xe9.wav"))),
                   folderBytes + "/Kick\xe9.wav");

        // HOME now names the byte folder, so getHomeFolder and the fallback at the end both
        // resolve below it.
        ASSERT_EQ (::setenv ("HOME", folderBytes.c_str(), 1), 0);
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getHomeFolder()), folderBytes);

        // XDG folders under a UTF-8 home and under one in Latin-1 are used as they are.
        const std::string utf8Home = TamberonPaths::systemPath (root) + "/j\xc3\xbcrgen";
        const std::string latin1Home = TamberonPaths::systemPath (root) + "/j\xfcrgen";
        ASSERT_EQ (::setenv ("XDG_CONFIG_HOME", (utf8Home + "/.config").c_str(), 1), 0);
        ASSERT_EQ (::setenv ("XDG_DATA_HOME", (latin1Home + "/.local/share").c_str(), 1), 0);
        // Each XDG variable is taken byte for byte with "/Tamberon" appended, whether the home's
        // bytes are valid UTF-8 or not.
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getApplicationSupportFolder()), utf8Home + "/.config/Tamberon");
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getScratchFolder()), latin1Home + "/.local/share/Tamberon");

        // Without the variables, below the home folder.
        ::unsetenv ("XDG_DATA_HOME");
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getScratchFolder()), folderBytes + "/.local/share/Tamberon");
    });

    root.deleteRecursively();
}

TEST (Paths, TheProgramKeepsItsArgumentsWorkingFolderAndEnvironmentAndTheFrameworkSeesOnlyUTF8)
{
    const auto root = TestSupport::makeTempFolder ("kept");
    const std::string folderBytes = TamberonPaths::systemPath (root) + "/Session \xe9 \x80";
    ASSERT_EQ (::mkdir (folderBytes.c_str(), 0700), 0);

    TestSupport::runInForkedChild ([&]
    {
        // What main() does first, from a working folder and with an environment in other bytes.
        const char* argv[] = { "/opt/tamberon", "Kick \xe9.wav", "G\xc0\x80up.tbg", "cut \xe2\x82", nullptr };
        // argc counts the program path, and getCommandLineArguments leaves it out, so four entries
        // give three arguments, each kept in its original bytes.
        TamberonPaths::setCommandLineArguments (4, argv);
        ASSERT_EQ (::chdir (folderBytes.c_str()), 0);
        ASSERT_EQ (::setenv ("XDG_DATA_HOME", (folderBytes + "/share").c_str(), 1), 0);
        ASSERT_EQ (::setenv ("TAMBERON_PLAIN", "/plain/j\xc3\xbcrgen", 1), 0);
        // Called after chdir and setenv so that the kept environment and working folder hold the
        // bytes set just above.
        TamberonPaths::keepEnvironment();
        TamberonPaths::keepWorkingFolder();

        const auto arguments = TamberonPaths::getCommandLineArguments();
        ASSERT_EQ (arguments.size(), 3);
        EXPECT_EQ (TamberonText::toBytes (arguments[0]), "Kick \xe9.wav");
        EXPECT_EQ (TamberonText::toBytes (arguments[1]), "G\xc0\x80up.tbg");
        EXPECT_EQ (TamberonText::toBytes (arguments[2]), "cut \xe2\x82");

        // The program reads them as they came ...
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getWorkingFolder()), folderBytes);
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::fileFromPath (arguments[0])), folderBytes + "/Kick \xe9.wav");
        EXPECT_EQ (TamberonText::toBytes (TamberonPaths::getEnvironmentVariable ("XDG_DATA_HOME")), folderBytes + "/share");
        EXPECT_EQ (TamberonPaths::systemPath (TamberonPaths::getScratchFolder()), folderBytes + "/share/Tamberon");

        // ... the programs it starts get the environment as it came ...
        bool startEnvironmentKept = false;
        // The start environment ends in a null entry, and the loop walks to it looking for the raw
        // XDG_DATA_HOME entry that started programs receive.
        for (auto* const* entry = TamberonPaths::getStartEnvironment(); *entry != nullptr; ++entry)
            startEnvironmentKept = startEnvironmentKept || std::string (*entry) == "XDG_DATA_HOME=" + folderBytes + "/share";
        EXPECT_TRUE (startEnvironmentKept);

        // ... and the framework, which reads them without a size, only UTF-8.
        const std::string shownFolder = std::string (std::getenv ("XDG_DATA_HOME"));
        // The process's own environment, as getenv shows it, now holds valid UTF-8 in place of the
        // raw bytes. TAMBERON_PLAIN, already valid UTF-8, is left exactly as set.
        EXPECT_TRUE (TamberonText::isValidUTF8 (shownFolder.data(), shownFolder.size())) << shownFolder;
        EXPECT_STREQ (std::getenv ("TAMBERON_PLAIN"), "/plain/j\xc3\xbcrgen");
        char here[64] = {};
        ASSERT_NE (::getcwd (here, sizeof (here)), nullptr);
        // After keepWorkingFolder the real working folder is "/", so getcwd and juce both see "/",
        // while getWorkingFolder still returns the kept byte folder.
        EXPECT_STREQ (here, "/");
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), juce::File ("/"));
    });

    root.deleteRecursively();
}
