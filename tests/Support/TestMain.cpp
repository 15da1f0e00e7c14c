// Test entry point: every test runs with HOME and the XDG folders pointing into a temporary folder
// made for this process alone, so nothing touches the real user's settings or scratch files and
// test processes running side by side never share a file. Tests make their own folders inside it
// with TestSupport::makeTempFolder / TestSupport::TempFolder (TempFolder.h).
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    /** A new folder under $TMPDIR (or /tmp) with a name no other process can have. */
    juce::File makeProcessHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string path = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tamberon-tests-XXXXXX";

        if (::mkdtemp (path.data()) == nullptr)
        {
            std::fprintf (stderr, "cannot create the test home %s: %s\n", path.c_str(), std::strerror (errno));
            std::exit (2);
        }

        return juce::File (juce::String (path));
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeProcessHome();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);

    // A message manager for change broadcasters, async updaters and timers; no display needed.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    home.deleteRecursively();
    return result;
}
