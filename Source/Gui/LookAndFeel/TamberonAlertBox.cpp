/*
 * Alert window whose title and message pass through forDisplay. Each time its children change, any
 * new text button that is not a custom component is wired to buttonClicked. buttonClicked ends the
 * modal state with the button's command ID, then hides the window.
 */
#include "LookAndFeel/TamberonAlertBox.h"

#include "Util/TamberonText.h"

TamberonAlertBox::TamberonAlertBox (const juce::String& title, const juce::String& message,
                                    juce::MessageBoxIconType iconType, juce::Component* associatedComponent)
    : juce::AlertWindow (TamberonText::forDisplay (title), TamberonText::forDisplay (message), iconType, associatedComponent)
{
}

TamberonAlertBox::~TamberonAlertBox() = default;

void TamberonAlertBox::buttonClicked (juce::Button* button)
{
    // The button's command ID becomes the modal return value.
    exitModalState (button->getCommandID());
    setVisible (false);
}

void TamberonAlertBox::childrenChanged()
{
    juce::AlertWindow::childrenChanged();

    // The alert's own buttons (added by addButton, whoever calls it) answer through buttonClicked;
    // custom components keep their own handlers.
    for (auto* child : getChildren())
    {
        auto* button = dynamic_cast<juce::TextButton*> (child);

        // Buttons already wired are skipped, so each gets onClick set only once.
        if (button == nullptr || ownButtons.count (button) != 0)
            continue;

        bool custom = false;

        // Buttons that are custom components keep their own onClick.
        for (int i = 0; i < getNumCustomComponents(); ++i)
            custom = custom || getCustomComponent (i) == button;

        if (! custom)
        {
            ownButtons.insert (button);
            button->onClick = [this, button] { buttonClicked (button); };
        }
    }
}
