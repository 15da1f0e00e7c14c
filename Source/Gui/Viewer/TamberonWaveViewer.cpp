/*
 * Shows the waveform of a group's selected track over a zoomable, scrollable window, with a
 * playhead and a loop-selection overlay. takeSelectedTrack copies the group's overview data under
 * its lock into two fixed peak arrays. paint maps the visible part onto pixel columns, with
 * viewStart and viewLength as fractions of the group. The zoom slider, the mouse wheel and
 * playback scrolling all move the view through the scroll bar, whose callback sets viewStart and
 * refreshes the overlay. A timer moves the playhead while the transport plays. Mouse presses,
 * drags and releases edit selectionStart and selectionEnd and write them back to the group.
 */
#include "Viewer/TamberonWaveViewer.h"

#include "Model/Track.h"
#include "Util/TamberonPaths.h"

#include <cmath>
#include <iostream>

namespace
{
    /** Pixel positions far outside the viewer are kept where an int holds them. */
    int toPixel (double x) noexcept
    {
        // NaN or infinity gives 0.
        if (! std::isfinite (x))
            return 0;

        // roundToInt of a value outside int's range cannot be held, so x is clamped first: 3e12
        // becomes 1e9.
        return juce::roundToInt (juce::jlimit (-1.0e9, 1.0e9, x));
    }

    /** The zoom never shows less than this share of the group. */
    constexpr double smallestViewLength = 0.001;

    juce::Image loadImage (const char* relativePath)
    {
        return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
    }
}

//==============================================================================
TamberonWaveViewer::TamberonWaveViewer (juce::AudioTransportSource& transportToFollow, juce::Slider& zoom,
                                        juce::Colour processed, juce::Colour background, juce::Colour original)
    : processedColour (processed),
      backgroundColour (background),
      originalColour (original),
      transport (transportToFollow),
      zoomSlider (zoom)
{
    setWantsKeyboardFocus (false);

    // The bar's range is the whole group as 0..1, the same fractions that viewStart and viewLength
    // use.
    scrollBar.setRangeLimits (0.0, 1.0, juce::dontSendNotification);
    scrollBar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);
    scrollBar.addListener (this);

    selectionOverlay.setFill (juce::Colours::white.withAlpha (0.2f));
    selectionOverlay.setStrokeThickness (0.0f);

    // A click or a loop drag at the play position belongs to the viewer, not to the 2-pixel marker.
    playhead.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (playhead);
    addAndMakeVisible (selectionOverlay);
    addAndMakeVisible (normaliseButton);
    addAndMakeVisible (scrollBar);

    normaliseNormal = loadImage ("./Resources/normaliseWaveform/normaliseWaveformNormal.png");
    normaliseHover = loadImage ("./Resources/normaliseWaveform/normaliseWaveformHover.png");
    normaliseActive = loadImage ("./Resources/normaliseWaveform/normaliseWaveformActive.png");

    normaliseButton.addListener (this);
    normaliseButton.setWantsKeyboardFocus (false);
    normaliseButton.setImages (false, true, true,
                               normaliseNormal, 1.0f, juce::Colours::transparentBlack,
                               normaliseHover, 1.0f, juce::Colours::transparentBlack,
                               normaliseActive, 1.0f, juce::Colours::transparentBlack);

    // 33 ms between playhead updates, about 30 per second.
    startTimer (33);
}

TamberonWaveViewer::~TamberonWaveViewer()
{
    stopTimer();
    scrollBar.removeListener (this);
    normaliseButton.removeListener (this);
    zoomSlider.removeListener (this);

    if (auto* shown = group.get())
        shown->removeChangeListener (this);
}

//==============================================================================
void TamberonWaveViewer::rebuildPeaks (const float* overview, double ratio, float* peaks) noexcept
{
    // Zeroing first leaves the points past the track's share silent, and leaves all of them silent
    // on null or non-finite input.
    std::fill (peaks, peaks + numPoints, 0.0f);

    if (overview == nullptr || ! std::isfinite (ratio))
        return;

    int i = 0;
    float m = 0.0f;

    // i grows at most once per j, so it never passes j: the writes stay inside the array.
    for (int j = 0; j < numPoints; ++j)
    {
        const float magnitude = std::abs (overview[j]);

        if (magnitude > m)
            m = magnitude;

        // Each time j * ratio reaches the next whole number, the maximum since the last write goes
        // to peaks[i]. With ratio 0.5, writes happen at j = 2, 4, 6 and so on, so the points fold
        // into the first half of peaks and the rest stay zero.
        if ((double) j * ratio >= (double) (i + 1))
        {
            peaks[i] = m;
            ++i;
            m = 0.0f;
        }
    }
}

