// The import and copy workers behind their progress windows. These need a display (the test run
// provides one with xvfb-run) and are skipped without one.
#include "GroupTBGImporterWindow.h"
#include "GroupTBGWriterWindow.h"
#include "ImportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

using namespace ImportTestSupport;

namespace
{
    /** Without a window manager some of the atoms that JUCE looks up (only if they exist) are
        missing, and the first window then fails with a BadAtom error. Interning them up front
        creates them on the server. The connection stays open: a bare X server resets when its last
        client leaves, and forgets the atoms. */
    bool prepareDisplay()
    {
        const char* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return false;

        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        static void* display = openDisplay != nullptr ? openDisplay (name) : nullptr;

        if (display == nullptr || internAtom == nullptr)
            return false;

        for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            internAtom (display, atom, 0);

        return true;
    }

    class WorkerWindows : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! prepareDisplay())
                GTEST_SKIP() << "no display";
        }
    };
}

TEST_F (WorkerWindows, ImportWindowLoadsTheTrackUnderItsTitle)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();
    const auto source = writeSource (temp.file ("Kick In.wav"), 44100, 40 * 44100, 1);
    auto track = addTrack (*group, source.getFullPathName());

    GroupTBGWriterWindow window (group.get(), track, true);
    ASSERT_NE (window.getAlertWindow(), nullptr);
    EXPECT_EQ (window.getAlertWindow()->getName(), "Calculating Waveforms for " + source.getFullPathName());

    EXPECT_TRUE (window.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (track->isLoaded());
    EXPECT_EQ (track->getLengthInSamples(), 40 * 44100);
}

TEST_F (WorkerWindows, CopyWindowCopiesTheTrackUnderTheGivenTitle)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto source = environment.makeGroup();
    auto track = addTrack (*source, writeSource (temp.file ("Snare.wav"), 48000, 40 * 48000, 1).getFullPathName());

    {
        GroupTBGWriterWindow importWindow (source.get(), track, true);
        ASSERT_TRUE (importWindow.runThread (juce::Thread::Priority::normal));
    }

    auto target = environment.makeGroup();
    GroupTBGImporterWindow window (source.get(), target.get(), 0, "Importing data");
    EXPECT_EQ (window.getAlertWindow()->getName(), "Importing data");

    EXPECT_TRUE (window.runThread (juce::Thread::Priority::normal));
    EXPECT_TRUE (window.getJob().wasSuccessful());
    ASSERT_EQ (target->getNumberOfTracks(), 1);
    EXPECT_TRUE (target->getTrackAtIndex (0)->isLoaded());
}
