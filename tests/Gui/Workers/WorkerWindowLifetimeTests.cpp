// Every worker window destroyed while its thread runs: the thread must be stopped and joined while the
// window is still whole (in its own destructor), before its job goes and before the thread could call
// run() through a base's table. Each job is held up by a lock it needs (or, for the open worker, by the
// message thread's lock), which is let go only when the window asks the thread to stop, so the thread is
// still running whatever the timing. Skipped without a display.
#include "Workers/GroupTBGImporterWindow.h"
#include "Workers/GroupTBGWriterWindow.h"
#include "Workers/OpenGroupThread.h"
#include "Workers/TamberonProcessWindow.h"
#include "Workers/TamberonWorkspaceThreads.h"

#include "GroupFileFixture.h"
#include "GroupTestSupport.h"
#include "ImportTestSupport.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
    /** Holds locks that a job needs until the window running it asks its thread to stop, and notes
        whether the window was still whole (its own class, not a base being destroyed) at that moment. */
    class StopWitness : private juce::Thread::Listener
    {
    public:
        explicit StopWitness (std::vector<juce::CriticalSection*> locksTheJobNeeds)
            : locks (std::move (locksTheJobNeeds))
        {
            for (auto* lock : locks)
                lock->enter();
        }

        ~StopWitness() override   { release(); }

        /** The window must be destroyed before the witness. */
        template <typename Window>
        void watch (Window& window)
        {
            juce::Thread& thread = window;
            isWhole = [t = &thread] { return dynamic_cast<Window*> (t) != nullptr; };
            thread.addListener (this);
        }

        int exitSignals = 0;
        bool wholeWhenStopped = false;

    private:
        void exitSignalSent() override
        {
            ++exitSignals;
            wholeWhenStopped = isWhole != nullptr && isWhole();
            release();
        }

        void release()
        {
            for (auto* lock : locks)
                lock->exit();

            locks.clear();
        }

        std::vector<juce::CriticalSection*> locks;
        std::function<bool()> isWhole;
    };

    /** Starts the window's thread while its job is held up, destroys the window, and checks that the
        thread was asked to stop once, while the window was whole. */
    template <typename Window>
    void destroyWhileRunning (std::vector<juce::CriticalSection*> locksTheJobNeeds,
                              std::function<std::unique_ptr<Window>()> makeWindow)
    {
        StopWitness witness (std::move (locksTheJobNeeds));
        auto window = makeWindow();
        ASSERT_NE (window, nullptr);
        witness.watch (*window);

        ASSERT_TRUE (window->startThread());
        ASSERT_TRUE (window->isThreadRunning());
        window.reset();

        EXPECT_EQ (witness.exitSignals, 1);
        EXPECT_TRUE (witness.wholeWhenStopped) << "the thread was stopped by a base's destructor";
    }

    std::vector<juce::CriticalSection*> locksOf (Group& group)
    {
        // In the group's own order: the group lock first, the name lock inside it.
        return { &group.getLock(), &GroupTestAccess::getFilenameLock (group) };
    }


    class WorkerWindowLifetime : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            fixture::addProcessedAndPlainTracks (g);
            ASSERT_TRUE (g.writeTail());
        }

        TestSupport::TempFolder temp { "lifetime" };
        fixture::GroupFixture g;
    };
}

TEST_F (WorkerWindowLifetime, ImportWindow)
{
    ImportTestSupport::GroupEnvironment environment;
    auto group = environment.makeGroup();
    const auto source = ImportTestSupport::writeSource (temp.file ("Kick In.wav"), 44100, 40 * 44100, 1);
    auto track = ImportTestSupport::addTrack (*group, source.getFullPathName());

    destroyWhileRunning<GroupTBGWriterWindow> (locksOf (*group), [&]
    {
        return std::make_unique<GroupTBGWriterWindow> (group.get(), track, true);
    });

    EXPECT_FALSE (track->isLoaded()) << "a cancelled import loads nothing";
}

TEST_F (WorkerWindowLifetime, CopyWindow)
{
    ImportTestSupport::GroupEnvironment environment;
    auto target = environment.makeGroup();
    auto locks = locksOf (*g.group);
    for (auto* lock : locksOf (*target))
        locks.push_back (lock);

    destroyWhileRunning<GroupTBGImporterWindow> (locks, [&]
    {
        return std::make_unique<GroupTBGImporterWindow> (g.group.get(), target.get(), 0, "Importing data");
    });

    EXPECT_EQ (target->getNumberOfTracks(), 0) << "a cancelled copy adds nothing";
}

TEST_F (WorkerWindowLifetime, AnalysisWindow)
{
    destroyWhileRunning<TamberonProcessWindow> (locksOf (*g.group), [&]
    {
        return std::make_unique<TamberonProcessWindow> (g.group.get());
    });
}

TEST_F (WorkerWindowLifetime, ExportWindows)
{
    const auto folder = temp.folder.getChildFile ("export");
    ASSERT_TRUE (folder.createDirectory());

    destroyWhileRunning<ExportTrackThread> (locksOf (*g.group), [&]
    {
        return std::make_unique<ExportTrackThread> (folder, g.group.get(), 0);
    });

    destroyWhileRunning<ExportGroupThread> (locksOf (*g.group), [&]
    {
        return std::make_unique<ExportGroupThread> (folder, g.group.get());
    });
}

TEST_F (WorkerWindowLifetime, SaveWindows)
{
    destroyWhileRunning<SaveTrackThread> (locksOf (*g.group), [&]
    {
        return std::make_unique<SaveTrackThread> (g.group.get());
    });

    const juce::File groupFile (g.file());
    const auto destination = temp.file ("Kit.tbg");

    destroyWhileRunning<SaveAsTrackThread> (locksOf (*g.group), [&]
    {
        return std::make_unique<SaveAsTrackThread> (g.group.get(), groupFile, destination, true, true, false);
    });
}

TEST_F (WorkerWindowLifetime, OpenGroupWindow)
{
    // The worker waits for the message thread's lock, which this (message) thread never lets it have
    // until it is asked to stop; it then drops what it read.
    WorkspaceFixture::resetSettings();
    WorkspaceFixture::Rig rig;
    const auto file = temp.file ("Open.tbg");
    ASSERT_TRUE (juce::File (g.file()).copyFileTo (file));
    const juce::String path = file.getFullPathName();
    const int groupsBefore = rig->getNumberOfGroups();

    destroyWhileRunning<OpenGroupThread> ({}, [&]
    {
        return std::make_unique<OpenGroupThread> (path, *rig);
    });

    EXPECT_EQ (rig->getNumberOfGroups(), groupsBefore);
}
