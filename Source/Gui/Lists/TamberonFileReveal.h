#pragma once

#include "System/TamberonProcessStarter.h"

#include <juce_core/juce_core.h>

class TamberonDialogs;

/** Shows a track's source file in the desktop's file manager: starts "xdg-open" with the file's folder
    as one argument of an argument list, never through a shell, so that no character of a folder name
    can be read as a command. The starter is the program's one process starter, which notices a
    missing xdg-open at once and a failing one whenever it ends, without the window waiting; it is
    injectable, so tests see the argument list without launching anything. */
class TamberonFileReveal
{
public:
    using Starter = TamberonProcessStarter::Starter;

    explicit TamberonFileReveal (Starter starterToUse = TamberonProcessStarter::start);

    /** The command that opens folder: "xdg-open" and the folder's full path. */
    static juce::StringArray commandFor (const juce::File& folder);

    /** When file exists as a file, opens its folder and returns true. Otherwise the user is told
        "File does not exist!" and nothing starts; a folder that could not be shown (xdg-open missing,
        or failing, whenever that comes) is named in a "Warning" with the reason, through dialogs while
        they exist. */
    bool revealInFileManager (const juce::File& file, TamberonDialogs& dialogs) const;

private:

    Starter starter;
};
