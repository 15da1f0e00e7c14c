// The settings file: what the workspace loads at construction, the recent files, the switched-off
// warnings, the first-run flag and the remembered folders.
#include <gtest/gtest.h>

#include "ForkedTest.h"
#include "GroupFileFixture.h"
#include "TestDisplay.h"
#include "WorkspaceFixture.h"

using namespace WorkspaceFixture;

namespace
{
    // A fixture with helpers that write a settings file before a Rig reads it.
    class WorkspaceSettings : public WorkspaceFixture::Test
    {
    protected:
        // Creates the settings folder if it is missing, then replaces the file. An ASSERT failure
        // returns only from this helper.
        static void writeSettings (const juce::String& text)
        {
            auto file = TamberonSettingsFile::getFile();
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (text));
        }

        // Writes the PROPERTIES/VALUE layout with one child per key, holding name and val
        // attributes. For example, {kick: boom;thud} gives a single VALUE element.
        static juce::String settingsXml (const juce::StringPairArray& values)
        {
            juce::XmlElement doc ("PROPERTIES");
            for (auto& key : values.getAllKeys())
            {
                auto* e = doc.createNewChildElement ("VALUE");
                e->setAttribute ("name", key);
                e->setAttribute ("val", values[key]);
            }
            return doc.toString();
        }

    };
}

