// The command layer's handlers reached through the main component in a real window: every command
// that asks for files, saves, exports, opens documents or shows About, and the footer's buttons.
#include "Shell/MainAppWindow.h"
#include "Shell/TamberonMainComponent.h"
#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "ResourceFixture.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace
{
    using ShellTestSupport::fakeAudio;
    using ShellTestSupport::seedSettings;
    using namespace TamberonCommandIDs;

    class MainComponentCommands : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";

            seedSettings();
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = TestSupport::makeTempFolder (juce::String ("MainComponentCommands-") + info->name());
        }

        juce::Button& button (TamberonMainComponent& content, const juce::String& id)
        {
            juce::Component* found = content.findChildWithID (id);

            for (auto* child : content.getChildren())
                if (found == nullptr)
                    found = child->findChildWithID (id);

            auto* b = dynamic_cast<juce::Button*> (found);
            EXPECT_NE (b, nullptr) << id;
            return b != nullptr ? *b : missing;
        }

        ScriptedDialogs dialogs;
        juce::File folder;
        juce::TextButton missing;
    };

    struct RecordingStarter
    {
        std::vector<juce::StringArray> commands;

        TamberonCommandHandlers::Starter get()
        {
            return [this] (const juce::StringArray& command) { commands.push_back (command); return true; };
        }
    };
}

TEST_F (MainComponentCommands, EachCommandReachesItsHandler)
{
    ResourceFixture resources;
    for (auto path : { "./Resources/tamberonQuickStartGuide.pdf", "./Resources/tamberonManual.pdf" })
    {
        GetResourceFile (path).getParentDirectory().createDirectory();
        ASSERT_TRUE (GetResourceFile (path).replaceWithText ("%PDF"));
    }

    struct Case
    {
        juce::CommandID id;
        juce::String chooser;    // the chooser it opens (empty: none)
        juce::String alert;      // the alert it shows (empty: none)
        juce::String started;    // the end of xdg-open's argument (empty: nothing started)
    };

    const std::vector<Case> cases {
        { openGroups,      "Choose a file to open...",   {}, {} },
        { importTracks,    "Select files to import...",  {}, {} },
        { importFolders,   "Select folders to import...", {}, {} },
        { importFromTBG,   "Select files to import...",  {}, {} },
        { saveGroup,       {}, {}, {} },                                   // no group: nothing to save
        { saveGroupAs,     {}, {}, {} },
        { exportTrack,     {}, "There are no groups to export.", {} },
        { exportGroup,     {}, "There are no groups to export.", {} },
        { exportAllGroups, {}, {}, {} },
        { quickStartGuide, {}, {}, "tamberonQuickStartGuide.pdf" },
        { documentation,   {}, {}, "tamberonManual.pdf" },
        { onlineHelp,      {}, {}, "tamberonHelp.html#contact" },
        { about,           {}, "\n Version: 2.1.0 (rev. " + TamberonCommandHandlers::getRevision() + ")", {} },
    };

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    RecordingStarter starter;
    content.getCommandHandlers().setStarter (starter.get());

    for (auto& c : cases)
    {
        dialogs.chooserTitles.clear();
        dialogs.questions.clear();
        starter.commands.clear();

        EXPECT_TRUE (content.getCommandManager().invokeDirectly (c.id, false)) << c.id;

        EXPECT_EQ (dialogs.chooserTitles, c.chooser.isEmpty() ? juce::StringArray() : juce::StringArray (c.chooser)) << c.id;
        ASSERT_EQ (dialogs.questions.size(), c.alert.isEmpty() ? 0u : 1u) << c.id;
        if (c.alert.isNotEmpty())
        {
            EXPECT_TRUE (dialogs.questions[0].message.startsWith (c.alert)) << c.id << ": " << dialogs.questions[0].message;
        }
        ASSERT_EQ (starter.commands.size(), c.started.isEmpty() ? 0u : 1u) << c.id;
        if (c.started.isNotEmpty())
        {
            EXPECT_EQ (starter.commands[0].size(), 2) << c.id;
            EXPECT_EQ (starter.commands[0][0], "xdg-open") << c.id;
            EXPECT_TRUE (starter.commands[0][1].endsWith (c.started)) << c.id << ": " << starter.commands[0][1];
        }
    }

    EXPECT_FALSE (content.getCommandManager().invokeDirectly (12345, false));
}

TEST_F (MainComponentCommands, TheFooterButtonsOpenTheHelpPageAndTheExportButtonExports)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    RecordingStarter starter;
    content.getCommandHandlers().setStarter (starter.get());

    content.buttonClicked (&button (content, "siteButton"));
    content.buttonClicked (&button (content, "storeButton"));
    ASSERT_EQ (starter.commands.size(), 2u);
    EXPECT_TRUE (starter.commands[0][1].endsWith ("tamberonHelp.html#contact")) << starter.commands[0][1];
    EXPECT_TRUE (starter.commands[1][1].endsWith ("tamberonHelp.html#product")) << starter.commands[1][1];

    content.buttonClicked (&button (content, "exportButton"));
    ASSERT_EQ (dialogs.questions.size(), 1u);
    EXPECT_EQ (dialogs.questions[0].message, "There are no groups to export.");
}

TEST_F (MainComponentCommands, ImportFromAGroupFileCopiesThePickedTracksAfterTheDialog)
{
    const auto file = folder.getChildFile ("drums.tbg");
    ASSERT_TRUE (WorkspaceFixture::writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::other } }));

    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    content.getCommandHandlers().setTrackPicker ([] (juce::WeakReference<Group>, juce::Array<bool>& selection)
    {
        selection = { false, true, true };
        return 1;
    });

    dialogs.filesToOpen = { { file } };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (importFromTBG, false));

    auto& workspace = content.getWorkspace();
    ASSERT_EQ (workspace.getNumberOfGroups(), 1);
    EXPECT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 0);   // copied on a later turn of the loop

    TestSupport::dispatchPendingMessages();
    EXPECT_EQ (workspace.getGroup (0)->getNumberOfTracks(), 2);
}

TEST_F (MainComponentCommands, SaveFromTheMenuAsksForANameOnceAndThenSavesInPlace)
{
    MainAppWindow window (fakeAudio (dialogs));
    auto& content = window.getMainComponent();
    auto& workspace = content.getWorkspace();
    auto group = workspace.addEmptyGroup (true, true);
    ASSERT_NE (group, nullptr);
    GroupTestSupport::importTrack (*group, "/rec/Kick.wav", 20000, false, 7, DrumType::kick);

    const auto target = folder.getChildFile ("take.tbg");
    dialogs.filesToSave = { target };
    EXPECT_TRUE (content.getCommandManager().invokeDirectly (saveGroup, false));
    EXPECT_EQ (juce::File (group->getFilename()), target);

    EXPECT_TRUE (content.getCommandManager().invokeDirectly (saveGroup, false));
    EXPECT_EQ (dialogs.chooserTitles.size(), 1);
    EXPECT_TRUE (content.internalSaveSelectedProject());
}
