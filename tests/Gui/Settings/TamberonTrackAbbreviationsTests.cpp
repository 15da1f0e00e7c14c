// The abbreviations page: editing the lists per drum type, "Save", "Reset to defaults" and "Cancel".
#include "Settings/TamberonTrackAbbreviations.h"
#include "Drums/TamberonDictionary.h"
#include "SettingsTestSupport.h"
#include "TempFolder.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace SettingsTestSupport;

namespace
{
    // The settings file holds kick and snare lists that differ from the defaults, so Save, Reset
    // and Cancel each leave a visibly different result.
    class AbbreviationsPage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A display, when there is one, is made ready before any component opens it.
            TestDisplay::prepare();
            settings = makeSettingsFile (TestSupport::makeTempFolder ("settings"));

            // Stored lists that differ from the defaults, loaded as at start-up.
            auto& dictionary = TamberonDictionary::getInstance();
            dictionary.resetAbbreviations();
            dictionary.setAbbreviations (DrumType::kick, "kick; bd");
            dictionary.setAbbreviations (DrumType::snare, "snare");
            ASSERT_TRUE (dictionary.storeAbbreviationsToFile (*settings));
            // Loading the lists back puts the dictionary in the state it has after start-up from
            // this file.
            ASSERT_TRUE (dictionary.loadAbbreviationsFromFile (*settings));

            parent.setVisible (true);
            // The page is made after the dictionary is loaded, so it starts from these lists.
            page = std::make_unique<TamberonTrackAbbreviations> (&parent, settings.get());
        }

        void pick (DrumType type)
        {
            // With sendNotificationSync the page handles the change before pick returns, so the
            // editor text can be checked at once.
            page->getTypeCombo().setSelectedId ((int) type, juce::sendNotificationSync);
        }

        // stored reads the settings file under the type's key, while inMemory reads the
        // dictionary. The two differ until Save.
        juce::String stored (DrumType type)   { return settings->getValue (DrumTypeNames::getSettingsKey (type)); }
        juce::String inMemory (DrumType type) { return TamberonDictionary::getInstance().getAbbreviations (type); }

        std::unique_ptr<juce::PropertiesFile> settings;
        juce::Component parent;
        std::unique_ptr<TamberonTrackAbbreviations> page;
    };
}

TEST_F (AbbreviationsPage, OffersTheSevenEditedTypesWithTheirDrumTypesAsIds)
{
    auto& combo = page->getTypeCombo();
    // The ids are the drum type values, powers of two from 2 to 128, in the order the combo lists
    // them.
    const std::pair<const char*, int> expected[] = { { "Kick", 2 }, { "Snare", 4 }, { "High Tom", 8 }, { "Low Tom", 16 },
                                                     { "Floor Tom", 32 }, { "OH", 64 }, { "HiHat", 128 } };

    ASSERT_EQ (combo.getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (combo.getItemText (i), expected[i].first);
        EXPECT_EQ (combo.getItemId (i), expected[i].second);
    }

    // Nothing is picked at first, so the id is 0, the current type is 0 and the editor is disabled
    // and empty.
    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (page->getCurrentType(), 0);
    EXPECT_FALSE (page->getEditor().isEnabled());
    EXPECT_TRUE (page->getEditor().isEmpty());
}

TEST_F (AbbreviationsPage, SwitchingTypesAndBackKeepsTheEditedTextAndCancelRestoresTheStoredList)
{
    pick (DrumType::kick);
    EXPECT_EQ (page->getEditor().getText(), "kick; bd");
    EXPECT_TRUE (page->getEditor().isEnabled());

    // Switching to another type writes the editor text into the dictionary in memory, so the edit
    // is there when kick is picked again.
    page->getEditor().setText ("boom; thud");
    pick (DrumType::snare);
    EXPECT_EQ (page->getEditor().getText(), "snare");
    pick (DrumType::kick);
    EXPECT_EQ (page->getEditor().getText(), "boom; thud");
    EXPECT_EQ (inMemory (DrumType::kick), "boom; thud");

    page->getCancelButton().triggerClick();
    deliverPostedMessages();

    EXPECT_FALSE (parent.isVisible());
    EXPECT_EQ (inMemory (DrumType::kick), "kick; bd");
    EXPECT_EQ (stored (DrumType::kick), "kick; bd");
    // Cancel also rebuilds the filename guess from the stored lists, so "boom" no longer marks a
    // kick.
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/x/Boom.wav"), DrumType::other);
}

