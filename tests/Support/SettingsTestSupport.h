// Helpers for the tests of the settings dialog and the track picker: delivering posted messages until
// none waits, a settings file in a temporary folder, window-level input and screenshots.
#pragma once

#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Workspace/TamberonSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
    // The framework's own step of its message loop (declared in its sources, not in a header).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace SettingsTestSupport
{
    /** Delivers posted messages, including those posted while delivering, until none is waiting (or a
        generous bound is reached); returns how many were delivered. Everything the settings pages
        chain through asynchronous notifications has happened when this returns. */
    inline int deliverPostedMessages (int bound = 100000)
    {
        int delivered = 0;

        while (delivered < bound && juce::dispatchNextMessageOnSystemQueue (true))
            ++delivered;

        return delivered;
    }

    /** A settings file of the application's format in its own fresh folder. */
    inline std::unique_ptr<juce::PropertiesFile> makeSettingsFile (const juce::File& folder)
    {
        return std::make_unique<juce::PropertiesFile> (folder.getChildFile ("tamberon.config"),
                                                       TamberonSettingsFile::getOptions());
    }

    /** Runs the component's modal loop; once it is modal, the step runs from a timer (checked every
        20 ms, never before the loop runs). Returns the loop's result. */
    inline int runModalWith (juce::Component& modal, std::function<void()> step)
    {
        struct Stepper : juce::Timer
        {
            juce::Component& target;
            std::function<void()> step;

            Stepper (juce::Component& c, std::function<void()> s) : target (c), step (std::move (s)) {}

            void timerCallback() override
            {
                if (! target.isCurrentlyModal())
                    return;

                stopTimer();
                step();
            }
        };

        Stepper stepper (modal, std::move (step));
        stepper.startTimer (20);
        return modal.runModalLoop();
    }

    /** Presses a key in the window that shows the component, as the keyboard would. */
    inline bool pressKey (juce::Component& inWindow, const juce::KeyPress& key)
    {
        auto* peer = inWindow.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    /** One mouse event at a point of a component shown in a window, as the window's peer hands it on. */
    inline void sendMouse (juce::Component& target, juce::Point<int> localPoint, juce::ModifierKeys mods,
                           juce::uint32 time = juce::Time::getMillisecondCounter())
    {
        if (auto* peer = target.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->getComponent().getLocalPoint (&target, localPoint).toFloat(), mods,
                                    juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** Moves the mouse (no button held) to a point of a component shown in a window. */
    inline void moveMouse (juce::Component& target, juce::Point<int> localPoint)
    {
        sendMouse (target, localPoint, {});
    }

    /** A left-button drag from one point of a component shown in a window to another, as the mouse
        would: the mouse arrives, the button goes down, the mouse moves with it held, the button goes
        up. From and to the same point, it is a click. */
    inline void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to)
    {
        const auto time = juce::Time::getMillisecondCounter();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

        sendMouse (target, from, {}, time);
        sendMouse (target, from, left, time + 1);

        if (to != from)
            sendMouse (target, to, left, time + 2);

        sendMouse (target, to, {}, time + 3);
    }

    /** A left click at a point of a component shown in a window, as the mouse would. */
    inline void click (juce::Component& target, juce::Point<int> localPoint)
    {
        drag (target, localPoint, localPoint);
    }

    /** The application's skin as the default look-and-feel while it lives, as the main component sets it. */
    struct ScopedApplicationLook
    {
        ScopedApplicationLook()    { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ScopedApplicationLook()   { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        TamberonLookAndFeel look;
    };

    /** build/screenshots, beside the folder of the test executable. */
    inline juce::File screenshotFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
        folder.createDirectory();
        return folder;
    }

    /** Paints the component into a PNG in the screenshot folder; true when written. */
    inline bool writeScreenshot (juce::Component& component, const juce::String& name)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        const auto file = screenshotFolder().getChildFile (name + ".png");
        file.deleteFile();

        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}
