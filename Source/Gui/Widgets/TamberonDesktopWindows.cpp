// The framework's X declarations (its display and Xlib's functions as it loads them) are needed for
// placing a window in order with the framework's own requests; they must be asked for before its GUI
// module's header is first read.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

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

namespace
{
    /** The widths of the window manager's frame around a window (the desktop's "_NET_FRAME_EXTENTS"). */
    struct FrameExtents
    {
        long left = 0, right = 0, top = 0, bottom = 0;
    };

    /** Places a window that is not yet shown, on the framework's own connection to the X server, so
        that what is done here reaches the server in order with the framework's requests: before the
        window is mapped, after what the framework asked for it before. */
    class Placement
    {
    public:
        Placement()
        {
            if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
                display = windowSystem->getDisplay();
        }

        bool isReady() const noexcept   { return display != nullptr; }

        /** Where the unmapped window's frame is to lie, once the window manager has framed it, to
            be centred over the owner's frame (over the screen's area without an owner) inside the
            screen's area; and where the window itself then lies inside that frame. Nothing when the
            window is shown already (a shown window is never moved) or either window is gone. */
        std::optional<std::pair<juce::Rectangle<int>, juce::Point<int>>> findCentredFrame (::Window window, juce::Point<int> size,
                                                                                             bool hasTitleBar, ::Window owner,
                                                                                             juce::Rectangle<int> screenArea)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* x11 = juce::X11Symbols::getInstance();

            // Whatever the framework asked for the window so far is on the server from now on.
            x11->xSync (display, False);

            XWindowAttributes attributes {};

            if (x11->xGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsUnmapped)
                return {};

            auto centre = screenArea.getCentre();
            FrameExtents ownerExtents;

            if (owner != 0)
            {
                const auto ownerArea = areaOf (owner);

                if (ownerArea.isEmpty())
                    return {};

                ownerExtents = readExtents (owner).value_or (FrameExtents {});
                centre = ownerArea.withTrimmedLeft ((int) -ownerExtents.left).withTrimmedRight ((int) -ownerExtents.right)
                                  .withTrimmedTop ((int) -ownerExtents.top).withTrimmedBottom ((int) -ownerExtents.bottom)
                                  .getCentre();
            }
            else if (screenArea.isEmpty())
            {
                return {};
            }

            // When the window manager cannot say, a window with a title bar gets the owner's frame, one
            // without a title bar none.
            const auto extents = predictExtents (window).value_or (hasTitleBar ? ownerExtents : FrameExtents {});

            auto frame = juce::Rectangle<int> (size.x + (int) (extents.left + extents.right),
                                               size.y + (int) (extents.top + extents.bottom))
                             .withCentre (centre);

            if (! screenArea.isEmpty())
                frame = frame.constrainedWithin (screenArea);

            return std::make_pair (frame, frame.getPosition() + juce::Point<int> ((int) extents.left, (int) extents.top));
        }

        /** Gives the window its size and asks for its frame at the given place: a window manager
            puts a window's frame where the window itself was asked to be (the north-west gravity of
            the size hints), and follows that place only when the hints say it was asked for. */
        void putFrameAt (::Window window, juce::Point<int> position, juce::Point<int> size)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* x11 = juce::X11Symbols::getInstance();
            XWindowAttributes attributes {};

            if (x11->xGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsUnmapped)
                return;

            x11->xMoveResizeWindow (display, window, position.x, position.y, (unsigned int) size.x, (unsigned int) size.y);
            askForPosition (window, position);
            x11->xFlush (display);

            // Under a window manager the move is a request to it, carried out when it gets to it; a
            // window mapped before that is placed where it was made (the screen's corner). The
            // window is shown only once it lies where it was asked to be.
            const auto wanted = juce::Rectangle<int> (position.x, position.y, size.x, size.y);

            for (const auto end = juce::Time::getMillisecondCounter() + answerWaitMs; areaOf (window) != wanted;)
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return;

