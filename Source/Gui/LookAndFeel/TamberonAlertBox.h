#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

/** The program's alert window: the framework's alert window that hides itself as soon as one of its
    buttons is clicked, so it is gone from the screen before the modal loop returns to the caller. */
class TamberonAlertBox : public juce::AlertWindow
{
public:
    TamberonAlertBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType iconType,
                      juce::Component* associatedComponent);
    ~TamberonAlertBox() override;

    /** Ends the modal state with the button's return value, then hides the box. */
    void buttonClicked (juce::Button*);

private:
    void childrenChanged() override;

    std::set<juce::Button*> ownButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonAlertBox)
};
