// The image-skinned look-and-feel: three-slice drawing, the progress bar, pop-up item and tooltip
// sizes (headless, painted into images), and the alert box's buttons, keys and hiding (need a display).
#include "LookAndFeel/TamberonAlertBox.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Treats a pixel as the bar's fill only when it is nearly opaque (alpha above 200) and its
    // blue exceeds its red by more than 60; the probes past the fill's end rely on unfilled pixels
    // failing this test.
    bool isAccent (juce::Colour c)   { return c.getAlpha() > 200 && c.getBlue() > c.getRed() + 60; }

    // The bar is bound to a local value of 0, so the drawn share comes only from the progress
    // passed to drawProgressBar; the image starts cleared, so any pixel left unpainted has alpha
    // 0.
    juce::Image paintProgress (TamberonLookAndFeel& laf, double progress)
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        double value = 0.0;
        juce::ProgressBar bar (value);
        laf.drawProgressBar (g, bar, 200, 20, progress, {});
        return image;
    }

    /** The headless tests paint into images; fonts reach the framework's desktop, which connects to
        the display when there is one, so it is prepared first (as for the window tests). */
    class LookAndFeelImages : public ::testing::Test
    {
    protected:
        // The result of prepare is ignored, so these image tests run with or without a display.
        void SetUp() override { TestDisplay::prepare(); }
        // Google Test builds a new fixture for each test, so every test gets a fresh
        // look-and-feel.
        TamberonLookAndFeel laf;
    };

    // Any pixel with non-zero alpha counts as painted, so even faint antialiasing makes the image
    // non-blank.
    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }
}

TEST_F (LookAndFeelImages, ThreeSliceDrawingKeepsTheEnds)
{
    // The source is three 20-pixel bands (red, lime, blue), so each colour shows exactly where the
    // source pixels landed.
    juce::Image source (juce::Image::ARGB, 60, 10, true);
    source.clear ({ 0, 0, 20, 10 }, juce::Colours::red);
    source.clear ({ 20, 0, 20, 10 }, juce::Colours::lime);
    source.clear ({ 40, 0, 20, 10 }, juce::Colours::blue);

    juce::Image target (juce::Image::ARGB, 200, 30, true);
    {
        juce::Graphics g (target);
        // Low resampling keeps the band colours exact instead of blending them at the seams.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // With 20-pixel ends on a 200-wide target, red should fill x 0 to 19, blue x 180 to 199,
        // and lime stretch across the 160 pixels between.
        laf.drawImageWithEdgesPreserved (g, source, 0, 0, 200, 30, 20, 20);
    }

    struct Probe { int x; juce::Colour colour; };
    // The probes sit two pixels from each seam (18/22 and 177/182), away from edge rounding. Rows
    // 1, 15 and 28 check that all three parts stretch from 10 to 30 pixels high.
    for (auto p : { Probe { 0, juce::Colours::red }, Probe { 18, juce::Colours::red }, Probe { 22, juce::Colours::lime },
                    Probe { 100, juce::Colours::lime }, Probe { 177, juce::Colours::lime }, Probe { 182, juce::Colours::blue },
                    Probe { 198, juce::Colours::blue } })
        for (int y : { 1, 15, 28 })
            EXPECT_EQ (target.getPixelAt (p.x, y), p.colour) << "x " << p.x << " y " << y;
}

TEST_F (LookAndFeelImages, ProgressBarFillsItsShareAndReadsWholePercent)
{

    struct Row { double progress; int filledTo; const char* text; };
    // 0.3 of 200 gives 60. At 0.05 the share would be 10, yet the row expects fill at x 12 and
    // none at x 24. At 0.999 the fill reaches the end, while the text truncates to 99% rather than
    // rounding up to 100%.
    for (auto row : { Row { 0.3, 60, "30%" }, Row { 0.05, 20, "5%" }, Row { 0.999, 200, "99%" }, Row { 1.0, 200, "100%" } })
    {
        SCOPED_TRACE (row.progress);
        const auto image = paintProgress (laf, row.progress);
        // The fill is probed 8 pixels before its expected end; past the end it is probed only when
        // the bar is not full.
        EXPECT_TRUE (isAccent (image.getPixelAt (row.filledTo - 8, 10)));
        if (row.filledTo < 200)
        {
            EXPECT_FALSE (isAccent (image.getPixelAt (row.filledTo + 4, 10)));
        }
        EXPECT_EQ (TamberonLookAndFeel::getProgressText (row.progress), row.text);
    }

    // Values below 0 or above 1 are expected to draw nothing at all.
    for (double outside : { -1.0, 1.01 })
        EXPECT_TRUE (isBlank (paintProgress (laf, outside))) << outside;
}

