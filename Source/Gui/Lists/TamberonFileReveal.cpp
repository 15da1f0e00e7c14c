/*
 * Opens a file's folder in the desktop file manager through an injected starter, which takes an
 * argument list and a failure callback. revealInFileManager checks the file first, builds the
 * command with commandFor and reports every failure through one callback, whether the starter
 * fails at once or reports later.
 */
#include "Lists/TamberonFileReveal.h"

#include "Util/TamberonPaths.h"
#include "Workspace/TamberonDialogs.h"

#include <iostream>

TamberonFileReveal::TamberonFileReveal (Starter starterToUse)
    : starter (std::move (starterToUse))
{
}

juce::StringArray TamberonFileReveal::commandFor (const juce::File& folder)
{
    return TamberonProcessStarter::openCommand (folder.getFullPathName());
}

bool TamberonFileReveal::revealInFileManager (const juce::File& file, TamberonDialogs& dialogs) const
{
    if (file == juce::File() || ! TamberonPaths::isFile (file))
    {
        dialogs.showMessage ("Warning", "File does not exist!", "OK");
        return false;
    }

    const auto folder = file.getParentDirectory();

    // Told now when nothing could be started, or later (however late) when the program fails.
    auto notShown = [target = juce::WeakReference<TamberonDialogs> (&dialogs), folder] (const juce::String& reason)
    {
        // The reason also goes to standard error, so it is kept even when no dialog can show it.
        std::cerr << "Could not show " << folder.getFullPathName() << ": " << reason << std::endl;

        // The weak reference is null once the dialogs are destroyed; a late failure then only
        // writes to standard error.
        if (target != nullptr)
            target->showMessage ("Warning", "The folder " + folder.getFullPathName() + " could not be shown in the file manager ("
                                                + reason + "). Please open the folder in a file manager yourself.", "OK");
    };

    // Without a starter the reveal fails as if nothing could be started.
    const auto result = starter != nullptr ? starter (commandFor (folder), notShown)
                                           : juce::Result::fail ("no program starter");

    if (result.failed())
    {
        notShown (result.getErrorMessage());
        return false;
    }

    return true;
}
