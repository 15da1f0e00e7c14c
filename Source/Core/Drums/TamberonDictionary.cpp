/*
 * Guesses a drum type from a file name by abbreviation lists per type. Each list's text is kept in
 * lists and split into pieces that fill the lookup multimap, which guess() scans.
 * resetAbbreviations and loadAbbreviationsFromFile fill both. setAbbreviations changes only the
 * text, so the lookup reflects it only after a later load or add. storeAbbreviationsToFile writes
 * the texts back under the DrumTypeNames settings keys.
 */
#include "Drums/TamberonDictionary.h"

#include "Storage/SafeFileTransfer.h"

namespace
{
    // The object behind getInstance; its lists and lookup stay empty until a reset or a load fills
    // them.
    TamberonDictionary processDictionary;

    struct DefaultList
    {
        DrumType type;
        const char* abbreviations;
    };

    const DefaultList defaultLists[] = {
        { DrumType::other,    "ride; cymbal" },
        { DrumType::kick,     "kick; kik; kck; bd; bass_drum; bass_drm; bassdrum; bass" },
        { DrumType::snare,    "snare; snr; sn" },
        { DrumType::tomHigh,  "high; tom3; tom_3; tom 3; T3" },
        { DrumType::tomLow,   "low; tom2; tom_2; tom 2; tom; T2" },
        { DrumType::tomFloor, "floor; flr; tom1; tom_1; tom 1; T1" },
        { DrumType::overhead, "oh" },
        { DrumType::hiHat,    "hh; hat" },
    };
}

TamberonDictionary& TamberonDictionary::getInstance()
{
    return processDictionary;
}

DrumType TamberonDictionary::guessDrumTypeFromFilename (const juce::String& path)
{
    // Splits only at '/'; a path without one is searched whole.
    return getInstance().guess (path.fromLastOccurrenceOf ("/", false, false));
}

MicType TamberonDictionary::guessMicTypeFromFilename (const juce::String&)
{
    return 1;
}

juce::String TamberonDictionary::getDefaultAbbreviations (DrumType type)
{
    for (auto& list : defaultLists)
        if (list.type == type)
            return list.abbreviations;

    return {};
}

juce::StringArray TamberonDictionary::splitList (const juce::String& list)
{
    juce::StringArray pieces;

    if (list.isEmpty())
        return pieces;

    juce::String current;
    juce::juce_wchar openQuote = 0;

    // Quote characters are copied into the piece and only shield separators: "'a;b'; c" gives the
    // pieces "'a;b'" and "c". An unclosed quote makes the rest of the list one piece.
    for (auto p = list.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (openQuote != 0)
        {
            if (c == openQuote)
                openQuote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            openQuote = c;
        }
        else if (c == ',' || c == ';')
        {
            pieces.add (current.trim());
            current.clear();
            continue;
        }

        current += juce::String::charToString (c);
    }

    // The last piece is always added, so a trailing separator leaves an empty piece, and in
    // guess() an empty piece matches every file name.
    pieces.add (current.trim());
    return pieces;
}

void TamberonDictionary::addAbbreviations (const juce::String& list, DrumType type)
{
    for (auto& piece : splitList (list))
        lookup.emplace (type, piece);   // equal keys keep their insertion order
}

void TamberonDictionary::resetAbbreviations()
{
    for (auto& list : defaultLists)
        lists[list.type] = list.abbreviations;

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomFloor, DrumType::tomHigh,
                       DrumType::tomLow, DrumType::overhead, DrumType::hiHat, DrumType::other })
        addAbbreviations (lists[type], type);
}

bool TamberonDictionary::loadAbbreviationsFromFile (juce::PropertiesFile& settings)
{
    // Settings without the "kick" key count as holding no lists; the lookup is then left as it
    // was.
    if (! settings.isValidFile() || ! settings.containsKey ("kick"))
        return false;

    lookup.clear();

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomFloor, DrumType::tomHigh,
                       DrumType::tomLow, DrumType::overhead, DrumType::hiHat, DrumType::other })
    {
        lists[type] = settings.getValue (DrumTypeNames::getSettingsKey (type), {});
        addAbbreviations (lists[type], type);
    }

    return true;
}

bool TamberonDictionary::storeAbbreviationsToFile (juce::PropertiesFile& settings)
{
    if (! settings.isValidFile())
        return false;

    for (auto type : { DrumType::kick, DrumType::snare, DrumType::tomHigh, DrumType::tomLow,
                       DrumType::tomFloor, DrumType::overhead, DrumType::hiHat, DrumType::other })
        settings.setValue (DrumTypeNames::getSettingsKey (type), lists[type]);

    return SafeFileTransfer::savePropertiesIfNeeded (settings);
}

juce::String TamberonDictionary::getAbbreviations (DrumType type) const
{
    auto it = lists.find (type);
    return it != lists.end() ? it->second : juce::String();
}

void TamberonDictionary::setAbbreviations (DrumType type, const juce::String& list)
{
    lists[type] = list;
}

DrumType TamberonDictionary::guess (const juce::String& fileName) const
{
    // The multimap iterates by ascending enum value, so other's pieces are tried first, then kick,
    // snare, the toms, overhead and hi-hat, each type's pieces in list order. "OH L.wav" matches
    // no earlier piece and returns overhead through "oh".
    for (auto& [type, abbreviation] : lookup)
        if (abbreviation.isEmpty() || fileName.containsIgnoreCase (abbreviation))
            return type;

    return DrumType::other;
}
