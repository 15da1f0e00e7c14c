#include "Analysis/TamberonStemSynthesis.h"

#include "Analysis/TamberonAnalysisFrontEnd.h"
#include "Analysis/TamberonBlas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>
#include <utility>

namespace
{
    constexpr int drumTypeKick = 2;
    constexpr int drumTypeSnare = 4;
    constexpr int drumTypeHiHat = 128;

    constexpr float envelopeTaps[5] = { 0.035713f, 0.24107f, 0.44643f, 0.24107f, 0.035713f };

    /* The envelope of signal at times start .. start + count - 1 (the signal being 0 before time 0).
       Each value is formed the same way wherever the range starts, so blocks give the whole. */
    void envelopeRange (const float* signal, float* envelope, juce::int64 start, juce::int64 count)
    {
        // The first four times miss terms from before time 0; from then on every term is there, and
        // 0 + x being x, the same sum in the same order gives the same bits.
        juce::int64 j = 0;

        for (; j < count && start + j < 4; ++j)
        {
            const juce::int64 t = start + j;
            float y = 0.0f;

            for (int m = 0; m < 5; ++m)
                if (t - m >= 0)
                    y += envelopeTaps[m] * signal[t - m];

            envelope[j] = std::abs (y);
        }

        const float* x = signal + start;

        for (; j < count; ++j)
        {
            const float y = envelopeTaps[0] * x[j] + envelopeTaps[1] * x[j - 1] + envelopeTaps[2] * x[j - 2]
                          + envelopeTaps[3] * x[j - 3] + envelopeTaps[4] * x[j - 4];
            envelope[j] = std::abs (y);
        }
    }

    /* d / (|a| |b|) from the dot product and the two sums of squares, with the floors at epsilon. */
    float cosineFromSums (double dot, double energyA, double energyB)
    {
        const double eps = (double) TamberonStemSynthesis::epsilon;
        auto norm = [eps] (double energy)
        {
            if (! (energy > 0.0))
                energy = eps;

            const double n = std::sqrt (energy);
            return n == 0.0 ? eps : n;
        };

        return (float) (dot / (norm (energyA) * norm (energyB)));
    }

    /* cblas_sdot takes an int count: longer vectors go in pieces, the pieces' results added in double. */
    double dotProduct (const float* a, const float* b, juce::int64 count)
    {
        constexpr juce::int64 piece = 1 << 30;
        double sum = 0.0;

        for (juce::int64 i = 0; i < count; i += piece)
            sum += cblas_sdot ((int) std::min (piece, count - i), a + i, 1, b + i, 1);

        return sum;
    }

    /* The largest value of x; not a number as soon as x holds one (a comparison would pass it over). */
    float largestValue (const float* x, juce::int64 count)
    {
        float peak = -std::numeric_limits<float>::infinity();

        for (juce::int64 i = 0; i < count; ++i)
        {
            if (std::isnan (x[i]))
                return x[i];

            if (x[i] > peak)
                peak = x[i];
        }

        return peak;
    }

    /* Scales x by factor; false when no sample is then finite. */
    bool scaleAndCheck (float* x, juce::int64 count, float factor)
    {
        bool anyFinite = false;

        for (juce::int64 i = 0; i < count; ++i)
        {
            x[i] *= factor;
            anyFinite = anyFinite || std::isfinite (x[i]);
        }

        return anyFinite;
    }

    float clipScale (float peak)
    {
        return (1.0f / peak) * 0.9999f;
    }
}

//==============================================================================
TamberonStemSynthesis::Layout TamberonStemSynthesis::Layout::forFrames (int frameSize, int hopSize, juce::int64 prefixLength,
                                                                      juce::int64 lengthInSamples, int numComponents)
{
    Layout l;
    l.frameSize = frameSize;
    l.hopSize = hopSize;
    l.numFrames = TamberonAnalysisFrontEnd::getNumFrames (prefixLength + lengthInSamples, frameSize, hopSize);
    l.prefixFrames = prefixLength / hopSize;
    l.prefixLength = prefixLength;
    l.lengthInSamples = lengthInSamples;
    l.numComponents = numComponents;
    return l;
}

TamberonStemSynthesis::Layout TamberonStemSynthesis::Layout::withFactors (const float* synthesisWindow,
                                                                        const float* activationsH) const
{
    auto l = *this;
    l.window = synthesisWindow;
    l.activations = activationsH;
    return l;
}

