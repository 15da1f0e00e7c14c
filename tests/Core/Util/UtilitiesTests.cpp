// The warning registry, the abbreviation dictionary, random names, resource paths and folder settings.
#include "ChildTestRun.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Util/TamberonUtilities.h"

#include <set>

//==============================================================================
class WarningRegistry : public ::testing::Test
{
protected:
    // The registry is static state shared by all tests, so it is emptied before and after each one
    // to keep messages from leaking between tests.
    void SetUp() override    { TamberonMessageBox::clearMessages(); }
    void TearDown() override { TamberonMessageBox::clearMessages(); }
};

// A text already registered keeps its first kind, so the second "/a/Kick.wav" is dropped.
// Comparison is case-sensitive, so "/a/kick.wav" is a separate entry, leaving 3. getMessage joins
// one kind's texts in the order added, each ending in "\n", and gives "" for a kind with none.
TEST_F (WarningRegistry, KeepsTheFirstKindOfADuplicateText)
{
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());

    TamberonMessageBox::setMessage ("/a/Kick.wav", TamberonMessageBox::missingFile);
    TamberonMessageBox::setMessage ("/a/Kick.wav", TamberonMessageBox::corruptedFile);
    TamberonMessageBox::setMessage ("/a/kick.wav", TamberonMessageBox::corruptedFile);   // differs in case
    TamberonMessageBox::setMessage ("/a/Snare.wav", TamberonMessageBox::missingFile);

    EXPECT_TRUE (TamberonMessageBox::hasErrorToReport());
    EXPECT_EQ (TamberonMessageBox::errorMessages.size(), 3);
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::missingFile), "/a/Kick.wav\n/a/Snare.wav\n");
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::corruptedFile), "/a/kick.wav\n");
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::longTracks), "");
}

TEST_F (WarningRegistry, DescriptionsOfEveryKind)
{
    using MB = TamberonMessageBox;
    // Each alternative kind shares its description with its base kind.
    EXPECT_EQ (MB::getMessageTypeDescription (MB::missingFile), MB::getMessageTypeDescription (MB::missingFileAlt));
    EXPECT_EQ (MB::getMessageTypeDescription (MB::corruptedFile), MB::getMessageTypeDescription (MB::corruptedFileAlt));
    EXPECT_EQ (MB::getMessageTypeDescription (MB::missingFile), "The following files appear to be missing.");
    EXPECT_EQ (MB::getMessageTypeDescription (MB::tooShortToAnalyse),
               "The following files are of too small duration to be analysed. They will be discarded.");
    // Values outside the kinds, such as 12 and -1, fall back to the unclassified text.
    EXPECT_EQ (MB::getMessageTypeDescription (static_cast<MB::MessageType> (12)), "Unclassified error occured.");
    EXPECT_EQ (MB::getMessageTypeDescription (static_cast<MB::MessageType> (-1)), "Unclassified error occured.");

    std::set<juce::String> distinct;
    for (int kind = 0; kind < MB::numMessageTypes; ++kind)
    {
        const auto type = static_cast<MB::MessageType> (kind);
        EXPECT_NE (MB::getMessageTypeDescription (type), "Unclassified error occured.") << kind;
        distinct.insert (MB::getMessageTypeDescription (type));
        // Only kinds 8 and 10 are suppressible.
        EXPECT_EQ (MB::isSuppressible (type), kind == 8 || kind == 10) << kind;
    }
    EXPECT_EQ (distinct.size(), 10u);   // kinds 4 and 5 share the texts of 2 and 3
}