void TamberonWaveViewer::setData (Group* newGroup)
{
    // A null group, or a group without a usable selected track, empties the view.
    if (newGroup == nullptr || ! takeSelectedTrack (*newGroup))
    {
        clearView();
        return;
    }

    updateSelection();
}

bool TamberonWaveViewer::takeSelectedTrack (Group& newGroup)
{
    // The audio thread applies deletions and selections, the import jobs fill the overviews and the
    // remix job writes the mixed one, all under the group lock: everything is read under it at once.
    const juce::ScopedLock sl (newGroup.getLock());
    const auto track = newGroup.getSelectedTrackState();
    const float* original = newGroup.getWaveformData();
    const juce::int64 length = newGroup.getLengthInSamples();

    // On false nothing in the viewer has changed yet, and setData then clears it.
    if (! track.has_value() || track->isDeleted() || original == nullptr || length <= 0)
        return false;

    group = &newGroup;
    // The track's share of the group. A 48000-sample track in a 96000-sample group gives 0.5, so
    // its peaks fill the first half of the points.
    const double ratio = (double) track->getLengthInSamples() / (double) length;
    rebuildPeaks (original, ratio, originalPeaks);

    // A track without a knob-mixed overview has no processed layer; nothing of another track's is kept.
    if (const float* mixed = newGroup.getMixedWaveformData())
        rebuildPeaks (mixed, ratio, processedPeaks);
    else
        std::fill (std::begin (processedPeaks), std::end (processedPeaks), 0.0f);

    lengthInSamples = length;
    sampleRate = newGroup.getSampleRate();

    const double maximum = std::abs ((double) track->header.originalPeak);
    // Zero, NaN or infinity become 1, so the normalising divisor in paint is never zero.
    normalisePeak = (maximum > 0.0 && std::isfinite (maximum)) ? maximum : 1.0;

    selectionStart = newGroup.getSelectionL();
    selectionEnd = newGroup.getSelectionR();
    return true;
}

void TamberonWaveViewer::clearView()
{
    // With no group, hasView is false, so every coordinate mapping returns 0.
    group = nullptr;
    std::fill (std::begin (originalPeaks), std::end (originalPeaks), 0.0f);
    std::fill (std::begin (processedPeaks), std::end (processedPeaks), 0.0f);
    playhead.setTopLeftPosition (0, 0);
    // An empty parallelogram hides the overlay.
    selectionOverlay.setRectangle (juce::Parallelogram<float>());
    repaint();
}

bool TamberonWaveViewer::showsProcessedLayer() const
{
    auto* shown = group.get();

    // The processed layer is drawn only when both the group and its selected track report
    // processing.
    if (shown == nullptr || ! shown->isGroupProcessed())
        return false;

    const auto track = shown->getSelectedTrackState();
    return track.has_value() && track->isProcessed();
}

//==============================================================================
bool TamberonWaveViewer::hasView() const noexcept
{
    // Guards every division below by the length and the sample rate.
    return group != nullptr && lengthInSamples > 0 && sampleRate > 0.0;
}

void TamberonWaveViewer::visibleSeconds (double& s0, double& s1) const noexcept
{
    const double length = (double) lengthInSamples;
    // viewStart and viewLength are fractions of the group: 0.25 and 0.5 of 480000 samples at 48000
    // Hz give 2.5 to 7.5 seconds.
    s0 = viewStart * length / sampleRate;
    s1 = (viewStart * length + viewLength * length) / sampleRate;
}

int TamberonWaveViewer::timeToX (double seconds) const
{
    if (! hasView())
        return 0;

    double s0, s1;
    visibleSeconds (s0, s1);

    // An empty or reversed window cannot be divided by.
    if (s1 <= s0)
        return 0;

    // Linear within the window: 5 s in 2.5..7.5 s on a 1000-pixel viewer gives x = 500. Times
    // outside the window give x below 0 or beyond the width.
    return toPixel ((seconds - s0) / (s1 - s0) * getWidth());
}

