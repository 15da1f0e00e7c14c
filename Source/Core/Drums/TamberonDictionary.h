#pragma once

#include "Drums/DrumType.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

/** The user-editable abbreviation lists per drum type and the drum-type guess made from them. */
class TamberonDictionary
{
public:
    TamberonDictionary() = default;

    /** The process-wide dictionary that imports guess from and the settings edit. */
    static TamberonDictionary& getInstance();

    /** The process-wide dictionary's guess for the file name of path (its last component). */
    static DrumType guessDrumTypeFromFilename (const juce::String& path);
    /** The microphone kind of a new track: 1 for every path. */
    static MicType guessMicTypeFromFilename (const juce::String& path);

    /** Sets the eight lists to their defaults and adds them to the lookup (without emptying it). */
    void resetAbbreviations();
    /** Splits a list at unquoted "," and ";" and adds one lookup entry per piece. */
    void addAbbreviations (const juce::String& list, DrumType type);
    bool loadAbbreviationsFromFile (juce::PropertiesFile& settings);
    bool storeAbbreviationsToFile (juce::PropertiesFile& settings);

    /** The abbreviation list (the user's text) of a type. */
    juce::String getAbbreviations (DrumType type) const;
    void setAbbreviations (DrumType type, const juce::String& list);

    /** The first type in lookup order with an abbreviation that the file name contains; other when none. */
    DrumType guess (const juce::String& fileName) const;

    /** Splits a list into trimmed pieces (empty pieces stay); quotes protect separators. */
    static juce::StringArray splitList (const juce::String& list);

    /** The default list of a type. */
    static juce::String getDefaultAbbreviations (DrumType type);

private:
    std::map<DrumType, juce::String> lists;
    std::multimap<DrumType, juce::String> lookup;
};
