// Ending the application: the Quit command, the window's close button and a quit request from the
// system (a signal, the session ending) all close the groups through the same save prompts, and a
// cancel in any of them keeps the application running with the groups the user kept. Files that
// later starts hand over are never lost to a start-up or a quit: they wait for the window, a quit
// waits for their import, and during the save prompts the later start is told to try again.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonApplication.h"
#include "Shell/TamberonCommandTable.h"
#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::TestApplication;

    class ApplicationQuit : public WorkspaceFixture::Test
    {
    protected:
        void SetUp() override
        {
            WorkspaceFixture::Test::SetUp();
            if (! hasDisplay)
                GTEST_SKIP() << "no display";
            ShellTestSupport::seedSettings();
        }

        /** Opens n named groups, each with an unsaved change. */
        void openUnsavedGroups (TamberonWorkspace& workspace, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto file = folder.getChildFile ("take" + juce::String (i) + ".tbg");
                ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick } }, "Take " + juce::String (i)));
                auto group = workspace.addGroup (file.getFullPathName(), true);
                ASSERT_NE (group, nullptr);
                WorkspaceFixture::markUnsaved (*group);
            }
        }

        ScriptedDialogs dialogs;
    };

    // The save prompt for several groups answers 1 "Yes", 2 "No", 3 "No to all" and 0 "Cancel".
    constexpr int no = 2, noToAll = 3, cancel = 0;

    enum class Request { quitCommand, closeButton, system };
    constexpr Request everyRequest[] { Request::quitCommand, Request::closeButton, Request::system };

    const char* nameOf (Request r)
    {
        return r == Request::quitCommand ? "Quit command" : r == Request::closeButton ? "close button" : "system request";
    }

    void send (Request request, TestApplication& app)
    {
        auto& window = *app.getMainWindow();

        switch (request)
        {
            case Request::quitCommand:
                EXPECT_TRUE (window.getMainComponent().getCommandManager().invokeDirectly (TamberonCommandIDs::quit, false));
                break;
            case Request::closeButton:
                window.userTriedToCloseWindow();   // what the window manager's close button reaches
                break;
            case Request::system:
                app.systemRequestedQuit();         // SIGTERM, SIGINT, SIGHUP and the session's end
                break;
        }
    }
}

TEST_F (ApplicationQuit, EveryWayOfQuittingAsksOnceAndACancelKeepsTheAppRunning)
{
    struct Case
    {
        std::deque<int> answers;
        int questions;     // prompts shown in all
        int groupsLeft;
        bool ends;
    };

    const std::vector<Case> cases {
        { { cancel }, 1, 3, false },
        { { no, cancel }, 2, 3, false },          // a Cancel at any question keeps every group
        { { noToAll }, 1, 0, true },
        { { no, no, no }, 3, 0, true },
    };

    for (auto request : everyRequest)
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (request)) + ", " + juce::String ((int) c.answers.size()) + " answers");
            dialogs = ScriptedDialogs();
            auto app = TestApplication::make (dialogs);
            ASSERT_EQ (juce::JUCEApplicationBase::getInstance(), app.get());
            auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
            openUnsavedGroups (workspace, 3);

            dialogs.answers = c.answers;
            send (request, *app);

            ASSERT_EQ ((int) dialogs.questions.size(), c.questions);
            EXPECT_EQ (dialogs.questions[0].buttons, juce::StringArray ({ "Yes", "No", "No to all", "Cancel" }));
            EXPECT_EQ (workspace.getNumberOfGroups(), c.groupsLeft);
            EXPECT_EQ (app->ends, c.ends ? 1 : 0);

            // The groups kept are all of them, still unsaved.
            for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
            {
                EXPECT_EQ (workspace.getGroup (i)->getDescription(), "Take " + juce::String (i));
                EXPECT_TRUE (workspace.getGroup (i)->needsFlush());
            }
        }
    }

    EXPECT_EQ (juce::JUCEApplicationBase::getInstance(), nullptr);
}

