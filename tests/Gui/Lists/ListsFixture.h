#pragma once

// A real workspace with both lists on it, its dialogs answered by a script, and helpers to fill it
// with groups of tracks and to send the row widgets mouse events.
#include "System/TamberonThreadPool.h"
#include "GroupTestSupport.h"
#include "ScriptedDialogs.h"
#include "TestDisplay.h"

#include "Lists/FileBrowserGroupComponent.h"
#include "Lists/FileBrowserTrackComponent.h"
#include "Lists/TamberonDragDetails.h"
#include "Lists/TamberonListLogic.h"
#include "Lists/TamberonTableGroupCustomComponent.h"
#include "Lists/TamberonTableTrackCustomComponent.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Workspace/TamberonWorkspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ListsTest
{
    /** Records the commands that the lists invoke. */
    struct CommandRecorder : public juce::ApplicationCommandTarget
    {
        juce::Array<int> invoked;

        juce::ApplicationCommandTarget* getNextCommandTarget() override   { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& commands) override   { commands.addArray ({ 16, 17 }); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == 16 ? "New Group" : "Open Group(s)", {}, "File", 0);
        }
        bool perform (const InvocationInfo& info) override
        {
            invoked.add (info.commandID);
            return true;
        }
    };

    /** Runs the message loop until the condition holds (at most half a minute, far above what a loaded
        machine needs). */
    inline bool runUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    }

    /** A mouse event on a component at its centre. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods, int clicks = 1,
                                        bool dragged = false)
    {
        const auto centre = component.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, centre, now, clicks, dragged);
    }

    inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
    inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };

    /** A plain or modified left click: down and up without moving. */
    inline void click (juce::Component& widget, juce::ModifierKeys mods)
    {
        widget.mouseDown (mouseEvent (widget, mods));
        widget.mouseUp (mouseEvent (widget, mods));
    }

    inline juce::String describe (const juce::SparseSet<int>& rows)
    {
        juce::StringArray items;
        for (int i = 0; i < rows.size(); ++i)
            items.add (juce::String (rows[i]));
        return items.joinIntoString (",");
    }

    /** Readies the display before any component of the fixture is made: the window system looks its
        atoms up once, when the first component needs it. */
    struct DisplayFirst
    {
        const bool displayAvailable = TestDisplay::prepare();
    };

    class ListsTestBase : public ::testing::Test, private DisplayFirst
    {
    protected:
        void SetUp() override
        {
            if (! displayAvailable)
                GTEST_SKIP() << "no display";

            TamberonRuntimeProperties::getInstance() = {};
            TamberonTableTrackCustomComponent::getClipboard() = {};
            commands.registerAllCommandsForTarget (&recorder);
            commands.setFirstCommandTarget (&recorder);

            workspace = std::make_unique<TamberonWorkspace> (transport, pool, focus, volume, fine, play, bypass, ab,
                                                             zoom, nullptr, commands, dialogs);
            groupList = std::make_unique<FileBrowserGroupComponent> (*workspace, commands);
            trackList = std::make_unique<FileBrowserTrackComponent> (*workspace, commands);
            trackList->setFileReveal (TamberonFileReveal ([this] (const juce::StringArray& command, TamberonProcessStarter::LateFailure) {
                startedCommands.push_back (command);
                return juce::Result::ok();
            }));
            sourceFolder = GroupTestSupport::makeTempFolder ("sources");
        }

        void TearDown() override
        {
            trackList.reset();
            groupList.reset();
            if (workspace != nullptr)
            {
                // Close the remaining groups without questions.
                while (workspace->getNumberOfGroups() > 0)
                    workspace->removeGroup (workspace->getNumberOfGroups() - 1);
                workspace.reset();
            }
            pool.removeAllJobs (true, 10000);
        }

        /** A new listed group with tracks named name0.wav ... in the sources folder; the tracks whose
            bit is set in processedMask are analysed (and then so is the group). Selected afterwards. */
        Group& addGroup (int numTracks, unsigned processedMask = 0, const juce::String& prefix = "track")
        {
            auto group = workspace->addEmptyGroup (true, false);
            EXPECT_NE (group.get(), nullptr);

            for (int i = 0; i < numTracks; ++i)
            {
                const auto processed = (processedMask & (1u << i)) != 0;
                const auto path = sourceFolder.getChildFile (prefix + juce::String (i) + ".wav").getFullPathName();
                auto* track = GroupTestSupport::importTrack (*group, path, 20000, processed, 100 + i, DrumType::snare);
                EXPECT_NE (track, nullptr);
            }

            if (processedMask != 0)
                group->setGroupHasBeenProcessed (true);

            group->setNeedsFlush (false);
            workspace->selectGroup (workspace->getNumberOfGroups() - 1, false);
            refresh();
            return *group;
        }

        void refresh()
        {
            groupList->refreshAll();
            trackList->refreshAll();
        }

        TamberonTableTrackCustomComponent& trackRow (int row)
        {
            auto* widget = dynamic_cast<TamberonTableTrackCustomComponent*> (trackList->getTable().getCellComponent (1, row));
            if (widget == nullptr)
                throw std::runtime_error ("no track row widget");
            return *widget;
        }

        TamberonTableGroupCustomComponent& groupRow (int row)
        {
            auto* widget = dynamic_cast<TamberonTableGroupCustomComponent*> (groupList->getTable().getCellComponent (1, row));
            if (widget == nullptr)
                throw std::runtime_error ("no group row widget");
            return *widget;
        }

        /** The track indices in row order of the selected group. */
        juce::String rowOrder()
        {
            auto group = workspace->getSelectedGroup();
            juce::StringArray items;
            for (int row = 0; row < group->getNumberOfViewableTracks(); ++row)
                items.add (juce::String (group->getTrackIndexFromFileBrowserIndex (row)));
            return items.joinIntoString (",");
        }

        juce::AudioTransportSource transport;
        TamberonThreadPool pool { 1 };
        juce::Slider focus, volume, fine, zoom;
        juce::TextButton play;
        juce::ImageButton bypass;
        juce::ToggleButton ab;
        CommandRecorder recorder;
        juce::ApplicationCommandManager commands;
        ScriptedDialogs dialogs;
        std::unique_ptr<TamberonWorkspace> workspace;
        std::unique_ptr<FileBrowserGroupComponent> groupList;
        std::unique_ptr<FileBrowserTrackComponent> trackList;
        std::vector<juce::StringArray> startedCommands;
        juce::File sourceFolder;
    };
}
