#pragma once

// Tests that open windows need a display (the test run provides one with xvfb-run); without one they
// are skipped.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace TestDisplay
{
    /** True when a display is there and ready for JUCE windows. Without a window manager some of the
        atoms that JUCE looks up (only if they exist) are missing, and the first window then fails with
        a BadAtom error; interning them up front creates them on the server. The connection stays
        open, since a bare X server resets when its last client leaves and forgets the atoms. */
    inline bool prepare()
    {
        const char* name = std::getenv ("DISPLAY");

        if (name == nullptr || *name == 0)
            return false;

        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        static void* display = openDisplay != nullptr ? openDisplay (name) : nullptr;

        // The framework ignores X errors only while its window system lives; between tests, or
        // while it shuts down, Xlib's default handler would end the whole process on an error
        // about a window that another test process has just destroyed. The framework restores
        // this handler when it removes its own.
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        static const bool handlerSet = [x11]
        {
            if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
                setErrorHandler ([] (void*, void*) { std::fputs ("test display: X error ignored\n", stderr); return 0; });
            return true;
        }();
        (void) handlerSet;

        if (display == nullptr || internAtom == nullptr)
            return false;

        for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            internAtom (display, atom, 0);

        return true;
    }
}
