// Renders the generated artwork the way the widgets draw it, so that a person can judge the look:
//   <build>/screenshots/main-layout.png   the background with every main-window image at its place
//                                         (knobs composed from their layers, meter, lists with rows)
//   <build>/screenshots/gallery.png       one of every skinned widget in its states
// and checks that every part drew something.
#include "LookAndFeel/TamberonFonts.h"
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Util/TamberonPaths.h"
#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonComboBox.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    // Loads through juce::ImageCache, so each path is decoded once and later calls for the same
    // file share the cached image. path is relative to the Resources folder, e.g. "slider/slider
    // knob.png".
    juce::Image art (const juce::String& path)
    {
        return juce::ImageCache::getFromFile (GetResourceFile ("./Resources/" + path));
    }

    // Resolves to <build>/screenshots: two levels up from the running test executable, then the
    // screenshots folder.
    juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    }

    // Returns false if the folder can't be made, the PNG encoding fails or the file write fails.
    // Every caller ASSERTs on the result.
    bool writePng (const juce::Image& image, const juce::String& name)
    {
        auto folder = screenshotFolder();
        if (! folder.createDirectory())
            return false;
        // Encodes into memory first; the && below means the file is only written when encoding
        // succeeded.
        juce::MemoryOutputStream data;
        return juce::PNGImageFormat().writeImageToStream (image, data)
            && folder.getChildFile (name).replaceWithData (data.getData(), data.getDataSize());
    }

    /** Number of distinct colours in an area: blank or flat areas have one or two. */
    int variety (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Values are compared as exact ARGB words, so two colours that differ by 1 in a single
        // channel count separately.
        std::set<juce::uint32> seen;
        // Samples every second pixel in x and y to keep the count cheap: a 379 x 380 area reads
        // 190 x 190 = 36100 pixels.
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                seen.insert (image.getPixelAt (x, y).getARGB());
        return (int) seen.size();
    }

    //==============================================================================
    /** The rotary knob as the knob widget draws it: base, turning mid gradient, still details, turning
        top gradient, top light, and the ring of lit dots. */
    struct KnobLook
    {
        // Layer file names are built as folder + prefix + " " + role + ".png".
        juce::String folder, prefix;
        // The same meanings and values as the Set entries in the artwork file test: dot
        // translation and pivot in pixels, then ring sweep and offset in radians.
        float tx, ty, px, py, sweep, offset;
        // When false, a disabled knob draws its ordinary base. Of the two looks here, only the
        // main knob set has a "base disabled" image.
        bool ownDisabledBase;
    };

    // The focus knob is drawn from the main knob art.
    const KnobLook focusLook { "mainKnob/", "main knob", 62, 64, 128, 128, 4.886f, -0.02f, true };
    const KnobLook fineLook { "fineKnob/", "fine knob", 40, 41, 88, 88, 4.8f, 0.06f, false };

    // u is the knob position from 0 to 1 and dots the ring's dot count. Layers are placed in
    // base-image pixels and then scaled by area over base size: for example, 379 x 380 over 380 x
    // 384 gives sx ≈ 0.997 and sy ≈ 0.990.
    void drawKnob (juce::Graphics& g, const KnobLook& k, juce::Rectangle<int> area, float u, int dots, bool enabled)
    {
        auto layer = [&] (const char* role) { return art (k.folder + k.prefix + " " + role + ".png"); };
        // Uses "base disabled" only when the knob is disabled and the look has its own disabled
        // base; every other case uses "base".
        const auto base = layer (enabled || ! k.ownDisabledBase ? "base" : "base disabled");
        const float W = (float) area.getWidth(), H = (float) area.getHeight();
        const float sx = W / (float) base.getWidth(), sy = H / (float) base.getHeight();
        // Rotation of the turning gradients: u = 0 gives 3.9269876 radians and u = 1 gives
        // 8.6393726, a turn of 4.712385 over the full range.
        const float a = 4.712385f * u + 3.9269876f;

        // Restores the origin and resampling quality on return, so the caller's later drawing is
        // unaffected.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // Fixed layers are squeezed directly into the area.
        auto stretched = [&] (const juce::Image& image) { g.drawImage (image, 0, 0, area.getWidth(), area.getHeight(), 0, 0, image.getWidth(), image.getHeight()); };
        // Rotates before scaling, so the pivot is pivotOf's centre in unscaled image pixels.
        auto turned = [&] (const juce::Image& image, const juce::Image& pivotOf) {
            g.drawImageTransformed (image, juce::AffineTransform::rotation (a, pivotOf.getWidth() / 2.0f, pivotOf.getHeight() / 2.0f).scaled (sx, sy));
        };

        // Drawing order sets what overlaps what: base, turning mid gradient, fixed detail and
        // shadow, turning top gradient, top light, and the dots last.
        stretched (base);
        const auto mid = layer ("mid gradient");
        turned (mid, mid);
        stretched (layer ("top light detail"));
        stretched (layer ("top shadow"));
        const auto top = layer ("top gradient");
        // The disabled top gradient still turns about the normal top gradient's centre, so both
        // variants sit in the same place.
        turned (enabled ? top : layer ("top gradient disabled"), top);
        stretched (layer ("top light"));

        const auto dot = layer ("dot on");
        const float n = (float) dots;
        for (int i = 0; i < dots; ++i)
        {
            // Rotates about the pivot in dot-image pixels, then scales. The translation comes
            // after the scale, so tx and ty are multiplied by sx and sy to stay in scaled base
            // pixels.
            const auto t = juce::AffineTransform::rotation ((float) i * k.sweep / n + 4.712385f + k.offset, k.px, k.py)
                               .scaled (sx, sy).translated (k.tx * sx, k.ty * sy);
            // Dots fully behind the position are drawn opaque, the dot the position falls in fades
            // in, and later dots are skipped. With 39 dots at u = 0.4, dots 0 to 14 are opaque,
            // dot 15 gets 39 * (0.4 - 15/39) = 0.6, and dots 16 to 38 are not drawn.
            if (u > (float) (i + 1) / n)
                g.setOpacity (1.0f);
            else if (u >= (float) i / n)
                g.setOpacity (n * std::abs (u - (float) i / n));
            else
                continue;
            g.drawImageTransformed (dot, t);
            // Opacity stays set on the context, so it is reset after every dot.
            g.setOpacity (1.0f);
        }
    }

    /** The suppression meter as its widget draws it. */
    void drawMeter (juce::Graphics& g, juce::Rectangle<int> area, int lit, const juce::String& readout)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        // Clips to the meter's own area so nothing it draws spills into neighbouring parts.
        g.reduceClipRegion (area.withZeroOrigin());
        const int W = area.getWidth(), H = area.getHeight(), n = 41;
        const auto meterBase = art ("suppressionMeter/suppressionMeterBase.png"), readoutBase = art ("suppressionMeter/suppressionIndincatorBase.png");
        const auto glow = art ("suppressionMeter/suppressionIndincatorGlow.png"), headerOn = art ("suppressionMeter/suppressionMeterHeaderOn.png");
        const auto headerOff = art ("suppressionMeter/suppressionMeterHeaderOff.png"), ledOn = art ("suppressionMeter/suppressionMeterLedOn.png");
        const auto ledOff = art ("suppressionMeter/suppressionMeterLedOff.png");
        const juce::RectanglePlacement placed (juce::RectanglePlacement::doNotResize);

        g.fillAll (juce::Colours::black);
        // The LEDs start below the readout and the top header: 36 + 8 = 44 with the listed sizes.
        const int top = readoutBase.getHeight() + headerOn.getHeight();
        // Spreads the 41 LEDs over the remaining height: for a 347-high area, round(303 / 41) = 7
        // pixels per LED.
        const int step = juce::roundToInt ((double) (H - top) / n);
        // Three pixels narrower than the area. For the 58-wide meter this gives 55, the width of
        // the header and LED images.
        const int iw = W - 3;
        // Only the meter base is stretched to the area. The other images use doNotResize and keep
        // their own size.
        g.drawImage (meterBase, 0, 0, W, H, 0, 0, meterBase.getWidth(), meterBase.getHeight());
        g.drawImage (readoutBase, juce::Rectangle<int> (0, 0, W, readoutBase.getHeight()).toFloat(), placed);
        g.setColour (juce::Colour (0xffbfeaff));
        // Drawn after the readout base and before the glow, so the glow image lies over the text.
        g.drawFittedText (readout, 0, 0, W, readoutBase.getHeight(), juce::Justification::centred, 1, 0.7f);
        g.drawImage (glow, juce::Rectangle<int> (0, 0, W, glow.getHeight()).toFloat(), placed);
        // The top header is lit only while at least one LED is lit.
        const auto& header = lit != 0 ? headerOn : headerOff;
        g.drawImage (header, juce::Rectangle<int> (0, readoutBase.getHeight(), iw, header.getHeight()).toFloat(), placed);
        for (int i = 0; i < n; ++i)
        {
            // LEDs fill from the top: lit = 14 lights rows 0 to 13.
            const auto& led = i < lit ? ledOn : ledOff;
            g.drawImage (led, juce::Rectangle<int> (0, top + i * step, iw, led.getHeight()).toFloat(), placed);
        }
        // A closing header, always off, placed under the last LED at 44 + 41 * 7 = 331.
        g.drawImage (headerOff, juce::Rectangle<int> (0, top + n * step, iw, headerOff.getHeight()).toFloat(), placed);
    }

    /** The horizontal (filled) and vertical bars as the knob widget draws them. */
    void drawHorizontalBar (juce::Graphics& g, juce::Rectangle<int> area, float f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        // P, K and F are the path, knob and fill images, listed at 236 x 6, 18 x 20 and 236 x 6.
        const auto P = art ("slider/slider path.png"), K = art ("slider/slider knob.png"), F = art ("slider/slider path fill.png");
        const int W = area.getWidth(), H = area.getHeight();
        const float pw = (float) P.getWidth(), ph = (float) P.getHeight(), kw = (float) K.getWidth(), kh = (float) K.getHeight();
        // gs scales the path to the area's width. s is the knob's scale, which never drops below
        // 0.7, so the knob keeps at least 70% of its size on narrow bars.
        const float gs = W / pw, s = juce::jmax (0.7f, gs);
        const int py = juce::roundToInt ((H - ph) / 2);
        g.drawImage (P, 0, py, W, (int) ph, 0, 0, (int) pw, (int) ph);
        // The fill is cut from its source up to the knob's centre and drawn at scale gs. At width
        // 236 and f = 1/1.4, that is 9 + 0.714 * 218 ≈ 165 pixels.
        g.drawImage (F, 0, py, juce::roundToInt (kw * gs / 2 + gs * f * (pw - kw)), (int) ph, 0, 0, juce::roundToInt (kw / 2 + f * (pw - kw)), (int) ph);
        // The knob's x runs over (pw - 24) * gs pixels, starting at 11 * gs less half the scaled
        // knob. At width 236 and f = 1/1.4 this gives round(2 + 151.4) = 153. The y centres the
        // knob in nine tenths of the height: round((23.4 - 20) / 2) = 2 for a 26-high area.
        g.drawImage (K, juce::roundToInt (11 * gs - kw * s / 2 + (pw - 24) * f * gs), juce::roundToInt ((9.0f * H / 10.0f - kh * s) / 2),
                     juce::roundToInt (kw * s), juce::roundToInt (kh * s), 0, 0, (int) kw, (int) kh);
    }

    void drawVerticalBar (juce::Graphics& g, juce::Rectangle<int> area, float f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        const auto P = art ("slider/slider path vertical.png"), K = art ("slider/slider knob.png");
        const int W = area.getWidth(), H = area.getHeight();
        // Only the height sets the scale. The path keeps its own width and is centred across the
        // area.
        const double gs = (double) H / P.getHeight();
        g.drawImage (P, juce::roundToInt ((W - P.getWidth()) / 2.0), 0, P.getWidth(), H, 0, 0, P.getWidth(), P.getHeight());
        // f = 1 puts the knob at the top and f = 0 at the bottom. For a 125-high area and f =
        // 0.35, y = round(105 * 0.65) = 68.
        g.drawImage (K, juce::roundToInt ((W - K.getWidth() * gs) / 2), juce::roundToInt ((P.getHeight() - K.getHeight()) * (1 - f) * gs),
                     juce::roundToInt (K.getWidth() * gs), juce::roundToInt (K.getHeight() * gs), 0, 0, K.getWidth(), K.getHeight());
    }

    // Fits the image into the area, keeping its aspect ratio, and centres it. Every call here
    // passes an area of the image's own size, so nothing is scaled.
    void drawAt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
    {
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::centred);
    }

    /** A list as the lists draw it: frame, tiled empty rows, row images, names. */
    void drawList (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& kind, const juce::StringArray& names,
                   int selected, int hover, TamberonLookAndFeel& laf, bool trackList)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (area.getPosition());
        g.reduceClipRegion (area.withZeroOrigin());
        // The frame edges and the empty tile come from the kind's images; for example, "Track"
        // gives fileBrowserTrackTop.png.
        const auto top = art ("fileBrowser/fileBrowser" + kind + "Top.png"), bottom = art ("fileBrowser/fileBrowser" + kind + "Bottom.png");
        const auto empty = art ("fileBrowser/fileBrowser" + kind + "Empty.png");
        const int W = area.getWidth(), H = area.getHeight();
        g.drawImageAt (top, 0, 0);
        // Tiles from the list's origin, so the empty rows line up with the 42-pixel row grid.
        g.setTiledImageFill (empty, 0, 0, 1.0f);
        g.fillRect (0, top.getHeight(), W, H - bottom.getHeight());
        // The bottom edge is drawn after the tiled fill, so it lies over the foot of the fill.
        g.drawImageAt (bottom, 0, H - bottom.getHeight());

        for (int r = 0; r < names.size(); ++r)
        {
            // When one row is both selected and hovered, the selected image wins.
            const auto row = art ("fileBrowser/fileBrowser" + kind + (r == selected ? "Selected" : r == hover ? "Hover" : "Normal") + ".png");
            // Rows start at y = 0, over the top frame edge.
            const juce::Rectangle<int> rowArea (0, r * 42, W, 42);
            g.drawImage (row, rowArea.toFloat(), juce::RectanglePlacement::stretchToFit);
            g.setFont (TamberonFonts::font (12.0f));
            g.setColour (r == selected ? juce::Colours::white : juce::Colour (0xffd6d6d6));

            if (trackList)
            {
                // Only the selected row shows its export button, and its name gets 26 pixels less
                // room to make space for it.
                const bool exportShows = r == selected;
                g.drawText (names[r], 9, r * 42, exportShows ? 130 : 156, 42, juce::Justification::centredLeft, true);
                if (exportShows)
                    g.drawImage (art ("exportChannel/exportChannelNormal.png"), juce::Rectangle<float> (145, (float) r * 42 + 9, 28, 28));

                // A fresh combo box is made for each row, snapshotted and drawn in place. Its
                // look-and-feel is cleared before the box goes out of scope.
                TamberonComboBox combo;
                combo.setLookAndFeel (&laf);
                combo.addItemList ({ "kick", "snare", "hi-hat", "tom", "overhead", "other" }, 1);
                // The index is clamped to 5, the last of the six drum types, so every row past the
                // sixth shows "other".
                combo.setSelectedItemIndex (juce::jmin (r, 5), juce::dontSendNotification);
                combo.setSize (95, 30);
                // Set directly rather than through mouse movement.
                combo.hovered = r == hover;
                g.drawImageAt (combo.createComponentSnapshot (combo.getLocalBounds()), 176, r * 42 + 7);
                combo.setLookAndFeel (nullptr);
            }
            else
            {
                // Names get 90 pixels, which leaves room for the close button at x 96.
                g.drawText (names[r], 15, r * 42, 90, 42, juce::Justification::centredLeft, true);
                g.drawImage (art (r == hover ? "fileBrowser/fileBrowserTrackCloseHover.png" : "fileBrowser/fileBrowserTrackCloseNormal.png"),
                             juce::Rectangle<float> (96, (float) r * 42 + 13, 16, 18));
            }
        }
    }

    /** A plausible drum waveform for the viewer strip: the original and the processed signal. */
    void drawWave (juce::Graphics& g, juce::Rectangle<int> area)
    {
        // h is half the area's height, the largest swing either way from the centre line cy.
        const float h = area.getHeight() / 2.0f, cy = (float) area.getCentreY();
        // A fixed seed makes the bleed noise, and so the whole image, the same on every run.
        juce::Random rng (7);
        for (int pass = 0; pass < 2; ++pass)
        {
            // The first pass draws the blue original with bleed added; the second draws the
            // lighter processed signal over it.
            g.setColour (pass == 0 ? juce::Colour (79, 198, 241) : juce::Colour (218, 232, 236));
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // One decaying hit every 140 pixels; the fractional part of t runs from 0 to 1
                // within each hit.
                const float t = (float) x / 140.0f;
                // At x = 0: t = 0, the decay term is 1 and sin(0) = 0, so hit = 0.55. Pass 0 then
                // reaches 0.67 to 0.72 of h, and pass 1 reaches 0.516.
                const float hit = std::exp (-8.0f * (t - std::floor (t))) * (0.55f + 0.45f * std::sin (t * 1.3f) * std::sin (t * 1.3f));
                const float bleed = 0.12f + 0.05f * rng.nextFloat();
                // The original is capped at 1, so its lines stay within the area. The processed
                // signal peaks at 0.93.
                const float a = pass == 0 ? juce::jmin (1.0f, hit + bleed) : hit * 0.92f + 0.01f;
                g.drawVerticalLine (area.getX() + x, cy - a * h * 0.95f, cy + a * h * 0.95f);
            }
        }
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.fillRect (area.getX() + 420, area.getY(), 2, area.getHeight());
    }

    // Fixture for tests that render widgets: it needs a display and makes the Tamberon
    // look-and-feel the default for every component a test creates.
    class ArtworkRender : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // On machines with no display the test is skipped rather than failed.
            if (! TestDisplay::prepare())
                GTEST_SKIP() << "no display";
            // Components created during the test pick up laf without setting it themselves.
            juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        }

        // Runs before the fixture and its laf are destroyed, so the default look-and-feel is never
        // left pointing at a destroyed object.
        void TearDown() override   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        TamberonLookAndFeel laf;
    };
}

