// The main component's reactions to everything that is not a command, in a real window: the knobs,
// the zoom buttons, the process button, files dragged over the window and dropped, and the command
// line.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "CommandsTestSupport.h"
#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"

#include "Model/TamberonFormatReader.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace
{
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::seedSettings;
    using ImportTestSupport::writeSource;

    class MainComponentHandlers : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            seedSettings();
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = TestSupport::makeTempFolder (juce::String ("MainComponentHandlers-") + info->name());
        }

        template <typename T>
        T& find (TamberonMainComponent& content, const juce::String& id)
        {
            juce::Component* found = content.findChildWithID (id);

            for (auto* child : content.getChildren())
                if (found == nullptr)
                    found = child->findChildWithID (id);

            auto* t = dynamic_cast<T*> (found);
            if (t == nullptr)
                throw std::runtime_error (("no " + id).toStdString());
            return *t;
        }

        ScriptedDialogs dialogs;
        juce::File folder;
    };

    /** How many tracks of all groups are loaded. */
    int loadedTracks (TamberonWorkspace& workspace)
    {
        int n = 0;
        for (int g = 0; g < workspace.getNumberOfGroups(); ++g)
            for (int t = 0; t < workspace.getGroup (g)->getNumberOfTracks(); ++t)
                n += workspace.getGroup (g)->getTrackAtIndex (t)->isLoaded() ? 1 : 0;
        return n;
    }

    /** Runs with the process's working folder set to folder. */
    struct WorkingFolder
    {
        explicit WorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
        {
            EXPECT_TRUE (folder.setAsCurrentWorkingDirectory());
        }

        ~WorkingFolder()   { previous.setAsCurrentWorkingDirectory(); }

        juce::File previous;
    };
}

TEST_F (MainComponentHandlers, TheKnobsDriveTheSelectedTracksKnobSet)
{
    const auto file = folder.getChildFile ("take.tbg");
    ASSERT_TRUE (CommandsTestSupport::writeAnalysedGroupFile (file, folder.getChildFile ("rec")));

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto group = workspace.addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (group, 0, false);

    auto& focus = find<juce::Slider> (content, "focusKnob");
    auto& fine = find<juce::Slider> (content, "fineKnob");

    focus.setValue (2.5, juce::sendNotificationSync);
    fine.setValue (0.75, juce::sendNotificationSync);

    float f = 0, n = 0;
    bool bypass = true;
    group->getPlaybackTrackKnobs (&f, &n, &bypass);
    EXPECT_FLOAT_EQ (f, 2.5f);
    EXPECT_FLOAT_EQ (n, 0.75f);
    EXPECT_FALSE (bypass);

    // The bypass button flips itself and reaches the knob set without moving the knobs.
    content.buttonClicked (&find<juce::Button> (content, "bypassButton"));
    group->getPlaybackTrackKnobs (&f, &n, &bypass);
    EXPECT_TRUE (bypass);
    EXPECT_FLOAT_EQ (f, 2.5f);
    EXPECT_FLOAT_EQ (n, 0.75f);

    // At most one knob-triggered waveform job is queued or running.
    EXPECT_LE (content.getThreadPool().getNumJobs(), 1);
    content.getThreadPool().removeAllJobs (false, 10000);
}

TEST_F (MainComponentHandlers, TheVolumeActsWithoutAGroupAndZoomStepsStayInRange)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();

    auto& volume = find<juce::Slider> (content, "volumeSlider");
    Group::setVolume (0.0f);
    volume.setValue (volume.getMaximum() * 0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Group::getVolume(), (float) volume.getValue());
    EXPECT_GT (Group::getVolume(), 0.0f);

    auto& zoom = find<juce::Slider> (content, "zoomSlider");
    struct Case { const char* button; double from, to; };
    const std::vector<Case> cases {
        { "zoomInButton",  0.85, 0.9 },
        { "zoomInButton",  0.5,  0.59 },
        { "zoomOutButton", 0.05, 0.0 },
        { "zoomOutButton", 0.5,  0.41 },
    };

    ASSERT_NEAR (zoom.getMaximum() - zoom.getMinimum(), 0.9, 1.0e-6);
    for (auto& c : cases)
    {
        zoom.setValue (c.from, juce::dontSendNotification);
        content.buttonClicked (&find<juce::Button> (content, c.button));
        EXPECT_NEAR (zoom.getValue(), c.to, 1.0e-6) << c.button << " from " << c.from;
    }

    // The process button does nothing while no group is open.
    content.buttonClicked (&find<juce::Button> (content, "processButton"));
    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_TRUE (dialogs.workerTitles.isEmpty());
}

