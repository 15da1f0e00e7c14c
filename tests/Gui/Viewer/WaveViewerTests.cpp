// The wave viewer driven by a transport over a small group: the peak rebuild, taking a group, the
// coordinate conversions, the zoom law, scrolling and paging, the mouse (seek and loop) and the painted
// layers. The mouse tests need a display for their events.
#include "GroupTestSupport.h"
#include "System/TamberonThreadPool.h"
#include "WaveViewerFixture.h"
#include "SyntheticMouse.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

using namespace WaveViewerFixture;
using PlaybackFixtures::sampleRate;

namespace
{
    /** The peak of point i by its own definition: the largest magnitude of the overview points after the
        previous point's last one, up to the first j with j * ratio >= i + 1. */
    std::vector<float> referencePeaks (const std::vector<float>& overview, double ratio)
    {
        // Points the loop never reaches keep 0: with ratio 1, point 0 takes overview points 0 and
        // 1, each later point the next single one, and the last point stays 0.
        std::vector<float> peaks (TamberonWaveViewer::numPoints, 0.0f);
        int from = 0;

        // A ratio of 0 skips the loop, so every point stays 0; otherwise the loop ends through the
        // break once the overview runs out.
        for (int i = 0; ratio > 0.0; ++i)
        {
            int to = from;
            // With ratio 0.5 and from at 0, to stops at 2 (2 * 0.5 reaches i + 1 = 1), so point 0
            // spans overview points 0 to 2 inclusive.
            while (to < TamberonWaveViewer::numPoints && (double) to * ratio < (double) (i + 1))
                ++to;

            if (to >= TamberonWaveViewer::numPoints)
                break;

            float m = 0.0f;
            // The range includes to itself and from then moves past it, so no overview point feeds
            // two peaks.
            for (int j = from; j <= to; ++j)
                m = std::max (m, std::abs (overview[(size_t) j]));

            peaks[(size_t) i] = m;
            from = to + 1;
        }

        return peaks;
    }

    int countPixels (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        // Exact colour equality: blended pixels of another shade are not counted.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    }
}

//==============================================================================
class PeakRebuild : public ::testing::TestWithParam<double> {};

TEST_P (PeakRebuild, EachPointTakesTheLargestMagnitudeOfItsShare)
{
    // A fixed seed keeps the overview the same each run; values span -1 to 1, so the peaks must
    // use magnitudes, not signed values.
    std::vector<float> overview ((size_t) TamberonWaveViewer::numPoints);
    juce::Random random (17);
    for (auto& v : overview)
        v = random.nextFloat() * 2.0f - 1.0f;

    // Prefilled with 99 so any point rebuildPeaks leaves unwritten fails the comparison.
    std::vector<float> peaks ((size_t) TamberonWaveViewer::numPoints, 99.0f);
    TamberonWaveViewer::rebuildPeaks (overview.data(), GetParam(), peaks.data());

    EXPECT_EQ (peaks, referencePeaks (overview, GetParam()));

    // A track of a share r of the group fills only that share of the points.
    const auto filled = (size_t) (GetParam() * TamberonWaveViewer::numPoints);
    // filled truncates the share times numPoints to a whole point; every point from there to the
    // end must be exactly 0.
    for (size_t i = filled; i < peaks.size(); ++i)
        ASSERT_EQ (peaks[i], 0.0f) << "point " << i;
}

// Besides the halving ratios, 0.3 gives shares of varying size because 1 / 0.3 is not whole.
INSTANTIATE_TEST_SUITE_P (Ratios, PeakRebuild, ::testing::Values (1.0, 0.5, 0.25, 0.3));

TEST (PeakRebuildEdges, NoOverviewOrNoRatioGivesSilence)
{
    std::vector<float> overview ((size_t) TamberonWaveViewer::numPoints, 0.5f);
    std::vector<float> peaks ((size_t) TamberonWaveViewer::numPoints, 1.0f);

    // A null overview must write 0 over every prefilled 1.
    TamberonWaveViewer::rebuildPeaks (nullptr, 1.0, peaks.data());
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), 0.0f);

    // Refilled so the zero-ratio call has to clear every point itself.
    std::fill (peaks.begin(), peaks.end(), 1.0f);
    TamberonWaveViewer::rebuildPeaks (overview.data(), 0.0, peaks.data());
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), 0.0f);
}