TamberonStemSynthesis::Layout TamberonStemSynthesis::Layout::withDrums (bool hasKick, bool hasSnare, bool hasHiHat) const
{
    auto l = *this;
    l.groupHasKick = hasKick;
    l.groupHasSnare = hasSnare;
    l.groupHasHiHat = hasHiHat;
    return l;
}

//==============================================================================
TamberonStemSynthesis::TamberonStemSynthesis (const Layout& layoutToUse, int numThreads)
    : layout (layoutToUse),
      numBins (layoutToUse.frameSize / 2 + 1),
      fft (layoutToUse.frameSize),
      team (numThreads),
      scores ((size_t) numStems, 0.0f),
      stemComponents ((size_t) numStems, 0)
{
    jassert (layout.numComponents > 0 && layout.numComponents <= numStems);
    jassert (layout.hopSize > 0 && layout.frameSize % layout.hopSize == 0);

    // A fixed number of frames per block, whatever the team: blocks two apart never write to the same
    // samples (a block spans frameSize / hopSize - 1 hops of overlap at most), so the blocks of one
    // parity can be overlap-added at the same time.
    blockFrames = std::max (32, 2 * layout.frameSize / std::max (layout.hopSize, 1));
}

TamberonStemSynthesis::~TamberonStemSynthesis() = default;

std::size_t TamberonStemSynthesis::getRequiredBytes() const
{
    const auto length = (std::size_t) std::max<juce::int64> (layout.lengthInSamples, 0);
    const auto workers = (std::size_t) team.size();
    std::size_t bytes = TamberonLargeArray::bytesFor ((std::size_t) layout.numComponents * length)
                      + workers * (std::size_t) blockFrames * (3 * (std::size_t) numBins + (std::size_t) layout.frameSize) * sizeof (float);

    if (layout.groupHasHiHat)
        bytes += (layout.groupHasKick ? TamberonLargeArray::bytesFor (length) : 0)
               + (layout.groupHasSnare ? TamberonLargeArray::bytesFor (length) : 0);

    return bytes;
}

bool TamberonStemSynthesis::allocate()
{
    const auto length = (std::size_t) std::max<juce::int64> (layout.lengthInSamples, 0);
    const auto workers = (std::size_t) team.size();

    const bool envelopes = layout.groupHasHiHat;
    bool ok = componentSignals.allocate ((std::size_t) layout.numComponents * length)
           && kickEnvelope.allocate (envelopes && layout.groupHasKick ? length : 0)
           && snareEnvelope.allocate (envelopes && layout.groupHasSnare ? length : 0);

    try
    {
        modelBlocks.assign (workers * (std::size_t) numBins * (std::size_t) blockFrames, 0.0f);
        maskedBins.assign (workers * (std::size_t) numBins * (std::size_t) blockFrames, {});
        frameBuffers.assign (workers * (std::size_t) layout.frameSize * (std::size_t) blockFrames, 0.0f);
    }
    catch (const std::exception&)
    {
        ok = false;
    }

    if (! ok)
    {
        for (auto* a : { &componentSignals, &kickEnvelope, &snareEnvelope })
            a->release();

        for (auto* v : { &modelBlocks, &frameBuffers })
            std::vector<float>().swap (*v);

        std::vector<std::complex<float>>().swap (maskedBins);
        return false;
    }

    hasKickEnvelope = hasSnareEnvelope = false;
    return true;
}

const float* TamberonStemSynthesis::getComponentSignal (int k) const noexcept
{
    return componentSignals.data() + (std::size_t) k * (std::size_t) layout.lengthInSamples;
}

//==============================================================================
float TamberonStemSynthesis::cosSimilarity (const float* a, const float* b, juce::int64 count)
{
    const double dot = (double) (float) dotProduct (a, b, count);
    return cosineFromSums (dot, sumOfSquares (a, count), sumOfSquares (b, count));
}

void TamberonStemSynthesis::doEnvelope (const float* signal, float* envelope, juce::int64 count)
{
    envelopeRange (signal, envelope, 0, count);
}

