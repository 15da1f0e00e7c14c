#pragma once

#include "Model/Group.h"
#include "Widgets/TamberonTimeMarker.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The strip that shows the selected track of a group on the group's time axis.

    Draws the original overview and, for an analysed track, the knob-mixed overview over it; zooms
    with the zoom knob (around the playhead while stopped, else around the centre) and the mouse
    wheel, scrolls with its own scroll bar, sets the group's loop selection by dragging, seeks by
    clicking, and toggles normalisation with a small image button. A 33 ms timer moves the playhead
    while the transport plays and pages the view when the playhead leaves it.

    The viewer keeps a weak reference to the group it shows; the owner hands it the selected group
    after every change (setData), and every group it shows may broadcast to it. The peak arrays are
    rebuilt when a group is taken, never while painting; a repaint draws at most one line per pixel
    column and layer. */
class TamberonWaveViewer : public juce::Component,
                           public juce::Timer,
                           public juce::ChangeListener,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::ScrollBar::Listener
{
public:
    /** Points of a track's waveform overview, and of the viewer's peak arrays. */
    static constexpr int numPoints = 16384;
    /** Least distance in pixels between press and release for a drag to set the loop. */
    static constexpr int dragThreshold = 5;

    TamberonWaveViewer (juce::AudioTransportSource& transport, juce::Slider& zoomSlider,
                        juce::Colour processedColour, juce::Colour backgroundColour, juce::Colour originalColour);
    ~TamberonWaveViewer() override;

    /** Shows the selected track of a group; null, a group without a live selected track, a track
        without an overview or a group of length 0 clear the view. Does not repaint by itself. */
    void setData (Group* group);

    // Conversions between the visible window and pixels; all give 0 while no group is shown.
    int timeToX (double seconds) const;
    double xToTime (int x) const;
    juce::int64 xToSample (int x) const;
    int sampleToX (juce::int64 sample) const;

    /** Places the loop overlay over the selection (empty when it covers the whole group). */
    void updateSelection();
    /** Moves the playhead to the transport's position and pages the view when it left it. */
    void updatePositionMarkerFromAudioPlayback();

    /** Peak array rebuild from a 16384-point overview: point i takes the largest magnitude of the
        overview points up to where j * ratio reaches i + 1; ratio is track length / group length, so a
        shorter track fills only the first points. The rest of the array is 0. */
    static void rebuildPeaks (const float* overview, double lengthRatio, float* peaks) noexcept;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void sliderValueChanged (juce::Slider*) override;

    //==============================================================================
    Group* getGroup() const noexcept                     { return group.get(); }
    double getViewStart() const noexcept                 { return viewStart; }
    double getViewLength() const noexcept                { return viewLength; }
    juce::int64 getSelectionStart() const noexcept       { return selectionStart; }
    juce::int64 getSelectionEnd() const noexcept         { return selectionEnd; }
    juce::int64 getLengthInSamples() const noexcept      { return lengthInSamples; }
    bool isNormaliseEnabled() const noexcept             { return normaliseEnabled; }
    double getNormalisePeak() const noexcept             { return normalisePeak; }
    const float* getOriginalPeaks() const noexcept       { return originalPeaks; }
    const float* getProcessedPeaks() const noexcept      { return processedPeaks; }
    /** True when the knob-mixed layer is drawn: the group is analysed and so is its selected track. */
    bool showsProcessedLayer() const;
    juce::Rectangle<int> getSelectionOverlayBounds() const { return selectionOverlay.getBounds(); }
    juce::Point<int> getPlayheadPosition() const         { return playhead.getPosition(); }
    juce::Button& getNormaliseButton() noexcept          { return normaliseButton; }
    juce::ScrollBar& getScrollBar() noexcept             { return scrollBar; }

private:
    /** True while a group with a length and a sample rate is shown. */
    bool hasView() const noexcept;
    /** The visible time range in seconds. */
    void visibleSeconds (double& s0, double& s1) const noexcept;
    void clearView();
    /** Takes the selected track's peaks, the length and the selection from the group, all under its
        lock; false (nothing taken) when it has no live, loaded selected track. */
    bool takeSelectedTrack (Group& newGroup);
    /** The edge of the selection nearer to x: selectionEnd or selectionStart. */
    juce::int64& nearerEdge (int x);
    /** Sets the selection to the whole group, in the viewer and in the group. */
    void selectWholeGroup();
    /** Hands the viewer's selection to the group and, when the playhead lies outside it, moves the
        play position to its start. */
    void commitSelection();
    void paintLayer (juce::Graphics&, const float* peaks, juce::Colour, double first, double last, float divisor);

    juce::WeakReference<Group> group;
    float originalPeaks[numPoints] = {};
    float processedPeaks[numPoints] = {};
    juce::int64 lengthInSamples = 0;
    /** The sample rate of the group as setData took it, with lengthInSamples. */
    double sampleRate = 0.0;
    juce::Colour processedColour, backgroundColour, originalColour;
    juce::int64 selectionStart = 0;
    juce::int64 selectionEnd = 0;
    int mouseDownX = 0;
    bool isDraggingSelection = false;
    bool normaliseEnabled = false;
    double normalisePeak = 1.0;
    double viewLength = 1.0;
    double viewStart = 0.0;

    TamberonTimeMarker playhead;
    juce::DrawableRectangle selectionOverlay;
    juce::AudioTransportSource& transport;
    juce::Slider& zoomSlider;
    juce::ScrollBar scrollBar { false };
    juce::ImageButton normaliseButton;
    juce::Image normaliseNormal, normaliseHover, normaliseActive;

    /** The tallest peak per pixel column of the layer being painted (-1: no point in the column). */
    std::vector<float> columnPeaks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonWaveViewer)
};
