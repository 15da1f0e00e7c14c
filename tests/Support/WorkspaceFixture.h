#pragma once

// A workspace with everything it is constructed from (transport, pool, knobs, buttons, command manager)
// and scripted dialogs, plus group files written for the tests.
#include "System/TamberonThreadPool.h"
#include "FileSizeLimit.h"
#include "GroupTestSupport.h"
#include "ImportTestSupport.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "TestDisplay.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Drums/TamberonDictionary.h"
#include "Workspace/TamberonSettingsFile.h"
#include "Workspace/TamberonWorkspace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>


#define SKIP_WITHOUT_DISPLAY() \
    if (! hasDisplay) GTEST_SKIP() << "no display"

namespace WorkspaceFixture
{
    /** Counts the change messages a broadcaster delivers. */
    struct ChangeCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    /** Scripted dialogs that can also press Escape: an answer of escapeKey gives the code of the button
        that the Escape key presses (0, as the alert window gives, when no button has it). */
    struct Dialogs : public ScriptedDialogs
    {
        static constexpr int escapeKey = -1000;

        int ask (const juce::String& title, const juce::String& message,
                 const std::vector<TamberonAlertButton>& buttons) override
        {
            if (answers.empty() || answers.front() != escapeKey)
                return ScriptedDialogs::ask (title, message, buttons);

            answers.front() = 0;
            ScriptedDialogs::ask (title, message, buttons);

            for (auto& b : buttons)
                if (b.key1 == juce::KeyPress (juce::KeyPress::escapeKey) || b.key2 == juce::KeyPress (juce::KeyPress::escapeKey))
                    return b.code;

            return 0;
        }
    };

    /** Everything a workspace is made from. The settings start from whatever file the test left in
        the settings folder (none, unless the test wrote one). */
    struct Rig
    {
        Rig()
        {
            make();
        }

        ~Rig()
        {
            workspace.reset();
            pool.removeAllJobs (true, 10000);
        }

        void make()
        {
            workspace = std::make_unique<TamberonWorkspace> (transport, pool, focus, volume, fine, play, bypass, ab, zoom,
                                                             &viewer, commands, dialogs);
            workspace->addChangeListener (&changes);
        }

        /** Destroys and rebuilds the workspace (as a restart of the application would). */
        void restart()
        {
            workspace.reset();
            make();
        }

        /** Delivers the pending change messages of the workspace; the number delivered since the last call. */
        int flushChanges()
        {
            workspace->dispatchPendingMessages();
            const int n = changes.count;
            changes.count = 0;
            return n;
        }

        TamberonWorkspace& operator*()     { return *workspace; }
        TamberonWorkspace* operator->()    { return workspace.get(); }

        juce::AudioTransportSource transport;
        TamberonThreadPool pool { 1 };
        juce::Slider focus, volume, fine, zoom;
        juce::TextButton play;
        juce::ToggleButton bypass, ab;
        juce::ApplicationCommandManager commands;
        ChangeCounter viewer, changes;
        Dialogs dialogs;
        std::unique_ptr<TamberonWorkspace> workspace;
    };

    /** Starts each test with no settings file, an empty warning registry and default folder settings. */
    inline void resetSettings()
    {
        TamberonSettingsFile::getFile().getParentDirectory().deleteRecursively();
        TamberonMessageBox::clearMessages();
        TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties();
        TamberonDictionary::getInstance().resetAbbreviations();
    }

