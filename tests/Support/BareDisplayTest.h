#pragma once

// Tests of what the framework and our window code do on a display without a window manager: there a
// window asked to be shown is shown at once, and a test can play the window manager's part itself.
// Included after the framework's GUI header (with its X declarations, where a test needs them).
#include <gtest/gtest.h>

#include "DesktopStacking.h"
#include "SettingsTestSupport.h"
#include "TestDisplay.h"

class BareDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay)
            GTEST_SKIP() << "no display";

        if (DesktopStacking::hasWindowManager())
            GTEST_SKIP() << "a window manager runs on this display";
    }

    const bool hasDisplay = TestDisplay::prepare();   // before anything opens the display
    SettingsTestSupport::ScopedApplicationLook look;
};
