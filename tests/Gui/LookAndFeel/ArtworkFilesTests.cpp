// Every interface image that the widgets load exists in the build's Resources tree at the size its
// widget draws it at, and is not blank.
#include "Util/TamberonPaths.h"
#include "Contrast.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // One image to check: its path under the resource root and the exact pixel size it must load
    // at.
    struct Artwork
    {
        // Passed unchanged to GetResourceFile, in the "./Resources/..." form.
        juce::String path;
        int width, height;
    };

    // Role names shared by all four knob sets. Each becomes "<prefix> <role>.png" in the set's
    // folder, so adding a role here adds four entries and raises the expected total by four.
    const char* const knobRoles[] = { "base", "mid gradient", "top light detail", "top shadow", "top gradient",
                                      "top gradient disabled", "top light" };

    // Builds the list in four stages: 82 literal entries, 27 from the button triples, 12 list rows
    // and edges, and 28 knob layers, for 149 in all. The first test checks that total. The order
    // only decides which entry the first test stops at when a file is missing.
    std::vector<Artwork> allArtwork()
    {
        // Entries whose names follow no pattern. An image exported at another size fails the first
        // test until its entry here is changed to match.
        std::vector<Artwork> list {
            { "./Resources/bg.png", 1280, 760 },
            // look-and-feel
            { "./Resources/combobox/comboboxHover.png", 95, 30 },
            { "./Resources/combobox/comboboxNormal.png", 95, 30 },
            { "./Resources/combobox/comboboxActiveTop.png", 95, 6 },
            { "./Resources/combobox/comboboxActiveBottom.png", 95, 6 },
            { "./Resources/combobox/comboboxActiveTopSelectedItem.png", 95, 25 },
            { "./Resources/combobox/comboboxActiveTopItem.png", 95, 25 },
            { "./Resources/combobox/comboboxActiveMidSelectedItem.png", 95, 25 },
            { "./Resources/combobox/comboboxActiveMidItem.png", 95, 25 },
            { "./Resources/combobox/comboboxActiveBottomSelectedItem.png", 95, 25 },
            { "./Resources/combobox/comboboxActiveBottomItem.png", 95, 25 },
            { "./Resources/tooltip/tooltipArrow.png", 14, 7 },
            { "./Resources/tooltip/tooltipCornerNW.png", 3, 3 },
            { "./Resources/tooltip/tooltipCornerNE.png", 3, 3 },
            { "./Resources/tooltip/tooltipCornerSW.png", 3, 3 },
            { "./Resources/tooltip/tooltipCornerSE.png", 3, 3 },
            { "./Resources/scrollbar/scrollbarHorizontalPathLeft.png", 6, 12 },
            { "./Resources/scrollbar/scrollbarHorizontalPathMid.png", 4, 12 },
            { "./Resources/scrollbar/scrollbarHorizontalPathRight.png", 6, 12 },
            { "./Resources/scrollbar/scrollbarHorizontalSelectorLeft.png", 6, 12 },
            { "./Resources/scrollbar/scrollbarHorizontalSelectorMid.png", 4, 12 },
            { "./Resources/scrollbar/scrollbarHorizontalSelectorRight.png", 6, 12 },
            { "./Resources/scrollbar/scrollbarVerticalPathTop.png", 12, 6 },
            { "./Resources/scrollbar/scrollbarVerticalPathMid.png", 12, 4 },
            { "./Resources/scrollbar/scrollbarVerticalPathBottom.png", 12, 6 },
            { "./Resources/scrollbar/scrollbarVerticalSelectorTop.png", 12, 6 },
            { "./Resources/scrollbar/scrollbarVerticalSelectorMid.png", 12, 4 },
            { "./Resources/scrollbar/scrollbarVerticalSelectorBottom.png", 12, 6 },
            { "./Resources/progressBar/progressBarEmpty.png", 200, 20 },
            { "./Resources/progressBar/progressBarFilled.png", 200, 20 },
            { "./Resources/popUp/popUpBase.png", 448, 250 },
            { "./Resources/button/buttonNormal.png", 100, 30 },
            { "./Resources/button/buttonHover.png", 100, 30 },
            { "./Resources/abSwitch/abSwitchANormal.png", 90, 30 },
            { "./Resources/abSwitch/abSwitchAHover.png", 90, 30 },
            { "./Resources/abSwitch/abSwitchBNormal.png", 90, 30 },
            { "./Resources/abSwitch/abSwitchBHover.png", 90, 30 },
            { "./Resources/abSwitch/abSwitchDisabled.png", 90, 30 },
            // knob dots (18 x 28, dot at (9, 14): the offset from the pivot sets the ring's radius)
            { "./Resources/mainKnob/main knob dot on.png", 18, 28 },
            { "./Resources/mainKnob/main knob dot off.png", 18, 28 },
            { "./Resources/mainKnob/main knob base disabled.png", 380, 384 },
            { "./Resources/plugin/focus/focus knob dot on.png", 18, 28 },
            { "./Resources/fineKnob/fine knob dot on.png", 18, 28 },
            { "./Resources/plugin/fine/fine knob dot on.png", 18, 28 },
            // captions
            { "./Resources/mainKnob/focus.png", 40, 10 },
            { "./Resources/mainKnob/focus disabled.png", 40, 10 },
            { "./Resources/fineKnob/fine.png", 64, 10 },
            { "./Resources/fineKnob/fine disabled.png", 64, 10 },
            // sliders and meter
            { "./Resources/slider/slider path.png", 236, 6 },
            { "./Resources/slider/slider path fill.png", 236, 6 },
            { "./Resources/slider/slider path vertical.png", 6, 125 },
            { "./Resources/slider/slider knob.png", 18, 20 },
            { "./Resources/slider/slider plus.png", 11, 11 },
            { "./Resources/slider/slider minus.png", 11, 11 },
            { "./Resources/suppressionMeter/suppressionMeterBase.png", 58, 347 },
            { "./Resources/suppressionMeter/suppressionIndincatorBase.png", 58, 36 },
            { "./Resources/suppressionMeter/suppressionIndincatorGlow.png", 58, 36 },
            { "./Resources/suppressionMeter/suppressionMeterHeaderOn.png", 55, 8 },
            { "./Resources/suppressionMeter/suppressionMeterHeaderOff.png", 55, 8 },
            { "./Resources/suppressionMeter/suppressionMeterLedOn.png", 55, 7 },
            { "./Resources/suppressionMeter/suppressionMeterLedOff.png", 55, 7 },
            // lists
            { "./Resources/fileBrowser/fileBrowserHeader.png", 418, 28 },
            { "./Resources/fileBrowser/fileBrowserChannelInsert.png", 135, 8 },
            { "./Resources/fileBrowser/fileBrowserTrackCloseNormal.png", 16, 18 },
            { "./Resources/fileBrowser/fileBrowserTrackCloseHover.png", 16, 18 },
            { "./Resources/exportChannel/exportChannelNormal.png", 28, 28 },
            { "./Resources/exportChannel/exportChannelHover.png", 28, 28 },
            { "./Resources/exportChannel/exportChannelActive.png", 28, 28 },
            // wave viewer and folder page
            { "./Resources/normaliseWaveform/normaliseWaveformNormal.png", 28, 28 },
            { "./Resources/normaliseWaveform/normaliseWaveformHover.png", 28, 28 },
            { "./Resources/normaliseWaveform/normaliseWaveformActive.png", 28, 28 },
            { "./Resources/exportGroupButton/exportOff.png", 358, 30 },
            { "./Resources/exportGroupButton/exportOver.png", 358, 30 },
            { "./Resources/exportGroupButton/exportOn.png", 358, 30 },
            // main window buttons, at their layout sizes
            { "./Resources/clip/clipOff.png", 41, 41 },
            { "./Resources/clip/clipOn.png", 41, 41 },
            { "./Resources/selectFiles/selectFilesNormal.png", 119, 29 },
            { "./Resources/selectFiles/selectFilesHover.png", 119, 29 },
            { "./Resources/selectFiles/selectFilesActive.png", 119, 29 },
            { "./Resources/cu/corvelUnion.png", 1280, 24 },
            // application icon
            { "./Resources/icon/tamberon-256.png", 256, 256 },
            { "./Resources/icon/tamberon-48.png", 48, 48 },
        };

        // Three state images that share a folder and a size. For example, the play entry gives
        // play.png, play over.png and play down.png, all at 170 x 55.
        struct Triple { const char* folder; const char* a; const char* b; const char* c; int w, h; };
        // Nine triples give 27 entries. Each t is copied out of the initializer list, and its char
        // pointers refer to string literals, so they stay valid after the loop.
        for (auto t : { Triple { "bypass/", "bypass", "bypass over", "bypass on", 87, 32 },
                        Triple { "previousButton/", "previous", "previous over", "previous down", 102, 55 },
                        Triple { "playButton/", "play", "play over", "play down", 170, 55 },
                        Triple { "nextButton/", "next", "next over", "next down", 102, 55 },
                        Triple { "processButton/", "process", "process over", "process on", 206, 55 },
                        Triple { "exportButton/", "export", "export over", "export on", 206, 55 },
                        Triple { "cu/", "cuSiteButtonNormal", "cuSiteButtonHover", "cuSiteButtonClicked", 124, 24 },
                        Triple { "cu/", "cuStoreButtonNormal", "cuStoreButtonHover", "cuStoreButtonClicked", 24, 24 },
                        Triple { "cu/", "cuHelpButtonNormal", "cuHelpButtonHover", "cuHelpButtonClicked", 24, 24 } })
            for (auto* name : { t.a, t.b, t.c })
                list.push_back ({ juce::String ("./Resources/") + t.folder + name + ".png", t.w, t.h });

        // list rows, frames and the tile under them
        struct Rows { const char* name; int w; };
        // Each list kind gets four 42-pixel row images and two 4-pixel frame edges at the list's
        // width, 12 entries in all. For example, fileBrowserTrackHover.png is 135 x 42 and
        // fileBrowserChannelTop.png is 285 x 4.
        for (auto r : { Rows { "Channel", 285 }, Rows { "Track", 135 } })
        {
            // Row images for each state, 42 pixels high.
            for (auto* kind : { "Normal", "Hover", "Selected", "Empty" })
                list.push_back ({ juce::String ("./Resources/fileBrowser/fileBrowser") + r.name + kind + ".png", r.w, 42 });
            // Frame edges above and below the rows, 4 pixels high.
            for (auto* edge : { "Top", "Bottom" })
                list.push_back ({ juce::String ("./Resources/fileBrowser/fileBrowser") + r.name + edge + ".png", r.w, 4 });
        }

        // knob layers, drawn around the pivot of each set's dot ring
        struct Knob { const char* folder; const char* prefix; int w, h; };
        // Four sets times seven roles gives 28 layers, each at its set's own size; for example,
        // "./Resources/mainKnob/main knob top light.png" at 380 x 384. The sets under plugin/
        // reuse the prefixes of the others but live in their own folders.
        for (auto k : { Knob { "mainKnob/", "main knob", 380, 384 }, Knob { "plugin/focus/", "focus knob", 263, 266 },
                        Knob { "fineKnob/", "fine knob", 256, 258 }, Knob { "plugin/fine/", "fine knob", 154, 154 } })
            for (auto* role : knobRoles)
                list.push_back ({ juce::String ("./Resources/") + k.folder + k.prefix + " " + role + ".png", k.w, k.h });

        // Returned by value, so each caller gets a fresh list.
        return list;
    }

    // A pixel counts as visible when its alpha is above zero. An opaque black image therefore
    // passes, and only a fully transparent one fails.
    bool hasVisiblePixels (const juce::Image& image)
    {
        // Scans row by row and stops at the first visible pixel. A blank image is read in full:
        // 1280 x 760 = 972800 reads for bg.png.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        // Also reached for a zero-sized image, whose loops never run.
        return false;
    }
}

