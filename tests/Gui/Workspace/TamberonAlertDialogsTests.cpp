// The real dialogs: the close prompts as the user sees them, answered with keys (skipped without a display).
#include <gtest/gtest.h>

#include "System/TamberonThreadPool.h"
#include "Workspace/TamberonAlertDialogs.h"
#include "WorkspaceFixture.h"

using namespace WorkspaceFixture;

namespace
{
    // The folder for the group files comes from WorkspaceFixture::Test.
    class AlertDialogs : public WorkspaceFixture::Test {};

    /** Presses a key in every alert that comes up (only those titled onlyTitled, when given: a job's
        progress window is an alert too), after saving a picture of the first one. */
    struct KeyPresser : private juce::Timer
    {
        KeyPresser (juce::KeyPress keyToPress, juce::String screenshotName, juce::String onlyTitled = {})
            : key (keyToPress), screenshot (std::move (screenshotName)), title (std::move (onlyTitled))
        {
            // Timer callbacks arrive on the message thread, which keeps dispatching while a modal
            // alert runs, so polling every 20 ms lets the presser answer an alert raised inside
            // the call under test.
            startTimer (20);
        }

        ~KeyPresser() override   { stopTimer(); }

        void timerCallback() override
        {
            // Only the currently modal component is looked at, and only if it is an AlertWindow.
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            // An answered alert stays up until its button's click message is handled; the timer may
            // fire again before that, and must not count or answer it twice.
            if (alert == nullptr || ! alert->isShowing() || alert == answered.getComponent()
                || (title.isNotEmpty() && alert->getName() != title))
                return;

            // SafePointer becomes null once the alert is deleted, so this only marks the alert
            // that is still up as already answered.
            answered = alert;

            if (screenshot.isNotEmpty())
            {
                auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
                folder.createDirectory();
                auto file = folder.getChildFile (screenshot + ".png");
                // The old picture is deleted first because juce::FileOutputStream writes at the
                // end of an existing file rather than replacing it.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (alert->createComponentSnapshot (alert->getLocalBounds()), out);
                // Clearing the name means only the first alert answered is pictured.
                screenshot.clear();
            }

            // The titles are recorded so a test can check how many alerts came up and which ones.
            titles.add (alert->getName());
            // The key goes straight to the alert's keyPressed, so the buttons' own key bindings
            // decide which one is clicked.
            static_cast<juce::Component*> (alert)->keyPressed (key);   // as the key reaches the alert
        }

        juce::KeyPress key;
        juce::String screenshot, title;
        juce::StringArray titles;
        juce::Component::SafePointer<juce::AlertWindow> answered;
    };

    // A workspace built on the real TamberonAlertDialogs and a one-thread pool; every member it is
    // handed is declared before it, so each exists when it is constructed and outlives it.
    struct RealRig
    {
        RealRig()
            : workspace (transport, pool, focus, volume, fine, play, bypass, ab, zoom, nullptr, commands, dialogs)
        {
        }

        TamberonAlertDialogs dialogs;
        juce::AudioTransportSource transport;
        TamberonThreadPool pool { 1 };
        juce::Slider focus, volume, fine, zoom;
        juce::TextButton play;
        juce::ToggleButton bypass, ab;
        juce::ApplicationCommandManager commands;
        TamberonWorkspace workspace;
    };
}

TEST_F (AlertDialogs, EscapeInTheQuitPromptCancelsAndKeepsEveryGroup)
{
    SKIP_WITHOUT_DISPLAY();
    RealRig rig;

    for (int i = 0; i < 3; ++i)
    {
        auto file = folder.getChildFile ("t" + juce::String (i) + ".tbg");
        ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }, "Take " + juce::String (i)));
        auto group = rig.workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        // Changing track 0 from kick to snare leaves each group with unsaved work, so closing it
        // prompts.
        group->setDrumTypeForTrack (0, DrumType::snare);
    }

    bool closedAll = true;
    {
        KeyPresser escape (juce::KeyPress (juce::KeyPress::escapeKey), "close-prompt-several-groups");
        // Closing several changed groups raises a single Warning, not one per group; Escape
        // cancels, so false comes back and all three stay.
        closedAll = rig.workspace.removeAllGroups();
        EXPECT_EQ (escape.titles, juce::StringArray ({ "Warning" }));
    }

    EXPECT_FALSE (closedAll);
    EXPECT_EQ (rig.workspace.getNumberOfGroups(), 3);

    // Then the groups are left without prompts, for the workspace's end.
    for (int i = 3; --i >= 0;)
        rig.workspace.removeGroup (i);
}