//==============================================================================
TEST (WaveViewerData, TakesTheSelectedTracksOverviewsSelectionAndPeak)
{
    // The viewer already shows the group once the Rig is built; no setData call precedes the
    // checks.
    Rig rig ({ drumTrack (true) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;

    EXPECT_EQ (viewer.getGroup(), rig.group.get());
    EXPECT_EQ (viewer.getLengthInSamples(), groupLength);
    EXPECT_EQ (viewer.getSelectionStart(), rig.group->getSelectionL());
    EXPECT_EQ (viewer.getSelectionEnd(), rig.group->getSelectionR());
    // The normalise reference is the largest original magnitude of the group's selected track.
    EXPECT_DOUBLE_EQ (viewer.getNormalisePeak(), rig.group->getMaximumSelectedTrackOriginal());

    // The original and knob-mixed overviews of a single track that fills the whole group, hence
    // ratio 1 for both references.
    std::vector<float> original (rig.group->getWaveformData(), rig.group->getWaveformData() + TamberonWaveViewer::numPoints);
    std::vector<float> mixed (rig.group->getMixedWaveformData(), rig.group->getMixedWaveformData() + TamberonWaveViewer::numPoints);
    EXPECT_EQ (std::vector<float> (viewer.getOriginalPeaks(), viewer.getOriginalPeaks() + TamberonWaveViewer::numPoints),
               referencePeaks (original, 1.0));
    EXPECT_EQ (std::vector<float> (viewer.getProcessedPeaks(), viewer.getProcessedPeaks() + TamberonWaveViewer::numPoints),
               referencePeaks (mixed, 1.0));
    // A processed track of an analysed group, the one case in which WaveViewerLayers expects the
    // processed layer.
    EXPECT_TRUE (viewer.showsProcessedLayer());
}

TEST (WaveViewerData, RereadsTheOverviewsWhileTheRemixJobWritesThem)
{
    // The knob-mixed overview is written by the group's job on the pool while the message thread
    // reads it for the viewer (a thread-sanitized build reports it when they do not share the lock).
    Rig rig ({ drumTrack (true) });
    ASSERT_NE (rig.group, nullptr);
    auto* group = rig.group.get();
    // One worker, so each round's job runs alone while this thread keeps reading.
    TamberonThreadPool pool (1);

    for (int round = 0; round < 20; ++round)
    {
        pool.addJob (group, false);

        // setData is called over and over while the job is queued or running, so the viewer's
        // reads overlap the job's writes.
        while (pool.contains (group))
            rig.viewer->setData (group);
    }

    // After the last job has finished, one more read must match the final mixed overview exactly.
    rig.viewer->setData (group);
    std::vector<float> mixed (group->getMixedWaveformData(), group->getMixedWaveformData() + TamberonWaveViewer::numPoints);
    EXPECT_EQ (std::vector<float> (rig.viewer->getProcessedPeaks(), rig.viewer->getProcessedPeaks() + TamberonWaveViewer::numPoints),
               referencePeaks (mixed, 1.0));
}

TEST (WaveViewerData, AShorterTrackFillsOnlyItsShareOfTheAxis)
{
    // The second track lasts a quarter of the group.
    Rig rig ({ drumTrack (false), drumTrack (false, groupLength / 4) });
    ASSERT_NE (rig.group, nullptr);
    // Selecting track 1, the short one, and re-reading puts its peaks on the group's axis.
    rig.group->changePlaybackTrack (1);
    rig.viewer->setData (rig.group.get());

    const auto* peaks = rig.viewer->getOriginalPeaks();
    // Stops one point short of the quarter mark, checking the bulk of the track's share rather
    // than its boundary point.
    EXPECT_GT (*std::max_element (peaks, peaks + TamberonWaveViewer::numPoints / 4 - 1), 0.5f);
    // Everything from the quarter mark to the end must be exactly 0.
    EXPECT_EQ (*std::max_element (peaks + TamberonWaveViewer::numPoints / 4, peaks + TamberonWaveViewer::numPoints), 0.0f);
}

TEST (WaveViewerData, NothingToShowClearsTheViewButKeepsTheWindow)
{
    Rig rig ({ drumTrack (true) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;
    // Zoomed first, so the window that must be kept is not the default whole range.
    rig.zoom.setValue (0.5, juce::sendNotificationSync);
    const double start = viewer.getViewStart(), length = viewer.getViewLength();

    // Without a group every conversion returns 0 and the overlay is empty, while the window keeps
    // its start and length.
    viewer.setData (nullptr);
    EXPECT_EQ (viewer.getGroup(), nullptr);
    EXPECT_EQ (*std::max_element (viewer.getOriginalPeaks(), viewer.getOriginalPeaks() + TamberonWaveViewer::numPoints), 0.0f);
    EXPECT_EQ (viewer.getViewStart(), start);
    EXPECT_EQ (viewer.getViewLength(), length);
    EXPECT_EQ (viewer.timeToX (1.0), 0);
    EXPECT_EQ (viewer.sampleToX (1000), 0);
    EXPECT_EQ (viewer.xToSample (500), 0);
    EXPECT_TRUE (viewer.getSelectionOverlayBounds().isEmpty());

    // A deleted selected track.
    viewer.setData (rig.group.get());
    ASSERT_NE (viewer.getGroup(), nullptr);
    // A deleted selected track makes setData drop the group just as null does.
    rig.group->getSelectedTrack()->setDeleted (true);
    viewer.setData (rig.group.get());
    EXPECT_EQ (viewer.getGroup(), nullptr);
}

TEST (WaveViewerData, AnEmptyGroupOrATrackWithoutOverviewDrawsAnEmptyViewer)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);

    // A group with no tracks is not shown.
    auto empty = std::make_unique<Group> (juce::String(), rig.thread, rig.transport);
    rig.viewer->setData (empty.get());
    EXPECT_EQ (rig.viewer->getGroup(), nullptr);
    EXPECT_EQ (rig.viewer->getOriginalPeaks()[100], 0.0f);

    // A file that does not exist gives a track without an overview, which addTrack still accepts;
    // setData refuses the group all the same.
    auto* bare = new Track ("/nonexistent/bare.wav", 1, false);
    bare->header.lengthInSamples = groupLength;
    bare->header.sampleRate = sampleRate;
    ASSERT_TRUE (empty->addTrack (bare, DrumType::kick, 1));
    ASSERT_EQ (empty->getWaveformData(), nullptr);
    rig.viewer->setData (empty.get());
    EXPECT_EQ (rig.viewer->getGroup(), nullptr);

    // The empty view is the background with a two-pixel line along the middle.
    const auto image = rig.paint();
    // Rows 71 and 72 carry the line in the original colour; rows 69 and 75, just outside it, stay
    // clear.
    EXPECT_EQ (image.getPixelAt (600, 71), originalColour);
    EXPECT_EQ (image.getPixelAt (600, 72), originalColour);
    EXPECT_EQ (image.getPixelAt (600, 69).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (600, 75).getAlpha(), 0);
}

TEST (WaveViewerData, AGroupBroadcastMakesItTheGroupShown)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    rig.viewer->setData (nullptr);

    // The group's change broadcast alone, with no setData call, makes the viewer take it.
    rig.group->addChangeListener (rig.viewer.get());
    rig.group->sendSynchronousChangeMessage();
    EXPECT_EQ (rig.viewer->getGroup(), rig.group.get());
    rig.group->removeChangeListener (rig.viewer.get());
}

//==============================================================================
struct ViewCase { double start, length; };
// Lets gtest print a case readably in failure messages.
void PrintTo (const ViewCase& c, std::ostream* os) { *os << "start " << c.start << " length " << c.length; }

class WaveViewerConversions : public ::testing::TestWithParam<ViewCase> {};

TEST_P (WaveViewerConversions, PixelsSamplesAndSecondsRoundTrip)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;

    // The knob value is one minus the visible share: the case {0.25, 0.5} sets the knob to 0.5 and
    // then scrolls the half-length window to start at 0.25.
    rig.zoom.setValue (1.0 - GetParam().length, juce::sendNotificationSync);
    viewer.getScrollBar().setCurrentRangeStart (GetParam().start, juce::sendNotificationSync);
    ASSERT_NEAR (viewer.getViewStart(), GetParam().start, 1.0e-6);
    ASSERT_NEAR (viewer.getViewLength(), GetParam().length, 1.0e-6);

    // The window's edges in seconds: its share of groupLength samples divided by the sample rate.
    const double s0 = GetParam().start * groupLength / sampleRate;
    const double s1 = (GetParam().start + GetParam().length) * groupLength / sampleRate;
    EXPECT_EQ (viewer.timeToX (s0), 0);
    // The right edge maps to viewerWidth, one past the last column.
    EXPECT_EQ (viewer.timeToX (s1), viewerWidth);
    EXPECT_EQ (viewer.sampleToX ((juce::int64) (GetParam().start * groupLength)), 0);

    for (int x : { 0, 1, 100, 592, 1000, 1184, viewerWidth })
    {
        // timeToX and xToTime invert each other exactly at whole pixels.
        EXPECT_EQ (viewer.timeToX (viewer.xToTime (x)), x) << "x " << x;
        // Samples are whole numbers, so a round trip through them may land one pixel off, and the
        // sample may sit two off the straight line from s0 to s1.
        EXPECT_NEAR (viewer.sampleToX (viewer.xToSample (x)), x, 1) << "x " << x;
        EXPECT_NEAR ((double) viewer.xToSample (x), (s0 + (s1 - s0) * x / viewerWidth) * sampleRate, 2.0) << "x " << x;
    }
}

