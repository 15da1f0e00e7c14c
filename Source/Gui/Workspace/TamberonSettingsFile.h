#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Opens the application's settings file: $XDG_CONFIG_HOME/Tamberon/tamberon.config, XML, saved
    3000 ms after a change.

    A settings file that exists but cannot be read is not overwritten: it is renamed aside (with the
    suffix ".unreadable-" and the time) and a note goes to standard error; a fresh file takes its place.
    When it cannot be moved aside, the unreadable file is opened with saving switched off. */
struct TamberonSettingsFile
{
    /** The options of the settings file. */
    static juce::PropertiesFile::Options getOptions();
    /** Where the settings file lies. */
    static juce::File getFile();
    static std::unique_ptr<juce::PropertiesFile> open();
};
