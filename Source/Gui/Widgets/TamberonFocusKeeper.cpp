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
    if (home == nullptr || ! home->isShowing() || juce::Component::getNumCurrentlyModalComponents() > 0)
        return;

    // Never take the focus from another program's window.
    if (! juce::Process::isForegroundProcess())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == home.getComponent())
        return;

    const bool nowhere = focused == nullptr || ! focused->isShowing() || focused == home->getTopLevelComponent();
    const bool inAClosedField = focused != nullptr && home->isParentOf (focused)
                                 && dynamic_cast<juce::TextEditor*> (focused) == nullptr;

    if (nowhere || inAClosedField)
        home->grabKeyboardFocus();
}

void TamberonFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || home == nullptr || focused == home->getTopLevelComponent())
        takeBack();
}

void TamberonFocusKeeper::timerCallback()
{
    const bool blocked = juce::Component::getNumCurrentlyModalComponents() > 0;

    if (wasBlocked && ! blocked)
        takeBack();

    wasBlocked = blocked;
}