                juce::Thread::sleep (2);
            }

            // The server has told the framework of each of these moves, and the framework, reading
            // its place again for a resizable window with a title bar, writes the size hints anew
            // without the asked-for position: read by the window manager after that, the window
            // would be placed by the manager's own rule. The window lies where the framework takes
            // it to be, so these reports are dropped.
            XEvent event {};

            while (x11->xCheckTypedWindowEvent (display, window, ConfigureNotify, &event) != 0)
            {
            }
        }

        /** True when the window is on the screen: it and every window around it (its frame) are shown. */
        bool isViewable (::Window window) const
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            XWindowAttributes attributes {};
            return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0
                   && attributes.map_state == IsViewable;
        }

        /** Where the window lies on the screen, in the server's pixels. */
        juce::Rectangle<int> screenAreaOf (::Window window) const
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            return areaOf (window);
        }

        /** Has the framework read the window's place and size from the server again, as it does when
            the window has been moved or resized (the event that the window manager sends then). */
        void askToReadPlaceAgain (::Window window) const
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* x11 = juce::X11Symbols::getInstance();
            XEvent event {};
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.event = window;
            event.xconfigure.window = window;
            x11->xSendEvent (display, window, False, StructureNotifyMask, &event);
            x11->xFlush (display);
        }

    private:
        ::Atom atom (const char* name) const
        {
            return juce::X11Symbols::getInstance()->xInternAtom (display, name, False);
        }

        juce::Rectangle<int> areaOf (::Window window) const
        {
            auto* x11 = juce::X11Symbols::getInstance();
            ::Window root = 0, child = 0;
            int x = 0, y = 0, screenX = 0, screenY = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            if (x11->xGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) == 0
                || x11->xTranslateCoordinates (display, window, root, 0, 0, &screenX, &screenY, &child) == 0)
                return {};

            return { screenX, screenY, (int) width, (int) height };
        }

        /** Reads up to count items of a property in the 32-bit format (handed out as longs). */
        std::vector<long> readProperty (::Window window, ::Atom property, ::Atom type, long count) const
        {
            ::Atom actualType = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            std::vector<long> values;

            if (juce::X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, count, False, type, &actualType,
                                                                     &format, &items, &after, &data) == Success
                && data != nullptr)
            {
                if (actualType == type && format == 32)
                    values.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + items);

                juce::X11Symbols::getInstance()->xFree (data);
            }

            return values;
        }

        std::optional<FrameExtents> readExtents (::Window window) const
        {
            const auto values = readProperty (window, atom ("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
            constexpr long widest = 256;   // wider is no frame but a fault, and is not followed

            if (values.size() != 4
                || std::any_of (values.begin(), values.end(), [] (long width) { return width < 0 || width > widest; }))
                return {};

            return FrameExtents { values[0], values[1], values[2], values[3] };
        }

        bool windowManagerSupports (::Atom property) const
        {
            auto* x11 = juce::X11Symbols::getInstance();
            const auto supported = readProperty (x11->xDefaultRootWindow (display), atom ("_NET_SUPPORTED"), XA_ATOM, 4096);
            return std::find (supported.begin(), supported.end(), (long) property) != supported.end();
        }

        /** The frame that the window manager will put around the window, asked of it before the
            window is shown (the desktop's "_NET_REQUEST_FRAME_EXTENTS"); none when it cannot say. */
        std::optional<FrameExtents> predictExtents (::Window window) const
        {
            const auto request = atom ("_NET_REQUEST_FRAME_EXTENTS");

            if (! windowManagerSupports (request))
                return {};

            auto* x11 = juce::X11Symbols::getInstance();
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = request;
            event.xclient.format = 32;
            x11->xSendEvent (display, x11->xDefaultRootWindow (display), False,
                             SubstructureRedirectMask | SubstructureNotifyMask, &event);
            x11->xFlush (display);

            // The window manager answers in a moment, by setting the property on the window.
            for (const auto end = juce::Time::getMillisecondCounter() + answerWaitMs;;)
            {
                if (auto extents = readExtents (window))
                    return extents;

                if (juce::Time::getMillisecondCounter() > end)
                    return {};

                juce::Thread::sleep (2);
            }
        }

        /** Adds to the window's size hints that its position was asked for (by the user and by the
            program, for window managers that follow only one of the two), keeping the other hints. */
        void askForPosition (::Window window, juce::Point<int> position) const
        {
            constexpr long sizeHintsLength = 18;   // the length of the size hints' property, in items
            auto hints = readProperty (window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, sizeHintsLength);
            hints.resize ((size_t) sizeHintsLength, 0);
            hints[0] |= USPosition | PPosition;
            hints[1] = position.x;
            hints[2] = position.y;

            juce::X11Symbols::getInstance()->xChangeProperty (display, window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32,
                                                              PropModeReplace, reinterpret_cast<unsigned char*> (hints.data()),
                                                              (int) sizeHintsLength);
        }

        static constexpr juce::uint32 answerWaitMs = 500;
        ::Display* display = nullptr;
    };
}

namespace
{
    /** Paints a window that is not yet shown, so that it has its picture before the window manager
        frames it. The framework, painting a window for the first time, asks again for the place it
        takes the window to be at; while a window manager frames a window, the window lies for a
        moment at the frame's first place (the screen's corner), and a framework that read its place
        then and paints for the first time after that moves the window there for good. */
    void paintOnce (juce::Component& window)
    {
        if (auto* peer = window.getPeer())
        {
            peer->repaint (window.getLocalBounds());
            peer->performAnyPendingRepaintsNow();
        }
    }

