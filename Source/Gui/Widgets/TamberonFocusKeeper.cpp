#include "Widgets/TamberonFocusKeeper.h"

#include "Widgets/TamberonDesktopWindows.h"

namespace
{
    TamberonFocusKeeper* living = nullptr;
}

TamberonFocusKeeper::TamberonFocusKeeper (juce::Component& homeComponent) : home (&homeComponent)
{
    living = this;
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // A closing dialog or menu does not always move the focus (it may have had none to give back);
    // the end of its modal state is noticed here.
    startTimer (40);
}

TamberonFocusKeeper::~TamberonFocusKeeper()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (living == this)
        living = nullptr;
}

void TamberonFocusKeeper::returnFocus()
{
    if (living != nullptr)
        living->takeBack();
}

void TamberonFocusKeeper::takeBack()
{
    takeBack (dialogJustClosed());
}

void TamberonFocusKeeper::keepDialogsInFront()
{
    if (home == nullptr || home->getPeer() == nullptr)
        return;

    // From the lowest dialog to the one in front: each belongs to the window below it.
    auto* below = home->getTopLevelComponent();

    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
    {
        auto* modal = juce::Component::getCurrentlyModalComponent (i);
        auto* window = modal != nullptr ? modal->getTopLevelComponent() : nullptr;

        if (window == nullptr || window == below || ! window->isOnDesktop())
            continue;

        const auto handle = TamberonDesktopWindows::getWindow (*window);

        if (handle != 0 && ! windowsInFront.contains (handle) && TamberonDesktopWindows::setTransientFor (*window, *below))
            windowsInFront.add (handle);

        below = window;
    }

    if (juce::Component::getNumCurrentlyModalComponents() == 0)
        windowsInFront.clearQuick();
}

bool TamberonFocusKeeper::dialogJustClosed()
{
    const bool blocked = juce::Component::getNumCurrentlyModalComponents() > 0;

    if (blocked)
        keepDialogsInFront();

    const bool active = juce::Process::isForegroundProcess();

    if (blocked)
    {
        // Whether the user works in this program while its dialog is open, sampled until it closes;
        // a dialog that has only just opened may not have the focus yet.
        activeWhileBlocked = wasBlocked ? active : (active || activeBefore);
        wasBlocked = true;
        return false;
    }

    activeBefore = active;
    const bool closed = wasBlocked;
    wasBlocked = false;
    return closed;
}

void TamberonFocusKeeper::takeBack (bool dialogClosed)
{
    if (home == nullptr || ! home->isShowing() || juce::Component::getNumCurrentlyModalComponents() > 0)
        return;

    // Never take the focus from another program's window.
    if (! (dialogClosed ? activeWhileBlocked : juce::Process::isForegroundProcess()))
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == home.getComponent())
        return;

    const bool nowhere = focused == nullptr || ! focused->isShowing() || focused == home->getTopLevelComponent();
    const bool onAControl = focused != nullptr && home->isParentOf (focused)
                             && dynamic_cast<juce::TextEditor*> (focused) == nullptr;

    if (nowhere || onAControl)
        home->grabKeyboardFocus();
}

void TamberonFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    const bool closed = dialogJustClosed();

    if (closed || focused == nullptr || home == nullptr || focused == home->getTopLevelComponent())
        takeBack (closed);
}

void TamberonFocusKeeper::timerCallback()
{
    if (dialogJustClosed())
        return takeBack (true);

    // The window can hold the system's focus while no component has it: a window manager that moves
    // the focus to and fro as it takes the window over leaves events that no longer match the window's
    // state when they are read. No focus change follows, so nothing else would notice that the keys
    // reach nothing.
    if (home == nullptr || juce::Component::getCurrentlyFocusedComponent() != nullptr
        || juce::Component::getNumCurrentlyModalComponents() > 0 || ! home->isShowing())
        return;

    if (auto* peer = home->getPeer(); peer != nullptr && peer->isFocused())
        home->grabKeyboardFocus();
}
