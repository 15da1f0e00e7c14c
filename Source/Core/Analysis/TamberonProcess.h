#pragma once

#include "Model/Group.h"
#include "Analysis/TamberonAnalysisParameters.h"
#include "Jobs/TamberonJob.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"
#include "Analysis/TamberonStemSynthesis.h"
#include "Model/Track.h"
#include "Storage/TamberonScratchFolder.h"
#include "Analysis/nmf.h"

#include <juce_core/juce_core.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

/** Analyses one group: reads every track back from the group's backing file, builds the mel power
    spectrograms of all tracks, factorises them, turns the factors into ranked stems for every
    close-microphone track, writes all tracks into a new group file and switches the group to it.

    The group must have been sorted by drum type (Group::sortTracks) so that the close-microphone
    tracks come first and the kick and snare come before the hi-hat. A failed or cancelled run undoes
    that sort, restores the processed flags and overviews, deletes its partly written output and leaves
    the group on its old file.

    This is the plain job; TamberonProcessWindow runs it behind a progress window. */
class TamberonProcess : public TamberonJob
{
public:
    explicit TamberonProcess (juce::WeakReference<Group> group, int numThreads = 0);
    ~TamberonProcess() override;

    void run (const TamberonJobContext& context) override;

    /** True when the analysis failed for a reason other than cancellation: an unsupported rate, a
        resource that did not load, memory that could not be had, a file that could not be read or
        written, a track holding samples that are not numbers, or stems that are not numbers (or silent
        where their track is not). Nothing of a failed run is written. */
    bool hasFailed() const noexcept          { return failed; }
    /** True when the last run ended because cancellation was requested. */
    bool wasCancelled() const noexcept       { return cancelled; }
    /** Why the run failed, for diagnostics. */
    const juce::String& getFailureReason() const noexcept { return failureReason; }

    /** Seconds spent in each stage of the last run (for the benchmark). */
    struct StageTimes
    {
        double resources = 0, pass1 = 0, factorisation = 0, pass2 = 0, writing = 0;
        int iterations = 0;
    };
    const StageTimes& getStageTimes() const noexcept { return stageTimes; }

    /** Why a processed track's stems 0 to 5 (over its own length) must not be written: "gave samples
        that are not numbers" when a stem holds one (or an infinite sample, or one far beyond full
        scale), "gave silence where the track is not silent" when stems 0 to 4 are silent and the
        original is not. Empty when they may be written. */
    static juce::String checkStems (const Track& track);

    /** The bytes of the arrays that one analysis of the group needs alive at its peak (0 for a rate
        that is not supported). */
    static juce::uint64 getRequiredBytes (Group& group);

    //==============================================================================
    // Constants of the analysis.
    const float hiHatBleedThreshold = TamberonStemSynthesis::hiHatBleedThreshold;
    const int numMelBands = TamberonAnalysisParameters::numMelBands;
    const float epsilon = 1.0e-24f;
    const float smoothness = 50.0f;
    const int numComponents = TamberonAnalysisParameters::numComponents;
    const int numIterations = 75;

protected:
    /** Called with each analysed track once its stems 0 to 5 are complete, before they are checked
        (checkStems) and written. Nothing here; a subclass may look at them (a test may spoil them). */
    virtual void stemsMade (Track&) {}

private:
    // The run's stages, in order.
    bool process (const TamberonJobContext& context);
    bool loadResources (Group& group, const TamberonJobContext& context);
    bool measureTracks (juce::WeakReference<Track> first, const TamberonJobContext& context);
    bool factorise (const TamberonJobContext& context);
    bool prepareSynthesis (Group& group, const TamberonJobContext& context);
    bool synthesiseOutputTracks (juce::WeakReference<Track>& current, const TamberonJobContext& context);
    bool synthesiseTrack (int outputTrack, Track& track, const TamberonJobContext& context);

    int* topFrameIndicesOf (int outputTrack);
    /** The progress of the current track's writing or synthesis, f from 0 to 1. */
    std::function<void (double)> currentTrackProgress (const TamberonJobContext& context) const;
    static TamberonStemSynthesis::Layout synthesisLayout (const TamberonAnalysisParameters& p);

    juce::WeakReference<Track> allocateProcessResources();
    juce::WeakReference<Track> getNextChannel();
    juce::WeakReference<Track> flushAndGetNextChannel (const TamberonJobContext& context);
    static void makeResidual (Track& track, juce::int64 length, const std::function<void (double)>& progress);
    void writeToOutput (Group& group, Track& track, const std::function<void (double)>& progress);
    /** True while the output file's name still leads to the file this run made; otherwise fails the run. */
    bool outputIsOurs();
    bool flushAndReleaseProcessResources();
    void releaseProcessResources();
    juce::WeakReference<Track> prepareTrack (int index);
    bool isOutputType (DrumType type) const noexcept { return isAnalysedDrumType (type); }
    const float* trackSource (Track& track, bool writeTemplates);
    void fail (const juce::String& reason);
    /** The reason for an output file the group could not write, with the system's error. */
    juce::String cannotWrite (const Group& group) const;
    void undo();

    struct SavedOverviews
    {
        juce::WeakReference<Track> track;
        std::vector<float> points;   // original, stems 0 to 5, mixed
        float originalPeak = 0, mixedPeak = 0;
    };
    void saveOverviews (Track& track);

    /** What a failed run puts back on every track: the processed flag, the block's offsets and the
        stamp of the analysis that wrote it. */
    struct SavedTrackState
    {
        juce::WeakReference<Track> track;
        bool processed = false;
        juce::int64 dataOffset = 0, waveformOffset = 0;
        juce::int32 analysisStamp = 0;
        juce::int32 analysedDrumType = 0;
    };
    static std::vector<SavedTrackState> saveTrackStates (Group& group);
    static void restoreTrackStates (const std::vector<SavedTrackState>& states);

    juce::WeakReference<Group> group;
    int currentTrack = -1;
    /** The stamp of this run (never 0), written into the record of every track it writes. */
    juce::int32 stamp = 0;
    bool failed = false;
    bool stopped = false;    // a failure that ends the run (all but the clip guard's)
    bool cancelled = false;
    juce::String failureReason;
    int numThreads;

    TamberonAnalysisParameters params;
    std::unique_ptr<TamberonAnalysisFrontEnd> frontEnd;
    std::unique_ptr<TamberonNmf> factoriser;
    std::unique_ptr<TamberonStemSynthesis> synthesis;
    std::vector<float> binBasis;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> topFrames;
    std::vector<int> topFrameCounts;

    juce::String outputFile;
    /** The output file as it was made, to tell it from anything put in its place. */
    TamberonScratchFolder::NewFile output;
    juce::String previousFilename, previousOrigin;
    bool previousNameIsRandom = false;
    bool previousGroupProcessed = false;
    bool switched = false;
    std::vector<SavedOverviews> savedOverviews;
    StageTimes stageTimes;

    JUCE_DECLARE_NON_COPYABLE (TamberonProcess)
};
