// Saves what the X display shows of one top-level window (or of the whole screen) as a PNG file.
//
//     tamberon-e2e-xshot OUT.png [WINDOW-ID]
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: tamberon-e2e-xshot OUT.png [WINDOW-ID]\n");
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }

    // Base 0 lets strtoul read the window id as decimal or as 0x hexadecimal. Without an id, the
    // root window is captured, which is the whole screen.
    Window window = argc > 2 ? (Window) std::strtoul (argv[2], nullptr, 0) : DefaultRootWindow (display);
    XWindowAttributes attributes;

    if (XGetWindowAttributes (display, window, &attributes) == 0)
    {
        std::fprintf (stderr, "no such window\n");
        return 1;
    }

    // The whole window area is read from its own origin in ZPixmap format with all planes, which
    // gives one packed value per pixel for XGetPixel.
    XImage* shot = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                              AllPlanes, ZPixmap);

    if (shot == nullptr)
    {
        std::fprintf (stderr, "cannot read the window\n");
        return 1;
    }

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

    {
        // The BitmapData is scoped to this block, so the written pixels are back in the image
        // before the image is encoded.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long p = XGetPixel (shot, x, y);
                // The channels come from masking and then shifting by 16, 8 and 0, which fits
                // masks of 0xff0000, 0x00ff00 and 0x0000ff: a pixel 0x336699 gives red 0x33, green
                // 0x66 and blue 0x99.
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                           (juce::uint8) ((p & shot->green_mask) >> 8),
                                                           (juce::uint8) (p & shot->blue_mask)));
            }
    }

    // The juce::Image already holds every pixel at this point, so the X image and the connection
    // are released before the PNG is written.
    XDestroyImage (shot);
    XCloseDisplay (display);

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    target.getParentDirectory().createDirectory();
    // The old file is deleted first because a FileOutputStream writes after any existing content
    // instead of replacing it.
    target.deleteFile();
    juce::FileOutputStream out (target);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::fprintf (stderr, "cannot write %s\n", target.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
