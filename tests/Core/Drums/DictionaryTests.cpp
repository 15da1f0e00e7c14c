// The abbreviation dictionary: splitting lists, guessing drum types, storing through the settings file.
#include <gtest/gtest.h>

#include "PlainSettingsFile.h"
#include "Drums/TamberonDictionary.h"

TEST (Dictionary, SplitsListsAtUnquotedSeparators)
{
    struct Case
    {
        const char* list;
        juce::StringArray pieces;
    };

    // Pieces split at ';' or ',' outside quotes and are trimmed but keep their quotes: an empty
    // list gives no pieces, while all spaces or a trailing separator give empty pieces, and a
    // double quote inside single quotes does not close them.
    const Case cases[] = {
        { "",                         {} },
        { "kick; kik , bd",           { "kick", "kik", "bd" } },
        { "kick;",                    { "kick", "" } },
        { "a;;b",                     { "a", "", "b" } },
        { "   ",                      { "" } },
        { "'bass drum'; bd",          { "'bass drum'", "bd" } },
        { "\"a;b\",c",                { "\"a;b\"", "c" } },
        { "'it\"s;x'; y",             { "'it\"s;x'", "y" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (TamberonDictionary::splitList (c.list), c.pieces) << c.list;
}

TEST (Dictionary, GuessesFromTheFileNameByLookupOrder)
{
    TamberonDictionary dictionary;
    EXPECT_EQ (dictionary.guess ("Kick In.wav"), DrumType::other);   // empty until loaded
    dictionary.resetAbbreviations();

    struct Case
    {
        const char* fileName;
        DrumType expected;
    };

    // The first type in lookup order with a matching abbreviation wins: "Kick Ride" hits other's
    // entry before kick's, and "Tom1" is in floor tom's list but still matches low tom's "tom"
    // first.
    const Case cases[] = {
        { "Kick In.wav",   DrumType::kick },
        { "SN Top.wav",    DrumType::snare },
        { "HiHat.wav",     DrumType::hiHat },
        { "Hi-Hat.wav",    DrumType::hiHat },
        { "OH L.wav",      DrumType::overhead },
        { "Bass.wav",      DrumType::kick },
        { "Floor Tom.wav", DrumType::tomLow },    // "tom" of low tom is tried before floor tom
        { "Tom1.wav",      DrumType::tomLow },
        { "Flr.wav",       DrumType::tomFloor },
        { "T3 rack.aif",   DrumType::tomHigh },
        { "Kick Ride.wav", DrumType::other },     // other is tried first
        { "Overheads.wav", DrumType::other },
        { "Room.wav",      DrumType::other },
    };

    for (auto& c : cases)
        EXPECT_EQ (dictionary.guess (c.fileName), c.expected) << c.fileName;

    // Calling reset twice duplicates the lookup entries but changes no guess.
    dictionary.resetAbbreviations();
    for (auto& c : cases)
        EXPECT_EQ (dictionary.guess (c.fileName), c.expected) << c.fileName;
}

TEST (Dictionary, OnlyTheFileNameCountsAndEmptyAbbreviationsMatchEverything)
{
    // This test uses the shared instance behind the static guess functions, and leaves it as a
    // fresh empty dictionary afterwards so that later tests do not see these entries.
    auto& dictionary = TamberonDictionary::getInstance();
    dictionary = TamberonDictionary();
    dictionary.resetAbbreviations();
    // "Kick" in the folder does not match, but in the file name it does.
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/Drums/Kick/Mic 3.wav"), DrumType::other);
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/Drums/x/Kick 3.wav"), DrumType::kick);
    EXPECT_EQ (TamberonDictionary::guessMicTypeFromFilename ("/Drums/x/Kick 3.wav"), 1);

    TamberonDictionary withEmpty;
    withEmpty.addAbbreviations ("ride", DrumType::other);
    // "kick;" also adds an empty abbreviation, which matches any name, so "Snare.wav" guesses
    // kick, while "Ride.wav" still hits other first.
    withEmpty.addAbbreviations ("kick;", DrumType::kick);
    EXPECT_EQ (withEmpty.guess ("Snare.wav"), DrumType::kick);
    EXPECT_EQ (withEmpty.guess ("Ride.wav"), DrumType::other);
    dictionary = TamberonDictionary();
}

TEST (Dictionary, StoresAndLoadsThroughTheSettingsFile)
{
    auto file = TestSupport::freshSettingsFile ("tamberon.config");
    auto settings = TestSupport::makePlainSettings (file);

    TamberonDictionary dictionary;
    EXPECT_FALSE (dictionary.loadAbbreviationsFromFile (*settings));   // no "kick": unchanged
    EXPECT_EQ (dictionary.guess ("Kick.wav"), DrumType::other);

    dictionary.resetAbbreviations();
    dictionary.setAbbreviations (DrumType::snare, "trommel; sn");
    EXPECT_TRUE (dictionary.storeAbbreviationsToFile (*settings));
    EXPECT_TRUE (file.existsAsFile());   // stored at once
    // Each type is stored under its own key as a "; "-joined list; tomFloor here still holds what
    // resetAbbreviations set.
    EXPECT_EQ (settings->getValue ("tomFloor"), "floor; flr; tom1; tom_1; tom 1; T1");

    auto reopened = TestSupport::makePlainSettings (file);
    TamberonDictionary loaded;
    loaded.addAbbreviations ("stale", DrumType::hiHat);
    EXPECT_TRUE (loaded.loadAbbreviationsFromFile (*reopened));
    EXPECT_EQ (loaded.guess ("Trommel 2.wav"), DrumType::snare);
    EXPECT_EQ (loaded.guess ("stale.wav"), DrumType::other);   // the lookup was emptied first
    EXPECT_EQ (loaded.getAbbreviations (DrumType::other), "ride; cymbal");

    // A settings file that exists but does not parse is not valid: nothing loads or stores.
    auto broken = TestSupport::freshSettingsFile ("broken.config");
    // The XML is cut off, so the file exists but cannot be parsed.
    broken.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=");
    auto invalid = TestSupport::makePlainSettings (broken);
    EXPECT_FALSE (loaded.loadAbbreviationsFromFile (*invalid));
    EXPECT_FALSE (loaded.storeAbbreviationsToFile (*invalid));
    // The failed load leaves the entries loaded earlier in place.
    EXPECT_EQ (loaded.guess ("Trommel 2.wav"), DrumType::snare);
    // Removes both temporary settings folders.
    file.getParentDirectory().deleteRecursively();
    broken.getParentDirectory().deleteRecursively();
}