//==============================================================================
TEST (Dictionary, SplitsListsAtUnquotedSeparators)
{
    struct Case
    {
        const char* list;
        juce::StringArray pieces;
    };

    // The list is split at ';' or ',' outside single or double quotes, and each piece is trimmed
    // with its quotes kept. A trailing or doubled separator yields an empty piece. An empty list
    // gives no pieces, but an all-space list gives one empty piece. A double quote inside single
    // quotes does not end the quoting.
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
    // A dictionary with no abbreviations loaded answers other for every name.
    EXPECT_EQ (dictionary.guess ("Kick In.wav"), DrumType::other);   // empty until loaded
    dictionary.resetAbbreviations();

    struct Case
    {
        const char* fileName;
        DrumType expected;
    };

    // guess returns the first type in lookup order with a matching abbreviation, and letter case
    // does not matter ("Flr" matches "flr"). other is tried first, so "Kick Ride.wav" gives other
    // through "ride". tomLow is tried before tomFloor, so "Tom1.wav" gives tomLow even though
    // tomFloor lists "tom1".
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
    // The shared dictionary is replaced here and again at the end so other tests see an empty one.
    auto& dictionary = TamberonUtilities::dictionary;
    dictionary = TamberonDictionary();
    dictionary.resetAbbreviations();
    // Only the name after the last folder is matched, so the "Kick" folder does not count; "Mic
    // 3.wav" matches nothing and gives other.
    EXPECT_EQ (TamberonUtilities::guessDrumTypeFromFilename ("/Drums/Kick/Mic 3.wav"), DrumType::other);
    EXPECT_EQ (TamberonUtilities::guessDrumTypeFromFilename ("/Drums/x/Kick 3.wav"), DrumType::kick);
    EXPECT_EQ (TamberonUtilities::guessMicTypeFromFilename ("/Drums/x/Kick 3.wav"), 1);

    TamberonDictionary withEmpty;
    withEmpty.addAbbreviations ("ride", DrumType::other);
    // "kick;" splits into "kick" and an empty piece, and an empty abbreviation matches every name:
    // "Snare.wav" becomes kick, while "Ride.wav" still gives other because other is tried first.
    withEmpty.addAbbreviations ("kick;", DrumType::kick);
    EXPECT_EQ (withEmpty.guess ("Snare.wav"), DrumType::kick);
    EXPECT_EQ (withEmpty.guess ("Ride.wav"), DrumType::other);
    dictionary = TamberonDictionary();
}

namespace
{
    std::unique_ptr<juce::PropertiesFile> makeSettings (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        // A negative delay turns off automatic saving in JUCE, so writing happens only through
        // explicit saves such as saveIfNeeded.
        options.millisecondsBeforeSaving = -1;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    juce::File freshFile (const juce::String& name)
    {
        // The returned file is not created; only its folder comes from makeTempFolder.
        return TestSupport::makeTempFolder ("utilities").getChildFile (name);
    }
}

TEST (Dictionary, StoresAndLoadsThroughTheSettingsFile)
{
    auto file = freshFile ("tamberon.config");
    auto settings = makeSettings (file);

    TamberonDictionary dictionary;
    // Loading from settings without a "kick" key returns false and leaves the dictionary as it
    // was.
    EXPECT_FALSE (dictionary.loadAbbreviationsFromFile (*settings));   // no "kick": unchanged
    EXPECT_EQ (dictionary.guess ("Kick.wav"), DrumType::other);

    dictionary.resetAbbreviations();
    dictionary.setAbbreviations (DrumType::snare, "trommel; sn");
    EXPECT_TRUE (dictionary.storeAbbreviationsToFile (*settings));
    EXPECT_TRUE (file.existsAsFile());   // stored at once
    // Each drum type is stored under its own name as key, with its abbreviations joined by "; ".
    EXPECT_EQ (settings->getValue ("tomFloor"), "floor; flr; tom1; tom_1; tom 1; T1");

    auto reopened = makeSettings (file);
    TamberonDictionary loaded;
    loaded.addAbbreviations ("stale", DrumType::hiHat);
    // Loading clears existing entries before reading, so the "stale" hiHat abbreviation no longer
    // matches afterwards.
    EXPECT_TRUE (loaded.loadAbbreviationsFromFile (*reopened));
    EXPECT_EQ (loaded.guess ("Trommel 2.wav"), DrumType::snare);
    EXPECT_EQ (loaded.guess ("stale.wav"), DrumType::other);   // the lookup was emptied first
    EXPECT_EQ (loaded.getAbbreviations (DrumType::other), "ride; cymbal");

    // A settings file that exists but does not parse is not valid: nothing loads or stores.
    auto broken = freshFile ("broken.config");
    broken.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=");
    auto invalid = makeSettings (broken);
    // Truncated XML makes the settings file invalid: both load and store return false, and the
    // dictionary keeps what it had loaded before.
    EXPECT_FALSE (loaded.loadAbbreviationsFromFile (*invalid));
    EXPECT_FALSE (loaded.storeAbbreviationsToFile (*invalid));
    EXPECT_EQ (loaded.guess ("Trommel 2.wav"), DrumType::snare);
    file.getParentDirectory().deleteRecursively();
    broken.getParentDirectory().deleteRecursively();
}

//==============================================================================
TEST (RandomFilename, TwelveLettersFromAToY)
{
    // A length of zero gives an empty name.
    EXPECT_EQ (TamberonUtilities::getRandomFilename (0), "");

    std::set<juce::String> seen;
    std::set<juce::juce_wchar> letters;

    for (int i = 0; i < 2000; ++i)
    {
        const auto name = TamberonUtilities::getRandomFilename (12);
        ASSERT_EQ (name.length(), 12);
        EXPECT_TRUE (name.containsOnly ("abcdefghijklmnopqrstuvwxy")) << name;
        seen.insert (name);
        for (auto c : name)
            letters.insert (c);
    }

    EXPECT_EQ (seen.size(), 2000u);    // back-to-back calls never repeat a name
    EXPECT_EQ (letters.size(), 25u);   // every letter but 'z' turns up
}

//==============================================================================
TEST (ResourcePaths, ResolveAgainstTheFolderAboveTheExecutable)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // A "./Resources/..." path resolves against the folder two levels above the executable.
    EXPECT_EQ (GetResourceFile ("./Resources/bg.png"),
               exe.getParentDirectory().getParentDirectory().getChildFile ("Resources/bg.png"));