namespace
{
    /** The main window as it looks with a group open (busy) or right after start-up (idle: no group,
        knobs disabled at 0, meter reset, the select-files button in the empty file browser). */
    juce::Image renderMainWindow (TamberonLookAndFeel& laf, bool idle)
{
    // A transparent ARGB image at the background's full size; bg.png then covers all of it.
    juce::Image image (juce::Image::ARGB, 1280, 760, true);
    {
        // The Graphics lives in this inner block, so it is destroyed before the image is returned.
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (art ("bg.png"), 0, 0, 1280, 760, 0, 0, 1280, 760);

        // wave viewer, its scroll bar and normalise button; the zoom column
        if (idle)
        {
            g.setColour (juce::Colour (79, 198, 241));
            // When idle, a flat 2-pixel line on rows 127 and 128 runs through the middle of the
            // 144-pixel strip.
            g.fillRect (70, 56 + 72 - 1, 1185, 2);
        }
        else
            drawWave (g, { 70, 56, 1185, 132 });
        {
            juce::Graphics::ScopedSaveState s (g);
            // The scroll bar takes the bottom 12 pixels of the strip: 56 + 144 - 12 = 188.
            g.setOrigin (70, 56 + 144 - 12);
            juce::ScrollBar bar (false);
            // Thumb at 300 with a size of 400, neither hovered nor pressed.
            laf.drawScrollbar (g, bar, 0, 0, 1185, 12, false, 300, 400, false, false);
        }
        drawAt (g, art ("normaliseWaveform/normaliseWaveformNormal.png"), { 70 + 1155, 58, 28, 28 });
        drawAt (g, art ("slider/slider plus.png"), { 33, 58, 11, 11 });
        drawVerticalBar (g, { 26, 65, 26, 125 }, 0.35f);
        drawAt (g, art ("slider/slider minus.png"), { 33, 187, 11, 11 });

        // knobs, bubbles and captions
        drawKnob (g, focusLook, { 23, 223, 379, 380 }, idle ? 0.0f : 0.4f, 39, ! idle);
        // Idle knobs sit at 0 and are disabled, so the main set draws its own disabled base and
        // the fine set its normal base. At u = 0, dot 0 gets opacity 0, so no dot shows.
        drawKnob (g, fineLook, { 403, 334, 256, 257 }, idle ? 0.0f : 0.55f, 23, ! idle);
        g.setColour (juce::Colours::whitesmoke);
        g.setFont (TamberonFonts::font (15.0f));
        if (! idle)
        {
            // The readouts match the knob positions of 0.4 and 0.55.
            g.drawText ("40%", 193, 563, 40, 20, juce::Justification::centred);
            g.drawText ("55%", 511, 563, 40, 20, juce::Justification::centred);
        }
        g.drawImageAt (art (idle ? "mainKnob/focus disabled.png" : "mainKnob/focus.png"), 193, 600);
        g.drawImageAt (art (idle ? "fineKnob/fine disabled.png" : "fineKnob/fine.png"), 502, 598);

        // Only its size and enabled flag matter to drawToggleButton here; the button is never put
        // on screen.
        juce::ToggleButton ab;
        ab.setSize (90, 30);
        ab.setEnabled (! idle);
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (487, 277);
            laf.drawToggleButton (g, ab, false, false);
        }
        drawAt (g, art ("bypass/bypass.png"), { 337, 586, 87, 32 });

        // meter, clip light, volume
        drawMeter (g, { 718, 243, 58, 347 }, idle ? 0 : 14, idle ? "--" : "24dB");
        drawAt (g, art ("clip/clipOff.png"), { 731, 673, 41, 41 });
        // Sets the bar to 1 / 1.4 ≈ 0.714 of its travel.
        drawHorizontalBar (g, { 502, 680, 236, 26 }, 1.0f / 1.4f);

        // transport and actions
        drawAt (g, art ("previousButton/previous.png"), { 32, 665, 102, 55 });
        drawAt (g, art ("playButton/play.png"), { 134, 665, 170, 55 });
        drawAt (g, art ("nextButton/next.png"), { 303, 665, 102, 55 });
        drawAt (g, art ("processButton/process.png"), { 842, 665, 206, 55 });
        drawAt (g, art ("exportButton/export.png"), { 1047, 665, 206, 55 });

        // file browser
        if (idle)
            g.drawImageAt (art ("selectFiles/selectFilesNormal.png"), 988, 441);
        else
        {
        // Busy state: the header sits 28 pixels above the lists, which is its listed height.
        g.drawImageAt (art ("fileBrowser/fileBrowserHeader.png"), 838, 231);
        // The channel list selects row 0 and hovers row 1; the track list selects row 1 and hovers
        // row 2.
        drawList (g, { 836, 259, 135, 371 }, "Channel", { "Session 1", "Overdubs" }, 0, 1, laf, false);
        drawList (g, { 971, 259, 285, 371 }, "Track", { "Kick In.wav", "Snare Top.wav", "Hi-Hat.wav", "Tom 1.wav", "OH_L.wav" }, 1, 2, laf, true);
        }
        if (! idle)
        {
            juce::Graphics::ScopedSaveState s (g);
            int w = 0, h = 0;
            laf.getTooltipSize ("Hi-Hat.wav", w, h);
            // The tooltip is centred on the track list with its top at row 3: x = 1113 - w / 2 and
            // y = 259 + 126 = 385.
            g.setOrigin (971 + 285 / 2 - w / 2, 259 + 3 * 42);
            laf.drawTooltip (g, "Hi-Hat.wav", w, h);
        }

        // footer
        g.drawImageAt (art ("cu/corvelUnion.png"), 0, 736);
        g.drawImageAt (art ("cu/cuSiteButtonNormal.png"), 0, 736);
        g.drawImageAt (art ("cu/cuStoreButtonNormal.png"), 1205, 736);
        g.drawImageAt (art ("cu/cuHelpButtonNormal.png"), 1254, 736);
    }