TEST_F (MainComponentHandlers, FilesDraggedOverAndOutLeaveTheWorkspaceAsItWas)
{
    const auto existing = folder.getChildFile ("kept.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (existing, { { DrumType::kick } }));
    const auto rec = folder.getChildFile ("rec");
    ASSERT_TRUE (rec.createDirectory());
    const auto a = writeSource (rec.getChildFile ("a.wav"), 44100, 20000, 1);
    const auto b = writeSource (rec.getChildFile ("b.wav"), 44100, 20000, 1);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    ASSERT_NE (workspace.addGroup (existing.getFullPathName(), true), nullptr);
    const int tracksBefore = workspace.getGroup (0)->getNumberOfTracks();

    const juce::StringArray paths { a.getFullPathName(), b.getFullPathName(), rec.getFullPathName() };
    EXPECT_TRUE (content.isInterestedInFileDrag (paths));
    content.fileDragEnter (paths, 10, 10);
    content.fileDragExit (paths);

    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    EXPECT_EQ (juce::File (workspace.getGroup (0)->getFilename()), existing);
    EXPECT_EQ (workspace.getGroup (0)->getNumberOfTracks(), tracksBefore);

    // Dropped: the staged files are imported by "Files dropped", which the next timer tick invokes.
    content.fileDragEnter ({ a.getFullPathName(), b.getFullPathName() }, 10, 10);
    content.filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 10, 10);
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (TamberonCommandIDs::filesDropped, false));

    int tracks = 0;
    for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
        tracks += workspace.getGroup (i)->getNumberOfTracks();
    EXPECT_EQ (tracks, tracksBefore + 2);
}

TEST_F (MainComponentHandlers, ADroppedPathInAnyBytesIsImportedWithItsBytes)
{
    // The framework builds a dropped file's path from the bytes of its URI without looking at them:
    // here a folder with a Windows-1252 euro (0x80) and a name with a Latin-1 letter.
    const auto written = writeSource (folder.getChildFile ("kick.wav"), 44100, 20000, 1);
    const std::string folderBytes = TamberonPaths::systemPath (folder) + "/Drums \x80 2024";
    ASSERT_EQ (::mkdir (folderBytes.c_str(), 0700), 0);
    const std::string fileBytes = folderBytes + "/Kick\xe9 In.wav";
    ASSERT_EQ (std::rename (TamberonPaths::systemPath (written).c_str(), fileBytes.c_str()), 0);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    const juce::StringArray dropped { juce::String::fromUTF8 (fileBytes.data(), (int) fileBytes.size()) };
    ASSERT_TRUE (content.isInterestedInFileDrag (dropped));
    content.fileDragEnter (dropped, 10, 10);
    content.filesDropped (dropped, 10, 10);
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (TamberonCommandIDs::filesDropped, false));

    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    ASSERT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 1);
    EXPECT_EQ (TamberonText::toBytes (workspace.getGroup (0)->getFilenameForTrack (0)), fileBytes);
}

namespace
{
    /** Runs the import workers as the real progress window does: the job on a thread of its own while
        the window is modal and the message thread goes on delivering events (whileImportWrites). */
    struct ImportOnItsOwnThread : public ScriptedDialogs
    {
        std::function<void()> whileImportWrites;
        std::atomic<bool> jobEnded { false };

        bool runWorker (TamberonProgressWorker& worker) override
        {
            if (! worker.getTitle().startsWith ("Calculating Waveforms") || whileImportWrites == nullptr)
                return ScriptedDialogs::runWorker (worker);

            workerTitles.add (worker.getTitle());
            juce::Component window;
            window.enterModalState (false);
            jobEnded = false;
            std::thread job ([&] { worker.run(); jobEnded = true; });
            std::exchange (whileImportWrites, nullptr)();
            job.join();
            window.exitModalState (0);
            return true;
        }
    };
}