TEST_F (AbbreviationsPage, SaveStoresTheEditAndRebuildsTheGuess)
{
    pick (DrumType::snare);
    // The quoted entry holds a comma, and it is kept as typed.
    page->getEditor().setText ("'snare, top'; rimshot");

    page->getSaveButton().triggerClick();
    deliverPostedMessages();

    EXPECT_FALSE (parent.isVisible());
    EXPECT_EQ (stored (DrumType::snare), "'snare, top'; rimshot");   // stored as typed
    EXPECT_EQ (stored (DrumType::kick), "kick; bd");
    // Save rebuilds the guess, so "rimshot" now finds snare. "Snare" is no longer in the snare
    // list, so it falls to other.
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/x/Rimshot 2.wav"), DrumType::snare);
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/x/Snare.wav"), DrumType::other);
}

TEST_F (AbbreviationsPage, ResetThenSaveStoresTheBuiltInLists)
{
    pick (DrumType::kick);
    // Reset restores every type, not only the picked one, as the check of all types after Save
    // below shows.
    page->getResetButton().triggerClick();
    deliverPostedMessages();

    const auto defaultKick = TamberonDictionary::getDefaultAbbreviations (DrumType::kick);
    EXPECT_EQ (page->getEditor().getText(), defaultKick);
    EXPECT_TRUE (parent.isVisible());
    EXPECT_EQ (stored (DrumType::kick), "kick; bd");   // nothing saved yet

    page->getSaveButton().triggerClick();
    deliverPostedMessages();

    for (auto type : DrumTypeNames::sortOrder())
        EXPECT_EQ (stored (type), TamberonDictionary::getDefaultAbbreviations (type)) << DrumTypeNames::getDisplayName (type);
}

TEST_F (AbbreviationsPage, ResetThenCancelLeavesTheStoredListsInForce)
{
    pick (DrumType::snare);
    page->getResetButton().triggerClick();
    deliverPostedMessages();
    // With snare picked, the kick list has still gone back to its default in memory.
    EXPECT_EQ (inMemory (DrumType::kick), TamberonDictionary::getDefaultAbbreviations (DrumType::kick));

    page->getCancelButton().triggerClick();
    deliverPostedMessages();

    EXPECT_EQ (inMemory (DrumType::kick), "kick; bd");
    EXPECT_EQ (inMemory (DrumType::snare), "snare");
    EXPECT_EQ (stored (DrumType::snare), "snare");
    // After Cancel the guess is rebuilt from the stored lists, under which this name matches no
    // type.
    EXPECT_EQ (TamberonDictionary::guessDrumTypeFromFilename ("/x/SN Top.wav"), DrumType::other);
}

TEST_F (AbbreviationsPage, SaveWithNoTypePickedStoresTheListsUnchanged)
{
    juce::StringPairArray before;
    for (auto type : DrumTypeNames::sortOrder())
        before.set (DrumTypeNames::getSettingsKey (type), stored (type));

    page->getEditor().setText ("ignored");   // the editor is disabled; this text belongs to no type
    page->getSaveButton().triggerClick();
    deliverPostedMessages();

    for (auto type : DrumTypeNames::sortOrder())
        EXPECT_EQ (stored (type), before[DrumTypeNames::getSettingsKey (type)]);

    EXPECT_FALSE (parent.isVisible());
}