double TamberonWaveViewer::xToTime (int x) const
{
    if (! hasView() || getWidth() <= 0)
        return 0.0;

    double s0, s1;
    visibleSeconds (s0, s1);
    return (double) (float) (s0 + (double) x / getWidth() * (s1 - s0));
}

juce::int64 TamberonWaveViewer::xToSample (int x) const
{
    // The cast truncates toward zero.
    return (juce::int64) (xToTime (x) * sampleRate);
}

int TamberonWaveViewer::sampleToX (juce::int64 sample) const
{
    if (! hasView())
        return 0;

    // The length of the data shown, the same that timeToX uses, so the playhead and the selection
    // agree while the group's tracks change.
    const double length = (double) lengthInSamples;
    // Truncated sample bounds of the window: 0.25 and 0.5 of 480000 give 120000 to 360000, so
    // sample 240000 on 1000 pixels maps to x = 500.
    const auto a = (juce::int64) (viewStart * length);
    const auto b = (juce::int64) ((viewStart + viewLength) * length);

    if (b <= a)
        return 0;

    return toPixel ((double) getWidth() * (double) (sample - a) / (double) (b - a));
}

//==============================================================================
void TamberonWaveViewer::updateSelection()
{
    // A selection spanning the whole group or more shows no overlay; only a part of the group is
    // marked.
    if (hasView() && std::abs (selectionEnd - selectionStart) < lengthInSamples)
    {
        // Kept just beyond the viewer on both sides, so a selection far outside the view stays a small rectangle.
        const int left = juce::jlimit (-1, getWidth() + 1, sampleToX (selectionStart));
        const int right = juce::jlimit (-1, getWidth() + 1, sampleToX (selectionEnd));

        selectionOverlay.setRectangle (juce::Rectangle<float> ((float) left, 0.0f,
                                                               (float) (right - left), (float) getHeight()));
    }
    else
    {
        selectionOverlay.setRectangle (juce::Parallelogram<float>());
    }
}

void TamberonWaveViewer::updatePositionMarkerFromAudioPlayback()
{
    const double position = transport.getCurrentPosition();
    const double total = transport.getLengthInSeconds();
    const int x = timeToX (position);

    playhead.setTopLeftPosition (x, 0);

    if (position > total - 5.0)
        std::cout << "Current Start Sample: " << transport.getNextReadPosition() << " to X: " << x
                  << "Total samples: " << transport.getTotalLength() << "\n" << std::flush;

    // When playback runs past either edge, the view's start jumps to the play position, which puts
    // the playhead at the left edge.
    if ((x < 0 || x > getWidth()) && transport.isPlaying() && total > 0.0)
        scrollBar.setCurrentRange (position / total, viewLength, juce::sendNotificationSync);
}

//==============================================================================
void TamberonWaveViewer::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &zoomSlider)
        return;

    const double total = transport.getLengthInSeconds();
    const double oldLength = viewLength;
    const double a0 = total * viewStart;
    const double a1 = a0 + total * oldLength;
    const double position = transport.getCurrentPosition();

    // A slider value of 0 shows the whole group, and higher values narrow it: 0.9 shows a tenth.
    // The length never drops below smallestViewLength.
    double newLength = juce::jlimit (smallestViewLength, 1.0, 1.0 - slider->getValue());
    // Keeps the window's centre. With start 0.2, going from length 0.5 to 0.1 gives start 0.4, and
    // the centre stays at 0.45.
    double start = viewStart - 0.5 * (newLength - oldLength);

    // When playback is stopped and the playhead is in view, the zoom anchors on the playhead
    // instead of the centre.
    if (! transport.isPlaying() && a0 <= position && position <= a1)
    {
        if (group == nullptr)
        {
            // Without a group, the zoom resets to the whole group whatever the slider says.
            newLength = 1.0;
            start = 0.0;
        }
        else if (a1 > a0)
        {
            // The playhead keeps its x.
            start = viewStart - (position - a0) * (newLength - oldLength) / (a1 - a0);
        }
    }

    viewLength = newLength;
    // Keeps the window inside the group: start 0.95 with length 0.1 becomes 0.9.
    start = juce::jlimit (0.0, 1.0 - newLength, start);

    // The scroll bar's callback takes the start; a range that did not move still shows the new zoom.
    if (! scrollBar.setCurrentRange ({ start, start + newLength }, juce::sendNotificationSync))
    {
        updateSelection();
        repaint();
    }
}