TEST_F (LookAndFeelImages, PopupItemSizeDependsOnlyOnWhetherAStandardHeightIsGiven)
{
    struct Row { int standard, width, height; };
    // Any positive standard height (25 or 17) gives 23 by 25; zero gives 33 by 35. The long text
    // shows that the width does not depend on the item's text.
    for (auto row : { Row { 25, 23, 25 }, Row { 17, 23, 25 }, Row { 0, 33, 35 } })
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize ("a rather long item text that is not measured", false, row.standard, w, h);
        EXPECT_EQ (w, row.width) << row.standard;
        EXPECT_EQ (h, row.height) << row.standard;
    }
}

TEST_F (LookAndFeelImages, PopupItemsKeepTheCapitalsOfTheirNames)
{
    // Each call paints an active, unhighlighted, unticked item, so only the text differs between
    // the images compared.
    auto paint = [this] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 95, 25, true);
        juce::Graphics g (image);
        laf.drawPopupMenuItem (g, { 0, 0, 95, 25 }, false, true, false, false, false, text, {}, nullptr, nullptr);
        return image;
    };

    // Compares pixel by pixel over a's size; both images come from paint, so their sizes match.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The list shows "OH" and "HiHat" as the closed box does, not "oh" and "hihat".
    EXPECT_FALSE (same (paint ("OH"), paint ("oh")));
    EXPECT_FALSE (same (paint ("HiHat"), paint ("hihat")));
    // Painting the same text twice must give the same image, so the differences above come from
    // letter case and not from painting noise.
    EXPECT_TRUE (same (paint ("Kick"), paint ("Kick")));
}

TEST_F (LookAndFeelImages, ButtonTextStaysOnOneLine)
{
    // "Reset to defaults" on the abbreviations page's button (0.2 of the page's width).
    juce::TextButton button ("Reset to defaults");
    button.setLookAndFeel (&laf);
    // 88 by 34 is the button's size on that page; the text must fit without wrapping or
    // shortening.
    button.setSize (88, 34);

    juce::Image image (juce::Image::ARGB, 88, 34, true);
    {
        juce::Graphics g (image);
        laf.drawButtonText (g, button, false, false);
    }

    // Bounding box of pixels with alpha above 100; left starts at the full width so the first hit
    // lowers it.
    int top = -1, bottom = -1, left = 88, right = -1;
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 88; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 100)
            {
                // Rows are scanned top to bottom, so top keeps the first row hit and bottom ends
                // at the last.
                top = top < 0 ? y : top;
                bottom = y;
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_GE (top, 0);
    // 14 pixels or fewer of height means a single line, and at least 7 means it was not shrunk too
    // far.
    EXPECT_LE (bottom - top + 1, 14) << "one line of text";
    EXPECT_GE (bottom - top + 1, 7) << "still readable";
    EXPECT_GT (right - left, 60) << "the whole text, not an ellipsis";
    // With 72 as its second argument, the fitted font must stay at or above the class's minimum
    // text height.
    EXPECT_GE (laf.getFittedButtonFont (button, 72).getHeight(), TamberonLookAndFeel::minimumButtonTextHeight);
    button.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelImages, TooltipIsTallerForPaths)
{
    struct Row { const char* tip; int height; };
    // Any text containing a slash, even the short "a/b", gets the taller 41 height; plain text
    // gets 27.
    for (auto row : { Row { "/Users/x/a.wav", 41 }, Row { "Kick In.wav", 27 }, Row { "a/b", 41 } })
    {
        int w = 0, h = 0;
        laf.getTooltipSize (row.tip, w, h);
        EXPECT_EQ (h, row.height) << row.tip;
        EXPECT_GT (w, 44) << row.tip;
    }

    int shortWidth = 0, longWidth = 0, h = 0;
    laf.getTooltipSize ("ab", shortWidth, h);
    laf.getTooltipSize ("a much longer tooltip text", longWidth, h);
    // Width grows with the text, unlike the pop-up item width.
    EXPECT_GT (longWidth, shortWidth);
}

