// The alert the application shows for a question a test recorded, written as a screenshot.
#pragma once

#include "LookAndFeel/TamberonLookAndFeel.h"
#include "ScriptedDialogs.h"
#include "Screenshots.h"
#include "Workspace/TamberonAlertDialogs.h"

namespace AlertScreenshot
{
    /** Builds the alert of a recorded question in the application's look, with its buttons, and writes
        it as <build>/screenshots/<name>.png; false when that fails. */
    inline bool write (const ScriptedDialogs::Question& question, const juce::String& name)
    {
        auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
        TamberonLookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

        bool written = false;
        {
            auto alert = TamberonAlertDialogs::createAlert (question.title, question.message,
                                                            TamberonDialogs::standardButtons (question.buttons));
            written = alert != nullptr
                      && Screenshots::write (alert->createComponentSnapshot (alert->getLocalBounds(), true, 1.0f), name);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (&previous);
        return written;
    }
}
