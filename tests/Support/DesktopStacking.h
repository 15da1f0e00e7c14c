// What the X server knows about the windows on the screen, for tests that run a window manager:
// which window is in front, which one has the keys, whether a window manager runs at all, and a
// window's modal state. The few Xlib calls are found in the library the framework loads too, on a
// connection of their own.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <dlfcn.h>

namespace DesktopStacking
{
    namespace Detail
    {
        struct X11
        {
            using OpenDisplay = void* (*) (const char*);
            using DefaultRootWindow = unsigned long (*) (void*);
            using QueryTree = int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
            using Free = int (*) (void*);
            using InternAtom = unsigned long (*) (void*, const char*, int);
            using GetSelectionOwner = unsigned long (*) (void*, unsigned long);
            using GetWindowProperty = int (*) (void*, unsigned long, unsigned long, long, long, int, unsigned long,
                                               unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
            using GetInputFocus = int (*) (void*, unsigned long*, int*);
            using GetGeometry = int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned int*,
                                         unsigned int*, unsigned int*, unsigned int*);
            using TranslateCoordinates = int (*) (void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);

            static X11& get()
            {
                static X11 x11;
                return x11;
            }

            bool isReady() const noexcept
            {
                return display != nullptr && root != 0 && queryTree != nullptr && free != nullptr
                       && internAtom != nullptr && getSelectionOwner != nullptr && getWindowProperty != nullptr;
            }

            /** The window's parent and, through children, the window's siblings from bottom to top;
                false when the window is gone. */
            bool query (unsigned long window, unsigned long& parent, juce::Array<unsigned long>* children = nullptr) const
            {
                unsigned long rootOfTree = 0;
                unsigned long* list = nullptr;
                unsigned int count = 0;

                if (queryTree (display, window, &rootOfTree, &parent, &list, &count) == 0)
                    return false;

                if (children != nullptr)
                    for (unsigned int i = 0; i < count; ++i)
                        children->add (list[i]);

                if (list != nullptr)
                    free (list);

                return true;
            }

            void* display = nullptr;
            unsigned long root = 0;
            QueryTree queryTree = nullptr;
            Free free = nullptr;
            InternAtom internAtom = nullptr;
            GetSelectionOwner getSelectionOwner = nullptr;
            GetWindowProperty getWindowProperty = nullptr;
            GetInputFocus getInputFocus = nullptr;
            GetGeometry getGeometry = nullptr;
            TranslateCoordinates translateCoordinates = nullptr;

        private:
            X11()
            {
                auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

                if (library == nullptr)
                    return;

                auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
                auto defaultRoot = reinterpret_cast<DefaultRootWindow> (dlsym (library, "XDefaultRootWindow"));
                queryTree = reinterpret_cast<QueryTree> (dlsym (library, "XQueryTree"));
                free = reinterpret_cast<Free> (dlsym (library, "XFree"));
                internAtom = reinterpret_cast<InternAtom> (dlsym (library, "XInternAtom"));
                getSelectionOwner = reinterpret_cast<GetSelectionOwner> (dlsym (library, "XGetSelectionOwner"));
                getWindowProperty = reinterpret_cast<GetWindowProperty> (dlsym (library, "XGetWindowProperty"));
                getInputFocus = reinterpret_cast<GetInputFocus> (dlsym (library, "XGetInputFocus"));
                getGeometry = reinterpret_cast<GetGeometry> (dlsym (library, "XGetGeometry"));
                translateCoordinates = reinterpret_cast<TranslateCoordinates> (dlsym (library, "XTranslateCoordinates"));

                if (openDisplay != nullptr && defaultRoot != nullptr)
                    display = openDisplay (nullptr);

                if (display != nullptr)
                    root = defaultRoot (display);
            }
        };
    }