TEST_F (AlertDialogs, TheOneGroupPromptTakesItsKeys)
{
    SKIP_WITHOUT_DISPLAY();

    // closed says whether the group should be gone, and result what checkAndremoveGroup returns:
    // Escape keeps the group and returns false, while 'n' closes it without saving; the file's
    // bytes stay the same either way.
    struct Case { juce::KeyPress key; bool closed, result; const char* screenshot; };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), false, false, "close-prompt-one-group" },
        { juce::KeyPress ('n'), true, true, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        RealRig rig;
        auto file = folder.getChildFile ("one.tbg");
        ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }, "Take"));
        const auto before = GroupTestSupport::readBytes (file);
        auto group = rig.workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        group->setDrumTypeForTrack (0, DrumType::snare);

        KeyPresser presser (c.key, c.screenshot);
        EXPECT_EQ (rig.workspace.checkAndremoveGroup (0, false), c.result);
        EXPECT_EQ (rig.workspace.getNumberOfGroups(), c.closed ? 0 : 1);
        EXPECT_EQ (GroupTestSupport::readBytes (file), before);

        // A group that stayed open is removed without a prompt before the rig goes.
        if (! c.closed)
            rig.workspace.removeGroup (0);
    }
}

TEST_F (AlertDialogs, AFailedSaveSaysWhatFailedAndThatTheFileWasKept)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case { const char* name; bool fileMissing; const char* screenshot; };
    const Case cases[] = {
        { "a full disk", false, "save-failed-disk-full" },
        { "a file that is gone", true, "save-failed-file-missing" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RealRig rig;
        auto file = folder.getChildFile ("Drums for the second verse.tbg");
        ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare } }, "Second verse"));
        auto group = rig.workspace.addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        // markUnsaved gives the group changes to save, and before holds the file's bytes as they
        // are on disk.
        markUnsaved (*group);
        const auto before = GroupTestSupport::readBytes (file);

        if (c.fileMissing)
        {
            // With the file moved away, the in-place save finds no file to write to.
            ASSERT_TRUE (file.moveFileTo (file.getSiblingFile ("moved away.tbg")));
        }

        // Return is pressed only in alerts titled Warning, so the save's own progress window,
        // which is an alert too, is left alone.
        KeyPresser presser (juce::KeyPress (juce::KeyPress::returnKey), c.screenshot, "Warning");
        auto outcome = TamberonWorkspace::SaveOutcome::saved;

        if (c.fileMissing)
        {
            outcome = rig.workspace.saveGroupInPlace (group);
        }
        else
        {
            // The file may grow only to one byte past the end of the group's blocks, so the save's
            // write fails; the file must then still hold its old bytes.
            withFileSizeLimit (blocksEndOf (*group) + 1, [&] { outcome = rig.workspace.saveGroupInPlace (group); });
        }

        EXPECT_EQ (outcome, TamberonWorkspace::SaveOutcome::failed);
        EXPECT_EQ (presser.titles, juce::StringArray ({ "Warning" }));
        ASSERT_NE (group, nullptr);
        // After the failed save the group still needs a flush, so its changes are kept as unsaved.
        EXPECT_TRUE (group->needsFlush());

        if (! c.fileMissing)
        {
            EXPECT_EQ (GroupTestSupport::readBytes (file), before);
        }

        rig.workspace.removeGroup (0);
    }
}
