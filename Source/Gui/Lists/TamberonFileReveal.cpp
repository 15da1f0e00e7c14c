#include "Lists/TamberonFileReveal.h"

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
    if (file == juce::File() || ! file.existsAsFile())
    {
        dialogs.showMessage ("Warning", "File does not exist!", "OK");
        return false;
    }

    const auto folder = file.getParentDirectory();
    const auto result = starter != nullptr ? starter (commandFor (folder))
                                           : juce::Result::fail ("no program starter");

    if (result.failed())
    {
        std::cerr << "Could not show " << folder.getFullPathName() << ": " << result.getErrorMessage() << std::endl;
        dialogs.showMessage ("Warning", "The folder " + folder.getFullPathName() + " could not be shown in the file manager ("
                                            + result.getErrorMessage() + ").", "OK");
        return false;
    }

    return true;
}