    const auto fixture = freshFile ("x").getParentDirectory();
    // An override replaces that base folder, and an empty File removes the override, restoring the
    // default.
    TamberonUtilities::setBundleContentsFolderOverride (fixture);
    EXPECT_EQ (GetResourceFile ("./Resources/fileBrowser/a.png"), fixture.getChildFile ("Resources/fileBrowser/a.png"));
    TamberonUtilities::setBundleContentsFolderOverride (juce::File());
    EXPECT_EQ (TamberonUtilities::getBundleContentsFolder(), exe.getParentDirectory().getParentDirectory());
    fixture.deleteRecursively();
}

TEST (ResourcePaths, AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges)
{
    // The test reruns itself as a child process with this variable set. The child resolves a
    // resource, changes the working folder to "/", and must get the same existing file, and
    // getExecutableFile must give the full path of the program even though the child was started
    // by a relative name.
    if (std::getenv ("TAMBERON_STARTED_RELATIVELY") != nullptr)
    {
        // In the child: started as "bin/<program>" from the build folder, which it now leaves.
        const auto resources = GetResourceFile ("./Resources/bg.png");
        ASSERT_EQ (::chdir ("/"), 0);
        EXPECT_EQ (GetResourceFile ("./Resources/bg.png"), resources);
        EXPECT_TRUE (GetResourceFile ("./Resources/bg.png").existsAsFile());
        EXPECT_EQ (TamberonUtilities::getExecutableFile().getFullPathName().toStdString(), ChildTestRun::self());
        return;
    }

    const juce::File program (ChildTestRun::self());
    ASSERT_TRUE (program.existsAsFile());
    // The child runs from the executable's grandparent folder and is started as
    // "<folder>/<program>", a relative name valid only from there.
    ChildTestRun::expectPasses ("ResourcePaths.AProgramStartedByARelativeNameFindsThemAfterTheWorkingFolderChanges",
                                { "TAMBERON_STARTED_RELATIVELY=1" },
                                program.getParentDirectory().getParentDirectory().getFullPathName().toStdString(),
                                program.getParentDirectory().getFileName().toStdString() + "/" + program.getFileName().toStdString());
}