TEST_F (ApplicationQuit, WithNothingUnsavedEveryWayEndsWithoutAsking)
{
    for (auto request : everyRequest)
    {
        SCOPED_TRACE (nameOf (request));
        dialogs = ScriptedDialogs();
        auto app = TestApplication::make (dialogs);
        auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
        const auto file = folder.getChildFile ("saved.tbg");
        ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick } }));
        ASSERT_NE (workspace.addGroup (file.getFullPathName(), true), nullptr);

        send (request, *app);

        EXPECT_TRUE (dialogs.questions.empty());
        EXPECT_EQ (workspace.getNumberOfGroups(), 0);
        EXPECT_EQ (app->ends, 1);
    }
}

TEST_F (ApplicationQuit, ARequestWhileAPromptIsOpenAsksNothingAndLeavesTheAnswerToThatPrompt)
{
    for (auto first : everyRequest)
    {
        for (auto second : everyRequest)
        {
            for (int answer : { cancel, noToAll })
            {
                SCOPED_TRACE (juce::String (nameOf (first)) + ", then " + nameOf (second) + ", answer " + juce::String (answer));
                dialogs = ScriptedDialogs();
                auto app = TestApplication::make (dialogs);
                auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
                openUnsavedGroups (workspace, 3);

                dialogs.answers = { answer };
                dialogs.whileNextQuestionIsOpen = [&] { send (second, *app); };
                send (first, *app);

                EXPECT_EQ (dialogs.questions.size(), 1u);
                EXPECT_EQ (workspace.getNumberOfGroups(), answer == cancel ? 3 : 0);
                EXPECT_EQ (app->ends, answer == cancel ? 0 : 1);
            }
        }
    }
}

TEST_F (ApplicationQuit, TheCloseButtonWhileAGroupsPromptIsOpenClosesNothingElse)
{
    for (auto second : everyRequest)
    {
        SCOPED_TRACE (nameOf (second));
        dialogs = ScriptedDialogs();
        auto app = TestApplication::make (dialogs);
        auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
        openUnsavedGroups (workspace, 3);
        workspace.selectGroup (1, false);

        dialogs.answers = { no };   // "No" for the selected group
        dialogs.whileNextQuestionIsOpen = [&] { send (second, *app); };
        EXPECT_TRUE (app->getMainWindow()->getMainComponent().getCommandManager()
                         .invokeDirectly (TamberonCommandIDs::closeSelectedGroup, false));

        ASSERT_EQ (dialogs.questions.size(), 1u);
        EXPECT_EQ (dialogs.questions[0].buttons, juce::StringArray ({ "Yes", "No", "Cancel" }));
        ASSERT_EQ (workspace.getNumberOfGroups(), 2);
        EXPECT_EQ (workspace.getGroup (0)->getDescription(), "Take 0");
        EXPECT_EQ (workspace.getGroup (1)->getDescription(), "Take 2");
        EXPECT_TRUE (workspace.getGroup (0)->needsFlush());
        EXPECT_TRUE (workspace.getGroup (1)->needsFlush());
        EXPECT_EQ (app->ends, 0);
    }
}