double TamberonStemSynthesis::sumOfSquares (const float* x, juce::int64 count)
{
    // Four running sums in double precision (element i goes to sum i mod 4), added at the end.
    double sums[4] = { 0.0, 0.0, 0.0, 0.0 };
    juce::int64 i = 0;

    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += (double) x[i + lane] * (double) x[i + lane];

    for (; i < count; ++i)
        sums[i % 4] += (double) x[i] * (double) x[i];

    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void TamberonStemSynthesis::sortDescending (const float* values, int count, int* order)
{
    std::iota (order, order + count, 0);

    // Values that are not numbers sort last.
    auto key = [values] (int i) { return std::isnan (values[i]) ? -std::numeric_limits<float>::infinity() : values[i]; };
    std::stable_sort (order, order + count, [&] (int a, int b) { return key (a) > key (b); });
}

float TamberonStemSynthesis::energyGain (double originalEnergy, double componentEnergy)
{
    if (! (componentEnergy > 0.0))
        return 0.0f;

    return std::sqrt ((float) (originalEnergy / componentEnergy));
}

void TamberonStemSynthesis::hiHatStemOrder (const float* whole, const float* kick, const float* snare, int count,
                                            float threshold, int* stemComponents, bool* isBleed)
{
    std::vector<int> byWhole ((size_t) count);
    sortDescending (whole, count, byWhole.data());

    // Each similarity over the largest of its kind; a kind whose similarities are all 0 (no such drum)
    // marks nothing, instead of dividing 0 by 0.
    auto largest = [count] (const float* values)
    {
        float peak = 0.0f;

        for (int i = 0; i < count; ++i)
            if (values[i] > peak)
                peak = values[i];

        return peak;
    };

    const float largestKick = largest (kick), largestSnare = largest (snare);
    std::vector<bool> bleed ((size_t) count, false);

    for (int l = 0; l < count; ++l)
        bleed[(size_t) l] = (largestKick > 0.0f && kick[l] / largestKick >= threshold)
                         || (largestSnare > 0.0f && snare[l] / largestSnare >= threshold);

    int slot = count - 1;

    for (int l = 0; l < count; ++l)
        if (bleed[(size_t) l])
            stemComponents[slot--] = l;

    int next = 0;

    for (int m = 0; m < count; ++m)
    {
        const int c = byWhole[(size_t) m];

        if (! bleed[(size_t) c])
            stemComponents[next++] = c;
    }

    if (isBleed != nullptr)
        for (int l = 0; l < count; ++l)
            isBleed[l] = bleed[(size_t) l];
}

bool TamberonStemSynthesis::clipGuard (float* const* stems, int numStemsToScale, juce::int64 length)
{
    const float peak = largestValue (stems[0], length);

    // A peak that is not a number, or infinite, is a failure: no scale makes such a stem usable.
    if (length > 0 && ! std::isfinite (peak))
        return false;

    if (! (peak > 1.0f))
        return true;

    const float factor = clipScale (peak);
    bool ok = true;

    for (int s = 0; s < numStemsToScale; ++s)
        ok = scaleAndCheck (stems[s], length, factor) && ok;

    return ok;
}

//==============================================================================
void TamberonStemSynthesis::synthesiseComponents (const Track& track, const TamberonJobContext& context)
{
    const int K = layout.numComponents;
    const int numTop = std::max (track.numTopFrames, 0);

    componentSignals.clear (team);
    similarities.assign ((size_t) K * (size_t) numTop, 0.0f);

    const auto topByFrame = topFramesInFrameOrder (track);
    const auto numBlocks = (int) ((layout.numFrames + blockFrames - 1) / blockFrames);
    const int totalTasks = numBlocks;
    std::atomic<int> tasksDone { 0 };
    std::mutex contextLock;

    // Whichever worker finishes a block asks the context, one at a time: the calling thread may run
    // few blocks or none while the helpers run the rest, and a cancellation must still be seen at
    // the next block.
    auto finishTask = [&]
    {
        const std::lock_guard<std::mutex> asking (contextLock);
        const int done = tasksDone.fetch_add (1) + 1;

        if (cancelled.load())
            return;

        if (context.threadShouldExit())
            cancelled.store (true);
        else
            context.setProgress ((double) done / (double) totalTasks);
    };

    auto runBlock = [&] (int block, int worker)
    {
        if (cancelled.load (std::memory_order_relaxed))
            return;

        synthesiseBlock (track, topByFrame, block, worker);
        finishTask();
    };

    // Even blocks, then odd blocks: blocks of one parity never overlap in the signals.
    for (int parity = 0; parity < 2 && ! cancelled.load(); ++parity)
        team.run ((numBlocks + 1 - parity) / 2, [&] (int task, int worker) { runBlock (2 * task + parity, worker); });

    scoreComponents (numTop);
}

/* The top frames as (frame index, rank) pairs sorted by frame index, to be scored when their block
   comes round; ranks whose frame lies outside the frames are left out. */
TamberonStemSynthesis::TopFrameList TamberonStemSynthesis::topFramesInFrameOrder (const Track& track) const
{
    TopFrameList topByFrame;

    for (int r = 0; r < std::max (track.numTopFrames, 0); ++r)
    {
        const juce::int64 frame = layout.prefixFrames + track.topFrameIndices[r];

        if (frame >= 0 && frame < layout.numFrames)
            topByFrame.emplace_back (frame, r);
    }

    std::sort (topByFrame.begin(), topByFrame.end());
    return topByFrame;
}

/* Every component's masked frames of one block: transformed back, scored where they are top frames
   and overlap-added into the component's signal. */
void TamberonStemSynthesis::synthesiseBlock (const Track& track, const TopFrameList& topByFrame, int block, int worker)
{
    const int K = layout.numComponents;
    const auto bins = (std::size_t) numBins;
    const juce::int64 first = (juce::int64) block * blockFrames;
    const int count = (int) std::min<juce::int64> (blockFrames, layout.numFrames - first);
    float* model = modelBlocks.data() + (std::size_t) worker * bins * (std::size_t) blockFrames;
    std::complex<float>* masked = maskedBins.data() + (std::size_t) worker * bins * (std::size_t) blockFrames;
    float* frames = frameBuffers.data() + (std::size_t) worker * (std::size_t) layout.frameSize * (std::size_t) blockFrames;

    computeModel (track, first, count, model);

    const auto topBegin = std::lower_bound (topByFrame.begin(), topByFrame.end(), std::make_pair (first, -1));
    const auto topEnd = std::lower_bound (topByFrame.begin(), topByFrame.end(), std::make_pair (first + count, -1));
    const auto [from, to] = framesToTransform (first, count, topBegin, topEnd);

    for (int k = 0; k < K && from < to; ++k)
    {
        maskComponent (track, k, first + from, to - from, model + (std::size_t) from * bins, masked);
        fft.inverseFrames (masked, frames, (std::size_t) (to - from));
        scoreTopFrames (track, k, first + from, frames, topBegin, topEnd);
        overlapAdd (k, first + from, to - from, frames);
    }
}

/* L = W_i H for count frames from frame first, floored at epsilon. */
void TamberonStemSynthesis::computeModel (const Track& track, juce::int64 first, int count, float* model) const
{
    const int K = layout.numComponents;

    cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, numBins, count, K,
                 1.0f, track.basis, track.basisStride, layout.activations + (std::size_t) first * (std::size_t) K, K,
                 0.0f, model, numBins);

    for (std::size_t i = 0; i < (std::size_t) numBins * (std::size_t) count; ++i)
        model[i] = model[i] < epsilon ? epsilon : model[i];
}

