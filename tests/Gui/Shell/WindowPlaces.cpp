/*
 * Records where each child of the X root window was shown, over an Xlib connection of its own.
 * Connection loads libX11 at run time, looks up the functions it needs by name and asks the server
 * for substructure events on the root. update drains the events already received and folds them
 * into one State per window (last known area, mapped flag, list of shown areas), which placesShown
 * reads. Only changes after construction are seen, and nothing is recorded until update is called.
 */
#include "WindowPlaces.h"

#include <dlfcn.h>

// For Xlib's types only (after the framework's headers); the functions are looked up at run time in
// the library the framework loads too.
#include <X11/Xlib.h>

struct WindowPlaces::Connection
{
    Connection()
    {
        // Loaded with RTLD_LOCAL so its symbols stay private; any failure from here on leaves
        // display null, which isWatching reports.
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        auto find = [this] (auto& function, const char* name)
        {
            // The cast target is the type of the pointer passed in, so each lookup stores a
            // correctly typed function pointer, or null when the name is absent.
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
        };

        decltype (&XOpenDisplay) openDisplay = nullptr;
        decltype (&XDefaultRootWindow) defaultRoot = nullptr;
        decltype (&XSelectInput) selectInput = nullptr;
        decltype (&XSync) sync = nullptr;
        find (openDisplay, "XOpenDisplay");
        find (defaultRoot, "XDefaultRootWindow");
        find (selectInput, "XSelectInput");
        find (sync, "XSync");
        find (pending, "XPending");
        find (nextEvent, "XNextEvent");
        find (closeDisplay, "XCloseDisplay");

        if (openDisplay == nullptr || defaultRoot == nullptr || selectInput == nullptr || sync == nullptr
            || pending == nullptr || nextEvent == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);

        if (display == nullptr)
            return;

        root = defaultRoot (display);
        selectInput (display, root, SubstructureNotifyMask);
        // Waits until the server has handled the selection, so window changes made after
        // construction are reported.
        sync (display, False);
    }

    ~Connection()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    void* library = nullptr;
    Display* display = nullptr;
    ::Window root = 0;
    decltype (&XPending) pending = nullptr;
    decltype (&XNextEvent) nextEvent = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
};

WindowPlaces::WindowPlaces() : connection (std::make_unique<Connection>()) {}
WindowPlaces::~WindowPlaces() = default;

bool WindowPlaces::isWatching() const noexcept
{
    return connection->display != nullptr;
}

void WindowPlaces::update()
{
    if (! isWatching())
        return;

    // XPending counts events received and not yet removed, so nextEvent never blocks here and the
    // loop ends once the queue is empty.
    while (connection->pending (connection->display) > 0)
    {
        XEvent event {};
        connection->nextEvent (connection->display, &event);

        switch (event.type)
        {
            case CreateNotify:
            {
                // operator[] makes a default State (empty area, unmapped, nothing shown) for a
                // window first met in any event; creation alone records no shown place.
                auto& state = windows[(juce::uint64) event.xcreatewindow.window];
                state.area = { event.xcreatewindow.x, event.xcreatewindow.y, event.xcreatewindow.width, event.xcreatewindow.height };
                break;
            }

            case ConfigureNotify:
            {
                auto& state = windows[(juce::uint64) event.xconfigure.window];
                state.area = { event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height };

                // While unmapped only the area is tracked, so a later map records where the window
                // appears: configured to (10, 20, 300, 200) while unmapped, then mapped, adds that
                // rectangle once.
                if (state.mapped)
                    state.shown.add (state.area);

                break;
            }

            case ReparentNotify:
            {
                // Onto the root (from a frame) at a place; off the root into a frame.
                auto& state = windows[(juce::uint64) event.xreparent.window];
                // The position is relative to the new parent and the size stays from earlier
                // events; the window counts as unmapped until its next MapNotify.
                state.area.setPosition (event.xreparent.x, event.xreparent.y);
                state.mapped = false;
                break;
            }

            case MapNotify:
            {
                auto& state = windows[(juce::uint64) event.xmap.window];
                state.mapped = true;
                // Every map adds the current area, so a window mapped twice at one place lists
                // that place twice.
                state.shown.add (state.area);
                break;
            }

            case UnmapNotify:
                windows[(juce::uint64) event.xunmap.window].mapped = false;
                break;

            default:
                break;
        }
    }
}

juce::Array<juce::Rectangle<int>> WindowPlaces::placesShown (juce::uint64 rootChild) const
{
    const auto found = windows.find (rootChild);
    return found != windows.end() ? found->second.shown : juce::Array<juce::Rectangle<int>>();
}
