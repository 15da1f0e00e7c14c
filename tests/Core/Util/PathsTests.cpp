// Resource paths and the application's folders.
#include "ChildTestRun.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "Util/TamberonPaths.h"

#include <cstdlib>

#include <unistd.h>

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
    EXPECT_EQ (GetResourceFile ("./Resources/bg.png"),
               exe.getParentDirectory().getParentDirectory().getChildFile ("Resources/bg.png"));

    const auto fixture = TestSupport::makeTempFolder ("resources");
    TamberonPaths::setBundleContentsFolderOverride (fixture);
    EXPECT_EQ (GetResourceFile ("./Resources/fileBrowser/a.png"), fixture.getChildFile ("Resources/fileBrowser/a.png"));
    TamberonPaths::setBundleContentsFolderOverride (juce::File());
    EXPECT_EQ (TamberonPaths::getBundleContentsFolder(), exe.getParentDirectory().getParentDirectory());
    fixture.deleteRecursively();
}

TEST (ResourcePaths, AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges)
{
    if (std::getenv ("TAMBERON_STARTED_RELATIVELY") != nullptr)
    {
        // In the child: started as "bin/<program>" from the build folder, which it now leaves.
        const auto resources = GetResourceFile ("./Resources/bg.png");
        ASSERT_EQ (::chdir ("/"), 0);
        EXPECT_EQ (GetResourceFile ("./Resources/bg.png"), resources);
        EXPECT_TRUE (GetResourceFile ("./Resources/bg.png").existsAsFile());
        EXPECT_EQ (TamberonPaths::getExecutableFile().getFullPathName().toStdString(), ChildTestRun::self());
        return;
    }

    const juce::File program (ChildTestRun::self());
    ASSERT_TRUE (program.existsAsFile());
    ChildTestRun::expectPasses ("ResourcePaths.AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges",
                                { "TAMBERON_STARTED_RELATIVELY=1" },
                                program.getParentDirectory().getParentDirectory().getFullPathName().toStdString(),
                                program.getParentDirectory().getFileName().toStdString() + "/" + program.getFileName().toStdString());
}

TEST (ResourcePaths, ApplicationFoldersFollowXdg)
{
    const juce::String config (std::getenv ("XDG_CONFIG_HOME"));
    const juce::String data (std::getenv ("XDG_DATA_HOME"));
    ASSERT_TRUE (config.isNotEmpty() && data.isNotEmpty());   // set by the test main

    EXPECT_EQ (TamberonPaths::getApplicationSupportFolder(), juce::File (config).getChildFile ("Tamberon"));
    EXPECT_EQ (TamberonPaths::getScratchFolder(), juce::File (data).getChildFile ("Tamberon"));

    const juce::String savedData = data;
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (TamberonPaths::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_EQ (TamberonPaths::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", savedData.toRawUTF8(), 1);
}
