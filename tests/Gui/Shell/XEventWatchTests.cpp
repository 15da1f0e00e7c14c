// Input that Xlib has already read off the connection while the program waited for a reply still
// reaches the window: on an X server of the test's own, a real key press is made to land in Xlib's
// queue (a sync right after it) instead of on the socket the framework watches.
#include "Shell/TamberonXEventWatch.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "DesktopStacking.h"
#include "OwnDisplay.h"
#include "RealKeys.h"
#include "TestDisplay.h"
#include "TestDisplay.h"
#include "XEventQueueProbe.h"

#include <gtest/gtest.h>

namespace
{
    struct KeyCatcher : juce::Component
    {
        KeyCatcher()
        {
            setWantsKeyboardFocus (true);
            setSize (300, 200);
        }

        bool keyPressed (const juce::KeyPress& key) override
        {
            keys << key.getTextCharacter();
            return true;
        }

        juce::String keys;
    };
}

TEST (OnOwnDisplayXEvents, AKeyThatXlibReadWhileWaitingForAReplyReachesTheWindow)
{
    if (! OwnDisplay::isChild() || ! TestDisplay::prepare())
        GTEST_SKIP() << "runs on a display of its own";

    const TamberonXEventWatch watch;
    KeyCatcher catcher;
    catcher.addToDesktop (0);
    catcher.setVisible (true);
    catcher.toFront (true);

    ASSERT_TRUE (RealKeys::runUntil ([&]
    {
        catcher.grabKeyboardFocus();
        return catcher.hasKeyboardFocus (false)
               && DesktopStacking::hasInputFocus (TamberonDesktopWindows::getWindow (catcher));
    })) << "the window never had the keys";

    // The window's first events handled and painted, so that nothing more comes by itself (a paint's
    // completion would wake the loop as well).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    // The key goes to the server and back to this connection while no loop runs here; the sync then
    // takes it off the socket into Xlib's queue, where the loop's wait on the socket never sees it.
    ASSERT_TRUE (RealKeys::xdotool ({ "key", "x" }));
    ASSERT_GT (XEventQueueProbe::syncAndCountQueuedEvents(), 0) << "the key did not wait in Xlib's queue";

    EXPECT_TRUE (RealKeys::runUntil ([&] { return catcher.keys.contains ("x"); }))
        << "the key that Xlib read aside never reached the window";
}

TEST (XEventWatch, AKeyThatXlibReadWhileWaitingForAReplyReachesTheWindow)
{
    OwnDisplay::runInnerTest ("OnOwnDisplayXEvents.AKeyThatXlibReadWhileWaitingForAReplyReachesTheWindow");
}
