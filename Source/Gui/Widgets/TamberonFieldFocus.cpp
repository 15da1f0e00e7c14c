#include "Widgets/TamberonFieldFocus.h"

namespace
{
    /** How long a window may hold the desktop's focus with no control of it focused before the field
        takes the focus anyway (a window manager that moved the focus to and fro can leave the
        framework with none). */
    constexpr juce::uint32 settleMs = 150;
}

TamberonFieldFocus::TamberonFieldFocus (juce::Component& fieldToFocus, std::function<void()> before)
    : field (&fieldToFocus), beforeFocusing (std::move (before)), started (juce::Time::getMillisecondCounter())
{
    if (! tryNow())
        startTimer (10);
}

TamberonFieldFocus::~TamberonFieldFocus()
{
    stopTimer();
}

void TamberonFieldFocus::makeDefaultControl (juce::Component& field)
{
    auto* window = field.getTopLevelComponent();

    for (auto* c = &field; c != nullptr && c != window; c = c->getParentComponent())
        c->setExplicitFocusOrder (1);

    if (window != &field)
        window->setWantsKeyboardFocus (false);
}

bool TamberonFieldFocus::windowHoldsTheFocus()
{
    auto* peer = field->getPeer();

    if (peer == nullptr || ! peer->isFocused())
        return false;

    // The desktop's focus reaches the framework as an event of its own, which hands the focus back to
    // the control that had it before: only after that may the field take it, or it would be taken from
    // it again. The framework has taken it in once a control of the window (or the window) has the focus.
    auto* window = field->getTopLevelComponent();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && (focused == window || window->isParentOf (focused)))
        return true;

    const auto now = juce::Time::getMillisecondCounter();

    if (focusedWithoutAControlSince == 0)
        focusedWithoutAControlSince = now;

    return now - focusedWithoutAControlSince >= settleMs;
}

bool TamberonFieldFocus::tryNow()
{
    if (field == nullptr)
        return true;

    const auto waited = juce::Time::getMillisecondCounter() - started;

    // Out of patience: what the user asked for still opens, to be clicked into.
    if (waited > (juce::uint32) patienceMs)
    {
        if (auto before = std::exchange (beforeFocusing, nullptr))
            before();

        return true;
    }

    auto* window = field->getTopLevelComponent();

    // A field on no screen has no window to wait for; nothing can be typed into it.
    if (window->getPeer() == nullptr)
    {
        if (auto before = std::exchange (beforeFocusing, nullptr))
            before();

        return true;
    }

    // A window that another dialog blocks gets the keys back only when that dialog closes.
    if (window->isCurrentlyBlockedByAnotherModalComponent())
        return false;

    if (! windowHoldsTheFocus())
    {
        // A menu that closed, or a busy window manager, may hand the focus to no window at all: the
        // window asks for it again now and then.
        if (waited >= askAgainMs && (waited / askAgainMs) != lastAsked)
        {
            lastAsked = waited / askAgainMs;

            if (auto* peer = window->getPeer(); peer != nullptr && ! peer->isFocused())
                peer->grabFocus();
        }

        return false;
    }

    if (auto before = std::exchange (beforeFocusing, nullptr))
    {
        before();

        if (field == nullptr)
            return true;
    }

    if (! field->isShowing())
        return false;

    if (! field->hasKeyboardFocus (false))
        field->grabKeyboardFocus();

    done = field->hasKeyboardFocus (false);
    return done;
}

void TamberonFieldFocus::timerCallback()
{
    if (tryNow())
        stopTimer();
}