// The whole group, its middle half, and an eighth starting halfway.
INSTANTIATE_TEST_SUITE_P (Views, WaveViewerConversions, ::testing::Values (
    ViewCase { 0.0, 1.0 }, ViewCase { 0.25, 0.5 }, ViewCase { 0.5, 0.125 }));

//==============================================================================
TEST (WaveViewerZoom, StoppedWithThePlayheadOnScreenKeepsItsX)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;
    rig.transport.setPosition (2.0);
    ASSERT_NEAR (rig.transport.getCurrentPosition(), 2.0, 1.0e-4);
    // The playhead's x before any zoom, which each zoom below must keep within a pixel.
    const int x = viewer.timeToX (2.0);

    // Zooming in, further in, back out and to the whole group, each starting from the previous
    // window.
    for (double zoom : { 0.5, 0.9, 0.2, 0.0 })
    {
        rig.zoom.setValue (zoom, juce::sendNotificationSync);
        EXPECT_NEAR (viewer.getViewLength(), 1.0 - zoom, 1.0e-6);
        EXPECT_NEAR (viewer.timeToX (2.0), x, 1) << "zoom " << zoom;
    }
}

TEST (WaveViewerZoom, PlayingOrWithThePlayheadOffScreenKeepsTheCentre)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;

    rig.zoom.setValue (0.5, juce::sendNotificationSync);   // playhead at 0 stays at the left edge
    EXPECT_DOUBLE_EQ (viewer.getViewStart(), 0.0);
    viewer.getScrollBar().setCurrentRangeStart (0.25, juce::sendNotificationSync);

    // Stopped, playhead off screen (at 0).
    rig.zoom.setValue (0.8, juce::sendNotificationSync);
    // From the window 0.25 to 0.75 the centre 0.5 is kept: length 0.2 gives 0.4 to 0.6.
    EXPECT_NEAR (viewer.getViewStart() + viewer.getViewLength() / 2, 0.5, 1.0e-6);
    EXPECT_NEAR (viewer.getViewLength(), 0.2, 1.0e-6);

    // Playing, playhead on screen.
    rig.transport.setPosition (0.45 * groupLength / sampleRate);
    rig.transport.start();
    ASSERT_TRUE (rig.transport.isPlaying());
    rig.zoom.setValue (0.6, juce::sendNotificationSync);
    EXPECT_NEAR (viewer.getViewStart() + viewer.getViewLength() / 2, 0.5, 1.0e-6);
    EXPECT_NEAR (viewer.getViewLength(), 0.4, 1.0e-6);
}