    /** Base of the workspace tests: no settings file, a fresh folder per test, and the display prepared
        before anything opens it (the workers' progress windows need one; tests that run workers skip
        without it: SKIP_WITHOUT_DISPLAY). */
    class Test : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            hasDisplay = TestDisplay::prepare();
            resetSettings();
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            folder = TestSupport::makeTempFolder (juce::String (info->test_suite_name()) + "-" + info->name());
        }

        bool hasDisplay = false;
        juce::File folder;
    };

    /** The settings file as it is on disk now. */
    inline std::unique_ptr<juce::PropertiesFile> settingsOnDisk()
    {
        return std::make_unique<juce::PropertiesFile> (TamberonSettingsFile::getFile(), TamberonSettingsFile::getOptions());
    }

    /** A track to put in a group file. */
    struct TrackSpec
    {
        DrumType type = DrumType::other;
        juce::int64 length = 20000;
        bool deleted = false;
        bool processed = false;
        juce::String source = {};   // default: "/rec/<n>.wav"
        double rate = 44100.0;
    };

    /** Writes a group file at file holding the tracks (blocks, overviews and tail), described as
        description. */
    inline bool writeGroupFile (const juce::File& file, const std::vector<TrackSpec>& tracks,
                                const juce::String& description = "Take")
    {
        GroupTestSupport::Environment env;
        auto group = env.newGroup();
        int n = 0;

        for (auto& spec : tracks)
        {
            ++n;
            const auto source = spec.source.isNotEmpty() ? spec.source : "/rec/" + juce::String (n) + ".wav";
            auto* track = GroupTestSupport::importTrack (*group, source, spec.length, spec.processed, 100 + n, spec.type);

            if (track == nullptr || ! track->isLoaded())
                return false;
        }

        for (int i = 0; i < (int) tracks.size(); ++i)
        {
            group->getTrackAtIndex (i)->setDeleted (tracks[(size_t) i].deleted);
            group->getTrackAtIndex (i)->header.sampleRate = tracks[(size_t) i].rate;
        }

        group->setDescription (description);
        group->setGroupHasBeenProcessed (false);

        if (! group->writeHeader (group->getFilename()))
            return false;

        file.getParentDirectory().createDirectory();
        return juce::File (group->getFilename()).copyFileTo (file);
    }

    /** A group file with one small "other" track. */
    inline juce::File makeGroupFile (const juce::File& folder, const juce::String& name, juce::int64 length = 20000)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeGroupFile (file, { { DrumType::other, length } }, name));
        return file;
    }

    //==============================================================================
    // Looking at group files and making their writes fail

    /** The bytes of a file. */
    using ImportTestSupport::contentsOf;

    /** The block bytes of record k of a group file. */
    inline juce::MemoryBlock blockOf (const juce::File& file, int record)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        EXPECT_TRUE (reader.isHeaderOK());
        if (! reader.isHeaderOK() || record >= reader.getNumRecords())
            return {};

        const auto& header = reader.getRecord (record);
        juce::MemoryBlock block ((size_t) header.getBlockSize());
        juce::FileInputStream in (file);
        in.setPosition (header.dataOffset);
        in.read (block.getData(), (int) block.getSize());
        return block;
    }

    /** Marks the group unsaved by changing the drum type of its first track. */
    inline void markUnsaved (Group& group)
    {
        group.setDrumTypeForTrack (0, group.getDrumTypeForTrack (0) == DrumType::kick ? DrumType::snare : DrumType::kick);
        ASSERT_TRUE (group.needsFlush());
    }

    /** Where a file-size limit must not hurt a tail rewrite: one byte past the end of the blocks,
        inside the new tail, and one byte short of its end (newEnd). */
    inline std::vector<std::pair<const char*, juce::int64>> tailLimits (juce::int64 blocksEnd, juce::int64 newEnd)
    {
        return { { "limit one byte past the blocks", blocksEnd + 1 },
                 { "limit inside the new tail", (blocksEnd + newEnd) / 2 },
                 { "limit one byte short of the new end", newEnd - 1 } };
    }

    /** Where the blocks of a group's file end. */
    inline juce::int64 blocksEndOf (const Group& group)
    {
        return group.getTrackFilePointer (group.getNumberOfTracks() - 1, true);
    }

    using TestSupport::setFileSizeLimit;
    using TestSupport::clearFileSizeLimit;
    using TestSupport::withFileSizeLimit;
}