void TamberonWaveViewer::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    viewStart = newRangeStart;

    // Repositions the playhead for the new view even when stopped, since the timer moves it only
    // during playback.
    if (group != nullptr)
        updatePositionMarkerFromAudioPlayback();

    updateSelection();
    repaint();
}

void TamberonWaveViewer::buttonClicked (juce::Button* button)
{
    if (button != &normaliseButton)
        return;

    // Flipping changes only the divisor that paint uses; the peaks stay as they are.
    normaliseEnabled = ! normaliseEnabled;
    normaliseButton.setToggleState (normaliseEnabled, juce::dontSendNotification);
    repaint();
}

void TamberonWaveViewer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A broadcaster that is not a Group casts to null and clears the view.
    setData (dynamic_cast<Group*> (source));
    repaint();
}

void TamberonWaveViewer::timerCallback()
{
    if (group != nullptr && transport.isPlaying())
        updatePositionMarkerFromAudioPlayback();
}

//==============================================================================
void TamberonWaveViewer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A wheel deltaY of 1 would move the slider across its whole range, and deltaX is added to
    // viewStart as a fraction of the group. The zoom change is sent asynchronously, so the scroll
    // below still uses the old length.
    const float range = (float) (zoomSlider.getMaximum() - zoomSlider.getMinimum());
    zoomSlider.setValue ((float) zoomSlider.getValue() + wheel.deltaY * range, juce::sendNotificationAsync);
    scrollBar.setCurrentRange (viewStart + wheel.deltaX, viewLength, juce::sendNotificationSync);
}

juce::int64& TamberonWaveViewer::nearerEdge (int x)
{
    // Compares pixel distances to both edges; a tie picks the start.
    if (std::abs (x - sampleToX (selectionStart)) > std::abs (x - sampleToX (selectionEnd)))
        return selectionEnd;

    return selectionStart;
}

void TamberonWaveViewer::selectWholeGroup()
{
    selectionStart = 0;
    // Callers check group first, so it must be non-null here.
    selectionEnd = group->getLengthInSamples();
    group->setSelectionL (selectionStart);
    group->setSelectionR (selectionEnd);
}

void TamberonWaveViewer::commitSelection()
{
    group->setSelectionL (selectionStart);
    group->setSelectionR (selectionEnd);

    // Playback moves to the selection start only when the playhead lies outside the committed
    // range.
    const int startX = sampleToX (selectionStart);
    const int playheadX = playhead.getX();

    if (playheadX < startX || playheadX > sampleToX (selectionEnd))
    {
        transport.setPosition (xToTime (startX));
        playhead.setTopLeftPosition (startX, 0);
    }
}

void TamberonWaveViewer::mouseDown (const juce::MouseEvent& e)
{
    // Presses that begin on a child, such as the scroll bar or the normalise button, are ignored.
    if (group == nullptr || e.originalComponent != this)
        return;

    // Clamped to the viewer, so the sample stays within the visible window.
    const int x = juce::jlimit (0, getWidth(), e.x);

    if (e.mods.isLeftButtonDown())
    {
        // A left press only records where it began, and mouseDrag and mouseUp measure from it. Any
        // other button moves the nearer selection edge at once.
        mouseDownX = x;
    }
    else
    {
        nearerEdge (x) = xToSample (x);
        updateSelection();
    }
}

void TamberonWaveViewer::mouseDrag (const juce::MouseEvent& e)
{
    if (group == nullptr)
        return;

    const int x = juce::jlimit (0, getWidth(), e.x);

    // While the mouse moves, playback loops over the whole group.
    group->setSelectionL (0);
    group->setSelectionR (group->getLengthInSamples());

    if (e.mods.isLeftButtonDown())
    {
        // Rebuilt from the press point on every move; the swap keeps start before end whatever the
        // drag direction.
        selectionStart = xToSample (mouseDownX);
        selectionEnd = xToSample (x);

        if (selectionStart > selectionEnd)
            std::swap (selectionStart, selectionEnd);

        isDraggingSelection = true;
    }
    else
    {
        nearerEdge (x) = xToSample (x);
    }

    updateSelection();
}

