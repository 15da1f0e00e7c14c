#include "Widgets/TamberonWarningPopUps.h"

#include "Widgets/TamberonCheckBox.h"

#include <memory>

namespace TamberonWarningPopUps
{
    juce::Array<TamberonMessageBox::MessageType>
        showPopUps (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds)
    {
        juce::Array<TamberonMessageBox::MessageType> ticked;

        for (int k = 0; k < TamberonMessageBox::numMessageTypes; ++k)
        {
            const auto kind = (TamberonMessageBox::MessageType) k;
            const auto body = TamberonMessageBox::getMessage (kind);

            if (body.isEmpty())
                continue;

            std::unique_ptr<juce::AlertWindow> alert (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
                TamberonMessageBox::getMessageTypeDescription (kind), body, "OK", {}, {},
                juce::MessageBoxIconType::NoIcon, 1, nullptr));

            if (TamberonMessageBox::isSuppressible (kind))
            {
                // A silenced kind is dropped unseen.
                if (suppressedKinds.contains (kind))
                    continue;

                TamberonCheckBox box (dontShowAgainText);
                box.setSize (300, 30);
                alert->addCustomComponent (&box);
                alert->runModalLoop();

                if (box.getToggleState())
                    ticked.add (kind);

                alert->removeCustomComponent (0);
            }
            else
                alert->runModalLoop();
        }

        TamberonMessageBox::clearMessages();
        return ticked;
    }
}
