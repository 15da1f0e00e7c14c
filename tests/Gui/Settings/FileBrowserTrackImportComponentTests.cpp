// The track picker: the rows it lists, ticking tracks by box or row, and how its dialog ends.
#include "Settings/FileBrowserTrackImportComponent.h"
#include "Settings/FileBrowserTrackImportCustomComponent.h"
#include "GroupTestSupport.h"
#include "SettingsTestSupport.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace SettingsTestSupport;

namespace
{
    class TrackPicker : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            group = environment.newGroup();
            ASSERT_TRUE (group->isGroupConcrete());
        }

        // Only a track the group refuses is deleted here and reported as nullptr; an accepted one
        // is left to the group. The source-channel count is set before adding, so the group gets
        // the complete header.
        Track* addTrack (const juce::String& path, DrumType type, int channel = 1, int sourceChannels = 1)
        {
            auto* track = new Track (path, channel, false);
            track->header.sourceChannels = sourceChannels;

            // A failed add leaves the helper still holding the raw track, so it must free it
            // itself.
            if (! group->addTrack (track, type, 1))
            {
                delete track;
                return nullptr;
            }

            return track;
        }

        /** Kick, (deleted) Snare, stereo Room left and right, HiHat. */
        void addFiveTracksDeletingTheSecond()
        {
            // The Snare is at index 1 on purpose: removing it leaves a gap between row numbers and
            // track indices, which the toggle and row tests depend on.
            addTrack ("/rec/Kick In.wav", DrumType::kick);
            addTrack ("/rec/Snare.wav", DrumType::snare);
            // The two Room tracks share one stereo file, on channels 1 and 2 of 2, so their rows
            // read Room_L.wav and Room_R.wav.
            addTrack ("/rec/Room.wav", DrumType::overhead, 1, 2);
            addTrack ("/rec/Room.wav", DrumType::overhead, 2, 2);
            // A backslash path checks that the row name is still cut to the bare file name, here
            // HiHat.aif.
            addTrack ("C:\\rec\\HiHat.aif", DrumType::hiHat);
            // The removed track keeps its place in the group's list: the picker still holds five
            // selection flags but shows only four rows.
            ASSERT_TRUE (group->removeTrack (1));
        }

        FileBrowserTrackImportCustomComponent* rowComponent (FileBrowserTrackImportComponent& picker, int row)
        {
            // Returns the live cell in column 1 of the table. It is null when that row has not
            // been built or holds some other component.
            return dynamic_cast<FileBrowserTrackImportCustomComponent*> (picker.getTable().getCellComponent (1, row));
        }

        // A display, when there is one, is made ready before anything opens it.
        const bool hasDisplay = TestDisplay::prepare();
        ScopedApplicationLook look;
        GroupTestSupport::Environment environment;
        std::unique_ptr<Group> group;
    };

    class TrackPickerWindow : public TrackPicker
    {
    protected:
        void SetUp() override
        {
            // The skip comes before TrackPicker::SetUp, so a run without a display never creates a
            // group.
            if (! hasDisplay)
                GTEST_SKIP() << "no display";

            TrackPicker::SetUp();
        }
    };
}

TEST_F (TrackPicker, ListsOnlyTheTracksThatAreNotDeleted)
{
    addFiveTracksDeletingTheSecond();
    FileBrowserTrackImportComponent picker (group.get());

    EXPECT_EQ (picker.getWidth(), 285);
    EXPECT_EQ (picker.getHeight(), 411);
    // Five tracks minus the deleted Snare leaves 4 rows. The rows map to track indices 0, 2, 3 and
    // 4.
    EXPECT_EQ (picker.getNumRows(), 4);
    EXPECT_EQ (picker.getSelection().size(), 5);   // one flag per track, the deleted one included

    // The table has to know its row count before cells are asked for.
    picker.getTable().updateContent();
    const std::pair<const char*, DrumType> rows[] = { { "Kick In.wav", DrumType::kick }, { "Room_L.wav", DrumType::overhead },
                                                      { "Room_R.wav", DrumType::overhead }, { "HiHat.aif", DrumType::hiHat } };
    // The tip tells what the row does not show: where the source file is.
    const char* tips[] = { "/rec/Kick In.wav", "/rec/Room.wav", "/rec/Room.wav", "C:\\rec\\HiHat.aif" };

    for (int r = 0; r < 4; ++r)
    {
        // Given no existing component, refreshComponentForCell builds a new one and the caller
        // owns it; the unique_ptr frees it.
        std::unique_ptr<juce::Component> cell (picker.refreshComponentForCell (r, 1, false, nullptr));
        auto* row = dynamic_cast<FileBrowserTrackImportCustomComponent*> (cell.get());
        ASSERT_NE (row, nullptr);
        // Some of the row's state arrives through posted messages, so they are delivered before
        // anything is read.
        deliverPostedMessages();

        EXPECT_EQ (row->getDisplayName(), rows[r].first);
        EXPECT_EQ (row->getTooltip(), tips[r]);
        EXPECT_EQ (row->getRow(), r);
        EXPECT_EQ (row->getDrumTypeCombo().getSelectedIdToDrumType(), rows[r].second);
        EXPECT_EQ (row->getDrumTypeCombo().getText(), DrumTypeNames::getDisplayName (rows[r].second));
        // The drum type is shown but cannot be changed here; the combo is disabled on every row.
        EXPECT_FALSE (row->getDrumTypeCombo().isEnabled());
        EXPECT_FALSE (row->getCheckBox().getToggleState());
    }

    // Only column 1 holds a custom row component. Any other column gets nullptr.
    EXPECT_EQ (picker.refreshComponentForCell (0, 2, false, nullptr), nullptr);
}