void TamberonWaveViewer::mouseUp (const juce::MouseEvent& e)
{
    if (group == nullptr || e.originalComponent != this)
    {
        isDraggingSelection = false;
        return;
    }

    const int x = juce::jlimit (0, getWidth(), e.x);

    if (e.mods.isLeftButtonDown())
    {
        // A press outside the current selection first resets the loop to the whole group.
        if (mouseDownX > sampleToX (selectionEnd) || mouseDownX < sampleToX (selectionStart))
            selectWholeGroup();

        // Moves shorter than dragThreshold pixels count as clicks.
        if (isDraggingSelection && std::abs (mouseDownX - x) >= dragThreshold)
        {
            selectionStart = xToSample (mouseDownX);
            selectionEnd = xToSample (x);

            if (selectionStart > selectionEnd)
                std::swap (selectionStart, selectionEnd);

            commitSelection();
        }
        else
        {
            // A click: the loop returns to the whole group and playback moves to the click.
            selectWholeGroup();
            // jmax keeps the playback position from going negative.
            transport.setPosition (juce::jmax (xToTime (x), 0.0));
            playhead.setTopLeftPosition (x, 0);
        }
    }
    else
    {
        // Any other button commits the edge that was moved during the press and the drag.
        commitSelection();
    }

    updateSelection();
    isDraggingSelection = false;
}

//==============================================================================
void TamberonWaveViewer::resized()
{
    normaliseButton.setBounds (1155, 2, 28, 28);
    scrollBar.setBounds (0, getHeight() - 12, getWidth(), 12);
    playhead.setSize (2, getHeight());
    // One slot per pixel column plus one, since rounding in paintLayer can reach x = width.
    columnPeaks.assign ((size_t) juce::jmax (0, getWidth()) + 1, -1.0f);
    updateSelection();
}

void TamberonWaveViewer::paint (juce::Graphics& g)
{
    // Normalising divides every peak by the track's original peak.
    const float divisor = normaliseEnabled && normalisePeak > 0.0 ? (float) normalisePeak : 1.0f;
    // The visible point range: viewStart 0.25 and viewLength 0.5 take points numPoints/4 to
    // 3*numPoints/4, clamped to valid indices.
    const double first = juce::jlimit (0.0, (double) (numPoints - 1), numPoints * viewStart);
    const double last = juce::jlimit (0.0, (double) (numPoints - 1), first + numPoints * viewLength);

    g.fillAll (backgroundColour);
    paintLayer (g, originalPeaks, originalColour, first, last, divisor);

    if (showsProcessedLayer())
        paintLayer (g, processedPeaks, processedColour, first, last, divisor);
}

void TamberonWaveViewer::paintLayer (juce::Graphics& g, const float* peaks, juce::Colour colour,
                                     double first, double last, float divisor)
{
    const int width = getWidth();

    // columnPeaks has the wrong size until resized has run for the current width.
    if (last <= first || width <= 0 || columnPeaks.size() != (size_t) width + 1)
        return;

    // Every line of a column is centred on the middle, so the tallest one covers all the others:
    // one line per pixel column draws the same picture as one line per point.
    std::fill (columnPeaks.begin(), columnPeaks.end(), -1.0f);
    const double span = last - first;

    // Each visible point lands in column round((p - first) / span * width), and the column keeps
    // the largest peak. When zoomed in past one point per pixel, columns between points stay at -1
    // and are skipped.
    for (double p = first; p < last; p += 1.0)
    {
        const auto x = (size_t) juce::roundToInt ((p - first) / span * width);
        columnPeaks[x] = std::max (columnPeaks[x], peaks[(int) p]);
    }

    const float height = (float) getHeight();
    const float middle = height * 0.5f;
    const auto clip = g.getClipBounds();
    // Only columns inside the clip region are drawn.
    const int from = juce::jmax (0, clip.getX());
    const int to = juce::jmin (width, clip.getRight());

    g.setColour (colour);

    for (int x = from; x < to; ++x)
    {
        const float peak = columnPeaks[(size_t) x];

        if (peak < 0.0f)
            continue;

        // Half the line's height. Peak 0.5 on a 100-pixel viewer with divisor 1 gives a = 25, so
        // top is 24.9 and bottom is 75.1; a zero peak still draws from 49 to 51.
        const float a = peak * middle / divisor;
        const float top = juce::jmin (juce::jmax (middle - a - 0.1f, 0.0f), middle - 1.0f);
        const float bottom = juce::jmin (juce::jmax (middle + a + 0.1f, middle + 1.0f), height);
        g.drawVerticalLine (x, top, bottom);
    }
}