    /** Keeps the framework's idea of where a dialog lies true while the window manager frames it.
        The framework reads a window's place from the server whenever the window is moved or given
        a new parent; a window manager first puts the window into a frame at the screen's corner and
        only then moves the frame to the window's place, telling the window nothing when that place
        is the one it asked for. Read in between, the corner stays the framework's idea of the
        place, and the next size or place it asks for moves the window there. From the moment the
        window is on the screen (framed and placed), for a short while, the framework is asked to
        read its place again whenever that idea and the server differ. */
    class PlaceFollower : private juce::Timer,
                          private juce::ComponentListener
    {
    public:
        static void follow (juce::Component& window)
        {
            new PlaceFollower (window);
        }

    private:
        explicit PlaceFollower (juce::Component& windowToFollow)
            : window (windowToFollow), started (juce::Time::getMillisecondCounter())
        {
            window.addComponentListener (this);
            startTimer (intervalMs);
        }

        ~PlaceFollower() override
        {
            window.removeComponentListener (this);
        }

        void componentBeingDeleted (juce::Component&) override
        {
            delete this;
        }

        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();

            // A window never shown is given up after a while; one on the screen is followed until
            // its frame has long settled.
            if (onScreenSince == 0 ? now - started > notShownLimitMs : now - onScreenSince > followMs)
            {
                delete this;
                return;
            }

            const auto handle = (::Window) TamberonDesktopWindows::getWindow (window);
            Placement placement;

            if (handle == 0 || ! placement.isReady() || ! window.isVisible() || ! placement.isViewable (handle))
                return;

            if (onScreenSince == 0)
                onScreenSince = now;

            const auto believed = juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds());

            if (believed != placement.screenAreaOf (handle))
                placement.askToReadPlaceAgain (handle);
        }

        static constexpr int intervalMs = 5;
        static constexpr juce::uint32 followMs = 1000, notShownLimitMs = 10000;
        juce::Component& window;
        const juce::uint32 started;
        juce::uint32 onScreenSince = 0;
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

    /** Places the window, not shown yet, with its frame centred over the owner's frame (over the
        screen's area without an owner), and keeps the framework's idea of its place true while the
        window manager frames it. False when it could not be placed so. */
    static bool placeBeforeShown (juce::Component& window, juce::Component* owner, juce::Rectangle<int> logicalScreenArea)
    {
        const auto windowHandle = getWindow (window), ownerHandle = owner != nullptr ? getWindow (*owner) : 0;
        Placement placement;

        if (! placement.isReady() || windowHandle == 0 || (owner != nullptr && ownerHandle == 0) || window.getPeer() == nullptr)
            return false;

        auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto screenArea = logicalScreenArea.isEmpty() ? juce::Rectangle<int>() : displays.logicalToPhysical (logicalScreenArea);
        // The size the framework gives the window (it may not have told the server yet).
        const auto physical = displays.logicalToPhysical (window.getScreenBounds());
        const auto size = physical.getBottomRight() - physical.getPosition();

        const auto hasTitleBar = (window.getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0;
        const auto place = placement.findCentredFrame ((::Window) windowHandle, size, hasTitleBar, (::Window) ownerHandle, screenArea);

        if (! place)
            return false;

        // The framework takes the window to be where it will be inside its frame; a window drawn at a
        // scale of its own has its position in those units.
        const auto logical = displays.physicalToLogical (place->second).toFloat();
        const auto scale = window.getDesktopScaleFactor() / juce::Desktop::getInstance().getGlobalScaleFactor();
        window.setTopLeftPosition ((logical / (scale > 0.0f ? scale : 1.0f)).roundToInt());
        // The first picture's request for the place comes before the frame's place is asked for.
        paintOnce (window);
        placement.putFrameAt ((::Window) windowHandle, place->first.getPosition(), size);
        PlaceFollower::follow (window);
        return true;
    }

    void centreOver (juce::Component& dialog, juce::Component& owner)
    {
        auto* window = dialog.getTopLevelComponent();

        // A window on the screen is never moved: the user may be about to click into it.
        if (window == nullptr || window == owner.getTopLevelComponent() || window->isVisible())
            return;

        auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* screen = displays.getDisplayForRect (owner.getTopLevelComponent()->getScreenBounds());

        if (placeBeforeShown (*window, &owner, screen != nullptr ? screen->userArea : juce::Rectangle<int>()))
            return;

        if (auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (window))
            topLevel->centreAroundComponent (owner.getTopLevelComponent(), topLevel->getWidth(), topLevel->getHeight());
        else
            window->setCentrePosition (owner.getTopLevelComponent()->getScreenBounds().getCentre());
    }

    bool centreOnScreen (juce::Component& window, juce::Rectangle<int> screenArea)
    {
        return window.getParentComponent() == nullptr && ! window.isVisible() && ! screenArea.isEmpty()
               && placeBeforeShown (window, nullptr, screenArea);
    }

    bool belongToWindowBelow (juce::Component& dialog)
    {
        auto* below = findWindowBelow (dialog);

        if (below == nullptr)
            return false;

        centreOver (dialog, *below);
        return setTransientFor (dialog, *below);
    }

    void useDesktopTitleBar (juce::TopLevelWindow& window)
    {
        window.removeFromDesktop();
        window.setUsingNativeTitleBar (true);
        window.addToDesktop();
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