// Loads every listed image from disk and checks that it exists, decodes, has the exact listed size
// and has at least one visible pixel.
TEST (ArtworkFiles, EveryImageExistsAtItsSizeAndIsNotBlank)
{
    // The total is checked so that an entry lost from one of the pattern loops is noticed even
    // when every remaining file passes.
    const auto list = allArtwork();
    EXPECT_EQ (list.size(), 149u); // every image path the widgets name, and the two icons

    // The ASSERTs inside this loop end the whole test at the first missing or undecodable file, so
    // later entries go unchecked in that run. The size and blank checks are EXPECTs and let the
    // loop continue.
    for (auto& a : list)
    {
        // Tags every failure in this iteration with the image's path, which the bare EXPECT
        // messages would not show.
        SCOPED_TRACE (a.path.toStdString());
        const auto file = GetResourceFile (a.path);
        ASSERT_TRUE (file.existsAsFile());

        // Decodes straight from the file rather than through juce::ImageCache, so each check reads
        // the file afresh.
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        // Compares against the file's own pixel size. An image saved at twice the size fails even
        // if it would look the same once scaled.
        EXPECT_EQ (image.getWidth(), a.width);
        EXPECT_EQ (image.getHeight(), a.height);
        EXPECT_TRUE (hasVisiblePixels (image));
    }
}

