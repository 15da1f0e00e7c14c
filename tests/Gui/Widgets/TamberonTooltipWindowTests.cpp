// The tooltip window's timing and placement, stepped by hand with an injected clock, mouse and
// component under the mouse (no real mouse or timer involved).
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Widgets/TamberonTooltipWindow.h"
#include "Screenshots.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace
{
    struct FakeEnvironment : public TamberonTooltipWindow::Environment
    {
        juce::uint32 time = 100000;
        juce::Component* under = nullptr;
        juce::Point<float> mouse { 50.0f, 50.0f };
        int clicks = 0, wheelMoves = 0;
        bool foreground = true, buttonDown = false;

        juce::uint32 now() override                   { return time; }
        juce::Component* componentUnderMouse() override { return under; }
        juce::Point<float> mousePosition() override     { return mouse; }
        int clickCount() override                       { return clicks; }
        int wheelMoveCount() override                   { return wheelMoves; }
        bool isForeground() override                    { return foreground; }
        bool isMouseButtonDown() override               { return buttonDown; }
        bool canHover() override                        { return true; }
    };

    struct Row : public juce::Component, public juce::TooltipClient
    {
        explicit Row (juce::String t) : tip (std::move (t)) {}
        juce::String getTooltip() override   { return tip; }
        juce::String tip;
    };

    class TooltipWindow : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TestDisplay::prepare(); // fonts reach the desktop, which opens the display when there is one
            parent.setLookAndFeel (&laf);
            parent.setSize (800, 400);
            parent.addAndMakeVisible (kick);
            parent.addAndMakeVisible (snare);
            parent.addAndMakeVisible (plain);
            kick.setBounds (0, 100, 285, 42);
            snare.setBounds (0, 142, 285, 42);
            plain.setBounds (400, 100, 200, 42);

            auto env = std::make_unique<FakeEnvironment>();
            fake = env.get();
            window = std::make_unique<TamberonTooltipWindow> (&parent, 1000, std::move (env));
        }

        void TearDown() override
        {
            window.reset();
            parent.setLookAndFeel (nullptr);
        }

        /** Steps every 123 ms for up to ms milliseconds; the time from the start at which a tip first
            showed, or -1. */
        int stepUntilShown (int ms)
        {
            const auto start = fake->time;
            for (juce::uint32 t = 0; t <= (juce::uint32) ms; t += 123)
            {
                fake->time = start + t;
                window->step();
                if (window->isVisible())
                    return (int) t;
            }
            return -1;
        }

        void advance (int ms)
        {
            fake->time += (juce::uint32) ms;
            window->step();
        }

        TamberonLookAndFeel laf;
        juce::Component parent;
        Row kick { "Kick In.wav" }, snare { "Snare Top.wav" };
        Row plain { "" };
        FakeEnvironment* fake = nullptr;
        std::unique_ptr<TamberonTooltipWindow> window;
    };
}

TEST_F (TooltipWindow, AppearsAfterTheMouseRestsForTheDelay)
{
    fake->under = &kick;
    const int shownAfter = stepUntilShown (3000);
    EXPECT_GT (shownAfter, 1000);
    EXPECT_LE (shownAfter, 1123);
    EXPECT_EQ (window->getTipShowing(), "Kick In.wav");
}

TEST_F (TooltipWindow, IsCentredUnderItsComponent)
{
    fake->under = &kick;
    ASSERT_GE (stepUntilShown (3000), 0);

    int w = 0, h = 0;
    laf.getTooltipSize ("Kick In.wav", w, h);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (285 / 2 - w / 2, kick.getBottom(), w, h));
    EXPECT_EQ (window->getParentComponent(), &parent);
}

TEST_F (TooltipWindow, AMoveOfMoreThanTwelvePixelsRestartsTheWait)
{
    fake->under = &kick;
    advance (0);
    advance (600);
    fake->mouse += juce::Point<float> (13.0f, 0.0f); // still over the same row
    advance (123);
    const auto movedAt = fake->time;
    const int shownAfter = stepUntilShown (3000);
    ASSERT_GE (shownAfter, 0);
    EXPECT_GT (fake->time - movedAt, 1000u);
}

TEST_F (TooltipWindow, SmallMovesDoNotRestartTheWait)
{
    fake->under = &kick;
    advance (0);
    const auto restAt = fake->time;
    for (int i = 0; i < 5; ++i)
    {
        fake->mouse += juce::Point<float> (0.0f, 2.0f);
        advance (123);
    }
    ASSERT_GE (stepUntilShown (3000), 0);
    EXPECT_LE (fake->time - restAt, 1123u);
}

TEST_F (TooltipWindow, FollowsFromRowToRowAndReshowsQuicklyAfterHiding)
{
    fake->under = &kick;
    ASSERT_GE (stepUntilShown (3000), 0);

    // another row with a tip: shown at once, under that row
    fake->under = &snare;
    advance (123);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getTipShowing(), "Snare Top.wav");
    EXPECT_EQ (window->getY(), snare.getBottom());

    // a place without a tip hides it; back on a row within 500 ms shows that row's tip at once
    fake->under = &plain;
    advance (123);
    EXPECT_FALSE (window->isVisible());
    fake->under = &kick;
    advance (123);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getTipShowing(), "Kick In.wav");

    // after more than 500 ms away the full delay applies again
    fake->under = &plain;
    advance (123);
    advance (600);
    fake->under = &snare;
    advance (123);
    EXPECT_FALSE (window->isVisible());
    EXPECT_GT (stepUntilShown (3000), 900);
}