TEST (WaveViewerZoom, MaximumShowsATenthAndTheWindowStaysInsideTheGroup)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;

    rig.zoom.setValue (0.9f, juce::sendNotificationSync);
    EXPECT_NEAR (viewer.getViewLength(), 0.1, 1.0e-6);
    // Across the full width the samples span a tenth of the group, within two samples.
    EXPECT_NEAR ((double) (viewer.xToSample (viewerWidth) - viewer.xToSample (0)), groupLength / 10.0, 2.0);

    viewer.getScrollBar().setCurrentRangeStart (0.9, juce::sendNotificationSync);
    rig.transport.start();
    rig.zoom.setValue (0.0, juce::sendNotificationSync);   // the centre would put the window past both ends
    // Centred on 0.95, a window of length 1 would span -0.05 to 1.45; it is clamped to 0 to 1.
    EXPECT_DOUBLE_EQ (viewer.getViewStart(), 0.0);
    EXPECT_DOUBLE_EQ (viewer.getViewLength(), 1.0);
}

TEST (WaveViewerZoom, WithoutAGroupTheWholeRangeStaysVisible)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    // With no transport source and no group, the knob leaves the whole range in place.
    rig.transport.setSource (nullptr);
    rig.viewer->setData (nullptr);

    rig.zoom.setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (rig.viewer->getViewLength(), 1.0);
    EXPECT_DOUBLE_EQ (rig.viewer->getViewStart(), 0.0);
}