    return image;
}
}

TEST_F (ArtworkRender, MainWindowAtStartUp)
{
    const auto image = renderMainWindow (laf, true);
    // This ASSERT stops the test before the colour checks if the PNG can't be written.
    ASSERT_TRUE (writePng (image, "main-layout-idle.png"));

    // Requires more than 20 distinct colours in the focus knob's area and more than 8 in the
    // select-files button's.
    EXPECT_GT (variety (image, { 23, 223, 379, 380 }), 20);
    EXPECT_GT (variety (image, { 988, 441, 119, 29 }), 8);
}

TEST_F (ArtworkRender, MainWindowLayout)
{
    // The busy render, with a group open.
    const auto image = renderMainWindow (laf, false);
    ASSERT_TRUE (writePng (image, "main-layout.png"));

    struct Part { const char* name; juce::Rectangle<int> area; };
    // Each area matches where renderMainWindow drew that part: transport spans x 32 to 405 over
    // three buttons, and actions span 842 to 1253.
    for (auto p : { Part { "focus knob", { 23, 223, 379, 380 } }, Part { "fine knob", { 403, 334, 256, 257 } },
                    Part { "meter", { 718, 243, 58, 347 } }, Part { "transport", { 32, 665, 373, 55 } },
                    Part { "actions", { 842, 665, 411, 55 } }, Part { "lists", { 836, 231, 420, 399 } },
                    Part { "header", { 0, 0, 1280, 40 } }, Part { "footer", { 0, 736, 1280, 24 } } })
        EXPECT_GT (variety (image, p.area), 20) << p.name;
}

