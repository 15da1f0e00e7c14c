// Every writer that replaces a small file whole (the settings file, the abbreviations in it, the
// analysis data files enciphered or deciphered in place, their key file) leaves the file as it was or
// as a whole run writes it, wherever the process is killed; the next start removes what a kill left.
#include "ReplacementKill.h"
#include "TempFolder.h"
#include "Analysis/TamberonCrypticFish.h"
#include "Drums/TamberonDictionary.h"
#include "Storage/SafeFileTransfer.h"

#include <gtest/gtest.h>

namespace
{
    // Every writer uses this one key, so a file enciphered in prepare can be deciphered by the
    // write.
    const juce::String key = "0123456789abcdef0123456789abcdef01234567";

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off JUCE's timed saving and doNotSave keeps PropertiesFile's own
        // save from writing, so every byte on disk comes from the writer being tested.
        options.millisecondsBeforeSaving = -1;
        options.doNotSave = true;
        return options;
    }

    /** Enciphers or deciphers the file in place with a key table that holds the key of its name. */
    bool runFish (const juce::File& file, bool decrypt)
    {
        // The key table is built with an empty File, and only its in-memory keys map is filled in.
        Tamberon_TamberonEncryptionKeys keys { juce::File() };
        // Keys are found by a hash of the file name, so the key is stored under hashOfName of this
        // exact name.
        keys.keys.set (Tamberon_TamberonEncryptionKeys::hashOfName (file.getFileName()), key);
        juce::OwnedArray<juce::File> files;
        files.add (new juce::File (file));
        TamberonCrypticFish fish (files, keys.keys, keys.names);
        fish.setDecrypt (decrypt, nullptr);
        fish.run();
        // fish was given a list of one file, so hasFailed (0) reports on that file alone.
        return ! fish.hasFailed (0);
    }

    juce::MemoryBlock plainData()
    {
        return TestSupport::randomBytes (20000, 7);
    }

    // One row per kind of whole-file writer: prepare puts the file in its state before the write,
    // and write is the action the kill test interrupts.
    struct Writer
    {
        const char* name;
        const char* fileName;
        /** Puts the file's state before the write in place. */
        std::function<void (const juce::File&)> prepare;
        /** The write, run in the killed child. */
        std::function<void (const juce::File&)> write;
    };

    const std::vector<Writer>& writers()
    {
        // Built once on first use and shared by every pass of the loop.
        static const std::vector<Writer> table {
            { "settings file", "tamberon.config",
              [] (const juce::File& f)
              {
                  ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"FirstTime\" val=\"TRUE\"/></PROPERTIES>\n"));
              },
              [] (const juce::File& f)
              {
                  juce::PropertiesFile settings (f, settingsOptions());
                  // "/music/take.tbg " is 16 characters, so 400 repeats make 6400, far larger than
                  // the old file.
                  settings.setValue ("RecentFiles", juce::String::repeatedString ("/music/take.tbg ", 400));
                  ASSERT_TRUE (SafeFileTransfer::savePropertiesIfNeeded (settings));
              } },
            { "abbreviations", "tamberon.config",
              [] (const juce::File& f)
              {
                  ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"kick\" val=\"kick\"/></PROPERTIES>\n"));
              },
              [] (const juce::File& f)
              {
                  juce::PropertiesFile settings (f, settingsOptions());
                  auto& dictionary = TamberonDictionary::getInstance();
                  // The dictionary is a shared instance, so it is reset first to make the stored
                  // abbreviations the same on each run.
                  dictionary.resetAbbreviations();
                  dictionary.addAbbreviations ("bd, bass drum, kck", DrumType::kick);
                  ASSERT_TRUE (dictionary.storeAbbreviationsToFile (settings));
              } },
            { "analysis data enciphered in place", "sinebell_1024_256.dat",
              [] (const juce::File& f)
              {
                  const auto plain = plainData();
                  ASSERT_TRUE (f.replaceWithData (plain.getData(), plain.getSize()));
              },
              [] (const juce::File& f) { ASSERT_TRUE (runFish (f, false)); } },
            { "analysis data deciphered in place", "sinebell_2048_512.dat",
              [] (const juce::File& f)
              {
                  const auto plain = plainData();
                  ASSERT_TRUE (f.replaceWithData (plain.getData(), plain.getSize()));
                  // The data is enciphered during prepare, so the write under test deciphers it
                  // back in place.
                  ASSERT_TRUE (runFish (f, false));
              },
              [] (const juce::File& f) { ASSERT_TRUE (runFish (f, true)); } },
            { "key file", "resourceKeys.txt",
              [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("# no keys yet\n")); },
              [] (const juce::File& f)
              {
                  juce::HashMap<juce::int64, juce::String> keys;
                  // Forty hashes, 7919 apart, each with the same key, give a key file far longer
                  // than the one-line comment it replaces.
                  for (juce::int64 hash = 1; hash <= 40; ++hash)
                      keys.set (hash * 7919, key);
                  ASSERT_TRUE (Tamberon_TamberonEncryptionKeys::writeKeyFile (f, keys));
              } },
        };

        return table;
    }
}

TEST (WholeFileReplacement, AKillAnywhereInAWriterLeavesTheOldOrTheNewFileAndTheNextStartRemovesTheRest)
{
    for (auto& writer : writers())
    {
        SCOPED_TRACE (writer.name);
        const TestSupport::TempFolder folder ("whole-replacement");
        const auto file = folder.file (writer.fileName);
        ASSERT_TRUE (folder.file ("neighbour.txt").replaceWithText ("stays"));

        // The helper runs prepare and then the write under kills and returns a count of kill
        // points, which must be at least 4.
        const auto points = ReplacementKill::expectOldOrNewWhereverKilled (
            file, [&] { writer.prepare (file); }, [&] { writer.write (file); });

        EXPECT_GE (points, 4);
        // neighbour.txt must be untouched, so removing what a kill left never reaches other files
        // in the folder.
        EXPECT_EQ (folder.file ("neighbour.txt").loadFileAsString(), "stays");
    }
}