TEST_F (TooltipWindow, AClickOrAWheelMoveHidesTheTipUntilTheMouseRestsAgain)
{
    for (int which = 0; which < 2; ++which)
    {
        SCOPED_TRACE (which == 0 ? "click" : "wheel");
        fake->under = &kick;
        ASSERT_GE (stepUntilShown (3000), 0);

        (which == 0 ? fake->clicks : fake->wheelMoves)++;
        advance (123);
        EXPECT_FALSE (window->isVisible());
        EXPECT_TRUE (window->getTipShowing().isEmpty());

        const int back = stepUntilShown (3000);
        EXPECT_GT (back, 1000 - 123);
        EXPECT_EQ (window->getTipShowing(), "Kick In.wav");
        fake->under = &plain;
        advance (123);
        advance (1000);
    }
}

TEST_F (TooltipWindow, NoTipWhileAButtonIsHeldOrTheApplicationIsBehind)
{
    fake->under = &kick;
    fake->buttonDown = true;
    EXPECT_EQ (stepUntilShown (2500), -1);

    fake->buttonDown = false;
    fake->foreground = false;
    EXPECT_EQ (stepUntilShown (2500), -1);

    fake->foreground = true;
    EXPECT_GE (stepUntilShown (2500), 0);
}

TEST_F (TooltipWindow, MovingIntoTheTipHidesIt)
{
    fake->under = &kick;
    ASSERT_GE (stepUntilShown (3000), 0);
    window->mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, window.get(), window.get(), juce::Time(), {}, juce::Time(), 0, false));
    EXPECT_FALSE (window->isVisible());
}

TEST_F (TooltipWindow, ATipOverTheNextRowLetsAClickReachThatRowAndHidesWhenTheMouseReachesIt)
{
    fake->under = &kick;
    ASSERT_GE (stepUntilShown (3000), 0);
    const auto tipArea = window->getBounds();
    ASSERT_TRUE (tipArea.intersects (snare.getBounds())) << "the kick's tip lies over the snare's row";

    // A press where the tip covers the snare's row finds the row, not the tip.
    parent.setVisible (true);
    const auto covered = tipArea.getIntersection (snare.getBounds()).getCentre();
    EXPECT_EQ (parent.getComponentAt (covered), &snare);

    // The mouse reaching the tip hides it.
    fake->mouse = parent.localPointToGlobal (covered).toFloat();
    advance (123);
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (window->getTipShowing().isEmpty());
}

TEST (TooltipWindowOnTheDesktop, ShowsInFrontOfTheDialogItsRowIsInAndStaysOnTheScreen)
{
    if (! TestDisplay::prepare())
        GTEST_SKIP() << "no display";

    TamberonLookAndFeel laf;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // A dialog window of its own (as the track picker is) with a row near the screen's right edge.
    juce::Component dialog;
    dialog.setLookAndFeel (&laf);
    dialog.setBounds (screen.getRight() - 300, screen.getY() + 100, 285, 200);
    Row row ("/home/someone/recordings/2024-05-11 session with a long name/Overhead Left Condenser.wav");
    dialog.addAndMakeVisible (row);
    row.setBounds (0, 42, 285, 42);
    dialog.addToDesktop (0);
    dialog.setVisible (true);

    auto env = std::make_unique<FakeEnvironment>();
    auto* fake = env.get();
    TamberonTooltipWindow window (nullptr, 1000, std::move (env));
    window.setLookAndFeel (&laf);

    fake->under = &row;
    for (juce::uint32 t = 0; t <= 2000 && ! window.isVisible(); t += 123)
    {
        fake->time += 123;
        window.step();
    }

    ASSERT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getParentComponent(), nullptr);
    EXPECT_TRUE (window.isAlwaysOnTop());

    // Wider than the row and near the edge: moved in, just below the row, all of it on the screen.
    int w = 0, h = 0;
    laf.getTooltipSize (row.tip, w, h);
    const auto bounds = window.getScreenBounds();
    EXPECT_EQ (bounds.getWidth(), w);
    EXPECT_EQ (bounds.getY(), row.getScreenBounds().getBottom());
    EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
    EXPECT_LT (bounds.getX(), row.getScreenX() + row.getWidth() / 2 - w / 2);

    // Under a row with room on both sides it is centred under it.
    dialog.setTopLeftPosition (screen.getCentreX() - 142, screen.getY() + 100);
    Row shortRow ("/rec/Kick.wav");
    dialog.addAndMakeVisible (shortRow);
    shortRow.setBounds (0, 84, 285, 42);
    fake->under = &shortRow;
    window.step();
    laf.getTooltipSize (shortRow.tip, w, h);
    EXPECT_EQ (window.getScreenBounds(),
               juce::Rectangle<int> (shortRow.getScreenX() + 285 / 2 - w / 2, shortRow.getScreenBounds().getBottom(), w, h));

    // As a person sees the tip of a file that exists: its folder above its name.
    const auto existing = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    shortRow.tip = existing;
    fake->under = &row;
    window.step();
    fake->under = &shortRow;
    window.step();
    ASSERT_EQ (window.getTipShowing(), existing);
    const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (Screenshots::write (shot, "tooltip-source-path"));
    EXPECT_GT (Screenshots::variety (shot, shot.getBounds()), 4);

    window.setLookAndFeel (nullptr);
    dialog.removeFromDesktop();
    dialog.setLookAndFeel (nullptr);
}
