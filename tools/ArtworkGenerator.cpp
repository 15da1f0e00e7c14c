// Paints every interface image of Tamberon into a bundle folder's Resources tree, with JUCE's
// Graphics, from the drawing code below. One palette, one family of shapes:
//
//   Mood     a dark graphite studio tool: flat surfaces with soft depth (gentle vertical gradients,
//            1-px highlights on top edges, soft shadows below raised parts), no gloss, no texture.
//   Accent   rgb(79,198,241) carries meaning only: lit dots, active states, the original waveform.
//   Red      #e0483e is kept for the clip light.
//   Type     DejaVu Sans (fonts-dejavu-core), 10 px and up, captions upper case with letter spacing.
//            The captions painted into the background and the list header are 15 px high (a cap
//            height of 9 px) in a grey of at least 4.5:1 contrast on their panels, so that they read
//            at 100 % scale under dim light.
//   Shapes   4-px corners on buttons and panels, 3 px on small parts.
//
// Sizes follow the widgets that draw the images: image buttons are painted at their layout size,
// list rows at 42 px, scroll-bar pieces exactly 12 px thick (the look-and-feel places them without
// scaling), and the knob layers around the pivot that the knob's dot geometry uses, so that the
// rotating layers and the ring of dots share one centre.
//
//   ArtworkGenerator <bundle folder>     writes <bundle folder>/Resources/... and a stamp file
#include "LookAndFeel/TamberonFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>

using namespace juce;

namespace
{
    //==============================================================================
    // Palette
    namespace Pal
    {
        // Every palette entry is a JUCE ARGB word with full alpha. Several functions below also
        // use literal shades of their own, so changing an entry here changes only the parts that
        // name it.
        const Colour deepest { 0xff0e0e0f };
        const Colour window { 0xff141414 };
        const Colour panel { 0xff1b1b1c };
        const Colour panelLight { 0xff232324 };
        const Colour well { 0xff101011 };
        const Colour raisedTop { 0xff383839 };
        const Colour raised { 0xff2f2f30 };
        const Colour raisedBottom { 0xff272728 };
        const Colour hairDark { 0xff0d0d0d };
        const Colour hairLight { 0xff3a3a3a };
        const Colour textSecondary { 0xffb2b2b2 };
        const Colour textPrimary { 0xffd6d6d6 };
        const Colour textDisabled { 0xff5c5c5c };
        // The accent is the rgb(79,198,241) of the header. Glows, lit dots, pointers, selection
        // bars, hover outlines and the "on" states of toggles all draw with it.
        const Colour accent { 0xff4fc6f1 };
        const Colour accentDeep { 0xff2486ab };
        // The light partner of the accent. It is the highlight on a lit knob dot and the bright
        // centre of a lit meter LED.
        const Colour accentLight { 0xffdae8ec };
        const Colour readout { 0xffbfeaff };
        // The clip light is the only user of this red. It appears through its brighter and darker
        // variants in the lens gradient and the glow.
        const Colour clip { 0xffe0483e };
        const Colour tooltip { 0xffb3b3b3 };
        // The default colour of captionText. The list header passes textSecondary instead, so this
        // grey applies only to the captions on the background.
        const Colour caption { 0xff9d9da1 };
    }

    // The four looks a control image can take. Toggles save their "on", "active" or "clicked"
    // image from the down state, and no image set draws all four states.
    enum class State { normal, hover, down, disabled };

    constexpr float pi = MathConstants<float>::pi;

    //==============================================================================
    // Output
    File resourcesFolder;
    // Both counters are shared by save() and main(). Any failure stops main() before it writes the
    // stamp, and the written count becomes the stamp's text.
    int failures = 0, written = 0;

    // Encodes the image to PNG in memory, then replaces the file with those bytes. The checks
    // short-circuit, so a folder that cannot be created skips the encoding. A failure is reported
    // and counted but does not stop the run, so the remaining images are still written.
    void save (const String& relativePath, const Image& image)
    {
        auto file = resourcesFolder.getChildFile (relativePath);
        PNGImageFormat png;
        MemoryOutputStream data;

        // createDirectory returns a juce::Result whose operator! means "failed". It also succeeds
        // when the folder already exists, which happens for every image after the first one in a
        // folder.
        if (! file.getParentDirectory().createDirectory() || ! png.writeImageToStream (image, data)
            || ! file.replaceWithData (data.getData(), data.getDataSize()))
        {
            std::cerr << "ArtworkGenerator: cannot write " << file.getFullPathName() << std::endl;
            ++failures;
            return;
        }

        // Only images that were fully written are counted. The stamp and the closing message
        // report this number.
        ++written;
    }

    // Every image goes through here. make() creates a cleared (fully transparent) ARGB image of w
    // by h, hands the painter its size as floats so it can lay out in image coordinates, then
    // saves the image under the Resources folder.
    void make (const String& relativePath, int w, int h, const std::function<void (Graphics&, float, float)>& paint)
    {
        Image image (Image::ARGB, w, h, true);
        {
            // The Graphics context lives only in this block, so it is closed before the image is
            // encoded.
            Graphics g (image);
            // Sets high-quality resampling for any image drawn into this context.
            g.setImageResamplingQuality (Graphics::highResamplingQuality);
            paint (g, (float) w, (float) h);
        }
        save (relativePath, image);
    }

    //==============================================================================
    // Drawing helpers
    Font font (float height, bool bold = false, float tracking = 0.0f)
    {
        // JUCE's extra kerning is a fraction of the font height. A tracking of 0.12 on a 14-px
        // word adds about 1.7 px between letters.
        auto f = TamberonFonts::font (height, bold);
        f.setExtraKerningFactor (tracking);
        return f;
    }

    // Draws one line of text in area. With ellipses turned off, text that is too wide is cut
    // rather than ended with "...".
    void text (Graphics& g, const String& s, Rectangle<float> area, float height, Colour colour, bool bold = false,
               float tracking = 0.0f, Justification just = Justification::centred)
    {
        g.setColour (colour);
        g.setFont (font (height, bold, tracking));
        g.drawText (s, area, just, false);
    }

    /** A caption painted into an image: 15 px upper case (cap height 9 px) in the caption grey. A
        narrow place squeezes the letters horizontally rather than making them smaller. */
    constexpr float captionHeight = 15.0f;

    // Tracking defaults to 0.08, about 1.2 px at 15 px. A horizontalScale below 1 narrows the
    // glyphs while keeping their height, as the meter column's "SUPPRESSION" does at 0.84 with no
    // tracking.
    void captionText (Graphics& g, const String& s, Rectangle<float> area, Justification just = Justification::centred,
                  Colour colour = Pal::caption, float horizontalScale = 1.0f, float tracking = 0.08f)
    {
        auto f = font (captionHeight, false, tracking);
        f.setHorizontalScale (horizontalScale);
        g.setColour (colour);
        g.setFont (f);
        g.drawText (s, area, just, false);
    }

