#pragma once

// The base of the tests that play through the main window: a returning user's settings, a folder of
// the test's own holding an analysed group file (take.tbg: a processed snare and an unprocessed room
// track), scripted dialogs, and the volume at 1 before and after.
#include "CommandsTestSupport.h"
#include "ShellTestSupport.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

class PlaybackWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TestDisplay::prepare())
            GTEST_SKIP() << "no display";

        ShellTestSupport::seedSettings();
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = TestSupport::makeTempFolder (juce::String (info->test_suite_name()) + "-" + info->name());
        file = folder.getChildFile ("take.tbg");
        ASSERT_TRUE (CommandsTestSupport::writeAnalysedGroupFile (file, folder.getChildFile ("rec")));
        Group::setVolume (1.0f);
    }

    void TearDown() override
    {
        Group::setVolume (1.0f);
    }

    ScriptedDialogs dialogs;
    juce::File folder, file;
};
