#pragma once

#include "Analysis/TamberonFFT.h"
#include "Jobs/TamberonJob.h"
#include "Analysis/TamberonLargeArray.h"
#include "Analysis/TamberonThreadTeam.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <complex>
#include <utility>
#include <vector>

/** Turns the factorisation into ranked, scaled stems, one output track at a time.

    For each component k a soft mask W_i[:, k] H[k, n] / max(W_i H, eps) cuts the component out of the
    track's own spectrum; the masked frames are transformed back, scored against the track's loudest
    frames and overlap-added into the component's signal. The components are ranked (by score, or for
    the hi-hat track by similarity to the whole track with the components that follow the kick or the
    snare placed last), scaled by one gain so that together they carry the track's energy, and written
    to the track's ten stem buffers, best first. A clip guard scales a track whose stem 0 peaks above 1
    and records a failure when a stem then holds no finite sample.

    The analysis makes one object for all its output tracks (it keeps the kick and snare envelopes for
    a later hi-hat track), calls allocate() once and processTrack() for each output track in track
    order (kick and snare before the hi-hat). The work is shared over a thread team in blocks of a fixed
    number of frames, so the stems are bit-identical whatever the number of threads.
*/
class TamberonStemSynthesis
{
public:
    static constexpr float epsilon = 1.0e-24f;
    static constexpr float hiHatBleedThreshold = 0.7f;
    static constexpr int numStems = 10;

    /** What stays the same for every output track of one analysis. */
    struct Layout
    {
        int frameSize = 1024;              // N, a power of two
        int hopSize = 256;                 // N / 4
        juce::int64 numFrames = 0;         // frames per track source, tom prefix included
        juce::int64 prefixFrames = 0;      // frames of the tom prefix (the top-frame indices count after them)
        juce::int64 prefixLength = 0;      // samples of the tom prefix in front of each track's source
        juce::int64 lengthInSamples = 0;   // the group's length: samples per component signal and stem
        int numComponents = 10;            // K, at most numStems
        const float* window = nullptr;     // frameSize samples, the synthesis window
        const float* activations = nullptr;// H: K x numFrames, column-major
        bool groupHasKick = false;         // non-deleted kick / snare / hi-hat tracks in the group
        bool groupHasSnare = false;
        bool groupHasHiHat = false;

        /** Sources of prefixLength + lengthInSamples samples cut into frames of frameSize samples,
            hopSize apart, with numComponents components: numFrames and prefixFrames counted as the
            front end cuts them. The window, the activations and the drums are left unset. */
        static Layout forFrames (int frameSize, int hopSize, juce::int64 prefixLength, juce::int64 lengthInSamples,
                                 int numComponents);

        /** This layout with the synthesis window and the activations H. */
        Layout withFactors (const float* window, const float* activations) const;

        /** This layout with the drums the group holds. */
        Layout withDrums (bool hasKick, bool hasSnare, bool hasHiHat) const;
    };

    /** One output track. */
    struct Track
    {
        int drumType = 0;                                // DrumType value: kick 2, snare 4, hi-hat 128, ...
        const float* original = nullptr;                 // lengthInSamples samples (zero-padded)
        const std::complex<float>* spectrum = nullptr;   // numFrames x (N/2 + 1) bins of the track's source
        const float* basis = nullptr;                    // W_i: N/2 + 1 rows x K columns (the track's rows of binBasis)
        int basisStride = 0;                             // its leading dimension (N/2 + 1 times the number of tracks)
        const float* topFrames = nullptr;                // numTopFrames x N: the original's windowed top frames
        const int* topFrameIndices = nullptr;            // numTopFrames frame indices, counted after the prefix
        int numTopFrames = 0;
    };

    /** numThreads counts the calling thread; 0 or less means one per processor core. */
    explicit TamberonStemSynthesis (const Layout& layout, int numThreads = 0);
    ~TamberonStemSynthesis();

    /** Allocates the component signals (K x lengthInSamples) and, when the group has a hi-hat, the kick
        and snare envelopes. Returns false, holding nothing, when memory is short. */
    bool allocate();

    /** The bytes that allocate() takes (per-thread scratch included). */
    std::size_t getRequiredBytes() const;

    /** Computes, ranks, scales and clip-guards the stems of one output track into stems[0 .. 9]
        (lengthInSamples samples each). context.shouldExit is polled on the calling thread between
        blocks of frames; returns false when it answered true (the stems are then incomplete).
        context.progress receives the fraction (0 to 1) of the component synthesis done. */
    bool processTrack (const Track& track, float* const* stems, const TamberonJobContext& context);

    /** True once the clip guard of any track found a stem that is not a number or without a finite sample. */
    bool hasFailed() const noexcept                 { return failed; }

