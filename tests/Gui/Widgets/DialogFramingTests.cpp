// A dialog stays where it was placed while a window manager frames it. A window manager first puts
// the window into a frame at the screen's corner, then moves the frame to where the window asked to
// be and tells the window nothing (it has not moved inside its frame): a framework that read the
// window's place in between took the corner for it, and its first picture (or any later size or
// place it asks for) moved the dialog there. Here the test plays that window manager, on a display
// without one, on a connection of its own.
//
// The framework's X declarations are asked for before its GUI module's header is first read; the
// test framework comes first, as Xlib's macros would clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Widgets/TamberonDesktopWindows.h"
#include "BareDisplayTest.h"
#include "PendingMessages.h"

#include <functional>
#include <poll.h>
#include <optional>

#include <X11/Xatom.h>

namespace
{
    /** Counts its pictures: the dialog's content. */
    struct PaintCounter : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkgrey);
        }

        int paints = 0;
    };

    /** Frames one window as a window manager does: a frame made at the screen's corner, the window
        put into it, requests to show, move or resize the window carried out on the frame (with the
        event that tells the window where it now is), all on a connection of its own. */
    class FramingWindowManager : private juce::Timer
    {
    public:
        FramingWindowManager()
        {
            display = x11->xOpenDisplay (nullptr);

            if (display != nullptr)
                startTimer (1);
        }

        ~FramingWindowManager() override
        {
            stopTimer();

            if (display != nullptr)
            {
                if (frame != 0)
                    x11->xDestroyWindow (display, frame);

                x11->xCloseDisplay (display);
            }
        }

        bool isReady() const noexcept   { return display != nullptr; }

        /** Puts the (not yet shown) window into a new, shown frame at the screen's corner. */
        void frameAtCorner (::Window window, juce::Point<int> size)
        {
            client = window;
            frameSize = size;
            frame = x11->xCreateWindow (display, x11->xDefaultRootWindow (display), 0, 0, (unsigned int) size.x, (unsigned int) size.y,
                                        0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
            x11->xSelectInput (display, frame, SubstructureRedirectMask);
            x11->xReparentWindow (display, client, frame, 0, 0);
            x11->xMapWindow (display, frame);
            x11->xSync (display, False);
        }

        void moveFrameTo (juce::Point<int> position)
        {
            x11->xMoveResizeWindow (display, frame, position.x, position.y, (unsigned int) frameSize.x, (unsigned int) frameSize.y);
            x11->xSync (display, False);
        }

        /** Sends the window a message that the framework takes in and answers to nobody here (the
            desktop's ping). */
        void ping (::Window window)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = x11->xInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) x11->xInternAtom (display, "_NET_WM_PING", False);
            event.xclient.data.l[2] = (long) window;
            x11->xSendEvent (display, window, False, NoEventMask, &event);
            x11->xSync (display, False);
        }

        /** The place that the window's size hints ask for, if they ask for one: what a window manager
            reads when it frames the window. */
        std::optional<juce::Point<int>> askedPosition (::Window window) const
        {
            ::Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            std::optional<juce::Point<int>> position;

            if (x11->xGetWindowProperty (display, window, XA_WM_NORMAL_HINTS, 0, 18, False, XA_WM_SIZE_HINTS, &type, &format,
                                         &items, &after, &data) == Success && data != nullptr)
            {
                const auto* hints = reinterpret_cast<const long*> (data);

                if (format == 32 && items >= 3 && (hints[0] & (USPosition | PPosition)) != 0)
                    position = juce::Point<int> ((int) hints[1], (int) hints[2]);

                x11->xFree (data);
            }

            return position;
        }

        juce::Rectangle<int> clientArea() const   { return DesktopStacking::screenAreaOf (client); }

        bool isClientShown() const
        {
            XWindowAttributes attributes {};
            return x11->xGetWindowAttributes (display, client, &attributes) != 0 && attributes.map_state == IsViewable;
        }

        int requestsHandled = 0;

    private:
        void timerCallback() override
        {
            while (x11->xPending (display) > 0)
            {
                XEvent event {};
                x11->xNextEvent (display, &event);

                if (client == 0)
                    continue;

                if (event.type == MapRequest && event.xmaprequest.window == client)
                {
                    x11->xMapWindow (display, client);
                    ++requestsHandled;
                }
                else if (event.type == ConfigureRequest && event.xconfigurerequest.window == client)
                {
                    const auto& request = event.xconfigurerequest;
                    auto area = DesktopStacking::screenAreaOf (frame);

                    if ((request.value_mask & CWX) != 0)        area.setX (request.x);
                    if ((request.value_mask & CWY) != 0)        area.setY (request.y);
                    if ((request.value_mask & CWWidth) != 0)    area.setWidth (request.width);
                    if ((request.value_mask & CWHeight) != 0)   area.setHeight (request.height);

                    frameSize = { area.getWidth(), area.getHeight() };
                    x11->xMoveResizeWindow (display, frame, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight());
                    x11->xResizeWindow (display, client, (unsigned int) area.getWidth(), (unsigned int) area.getHeight());

                    XEvent told {};
                    told.xconfigure.type = ConfigureNotify;
                    told.xconfigure.event = client;
                    told.xconfigure.window = client;
                    told.xconfigure.x = area.getX();
                    told.xconfigure.y = area.getY();
                    told.xconfigure.width = area.getWidth();
                    told.xconfigure.height = area.getHeight();
                    x11->xSendEvent (display, client, False, StructureNotifyMask, &told);
                    ++requestsHandled;
                }
            }

            x11->xSync (display, False);
        }

        juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
        ::Display* display = nullptr;
        ::Window client = 0, frame = 0;
        juce::Point<int> frameSize;
    };

    /** Events that the server has sent the framework and it has not handled yet: those read into
        its queue, and one more for anything still unread on its connection. */
    int eventsNotHandled()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr)
            return 0;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        pollfd connection { x11->xConnectionNumber (windowSystem->getDisplay()), POLLIN, 0 };

        return x11->xEventsQueued (windowSystem->getDisplay(), QueuedAlready) + (poll (&connection, 1, 0) > 0 ? 1 : 0);
    }

    using DialogFraming = BareDisplayTest;
}

