#include "Widgets/TamberonFocusKeeper.h"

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

bool TamberonFocusKeeper::dialogJustClosed()
{
    const bool blocked = juce::Component::getNumCurrentlyModalComponents() > 0;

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
    const bool closed = dialogJustClosed();

    if (closed)
        takeBack (true);
}