// Draws one of each skinned widget on a dark canvas and records each drawn area in parts. The
// variety check runs on those areas after the PNG is written.
TEST_F (ArtworkRender, GalleryOfEverySkinnedWidget)
{
    // The flat menu look, used only for the menu bar and context menu.
    TamberonLookAndFeel_WindowsMenuBar menuLook;
    juce::Image image (juce::Image::ARGB, 1100, 840, true);
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> parts;

    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.fillAll (juce::Colour (0xff141414));

        // Saves and restores the state so a heading's font and colour do not carry over into the
        // next widget.
        auto heading = [&] (const juce::String& text, int x, int y) {
            juce::Graphics::ScopedSaveState keepFont (g);
            g.setColour (juce::Colour (0xff77777a));
            g.setFont (TamberonFonts::font (10.0f, true).withExtraKerningFactor (0.2f));
            g.drawText (text.toUpperCase(), x, y, 640, 14, juce::Justification::centredLeft);
        };

        // text buttons: normal, hover, pressed
        heading ("Text buttons", 20, 16);
        const char* labels[] = { "Save", "Cancel", "Browse" };
        for (int i = 0; i < 3; ++i)
        {
            juce::TextButton b (labels[i]);
            b.setLookAndFeel (&laf);
            b.setBounds (0, 0, 90, 30);
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (20 + i * 100, 36);
            // i = 1 is drawn hovered and i = 2 pressed; the button supplies only its text and
            // look-and-feel.
            laf.drawButtonBackground (g, b, {}, i == 1, i == 2);
            laf.drawButtonText (g, b, i == 1, i == 2);
            // Cleared before b goes out of scope.
            b.setLookAndFeel (nullptr);
        }
        parts.push_back ({ "text buttons", { 20, 36, 290, 30 } });

        // A/B switch: A, A hover, B, B hover, disabled
        heading ("A/B switch", 340, 16);
        for (int i = 0; i < 5; ++i)
        {
            juce::ToggleButton ab;
            ab.setSize (90, 30);
            // i = 2 and 3 show the B side, i = 1 and 3 are hovered, and i = 4 is disabled.
            ab.setToggleState (i == 2 || i == 3, juce::dontSendNotification);
            ab.setEnabled (i != 4);
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (340 + i * 100, 36);
            laf.drawToggleButton (g, ab, i == 1 || i == 3, false);
        }
        parts.push_back ({ "ab switch", { 340, 36, 490, 30 } });

        // combo boxes: normal, hover, a plain framework one; the open list
        heading ("Combo boxes and their list", 20, 86);
        for (int i = 0; i < 3; ++i)
        {
            // The third box is a plain juce::ComboBox, so the dynamic_cast below yields null and
            // hovered is left unset for it.
            std::unique_ptr<juce::ComboBox> combo (i < 2 ? new TamberonComboBox() : new juce::ComboBox());
            combo->setLookAndFeel (&laf);
            combo->addItemList ({ "kick", "snare" }, 1);
            combo->setSelectedId (i == 2 ? 2 : 1, juce::dontSendNotification);
            combo->setSize (95, 30);
            if (auto* t = dynamic_cast<TamberonComboBox*> (combo.get()))
                t->hovered = i == 1;
            g.drawImageAt (combo->createComponentSnapshot (combo->getLocalBounds()), 20 + i * 105, 106);
            combo->setLookAndFeel (nullptr);
        }
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (20, 146);
            const juce::StringArray types { "Kick", "Snare", "Hi-Hat", "Tom", "Overhead", "Other" };
            // Six items of 25 pixels plus 4 for a 2-pixel margin at each end gives 154, the height
            // recorded for "combo list".
            const int w = 95, h = 25 * types.size() + 4;
            g.reduceClipRegion (0, 0, w, h); // the pop-up window's own bounds
            laf.drawPopupMenuBackground (g, w, h);
            for (int i = 0; i < types.size(); ++i)
            {
                juce::Graphics::ScopedSaveState r (g);
                g.setOrigin (2, 2 + i * 25); // where the framework's pop-up window puts its items
                // Hi-Hat (i = 2) is drawn highlighted and Kick (i = 0) ticked.
                laf.drawPopupMenuItem (g, { 0, 0, w - 4, 25 }, false, true, i == 2, i == 0, false, types[i], {}, nullptr, nullptr);
            }
        }
        parts.push_back ({ "combos", { 20, 106, 305, 30 } });
        parts.push_back ({ "combo list", { 20, 146, 95, 154 } });

        // check boxes: off, off hot, on, on hot
        heading ("Check boxes", 340, 86);
        for (int i = 0; i < 4; ++i)
        {
            // Box 0, with the long label, is 260 wide at x 340. The others are 90 wide at 610, 710
            // and 810.
            TamberonCheckBox box (i == 0 ? "Don't show this warning again." : juce::String ("Track ") + juce::String (i + 1));
            box.setSize (i == 0 ? 260 : 90, 30);
            // Boxes 0 and 1 are off and 2 and 3 on; the odd-numbered boxes are highlighted.
            box.setToggleState (i >= 2, juce::dontSendNotification);
            box.highlighted = i % 2 == 1;
            g.drawImageAt (box.createComponentSnapshot (box.getLocalBounds()), 340 + (i == 0 ? 0 : 170 + i * 100), 106);
        }
        parts.push_back ({ "check boxes", { 340, 106, 560, 20 } });

        // progress bars
        heading ("Progress", 340, 146);
        int y = 166;
        for (double p : { 0.05, 0.3, 0.999 })
        {
            // juce::ProgressBar keeps a reference to its value, so value is declared before bar
            // and outlives it.
            double value = p;
            juce::ProgressBar bar (value);
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (340, y);
            laf.drawProgressBar (g, bar, 300, 20, p, {});
            // Bars sit at y 166, 194 and 222. The last ends at 242, which gives the 76-pixel
            // height recorded for the part.
            y += 28;
        }
        parts.push_back ({ "progress", { 340, 166, 300, 76 } });

        // scroll bars
        heading ("Scroll bars", 680, 146);
        {
            juce::ScrollBar v (true), h (false);
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (680, 166);
            laf.drawScrollbar (g, v, 0, 0, 12, 150, true, 30, 60, false, false);
            // setOrigin moves relative to the current origin, so the horizontal bar starts 30
            // pixels right of the vertical one, at x 710.
            g.setOrigin (30, 0);
            laf.drawScrollbar (g, h, 0, 0, 300, 12, false, 80, 120, false, false);
        }
        parts.push_back ({ "scroll bars", { 680, 166, 330, 150 } });

        // tooltips
        heading ("Tooltips", 20, 320);
        {
            juce::Graphics::ScopedSaveState s (g);
            int w = 0, h = 0;
            laf.getTooltipSize ("Kick In.wav", w, h);
            g.setOrigin (20, 340);
            laf.drawTooltip (g, "Kick In.wav", w, h);
            // A full file path makes a much wider tooltip than a bare file name.
            const auto path = GetResourceFile ("./Resources/bg.png").getFullPathName();
            laf.getTooltipSize (path, w, h);
            // Relative again, so the second tooltip lands at x 180. Only the first tooltip is
            // recorded in parts.
            g.setOrigin (160, 0);
            laf.drawTooltip (g, path, w, h);
        }
        parts.push_back ({ "tooltips", { 20, 340, 120, 27 } });

        // menu bar and a context menu (the flat look)
        heading ("Menus", 20, 400);
        {
            juce::MenuBarComponent bar;
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (20, 420);
            // The menu bar is clipped to 400 x 24, which holds five items of 70 pixels.
            g.reduceClipRegion (0, 0, 400, 24);
            g.setFont (TamberonFonts::font (14.0f));
            menuLook.drawMenuBarBackground (g, 400, 24, false, bar);
            const char* names[] = { "File", "Import", "Analyze", "Export", "Help" };
            for (int i = 0; i < 5; ++i)
            {
                juce::Graphics::ScopedSaveState r (g);
                g.setOrigin (i * 70, 0);
                // Item 1 is drawn with the mouse over it.
                menuLook.drawMenuBarItem (g, 70, 24, i, names[i], i == 1, false, false, bar);
            }
            // restoreState drops the menu bar's origin, clip and font. The saveState right after
            // gives s a saved state to restore when the block ends.
            g.restoreState();
            g.saveState();
            g.setOrigin (90, 444);
            // Three 24-pixel items, a 10-pixel separator and 4 pixels of margin make 86.
            g.reduceClipRegion (0, 0, 200, 3 * 24 + 10 + 4);
            g.setFont (TamberonFonts::font (14.0f));
            menuLook.drawPopupMenuBackground (g, 200, 3 * 24 + 10 + 4);
            struct Item { const char* text; bool separator, active, highlighted; const char* key; };
            int iy = 2;
            for (auto item : { Item { "New Group", false, true, false, "Ctrl+N" }, Item { "Open Group", false, true, true, "Ctrl+O" },
                               Item { "", true, true, false, "" }, Item { "Save Group", false, false, false, "Ctrl+S" } })
            {
                juce::Graphics::ScopedSaveState r (g);
                g.setOrigin (2, iy);
                const int ih = item.separator ? 10 : 24;
                // Each item is drawn with its own origin; iy then grows by the item's height,
                // starting 2 pixels in.
                menuLook.drawPopupMenuItem (g, { 0, 0, 196, ih }, item.separator, item.active, item.highlighted, false, false,
                                            item.text, item.key, nullptr, nullptr);
                iy += ih;
            }
        }
        parts.push_back ({ "menus", { 20, 420, 400, 100 } });

        // an alert box as the program shows it
        heading ("Alert", 460, 400);
        {
            // Three buttons and no icon. The unique_ptr owns the window, which is never added to
            // the desktop.
            std::unique_ptr<juce::AlertWindow> alert (laf.createAlertWindow ("Close Group", "The group \"Session 1\" has unsaved changes.",
                                                                             "Save", "Discard", "Cancel", juce::MessageBoxIconType::NoIcon, 3, nullptr));
            alert->setLookAndFeel (&laf);
            TamberonCheckBox box ("Don't show this warning again.");
            box.setSize (300, 30);
            alert->addCustomComponent (&box);
            alert->setVisible (true);
            const auto snapshot = alert->createComponentSnapshot (alert->getLocalBounds());
            g.drawImageAt (snapshot, 460, 420);
            // The width is capped at 600 so the checked area stays inside the 1100-pixel canvas.
            parts.push_back ({ "alert", { 460, 420, juce::jmin (600, snapshot.getWidth()), snapshot.getHeight() } });
            // Removes the check box while it still exists: box is declared after alert, so it is
            // destroyed first.
            alert->removeCustomComponent (0);
            alert->setLookAndFeel (nullptr);
        }

        // image buttons in their three states, below the alert
        juce::Graphics::ScopedSaveState below (g);
        // Everything after this is drawn 50 pixels lower. The parts entry below uses canvas
        // coordinates, so the first row drawn at y 580 appears at 630.
        g.setOrigin (0, 50);
        heading ("Buttons of the main window (normal, hover, pressed)", 20, 560);
        // Draws a, b and c left to right, step pixels apart, each at its own size.
        auto triple = [&] (const juce::String& a, const juce::String& b, const juce::String& c, int x, int y, int step) {
            int bx = x;
            for (auto& p : { a, b, c })
            {
                g.drawImageAt (art (p), bx, y);
                bx += step;
            }
        };
        triple ("playButton/play.png", "playButton/play over.png", "playButton/play down.png", 20, 580, 178);
        triple ("processButton/process.png", "processButton/process over.png", "processButton/process on.png", 20, 645, 214);
        triple ("bypass/bypass.png", "bypass/bypass over.png", "bypass/bypass on.png", 690, 580, 95);
        triple ("selectFiles/selectFilesNormal.png", "selectFiles/selectFilesHover.png", "selectFiles/selectFilesActive.png", 690, 622, 127);
        triple ("exportChannel/exportChannelNormal.png", "exportChannel/exportChannelHover.png", "exportChannel/exportChannelActive.png", 690, 662, 36);
        triple ("normaliseWaveform/normaliseWaveformNormal.png", "normaliseWaveform/normaliseWaveformHover.png", "normaliseWaveform/normaliseWaveformActive.png", 816, 662, 36);
        // The artwork list has no pressed close image, so the hover image fills the third slot.
        triple ("fileBrowser/fileBrowserTrackCloseNormal.png", "fileBrowser/fileBrowserTrackCloseHover.png", "fileBrowser/fileBrowserTrackCloseHover.png", 942, 667, 24);
        g.drawImageAt (art ("clip/clipOff.png"), 990, 575);
        g.drawImageAt (art ("clip/clipOn.png"), 1040, 575);
        for (int i = 0; i < 3; ++i)
            g.drawImageAt (art (juce::String ("exportGroupButton/") + (i == 0 ? "exportOff.png" : i == 1 ? "exportOver.png" : "exportOn.png")),
                           20, 710 + i * 28);
        triple ("cu/cuStoreButtonNormal.png", "cu/cuStoreButtonHover.png", "cu/cuStoreButtonClicked.png", 690, 710, 30);
        triple ("cu/cuHelpButtonNormal.png", "cu/cuHelpButtonHover.png", "cu/cuHelpButtonClicked.png", 790, 710, 30);
        triple ("cu/cuSiteButtonNormal.png", "cu/cuSiteButtonHover.png", "cu/cuSiteButtonClicked.png", 690, 745, 130);
        // Covers the first two rows of the left column, x 20 to 620.
        parts.push_back ({ "image buttons", { 20, 630, 600, 118 } });
    }

    // Written before the checks so the gallery can be looked at even when a check fails.
    ASSERT_TRUE (writePng (image, "gallery.png"));

    // Each recorded area must hold more than 8 distinct sampled colours.
    for (auto& [name, area] : parts)
        EXPECT_GT (variety (image, area), 8) << name;
}