    /** True while a window manager runs on the display (it owns the screen's "WM_S0" selection). */
    inline bool hasWindowManager()
    {
        auto& x11 = Detail::X11::get();
        return x11.isReady() && x11.getSelectionOwner (x11.display, x11.internAtom (x11.display, "WM_S0", 0)) != 0;
    }

    /** The child of the root window that holds the window: the window manager's frame around it, or
        the window itself without a window manager; 0 when it is gone. */
    inline unsigned long frameOf (juce::uint64 window)
    {
        auto& x11 = Detail::X11::get();

        if (! x11.isReady())
            return 0;

        for (auto current = (unsigned long) window;;)
        {
            unsigned long parent = 0;

            if (current == 0 || ! x11.query (current, parent))
                return 0;

            if (parent == x11.root)
                return current;

            current = parent;
        }
    }

    /** Where the window lies on the screen as the X server has it (its top-left corner in screen
        coordinates and its size); empty when it is gone. */
    inline juce::Rectangle<int> screenAreaOf (juce::uint64 window)
    {
        auto& x11 = Detail::X11::get();
        unsigned long rootOfTree = 0, child = 0;
        int x = 0, y = 0, screenX = 0, screenY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;

        if (! x11.isReady() || x11.getGeometry == nullptr || x11.translateCoordinates == nullptr || window == 0
            || x11.getGeometry (x11.display, (unsigned long) window, &rootOfTree, &x, &y, &width, &height, &border, &depth) == 0
            || x11.translateCoordinates (x11.display, (unsigned long) window, x11.root, 0, 0, &screenX, &screenY, &child) == 0)
            return {};

        return { screenX, screenY, (int) width, (int) height };
    }

    /** Where the window manager's frame around the window lies on the screen (the window's own area
        without a window manager); empty when it is gone. */
    inline juce::Rectangle<int> frameAreaOf (juce::uint64 window)
    {
        return screenAreaOf (frameOf (window));
    }

    /** True when the window's frame lies in front of the other's on the screen. */
    inline bool isInFrontOf (juce::uint64 window, juce::uint64 other)
    {
        auto& x11 = Detail::X11::get();
        unsigned long unused = 0;
        juce::Array<unsigned long> bottomToTop;
        const auto a = frameOf (window), b = frameOf (other);

        if (a == 0 || b == 0 || a == b || ! x11.query (x11.root, unused, &bottomToTop))
            return false;

        return bottomToTop.indexOf (a) > bottomToTop.indexOf (b) && bottomToTop.indexOf (b) >= 0;
    }

    /** True when the X server sends the keys to the window now (it holds the input focus). */
    inline bool hasInputFocus (juce::uint64 window)
    {
        auto& x11 = Detail::X11::get();
        unsigned long focused = 0;
        int revert = 0;

        return x11.isReady() && x11.getInputFocus != nullptr && window != 0
               && x11.getInputFocus (x11.display, &focused, &revert) != 0 && focused == (unsigned long) window;
    }

    /** True when the window's desktop state ("_NET_WM_STATE") holds "_NET_WM_STATE_MODAL". */
    inline bool isMarkedModal (juce::uint64 window)
    {
        auto& x11 = Detail::X11::get();

        if (! x11.isReady() || window == 0)
            return false;

        const auto state = x11.internAtom (x11.display, "_NET_WM_STATE", 0);
        const auto modal = x11.internAtom (x11.display, "_NET_WM_STATE_MODAL", 0);
        unsigned long type = 0, count = 0, after = 0;
        int format = 0;
        unsigned char* data = nullptr;
        bool found = false;

        if (x11.getWindowProperty (x11.display, (unsigned long) window, state, 0, 64, 0, 4 /* XA_ATOM */,
                                   &type, &format, &count, &after, &data) == 0 && data != nullptr)
        {
            if (format == 32)
                for (unsigned long i = 0; i < count; ++i)
                    found = found || reinterpret_cast<unsigned long*> (data)[i] == modal;

            x11.free (data);
        }

        return found;
    }
}
