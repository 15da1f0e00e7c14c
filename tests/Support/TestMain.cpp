// Test entry point: every test runs with HOME and the XDG folders pointing into a temporary folder
// made for this process alone, so nothing touches the real user's settings or scratch files and
// test processes running side by side never share a file. Each test gets a fresh home inside it, so
// tests run one after another in one process (the test program started by hand) do not see each
// other's settings and scratch files either. Tests make their own folders inside it with
// TestSupport::makeTempFolder / TestSupport::TempFolder (TempFolder.h).
#include "OwnDisplay.h"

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

    void useHome (const juce::File& home)
    {
        if (! home.createDirectory())
        {
            std::fprintf (stderr, "cannot create the test home %s\n", home.getFullPathName().toRawUTF8());
            std::exit (2);
        }

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    }

    /** Points HOME and the XDG folders at a new folder inside the process's home before each test. */
    class FreshHomePerTest : public ::testing::EmptyTestEventListener
    {
    public:
        explicit FreshHomePerTest (juce::File processHome) : root (std::move (processHome)) {}

        void OnTestStart (const ::testing::TestInfo&) override
        {
            useHome (root.getChildFile ("test-" + juce::String (++count)));
        }

    private:
        juce::File root;
        int count = 0;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The tests that need a display of their own run only in the child process that an outer test
    // starts on one (OwnDisplay.h); anywhere else they are neither listed nor run.
    if (OwnDisplay::isChild())
    {
        // The parent shows this output, also when it has to end a child that hangs.
        std::setvbuf (stdout, nullptr, _IONBF, 0);
    }
    else
    {
        auto filter = ::testing::GTEST_FLAG (filter);
        filter += (filter.find ('-') == std::string::npos ? "-" : ":") + std::string (OwnDisplay::innerSuitePrefix()) + "*";
        ::testing::GTEST_FLAG (filter) = filter;
    }

    const auto home = makeProcessHome();
    useHome (home);
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest (home));

    // A message manager for change broadcasters, async updaters and timers; no display needed.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    home.deleteRecursively();
    return result;
}