TEST_F (LookAndFeelImages, TooltipShowsAnExistingFileOnTwoLines)
{
    // A real file is needed because the second line appears only for paths that exist on disk.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("tips");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // The image is sized exactly to what getTooltipSize reports, so the row bands below fall
    // inside it.
    auto paint = [&] (const juce::String& tip) {
        int w = 0, h = 0;
        laf.getTooltipSize (tip, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        laf.drawTooltip (g, tip, w, h);
        return image;
    };

    // text pixels (dark on the light tip) in the lower line only when the file exists
    auto darkPixelsInRows = [] (const juce::Image& image, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getBrightness() < 0.5f && image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
        return n;
    };

    // Both tips contain slashes, so both are 41 high; only the existing file should draw text in
    // rows 27 to 37, while the missing one still shows text in rows 10 to 21.
    const auto existing = paint (file.getFullPathName());
    const auto missing = paint (folder.getChildFile ("gone.wav").getFullPathName());
    EXPECT_GT (darkPixelsInRows (existing, 27, 38), 0);
    EXPECT_EQ (darkPixelsInRows (missing, 27, 38), 0);
    EXPECT_GT (darkPixelsInRows (missing, 10, 22), 0);
}

//==============================================================================
namespace
{
    class AlertBoxes : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Alert boxes need real windows and a modal loop, so these tests are skipped when no
            // display can be prepared.
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
        }

        // Searches only the box's direct children and returns nullptr when no text button has
        // exactly this text.
        static juce::TextButton* button (juce::AlertWindow& box, const juce::String& text)
        {
            for (auto* child : box.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                    return b;
            return nullptr;
        }

        /** Runs the box modally and presses the key once the loop runs; the answer of the box. */
        static int answer (juce::AlertWindow& box, const juce::KeyPress& key)
        {
            // The delayed key press goes through this pointer, so it does nothing if the box has
            // been deleted.
            juce::Component::SafePointer<juce::AlertWindow> safe (&box);
            box.setVisible (true);
            // The 20 ms delay lets runModalLoop start before the key arrives; the key is sent to
            // the box's keyPressed directly.
            juce::Timer::callAfterDelay (20, [safe, key] {
                if (juce::Component* c = safe.getComponent())
                    c->keyPressed (key); // the alert's own key handling, as a key press would reach it
            });
            // a key that matches nothing would leave the loop running: end it with a code no button has.
            // The timer is stopped when the box answers, so none is left pending when the test ends.
            ModalLoopLimit limit (safe);
            return box.runModalLoop();
        }

        // Single-shot five-second guard: if the box is still modal when it fires, it ends the loop
        // with -99, which no test expects, so a stuck box fails instead of hanging.
        struct ModalLoopLimit : private juce::Timer
        {
            explicit ModalLoopLimit (juce::Component::SafePointer<juce::AlertWindow> b) : box (b)  { startTimer (5000); }
            ~ModalLoopLimit() override   { stopTimer(); }

            void timerCallback() override
            {
                // Stopping first makes the timer fire once only.
                stopTimer();
                if (box != nullptr && box->isCurrentlyModal())
                    box->exitModalState (-99);
            }

            juce::Component::SafePointer<juce::AlertWindow> box;
        };
    };
}