TEST_F (TrackPicker, TogglingARowFlipsTheFlagOfItsTrackOnly)
{
    addFiveTracksDeletingTheSecond();
    FileBrowserTrackImportComponent picker (group.get());

    // Row numbers are translated to track indices. Row 1 skips the deleted index 1 and lands on
    // track 2.
    picker.toggleSelection (1);   // row 1 shows track 2 (the deleted track 1 has no row)
    EXPECT_EQ (picker.getSelection(), juce::Array<bool> ({ false, false, true, false, false }));

    // Row 3 is track 4. Toggling row 1 a second time clears track 2 again, which leaves only index
    // 4 set.
    picker.toggleSelection (3);
    picker.toggleSelection (1);
    EXPECT_EQ (picker.getSelection(), juce::Array<bool> ({ false, false, false, false, true }));

    // Rows outside 0 to 3 are ignored, with no effect on the selection and no crash.
    picker.toggleSelection (4);    // no such row
    picker.toggleSelection (-1);
    EXPECT_EQ (picker.getSelection(), juce::Array<bool> ({ false, false, false, false, true }));

    // A rebuilt row shows the flag.
    std::unique_ptr<juce::Component> cell (picker.refreshComponentForCell (3, 1, false, nullptr));
    auto* row = dynamic_cast<FileBrowserTrackImportCustomComponent*> (cell.get());
    ASSERT_NE (row, nullptr);
    // A cell built after the toggles reads its tick from the selection, so the box and getIsTicked
    // both show row 3 as set.
    EXPECT_TRUE (row->getCheckBox().getToggleState());
    EXPECT_TRUE (row->getIsTicked());
}

TEST_F (TrackPicker, AVanishedGroupListsNothing)
{
    addTrack ("/rec/Kick.wav", DrumType::kick);
    FileBrowserTrackImportComponent picker (group.get());
    // The group is destroyed while the picker still refers to it. What follows checks that the
    // picker then lists nothing.
    group.reset();

    EXPECT_EQ (picker.getNumRows(), 0);
    picker.toggleSelection (0);
    // The selection keeps the one flag it was sized with when the group existed, and the toggle
    // leaves that flag false.
    EXPECT_EQ (picker.getSelection(), juce::Array<bool> ({ false }));

    // A cell can still be built without a group; it simply has an empty name.
    std::unique_ptr<juce::Component> cell (picker.refreshComponentForCell (0, 1, true, nullptr));
    auto* row = dynamic_cast<FileBrowserTrackImportCustomComponent*> (cell.get());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getDisplayName(), "");
    // The synchronous notification makes the box's listener run before the next check, so the
    // unchanged selection is a real result.
    row->getCheckBox().setToggleState (true, juce::sendNotificationSync);   // no track: nothing to toggle
    EXPECT_EQ (picker.getSelection(), juce::Array<bool> ({ false }));
}

TEST_F (TrackPicker, ChannelSuffixGoesBeforeTheExtensionOfTheFileName)
{
    // Tuples are path, channel, source channels, expected. Channel 1 gets _L, and channel 2 gets
    // _R even out of six sources. A mono file keeps its name. A dot in a folder name is not taken
    // as an extension, and only the last dot in the file name is.
    const std::tuple<const char*, int, int, const char*> cases[] = {
        { "/rec/Room.wav", 1, 2, "/rec/Room_L.wav" },
        { "/rec/Room.wav", 2, 2, "/rec/Room_R.wav" },
        { "/rec/Room.wav", 2, 6, "/rec/Room_R.wav" },
        { "/rec/Kick.wav", 1, 1, "/rec/Kick.wav" },
        { "/rec.v2/Room", 1, 2, "/rec.v2/Room_L" },
        { "/rec/Room.take.aiff", 2, 2, "/rec/Room.take_R.aiff" },
    };

    for (auto& [path, channel, sourceChannels, expected] : cases)
    {
        Track track (path, channel, false);
        track.header.sourceChannels = sourceChannels;
        EXPECT_EQ (FileBrowserTrackImportComponent::getDisplayPath (track), expected) << path;
    }
}