TEST_F (WorkspaceSettings, ConstructionLoadsWhatTheFileHolds)
{
    // A folder that exists, so that the tempFileLocation row can be told apart from the row
    // pointing at the missing "gone".
    const auto existingFolder = folder.getChildFile ("scratch");
    ASSERT_TRUE (existingFolder.createDirectory());
    const auto defaultKick = TamberonDictionary::getDefaultAbbreviations (DrumType::kick);

    struct Case
    {
        const char* name;
        juce::String contents;          // empty: no settings file
        juce::String kickListAfter;
        // True when the runtime properties stop using the default temporary location.
        bool tempFolderInForce;
        // Whether the unreadable file was set aside under the unreadable-* name.
        bool keptAside;
    };

    juce::StringPairArray kickOnly;
    kickOnly.set ("kick", "boom;thud");

    juce::StringPairArray foldersOnly;
    foldersOnly.set ("tempFileLocation", existingFolder.getFullPathName());

    juce::StringPairArray missingFolder;
    missingFolder.set ("tempFileLocation", folder.getChildFile ("gone").getFullPathName());

    // Only a readable kick entry replaces the list. A temporary folder counts only while it
    // exists. The unterminated XML counts as unreadable.
    const Case cases[] = {
        { "no settings file", {}, defaultKick, false, false },
        { "edited kick list only", settingsXml (kickOnly), "boom;thud", false, false },
        { "folder keys without kick", settingsXml (foldersOnly), defaultKick, true, false },
        { "a temporary folder that is gone", settingsXml (missingFolder), defaultKick, false, false },
        { "garbage", "<PROPERTIES><VALUE name=\"kick\" val=\"x\"", defaultKick, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // "stale" is planted first, so a passing row proves the list was set at construction and
        // not left over from the row before.
        resetSettings();
        TamberonDictionary::getInstance().setAbbreviations (DrumType::kick, "stale");

        if (c.contents.isNotEmpty())
            writeSettings (c.contents);

        {
            // The Rig is scoped so that it ends, and writes its settings, before the disk is
            // checked.
            Rig rig;
            EXPECT_TRUE (rig->getConfigFile()->isValidFile());
            EXPECT_EQ (TamberonDictionary::getInstance().getAbbreviations (DrumType::kick), c.kickListAfter);
            EXPECT_EQ (! TamberonRuntimeProperties::getInstance().useDefaultTempFileLocation, c.tempFolderInForce);
            EXPECT_EQ (rig->getRecentFiles().getNumFiles(), 0);
            // With no folder stored, both folder getters give the same fallback.
            EXPECT_EQ (rig->getLastViewedFolder(), rig->getLastExportFolder());
        }

        // Looks beside the settings file for copies set aside under the unreadable prefix.
        const auto aside = TamberonSettingsFile::getFile().getParentDirectory()
                               .findChildFiles (juce::File::findFiles, false, "tamberon.config.unreadable-*");
        EXPECT_EQ (aside.size(), c.keptAside ? 1 : 0);

        if (c.keptAside)
        {
            EXPECT_EQ (aside[0].loadFileAsString(), c.contents);   // the user's file is kept as it was
        }

        // What the workspace left behind is readable and holds the lists in force.
        auto disk = settingsOnDisk();
        EXPECT_TRUE (disk->isValidFile());
        // The kick list on disk must match the list in force, so even the garbage row leaves a
        // readable file behind.
        EXPECT_EQ (disk->getValue ("kick"), c.kickListAfter);
    }
}

TEST_F (WorkspaceSettings, ElevenOpensKeepTheTenNewestFirstAndStoreThemAtOnce)
{
    Rig rig;
    juce::Array<juce::File> files;

    // Eleven opens go into a list of ten, so take0 falls off. files[10 - i] puts the newest first:
    // entry 0 is take10.
    for (int i = 0; i < 11; ++i)
    {
        files.add (makeGroupFile (folder, "take" + juce::String (i) + ".tbg"));
        ASSERT_NE (rig->addGroup (files.getLast().getFullPathName(), true), nullptr);
    }

    auto& recent = rig->getRecentFiles();
    ASSERT_EQ (recent.getNumFiles(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (recent.getFile (i), files[10 - i]);

    // On disk already, before the workspace ends.
    juce::RecentlyOpenedFilesList stored;
    // The RecentFiles value is read straight from the file, which shows addGroup stored it without
    // waiting for the workspace to end.
    stored.restoreFromString (settingsOnDisk()->getValue ("RecentFiles"));
    EXPECT_EQ (stored.getNumFiles(), 10);
    EXPECT_EQ (stored.getFile (0), files[10]);

    // And read back by the next start (closing the groups at the end put them first, last closed first).
    rig.restart();
    // Closing the eleven groups adds them again. take0, closed last, comes first, and take10 drops
    // out of the ten entries.
    EXPECT_EQ (rig->getRecentFiles().getNumFiles(), 10);
    EXPECT_EQ (rig->getRecentFiles().getFile (0), files[0]);
    EXPECT_FALSE (rig->getRecentFiles().getAllFilenames().contains (files[10].getFullPathName()));
}

TEST_F (WorkspaceSettings, ARandomNamedDuplicateIsNotAddedToTheRecentFiles)
{
    SKIP_WITHOUT_DISPLAY();

    Rig rig;
    auto group = rig->addGroup (makeGroupFile (folder, "source.tbg").getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    ASSERT_EQ (rig->getRecentFiles().getNumFiles(), 1);

    auto copy = rig->duplicateGroup (group, "Duplicating Group");
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->isNameRandom());
    // Given a group and -1, addGroup returns that same group and selects it. The copy has a random
    // name, so it stays out of the recent list.
    ASSERT_EQ (rig->addGroup (copy, -1), copy);

    EXPECT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_EQ (rig->getSelectedGroup(), copy);
    ASSERT_EQ (rig->getRecentFiles().getNumFiles(), 1);
    EXPECT_EQ (rig->getRecentFiles().getFile (0).getFileName(), "source.tbg");
}

TEST_F (WorkspaceSettings, TheMenuLeavesOutOpenAndMissingFiles)
{
    Rig rig;
    const auto open = makeGroupFile (folder, "open.tbg");
    const auto closed = makeGroupFile (folder, "closed.tbg");
    const auto missing = makeGroupFile (folder, "missing.tbg");

    // These two are put on the recent list without being opened. missing.tbg is then deleted, so
    // it stays listed but is gone from disk.
    rig->addRecentFile (missing);
    rig->addRecentFile (closed);
    ASSERT_NE (rig->addGroup (open.getFullPathName(), true), nullptr);
    ASSERT_TRUE (missing.deleteFile());

    juce::PopupMenu menu;
    // The call returns how many items it added. open.tbg is open and missing.tbg is gone, so only
    // closed.tbg counts.
    EXPECT_EQ (rig->createPopupMenuItemsForRecentFiles (menu, TamberonWorkspace::recentFilesBaseItemId, false, true), 1);

    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "closed.tbg");
    // The list runs newest first: open.tbg at 0, closed.tbg at 1, missing.tbg at 2. The ID is the
    // base plus that index.
    EXPECT_EQ (items.getItem().itemID, TamberonWorkspace::recentFilesBaseItemId + 1);   // its place in the list

    // Opening it from the menu; a missing entry opens nothing.
    rig->openRecentFile (TamberonWorkspace::recentFilesBaseItemId + 2);
    // Base + 2 is missing.tbg, so nothing opens and the count stays at one.
    EXPECT_EQ (rig->getNumberOfGroups(), 1);
    rig->openRecentFile (TamberonWorkspace::recentFilesBaseItemId + 1);
    EXPECT_EQ (rig->getNumberOfGroups(), 2);
    EXPECT_EQ (rig->getSelectedGroup()->getFilename(), closed.getFullPathName());
}

TEST_F (WorkspaceSettings, OnlyShortAndLongTrackWarningsCanBeSwitchedOff)
{
    // Each message type starts from fresh settings, so one suppression does not carry into the
    // next.
    for (int k = 0; k < TamberonMessageBox::numMessageTypes; ++k)
    {
        SCOPED_TRACE (k);
        resetSettings();
        Rig rig;
        const auto kind = (TamberonMessageBox::MessageType) k;
        rig->suppressWarningMessage (kind);

        const bool switchable = kind == TamberonMessageBox::shortTracks || kind == TamberonMessageBox::longTracks;
        EXPECT_EQ (rig->shouldShowWarningMessage (kind), ! switchable);
        EXPECT_EQ (rig->getSuppressedWarningTypes().size(), switchable ? 1 : 0);
        // Only the two switchable kinds write their key, as FALSE. Every other kind leaves both
        // keys empty.
        EXPECT_EQ (rig->getConfigFile()->getValue ("ShowShortTracksWarning"), kind == TamberonMessageBox::shortTracks ? "FALSE" : "");
        EXPECT_EQ (rig->getConfigFile()->getValue ("ShowLongTracksWarning"), kind == TamberonMessageBox::longTracks ? "FALSE" : "");
    }

    resetSettings();
    Rig rig;
    // They are passed long first. The getter returns short first, so the order follows the type
    // and not the call.
    rig->suppressWarningMessage (juce::Array<TamberonMessageBox::MessageType> { TamberonMessageBox::longTracks,
                                                                                 TamberonMessageBox::shortTracks });
    EXPECT_EQ (rig->getSuppressedWarningTypes(),
               (juce::Array<TamberonMessageBox::MessageType> { TamberonMessageBox::shortTracks, TamberonMessageBox::longTracks }));
}

TEST_F (WorkspaceSettings, FirstTimeIsAnsweredOnceAndAcceptsAnyLetterCase)
{
    {
        Rig rig;
        // The first call on fresh settings returns true and writes FirstTime as TRUE. A second
        // call on the same workspace returns false.
        EXPECT_TRUE (rig->opensForFirstTime());
        EXPECT_EQ (rig->getConfigFile()->getValue ("FirstTime"), "TRUE");
        EXPECT_FALSE (rig->opensForFirstTime());
    }
    {
        Rig rig;   // a later start
        EXPECT_FALSE (rig->opensForFirstTime());
    }

    resetSettings();
    juce::StringPairArray lower;
    lower.set ("FirstTime", "true");
    // A stored lower-case "true" also counts as already answered.
    writeSettings (settingsXml (lower));
    Rig rig;
    EXPECT_FALSE (rig->opensForFirstTime());
}

TEST_F (WorkspaceSettings, RememberedFoldersFallBackToDocumentsWhenGone)
{
    Rig rig;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto fallback = (documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory))
                              .getFullPathName();

    EXPECT_EQ (rig->getLastViewedFolder(), fallback);
    EXPECT_EQ (rig->getLastExportFolder(), fallback);
    EXPECT_EQ (rig->getLastViewedImportFolder(), fallback);

    const auto kept = folder.getChildFile ("kept");
    ASSERT_TRUE (kept.createDirectory());
    // Three stored folders: one that exists, one that is gone, and a relative one. Only the
    // existing one comes back; the others give the fallback.
    rig->setLastViewedFolder (kept.getFullPathName());
    rig->setLastExportFolder (folder.getChildFile ("gone").getFullPathName());
    rig->setLastViewedImportFolder ("relative/folder");

    EXPECT_EQ (rig->getLastViewedFolder(), kept.getFullPathName());
    EXPECT_EQ (rig->getLastExportFolder(), fallback);
    EXPECT_EQ (rig->getLastViewedImportFolder(), fallback);
}

TEST_F (WorkspaceSettings, ASaveThatDoesNotFitOnTheDiskKeepsTheOldFileWhole)
{
    // A returning user's settings file, as the program left it.
    {
        // This start leaves a settings file with FirstTime set. Each case restores it byte for
        // byte as its baseline.
        Rig rig;
        rig->opensForFirstTime();
    }

    const auto file = TamberonSettingsFile::getFile();
    const auto before = contentsOf (file);
    ASSERT_FALSE (before.empty());
    ASSERT_EQ (settingsOnDisk()->getValue ("FirstTime"), "TRUE");

    // 300 copies of the nine-character "bassdrum;" make 2700 characters, and the path is forty
    // levels deep. Either change makes the file larger than the baseline, which the size check
    // below requires.
    const auto longList = juce::String::repeatedString ("bassdrum;", 300);
    const auto longFolder = folder.getChildFile (juce::String::repeatedString ("a-folder-with-a-long-name/", 40)).getFullPathName();
    const auto recent = folder.getChildFile ("take.tbg");

    struct Case
    {
        const char* name;
        /** Changes the settings and saves them as the program does; true when the settings count as
            saved afterwards (a failed save must leave them counted as unsaved, or say so). */
        std::function<bool (Rig&)> save;
        /** Whether anyone is left to learn the outcome (not so once the workspace has ended). */
        bool outcomeKnown;
        /** What the file holds once that save went through. */
        std::function<bool (juce::PropertiesFile&)> holdsTheChange;
    };

    const Case cases[] = {
        { "Save on the abbreviations page",
          [&] (Rig& rig)
          {
              TamberonDictionary::getInstance().setAbbreviations (DrumType::kick, longList);
              // Both the store call's result and needsToBeSaved must show that the save went
              // through.
              return TamberonDictionary::getInstance().storeAbbreviationsToFile (*rig->getConfigFile())
                     && ! rig->getConfigFile()->needsToBeSaved();
          },
          true,
          [&] (juce::PropertiesFile& saved) { return saved.getValue ("kick") == longList; } },
        { "a group file enters the recent files (stored at once)",
          [&] (Rig& rig)
          {
              rig->setLastViewedFolder (longFolder);
              rig->addRecentFile (recent);
              return ! rig->getConfigFile()->needsToBeSaved();
          },
          true,
          [&] (juce::PropertiesFile& saved) { return saved.getValue ("RecentFiles").contains (recent.getFullPathName()); } },
        { "the workspace ends",
          [&] (Rig& rig)
          {
              rig->setLastViewedFolder (longFolder);
              // Ending the workspace is the only save in this row. Nothing can report its result,
              // so the row returns true.
              rig.workspace.reset();
              return true;
          },
          false,
          [&] (juce::PropertiesFile& saved) { return saved.getValue ("LastViewedFolder") == longFolder; } },
    };

    auto restore = [&]
    {
        ASSERT_TRUE (file.replaceWithData (before.data(), before.size()));
    };

    // Hidden files included: a temporary copy would be one.
    auto filesInTheFolder = [&] { return file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(); };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Without a limit the save goes through: the file grows to hold the change.
        restore();
        // The save runs in a forked child, so the file-size limit set there does not reach this
        // process. The parent reads the file after the child is done.
        TestSupport::runInForkedChild ([&]
        {
            Rig rig;
            EXPECT_TRUE (c.save (rig));
        });

        // saved is the full new size. Limits of 1 byte, half of that and one byte short cut the
        // write near its start, middle and end.
        const auto saved = file.getSize();
        ASSERT_GT (saved, (juce::int64) before.size());
        EXPECT_TRUE (c.holdsTheChange (*settingsOnDisk()));

        // A disk that fills up anywhere in the new file: the old one stays, byte for byte.
        for (auto limit : { (juce::int64) 1, saved / 2, saved - 1 })
        {
            SCOPED_TRACE ("limit " + juce::String (limit) + " of " + juce::String (saved) + " bytes");
            restore();

            // The limit holds until the workspace is gone, whose end tries the unsaved settings again.
            TestSupport::runInForkedChild ([&]
            {
                auto rig = std::make_unique<Rig>();
                // The limit stays in force until it is cleared after rig.reset, so the retry made
                // when the workspace ends also hits it.
                ASSERT_TRUE (TestSupport::setFileSizeLimit (limit));
                const bool counted = c.save (*rig);
                rig.reset();
                TestSupport::clearFileSizeLimit();

                // Only rows with someone left to learn the outcome must report the failed save.
                if (c.outcomeKnown)
                {
                    EXPECT_FALSE (counted) << "a save that did not reach the disk counts as done";
                }
            });

            // The old bytes must be intact, FirstTime kept, the change absent, and no extra file
            // in the folder.
            EXPECT_EQ (contentsOf (file), before);
            EXPECT_EQ (settingsOnDisk()->getValue ("FirstTime"), "TRUE");
            EXPECT_FALSE (c.holdsTheChange (*settingsOnDisk()));
            EXPECT_EQ (filesInTheFolder(), 1) << "a temporary file was left beside the settings";
        }
    }
}
