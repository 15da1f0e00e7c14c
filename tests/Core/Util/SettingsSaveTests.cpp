// Storing the abbreviations reports whether the settings file could be written.
#include "Drums/TamberonDictionary.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

TEST (SettingsSave, StoringTheAbbreviationsReportsAFailedWrite)
{
    TestSupport::TempFolder folder ("settings-save");

    auto optionsFor = [] (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::ignoreUnused (file);
        return options;
    };

    // A settings file whose folder cannot exist: its "folder" is a regular file.
    const auto blocker = folder.file ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    juce::PropertiesFile unwritable (blocker.getChildFile ("Tamberon.settings"), optionsFor (blocker));
    TamberonDictionary dictionary;
    dictionary.resetAbbreviations();
    EXPECT_FALSE (dictionary.storeAbbreviationsToFile (unwritable));

    juce::PropertiesFile writable (folder.file ("Tamberon.settings"), optionsFor (folder.folder));
    EXPECT_TRUE (dictionary.storeAbbreviationsToFile (writable));
    EXPECT_TRUE (folder.file ("Tamberon.settings").existsAsFile());
}