TEST (ResourcePaths, ApplicationFoldersFollowXdg)
{
    const juce::String config (std::getenv ("XDG_CONFIG_HOME"));
    const juce::String data (std::getenv ("XDG_DATA_HOME"));
    ASSERT_TRUE (config.isNotEmpty() && data.isNotEmpty());   // set by the test main

    // The support folder is $XDG_CONFIG_HOME/Tamberon and the scratch folder is
    // $XDG_DATA_HOME/Tamberon.
    EXPECT_EQ (TamberonUtilities::getApplicationSupportFolder(), juce::File (config).getChildFile ("Tamberon"));
    EXPECT_EQ (TamberonUtilities::getScratchFolder(), juce::File (data).getChildFile ("Tamberon"));

    const juce::String savedData = data;
    // With XDG_DATA_HOME unset, or set to a relative path, the scratch folder falls back to
    // ~/.local/share/Tamberon; the original value is restored afterwards.
    unsetenv ("XDG_DATA_HOME");
    EXPECT_EQ (TamberonUtilities::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_EQ (TamberonUtilities::getScratchFolder(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Tamberon"));
    setenv ("XDG_DATA_HOME", savedData.toRawUTF8(), 1);
}

//==============================================================================
class FolderSettings : public ::testing::Test
{
protected:
    // The runtime properties are a single shared instance, reset to their defaults before and
    // after each test.
    void SetUp() override    { TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties(); }
    void TearDown() override { TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties(); }
};

TEST_F (FolderSettings, StartValuesAndAbsentKeys)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    EXPECT_TRUE (properties.useDefaultTempFileLocation);
    EXPECT_TRUE (properties.askForExportFolder);
    // By default analysis output goes straight to the scratch folder.
    EXPECT_EQ (TamberonUtilities::getAnalysisOutputFolder(), TamberonUtilities::getScratchFolder());

    auto file = freshFile ("tamberon.config");
    auto settings = makeSettings (file);
    // Loading from a settings file that does not exist yet succeeds and leaves every default in
    // place.
    EXPECT_TRUE (TamberonUtilities::fileIO.loadFileIOSettings (*settings));
    EXPECT_TRUE (properties.useDefaultTempFileLocation);
    EXPECT_TRUE (properties.askForExportFolder);
    file.getParentDirectory().deleteRecursively();
}

TEST_F (FolderSettings, ChoicesSurviveARestart)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    auto file = freshFile ("tamberon.config");
    auto chosen = file.getParentDirectory().getChildFile ("analysis");
    ASSERT_TRUE (chosen.createDirectory());

    {
        auto settings = makeSettings (file);
        properties.tempFileLocation = chosen.getFullPathName();
        properties.useDefaultTempFileLocation = false;
        properties.askForExportFolder = false;
        // Saving with askForExportFolder false writes an "exportPath" key holding an empty string.
        EXPECT_TRUE (TamberonUtilities::fileIO.saveFileIOSettings (*settings));
        EXPECT_TRUE (settings->containsKey ("exportPath"));
        EXPECT_EQ (settings->getValue ("exportPath", "x"), "");
        // Automatic saving is off, so the file is written only here, before the settings object is
        // destroyed at the closing brace.
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    // Assigning fresh properties stands for a restart: only what was saved to the file can bring
    // the choices back.
    properties = TamberonRuntimeProperties();   // restart
    {
        auto settings = makeSettings (file);
        EXPECT_TRUE (TamberonUtilities::fileIO.loadFileIOSettings (*settings));
        EXPECT_FALSE (properties.useDefaultTempFileLocation);
        EXPECT_EQ (properties.tempFileLocation, chosen.getFullPathName());
        EXPECT_FALSE (properties.askForExportFolder);
        // With a chosen location, analysis output goes into a "Tamberon" folder inside it.
        EXPECT_EQ (TamberonUtilities::getAnalysisOutputFolder(), chosen.getChildFile ("Tamberon"));

        // back to the defaults: the keys go, and the defaults come back after the next restart
        properties.useDefaultTempFileLocation = true;
        properties.askForExportFolder = true;
        EXPECT_TRUE (TamberonUtilities::fileIO.saveFileIOSettings (*settings));
        EXPECT_FALSE (settings->containsKey ("tempFileLocation"));
        EXPECT_FALSE (settings->containsKey ("exportPath"));
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    properties = TamberonRuntimeProperties();
    {
        auto settings = makeSettings (file);
        EXPECT_TRUE (TamberonUtilities::fileIO.loadFileIOSettings (*settings));
        EXPECT_TRUE (properties.useDefaultTempFileLocation);
        EXPECT_TRUE (properties.askForExportFolder);
    }
    file.getParentDirectory().deleteRecursively();
}

TEST_F (FolderSettings, ATemporaryLocationThatIsNoAbsoluteFolderFallsBackToTheDefault)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    auto file = freshFile ("tamberon.config");
    auto aFile = file.getParentDirectory().getChildFile ("plain.txt");
    aFile.replaceWithText ("x");

    // A relative path, a folder that does not exist, a regular file and an empty value each make
    // loading fall back to the default location, and loading still returns true.
    for (auto value : { juce::String ("relative/folder"), juce::String ("/no/such/folder/anywhere"),
                        aFile.getFullPathName(), juce::String() })
    {
        properties = TamberonRuntimeProperties();
        auto settings = makeSettings (file);
        settings->setValue ("tempFileLocation", value);
        EXPECT_TRUE (TamberonUtilities::fileIO.loadFileIOSettings (*settings));
        EXPECT_TRUE (properties.useDefaultTempFileLocation) << value;
        EXPECT_EQ (TamberonUtilities::getAnalysisOutputFolder(), TamberonUtilities::getScratchFolder());
    }

    // An invalid (unparseable) settings file changes nothing.
    file.replaceWithText ("not xml at all <");
    auto invalid = makeSettings (file);
    properties = TamberonRuntimeProperties();
    // Unparseable settings make both load and save return false.
    EXPECT_FALSE (TamberonUtilities::fileIO.loadFileIOSettings (*invalid));
    EXPECT_FALSE (TamberonUtilities::fileIO.saveFileIOSettings (*invalid));
    file.getParentDirectory().deleteRecursively();
}