// Checks that each base image is laid out around the same pivot and dot angles that the knob
// drawing code uses.
TEST (ArtworkFiles, KnobLayersTurnAboutTheCentreOfTheirDotRing)
{
    // The lit dot of each set, rotated into its first position, lands on a dim dot of the base.
    struct Set { const char* base; float tx, ty, px, py, sweep, offset; int dots; };
    // Each Set holds the dot translation (tx, ty), the pivot (px, py) in dot-image pixels, the
    // ring's angular sweep, an angular offset and the dot count. These are the same values as
    // focusLook and fineLook in the gallery test.
    for (auto s : { Set { "./Resources/mainKnob/main knob base.png", 62, 64, 128, 128, 4.886f, -0.02f, 39 },
                    Set { "./Resources/fineKnob/fine knob base.png", 40, 41, 88, 88, 4.8f, 0.06f, 23 } })
    {
        // Tags failures with the base image path.
        SCOPED_TRACE (s.base);
        const auto base = juce::ImageFileFormat::loadFrom (GetResourceFile (s.base));
        ASSERT_TRUE (base.isValid());

        // The pivot in base pixels is (tx + px, ty + py) and must sit at the base's centre within
        // half a pixel. For the main knob, 62 + 128 = 190 = 380 / 2 and 64 + 128 = 192 = 384 / 2.
        // For the fine knob, 40 + 88 = 128 and 41 + 88 = 129 against a 256 x 258 base.
        EXPECT_NEAR (base.getWidth() / 2.0f, s.tx + s.px, 0.5f);
        EXPECT_NEAR (base.getHeight() / 2.0f, s.ty + s.py, 0.5f);

        // Checks only the first, middle and last dot: 0, 19 and 38 for 39 dots, and 0, 11 and 22
        // for 23 dots.
        for (int i : { 0, s.dots / 2, s.dots - 1 })
        {
            // Uses the same angle formula as drawKnob: i sweep-steps past the fixed start angle,
            // plus the set's offset. For example, main dot 19 gets 19 * 4.886 / 39 + 4.712385 -
            // 0.02 ≈ 7.073 radians.
            const float angle = (float) i * s.sweep / (float) s.dots + 4.712385f + s.offset;
            // The point (9, 14) inside the 18 x 28 dot image is rotated about the pivot in
            // dot-image space, then shifted by (tx, ty) into base pixels, in the same order of
            // steps the drawing code uses.
            const auto p = juce::Point<float> (9.0f, 14.0f).transformedBy (
                juce::AffineTransform::rotation (angle, s.px, s.py).translated (s.tx, s.ty));
            // Rounded to the nearest pixel and only that single pixel is sampled, so the landing
            // point itself must be opaque and lighter than 0.1 brightness.
            const auto pixel = base.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
            EXPECT_EQ (pixel.getAlpha(), 255) << "dot " << i;
            EXPECT_GT (pixel.getBrightness(), 0.1f) << "dot " << i; // the dim dot, lighter than the well
        }
    }
}