TEST (WaveViewerZoom, ATransportOfLengthZeroNeverDividesByZero)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    rig.transport.setSource (nullptr);   // the group stays shown, the transport's range is 0 .. 0

    rig.zoom.setValue (0.5, juce::sendNotificationSync);
    EXPECT_TRUE (std::isfinite (rig.viewer->getViewStart()));
    // Zoom 0.5 from the whole range keeps the centre 0.5, giving the finite window 0.25 to 0.75.
    EXPECT_NEAR (rig.viewer->getViewLength(), 0.5, 1.0e-9);
    EXPECT_NEAR (rig.viewer->getViewStart(), 0.25, 1.0e-9);
}

//==============================================================================
TEST (WaveViewerPlayhead, PagesWhenThePlayheadLeavesTheWindow)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;
    const double total = rig.transport.getLengthInSeconds();

    rig.zoom.setValue (0.9f, juce::sendNotificationSync);   // 0 .. a tenth
    rig.transport.setPosition (2.0);
    rig.transport.start();
    viewer.timerCallback();

    // The timer pages the window to start at the playhead, 2 s as a share of the total length,
    // with the playhead drawn at x 0.
    EXPECT_NEAR (viewer.getViewStart(), 2.0 / total, 1.0e-6);
    EXPECT_NEAR (viewer.getPlayheadPosition().x, 0, 1);

    // Near the end the window stops at the group's end instead.
    rig.transport.stop();
    rig.transport.setPosition (total - 0.1);
    rig.transport.start();
    // The viewer reports this paging on standard output; capturing it lets the test check that the
    // start sample and the group's length in samples are named.
    testing::internal::CaptureStdout();
    viewer.timerCallback();
    const auto line = testing::internal::GetCapturedStdout();
    // The window ends at the group's end instead of starting at the playhead, 0.1 s before it.
    EXPECT_NEAR (viewer.getViewStart() + viewer.getViewLength(), 1.0, 1.0e-6);
    EXPECT_NE (line.find ("Current Start Sample: "), std::string::npos);
    EXPECT_NE (line.find ("Total samples: " + std::to_string (groupLength)), std::string::npos);
}

TEST (WaveViewerPlayhead, FollowsTheTransportOnlyWhilePlaying)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    rig.transport.setPosition (1.0);
    rig.viewer->timerCallback();
    // Stopped, the timer leaves the playhead at x 0 even though the transport stands at 1 s.
    EXPECT_EQ (rig.viewer->getPlayheadPosition().x, 0);

    rig.transport.start();
    rig.viewer->timerCallback();
    EXPECT_EQ (rig.viewer->getPlayheadPosition().x, rig.viewer->timeToX (1.0));
    // More than 100 pixels, so the check cannot pass with the playhead still at 0.
    EXPECT_GT (rig.viewer->getPlayheadPosition().x, 100);
}

//==============================================================================
class WaveViewerMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TestDisplay::prepare())
            GTEST_SKIP() << "no display";

        // A fresh rig with one plain track for each test, so no selection or position carries
        // over.
        rig = std::make_unique<Rig> (std::vector<PlaybackFixtures::TrackRecipe> { drumTrack (false) });
        ASSERT_NE (rig->group, nullptr);
    }

    void press (int x, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        // Remembered so drag and release can report where the press happened.
        downX = x;
        rig->viewer->mouseDown (SyntheticMouse::event (*rig->viewer, { (float) x, 50.0f }, mods));
    }

    void drag (int x, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        rig->viewer->mouseDrag (SyntheticMouse::event (*rig->viewer, { (float) x, 50.0f }, mods, 1,
                                                       { (float) downX, 50.0f }, true));
    }

    void release (int x, juce::ModifierKeys mods = SyntheticMouse::left())
    {
        // The final flag is true only when the release lands away from the press point, so a press
        // and release at one x stay a click.
        rig->viewer->mouseUp (SyntheticMouse::event (*rig->viewer, { (float) x, 50.0f }, mods, 1,
                                                     { (float) downX, 50.0f }, x != downX));
    }

    // A full left-button gesture: press, one drag step, release at the same x.
    void dragLeft (int from, int to)
    {
        press (from);
        drag (to);
        release (to);
    }

    std::unique_ptr<Rig> rig;
    int downX = 0;
};

