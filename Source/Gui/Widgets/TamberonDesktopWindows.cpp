#include "Widgets/TamberonDesktopWindows.h"

#include <dlfcn.h>

// For Xlib's types and constants only (after the framework's headers, whose names some of its macros
// would change); the functions are looked up in the library at run time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
    /** The few Xlib calls needed, found in the library the framework loads as well, on a connection
        of their own (window properties live on the server, whichever connection sets them). */
    struct X11
    {
        static X11& get()
        {
            static X11 x11;
            return x11;
        }

        bool isReady() const noexcept
        {
            return display != nullptr && setTransientForHint != nullptr && getTransientForHint != nullptr
                   && internAtom != nullptr && changeProperty != nullptr && sendEvent != nullptr
                   && defaultRootWindow != nullptr && flush != nullptr;
        }

        Display* display = nullptr;
        decltype (&XSetTransientForHint) setTransientForHint = nullptr;
        decltype (&XGetTransientForHint) getTransientForHint = nullptr;
        decltype (&XInternAtom) internAtom = nullptr;
        decltype (&XChangeProperty) changeProperty = nullptr;
        decltype (&XSendEvent) sendEvent = nullptr;
        decltype (&XDefaultRootWindow) defaultRootWindow = nullptr;
        decltype (&XFlush) flush = nullptr;

    private:
        X11()
        {
            library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            auto find = [this] (auto& function, const char* name)
            {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
            };

            decltype (&XOpenDisplay) openDisplay = nullptr;
            find (openDisplay, "XOpenDisplay");
            find (setTransientForHint, "XSetTransientForHint");
            find (getTransientForHint, "XGetTransientForHint");
            find (internAtom, "XInternAtom");
            find (changeProperty, "XChangeProperty");
            find (sendEvent, "XSendEvent");
            find (defaultRootWindow, "XDefaultRootWindow");
            find (flush, "XFlush");

            if (openDisplay != nullptr)
                display = openDisplay (nullptr);
        }

        void* library = nullptr;
    };

    /** Marks the window as a modal dialog of the window it is transient for (the desktop's
        "_NET_WM_STATE_MODAL"): a window manager then gives the keyboard to the dialog whenever it
        would give it to that window, for example when the user brings the window to the front from
        a task bar. The state is written into the window (read by the window manager when it shows
        the window) and asked for from the window manager (for a window already shown). */
    void markModal (X11& x11, Window window)
    {
        const auto state = x11.internAtom (x11.display, "_NET_WM_STATE", False);
        auto modal = x11.internAtom (x11.display, "_NET_WM_STATE_MODAL", False);

        x11.changeProperty (x11.display, window, state, XA_ATOM, 32, PropModeAppend,
                            reinterpret_cast<unsigned char*> (&modal), 1);

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.send_event = True;
        event.xclient.window = window;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;                  // add
        event.xclient.data.l[1] = (long) modal;
        event.xclient.data.l[3] = 1;                  // asked by an application
        x11.sendEvent (x11.display, x11.defaultRootWindow (x11.display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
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

        x11.setTransientForHint (x11.display, (Window) dialogWindow, (Window) ownerWindow);
        markModal (x11, (Window) dialogWindow);
        x11.flush (x11.display);
        return true;
    }

    juce::Component* findWindowBelow (juce::Component& dialog)
    {
        auto* own = dialog.getTopLevelComponent();
        auto isCandidate = [own] (juce::Component* window)
        {
            return window != nullptr && window != own && window->isOnDesktop() && window->isVisible()
                   && dynamic_cast<juce::TopLevelWindow*> (window) != nullptr;
        };

        // Index 0 is the innermost dialog.
        for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                if (auto* window = modal->getTopLevelComponent(); isCandidate (window))
                    return window;

        if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow(); isCandidate (active))
            return active;

        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (isCandidate (desktop.getComponent (i)))
                return desktop.getComponent (i);

        return nullptr;
    }

    void centreOver (juce::Component& dialog, juce::Component& owner)
    {
        auto* window = dialog.getTopLevelComponent();

        if (window == nullptr || window == owner.getTopLevelComponent())
            return;

        if (auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (window))
            topLevel->centreAroundComponent (owner.getTopLevelComponent(), topLevel->getWidth(), topLevel->getHeight());
        else
            window->setCentrePosition (owner.getTopLevelComponent()->getScreenBounds().getCentre());
    }

    bool belongToWindowBelow (juce::Component& dialog)
    {
        auto* below = findWindowBelow (dialog);

        if (below == nullptr)
            return false;

        centreOver (dialog, *below);
        return setTransientFor (dialog, *below);
    }

    juce::uint64 getTransientFor (juce::Component& dialog)
    {
        auto& x11 = X11::get();
        const auto dialogWindow = getWindow (dialog);
        Window owner = 0;

        if (! x11.isReady() || dialogWindow == 0
            || x11.getTransientForHint (x11.display, (Window) dialogWindow, &owner) == 0)
            return 0;

        return (juce::uint64) owner;
    }
}
