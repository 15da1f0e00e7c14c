// Both lists painted as the main window shows them, written to <build>/screenshots/lists.png.
#include "ListsFixture.h"

#include "LookAndFeel/TamberonLookAndFeel.h"

using namespace ListsTest;

namespace
{
    class ListsScreenshot : public ListsTestBase {};

    juce::File screenshotFolder()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    }

    void writePng (const juce::Image& image, const juce::String& name)
    {
        auto folder = screenshotFolder();
        ASSERT_TRUE (folder.createDirectory());
        auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, stream));
        stream.flush();
    }
}

TEST_F (ListsScreenshot, BothListsWithGroupsAndTracks)
{
    TamberonLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    auto& first = addGroup (2, 0, "Room");
    first.setDescription ("Session A");
    auto& kit = addGroup (0);
    kit.setDescription ("Drum kit, take 3 with a long name");
    const char* names[] { "Kick In.wav", "Snare Top.wav", "HiHat.wav", "Tom 1.wav", "Overheads.wav" };
    const DrumType types[] { DrumType::kick, DrumType::snare, DrumType::hiHat, DrumType::tomHigh, DrumType::overhead };

    for (int i = 0; i < 5; ++i)
    {
        auto* track = GroupTestSupport::importTrack (kit, sourceFolder.getChildFile (names[i]).getFullPathName(), 20000,
                                                     i < 3, 50 + i, types[i]);
        ASSERT_NE (track, nullptr);
        if (i == 4)
        {
            track->header.sourceChannels = 2;
            track->header.channel = 1;
        }
    }

    kit.setGroupHasBeenProcessed (true);
    addGroup (1, 0, "Loop").setDescription ("Percussion");
    workspace->selectGroup (1, false);
    workspace->selectGroup (&kit, 1, true);
    refresh();
    groupList->hoverRow = 2;

    juce::Component panel;
    panel.setSize (135 + 285, 371);
    panel.addAndMakeVisible (*groupList);
    panel.addAndMakeVisible (*trackList);
    groupList->setTopLeftPosition (0, 0);
    trackList->setTopLeftPosition (135, 0);
    refresh();

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Painted, not blank: the rows differ from one another.
    EXPECT_NE (image.getPixelAt (60, 21), image.getPixelAt (60, 300));
    EXPECT_NE (image.getPixelAt (200, 63), image.getPixelAt (200, 21));
    EXPECT_TRUE (trackRow (1).exportButton.isVisible());
    EXPECT_EQ (TamberonListLogic::shownFileName (trackRow (4).name), "Overheads_L.wav");

    writePng (image, "lists.png");

    // While rows are dragged: the insert marker between track rows 1 and 2, the hint below the groups.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    trackList->insertIndex = 2;
    groupList->hoverRow = -1;
    groupList->showNewGroupHint = true;
    const auto dragging = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    EXPECT_NE (dragging.getPixelAt (200, 84), image.getPixelAt (200, 84));
    writePng (dragging, "lists-dragging.png");

    panel.removeAllChildren();
}
