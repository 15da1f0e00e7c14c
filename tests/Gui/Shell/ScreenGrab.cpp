#include "ScreenGrab.h"

#include <dlfcn.h>

// For Xlib's types only (after the framework's headers); the functions are looked up at run time in
// the library the framework loads too, on a connection of their own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ScreenGrab
{
    juce::Image grab (juce::Rectangle<int> area)
    {
        static void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr || area.isEmpty())
            return {};

        static auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
        static auto rootWindow = reinterpret_cast<decltype (&XDefaultRootWindow)> (dlsym (library, "XDefaultRootWindow"));
        static auto getImage = reinterpret_cast<decltype (&XGetImage)> (dlsym (library, "XGetImage"));
        static Display* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;

        static auto screenWidth = reinterpret_cast<decltype (&XDisplayWidth)> (dlsym (library, "XDisplayWidth"));
        static auto screenHeight = reinterpret_cast<decltype (&XDisplayHeight)> (dlsym (library, "XDisplayHeight"));

        if (display == nullptr || rootWindow == nullptr || getImage == nullptr || screenWidth == nullptr || screenHeight == nullptr)
            return {};

        // The server reads only what lies on the screen: a window near an edge is shot up to the edge.
        const auto screen = juce::Rectangle<int> (screenWidth (display, 0), screenHeight (display, 0));
        area = area.getIntersection (screen);

        if (area.isEmpty())
            return {};

        XImage* shot = getImage (display, rootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap);

        if (shot == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const unsigned long p = XGetPixel (shot, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                               (juce::uint8) ((p & shot->green_mask) >> 8),
                                                               (juce::uint8) (p & shot->blue_mask)));
                }
        }

        XDestroyImage (shot);
        return image;
    }
}