TEST_F (ApplicationQuit, WhileADialogOrAProgressWindowIsOpenASystemRequestWaitsAndTheCloseButtonDoesNothing)
{
    auto app = TestApplication::make (dialogs);
    auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
    openUnsavedGroups (workspace, 2);

    // A modal window stands for the progress window of a job that may be using a group.
    juce::Component progressWindow;
    progressWindow.enterModalState (false);
    ASSERT_GT (juce::Component::getNumCurrentlyModalComponents(), 0);

    app->getMainWindow()->userTriedToCloseWindow();
    EXPECT_FALSE (app->isQuitWaiting());
    app->systemRequestedQuit();
    EXPECT_TRUE (app->isQuitWaiting());
    app->systemRequestedQuit();   // a second signal adds nothing

    EXPECT_TRUE (dialogs.questions.empty());
    EXPECT_EQ (workspace.getNumberOfGroups(), 2);
    EXPECT_EQ (app->ends, 0);

    // Once the window has closed, the waiting request asks and quits.
    dialogs.answers = { noToAll };
    progressWindow.exitModalState (0);
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (app->ends == 0 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (app->ends, 1);
    EXPECT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (workspace.getNumberOfGroups(), 0);
    EXPECT_FALSE (app->isQuitWaiting());
}

//==============================================================================
namespace
{
    /** The file names of the tracks of every group, group by group, in list order. */
    juce::StringArray trackNames (TamberonWorkspace& workspace)
    {
        juce::StringArray names;
        for (int g = 0; g < workspace.getNumberOfGroups(); ++g)
            for (int t = 0; t < workspace.getGroup (g)->getNumberOfTracks(); ++t)
                if (workspace.getGroup (g)->getTrackAtIndex (t)->isLoaded())
                    names.add (juce::File (workspace.getGroup (g)->getTrackAtIndex (t)->getFilename()).getFileName());
        return names;
    }

}

TEST_F (ApplicationQuit, FilesHandedOverBeforeTheWindowExistsArriveAfterTheOwnArguments)
{
    const auto own = ImportTestSupport::writeSource (folder.getChildFile ("own.wav"), 44100, 20000, 1);
    const auto early = ImportTestSupport::writeSource (folder.getChildFile ("early.wav"), 44100, 20000, 1);

    // The window is still being made (its start-up alerts run modal loops) when a later start
    // hands its file over.
    auto app = TestApplication::make (dialogs, false);
    EXPECT_TRUE (app->takeHandOver ({ early.getFullPathName() }));
    TestSupport::dispatchPendingMessages();
    EXPECT_TRUE (app->hasWaitingHandOvers());

    app->openWindow();
    app->getMainWindow()->importPaths ({ own.getFullPathName() });   // the program's own arguments

    auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return trackNames (workspace).size() == 2; })) << trackNames (workspace).joinIntoString (", ");
    EXPECT_EQ (trackNames (workspace), juce::StringArray ({ "own.wav", "early.wav" }));
    EXPECT_FALSE (app->hasWaitingHandOvers());
}

TEST_F (ApplicationQuit, DuringTheSavePromptsALaterStartIsToldToTryAgain)
{
    const auto late = ImportTestSupport::writeSource (folder.getChildFile ("late.wav"), 44100, 20000, 1);

    for (int answer : { cancel, noToAll })
    {
        SCOPED_TRACE (answer == cancel ? "cancelled" : "quit");
        dialogs = ScriptedDialogs();
        auto app = TestApplication::make (dialogs);
        auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();
        openUnsavedGroups (workspace, 2);

        bool takenDuringPrompt = true;
        dialogs.answers = { answer };
        dialogs.whileNextQuestionIsOpen = [&] { takenDuringPrompt = app->takeHandOver ({ late.getFullPathName() }); };
        app->systemRequestedQuit();

        EXPECT_FALSE (takenDuringPrompt);
        EXPECT_FALSE (app->hasWaitingHandOvers());
        EXPECT_EQ (app->ends, answer == cancel ? 0 : 1);

        // Cancelled, the program takes files again; quitting, it takes none (the later start then
        // waits for this process to end and becomes the instance itself).
        EXPECT_EQ (app->takeHandOver ({ late.getFullPathName() }), answer == cancel);
    }
}

TEST_F (ApplicationQuit, AQuitRequestWaitsForHandedOverFilesAndThenAsksAboutThem)
{
    const auto late = ImportTestSupport::writeSource (folder.getChildFile ("late.wav"), 44100, 20000, 1);
    auto app = TestApplication::make (dialogs);
    auto& workspace = app->getMainWindow()->getMainComponent().getWorkspace();

    // Handed over just before SIGTERM: the file is imported first, and the prompt asks about it.
    ASSERT_TRUE (app->takeHandOver ({ late.getFullPathName() }));
    app->systemRequestedQuit();
    EXPECT_TRUE (app->isQuitWaiting());
    EXPECT_EQ (app->ends, 0);

    dialogs.answers = { no };
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return app->ends == 1; }));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_TRUE (dialogs.questions[0].message.contains ("not saved")) << dialogs.questions[0].message;
    EXPECT_EQ (workspace.getNumberOfGroups(), 0);
}