TEST_F (MainComponentHandlers, ADragThatLeavesWhileAnImportWritesItsGroupWaitsForTheImport)
{
    // A drag hovers over the window with its files staged in the group, when files handed over by a
    // later start are imported into the same group; the drag leaves while the import's job writes
    // the group file (the progress window's loop delivers the exit).
    const auto existing = folder.getChildFile ("kept.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (existing, { { DrumType::kick } }));
    const auto dragged = writeSource (folder.getChildFile ("Snare.wav"), 44100, 2000000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true);
    const auto handed = writeSource (folder.getChildFile ("Tom.wav"), 44100, 2000000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true);

    ImportOnItsOwnThread threaded;
    MainAppWindow window (fakeAudio (threaded));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto group = workspace.addGroup (existing.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    workspace.selectGroup (0, false);

    const juce::StringArray paths { dragged.getFullPathName() };
    content.fileDragEnter (paths, 10, 10);
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! workspace.isReadingDraggedFiles(); }));
    ASSERT_EQ (group->getNumberOfTracks(), 2);

    const auto sizeBefore = existing.getSize();
    bool exitedWhileWriting = false;
    threaded.whileImportWrites = [&]
    {
        // The job has begun to change the group file (its old tail is put aside first).
        while (existing.getSize() == sizeBefore && ! threaded.jobEnded)
            std::this_thread::yield();

        exitedWhileWriting = existing.getSize() != sizeBefore;
        content.fileDragExit (paths);
    };

    content.processCommandLineArgs ("\"" + handed.getFullPathName() + "\"");

    for (int tick = 0; tick < 3; ++tick)
    {
        TestSupport::dispatchPendingMessages();
        content.timerCallback();
    }

    TestSupport::dispatchPendingMessages();
    ASSERT_TRUE (exitedWhileWriting);

    // The import wrote every track it took, and the file holds them as the group lists them.
    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    ASSERT_EQ (group->getNumberOfTracks(), 3);
    EXPECT_FALSE (group->needsFlush());

    auto reopened = workspace.getGroupFromTBG (existing);
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopened->isGroupConcrete()) << reopened->getOpenFailureReason();
    ASSERT_EQ (reopened->getNumberOfTracks(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (reopened->getFilenameForTrack (i), group->getFilenameForTrack (i));
        EXPECT_TRUE (reopened->isTrackLoaded (i)) << i;
    }

    TamberonFormatReader reader (existing.createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();

    for (int i = 1; i < 3; ++i)
    {
        std::vector<float> samples (2000000);
        float* channel[1] = { samples.data() };
        reader.selectTrack (i);
        ASSERT_TRUE (reader.readSamples (channel, 1, 0, 0, (juce::int64) samples.size()));

        for (size_t f = 0; f < samples.size(); f += 997)
            ASSERT_EQ (samples[f], ImportTestSupport::rampValue (0, (juce::int64) f)) << "track " << i << " at " << f;
    }

    // A drag that leaves while a dialog is open, with nothing taking its files: its tracks go once the
    // dialog has closed, and the file is as it was.
    const auto bytes = ImportTestSupport::contentsOf (existing);
    const auto another = writeSource (folder.getChildFile ("Hat.wav"), 44100, 20000, 1);
    content.fileDragEnter ({ another.getFullPathName() }, 10, 10);
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! workspace.isReadingDraggedFiles(); }));
    ASSERT_EQ (group->getNumberOfTracks(), 4);

    juce::Component dialog;
    dialog.enterModalState (false);
    content.fileDragExit ({ another.getFullPathName() });
    content.timerCallback();
    EXPECT_EQ (group->getNumberOfTracks(), 4);

    dialog.exitModalState (0);
    content.timerCallback();
    EXPECT_EQ (group->getNumberOfTracks(), 3);
    EXPECT_FALSE (group->needsFlush());
    EXPECT_EQ (ImportTestSupport::contentsOf (existing), bytes);
}

