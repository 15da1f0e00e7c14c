// Where the windows on the screen were shown, as the X server reports it from a moment on: for tests
// that check a window is never seen anywhere but where it belongs, from its first moment on the screen.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

/** Watches the windows on the root window (the window manager's frames, or the program's windows
    without a window manager) on a connection of its own, from its making on. */
class WindowPlaces
{
public:
    WindowPlaces();
    ~WindowPlaces();

    /** True when the watch runs (an X display could be opened). */
    bool isWatching() const noexcept;

    /** Reads what the server has reported so far. */
    void update();

    /** Every place (in the server's pixels) where the window on the root lay while it was shown: where
        it was when it was mapped, and each place it was moved to while mapped, in order. */
    juce::Array<juce::Rectangle<int>> placesShown (juce::uint64 rootChild) const;

private:
    struct State
    {
        juce::Rectangle<int> area;
        bool mapped = false;
        juce::Array<juce::Rectangle<int>> shown;
    };

    struct Connection;
    std::unique_ptr<Connection> connection;
    std::map<juce::uint64, State> windows;
};