/* The block's frames [from, to) that need transforming: frame n covers the component's samples
   n hop - N - prefixLength onwards, and frames at either end that lie wholly in the prefix or past
   the end are left out unless they are top frames. */
std::pair<int, int> TamberonStemSynthesis::framesToTransform (juce::int64 first, int count, TopFrameList::const_iterator topBegin,
                                                              TopFrameList::const_iterator topEnd) const
{
    const juce::int64 N = layout.frameSize;
    auto overlapsSignal = [&] (juce::int64 n)
    {
        const juce::int64 s0 = n * layout.hopSize - N - layout.prefixLength;
        return s0 + N > 0 && s0 < layout.lengthInSamples;
    };

    int from = 0, to = count;

    while (from < to && ! overlapsSignal (first + from) && (topBegin == topEnd || topBegin->first > first + from))
        ++from;

    while (to > from && ! overlapsSignal (first + to - 1) && (topBegin == topEnd || std::prev (topEnd)->first < first + to - 1))
        --to;

    return { from, to };
}

/* The mask W_i[:, k] H[k, n] / L applied to the track's spectrum, for count frames from frame first
   (model holds L of those frames). */
void TamberonStemSynthesis::maskComponent (const Track& track, int k, juce::int64 first, int count, const float* model,
                                           std::complex<float>* masked) const
{
    const int K = layout.numComponents;
    const auto bins = (std::size_t) numBins;
    const float* w = track.basis + (std::size_t) k * (std::size_t) track.basisStride;

    for (int j = 0; j < count; ++j)
    {
        const juce::int64 n = first + j;
        const float h = layout.activations[(std::size_t) k + (std::size_t) K * (std::size_t) n];
        const std::complex<float>* spectrum = track.spectrum + (std::size_t) n * bins;
        const float* l = model + (std::size_t) j * bins;
        std::complex<float>* out = masked + (std::size_t) j * bins;

        for (std::size_t b = 0; b < bins; ++b)
        {
            const float numerator = w[b] * h;
            out[b] = spectrum[b] * (numerator / l[b]);
        }
    }
}

