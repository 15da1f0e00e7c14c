#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Loads and saves the two folder settings between the settings file and TamberonRuntimeProperties. */
struct TamberonFileIO
{
    static bool loadFileIOSettings (juce::PropertiesFile& settings);
    static bool saveFileIOSettings (juce::PropertiesFile& settings);
};