TEST_F (WaveViewerMouse, AMoveBelowTheThresholdIsAClickThatSeeks)
{
    auto& viewer = *rig->viewer;
    dragLeft (300, 300);
    EXPECT_NEAR (rig->transport.getCurrentPosition(), viewer.xToTime (300), 1.0 / sampleRate);
    EXPECT_EQ (viewer.getPlayheadPosition().x, 300);

    // A 4-pixel move is still a click: it seeks to the release point and leaves the whole-group
    // selection without an overlay.
    dragLeft (500, 504);
    EXPECT_NEAR (rig->transport.getCurrentPosition(), viewer.xToTime (504), 1.0 / sampleRate);
    EXPECT_EQ (viewer.getPlayheadPosition().x, 504);
    EXPECT_EQ (viewer.getSelectionStart(), 0);
    EXPECT_EQ (viewer.getSelectionEnd(), groupLength);
    EXPECT_EQ (rig->group->getSelectionL(), 0);
    EXPECT_EQ (rig->group->getSelectionR(), groupLength);
    EXPECT_TRUE (viewer.getSelectionOverlayBounds().isEmpty());
}

TEST_F (WaveViewerMouse, AClickOrALoopDragOnThePlayheadReachesTheViewer)
{
    auto& viewer = *rig->viewer;
    dragLeft (300, 300);
    ASSERT_EQ (viewer.getPlayheadPosition().x, 300);
    rig->transport.setPosition (0.0);   // stopped: the playhead stays where it is

    // The mouse goes to the component under it: the viewer, not the 2-pixel marker on top of it.
    viewer.setVisible (true);
    for (int x : { 300, 301 })
        EXPECT_EQ (viewer.getComponentAt (x, 50), &viewer) << x;

    // A click on the marker's pixel seeks, and a drag starting there sets the loop.
    dragLeft (301, 301);
    EXPECT_NEAR (rig->transport.getCurrentPosition(), viewer.xToTime (301), 1.0 / sampleRate);

    dragLeft (301, 401);
    EXPECT_EQ (rig->group->getSelectionL(), viewer.xToSample (301));
    EXPECT_EQ (rig->group->getSelectionR(), viewer.xToSample (401));
}

TEST_F (WaveViewerMouse, ADragOfFivePixelsSetsTheLoopAndJumpsIntoIt)
{
    auto& viewer = *rig->viewer;
    dragLeft (305, 300);   // right to left: ordered

    EXPECT_EQ (viewer.getSelectionStart(), viewer.xToSample (300));
    EXPECT_EQ (viewer.getSelectionEnd(), viewer.xToSample (305));
    EXPECT_EQ (rig->group->getSelectionL(), viewer.xToSample (300));
    EXPECT_EQ (rig->group->getSelectionR(), viewer.xToSample (305));

    // The play position (0) lay before the loop: it moves to the loop's start.
    EXPECT_EQ (viewer.getPlayheadPosition().x, 300);
    EXPECT_NEAR (rig->transport.getCurrentPosition(), viewer.xToTime (300), 1.0 / sampleRate);

    const auto overlay = viewer.getSelectionOverlayBounds();
    EXPECT_EQ (overlay.getX(), 300);
    // The overlay covers exactly the five dragged pixels and the full height.
    EXPECT_EQ (overlay.getWidth(), 5);
    EXPECT_EQ (overlay.getHeight(), viewerHeight);
}

TEST_F (WaveViewerMouse, APlayPositionInsideTheNewLoopStaysPut)
{
    auto& viewer = *rig->viewer;
    dragLeft (350, 350);
    const double position = rig->transport.getCurrentPosition();

    // 350 lies inside 300 to 400, so neither the playhead nor the transport moves.
    dragLeft (300, 400);
    EXPECT_EQ (viewer.getPlayheadPosition().x, 350);
    EXPECT_DOUBLE_EQ (rig->transport.getCurrentPosition(), position);
}

TEST_F (WaveViewerMouse, WhileDraggingTheGroupLoopsOverEverything)
{
    auto& viewer = *rig->viewer;
    dragLeft (300, 400);
    // A loop short of the whole group first, so the reset during the next drag is visible.
    ASSERT_NE (rig->group->getSelectionR(), groupLength);

    press (600);
    // Mid-drag the group loops over its whole length while the overlay already starts at the press
    // point; the new loop reaches the group only on release.
    drag (700);
    EXPECT_EQ (rig->group->getSelectionL(), 0);
    EXPECT_EQ (rig->group->getSelectionR(), groupLength);
    EXPECT_EQ (viewer.getSelectionOverlayBounds().getX(), 600);
    release (700);
    EXPECT_EQ (rig->group->getSelectionL(), viewer.xToSample (600));
}

