#pragma once

#include <juce_core/juce_core.h>

/** The process-wide folder choices: where the analysis writes its output and whether an export asks
    for a folder. Filled from the settings file at start-up by TamberonFileIO. */
struct TamberonRuntimeProperties
{
    juce::String tempFileLocation;
    bool useDefaultTempFileLocation = true;
    juce::String exportPath;
    bool askForExportFolder = true;

    static TamberonRuntimeProperties& getInstance();
};