/* Component k's similarity to each top frame among its frames (which start at frame first). */
void TamberonStemSynthesis::scoreTopFrames (const Track& track, int k, juce::int64 first, const float* frames,
                                            TopFrameList::const_iterator topBegin, TopFrameList::const_iterator topEnd)
{
    const auto N = (std::size_t) layout.frameSize;
    const auto numTop = (std::size_t) std::max (track.numTopFrames, 0);

    for (auto top = topBegin; top != topEnd; ++top)
        similarities[(std::size_t) k * numTop + (std::size_t) top->second]
            = cosSimilarity (track.topFrames + (std::size_t) top->second * N,
                             frames + (std::size_t) (top->first - first) * N, layout.frameSize);
}

/* Windowed overlap-add of count frames from frame first into component k's signal, in increasing order. */
void TamberonStemSynthesis::overlapAdd (int k, juce::int64 first, int count, const float* frames)
{
    const int N = layout.frameSize;
    const juce::int64 length = layout.lengthInSamples;
    float* signal = componentSignals.data() + (std::size_t) k * (std::size_t) length;

    for (int j = 0; j < count; ++j)
    {
        const float* frame = frames + (std::size_t) j * (std::size_t) N;
        const juce::int64 start = (first + j) * layout.hopSize - N - layout.prefixLength;
        const int i0 = (int) juce::jlimit<juce::int64> (0, N, -start);
        const int i1 = (int) juce::jlimit<juce::int64> (0, N, length - start);

        for (int i = i0; i < i1; ++i)
            signal[start + i] += frame[i] * layout.window[i];
    }
}

/* Scores: the mean similarity over the top frames. */
void TamberonStemSynthesis::scoreComponents (int numTop)
{
    for (int k = 0; k < layout.numComponents; ++k)
    {
        double sum = 0.0;

        for (int r = 0; r < numTop; ++r)
            sum += similarities[(std::size_t) k * (std::size_t) numTop + (std::size_t) r];

        scores[(size_t) k] = numTop > 0 ? (float) (sum / numTop) : 0.0f;
    }
}

void TamberonStemSynthesis::hiHatSimilarities (const Track& track, float* whole, float* kick, float* snare)
{
    const int K = layout.numComponents;
    const juce::int64 length = layout.lengthInSamples;
    const float* kickReference = (layout.groupHasKick && hasKickEnvelope) ? kickEnvelope.data() : nullptr;
    const float* snareReference = (layout.groupHasSnare && hasSnareEnvelope) ? snareEnvelope.data() : nullptr;
    const double kickEnergy = kickReference != nullptr ? sumOfSquares (kickReference, length) : 0.0;
    const double snareEnergy = snareReference != nullptr ? sumOfSquares (snareReference, length) : 0.0;

    std::fill (kick, kick + K, 0.0f);
    std::fill (snare, snare + K, 0.0f);

    team.run (K, [&] (int k, int worker)
    {
        const float* component = getComponentSignal (k);
        whole[k] = cosSimilarity (component, track.original, length);

        if (kickReference == nullptr && snareReference == nullptr)
            return;

        // The component's envelope, block by block through the worker's frame buffer.
        float* block = frameBuffers.data() + (std::size_t) worker * (std::size_t) layout.frameSize * (std::size_t) blockFrames;
        const juce::int64 blockLength = layout.frameSize;
        double energy = 0.0, kickDot = 0.0, snareDot = 0.0;

        for (juce::int64 start = 0; start < length; start += blockLength)
        {
            const juce::int64 count = std::min (blockLength, length - start);
            envelopeRange (component, block, start, count);
            energy += sumOfSquares (block, count);

            if (kickReference != nullptr)
                kickDot += cblas_sdot ((int) count, block, 1, kickReference + start, 1);

            if (snareReference != nullptr)
                snareDot += cblas_sdot ((int) count, block, 1, snareReference + start, 1);
        }

        if (kickReference != nullptr)
            kick[k] = cosineFromSums (kickDot, energy, kickEnergy);

        if (snareReference != nullptr)
            snare[k] = cosineFromSums (snareDot, energy, snareEnergy);
    });
}