    // The four flags choose which corners get the radius. Corners left false stay square, which
    // lets segmented controls meet flush.
    Path rounded (Rectangle<float> r, float radius, bool tl = true, bool tr = true, bool bl = true, bool br = true)
    {
        Path p;
        p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, tl, tr, bl, br);
        return p;
    }

    // Both gradient points share x 0, so the colour varies only with y. Pixels above y0 or below
    // y1 take the end colours.
    void verticalFill (Graphics& g, const Path& p, Colour top, Colour bottom, float y0, float y1)
    {
        g.setGradientFill (ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false));
        g.fillPath (p);
    }

    /** Which corners of a box are rounded (segmented controls round only their outer ends). */
    struct Corners
    {
        // Every corner is rounded by default. Segmented buttons pass a set with the inner corners
        // turned off.
        bool tl = true, tr = true, bl = true, br = true;
    };

    /** A raised graphite control: soft shadow below, gradient body, 1-px top highlight, dark outline.
        Pressed controls sit inset: darker, the highlight moves to the bottom. */
    void raisedBox (Graphics& g, Rectangle<float> r, float radius, State st, Corners c = {})
    {
        // The half-pixel inset keeps the 1-px outline inside the image. Trimming 1 px off the
        // bottom leaves a row for the shadow, which is the body shifted down by 1 px.
        auto body = r.reduced (0.5f).withTrimmedBottom (1.0f);
        // The pressed look replaces the shadow, the edge light and the colours together, so every
        // branch below tests this one flag.
        const bool down = st == State::down;

        // shadow below the part
        if (! down)
        {
            // The shadow is filled before the body, so only its lowest row shows below the body.
            g.setColour (Colours::black.withAlpha (0.35f));
            g.fillPath (rounded (body.translated (0.0f, 1.0f), radius, c.tl, c.tr, c.bl, c.br));
        }

        auto p = rounded (body, radius, c.tl, c.tr, c.bl, c.br);
        // Normal parts keep the palette gradient. Hover brightens both ends by 12 %, while pressed
        // and disabled parts use their own darker pairs.
        Colour top = Pal::raisedTop, bottom = Pal::raisedBottom;

        if (st == State::hover)
        {
            top = top.brighter (0.12f);
            bottom = bottom.brighter (0.12f);
        }
        else if (down)
        {
            // For a pressed part the top is darker than the bottom, which reverses the usual
            // light-from-above gradient so the part reads as sunk.
            top = Colour (0xff1d1d1e);
            bottom = Colour (0xff252526);
        }
        else if (st == State::disabled)
        {
            top = Colour (0xff2a2a2a);
            bottom = Colour (0xff242424);
        }

        // The gradient spans the body alone, not the whole image, so the trimmed shadow row does
        // not stretch it.
        verticalFill (g, p, top, bottom, body.getY(), body.getBottom());

        // edge light: top for raised parts, a faint bottom one for pressed parts
        g.saveState();
        // Clipping to the body path keeps the 1-px light line and the inset shadow inside the
        // rounded corners. restoreState drops the clip before the outline is stroked.
        g.reduceClipRegion (p);
        // The line is 9 % white on normal and hover parts and 4 % on pressed and disabled ones.
        g.setColour (Colours::white.withAlpha (down ? 0.04f : (st == State::disabled ? 0.04f : 0.09f)));

        // A pressed part gets its light on its bottom row, and a raised part one row under the top
        // edge.
        if (down)
            g.fillRect (body.getX(), body.getBottom() - 1.0f, body.getWidth(), 1.0f);
        else
            g.fillRect (body.getX(), body.getY() + 1.0f, body.getWidth(), 1.0f);

        if (down)
        {
            // The inner shadow of a pressed part fades from 45 % black at the body's top to
            // nothing 6 px lower.
            g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.45f), 0.0f, body.getY(),
                                               Colours::transparentBlack, 0.0f, body.getY() + 6.0f, false));
            g.fillRect (body);
        }
        g.restoreState();

        // The dark outline is stroked last, over the fill and the light, so every state has the
        // same crisp edge.
        g.setColour (Pal::hairDark);
        g.strokePath (p, PathStrokeType (1.0f));
    }

    /** A recessed well (lists, meter, wave viewer): dark fill, inner shadow along the top, a faint
        light edge along the bottom. */
    void wellBox (Graphics& g, Rectangle<float> r, float radius, Colour fill = Pal::well)
    {
        // The half-pixel inset keeps the 1-px outline inside r. The inner shadow is clipped to
        // this path.
        auto p = rounded (r.reduced (0.5f), radius);
        g.setColour (fill);
        g.fillPath (p);
        g.saveState();
        g.reduceClipRegion (p);
        // A 5-px band, from 50 % black at the top edge down to nothing, makes the well look
        // recessed.
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.5f), 0.0f, r.getY(),
                                           Colours::transparentBlack, 0.0f, r.getY() + 5.0f, false));
        g.fillRect (r);
        g.restoreState();
        g.setColour (Pal::hairDark);
        g.strokePath (p, PathStrokeType (1.0f));
        g.setColour (Colours::white.withAlpha (0.05f));
        // The faint light line lies on the integer row at r's bottom, just under the box. It
        // starts and ends one radius in from the sides, so it does not run past the rounded
        // corners.
        g.drawHorizontalLine ((int) r.getBottom(), r.getX() + radius, r.getRight() - radius);
    }

    /** A flat panel of the background: slightly lighter than the window, with a top highlight. */
    void panelBox (Graphics& g, Rectangle<float> r, float radius = 6.0f)
    {
        // Like a raised part, but wider: a 2-px drop shadow, a fixed dark gradient, a 6 %
        // highlight one row under the top, and a dark outline.
        auto p = rounded (r.reduced (0.5f), radius);
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillPath (rounded (r.reduced (0.5f).translated (0.0f, 2.0f), radius));
        verticalFill (g, p, Colour (0xff1f1f20), Colour (0xff19191a), r.getY(), r.getBottom());
        g.saveState();
        g.reduceClipRegion (p);
        g.setColour (Colours::white.withAlpha (0.06f));
        g.fillRect (r.getX(), r.getY() + 1.0f, r.getWidth(), 1.0f);
        g.restoreState();
        g.setColour (Pal::hairDark);
        g.strokePath (p, PathStrokeType (1.0f));
    }

    // Hover and down share the accent, so a pressed icon differs from a hovered one only through
    // its box (and, on the transport, its glow).
    Colour iconColour (State st)
    {
        switch (st)
        {
            case State::hover:    return Pal::accent;
            case State::down:     return Pal::accent;
            case State::disabled: return Pal::textDisabled;
            case State::normal:   break;
        }
        return Pal::textSecondary;
    }

    /** A soft glow: concentric discs of falling alpha. */
    void glow (Graphics& g, Point<float> c, float radius, Colour colour, float alpha)
    {
        // A radial gradient (the last argument is true) from alpha at c to zero at the distance
        // radius. The second point only sets that distance, and the filled disc is exactly that
        // size.
        ColourGradient grad (colour.withAlpha (alpha), c.x, c.y, colour.withAlpha (0.0f), c.x + radius, c.y, true);
        g.setGradientFill (grad);
        g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
    }

    Path triangle (Point<float> a, Point<float> b, Point<float> c)
    {
        Path p;
        p.addTriangle (a, b, c);
        return p;
    }

    //==============================================================================
    // Buttons of the main window
    /** Transport segment: previous (left end), play (middle), next (right end). */
    void transportButton (const String& path, int w, int h, State st, int kind, Corners corners)
    {
        // The lambda copies st, kind and corners, so each call paints its own state into its own
        // file.
        make (path, w, h, [=] (Graphics& g, float W, float H) {
            raisedBox (g, { 0, 0, W, H }, 5.0f, st, corners);
            // The half-pixel rise centres the icon on the body. raisedBox's body runs from y 0.5
            // to H - 1.5, and its middle is H/2 - 0.5.
            auto c = Point<float> (W / 2.0f, H / 2.0f - 0.5f);
            g.setColour (iconColour (st));

            if (st == State::down)
                glow (g, c, 22.0f, Pal::accent, 0.18f);

            // glow() leaves a gradient fill in the context, so the icon colour is set again here
            // before the shapes are drawn.
            g.setColour (iconColour (st));
            // kind 0 is "previous", 2 is "next", and anything else is the middle play button. The
            // next icon mirrors previous about c.
            if (kind == 0) // previous: bar and a left-pointing triangle
            {
                g.fillRoundedRectangle (c.x - 10.0f, c.y - 8.0f, 3.0f, 16.0f, 1.0f);
                g.fillPath (triangle ({ c.x - 6.0f, c.y }, { c.x + 9.0f, c.y - 8.5f }, { c.x + 9.0f, c.y + 8.5f }));
            }
            else if (kind == 2) // next
            {
                g.fillRoundedRectangle (c.x + 7.0f, c.y - 8.0f, 3.0f, 16.0f, 1.0f);
                g.fillPath (triangle ({ c.x + 6.0f, c.y }, { c.x - 9.0f, c.y - 8.5f }, { c.x - 9.0f, c.y + 8.5f }));
            }
            else // play, and the pause bars while pressed or playing
            {
                // The pressed play image shows two pause bars, 5 by 18 px, 6 px apart, in place of
                // the triangle.
                if (st == State::down)
                {
                    g.fillRoundedRectangle (c.x - 8.0f, c.y - 9.0f, 5.0f, 18.0f, 1.0f);
                    g.fillRoundedRectangle (c.x + 3.0f, c.y - 9.0f, 5.0f, 18.0f, 1.0f);
                }
                else
                    g.fillPath (triangle ({ c.x - 7.0f, c.y - 10.5f }, { c.x - 7.0f, c.y + 10.5f }, { c.x + 11.0f, c.y }));
            }

            // the segment joints
            g.setColour (Pal::hairDark);
            // Where a segment has square corners it meets its neighbour. A 1-px dark line on that
            // edge draws the joint: the right edge of the left segment, both edges of the middle
            // one, and the left edge of the right one.
            if (! corners.tl) g.fillRect (0.0f, 0.0f, 1.0f, H - 1.0f);
            if (! corners.tr) g.fillRect (W - 1.0f, 0.0f, 1.0f, H - 1.0f);
        });
    }

    /** The two big actions ("ANALYZE", "EXPORT"): words with a small icon, accent underline when active. */
    void actionButton (const String& path, int w, int h, State st, const String& word, bool analyse, Corners corners)
    {
        // Only the normal state shows primary text. Hover and down use the accent for both the
        // icon and the word.
        make (path, w, h, [=] (Graphics& g, float W, float H) {
            raisedBox (g, { 0, 0, W, H }, 5.0f, st, corners);
            auto colour = st == State::normal ? Pal::textPrimary : Pal::accent;

            // icon: a waveform of bars for the analysis, an arrow out of a tray for the export
            auto ic = Rectangle<float> (W / 2.0f - 54.0f, H / 2.0f - 9.0f, 18.0f, 18.0f);
            // The icon box is 18 px square. Its left edge is 54 px left of the centre, so on the
            // 206-px buttons it spans x 49 to 67 and the word begins at 75.
            g.setColour (colour);

            if (analyse)
            {
                // Five bars at 35 % to 100 % of 16 px, 3.8 px apart and 2.2 px wide. They span 4 ×
                // 3.8 + 2.2 = 17.4 px, inside the 18-px box.
                const float bars[] = { 0.35f, 0.8f, 1.0f, 0.55f, 0.25f };
                for (int i = 0; i < 5; ++i)
                {
                    float bh = 16.0f * bars[i];
                    g.fillRoundedRectangle (ic.getX() + (float) i * 3.8f, ic.getCentreY() - bh / 2.0f, 2.2f, bh, 1.0f);
                }
            }
            else
            {
                // The tray is an open U. It starts 10 px below the icon's top, so the arrow rising
                // from inside it reads as leaving the tray.
                Path tray;
                tray.startNewSubPath (ic.getX() + 1.0f, ic.getY() + 10.0f);
                tray.lineTo (ic.getX() + 1.0f, ic.getBottom() - 1.0f);
                tray.lineTo (ic.getRight() - 1.0f, ic.getBottom() - 1.0f);
                tray.lineTo (ic.getRight() - 1.0f, ic.getY() + 10.0f);
                g.strokePath (tray, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));
                Path arrow;
                arrow.startNewSubPath (ic.getCentreX(), ic.getBottom() - 5.0f);
                arrow.lineTo (ic.getCentreX(), ic.getY() + 1.0f);
                g.strokePath (arrow, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));
                // The arrowhead's base is 5 px below the icon's top and its tip 0.5 px above. It
                // caps the shaft, which ends at the top + 1.
                g.fillPath (triangle ({ ic.getCentreX() - 4.5f, ic.getY() + 5.0f }, { ic.getCentreX() + 4.5f, ic.getY() + 5.0f },
                                      { ic.getCentreX(), ic.getY() - 0.5f }));
            }

            // The text box starts 28 px left of the centre and reaches 84 px. It ends 1 px above
            // the bottom to match the body trimmed by raisedBox.
            text (g, word, { W / 2.0f - 28.0f, 0.0f, 84.0f, H - 1.0f }, 14.0f, colour, true, 0.12f,
                  Justification::centredLeft);

            // The active action gets an 80-px accent underline, 7 px above the bottom edge and
            // centred.
            if (st == State::down)
            {
                g.setColour (Pal::accent.withAlpha (0.85f));
                g.fillRoundedRectangle (W / 2.0f - 40.0f, H - 7.0f, 80.0f, 2.0f, 1.0f);
            }

            // The same segment joints as on the transport: "ANALYZE" is a left segment and
            // "EXPORT" a right one.
            g.setColour (Pal::hairDark);
            if (! corners.tl) g.fillRect (0.0f, 0.0f, 1.0f, H - 1.0f);
            if (! corners.tr) g.fillRect (W - 1.0f, 0.0f, 1.0f, H - 1.0f);
        });
    }

    /** A small word button with an LED (bypass). */
    void ledWordButton (const String& path, int w, int h, State st, const String& word)
    {
        make (path, w, h, [=] (Graphics& g, float W, float H) {
            raisedBox (g, { 0, 0, W, H }, 4.0f, st);
            // The LED sits 14 px from the left edge, raised half a pixel to the body's centre like
            // the other icons.
            auto led = Point<float> (14.0f, H / 2.0f - 0.5f);

            if (st == State::down)
            {
                // A lit LED is a 9-px glow under a solid accent dot. The glow replaces the fill,
                // which is why the colour is set after it.
                glow (g, led, 9.0f, Pal::accent, 0.45f);
                g.setColour (Pal::accent);
            }
            else
                g.setColour (Colour (0xff111111));

            g.fillEllipse (led.x - 3.0f, led.y - 3.0f, 6.0f, 6.0f);
            g.setColour (Colours::white.withAlpha (0.08f));
            // A faint 7-px ring around the 6-px LED keeps an unlit LED visible on the dark body.
            g.drawEllipse (led.x - 3.5f, led.y - 3.5f, 7.0f, 7.0f, 1.0f);

            // The word is accent when on, primary when hovered and secondary otherwise. Its box
            // starts at x 24, clear of the LED.
            auto colour = st == State::down ? Pal::accent : (st == State::hover ? Pal::textPrimary : Pal::textSecondary);
            text (g, word, { 24.0f, 0.0f, W - 28.0f, H - 1.0f }, 11.0f, colour, true, 0.14f, Justification::centredLeft);
        });
    }

    //==============================================================================
    // Knobs
    struct KnobSet
    {
        String folder, prefix;       // e.g. "mainKnob", "main knob"
        int w, h;                    // design size; the centre is the pivot of the dot ring
        Point<float> translation;    // T of the dot geometry at scale 1
        Point<float> pivot;          // pivot of the dot image
        int dots;                    // the ring drawn dim into the base
        float sweep, offset;         // S and O of the dot geometry
        // The same radius sizes the dim dots painted into the base and the lit dot in the separate
        // "dot on" image, so the lit dot covers its dim one.
        float dotRadius;
        // The radii of the well, the turning body and the cap, all around centreOf(). Each is
        // smaller than the last, e.g. 149, 137 and 99 for the main set.
        float wellR, bodyR, capR;
        bool baseDisabled;           // the main set has its own disabled base
    };

    // The check box draws this image at its top-left corner, its label centred in the box's height
    // below y 2: in the warning alert's 30-px box the label's middle is at 17, in a track picker row
    // (a 28-px box at y 9 of a 42-px row) the row's middle is at 12. A dot at y 14 sits within 3 px
    // of both.
    constexpr int dotImageWidth = 18, dotImageHeight = 28;
    // Every dot image is the same 18 × 28 image with its dot at this point. The knob places that
    // image by rotating it about the pivot, which is why the ring's radius depends on this point.
    const Point<float> dotCentre { 9.0f, 14.0f };

    // The centre of every layer in the set. For the main set, (62 + 128, 64 + 128) = (190, 192),
    // which is the middle of its 380 × 384 image.
    Point<float> centreOf (const KnobSet& k) { return k.translation + k.pivot; }

    // The angle of dot i starts at 4.712385 rad plus the set's offset and advances by sweep/dots
    // per dot. dotCentre is rotated by it about the pivot and then shifted by T. Main set: dot 0
    // is at 4.692385 rad, steps are 4.886/39 ≈ 0.1253 rad, and the radius is |(9, 14) - (128,
    // 128)| ≈ 164.8 px. Since i stops at dots - 1, the last dot is one step short of the full
    // sweep.
    Point<float> dotPosition (const KnobSet& k, int i)
    {
        const float angle = (float) i * k.sweep / (float) k.dots + 4.712385f + k.offset;
        return dotCentre.transformedBy (AffineTransform::rotation (angle, k.pivot.x, k.pivot.y)
                                            .translated (k.translation.x, k.translation.y));
    }

    void dotImage (const String& path, float radius, bool lit)
    {
        // The image size is fixed, and only the radius comes from the set. The lit dot's glow has
        // a radius of 9, half the image width.
        make (path, dotImageWidth, dotImageHeight, [=] (Graphics& g, float, float) {
            auto c = dotCentre;
            if (lit)
            {
                glow (g, c, 9.0f, Pal::accent, 0.38f);
                g.setColour (Pal::accent);
                g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
                g.setColour (Pal::accentLight.withAlpha (0.8f));
                // A smaller light ellipse above the centre gives the lit dot a highlight.
                g.fillEllipse (c.x - radius * 0.45f, c.y - radius * 0.55f, radius * 0.9f, radius * 0.8f);
            }
            else
            {
                // the check box's unticked state: a clear ring around a dark dot
                g.setColour (Colour (0xff0a0a0a));
                // Unlit: a 1.5-px dark rim, a dark grey face and a light 1.2-px ring just outside
                // the face. The check box uses this as its unticked state.
                g.fillEllipse (c.x - radius - 1.5f, c.y - radius - 1.5f, radius * 2.0f + 3.0f, radius * 2.0f + 3.0f);
                g.setColour (Colour (0xff2a2a2c));
                g.fillEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f);
                g.setColour (Colour (0xff77777a));
                g.drawEllipse (c.x - radius - 0.5f, c.y - radius - 0.5f, radius * 2.0f + 1.0f, radius * 2.0f + 1.0f, 1.2f);
            }
        });
    }

    void knobBase (const KnobSet& k, const String& path, bool disabled)
    {
        // The base is a fixed layer: a shadow and a well under the body, plus the dim ring of dots
        // that the widget lights by drawing the "dot on" image over them.
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            auto c = centreOf (k);
            // Gives the square around a circle of radius r about the knob centre, for the ellipse
            // calls below.
            auto circle = [&] (float r) { return Rectangle<float> (c.x - r, c.y - r, r * 2.0f, r * 2.0f); };

            // seat: a soft shadow and the machined well the body turns in
            glow (g, c.translated (0.0f, 4.0f), k.wellR + 10.0f, Colours::black, 0.55f);
            // The well runs from dark at its top to lighter at its bottom, the reverse of a raised
            // part, so it reads as a hollow.
            g.setGradientFill (ColourGradient (Colour (0xff0b0b0c), c.x, c.y - k.wellR, Colour (0xff19191a), c.x, c.y + k.wellR, false));
            g.fillEllipse (circle (k.wellR));
            // Two 1-px rings: a faint light one half a pixel outside the well and a dark one half
            // a pixel inside, giving the well a bevelled lip.
            g.setColour (Colours::white.withAlpha (0.05f));
            g.drawEllipse (circle (k.wellR + 0.5f), 1.0f);
            g.setColour (Pal::hairDark);
            g.drawEllipse (circle (k.wellR - 0.5f), 1.0f);

            // the dim ring of dots: the lit dot image is drawn over these positions
            for (int i = 0; i < k.dots; ++i)
            {
                // The positions come from dotPosition(), the same function that places the lit
                // dots, so lit and dim dots coincide.
                auto p = dotPosition (k, i);
                auto r = k.dotRadius;
                g.setColour (Colour (0xff09090a));
                // Each dim dot has a dark halo 1 px wider than the dot, then a face and a faint
                // rim. The disabled base uses a darker face and a fainter rim.
                g.fillEllipse (p.x - r - 1.0f, p.y - r - 1.0f, r * 2.0f + 2.0f, r * 2.0f + 2.0f);
                g.setColour (disabled ? Colour (0xff1f1f20) : Colour (0xff2c2c2e));
                g.fillEllipse (p.x - r, p.y - r, r * 2.0f, r * 2.0f);
                g.setColour (Colours::white.withAlpha (disabled ? 0.02f : 0.06f));
                g.drawEllipse (p.x - r - 0.5f, p.y - r - 0.5f, r * 2.0f + 1.0f, r * 2.0f + 1.0f, 0.8f);
            }
        });
    }

    /** The turning side of the body: a knurled rim, so that the turn is visible. */
    void knobMidGradient (const KnobSet& k, const String& path)
    {
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            auto c = centreOf (k);
            auto R = k.bodyR;
            // A radial shade from lighter at the centre to darker at the rim. The grooves are
            // drawn over it.
            g.setGradientFill (ColourGradient (Colour (0xff2b2b2d), c.x, c.y, Colour (0xff1d1d1f), c.x + R, c.y, true));
            g.fillEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f);

            // One groove per roughly 1.1 px of radius, at least 48: the main body (R 137) gets
            // 123, and the small fine body (R 51) gets 48.
            const int grooves = jmax (48, (int) (R * 0.9f));
            for (int i = 0; i < grooves; ++i)
            {
                const float a = 2.0f * pi * (float) i / (float) grooves;
                const float s = std::sin (a), co = -std::cos (a);
                // Each groove runs from r0 to 1 px inside the rim, and r0 is at least 5 px and at
                // least 7 % of R inside it. For R 137, r0 = 137 - 9.59 ≈ 127.4.
                const float r0 = R - jmax (5.0f, R * 0.07f), r1 = R - 1.0f;
                // Light and dark grooves alternate, which makes the rotation of the layer visible.
                g.setColour ((i % 2) == 0 ? Colour (0xff3a3a3c) : Colour (0xff111112));
                g.drawLine (c.x + s * r0, c.y + co * r0, c.x + s * r1, c.y + co * r1, 1.2f);
            }
            g.setColour (Pal::hairDark);
            g.drawEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f, 1.2f);
        });
    }

    /** Still light on the body's rim: bright at the top, gone at the bottom. */
    void knobTopLightDetail (const KnobSet& k, const String& path)
    {
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            auto c = centreOf (k);
            // Half a pixel inside the body's radius, so the 1.2-px stroke stays on the body. The
            // gradient fades to nothing 20 % of R below the centre, so the lower rim gets no
            // light.
            auto R = k.bodyR - 0.5f;
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.22f), c.x, c.y - R,
                                               Colours::white.withAlpha (0.0f), c.x, c.y + R * 0.2f, false));
            g.drawEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f, 1.2f);
        });
    }

    /** The cap's shadow on the body, cast downwards. */
    void knobTopShadow (const KnobSet& k, const String& path)
    {
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            // The shadow is lowered by 6 % of the cap radius, so it shows more below the cap than
            // above. Main set: 99 × 0.06 ≈ 5.9 px.
            auto c = centreOf (k).translated (0.0f, k.capR * 0.06f);
            // The shadow reaches 12 % past the cap. Main set: R ≈ 110.9 for a cap of 99.
            auto R = k.capR + k.capR * 0.12f;
            ColourGradient grad (Colours::black.withAlpha (0.75f), c.x, c.y, Colours::black.withAlpha (0.0f), c.x + R, c.y, true);
            // The extra stop at 0.96 × capR / R (≈ 0.857) holds 60 % black just inside the cap's
            // edge, so the shadow fades only in the ring outside the cap.
            grad.addColour (k.capR / R * 0.96, Colours::black.withAlpha (0.6f));
            g.setGradientFill (grad);
            g.fillEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f);
        });
    }

    /** The turning cap with its pointer (pointing up in the image; the knob turns it). */
    void knobTopGradient (const KnobSet& k, const String& path, bool disabled)
    {
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            auto c = centreOf (k);
            auto R = k.capR;
            // The cap's radial fill runs from its centre out to its edge. The pointer is drawn at
            // the top, so the widget's rotation of this layer turns the pointer.
            g.setGradientFill (ColourGradient (Colour (0xff353537), c.x, c.y, Colour (0xff29292b), c.x + R, c.y, true));
            g.fillEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f);

            // fine concentric turning marks
            for (float r = R * 0.2f; r < R * 0.95f; r += jmax (2.0f, R * 0.035f))
            {
                // Faint rings from 20 % to 95 % of the radius, at least 2 px apart: about 22 rings
                // on the main cap (step ≈ 3.47 px) and 14 on the small fine cap (step 2 px).
                g.setColour (Colours::white.withAlpha (0.018f));
                g.drawEllipse (c.x - r, c.y - r, r * 2.0f, r * 2.0f, 0.8f);
            }

            // A lighter 1-px rim just inside the cap's edge separates it from the body's shadow.
            g.setColour (Colour (0xff47474a));
            g.drawEllipse (c.x - R + 0.5f, c.y - R + 0.5f, R * 2.0f - 1.0f, R * 2.0f - 1.0f, 1.0f);

            // pointer
            const float width = jmax (2.5f, R * 0.045f);
            // The pointer runs from half the radius to 86 % of it, straight up from the centre.
            // Its width is at least 2.5 px: 4.5 px on the main cap (99 × 0.045), 2.5 px on the
            // small fine cap.
            const float r0 = R * 0.5f, r1 = R * 0.86f;
            Path line;
            line.startNewSubPath (c.x, c.y - r0);
            line.lineTo (c.x, c.y - r1);
            const auto colour = disabled ? Colour (0xff5a5a5c) : Pal::accent;

            // An enabled pointer gets a soft accent stroke, three times its width, under it. A
            // disabled one is only a grey line.
            if (! disabled)
            {
                g.setColour (Pal::accent.withAlpha (0.18f));
                g.strokePath (line, PathStrokeType (width * 3.0f, PathStrokeType::curved, PathStrokeType::rounded));
            }
            g.setColour (colour);
            g.strokePath (line, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));
        });
    }

    /** A still, soft top light on the cap. */
    void knobTopLight (const KnobSet& k, const String& path)
    {
        make (path, k.w, k.h, [=] (Graphics& g, float, float) {
            auto c = centreOf (k);
            // This light is inset 1 px from the cap's edge. It is a separate image that the widget
            // leaves unrotated, so the light stays on top while the cap turns.
            auto R = k.capR - 1.0f;
            Path cap;
            cap.addEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f);
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.10f), c.x, c.y - R,
                                               Colours::white.withAlpha (0.0f), c.x, c.y + R * 0.1f, false));
            g.fillPath (cap);
            // A brighter rim stroke that fades out within the top 30 % of the cap (from c.y - R
            // down to c.y - 0.7R).
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.16f), c.x, c.y - R,
                                               Colours::white.withAlpha (0.0f), c.x, c.y - R * 0.7f, false));
            g.drawEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f, 1.0f);
        });
    }

    void knobSet (const KnobSet& k)
    {
        // Names a file, e.g. "mainKnob/main knob top light.png" for the main set.
        auto file = [&] (const String& role) { return k.folder + "/" + k.prefix + " " + role + ".png"; };
        knobBase (k, file ("base"), false);
        // Only sets with baseDisabled get a separate disabled base. Every set gets both top
        // gradients and the lit dot. The unlit dot is written once, from main().
        if (k.baseDisabled)
            knobBase (k, file ("base disabled"), true);
        knobMidGradient (k, file ("mid gradient"));
        knobTopLightDetail (k, file ("top light detail"));
        knobTopShadow (k, file ("top shadow"));
        knobTopGradient (k, file ("top gradient"), false);
        knobTopGradient (k, file ("top gradient disabled"), true);
        knobTopLight (k, file ("top light"));
        dotImage (file ("dot on"), k.dotRadius, true);
    }

    // The sets, with the dot geometry of the knob widget (T, pivot, S, O per dot count):
    //   main  (30+ dots)              T (62, 64),     pivot (128, 128)   -> centre (190, 192)
    //   focus (20-29 dots, main)      T (44-9, 44-7), pivot (96.4, 96)   -> centre (131.4, 133)
    //   fine  (20-29 dots)            T (40, 41),     pivot (88, 88)     -> centre (128, 129)
    //   small fine (10-19 dots)       T (20, 20),     pivot (57, 57)     -> centre (77, 77)
    // The dot image is 18 x 28 with its dot at (9, 14), so the ring radius is |(9, 14) - pivot|.
    const KnobSet mainSet { "mainKnob", "main knob", 380, 384, { 62, 64 }, { 128, 128 }, 39, 4.886f, -0.02f, 4.0f,
                            149.0f, 137.0f, 99.0f, true };
    // focus: T (35, 37) is the table's (44 - 9, 44 - 7). Its centre, (131.4, 133), sits within 0.1
    // px of the middle of its 263 × 266 image.
    const KnobSet focusSet { "plugin/focus", "focus knob", 263, 266, { 35, 37 }, { 96.4f, 96 }, 25, 4.804f, 0.06f, 3.6f,
                             108.0f, 99.0f, 72.0f, false };
    // fine: its centre, (128, 129), is exactly the middle of the 256 × 258 image.
    const KnobSet fineSet { "fineKnob", "fine knob", 256, 258, { 40, 41 }, { 88, 88 }, 23, 4.8f, 0.06f, 3.6f,
                            98.0f, 89.0f, 65.0f, false };
    // small fine: its centre, (77, 77), is the middle of the 154-px square. It shares the "fine
    // knob" prefix with fineSet, but its folder keeps the files apart.
    const KnobSet smallFineSet { "plugin/fine", "fine knob", 154, 154, { 20, 20 }, { 57, 57 }, 15, 4.72f, 0.15f, 3.0f,
                                 56.0f, 51.0f, 37.0f, false };

    //==============================================================================
    // Captions (knob names) and small word images
    void caption (const String& path, int w, int h, const String& word, bool enabled)
    {
        // A 10-px bold word, centred, with wide tracking. Disabled captions drop to the disabled
        // grey.
        make (path, w, h, [=] (Graphics& g, float W, float H) {
            text (g, word, { 0.0f, 0.0f, W, H }, 10.0f, enabled ? Pal::textSecondary : Pal::textDisabled, true, 0.16f);
        });
    }

    //==============================================================================
    // Background
    void background()
    {
        // The whole window's backdrop, 1280 × 760. The panels, wells and captions painted here sit
        // where the widgets are drawn over them.
        make ("bg.png", 1280, 760, [] (Graphics& g, float W, float H) {
            // A gentle vertical darkening of the whole window before the header and panels go on.
            g.setGradientFill (ColourGradient (Colour (0xff171718), 0.0f, 0.0f, Colour (0xff0f0f10), 0.0f, H, false));
            g.fillAll();

            // header with the two word marks over the logo hot spots
            g.setGradientFill (ColourGradient (Colour (0xff222223), 0.0f, 0.0f, Colour (0xff1a1a1b), 0.0f, 40.0f, false));
            g.fillRect (0.0f, 0.0f, W, 40.0f);
            g.setColour (Pal::hairDark);
            // A dark line with a faint light line under it makes a bevelled edge at the header's
            // bottom. The same pair divides the bottom row.
            g.fillRect (0.0f, 40.0f, W, 1.0f);
            g.setColour (Colours::white.withAlpha (0.04f));
            g.fillRect (0.0f, 41.0f, W, 1.0f);

            {
                // The word mark box: an accent dot 12 px in, with a glow drawn after it, so the
                // glow also lightens the dot.
                auto mark = Rectangle<float> (562.0f, 5.0f, 160.0f, 32.0f);
                g.setColour (Pal::accent);
                g.fillEllipse (mark.getX() + 12.0f, mark.getCentreY() - 3.5f, 7.0f, 7.0f);
                glow (g, { mark.getX() + 15.5f, mark.getCentreY() }, 9.0f, Pal::accent, 0.3f);
                // The word starts 26 px into the box, clear of the dot.
                text (g, "tamberon", mark.withTrimmedLeft (26.0f), 21.0f, Pal::textPrimary, true, 0.04f,
                      Justification::centredLeft);
            }
            text (g, "Corvel Union", { 1109.0f, 5.0f, 150.0f, 32.0f }, 14.0f, Pal::textSecondary, false, 0.06f,
                  Justification::centredRight);
            // Drawn with the 15-px caption style, left-aligned on the header's vertical middle.
            captionText (g, "DRUM BLEED REDUCTION", { 24.0f, 5.0f, 300.0f, 32.0f }, Justification::centredLeft);

            // wave viewer strip with the zoom column at its left
            panelBox (g, { 14.0f, 48.0f, 1252.0f, 160.0f });
            // The wave viewer's well. The zoom column has its own narrow well to its left.
            wellBox (g, { 68.0f, 54.0f, 1189.0f, 148.0f }, 4.0f, Colour (0xff0c0c0d));
            wellBox (g, { 24.0f, 54.0f, 30.0f, 148.0f }, 4.0f, Colour (0xff131314));

            // knob deck
            panelBox (g, { 14.0f, 216.0f, 682.0f, 428.0f });
            // A caption placed over the A/B switch's slot in the knob deck.
            captionText (g, "A / B", { 487.0f, 257.0f, 90.0f, 19.0f });

            // meter column
            panelBox (g, { 704.0f, 216.0f, 86.0f, 428.0f });
            // The meter column is only 86 px wide. The word is squeezed to 84 % with no tracking
            // instead of being made smaller.
            captionText (g, "SUPPRESSION", { 704.0f, 220.0f, 86.0f, 19.0f }, Justification::centred, Pal::caption, 0.84f, 0.0f);
            wellBox (g, { 715.0f, 240.0f, 64.0f, 353.0f }, 4.0f, Colours::black);
            captionText (g, "dB", { 704.0f, 596.0f, 86.0f, 19.0f });

            // file browser: header and lists
            panelBox (g, { 828.0f, 216.0f, 438.0f, 428.0f });
            wellBox (g, { 834.0f, 229.0f, 424.0f, 403.0f }, 4.0f, Colour (0xff121213));

            // bottom row: transport, volume and clip, actions
            panelBox (g, { 14.0f, 654.0f, 1252.0f, 76.0f });
            // Right-aligned so the word ends at x 496, beside where the volume slider starts.
            captionText (g, "VOLUME", { 424.0f, 683.0f, 72.0f, 19.0f }, Justification::centredRight, Pal::caption, 1.0f, 0.05f);
            g.setColour (Pal::hairDark);
            // Dividers at x 420 and 800 split the bottom row into transport, volume and actions.
            // Each has a faint light twin one pixel to its right.
            g.fillRect (420.0f, 664.0f, 1.0f, 56.0f);
            g.fillRect (800.0f, 664.0f, 1.0f, 56.0f);
            g.setColour (Colours::white.withAlpha (0.04f));
            g.fillRect (421.0f, 664.0f, 1.0f, 56.0f);
            g.fillRect (801.0f, 664.0f, 1.0f, 56.0f);

            // footer band (the footer image lies over it)
            g.setColour (Colour (0xff0f0f10));
            // The footer band fills the last 24 px. The footer image is drawn over it at run time.
            g.fillRect (0.0f, 736.0f, W, 24.0f);
        });
    }

    //==============================================================================
    // Look-and-feel images
    void comboImages()
    {
        // The closed combo box, 95 × 30, in a normal and a hover image. The hover image lightens
        // the fill and outlines the box in accent.
        for (auto hover : { false, true })
            make (hover ? "combobox/comboboxHover.png" : "combobox/comboboxNormal.png", 95, 30, [=] (Graphics& g, float W, float H) {
                // The box is inset 3 px top and bottom and 1 px at the sides of the 30-px image.
                auto r = Rectangle<float> (1.0f, 3.0f, W - 2.0f, H - 6.0f);
                auto p = rounded (r, 4.0f);
                verticalFill (g, p, hover ? Colour (0xff2e2e30) : Colour (0xff262628), hover ? Colour (0xff29292b) : Colour (0xff202022),
                              r.getY(), r.getBottom());
                g.setColour (hover ? Pal::accent.withAlpha (0.55f) : Colour (0xff3a3a3c));
                g.strokePath (p, PathStrokeType (1.0f));
                // A small down-pointing arrow, 10 px from the right edge.
                auto c = Point<float> (W - 10.0f, H / 2.0f);
                g.setColour (hover ? Pal::accent : Pal::textSecondary.withAlpha (0.8f));
                g.fillPath (triangle ({ c.x - 3.5f, c.y - 1.5f }, { c.x + 3.5f, c.y - 1.5f }, { c.x, c.y + 2.5f }));
            });

        // the open list: caps and items that together make one rounded panel
        auto panelFill = [] (Graphics& g, Rectangle<float> r, bool selected, Corners c) {
            // Items and caps share this fill so that, stacked, they read as one panel. The corner
            // flags decide which ends are rounded.
            auto p = rounded (r, 4.0f, c.tl, c.tr, c.bl, c.br);
            g.setColour (selected ? Colour (0xff333336) : Colour (0xff262628));
            g.fillPath (p);
            if (selected)
            {
                g.setColour (Pal::accent);
                // The selection marker is a 2-px accent bar, 3 px from the left, inset 5 px top
                // and bottom.
                g.fillRect (r.getX() + 3.0f, r.getY() + 5.0f, 2.0f, r.getHeight() - 10.0f);
            }
        };

        // The framework's pop-up window puts its items 2 px inside its edges, so the caps, which span
        // the whole window, keep 2 px clear at the sides to line up with the items.
        make ("combobox/comboboxActiveTop.png", 95, 6, [=] (Graphics& g, float W, float H) {
            // The rectangle is 12 px high in a 6-px image, so its lower part falls outside the
            // image. What remains is a rounded top with straight sides that continue into the
            // items.
            panelFill (g, { 2.0f, 0.0f, W - 4.0f, H + 6.0f }, false, { true, true, false, false });
            g.setColour (Colours::white.withAlpha (0.07f));
            // A faint highlight along the cap's top row, inset from the rounded corners.
            g.fillRect (5.0f, 0.0f, W - 10.0f, 1.0f);
        });
        make ("combobox/comboboxActiveBottom.png", 95, 6, [=] (Graphics& g, float W, float H) {
            // The mirror of the top cap: the rectangle starts 6 px above the image, so only its
            // rounded bottom lands in the image.
            panelFill (g, { 2.0f, -6.0f, W - 4.0f, H + 6.0f }, false, { false, false, true, true });
        });

        struct Item { const char* name; Corners corners; };
        // The top, middle and bottom items differ only in their rounded corners, and each comes in
        // a plain and a selected version, giving six images.
        for (auto item : { Item { "Top", { true, true, false, false } }, Item { "Mid", { false, false, false, false } },
                           Item { "Bottom", { false, false, true, true } } })
            for (auto selected : { false, true })
                make (String ("combobox/comboboxActive") + item.name + (selected ? "SelectedItem.png" : "Item.png"), 95, 25,
                      [=] (Graphics& g, float W, float H) {
                          // Items fill the full width, unlike the caps, because the pop-up already
                          // places its items 2 px inside its edges.
                          panelFill (g, { 0.0f, 0.0f, W, H }, selected, item.corners);
                          // Every item but the bottom one gets a faint divider on its last row,
                          // inset 6 px from each side.
                          if (String (item.name) != "Bottom")
                          {
                              g.setColour (Colours::black.withAlpha (0.25f));
                              g.fillRect (6.0f, H - 1.0f, W - 12.0f, 1.0f);
                          }
                      });
    }

    void tooltipImages()
    {
        // The tooltip's pointer: its base is the bottom row and its apex the top centre, in the
        // tooltip grey.
        make ("tooltip/tooltipArrow.png", 14, 7, [] (Graphics& g, float W, float H) {
            g.setColour (Pal::tooltip);
            g.fillPath (triangle ({ 0.0f, H }, { W, H }, { W / 2.0f, 0.0f }));
        });

        struct Corner { const char* name; float cx, cy; };
        // Each 3-px corner image holds a quarter of a 6-px disc. The disc's centre, given by cx
        // and cy, sits in the image's inner corner. For NW the centre is (3, 3), so the image
        // shows the disc's upper-left quarter.
        for (auto c : { Corner { "NW", 3.0f, 3.0f }, Corner { "NE", 0.0f, 3.0f }, Corner { "SW", 3.0f, 0.0f }, Corner { "SE", 0.0f, 0.0f } })
            make (String ("tooltip/tooltipCorner") + c.name + ".png", 3, 3, [=] (Graphics& g, float, float) {
                g.setColour (Pal::tooltip);
                g.fillEllipse (c.cx - 3.0f, c.cy - 3.0f, 6.0f, 6.0f);
            });
    }

    void scrollbarImages()
    {
        // Track: a dark groove; thumb: a lighter pill 8 px wide inside the 12-px bar.
        auto piece = [] (const String& path, bool vertical, int part, bool thumb) {
            // The end pieces are 6 px long and the middle piece 4 px. The scroll bar stretches the
            // middle piece between the ends.
            const int len = part == 1 ? 4 : 6;
            const int w = vertical ? 12 : len, h = vertical ? len : 12;
            make (path, w, h, [=] (Graphics& g, float W, float H) {
                // draw a 12 x 40 pill along the bar and cut the piece out of it
                const float L = 40.0f;
                // The thumb is an 8-px pill at x 2 and the track a 6-px groove at x 3, both
                // centred in the 12-px bar. The pill is 40 px long, so its rounded ends fit in the
                // end pieces.
                Rectangle<float> pill = thumb ? Rectangle<float> (2.0f, 0.5f, 8.0f, L - 1.0f) : Rectangle<float> (3.0f, 0.0f, 6.0f, L);
                const float r = pill.getWidth() / 2.0f;
                // Part 0 shows the pill's first 6 px (the rounded start). Part 1 is shifted by 20
                // to show the straight middle. Part 2 is shifted by 40 - 6 = 34 to show the last 6
                // px (the rounded end).
                float shift = part == 0 ? 0.0f : (part == 1 ? -L / 2.0f : -(L - (float) len));
                // Horizontal pieces use a matrix that swaps the axes: x' = y + shift and y' = x.
                // The same vertical pill is drawn lying along x, with the shift applied along its
                // length.
                AffineTransform t = vertical ? AffineTransform::translation (0.0f, shift)
                                             : AffineTransform (0.0f, 1.0f, shift, 1.0f, 0.0f, 0.0f);
                Path p;
                p.addRoundedRectangle (pill, r);
                p.applyTransform (t);
                g.setColour (thumb ? Colour (0xff4a4a4d) : Colour (0xff0b0b0c));
                g.fillPath (p);
                if (thumb)
                {
                    g.setColour (Colours::white.withAlpha (0.08f));
                    g.strokePath (p, PathStrokeType (0.8f));
                }
                // The painter lays out in fixed pill coordinates, so the image size it is handed
                // goes unused.
                ignoreUnused (W, H);
            });
        };

        // Vertical bars name their parts Top/Mid/Bottom and horizontal bars Left/Mid/Right. Each
        // part index writes a track and a thumb piece for both orientations.
        const char* vNames[] = { "Top", "Mid", "Bottom" };
        const char* hNames[] = { "Left", "Mid", "Right" };
        for (int part = 0; part < 3; ++part)
        {
            piece (String ("scrollbar/scrollbarVerticalPath") + vNames[part] + ".png", true, part, false);
            piece (String ("scrollbar/scrollbarVerticalSelector") + vNames[part] + ".png", true, part, true);
            piece (String ("scrollbar/scrollbarHorizontalPath") + hNames[part] + ".png", false, part, false);
            piece (String ("scrollbar/scrollbarHorizontalSelector") + hNames[part] + ".png", false, part, true);
        }
    }

    void progressImages()
    {
        make ("progressBar/progressBarEmpty.png", 200, 20, [] (Graphics& g, float W, float H) {
            // The empty bar is a plain well with a 6-px radius.
            wellBox (g, { 0.0f, 0.0f, W, H }, 6.0f, Colour (0xff0e0e0f));
        });
        make ("progressBar/progressBarFilled.png", 200, 20, [] (Graphics& g, float W, float H) {
            // The filled bar is inset 1 px with a radius half a pixel smaller, so it sits inside
            // the empty bar's outline when drawn over it.
            auto p = rounded ({ 1.0f, 1.0f, W - 2.0f, H - 2.0f }, 5.5f);
            verticalFill (g, p, Colour (0xff3aa9d4), Colour (0xff1f7ea3), 1.0f, H - 1.0f);
            g.saveState();
            g.reduceClipRegion (p);
            // A 25 % white line on the second row, clipped to the rounded fill, gives the bar a
            // lit top edge.
            g.setColour (Colours::white.withAlpha (0.25f));
            g.fillRect (0.0f, 1.0f, W, 1.0f);
            g.restoreState();
        });
    }

    void popUpAndButtons()
    {
        // The pop-up's base is a 6-px-rounded panel. Its outline is the light hairline instead of
        // the dark one, so it stands out from the window under it.
        make ("popUp/popUpBase.png", 448, 250, [] (Graphics& g, float W, float H) {
            auto r = Rectangle<float> (0.0f, 0.0f, W, H);
            auto p = rounded (r.reduced (0.5f), 6.0f);
            verticalFill (g, p, Colour (0xff232325), Colour (0xff18181a), 0.0f, H);
            g.saveState();
            g.reduceClipRegion (p);
            g.setColour (Colours::white.withAlpha (0.07f));
            g.fillRect (0.0f, 1.0f, W, 1.0f);
            g.restoreState();
            g.setColour (Pal::hairLight);
            g.strokePath (p, PathStrokeType (1.0f));
        });

        for (auto hover : { false, true })
            make (hover ? "button/buttonHover.png" : "button/buttonNormal.png", 100, 30, [=] (Graphics& g, float W, float H) {
                // The generic button: a raised box, plus an inner accent outline on hover. The
                // outline ends above the 1-px shadow row.
                raisedBox (g, { 0.0f, 0.0f, W, H }, 4.0f, hover ? State::hover : State::normal);
                if (hover)
                {
                    g.setColour (Pal::accent.withAlpha (0.5f));
                    g.drawRoundedRectangle (1.0f, 1.0f, W - 2.0f, H - 3.0f, 4.0f, 1.0f);
                }
            });

        // A/B switch: two halves; the lit half is the active setting
        struct Ab { const char* name; int lit; State st; };
        // Four images combine side and state. For "Disabled", lit is -1, so neither side matches
        // it: no half is raised and both letters are grey.
        for (auto ab : { Ab { "ANormal", 0, State::normal }, Ab { "AHover", 0, State::hover }, Ab { "BNormal", 1, State::normal },
                         Ab { "BHover", 1, State::hover }, Ab { "Disabled", -1, State::disabled } })
            make (String ("abSwitch/abSwitch") + ab.name + ".png", 90, 30, [=] (Graphics& g, float W, float H) {
                auto outer = Rectangle<float> (0.0f, 0.0f, W, H);
                wellBox (g, outer, 5.0f, Colour (0xff0f0f10));
                for (int side = 0; side < 2; ++side)
                {
                    // The left half runs from x 2 to W/2 and the right half from W/2 to W - 2, so
                    // the halves meet at the middle inside the well's 2-px margin.
                    auto half = Rectangle<float> (side == 0 ? 2.0f : W / 2.0f, 2.0f, W / 2.0f - 2.0f, H - 4.0f);
                    const bool lit = side == ab.lit;
                    if (lit)
                        raisedBox (g, half, 4.0f, ab.st == State::hover ? State::hover : State::normal);
                    // Disabled overrides everything. Otherwise the lit side is accent, and the
                    // unlit side is secondary grey on hover and a dimmer grey otherwise.
                    Colour colour = ab.st == State::disabled ? Pal::textDisabled
                                  : lit ? Pal::accent
                                  : (ab.st == State::hover ? Pal::textSecondary : Colour (0xff6a6a6d));
                    if (lit)
                    {
                        // The lit half gets a 4-px LED, 11 px from its left edge, with a small
                        // glow.
                        auto led = Point<float> (half.getX() + 11.0f, half.getCentreY() - 0.5f);
                        glow (g, led, 6.0f, Pal::accent, 0.5f);
                        g.setColour (Pal::accent);
                        g.fillEllipse (led.x - 2.0f, led.y - 2.0f, 4.0f, 4.0f);
                    }
                    // The letter is centred on its half, and the half's last row is left out, as
                    // raisedBox does.
                    text (g, side == 0 ? "A" : "B", half.withTrimmedBottom (1.0f), 13.0f, colour, true);
                }
            });
    }

    //==============================================================================
    // Lists
    void rowImage (const String& path, int w, int h, int kind) // 0 normal, 1 hover, 2 selected, 3 empty
    {
        // One row image per kind. kind 3 (an empty row) is darker and has a fainter top light.
        make (path, w, h, [=] (Graphics& g, float W, float H) {
            Colour fill = kind == 1 ? Colour (0xff222224) : kind == 2 ? Colour (0xff2a2a2d) : kind == 3 ? Colour (0xff141415) : Colour (0xff1a1a1b);
            g.setColour (fill);
            g.fillAll();
            // Each row has a faint light top row and a dark bottom row, so stacked rows show a
            // bevelled seam.
            g.setColour (Colours::white.withAlpha (kind == 3 ? 0.015f : 0.035f));
            g.fillRect (0.0f, 0.0f, W, 1.0f);
            g.setColour (Colour (0xff0d0d0d));
            g.fillRect (0.0f, H - 1.0f, W, 1.0f);

            // A selected row gets a 10 % accent wash that fades out 60 % of the way across, and a
            // 3-px accent bar at its left. Both skip the seam rows.
            if (kind == 2)
            {
                g.setGradientFill (ColourGradient (Pal::accent.withAlpha (0.10f), 0.0f, 0.0f, Pal::accent.withAlpha (0.0f), W * 0.6f, 0.0f, false));
                g.fillRect (0.0f, 1.0f, W, H - 2.0f);
                g.setColour (Pal::accent);
                g.fillRect (0.0f, 1.0f, 3.0f, H - 2.0f);
            }
        });
    }

    void listImages()
    {
        struct List { const char* name; int w; };
        // The group list (135 px) draws the "Track" images, the track list (285 px) the "Channel"
        // ones; each list draws its top and bottom edges at their natural size.
        for (auto list : { List { "Channel", 285 }, List { "Track", 135 } })
        {
            // Produces names such as "fileBrowser/fileBrowserChannelNormal.png". Every row is 42
            // px high.
            const String base = String ("fileBrowser/fileBrowser") + list.name;
            rowImage (base + "Normal.png", list.w, 42, 0);
            rowImage (base + "Hover.png", list.w, 42, 1);
            rowImage (base + "Selected.png", list.w, 42, 2);
            rowImage (base + "Empty.png", list.w, 42, 3);
            // The top edge: a dark line, then 3 px of the empty-row colour, with a 30 % black
            // shadow over the first of those rows.
            make (base + "Top.png", list.w, 4, [] (Graphics& g, float W, float) {
                g.setColour (Colour (0xff0d0d0d));
                g.fillRect (0.0f, 0.0f, W, 1.0f);
                g.setColour (Colour (0xff141415));
                g.fillRect (0.0f, 1.0f, W, 3.0f);
                g.setColour (Colours::black.withAlpha (0.3f));
                g.fillRect (0.0f, 1.0f, W, 1.0f);
            });
            // The bottom edge: the empty-row colour, closed by a dark last row.
            make (base + "Bottom.png", list.w, 4, [] (Graphics& g, float W, float H) {
                g.setColour (Colour (0xff141415));
                g.fillRect (0.0f, 0.0f, W, H - 1.0f);
                g.setColour (Colour (0xff0d0d0d));
                g.fillRect (0.0f, H - 1.0f, W, 1.0f);
            });
        }

        // the insert marker: a 2-px accent line across the middle, so that either half shows one pixel of it
        make ("fileBrowser/fileBrowserChannelInsert.png", 135, 8, [] (Graphics& g, float W, float) {
            // The marker is 8 px high: a faint 4-px accent band at rows 2 to 5 with a solid 2-px
            // line at rows 3 and 4. Cut at row 4, each half holds one solid row.
            g.setColour (Pal::accent.withAlpha (0.25f));
            g.fillRect (0.0f, 2.0f, W, 4.0f);
            g.setColour (Pal::accent);
            g.fillRect (0.0f, 3.0f, W, 2.0f);
        });

        // Only the top corners are rounded, so the header sits flush on the list well below it.
        make ("fileBrowser/fileBrowserHeader.png", 418, 28, [] (Graphics& g, float W, float H) {
            auto p = rounded ({ 0.5f, 0.5f, W - 1.0f, H - 1.0f }, 4.0f, true, true, false, false);
            verticalFill (g, p, Colour (0xff262628), Colour (0xff202022), 0.0f, H);
            g.setColour (Colours::white.withAlpha (0.06f));
            g.fillRect (3.0f, 1.0f, W - 6.0f, 1.0f);
            g.setColour (Pal::hairDark);
            g.strokePath (p, PathStrokeType (1.0f));
            // The divider at x 133 sits in the gap between the "GROUPS" caption (x 12 to 130) and
            // "TRACKS" (from x 145).
            g.fillRect (133.0f, 6.0f, 1.0f, H - 12.0f);
            captionText (g, "GROUPS", { 12.0f, 0.0f, 118.0f, H }, Justification::centredLeft, Pal::textSecondary);
            captionText (g, "TRACKS", { 145.0f, 0.0f, 130.0f, H }, Justification::centredLeft, Pal::textSecondary);
            captionText (g, "TYPE", { 310.0f, 0.0f, 95.0f, H }, Justification::centred, Pal::textSecondary);
        });

        // The close cross of a track row, 16 × 18. Hover adds a round grey backing and turns the
        // cross white.
        for (auto hover : { false, true })
            make (hover ? "fileBrowser/fileBrowserTrackCloseHover.png" : "fileBrowser/fileBrowserTrackCloseNormal.png", 16, 18,
                  [=] (Graphics& g, float W, float H) {
                      auto c = Point<float> (W / 2.0f, H / 2.0f);
                      if (hover)
                      {
                          g.setColour (Colour (0xff3a3a3d));
                          g.fillEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
                      }
                      g.setColour (hover ? Colours::white : Colour (0xff8a8a8d));
                      Path x;
                      x.startNewSubPath (c.x - 3.5f, c.y - 3.5f);
                      x.lineTo (c.x + 3.5f, c.y + 3.5f);
                      x.startNewSubPath (c.x + 3.5f, c.y - 3.5f);
                      x.lineTo (c.x - 3.5f, c.y + 3.5f);
                      // Two 7-px diagonals through the centre, stroked with round caps.
                      g.strokePath (x, PathStrokeType (1.5f, PathStrokeType::curved, PathStrokeType::rounded));
                  });

        // export button of a processed track row: an arrow out of a tray
        for (auto st : { State::normal, State::hover, State::down })
        {
            // Each state maps to a file name: normal, hover, and "Active" for down.
            const char* name = st == State::normal ? "Normal" : st == State::hover ? "Hover" : "Active";
            make (String ("exportChannel/exportChannel") + name + ".png", 28, 28, [=] (Graphics& g, float W, float H) {
                // The box is inset 2 px, so the 28-px image leaves room for its shadow and
                // outline.
                raisedBox (g, { 2.0f, 2.0f, W - 4.0f, H - 4.0f }, 4.0f, st);
                auto colour = iconColour (st);
                g.setColour (colour);
                Path tray;
                tray.startNewSubPath (9.0f, 13.5f);
                tray.lineTo (9.0f, 18.5f);
                tray.lineTo (19.0f, 18.5f);
                tray.lineTo (19.0f, 13.5f);
                g.strokePath (tray, PathStrokeType (1.5f, PathStrokeType::curved, PathStrokeType::rounded));
                Path arrow;
                arrow.startNewSubPath (14.0f, 16.0f);
                arrow.lineTo (14.0f, 9.0f);
                g.strokePath (arrow, PathStrokeType (1.5f, PathStrokeType::curved, PathStrokeType::rounded));
                // The arrow's shaft rises from y 16 to 9, and this head's tip reaches y 7 above
                // it, within the tray's open top.
                g.fillPath (triangle ({ 10.8f, 11.0f }, { 17.2f, 11.0f }, { 14.0f, 7.0f }));
                ignoreUnused (H);
            });
        }
    }

    //==============================================================================
    // Meter, sliders, small buttons
    void meterImages()
    {
        // The meter's 58 × 347 base: a black rectangle with a slightly lighter inner field
        // starting 44 px down, and a dark 1-px frame.
        make ("suppressionMeter/suppressionMeterBase.png", 58, 347, [] (Graphics& g, float W, float H) {
            g.setColour (Colour (0xff0b0b0c));
            g.fillRect (0.0f, 0.0f, W, H);
            g.setColour (Colour (0xff121213));
            // The field is inset 3 px on the left, 6 on the right, 44 at the top and 8 at the
            // bottom.
            g.fillRect (3.0f, 44.0f, W - 9.0f, H - 52.0f);
            g.setColour (Pal::hairDark);
            g.drawRect (0.0f, 0.0f, W, H, 1.0f);
        });
        make ("suppressionMeter/suppressionIndincatorBase.png", 58, 36, [] (Graphics& g, float W, float H) {
            auto r = Rectangle<float> (3.0f, 3.0f, W - 6.0f, H - 6.0f);
            auto p = rounded (r, 3.0f);
            // The readout box is a dark tinted gradient with a faint readout-colour outline, inset
            // 3 px.
            verticalFill (g, p, Colour (0xff0c1418), Colour (0xff101b20), r.getY(), r.getBottom());
            g.setColour (Pal::readout.withAlpha (0.12f));
            g.strokePath (p, PathStrokeType (1.0f));
        });
        make ("suppressionMeter/suppressionIndincatorGlow.png", 58, 36, [] (Graphics& g, float W, float) {
            // a faint glass sheen across the top of the readout
            Path sheen;
            // Only the top two corners of the 9-px sheen are rounded. The sheen fades out at its
            // bottom edge (y 13).
            sheen.addRoundedRectangle (4.0f, 4.0f, W - 8.0f, 9.0f, 2.5f, 2.5f, true, true, false, false);
            g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.07f), 0.0f, 4.0f, Colours::white.withAlpha (0.0f), 0.0f, 13.0f, false));
            g.fillPath (sheen);
        });
        for (auto on : { false, true })
        {
            make (on ? "suppressionMeter/suppressionMeterHeaderOn.png" : "suppressionMeter/suppressionMeterHeaderOff.png", 55, 8,
                  [=] (Graphics& g, float W, float H) {
                      // The header mark is a 2-px bar across the middle, accent when on and dark
                      // grey when off.
                      g.setColour (on ? Pal::accent.withAlpha (0.65f) : Colour (0xff242426));
                      g.fillRoundedRectangle (6.0f, H / 2.0f - 1.0f, W - 12.0f, 2.0f, 1.0f);
                  });
            make (on ? "suppressionMeter/suppressionMeterLedOn.png" : "suppressionMeter/suppressionMeterLedOff.png", 55, 7,
                  [=] (Graphics& g, float W, float H) {
                      auto r = Rectangle<float> (6.0f, 1.0f, W - 12.0f, H - 2.0f);
                      if (on)
                      {
                          g.setColour (Pal::accent.withAlpha (0.22f));
                          // A lit segment first gets a faint accent halo, 1 px wider and 0.8 px
                          // taller, then a radial fill.
                          g.fillRoundedRectangle (r.expanded (1.0f, 0.8f), 2.0f);
                          // The radial gradient runs from accentLight at the segment's centre to
                          // accent at its left edge (the radius is half the segment's width).
                          g.setGradientFill (ColourGradient (Pal::accentLight, r.getCentreX(), 0.0f, Pal::accent, r.getX(), 0.0f, true));
                      }
                      else
                          g.setColour (Colour (0xff1e1e20));
                      g.fillRoundedRectangle (r, 1.5f);
                  });
        }
    }

    void sliderImages()
    {
        // The groove stops 8 px short of the right end: the clip light overlaps the volume bar's
        // last pixels in the main window, and the handle's travel ends at x 223 anyway.
        make ("slider/slider path.png", 236, 6, [] (Graphics& g, float W, float H) {
            // The groove is 226 px wide, from x 2 to 228, so it stops 8 px short of the 236-px
            // image.
            wellBox (g, { 2.0f, 0.0f, W - 10.0f, H }, 3.0f, Colour (0xff0a0a0b));
        });
        make ("slider/slider path fill.png", 236, 6, [] (Graphics& g, float W, float H) {
            // The fill is inset half a pixel inside the groove, with a radius half a pixel
            // smaller, so it never covers the groove's outline.
            auto p = rounded ({ 2.5f, 0.5f, W - 11.0f, H - 1.0f }, 2.5f);
            verticalFill (g, p, Pal::accent, Pal::accentDeep, 0.0f, H);
        });
        make ("slider/slider path vertical.png", 6, 125, [] (Graphics& g, float W, float H) {
            wellBox (g, { 0.0f, 0.0f, W, H }, 3.0f, Colour (0xff0a0a0b));
        });
        // The handle is centred at (9, 11) in an 18 × 20 image. The extra 2 px below leave room
        // for the dark glow shifted 1 px down under it.
        make ("slider/slider knob.png", 18, 20, [] (Graphics& g, float, float) {
            auto c = Point<float> (9.0f, 11.0f);
            glow (g, c.translated (0.0f, 1.0f), 9.0f, Colours::black, 0.6f);
            g.setGradientFill (ColourGradient (Colour (0xff4a4a4d), c.x, c.y - 7.0f, Colour (0xff2c2c2f), c.x, c.y + 7.0f, false));
            g.fillEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
            g.setColour (Pal::hairDark);
            g.drawEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f, 1.0f);
            g.setColour (Pal::accent);
            // A 4-px accent dot marks the handle's centre.
            g.fillEllipse (c.x - 2.0f, c.y - 2.0f, 4.0f, 4.0f);
        });
        // Both signs use the same 1.5-px horizontal bar across the 11-px square. The plus adds the
        // vertical bar.
        for (auto plus : { false, true })
            make (plus ? "slider/slider plus.png" : "slider/slider minus.png", 11, 11, [=] (Graphics& g, float W, float H) {
                g.setColour (Pal::textSecondary);
                g.fillRoundedRectangle (1.5f, H / 2.0f - 0.75f, W - 3.0f, 1.5f, 0.75f);
                if (plus)
                    g.fillRoundedRectangle (W / 2.0f - 0.75f, 1.5f, 1.5f, H - 3.0f, 0.75f);
            });
    }

    void smallButtons()
    {
        // bypass
        ledWordButton ("bypass/bypass.png", 87, 32, State::normal, "BYPASS");
        // The three bypass states share one painter. Only the LED and the word colour change
        // between them.
        ledWordButton ("bypass/bypass over.png", 87, 32, State::hover, "BYPASS");
        ledWordButton ("bypass/bypass on.png", 87, 32, State::down, "BYPASS");

        // clip light
        for (auto on : { false, true })
            make (on ? "clip/clipOn.png" : "clip/clipOff.png", 41, 41, [=] (Graphics& g, float W, float H) {
                // The clip light: a 34-px dark seat and a 28-px lens on top of it. When lit, a red
                // glow fills the seat's edge.
                auto c = Point<float> (W / 2.0f, H / 2.0f);
                g.setColour (Colour (0xff0a0a0a));
                g.fillEllipse (c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
                if (on)
                {
                    glow (g, c, 20.0f, Pal::clip, 0.5f);
                    // The lit lens runs from a brighter red at 6 px above the centre to a darker
                    // red at 14 px below it. The unlit lens is a dim red-grey.
                    g.setGradientFill (ColourGradient (Pal::clip.brighter (0.4f), c.x, c.y - 6.0f, Pal::clip.darker (0.3f), c.x, c.y + 14.0f, false));
                }
                else
                    g.setGradientFill (ColourGradient (Colour (0xff2c2224), c.x, c.y - 14.0f, Colour (0xff1c1718), c.x, c.y + 14.0f, false));
                g.fillEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f);
                g.setColour (Colours::white.withAlpha (on ? 0.25f : 0.06f));
                g.drawEllipse (c.x - 14.0f, c.y - 14.0f, 28.0f, 28.0f, 1.0f);
                // The word sits over the lens, white when lit and a muted grey-red when not.
                text (g, "CLIP", { 0.0f, 0.0f, W, H }, 10.0f, on ? Colours::white : Colour (0xff7a6a6b), true, 0.06f);
            });

        // select files (shown in the empty track list)
        for (auto st : { State::normal, State::hover, State::down })
        {
            const char* name = st == State::normal ? "Normal" : st == State::hover ? "Hover" : "Active";
            make (String ("selectFiles/selectFiles") + name + ".png", 119, 29, [=] (Graphics& g, float W, float H) {
                raisedBox (g, { 0.0f, 0.0f, W, H }, 4.0f, st);
                auto colour = st == State::normal ? Pal::textPrimary : Pal::accent;
                g.setColour (colour);
                // A plus sign. The horizontal bar spans x 12 to 21 and the vertical bar is centred
                // at x 16.5, so both share one centre, raised half a pixel like the other icons.
                g.fillRoundedRectangle (12.0f, H / 2.0f - 0.75f - 0.5f, 9.0f, 1.5f, 0.75f);
                g.fillRoundedRectangle (15.75f, H / 2.0f - 4.5f - 0.5f, 1.5f, 9.0f, 0.75f);
                text (g, "SELECT FILES", { 27.0f, 0.0f, W - 32.0f, H - 1.0f }, 10.0f, colour, true, 0.12f, Justification::centredLeft);
            });
        }

        // normalise toggle of the wave viewer: two arrows pushing a waveform to full height
        for (auto st : { State::normal, State::hover, State::down })
        {
            const char* name = st == State::normal ? "Normal" : st == State::hover ? "Hover" : "Active";
            make (String ("normaliseWaveform/normaliseWaveform") + name + ".png", 28, 28, [=] (Graphics& g, float W, float H) {
                raisedBox (g, { 2.0f, 2.0f, W - 4.0f, H - 4.0f }, 4.0f, st);
                g.setColour (iconColour (st));
                // A small waveform of five bars, 2.6 px apart, scaled from a 12-px height.
                const float hs[] = { 0.3f, 0.7f, 1.0f, 0.6f, 0.35f };
                for (int i = 0; i < 5; ++i)
                {
                    float bh = 12.0f * hs[i];
                    g.fillRoundedRectangle (8.0f + (float) i * 2.6f, H / 2.0f - 0.5f - bh / 2.0f, 1.6f, bh, 0.8f);
                }
                // Two 14-px rules, at y 7 and 18.8, are the limits that the bars are pushed
                // towards.
                g.fillRect (7.0f, 7.0f, 14.0f, 1.2f);
                g.fillRect (7.0f, H - 9.2f, 14.0f, 1.2f);
            });
        }

        // the folder page's toggle: exports go into the group's folder without asking
        for (auto st : { State::normal, State::hover, State::down })
        {
            // This set names its states Off, Over and On rather than Normal, Hover and Active.
            const char* name = st == State::normal ? "Off" : st == State::hover ? "Over" : "On";
            make (String ("exportGroupButton/export") + name + ".png", 358, 30, [=] (Graphics& g, float, float H) {
                // A 16-px check box, vertically centred, 4 px from the left. The label starts at x
                // 28.
                auto box = Rectangle<float> (4.0f, H / 2.0f - 8.0f, 16.0f, 16.0f);
                wellBox (g, box, 4.0f, Colour (0xff0e0e0f));
                if (st == State::hover)
                {
                    g.setColour (Pal::accent.withAlpha (0.7f));
                    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
                }
                if (st == State::down)
                {
                    glow (g, box.getCentre(), 10.0f, Pal::accent, 0.35f);
                    g.setColour (Pal::accent);
                    // When on, the box holds a 2-px-rounded accent square, inset 4 px, with a
                    // glow.
                    g.fillRoundedRectangle (box.reduced (4.0f), 2.0f);
                }
                // The label is primary text when off and near-white on hover and when on.
                text (g, "Export into the group's folder without asking", { 28.0f, 0.0f, 330.0f, H }, 12.0f,
                      st == State::normal ? Pal::textPrimary : Colours::whitesmoke, false, 0.0f, Justification::centredLeft);
            });
        }
    }

    //==============================================================================
    // Footer and the maker's buttons
    void footerImages()
    {
        // The footer strip is 1280 wide, like the window. Its 1-px dark line over a faint light
        // line repeats the header's bevel.
        make ("cu/corvelUnion.png", 1280, 24, [] (Graphics& g, float W, float H) {
            g.setGradientFill (ColourGradient (Colour (0xff121213), 0.0f, 0.0f, Colour (0xff0d0d0e), 0.0f, H, false));
            g.fillAll();
            g.setColour (Pal::hairDark);
            g.fillRect (0.0f, 0.0f, W, 1.0f);
            g.setColour (Colours::white.withAlpha (0.04f));
            g.fillRect (0.0f, 1.0f, W, 1.0f);
            g.setColour (Colour (0xff1f1f21));
            // A short divider 38 px from the right edge, inset 6 px top and bottom.
            g.fillRect (1242.0f, 6.0f, 1.0f, H - 12.0f);
        });

        for (auto st : { State::normal, State::hover, State::down })
        {
            const char* name = st == State::normal ? "Normal" : st == State::hover ? "Hover" : "Clicked";
            // Each state has its own colour, shared by all three footer buttons: grey, accent on
            // hover, and the deep accent when clicked.
            const auto colour = st == State::normal ? Colour (0xff8a8a8d) : st == State::hover ? Pal::accent : Pal::accentDeep;

            make (String ("cu/cuSiteButton") + name + ".png", 124, 24, [=] (Graphics& g, float W, float H) {
                text (g, "Corvel Union", { 12.0f, 1.0f, W - 12.0f, H - 1.0f }, 11.0f, colour, true, 0.04f, Justification::centredLeft);
            });
            make (String ("cu/cuStoreButton") + name + ".png", 24, 24, [=] (Graphics& g, float, float) {
                // a shopping bag
                g.setColour (colour);
                // The bag's body is an 11 × 9 rounded outline, with the handle arc above it.
                g.drawRoundedRectangle (6.5f, 9.5f, 11.0f, 9.0f, 1.5f, 1.4f);
                Path handle;
                // JUCE measures arc angles clockwise from twelve o'clock. From -π/2 to π/2 is the
                // upper half of an ellipse centred on the bag's top edge, which forms the handle.
                handle.addCentredArc (12.0f, 9.5f, 3.0f, 3.5f, 0.0f, -pi / 2.0f, pi / 2.0f, true);
                g.strokePath (handle, PathStrokeType (1.4f));
            });
            make (String ("cu/cuHelpButton") + name + ".png", 24, 24, [=] (Graphics& g, float W, float H) {
                g.setColour (colour);
                g.drawEllipse (4.5f, 4.5f, 15.0f, 15.0f, 1.4f);
                // A "?" centred in a 15-px circle, half a pixel lower to match the circle's
                // centre.
                text (g, "?", { 0.0f, 0.5f, W, H }, 11.0f, colour, true);
            });
        }
    }

    //==============================================================================
    // Transport and actions
    void mainButtons()
    {
        // The inner corners are square and the outer ones rounded: the left segment rounds its
        // left corners, the right segment its right ones, and the middle segment none.
        const Corners left { true, false, true, false }, mid { false, false, false, false }, right { false, true, false, true };
        struct Named { const char* file; State st; };

        for (auto n : { Named { "previous", State::normal }, Named { "previous over", State::hover }, Named { "previous down", State::down } })
            transportButton (String ("previousButton/") + n.file + ".png", 102, 55, n.st, 0, left);
        for (auto n : { Named { "play", State::normal }, Named { "play over", State::hover }, Named { "play down", State::down } })
            transportButton (String ("playButton/") + n.file + ".png", 170, 55, n.st, 1, mid);
        for (auto n : { Named { "next", State::normal }, Named { "next over", State::hover }, Named { "next down", State::down } })
            transportButton (String ("nextButton/") + n.file + ".png", 102, 55, n.st, 2, right);

        // The two 206-px action buttons form their own left and right segments. "process on" is
        // the down state with its accent underline.
        for (auto n : { Named { "process", State::normal }, Named { "process over", State::hover }, Named { "process on", State::down } })
            actionButton (String ("processButton/") + n.file + ".png", 206, 55, n.st, "ANALYZE", true, left);
        for (auto n : { Named { "export", State::normal }, Named { "export over", State::hover }, Named { "export on", State::down } })
            actionButton (String ("exportButton/") + n.file + ".png", 206, 55, n.st, "EXPORT", false, right);
    }

    //==============================================================================
    // Application icon: a knob's ring of lit dots around a dark cap on a graphite tile
    void icon (int size)
    {
        // The icon is drawn on a 256-unit design and scaled by s = W/256. The 48-px icon uses s =
        // 0.1875.
        make ("icon/tamberon-" + String (size) + ".png", size, size, [] (Graphics& g, float W, float) {
            const float s = W / 256.0f;
            auto tile = Rectangle<float> (8.0f, 8.0f, 240.0f, 240.0f) * s;
            // The tile is inset 8 units on each side, with a corner radius of 44 units.
            auto p = rounded (tile, 44.0f * s);
            verticalFill (g, p, Colour (0xff2a2a2c), Colour (0xff141415), tile.getY(), tile.getBottom());
            g.setColour (Colours::white.withAlpha (0.08f));
            g.strokePath (p, PathStrokeType (2.0f * s));

            auto c = Point<float> (128.0f, 132.0f) * s;
            const int n = 15;
            for (int i = 0; i < n; ++i)
            {
                // Fifteen dots span 270°, starting at 225° and stepping 270/14 ≈ 19.3°. The point
                // is (sin a, -cos a), so 0° is straight up and angles run clockwise, and 225°
                // lands at the lower left.
                const float a = (225.0f + 270.0f * (float) i / (float) (n - 1)) * pi / 180.0f;
                auto d = c + Point<float> (std::sin (a), -std::cos (a)) * (86.0f * s);
                // The first ten dots are lit and glow. The other five are dark grey.
                const bool lit = i < 10;
                const float r = 8.0f * s;
                if (lit)
                    glow (g, d, r * 2.2f, Pal::accent, 0.35f);
                g.setColour (lit ? Pal::accent : Colour (0xff3a3a3d));
                g.fillEllipse (d.x - r, d.y - r, r * 2.0f, r * 2.0f);
            }

            // The cap (58 units) covers the centre, well inside the dot ring at 86 units.
            const float R = 58.0f * s;
            g.setGradientFill (ColourGradient (Colour (0xff414144), c.x, c.y - R, Colour (0xff222224), c.x, c.y + R, false));
            g.fillEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f);
            g.setColour (Colours::black.withAlpha (0.5f));
            g.drawEllipse (c.x - R, c.y - R, R * 2.0f, R * 2.0f, 2.0f * s);

            // The pointer takes dot 9's angle (225 + 270 × 9/14 ≈ 398.6°, i.e. 38.6° past the
            // top), so it points at the last lit dot.
            const float a = (225.0f + 270.0f * 9.0f / 14.0f) * pi / 180.0f;
            Path line;
            // The stroke runs from 18 to 48 units out along that angle, so it starts off the
            // centre and ends inside the cap's edge.
            line.startNewSubPath (c + Point<float> (std::sin (a), -std::cos (a)) * (18.0f * s));
            line.lineTo (c + Point<float> (std::sin (a), -std::cos (a)) * (48.0f * s));
            g.setColour (Pal::accent);
            g.strokePath (line, PathStrokeType (9.0f * s, PathStrokeType::curved, PathStrokeType::rounded));
        });
    }
}

