// Real key and mouse events (xdotool) through the X server, for tests that run on a display of their
// own (see OwnDisplay.h): a script of steps that wait for their moment and then act, run by a timer
// so that they go on inside the modal loops of the dialogs they open, and the helpers its steps use.
#pragma once

#include "ChildDeadline.h"
#include "Widgets/TamberonDesktopWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace RealKeys
{
    template <typename Condition>
    bool runUntil (Condition condition, int timeoutMs = TestSupport::limitMs (30000))
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    }

    /** Runs xdotool with the arguments (real key and mouse events through the X server). */
    inline bool xdotool (juce::StringArray args)
    {
        args.insert (0, "xdotool");
        juce::ChildProcess process;

        if (! process.start (args, 0))
            return false;

        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
    }

    inline bool clickAt (juce::Point<int> screenPosition, int button = 1, int clicks = 1)
    {
        return xdotool ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) })
            && xdotool ({ "click", "--repeat", juce::String (clicks), "--delay", "80", juce::String (button) });
    }

    inline juce::Point<int> centreOf (juce::Component& c)   { return c.getScreenBounds().getCentre(); }

    /** Clicks the centre of a component where the X server has its window now: a window manager may
        move a window that has just been shown after the program has read its place. */
    inline bool clickOn (juce::Component& c, int button = 1)
    {
        auto& window = *c.getTopLevelComponent();
        const auto handle = TamberonDesktopWindows::getWindow (window);
        const auto spot = window.getLocalPoint (&c, c.getLocalBounds().getCentre());

        return handle != 0
            && xdotool ({ "mousemove", "--window", juce::String (handle), juce::String (spot.x), juce::String (spot.y) })
            && xdotool ({ "click", "--delay", "80", juce::String (button) });
    }

    /** Records the commands that the manager invokes. */
    struct InvocationLog : public juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override   { ids.add (info.commandID); }
        void applicationCommandListChanged() override {}
        juce::Array<int> ids;
    };

    /** Steps that wait for their moment and then act, run by a timer, so that they go on inside the
        modal loops of the dialogs they open. An action never runs a modal loop itself: it presses
        keys, clicks, or posts what opens a dialog. A step that waits too long ends the script and
        every dialog still open. */
    class Script : private juce::Timer
    {
    public:
        Script& then (const juce::String& what, std::function<bool()> ready, std::function<void()> action = {})
        {
            steps.push_back ({ what, std::move (ready), std::move (action) });
            return *this;
        }

        Script& act (const juce::String& what, std::function<void()> action)
        {
            return then (what, [] { return true; }, std::move (action));
        }

        /** Runs the steps; the step that waited in vain, or empty when all ran. A sanitizer build
            runs several times slower: there the limit, which is no part of what a test checks,
            grows by the same factor as the process tests' limits. */
        juce::String run (int timeoutPerStepMs = 30000)
        {
           #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
            constexpr juce::uint32 slowdown = 5;
           #else
            constexpr juce::uint32 slowdown = 1;
           #endif

            timeout = (juce::uint32) timeoutPerStepMs * slowdown;
            stepStart = juce::Time::getMillisecondCounter();
            startTimer (20);
            runUntil ([this] { return steps.empty() || failed.isNotEmpty(); }, (int) (timeout * (juce::uint32) (steps.size() + 1)));
            stopTimer();

            if (failed.isEmpty() && ! steps.empty())
                failed = steps.front().what;

            return failed;
        }

    private:
        struct Step
        {
            juce::String what;
            std::function<bool()> ready;
            std::function<void()> action;
        };

        static void closeEveryDialog()
        {
            for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
                if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                    modal->exitModalState (0);
        }

        void timerCallback() override
        {
            // After a failure nothing may stay open: the test waits outside every dialog's loop.
            if (failed.isNotEmpty())
                return closeEveryDialog();

            if (busy || steps.empty())
                return;

            if (steps.front().ready())
            {
                const juce::ScopedValueSetter<bool> guard (busy, true);
                auto action = steps.front().action;
                steps.pop_front();
                stepStart = juce::Time::getMillisecondCounter();

                if (action)
                    action();
            }
            else if (juce::Time::getMillisecondCounter() - stepStart > timeout)
            {
                failed = steps.front().what;

                // What was open instead, for the report.
                for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
                    if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                    {
                        failed << " (open: \"" << modal->getName() << "\"";

                        failed << ")";
                    }

                // Where the pointer is, for a click that went astray.
                const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
                failed << " (mouse at " << mouse.getScreenPosition().roundToInt().toString();

                if (auto* under = mouse.getComponentUnderMouse())
                    failed << " over \"" << under->getName() << "\"";

                failed << ")";

                closeEveryDialog();

                if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                    failed << " (keyboard at \"" << focused->getName() << "\")";

                // A program whose windows have lost the desktop's focus closes every menu at once.
                if (! juce::Process::isForegroundProcess())
                    failed << " (no window of the program holds the desktop's focus)";
            }
        }

        std::deque<Step> steps;
        juce::String failed;
        juce::uint32 timeout = 30000, stepStart = 0;
        bool busy = false;
    };

    inline bool noDialog()   { return juce::Component::getNumCurrentlyModalComponents() == 0; }

    /** True for the progress window of a job, an alert whose one button (Return presses it) cancels the
        job: the windows with a bar and those without one (loading a group), which hold only "Cancel". */
    inline bool isProgressWindow (juce::Component& alert)
    {
        juce::StringArray buttons;

        for (auto* child : alert.getChildren())
        {
            if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
                return true;

            if (auto* button = dynamic_cast<juce::Button*> (child))
                buttons.add (button->getButtonText());
        }

        return buttons == juce::StringArray { "Cancel" };
    }

    /** Answers the alert in front (a warning of an import, say) with Return, once per alert; leaves
        progress windows alone. */
    inline void answerAnyAlert()
    {
        static juce::Component::SafePointer<juce::Component> answered;
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert != nullptr && alert != answered.getComponent() && alert->isShowing() && ! isProgressWindow (*alert))
        {
            answered = alert;
            EXPECT_TRUE (xdotool ({ "key", "Return" }));
        }
    }

    /** True once no dialog has been open for a while: the warnings of an import come a moment
        after its progress window has closed. Answers the alerts that come meanwhile with Return. */
    inline std::function<bool()> quietAfterAnsweringAlerts()
    {
        auto since = std::make_shared<juce::uint32> (0);

        return [since]
        {
            answerAnyAlert();

            if (! noDialog())
                *since = 0;
            else if (*since == 0)
                *since = juce::Time::getMillisecondCounter();

            return *since != 0 && juce::Time::getMillisecondCounter() - *since > 400;
        };
    }
}