void TamberonStemSynthesis::writeStems (float* const* stems, const int* order)
{
    const int K = layout.numComponents;
    const auto length = (std::size_t) layout.lengthInSamples;

    team.run (numStems, [&] (int s, int)
    {
        float* stem = stems[s];

        if (s >= K)
        {
            std::fill (stem, stem + length, 0.0f);
            return;
        }

        const float* component = getComponentSignal (order[s]);

        // The stem buffers are usually fresh memory: mapping it in huge pages is much quicker.
        TamberonLargeArray::adviseHugePages (stem, length * sizeof (float));

        for (std::size_t i = 0; i < length; ++i)
            stem[i] = gain * component[i];
    });
}

bool TamberonStemSynthesis::processTrack (const Track& track, float* const* stems, const TamberonJobContext& context)
{
    const TamberonSingleThreadedBlas singleThreadedBlas;

    cancelled.store (false);
    synthesiseComponents (track, context);

    if (cancelled.load())
        return false;

    gain = componentGain (track);

    const auto order = stemOrder (track);
    std::copy (order.begin(), order.end(), stemComponents.begin());
    writeStems (stems, order.data());

    if (! guardAgainstClipping (stems))
        failed = true;

    keepEnvelope (track, stems[0]);
    return true;
}

/* The gain that gives the components together the original's energy. */
float TamberonStemSynthesis::componentGain (const Track& track)
{
    const int K = layout.numComponents;
    const juce::int64 length = layout.lengthInSamples;

    std::vector<double> componentEnergies ((size_t) K, 0.0);
    team.run (K, [&] (int k, int) { componentEnergies[(size_t) k] = sumOfSquares (getComponentSignal (k), length); });
    const double componentEnergy = std::accumulate (componentEnergies.begin(), componentEnergies.end(), 0.0);
    return energyGain (sumOfSquares (track.original, length), componentEnergy);
}

/* The order of the components in the stems. */
std::vector<int> TamberonStemSynthesis::stemOrder (const Track& track)
{
    const int K = layout.numComponents;
    std::vector<int> order ((size_t) numStems, 0);

    if (track.drumType == drumTypeHiHat)
    {
        std::vector<float> whole ((size_t) K), kick ((size_t) K), snare ((size_t) K);
        hiHatSimilarities (track, whole.data(), kick.data(), snare.data());
        hiHatStemOrder (whole.data(), kick.data(), snare.data(), K, hiHatBleedThreshold, order.data());
    }
    else
    {
        sortDescending (scores.data(), K, order.data());
    }

    return order;
}

/* The clip guard, the stems scaled in parallel: stem 0's largest value above 1 scales every stem.
   False when a stem then holds no finite sample. */
bool TamberonStemSynthesis::guardAgainstClipping (float* const* stems)
{
    const juce::int64 length = layout.lengthInSamples;
    const float peak = largestValue (stems[0], length);

    // A peak that is not a number, or infinite, is a failure: no scale makes such a stem usable.
    if (length > 0 && ! std::isfinite (peak))
        return false;

    if (! (peak > 1.0f))
        return true;

    const float factor = clipScale (peak);
    std::atomic<bool> ok { true };

    team.run (numStems, [&] (int s, int)
    {
        if (! scaleAndCheck (stems[s], length, factor))
            ok.store (false);
    });

    return ok.load();
}

/* The first kick and the first snare leave their envelope for a later hi-hat track. */
void TamberonStemSynthesis::keepEnvelope (const Track& track, const float* stem0)
{
    const juce::int64 length = layout.lengthInSamples;

    if (! layout.groupHasHiHat)
        return;

    if (track.drumType == drumTypeKick && layout.groupHasKick && ! hasKickEnvelope && kickEnvelope.size() == (size_t) length)
    {
        doEnvelope (stem0, kickEnvelope.data(), length);
        hasKickEnvelope = true;
    }
    else if (track.drumType == drumTypeSnare && layout.groupHasSnare && ! hasSnareEnvelope && snareEnvelope.size() == (size_t) length)
    {
        doEnvelope (stem0, snareEnvelope.data(), length);
        hasSnareEnvelope = true;
    }
}
