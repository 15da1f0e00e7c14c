#include "Widgets/TamberonDesktopWindows.h"

#include <dlfcn.h>

namespace
{
    /** The few Xlib calls needed, found in the library the framework loads as well, on a connection
        of their own (window properties live on the server, whichever connection sets them). */
    struct X11
    {
        using OpenDisplay = void* (*) (const char*);
        using SetTransientForHint = int (*) (void*, unsigned long, unsigned long);
        using GetTransientForHint = int (*) (void*, unsigned long, unsigned long*);
        using Flush = int (*) (void*);

        static X11& get()
        {
            static X11 x11;
            return x11;
        }

        bool isReady() const noexcept
        {
            return display != nullptr && setTransientForHint != nullptr && getTransientForHint != nullptr && flush != nullptr;
        }

        void* display = nullptr;
        SetTransientForHint setTransientForHint = nullptr;
        GetTransientForHint getTransientForHint = nullptr;
        Flush flush = nullptr;

    private:
        X11()
        {
            library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay"));
            setTransientForHint = reinterpret_cast<SetTransientForHint> (dlsym (library, "XSetTransientForHint"));
            getTransientForHint = reinterpret_cast<GetTransientForHint> (dlsym (library, "XGetTransientForHint"));
            flush = reinterpret_cast<Flush> (dlsym (library, "XFlush"));

            if (openDisplay != nullptr)
                display = openDisplay (nullptr);
        }

        void* library = nullptr;
    };
}

namespace TamberonDesktopWindows
{
    juce::uint64 getWindow (juce::Component& component)
    {
        auto* peer = component.getTopLevelComponent()->getPeer();
        return peer != nullptr ? (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    bool setTransientFor (juce::Component& dialog, juce::Component& owner)
    {
        auto& x11 = X11::get();
        const auto dialogWindow = getWindow (dialog), ownerWindow = getWindow (owner);

        if (! x11.isReady() || dialogWindow == 0 || ownerWindow == 0 || dialogWindow == ownerWindow)
            return false;

        x11.setTransientForHint (x11.display, (unsigned long) dialogWindow, (unsigned long) ownerWindow);
        x11.flush (x11.display);
        return true;
    }

    juce::uint64 getTransientFor (juce::Component& dialog)
    {
        auto& x11 = X11::get();
        const auto dialogWindow = getWindow (dialog);
        unsigned long owner = 0;

        if (! x11.isReady() || dialogWindow == 0
            || x11.getTransientForHint (x11.display, (unsigned long) dialogWindow, &owner) == 0)
            return 0;

        return (juce::uint64) owner;
    }
}