// Opens the combo box's pop-up through the real message loop and snapshots the window the
// framework creates for it.
TEST_F (ArtworkRender, ComboBoxListInItsRealPopUpWindow)
{
    // the drum-type list as the framework's pop-up window lays it out, items from "Kick" to "Other"
    juce::Component host;
    host.setLookAndFeel (&laf);
    host.setSize (200, 60);
    // The host goes on the desktop so that the combo box is showing when showPopup is called.
    host.addToDesktop (0);
    host.setVisible (true);
    TamberonComboBox combo;
    host.addAndMakeVisible (combo);
    combo.setBounds (50, 15, 95, 30);
    combo.addItemList ({ "Kick", "Snare", "Hi-Hat", "Tom", "Overhead", "Other" }, 1);
    combo.setSelectedId (2, juce::dontSendNotification);

    // The desktop component count before the pop-up opens; a new top-level window raises it.
    const int before = juce::Desktop::getInstance().getNumComponents();
    combo.showPopup();

    juce::Component* popup = nullptr;
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Runs the message loop in 10 ms slices for up to 5 seconds until a new desktop component
    // appears. The newest one is taken as the pop-up.
    while (popup == nullptr && juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (juce::Desktop::getInstance().getNumComponents() > before)
            popup = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    }
    ASSERT_NE (popup, nullptr);

    // The snapshot is taken before the menus are dismissed, while the window still exists.
    const auto snapshot = popup->createComponentSnapshot (popup->getLocalBounds());
    juce::PopupMenu::dismissAllActiveMenus();
    // The look-and-feel is cleared before host is destroyed at the end of the test.
    host.setLookAndFeel (nullptr);

    // Adds a 20-pixel dark border around the pop-up.
    juce::Image image (juce::Image::ARGB, snapshot.getWidth() + 40, snapshot.getHeight() + 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff141414));
        g.drawImageAt (snapshot, 20, 20);
    }
    ASSERT_TRUE (writePng (image, "combo-popup.png"));

    // every pixel of an opaque pop-up window is painted (no white or undefined corners)
    if (popup->isOpaque())
    {
        // The top-left corner, a point on the left edge 40 pixels down and the bottom-right corner
        // must all be dark.
        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (1, 40), juce::Point<int> (snapshot.getWidth() - 1, snapshot.getHeight() - 1) })
            EXPECT_LT (snapshot.getPixelAt (p.x, p.y).getBrightness(), 0.3f) << p.toString();
    }
    // Leaves room for all six 25-pixel items.
    EXPECT_GE (snapshot.getHeight(), 6 * 25);
    EXPECT_GT (variety (snapshot, snapshot.getBounds()), 8);
}