TEST_F (DialogFraming, ADialogStaysWherePlacedAndKnowsWhereItIsWhileTheWindowManagerFramesIt)
{
    juce::DialogWindow owner ("Owner", juce::Colours::black, true, true);
    owner.setBounds (200, 150, 800, 600);
    owner.setVisible (true);

    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::TopLevelWindow> (PaintCounter&)> make;
    };

    const Case cases[] = {
        { "an alert", [] (PaintCounter& content)
          {
              std::unique_ptr<juce::AlertWindow> alert (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
                  "Title", "A message", "OK", {}, {}, juce::MessageBoxIconType::NoIcon, 1, nullptr));
              content.setSize (300, 30);
              alert->addCustomComponent (&content);
              return std::unique_ptr<juce::TopLevelWindow> (std::move (alert));
          } },
        { "a resizable dialog with the desktop's title bar", [] (PaintCounter& content)
          {
              auto dialog = std::make_unique<juce::DialogWindow> ("Dialog", juce::Colours::black, true, true);
              content.setSize (420, 300);
              dialog->setContentNonOwned (&content, true);
              dialog->setResizable (true, false);
              dialog->setResizeLimits (200, 150, 1000, 800);
              TamberonDesktopWindows::useDesktopTitleBar (*dialog);
              return std::unique_ptr<juce::TopLevelWindow> (std::move (dialog));
          } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.what);
        PaintCounter content;
        auto dialog = test.make (content);

        ASSERT_TRUE (TamberonDesktopWindows::belongToWindowBelow (*dialog));
        const auto placed = dialog->getScreenBounds();
        EXPECT_LE ((placed.getCentre() - owner.getScreenBounds().getCentre()).getDistanceFromOrigin(), 1) << placed.toString();

        FramingWindowManager manager;
        ASSERT_TRUE (manager.isReady());
        const auto handle = (::Window) TamberonDesktopWindows::getWindow (*dialog);

        // What the server told the framework so far is handled before the window manager reads the
        // place asked for.
        manager.ping (handle);
        // (It reaches the framework's connection at once; only the message loop takes it in.)
        for (const auto end = juce::Time::getMillisecondCounter() + 5000; eventsNotHandled() == 0 && juce::Time::getMillisecondCounter() < end;)
            juce::Thread::sleep (1);

        ASSERT_GT (eventsNotHandled(), 0) << "the framework was sent nothing";
        ASSERT_TRUE (TestSupport::runLoopUntil ([] { return eventsNotHandled() == 0; })) << "the framework did not take in its events";
        const auto asked = manager.askedPosition (handle);
        EXPECT_EQ (asked.has_value() ? asked->toString() : juce::String ("none"), placed.getPosition().toString()) << "the place asked for";

        manager.frameAtCorner (handle, { placed.getWidth(), placed.getHeight() });

        // The framework reads the window's place while the frame is at the corner...
        ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return dialog->getScreenPosition() == juce::Point<int>(); }))
            << "the framework did not read the place in the frame at the corner: " << dialog->getScreenBounds().toString();

        // ...then the frame goes where the window was placed, and the window is shown in it.
        manager.moveFrameTo (placed.getPosition());
        const auto paintsBefore = content.paints;
        dialog->setVisible (true);

        ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return manager.isClientShown() && content.paints > paintsBefore; }))
            << "the dialog was not shown and painted";
        TestSupport::runLoopUntil ([&] { return dialog->getScreenBounds() == manager.clientArea(); }, 3000);
        TestSupport::dispatchPendingMessages();

        EXPECT_EQ (manager.clientArea().toString(), placed.toString()) << "where the dialog is";
        EXPECT_EQ (dialog->getScreenBounds().toString(), placed.toString()) << "where the framework takes it to be";

        dialog->setVisible (false);
        dialog.reset();
    }
}
