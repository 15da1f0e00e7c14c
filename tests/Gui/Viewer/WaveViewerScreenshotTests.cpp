// Screenshots of the wave viewer with an analysed drum track, for a person to look at:
//   <build>/screenshots/wave-viewer.png   whole group, a loop selection, the playhead (top); a tenth of
//                                         the group, normalised, with the scroll bar (bottom)
#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Screenshots.h"
#include "WaveViewerFixture.h"

#include <gtest/gtest.h>

using namespace WaveViewerFixture;

TEST (WaveViewerScreenshots, ProcessedTrackWholeAndZoomed)
{
    TamberonLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Rig rig ({ drumTrack (true) });
        ASSERT_NE (rig.group, nullptr);
        auto& viewer = *rig.viewer;

        juce::Image image (juce::Image::ARGB, viewerWidth, 2 * viewerHeight + 8, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1a1a1a));

        rig.group->setSelectionL (groupLength / 5);
        rig.group->setSelectionR (groupLength / 3);
        viewer.setData (rig.group.get());
        rig.transport.setPosition (2.0);
        rig.transport.start();
        viewer.timerCallback();
        Screenshots::paintAt (g, viewer);

        rig.transport.stop();
        rig.zoom.setValue ((double) 0.9f, juce::sendNotificationSync);
        viewer.buttonClicked (&viewer.getNormaliseButton());
        viewer.setTopLeftPosition (0, viewerHeight + 8);
        Screenshots::paintAt (g, viewer);

        EXPECT_GT (Screenshots::variety (image, { 0, 0, viewerWidth, viewerHeight }), 3);
        EXPECT_GT (Screenshots::variety (image, { 0, viewerHeight + 8, viewerWidth, viewerHeight }), 3);
        ASSERT_TRUE (Screenshots::write (image, "wave-viewer"));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