TEST_F (MainComponentHandlers, TheCommandLineImportsQuotedAndRelativePathsFromTheWorkingFolder)
{
    const auto work = folder.getChildFile ("work");
    ASSERT_TRUE (work.getChildFile ("rel").createDirectory());
    writeSource (work.getChildFile ("a.wav"), 44100, 20000, 1);
    writeSource (work.getChildFile ("b c.wav"), 44100, 20000, 1);
    writeSource (work.getChildFile ("rel").getChildFile ("d.wav"), 44100, 20000, 1);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    {
        WorkingFolder inWork (work);
        content.processCommandLineArgs ("a.wav \"" + work.getChildFile ("b c.wav").getFullPathName() + "\" rel/d.wav");
    }

    // "Files dropped" runs on a later turn of the message loop.
    TestSupport::dispatchPendingMessages();

    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    auto group = workspace.getGroup (0);
    ASSERT_EQ (group->getNumberOfTracks(), 3);

    juce::StringArray sources;
    for (int i = 0; i < 3; ++i)
        sources.add (juce::File (group->getTrackAtIndex (i)->getFilename()).getFileName());
    sources.sort (true);
    EXPECT_EQ (sources, juce::StringArray ({ "a.wav", "b c.wav", "d.wav" }));
}

TEST_F (MainComponentHandlers, ADropIsImportedByTheNextTickOnALaterTurnOfTheLoop)
{
    const auto a = writeSource (folder.getChildFile ("a.wav"), 44100, 20000, 1);
    const auto b = writeSource (folder.getChildFile ("b.wav"), 44100, 20000, 1);
    const juce::StringArray paths { a.getFullPathName(), b.getFullPathName() };

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    content.fileDragEnter (paths, 10, 10);
    content.filesDropped (paths, 10, 10);
    EXPECT_EQ (loadedTracks (workspace), 0);

    content.timerCallback();                   // invokes "Files dropped" asynchronously
    EXPECT_EQ (loadedTracks (workspace), 0);
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (loadedTracks (workspace), 2);

    content.timerCallback();                   // the flag was cleared: nothing more
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (workspace.getNumberOfGroups(), 1);
    EXPECT_EQ (loadedTracks (workspace), 2);
}

TEST_F (MainComponentHandlers, FilesArrivingWhileADialogIsOpenWaitForItToClose)
{
    // A second start hands its files over whenever it runs, also while a job's progress window is
    // open; importing them inside that window's modal loop would run a second import beside the first.
    const auto a = writeSource (folder.getChildFile ("a.wav"), 44100, 20000, 1);
    const auto b = writeSource (folder.getChildFile ("b.wav"), 44100, 20000, 1);

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();

    // The command line came before the dialog opened; its "Files dropped" arrives inside the loop.
    content.processCommandLineArgs ("\"" + a.getFullPathName() + "\"");
    juce::Component dialog;
    dialog.enterModalState (false);
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (loadedTracks (workspace), 0);

    // Handed over while the dialog is open: nothing is added, nor dragged in.
    const int groupsBefore = workspace.getNumberOfGroups();
    content.processCommandLineArgs ("\"" + b.getFullPathName() + "\"");
    EXPECT_FALSE (content.isInterestedInFileDrag ({ b.getFullPathName() }));
    content.timerCallback();
    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (workspace.getNumberOfGroups(), groupsBefore);
    EXPECT_EQ (loadedTracks (workspace), 0);

    // Closed: the next ticks import both, each once.
    dialog.exitModalState (0);
    for (int tick = 0; tick < 3; ++tick)
    {
        content.timerCallback();
        TestSupport::dispatchPendingMessages();
    }

    EXPECT_EQ (loadedTracks (workspace), 2);
    EXPECT_TRUE (content.isInterestedInFileDrag ({ b.getFullPathName() }));

    juce::StringArray sources;
    for (int g = 0; g < workspace.getNumberOfGroups(); ++g)
        for (int t = 0; t < workspace.getGroup (g)->getNumberOfTracks(); ++t)
            sources.add (juce::File (workspace.getGroup (g)->getTrackAtIndex (t)->getFilename()).getFileName());
    sources.sort (true);
    EXPECT_EQ (sources, juce::StringArray ({ "a.wav", "b.wav" }));
}
