#include "Widgets/TamberonWarningPopUps.h"

#include "Widgets/TamberonCheckBox.h"

#include <memory>

namespace TamberonWarningPopUps
{
    juce::Array<TamberonMessageBox::MessageType>
        showPopUps (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds)
    {
        juce::Array<TamberonMessageBox::MessageType> ticked;

        // The warnings registered so far are taken out of the registry and shown; any that arrive
        // while those alerts are open (their modal loops run the message loop) follow in another round.
        for (auto batch = TamberonMessageBox::takeMessages(); ! batch.isEmpty(); batch = TamberonMessageBox::takeMessages())
        {
            for (int k = 0; k < TamberonMessageBox::numMessageTypes; ++k)
            {
                const auto kind = (TamberonMessageBox::MessageType) k;
                const auto texts = batch.getTexts (kind);
                const bool suppressible = TamberonMessageBox::isSuppressible (kind);

                // A silenced kind is dropped unseen.
                if (texts.isEmpty() || (suppressible && suppressedKinds.contains (kind)))
                    continue;

                std::unique_ptr<juce::AlertWindow> alert (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
                    TamberonMessageBox::getMessageTypeDescription (kind), TamberonMessageBox::listText (texts), "OK", {}, {},
                    juce::MessageBoxIconType::NoIcon, 1, nullptr));

                if (suppressible)
                {
                    TamberonCheckBox box (dontShowAgainText);
                    box.setSize (300, 30);
                    alert->addCustomComponent (&box);
                    alert->runModalLoop();

                    if (box.getToggleState())
                        ticked.addIfNotAlreadyThere (kind);

                    alert->removeCustomComponent (0);
                }
                else
                {
                    alert->runModalLoop();
                }
            }
        }

        return ticked;
    }
}