TEST_F (AlertBoxes, ButtonsAnswerWithTheirCodesAndKeys)
{
    TamberonLookAndFeel laf;

    struct Row { juce::StringArray texts; juce::KeyPress key; int code; };
    const juce::KeyPress escape (juce::KeyPress::escapeKey), ret (juce::KeyPress::returnKey);

    // Traced from the rows: the last button answers 0 and the earlier ones count up from 1 (Save
    // 1, Discard 2, Cancel 0), while a lone OK answers 0. Escape picks the 0 button, Return the
    // first, and a letter the button starting with it.
    for (auto& row : { Row { { "OK" }, escape, 0 }, Row { { "OK" }, ret, 0 },
                       Row { { "Yes", "No" }, ret, 1 }, Row { { "Yes", "No" }, juce::KeyPress ('y'), 1 },
                       Row { { "Yes", "No" }, escape, 0 }, Row { { "Yes", "No" }, juce::KeyPress ('n'), 0 },
                       Row { { "Save", "Discard", "Cancel" }, juce::KeyPress ('s'), 1 },
                       Row { { "Save", "Discard", "Cancel" }, juce::KeyPress ('d'), 2 },
                       Row { { "Save", "Discard", "Cancel" }, escape, 0 } })
    {
        SCOPED_TRACE ((row.texts.joinIntoString ("/") + " " + row.key.getTextDescription()).toStdString());
        // An out-of-range index on a StringArray gives an empty string, so unused button texts are
        // empty.
        std::unique_ptr<juce::AlertWindow> box (laf.createAlertWindow ("Title", "Message", row.texts[0], row.texts[1], row.texts[2],
                                                                       juce::MessageBoxIconType::NoIcon, row.texts.size(), nullptr));
        ASSERT_NE (dynamic_cast<TamberonAlertBox*> (box.get()), nullptr);
        EXPECT_EQ (box->getNumButtons(), row.texts.size());
        EXPECT_EQ (answer (*box, row.key), row.code);
        EXPECT_FALSE (box->isVisible()); // hidden before the loop returned
    }
}

TEST_F (AlertBoxes, ButtonsStartingWithTheSameLetterLeaveTheSecondWithoutItsKey)
{
    TamberonLookAndFeel laf;
    // Both texts start with 'k', so the test checks which button gets that key.
    std::unique_ptr<juce::AlertWindow> box (laf.createAlertWindow ("Title", "Message", "Keep", "Kill", {},
                                                                   juce::MessageBoxIconType::NoIcon, 2, nullptr));
    auto* keep = button (*box, "Keep");
    auto* kill = button (*box, "Kill");
    ASSERT_NE (keep, nullptr);
    ASSERT_NE (kill, nullptr);
    // Only the first button gets 'k'; Kill, as the last button, still gets Escape.
    EXPECT_TRUE (keep->isRegisteredForShortcut (juce::KeyPress ('k')));
    EXPECT_FALSE (kill->isRegisteredForShortcut (juce::KeyPress ('k')));
    EXPECT_TRUE (kill->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (answer (*box, juce::KeyPress ('k')), 1);
}

TEST_F (AlertBoxes, OtherButtonCountsGiveNoButtonsAndAFourthCanBeAdded)
{
    TamberonLookAndFeel laf;
    // A button count of 0 gives no buttons even when texts are passed.
    std::unique_ptr<juce::AlertWindow> none (laf.createAlertWindow ("Working", "", "a", "b", "c", juce::MessageBoxIconType::NoIcon, 0, nullptr));
    EXPECT_EQ (none->getNumButtons(), 0);

    std::unique_ptr<juce::AlertWindow> box (laf.createAlertWindow ("Title", "Message", "Save", "Discard", "Cancel",
                                                                   juce::MessageBoxIconType::NoIcon, 3, nullptr));
    // Code 3 is outside the 0 to 2 range of the built-in buttons, so the result shows the fourth
    // button was the one pressed.
    box->addButton ("Apply to all", 3);
    auto* fourth = button (*box, "Apply to all");
    ASSERT_NE (fourth, nullptr);

    juce::Component::SafePointer<juce::AlertWindow> safe (box.get());
    box->setVisible (true);
    // The click is delayed so it lands inside the modal loop, which then returns the button's
    // code.
    juce::Timer::callAfterDelay (20, [fourth] { fourth->triggerClick(); });
    EXPECT_EQ (box->runModalLoop(), 3);
    EXPECT_FALSE (box->isVisible());
}

TEST_F (AlertBoxes, AWorkerThreadCanAskForAnAlert)
{
    TamberonLookAndFeel laf;
    // Atomics because the pointer and flag are written on the worker and read on the test thread.
    std::atomic<juce::AlertWindow*> made { nullptr };
    std::atomic<bool> done { false };

    std::thread worker ([&] {
        made = laf.createAlertWindow ("From a worker", "Message", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr);
        done = true;
    });

    // the worker waits for the message-manager lock, which the loop below hands out
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Join only after done, so the worker has finished writing made before it is read.
    worker.join();
    // The test thread takes ownership, so the box is deleted here and not on the worker.
    std::unique_ptr<juce::AlertWindow> box (made.load());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumButtons(), 1);
}
