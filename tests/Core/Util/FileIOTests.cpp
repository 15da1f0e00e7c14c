// The folder settings between the settings file and the process-wide runtime properties.
#include <gtest/gtest.h>

#include "PlainSettingsFile.h"
#include "Util/TamberonFileIO.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRuntimeProperties.h"

// Resets the process-wide runtime properties before and after each test, because every test in the
// process shares that one object: a flag or folder left by one test would change the next test's
// start values and the analysis output folder that TamberonPaths derives from them.
class FolderSettings : public ::testing::Test
{
protected:
    void SetUp() override    { TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties(); }
    void TearDown() override { TamberonRuntimeProperties::getInstance() = TamberonRuntimeProperties(); }
};

TEST_F (FolderSettings, StartValuesAndAbsentKeys)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    EXPECT_TRUE (properties.useDefaultTempFileLocation);
    EXPECT_TRUE (properties.askForExportFolder);
    // With fresh properties and no folder chosen, the analysis output goes straight to the scratch
    // folder.
    EXPECT_EQ (TamberonPaths::getAnalysisOutputFolder(), TamberonPaths::getScratchFolder());

    auto file = TestSupport::freshSettingsFile ("tamberon.config");
    auto settings = TestSupport::makePlainSettings (file);
    // Loading from a file with no keys still succeeds and leaves both flags at their defaults, so
    // an absent key means the default.
    EXPECT_TRUE (TamberonFileIO::loadFileIOSettings (*settings));
    EXPECT_TRUE (properties.useDefaultTempFileLocation);
    EXPECT_TRUE (properties.askForExportFolder);
    file.getParentDirectory().deleteRecursively();
}

TEST_F (FolderSettings, ChoicesSurviveARestart)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    auto file = TestSupport::freshSettingsFile ("tamberon.config");
    auto chosen = file.getParentDirectory().getChildFile ("analysis");
    ASSERT_TRUE (chosen.createDirectory());

    {
        auto settings = TestSupport::makePlainSettings (file);
        // A chosen temporary folder only counts once useDefaultTempFileLocation is switched off,
        // so both are set together.
        properties.tempFileLocation = chosen.getFullPathName();
        properties.useDefaultTempFileLocation = false;
        properties.askForExportFolder = false;
        EXPECT_TRUE (TamberonFileIO::saveFileIOSettings (*settings));
        EXPECT_TRUE (settings->containsKey ("exportPath"));
        // The default "x" tells a stored empty string apart from a missing key: with the export
        // question off, "exportPath" is written as "", and a missing key would return "x".
        EXPECT_EQ (settings->getValue ("exportPath", "x"), "");
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    // The singleton is reset to defaults, so only what the settings file holds can carry the
    // choices into the block below.
    properties = TamberonRuntimeProperties();   // restart
    {
        auto settings = TestSupport::makePlainSettings (file);
        EXPECT_TRUE (TamberonFileIO::loadFileIOSettings (*settings));
        EXPECT_FALSE (properties.useDefaultTempFileLocation);
        EXPECT_EQ (properties.tempFileLocation, chosen.getFullPathName());
        EXPECT_FALSE (properties.askForExportFolder);
        // A chosen location gets a "Tamberon" child for the output: with chosen = <tmp>/analysis,
        // the folder is <tmp>/analysis/Tamberon, not the chosen folder itself.
        EXPECT_EQ (TamberonPaths::getAnalysisOutputFolder(), chosen.getChildFile ("Tamberon"));

        // back to the defaults: the keys go, and the defaults come back after the next restart
        properties.useDefaultTempFileLocation = true;
        properties.askForExportFolder = true;
        EXPECT_TRUE (TamberonFileIO::saveFileIOSettings (*settings));
        // Going back to the defaults removes the keys instead of writing default values, so the
        // next load takes the absent-key path shown in the first test.
        EXPECT_FALSE (settings->containsKey ("tempFileLocation"));
        EXPECT_FALSE (settings->containsKey ("exportPath"));
        EXPECT_TRUE (settings->saveIfNeeded());
    }

    properties = TamberonRuntimeProperties();
    {
        auto settings = TestSupport::makePlainSettings (file);
        EXPECT_TRUE (TamberonFileIO::loadFileIOSettings (*settings));
        EXPECT_TRUE (properties.useDefaultTempFileLocation);
        EXPECT_TRUE (properties.askForExportFolder);
    }
    file.getParentDirectory().deleteRecursively();
}

TEST_F (FolderSettings, ATemporaryLocationThatIsNoAbsoluteFolderFallsBackToTheDefault)
{
    auto& properties = TamberonRuntimeProperties::getInstance();
    auto file = TestSupport::freshSettingsFile ("tamberon.config");
    auto aFile = file.getParentDirectory().getChildFile ("plain.txt");
    aFile.replaceWithText ("x");

    // Four rejected values, each giving the default location: a relative path, an absolute path to
    // nothing, an existing plain file, and an empty string.
    for (auto value : { juce::String ("relative/folder"), juce::String ("/no/such/folder/anywhere"),
                        aFile.getFullPathName(), juce::String() })
    {
        // Reset on each pass so that one value's outcome cannot hide the next one's.
        properties = TamberonRuntimeProperties();
        auto settings = TestSupport::makePlainSettings (file);
        settings->setValue ("tempFileLocation", value);
        EXPECT_TRUE (TamberonFileIO::loadFileIOSettings (*settings));
        EXPECT_TRUE (properties.useDefaultTempFileLocation) << value;
        EXPECT_EQ (TamberonPaths::getAnalysisOutputFolder(), TamberonPaths::getScratchFolder());
    }

    // An invalid (unparseable) settings file changes nothing.
    file.replaceWithText ("not xml at all <");
    auto invalid = TestSupport::makePlainSettings (file);
    properties = TamberonRuntimeProperties();
    // A settings object whose file did not parse makes both load and save report failure.
    EXPECT_FALSE (TamberonFileIO::loadFileIOSettings (*invalid));
    EXPECT_FALSE (TamberonFileIO::saveFileIOSettings (*invalid));
    file.getParentDirectory().deleteRecursively();
}
