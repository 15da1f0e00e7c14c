#pragma once

// A settings file of the application's XML format that saves only when asked, for the tests of what
// the program keeps in its settings.
#include "TempFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace TestSupport
{
    inline std::unique_ptr<juce::PropertiesFile> makePlainSettings (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    /** A file of that name in a fresh temporary folder (not made). */
    inline juce::File freshSettingsFile (const juce::String& name = "tamberon.config")
    {
        return makeTempFolder ("settings").getChildFile (name);
    }
}
