// Ending the application: the Quit command, the window's close button and a quit request from the
// system (a signal, the session ending) all close the groups through the same save prompts, and a
// cancel in any of them keeps the application running with the groups the user kept.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonApplication.h"
#include "Shell/TamberonCommandTable.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::fakeAudio;

    /** The application with a window of scripted dialogs and fake audio, counting the ends of its run
        instead of stopping the test's message loop. */
    class TestApplication : public TamberonApplication
    {
    public:
        explicit TestApplication (ScriptedDialogs& dialogs)
        {
            openMainWindow (fakeAudio (dialogs));
        }

        /** Makes the application object the framework's one instance while it exists. */
        static std::unique_ptr<TestApplication> make (ScriptedDialogs& dialogs)
        {
            const juce::ScopedValueSetter<juce::JUCEApplicationBase::CreateInstanceFunction>
                standalone (juce::JUCEApplicationBase::createInstance, [] () -> juce::JUCEApplicationBase* { return nullptr; });
            return std::make_unique<TestApplication> (dialogs);
        }

        int ends = 0;

    private:
        void endRun() override   { ++ends; }
    };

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
        { { no, cancel }, 2, 2, false },          // the group answered "No" is closed, the others stay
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

            // The groups kept are the ones not yet asked about, still unsaved.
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