//==============================================================================
int main (int argc, char* argv[])
{
    // Exactly one argument, the bundle folder, is required. Anything else prints the usage and
    // exits with 2 before any image is written.
    if (argc != 2)
    {
        std::cerr << "usage: ArtworkGenerator <bundle folder>" << std::endl;
        return 2;
    }

    // A relative argument is resolved against the current working directory. Every image path is
    // then taken relative to the Resources folder inside it.
    resourcesFolder = File::getCurrentWorkingDirectory().getChildFile (argv[1]).getChildFile ("Resources");

    // A missing font is only a warning: the images are still written, with the default font.
    if (TamberonFonts::getTypeface (false) == nullptr)
        std::cerr << "ArtworkGenerator: DejaVu Sans not found in " << TamberonFonts::getFontFolder().getFullPathName()
                  << " (install fonts-dejavu-core); using the default font" << std::endl;

    // The order only decides the order of the files on disk. The unlit main dot and the four
    // captions are written here rather than through knobSet.
    background();
    knobSet (mainSet);
    knobSet (focusSet);
    knobSet (fineSet);
    knobSet (smallFineSet);
    dotImage ("mainKnob/main knob dot off.png", mainSet.dotRadius, false);
    caption ("mainKnob/focus.png", 40, 10, "FOCUS", true);
    caption ("mainKnob/focus disabled.png", 40, 10, "FOCUS", false);
    caption ("fineKnob/fine.png", 64, 10, "FINE", true);
    caption ("fineKnob/fine disabled.png", 64, 10, "FINE", false);
    comboImages();
    tooltipImages();
    scrollbarImages();
    progressImages();
    popUpAndButtons();
    listImages();
    meterImages();
    sliderImages();
    smallButtons();
    footerImages();
    mainButtons();
    icon (256);
    icon (48);

    // Any failed image ends the run with 1 before the stamp is written, so no stamp is left for an
    // incomplete set.
    if (failures > 0)
        return 1;

    // the stamp tells the build that the whole set is there
    if (! resourcesFolder.getChildFile ("artwork.stamp").replaceWithText (String (written) + " images\n"))
        return 1;

    // Reports how many images were written and where.
    std::cout << "ArtworkGenerator: " << written << " images in " << resourcesFolder.getFullPathName() << std::endl;
    return 0;
}