TEST_F (WaveViewerMouse, OtherButtonsMoveTheNearerEdgeAndTellTheGroupOnRelease)
{
    auto& viewer = *rig->viewer;
    dragLeft (300, 400);
    const auto start = viewer.getSelectionStart();

    // 390 is nearer the end (400) than the start (300), so only the end moves.
    press (390, SyntheticMouse::right());
    EXPECT_EQ (viewer.getSelectionEnd(), viewer.xToSample (390));
    EXPECT_EQ (viewer.getSelectionStart(), start);
    EXPECT_EQ (rig->group->getSelectionR(), viewer.xToSample (400));   // not yet told

    // The release hands the moved edge to the group and the overlay follows it.
    release (390, SyntheticMouse::right());
    EXPECT_EQ (rig->group->getSelectionR(), viewer.xToSample (390));
    EXPECT_EQ (viewer.getSelectionOverlayBounds().getRight(), 390);
}

TEST_F (WaveViewerMouse, WithoutAGroupTheMouseDoesNothing)
{
    auto& viewer = *rig->viewer;
    viewer.setData (nullptr);
    // Without a group a drag sets no loop and no seek; the transport stays at 0.
    dragLeft (300, 400);
    EXPECT_EQ (rig->group->getSelectionL(), 0);
    EXPECT_EQ (rig->group->getSelectionR(), groupLength);
    EXPECT_DOUBLE_EQ (rig->transport.getCurrentPosition(), 0.0);
}

TEST_F (WaveViewerMouse, WheelZoomsThroughTheKnobAndScrollsSideways)
{
    auto& viewer = *rig->viewer;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    viewer.mouseWheelMove (SyntheticMouse::event (viewer, { 10.0f, 10.0f }), wheel);
    // The wheel moves the zoom knob, not the window: a vertical delta of 0.5 leaves the knob at
    // 0.45.
    EXPECT_NEAR (rig->zoom.getValue(), 0.45, 1.0e-6);

    rig->zoom.setValue (0.5, juce::sendNotificationSync);   // what the asynchronous notification leads to
    wheel.deltaY = 0.0f;
    wheel.deltaX = 0.1f;
    viewer.mouseWheelMove (SyntheticMouse::event (viewer, { 10.0f, 10.0f }), wheel);
    // A sideways delta of 0.1 scrolls the half-length window from 0 to start at 0.1.
    EXPECT_NEAR (viewer.getViewStart(), 0.1, 1.0e-6);
}

//==============================================================================
TEST (WaveViewerSelection, AWholeGroupSelectionHasNoOverlayAndOnePastTheEndStaysInside)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    // A whole-group selection draws no overlay.
    EXPECT_TRUE (rig.viewer->getSelectionOverlayBounds().isEmpty());

    rig.group->setSelectionL (groupLength / 2);
    rig.viewer->setData (rig.group.get());
    // A selection from the middle to the end gives an overlay over the right half of the width.
    auto overlay = rig.viewer->getSelectionOverlayBounds();
    EXPECT_NEAR (overlay.getX(), viewerWidth / 2, 1);
    EXPECT_NEAR (overlay.getRight(), viewerWidth, 1);

    GroupTestAccess::setSelectionUnchecked (*rig.group, rig.group->getSelectionL(), groupLength * 40);   // as a damaged file could leave it
    rig.viewer->setData (rig.group.get());
    overlay = rig.viewer->getSelectionOverlayBounds();
    // A right edge 40 group lengths out still gives an overlay ending within 2 pixels of the
    // width, and painting does not throw.
    EXPECT_LE (overlay.getRight(), viewerWidth + 2);
    EXPECT_NO_THROW (rig.paint());
}

