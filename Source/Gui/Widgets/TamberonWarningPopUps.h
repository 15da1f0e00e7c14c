#pragma once

#include "Util/TamberonMessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the warnings collected in the warning registry: one modal alert per kind that holds text, in
    the order of the kinds, made by the default look-and-feel with one "OK" button. A long list is cut
    to its first lines and "... and N more". The short-track and long-track alerts carry a "Don't show
    this warning again." box; kinds the user silenced earlier are not shown. Warnings registered while
    the alerts are open are shown after them. Afterwards the registry is empty. */
namespace TamberonWarningPopUps
{
    /** Returns the kinds whose box the user ticked (8 and/or 10, in that order). */
    juce::Array<TamberonMessageBox::MessageType>
        showPopUps (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds);

    /** The text of the box under the short-track and long-track alerts. */
    inline const char* const dontShowAgainText = "Don't show this warning again.";
}