// For each caption area, measures the height of the ink in rows and the contrast of its brightest
// pixel against the panel under it.
TEST (ArtworkFiles, CaptionsAreTallAndBrightEnoughToRead)
{
    // Each caption's area; its first pixel is the panel it lies on.
    struct Caption { const char* image; const char* text; juce::Rectangle<int> area; };

    // Areas are given in the named image's own pixels. The first pixel of each area must be bare
    // panel, because it serves as the reference colour.
    for (auto c : { Caption { "bg.png", "DRUM BLEED REDUCTION", { 24, 8, 300, 26 } },
                    Caption { "bg.png", "A / B", { 487, 257, 90, 19 } },
                    Caption { "bg.png", "SUPPRESSION", { 706, 220, 82, 19 } },
                    Caption { "bg.png", "dB", { 706, 596, 82, 19 } },
                    Caption { "bg.png", "VOLUME", { 424, 683, 72, 19 } },
                    Caption { "fileBrowser/fileBrowserHeader.png", "GROUPS", { 8, 3, 120, 22 } },
                    Caption { "fileBrowser/fileBrowserHeader.png", "TRACKS", { 140, 3, 130, 22 } },
                    Caption { "fileBrowser/fileBrowserHeader.png", "TYPE", { 310, 3, 95, 22 } } })
    {
        // Tags failures with the caption text.
        SCOPED_TRACE (c.text);
        // Loads once per caption, so bg.png is decoded five times and the header three times.
        const auto image = juce::ImageFileFormat::loadFrom (GetResourceFile (juce::String ("./Resources/") + c.image));
        ASSERT_TRUE (image.isValid());

        const auto panel = image.getPixelAt (c.area.getX(), c.area.getY());
        // -1 means no ink row has been found yet. top keeps the first ink row and bottom the last,
        // since rows are scanned top to bottom.
        int top = -1, bottom = -1;
        // Starts at the panel colour, so an area with nothing lighter gives a ratio of 1 and fails
        // the 4.5 check.
        juce::Colour brightest = panel;

        for (int y = c.area.getY(); y < c.area.getBottom(); ++y)
            for (int x = c.area.getX(); x < c.area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (Contrast::ratio (pixel, panel) > 1.6)   // ink, not the panel's gradient
                {
                    // top is set only once. bottom follows every ink pixel, so the span runs from
                    // the highest to the lowest ink. For example, ink on rows 12 to 20 gives a
                    // height of 9.
                    top = top < 0 ? y : top;
                    bottom = y;
                }

                // The brightest pixel is chosen by Contrast::luminance, not by the HSB brightness
                // that brightestIn uses below.
                if (Contrast::luminance (pixel) > Contrast::luminance (brightest))
                    brightest = pixel;
            }

        // This ASSERT ends the whole test, skipping any later captions, if an area has no ink at
        // all.
        ASSERT_GE (top, 0) << "no text found";
        // Counts the rows from the first to the last ink row inclusive, hence the + 1.
        EXPECT_GE (bottom - top + 1, 9) << "cap height";
        EXPECT_GE (Contrast::ratio (brightest, panel), 4.5);
    }

    // The three headers of the lists read alike.
    const auto header = juce::ImageFileFormat::loadFrom (GetResourceFile ("./Resources/fileBrowser/fileBrowserHeader.png"));
    // Returns the highest HSB brightness of any header pixel in the area. It starts at 0, so an
    // empty area gives 0.
    auto brightestIn = [&header] (juce::Rectangle<int> area)
    {
        float best = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, header.getPixelAt (x, y).getBrightness());
        return best;
    };
    // The TYPE and GROUPS areas must peak within 0.02 brightness of each other. TRACKS is not part
    // of this comparison.
    EXPECT_NEAR (brightestIn ({ 310, 3, 95, 22 }), brightestIn ({ 8, 3, 120, 22 }), 0.02f) << "TYPE as bright as GROUPS";
}