//==============================================================================
TEST_F (TrackPickerWindow, ARowClickAndABoxClickEachToggleTheTrackOnce)
{
    addFiveTracksDeletingTheSecond();
    // The dialog wraps a picker as its content component; the cast gets it back so its state can
    // be checked.
    auto dialog = FileBrowserTrackImportComponent::createDialog (group.get());
    auto* picker = dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent());
    ASSERT_NE (picker, nullptr);
    dialog->setVisible (true);
    // Showing the dialog and delivering messages lets the table build real row components before
    // clicks are sent.
    deliverPostedMessages();

    // Row 2 is Room_R, which is track 3 and so selection index 3.
    auto* row = rowComponent (*picker, 2);
    ASSERT_NE (row, nullptr);

    EXPECT_FALSE (row->getCheckBox().highlighted);
    // The click at x 80 lands on the name, away from the box. It still toggles the track and also
    // updates the box.
    click (*row, { 80, 21 });   // on the name
    EXPECT_EQ (picker->getSelection(), juce::Array<bool> ({ false, false, false, true, false }));
    EXPECT_TRUE (row->getCheckBox().getToggleState());
    // The box is highlighted while the mouse is anywhere over the row. Moving the mouse onto the
    // Cancel button clears that highlight.
    EXPECT_TRUE (row->getCheckBox().highlighted);   // the mouse is over the row

    moveMouse (picker->getCancelButton(), { 5, 5 });
    EXPECT_FALSE (row->getCheckBox().highlighted);

    // Even the disabled combo at x 220 passes the click to the row, which toggles the track back
    // off.
    click (*row, { 220, 21 });  // on the (disabled) drum-type combo
    EXPECT_EQ (picker->getSelection(), juce::Array<bool> ({ false, false, false, false, false }));

    // A click on the box itself toggles once; it is not counted as both a box click and a row
    // click.
    click (row->getCheckBox(), { 14, 14 });
    EXPECT_EQ (picker->getSelection(), juce::Array<bool> ({ false, false, false, true, false }));
    EXPECT_TRUE (row->getCheckBox().getToggleState());

    // Scrolling rebuilds rows from the selection: the tick survives.
    picker->getTable().updateContent();
    // The repaint and delivered messages make the table rebuild its cells, so the tick checked
    // below comes from the selection.
    picker->getTable().repaint();
    deliverPostedMessages();
    ASSERT_NE (rowComponent (*picker, 2), nullptr);
    EXPECT_TRUE (rowComponent (*picker, 2)->getCheckBox().getToggleState());
}

TEST_F (TrackPickerWindow, ImportWithNothingTickedEndsWithOneAndAnAllFalseSelection)
{
    addFiveTracksDeletingTheSecond();
    auto dialog = FileBrowserTrackImportComponent::createDialog (group.get());
    auto* picker = dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent());
    ASSERT_NE (picker, nullptr);
    // The picker keeps a pointer to the dialog that holds it, and that pointer is how it can end
    // the dialog.
    EXPECT_EQ (picker->parentDialog, dialog.get());
    EXPECT_EQ (picker->getWidth(), 285);
    EXPECT_EQ (picker->getHeight(), 411);
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    // The title carries only the group file's name, without its folder.
    EXPECT_EQ (dialog->getName(), "Import From Group (" + juce::File (group->getFilename()).getFileName() + ")");

    // runModalWith runs the dialog modally, performs the action inside that loop and returns the
    // modal result.
    const auto result = runModalWith (*dialog, [picker] { picker->getImportButton().triggerClick(); });

    // Import returns 1 even when nothing is ticked. The caller has to check the all-false
    // selection to see that there is nothing to import.
    EXPECT_EQ (result, 1);
    EXPECT_EQ (picker->getSelection(), juce::Array<bool> ({ false, false, false, false, false }));
}

TEST_F (TrackPickerWindow, CancelAndEscapeEndWithZero)
{
    addTrack ("/rec/Kick.wav", DrumType::kick);

    {
        auto dialog = FileBrowserTrackImportComponent::createDialog (group.get());
        auto* picker = dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent());
        // A tick made before Cancel does not change the result, which stays 0.
        picker->toggleSelection (0);
        EXPECT_EQ (runModalWith (*dialog, [picker] { picker->getCancelButton().triggerClick(); }), 0);
    }
    {
        auto dialog = FileBrowserTrackImportComponent::createDialog (group.get());
        auto* window = dialog.get();
        // Escape sent to the window ends it with 0 and also hides it.
        EXPECT_EQ (runModalWith (*dialog, [window] { pressKey (*window, juce::KeyPress (juce::KeyPress::escapeKey)); }), 0);
        EXPECT_FALSE (dialog->isVisible());
    }
}

TEST_F (TrackPickerWindow, Screenshot)
{
    addFiveTracksDeletingTheSecond();
    FileBrowserTrackImportComponent picker (group.get());
    // Ticking row 1 (Room_L) puts one checked box in the image.
    picker.toggleSelection (1);
    picker.getTable().updateContent();
    deliverPostedMessages();

    EXPECT_TRUE (writeScreenshot (picker, "settings-track-picker"));
}