TEST (WaveViewerNormalise, ButtonTogglesAndTheLoudestColumnReachesTheTop)
{
    Rig rig ({ drumTrack (false) });
    ASSERT_NE (rig.group, nullptr);
    auto& viewer = *rig.viewer;

    const auto* peaks = viewer.getOriginalPeaks();
    // The loudest column away from the playhead, which stands at the left edge.
    const auto loudest = (int) (std::max_element (peaks + 100, peaks + TamberonWaveViewer::numPoints - 1) - peaks);
    // Point index to pixel over numPoints - 1 intervals: point 0 maps to x 0 and the last point to
    // viewerWidth.
    const int x = juce::roundToInt (loudest / (double) (TamberonWaveViewer::numPoints - 1) * viewerWidth);

    // Row 2 lies near the top: unnormalised, the loudest column does not reach it; normalised, it
    // does, in the original colour.
    EXPECT_EQ (rig.paint().getPixelAt (x, 2).getAlpha(), 0);

    viewer.buttonClicked (&viewer.getNormaliseButton());
    EXPECT_TRUE (viewer.isNormaliseEnabled());
    EXPECT_TRUE (viewer.getNormaliseButton().getToggleState());
    EXPECT_EQ (rig.paint().getPixelAt (x, 2), originalColour);

    // A second click turns normalising off and the button's toggle state follows.
    viewer.buttonClicked (&viewer.getNormaliseButton());
    EXPECT_FALSE (viewer.isNormaliseEnabled());
    EXPECT_FALSE (viewer.getNormaliseButton().getToggleState());
}

//==============================================================================
TEST (WaveViewerPainting, BothLayersInTheirColoursForAProcessedTrack)
{
    Rig rig ({ drumTrack (true) });
    ASSERT_NE (rig.group, nullptr);
    const auto image = rig.paint();

    // Column 41 holds the first snare bleed after a kick has died away: the original reaches about a
    // quarter of the half height there, the processed (kick only) signal hardly leaves the middle.
    EXPECT_EQ (image.getPixelAt (41, 62), originalColour);
    EXPECT_EQ (image.getPixelAt (41, 72), processedColour);
    EXPECT_EQ (image.getPixelAt (41, 20).getAlpha(), 0);

    // Column 80 holds a kick hit: both layers reach high, the processed one on top.
    EXPECT_EQ (image.getPixelAt (80, 40), processedColour);
    // Exact-colour counts show that each layer covers a large area, the processed one more.
    EXPECT_GT (countPixels (image, processedColour), 10000);
    EXPECT_GT (countPixels (image, originalColour), 1000);
}

struct LayerCase { bool trackProcessed; bool groupAnalysed; };
void PrintTo (const LayerCase& c, std::ostream* os)
{
    *os << (c.trackProcessed ? "processed track" : "plain track") << (c.groupAnalysed ? " analysed group" : " unanalysed group");
}

class WaveViewerLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P (WaveViewerLayers, TheProcessedLayerOnlyForAProcessedTrackOfAnAnalysedGroup)
{
    // The second Rig argument decides whether the group is analysed.
    Rig rig ({ drumTrack (GetParam().trackProcessed) }, GetParam().groupAnalysed);
    ASSERT_NE (rig.group, nullptr);
    // The layer needs both conditions; each of the four combinations is one case of Table.
    const bool expected = GetParam().trackProcessed && GetParam().groupAnalysed;

    EXPECT_EQ (rig.viewer->showsProcessedLayer(), expected);
    EXPECT_EQ (countPixels (rig.paint(), processedColour) > 0, expected);
}

INSTANTIATE_TEST_SUITE_P (Table, WaveViewerLayers, ::testing::Values (
    LayerCase { true, true }, LayerCase { true, false }, LayerCase { false, true }, LayerCase { false, false }));

TEST (WaveViewerPainting, AZoomedViewDrawsOnlyItsWindow)
{
    // A whole-length track and a half-length one, with the short one selected.
    Rig rig ({ drumTrack (false), drumTrack (false, groupLength / 2) });
    ASSERT_NE (rig.group, nullptr);
    rig.group->changePlaybackTrack (1);
    rig.viewer->setData (rig.group.get());

    // The half-length track covers the left half of the full view, and nothing right of it.
    auto image = rig.paint();
    EXPECT_EQ (image.getPixelAt (900, 60).getAlpha(), 0);
    // The clip stops 2 pixels short of the middle, where the short track ends.
    EXPECT_GT (countPixels (image.getClippedImage ({ 0, 0, viewerWidth / 2 - 2, viewerHeight }), originalColour), 5000);

    // Scrolled into the silent right half, the window shows only the middle line.
    rig.zoom.setValue (0.5, juce::sendNotificationSync);
    rig.viewer->getScrollBar().setCurrentRangeStart (0.5, juce::sendNotificationSync);
    image = rig.paint();
    // The clip leaves out 10 pixels at each side and stops at row 60, above the middle line, so no
    // original-colour pixel may appear.
    EXPECT_EQ (countPixels (image.getClippedImage ({ 10, 0, viewerWidth - 20, 60 }), originalColour), 0);
    // The middle line is still drawn on row 72.
    EXPECT_EQ (image.getPixelAt (600, 72), originalColour);
}
