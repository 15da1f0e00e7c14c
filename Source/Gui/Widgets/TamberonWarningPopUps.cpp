#include "Widgets/TamberonWarningPopUps.h"

#include "Widgets/TamberonCheckBox.h"
#include "Widgets/TamberonDesktopWindows.h"

#include <memory>

namespace
{
    /** Entries longer than this many characters are shortened in the middle for the alert. */
    constexpr int maxEntryCharacters = 110;

    /** The texts as their alert lists them: each entry (a file name, with its duration or rates in
        brackets) is laid out whole on a line of its own, its spaces made no-break spaces; a very long
        one keeps its start and its end around an ellipsis, so that it still fits the alert. */
    juce::StringArray entriesLaidOutWhole (juce::StringArray texts)
    {
        const auto noBreakSpace = juce::String::charToString ((juce::juce_wchar) 0x00a0);
        const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

        for (auto& text : texts)
        {
            if (text.length() > maxEntryCharacters)
                text = text.substring (0, 30) + ellipsis + text.substring (text.length() - (maxEntryCharacters - 31));

            text = text.replace (" ", noBreakSpace);
        }

        return texts;
    }
}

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
                    TamberonMessageBox::getMessageTypeDescription (kind), TamberonMessageBox::listText (entriesLaidOutWhole (texts)), "OK", {}, {},
                    juce::MessageBoxIconType::NoIcon, 1, nullptr));

                TamberonCheckBox box (dontShowAgainText);

                if (suppressible)
                {
                    box.setSize (300, 30);
                    alert->addCustomComponent (&box);
                }

                TamberonDesktopWindows::belongToWindowBelow (*alert);
                alert->runModalLoop();

                if (suppressible)
                {
                    if (box.getToggleState())
                        ticked.addIfNotAlreadyThere (kind);

                    alert->removeCustomComponent (0);
                }
            }
        }

        return ticked;
    }
}