    /** The last track's results: the component signals (unscaled), scores and gain, and which
        component went to each stem. */
    const float* getComponentSignal (int k) const noexcept;
    float getScore (int k) const noexcept           { return scores[(size_t) k]; }
    float getGain() const noexcept                  { return gain; }
    int getStemComponent (int stem) const noexcept  { return stemComponents[(size_t) stem]; }

    /** The envelopes kept for the hi-hat test (null until made). */
    const float* getKickEnvelope() const noexcept   { return hasKickEnvelope ? kickEnvelope.data() : nullptr; }
    const float* getSnareEnvelope() const noexcept  { return hasSnareEnvelope ? snareEnvelope.data() : nullptr; }

    //==============================================================================
    // The steps, on plain arrays.

    /** The cosine of the angle between two vectors: the dot product (single precision) over the
        product of the norms; a sum of squares that is not positive (or not a number) counts as eps,
        and so does a norm of 0. */
    static float cosSimilarity (const float* a, const float* b, juce::int64 count);

    /** The rectified, smoothed envelope: |y| with y[t] = sum over m = 0..4 of tap[m] x[t - m] (x at
        negative times 0), taps 0.035713, 0.24107, 0.44643, 0.24107, 0.035713. */
    static void doEnvelope (const float* signal, float* envelope, juce::int64 count);

    /** The sum of squares, accumulated in double precision. */
    static double sumOfSquares (const float* x, juce::int64 count);

    /** The component indices sorted by value, largest first; equal values keep the lower index first. */
    static void sortDescending (const float* values, int count, int* order);

    /** The gain that gives the components the original's energy: sqrt (originalEnergy / componentEnergy);
        0 when the components carry no energy. */
    static float energyGain (double originalEnergy, double componentEnergy);

    /** The hi-hat track's stem order. whole[k] is component k's similarity to the whole track, kick[k]
        and snare[k] its envelope's similarity to the kick's and snare's envelope (all 0 when the group
        has none). Each of kick and snare is divided by its largest value; a component with a quotient
        of at least threshold is bleed. Bleed components take the last stems in increasing component
        order (the first in stem count - 1), the others the first stems in descending whole similarity.
        A kick or snare whose similarities are all 0 marks nothing as bleed. */
    static void hiHatStemOrder (const float* whole, const float* kick, const float* snare, int count,
                                float threshold, int* stemComponents, bool* isBleed = nullptr);

    /** The clip guard: when the largest sample value (not magnitude) of stems[0] exceeds 1, every stem
        is scaled by 0.9999 / peak. Returns false when stems[0] holds a sample that is not a number or an
        infinite largest value (nothing is scaled then), or when a stem so scaled holds no finite sample. */
    static bool clipGuard (float* const* stems, int numStemsToScale, juce::int64 length);

private:
    /** (frame index, rank) of the top frames. */
    using TopFrameList = std::vector<std::pair<juce::int64, int>>;

    // The component synthesis, block by block.
    void synthesiseComponents (const Track& track, const TamberonJobContext& context);
    TopFrameList topFramesInFrameOrder (const Track& track) const;
    void synthesiseBlock (const Track& track, const TopFrameList& topByFrame, int block, int worker);
    void computeModel (const Track& track, juce::int64 first, int count, float* model) const;
    std::pair<int, int> framesToTransform (juce::int64 first, int count, TopFrameList::const_iterator topBegin,
                                           TopFrameList::const_iterator topEnd) const;
    void maskComponent (const Track& track, int k, juce::int64 first, int count, const float* model,
                        std::complex<float>* masked) const;
    void scoreTopFrames (const Track& track, int k, juce::int64 first, const float* frames,
                         TopFrameList::const_iterator topBegin, TopFrameList::const_iterator topEnd);
    void overlapAdd (int k, juce::int64 first, int count, const float* frames);
    void scoreComponents (int numTop);

    // From the components to the stems.
    float componentGain (const Track& track);
    std::vector<int> stemOrder (const Track& track);
    void hiHatSimilarities (const Track& track, float* whole, float* kick, float* snare);
    void writeStems (float* const* stems, const int* order);
    bool guardAgainstClipping (float* const* stems);
    void keepEnvelope (const Track& track, const float* stem0);

    Layout layout;
    int numBins = 0;
    int blockFrames = 0;
    TamberonFFT fft;
    TamberonThreadTeam team;

    TamberonLargeArray componentSignals;   // K x lengthInSamples
    TamberonLargeArray kickEnvelope, snareEnvelope;
    bool hasKickEnvelope = false, hasSnareEnvelope = false;

    std::vector<float> modelBlocks;                  // per worker: numBins x blockFrames, W_i H
    std::vector<std::complex<float>> maskedBins;     // per worker: numBins x blockFrames, masked spectra
    std::vector<float> frameBuffers;                 // per worker: frameSize x blockFrames, their frames
    std::vector<float> similarities;                 // K x numTopFrames

    std::vector<float> scores;
    std::vector<int> stemComponents;
    float gain = 0.0f;
    std::atomic<bool> cancelled { false };
    bool failed = false;
};
