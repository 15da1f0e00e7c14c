/*
 * Turns a signal into windowed, overlapping frames, forward-transforms them, reduces the bins to
 * magnitudes and projects them onto 80 mel bands as power, and goes back through the inverse
 * transform and overlap-add. melPowerSpectrogram chains these steps. signal2frames writes every
 * frame first. Blocks of at most framesPerBlock frames then pass through the one TamberonFFT,
 * magnitude and melProject into the shared blockSpectrum and blockMagnitudes buffers. Each block's
 * mel columns are squared in place in V. topFrames, linterpolate, basisToBins and writeTomPrefix
 * work only on caller-owned buffers whose sizes the caller must get right.
 */
#include "Analysis/TamberonAnalysisFrontEnd.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numeric>

TamberonAnalysisFrontEnd::TamberonAnalysisFrontEnd (int frameSizeToUse, int hopSizeToUse)
    : frameSize (frameSizeToUse),
      hopSize (hopSizeToUse),
      framesPerBlock (std::max (1, binsPerBlock / (frameSizeToUse / 2 + 1))),
      fft (frameSizeToUse),
      blockSpectrum ((std::size_t) framesPerBlock * (std::size_t) (frameSizeToUse / 2 + 1)),
      blockMagnitudes (blockSpectrum.size())
{
    // Framing and overlap-add step by whole hops, so hopSize must divide frameSize; the check only
    // fires in debug builds.
    jassert (hopSize > 0 && frameSize % hopSize == 0);
}

juce::int64 TamberonAnalysisFrontEnd::getNumFrames (juce::int64 count, int frameSizeToUse, int hopSizeToUse) noexcept
{
    // Integer division drops a partial last hop, and the extra 2 * (frameSize / hopSize) + 1
    // frames cover the leading frame of zeros and the tail. Example: 44100 samples, frame 1024,
    // hop 256 gives 172 + 8 + 1 = 181 frames.
    return count / hopSizeToUse + (juce::int64) (frameSizeToUse / hopSizeToUse) * 2 + 1;
}

//==============================================================================
void TamberonAnalysisFrontEnd::signal2frames (const float* signal, float* frames, juce::int64 count,
                                              int frameSizeToUse, int hopSizeToUse, const float* window)
{
    // Frame n is the zero-padded signal (one frame of zeros in front) from n * hop, times the window.
    const auto numFrames = getNumFrames (count, frameSizeToUse, hopSizeToUse);
    const auto n = (std::size_t) frameSizeToUse;

    for (juce::int64 f = 0; f < numFrames; ++f)
    {
        float* frame = frames + (std::size_t) f * n;
        const juce::int64 start = f * hopSizeToUse - frameSizeToUse;   // signal index of the frame's first sample

        for (int s = 0; s < frameSizeToUse; ++s)
        {
            const juce::int64 i = start + s;
            // Indices before 0 or from count on are the padding zeros. With the numbers above,
            // frame 0 starts at -1024 and is all zeros, and frame 180 starts at 45056, past the
            // end.
            frame[s] = (i >= 0 && i < count) ? signal[i] * window[s] : 0.0f;
        }
    }
}

void TamberonAnalysisFrontEnd::frames2spec (const float* frames, std::complex<float>* spectrum,
                                            juce::int64 numFrames, int frameSizeToUse) const
{
    jassert (frameSizeToUse == frameSize);

    // A mismatched size only asserts in debug builds; otherwise the call then leaves spectrum
    // untouched, as it also does for zero or negative numFrames.
    if (frameSizeToUse == frameSize && numFrames > 0)
        fft.forwardFrames (frames, spectrum, (std::size_t) numFrames);
}

void TamberonAnalysisFrontEnd::spec2frames (const std::complex<float>* spectrum, float* frames,
                                            juce::int64 numFrames, int frameSizeToUse) const
{
    jassert (frameSizeToUse == frameSize);

    // Same guard as frames2spec: a mismatched size or no frames leaves frames untouched.
    if (frameSizeToUse == frameSize && numFrames > 0)
        fft.inverseFrames (spectrum, frames, (std::size_t) numFrames);
}

void TamberonAnalysisFrontEnd::frames2signal (float* frames, float* signal, juce::int64 numFrames,
                                              int frameSizeToUse, int hopSizeToUse, juce::int64 count,
                                              const float* window)
{
    const auto n = (std::size_t) frameSizeToUse;

    // The signal is cleared first because every frame is added into it, never assigned.
    std::fill (signal, signal + count, 0.0f);

    // Frame n is added at n * hop of the padded signal, whose first frame of zeros is not returned.
    for (juce::int64 f = 0; f < numFrames; ++f)
    {
        float* frame = frames + (std::size_t) f * n;
        const juce::int64 start = f * hopSizeToUse - frameSizeToUse;

        // The window is applied to the caller's frames in place, so they no longer hold the
        // inverse transform's output afterwards.
        for (int s = 0; s < frameSizeToUse; ++s)
            frame[s] *= window[s];

        // first and last clip the frame to the part that lands inside 0..count - 1. For frame 0
        // (start -frameSize), first equals frameSize, so nothing is added; a frame running past
        // the end stops at count - start.
        const int first = (int) juce::jlimit<juce::int64> (0, frameSizeToUse, -start);
        const int last = (int) juce::jlimit<juce::int64> (0, frameSizeToUse, count - start);

        for (int s = first; s < last; ++s)
            signal[start + s] += frame[s];
    }
}

//==============================================================================
void TamberonAnalysisFrontEnd::magnitude (const std::complex<float>* spectrum, float* magnitudes, std::size_t count)
{
    // std::complex<float> is laid out as a real and imaginary float pair, so the spectrum can be
    // read as interleaved floats.
    const float* pairs = reinterpret_cast<const float*> (spectrum);

    for (std::size_t i = 0; i < count; ++i)
    {
        const float re = pairs[2 * i], im = pairs[2 * i + 1];
        magnitudes[i] = std::sqrt (re * re + im * im);
    }
}

void TamberonAnalysisFrontEnd::melProject (const float* melFilterBank, const float* magnitudes, float* mel,
                                           int numBins, int numFrames, int ldMel)
{
    if (numFrames <= 0)
        return;

    // Column-major product with beta 0, so mel is overwritten, not accumulated. ldMel lets the
    // columns be written with a stride into a taller matrix: melPowerSpectrogram passes 80 *
    // numTracks, so the 80 rows land at the track's offset in each column of V.
    cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans,
                 numMelBands, numFrames, numBins,
                 1.0f, melFilterBank, numMelBands,
                 magnitudes, numBins,
                 0.0f, mel, ldMel > 0 ? ldMel : numMelBands);
}

juce::int64 TamberonAnalysisFrontEnd::melPowerSpectrogram (const float* source, juce::int64 count, const float* window,
                                                           const float* melFilterBank, float* frames, float* melPower,
                                                           int trackIndex, int numTracks)
{
    jassert (trackIndex >= 0 && trackIndex < numTracks);

    const auto numFrames = getNumFrames (count, frameSize, hopSize);
    const auto bins = (std::size_t) getNumBins();
    // V has numMelBands * numTracks rows; with 3 tracks a column is 240 floats, and track 1's rows
    // are 80 to 159.
    const auto rowsOfV = (std::size_t) numMelBands * (std::size_t) numTracks;

    // All frames are written before any transform, so frames must hold numFrames * frameSize
    // floats.
    signal2frames (source, frames, count, frameSize, hopSize, window);

    // Block by block, so that only a bounded number of spectra is held at a time.
    for (juce::int64 first = 0; first < numFrames; first += framesPerBlock)
    {
        // The last block takes only the frames left; for example, 181 frames with 2044 per block
        // is a single block of 181.
        const int blockFrames = (int) std::min<juce::int64> (framesPerBlock, numFrames - first);

        fft.forwardFrames (frames + (std::size_t) first * (std::size_t) frameSize, blockSpectrum.data(),
                           (std::size_t) blockFrames);
        magnitude (blockSpectrum.data(), blockMagnitudes.data(), (std::size_t) blockFrames * bins);

        // Start of column first of V, offset by the track's first row; successive frames of the
        // block are rowsOfV floats apart.
        float* columns = melPower + (std::size_t) numMelBands * (std::size_t) trackIndex
                                  + (std::size_t) first * rowsOfV;
        melProject (melFilterBank, blockMagnitudes.data(), columns, (int) bins, blockFrames, (int) rowsOfV);

        for (int f = 0; f < blockFrames; ++f)
        {
            float* column = columns + (std::size_t) f * rowsOfV;

            for (int m = 0; m < numMelBands; ++m)
                column[m] *= column[m];
        }
    }

    return numFrames;
}

int TamberonAnalysisFrontEnd::topFrames (const float* frames, juce::int64 numFrames, int frameSizeToUse,
                                         juce::int64 prefixFrames, int numTopFrames,
                                         float* energies, int* order, int* topIndices)
{
    // Energies are indexed from 0 at the first frame after the prefix. With no frames past the
    // prefix, the sort and copy do nothing and 0 is returned.
    const auto available = std::max<juce::int64> (0, numFrames - prefixFrames);
    const auto n = (std::size_t) frameSizeToUse;

    for (juce::int64 i = 0; i < available; ++i)
    {
        const float* frame = frames + (std::size_t) (prefixFrames + i) * n;
        double sum = 0.0;

        for (std::size_t s = 0; s < n; ++s)
            sum += (double) frame[s] * (double) frame[s];

        const auto energy = (float) sum;
        // Replacing NaN keeps the comparison a strict weak ordering, which std::stable_sort
        // requires.
        energies[i] = std::isnan (energy) ? 0.0f : energy;
    }

    std::iota (order, order + available, 0);
    // A stable sort with a greater-than comparison puts larger energies first and keeps equal ones
    // in rising index order.
    std::stable_sort (order, order + available,
                      [energies] (int a, int b) { return energies[a] > energies[b]; });

    // A negative numTopFrames counts as 0.
    const int count = (int) std::min<juce::int64> (std::max (numTopFrames, 0), available);
    std::copy (order, order + count, topIndices);
    return count;
}

void TamberonAnalysisFrontEnd::linterpolate (float* destination, const float* bands, const float* positions, int, int count)
{
    constexpr float highest = (float) (numMelBands - 1);

    for (int i = 0; i < count; ++i)
    {
        float p = positions[i];

        if (! (p >= 0.0f))   // also catches a position that is not a number
            p = 0.0f;

        p = std::min (p, highest);

        // Clamping p to 0..79 and m to at most 78 keeps m + 1 within the bands; at p = 79, m is 78
        // and f is 1, which gives bands[79]. Example: p = 2.25 gives m = 2, f = 0.25 and 0.75 *
        // bands[2] + 0.25 * bands[3].
        const int m = std::min ((int) std::floor (p), numMelBands - 2);
        const float f = p - (float) m;
        destination[i] = bands[m] - f * bands[m] + bands[m + 1] * f;
    }
}

void TamberonAnalysisFrontEnd::basisToBins (const float* basis, float* binBasis, const float* positions,
                                            int numTracks, int numComponents, int numBins)
{
    const auto melRows = (std::size_t) numMelBands * (std::size_t) numTracks;
    const auto binRows = (std::size_t) numBins * (std::size_t) numTracks;

    // Column k of W holds the tracks' 80-row blocks one after another. The same positions map each
    // track's block to its numBins rows at the matching offset of column k of binBasis.
    for (int k = 0; k < numComponents; ++k)
        for (int j = 0; j < numTracks; ++j)
            linterpolate (binBasis + (std::size_t) k * binRows + (std::size_t) j * (std::size_t) numBins,
                          basis + (std::size_t) k * melRows + (std::size_t) j * numMelBands,
                          positions, 0, numBins);
}

void TamberonAnalysisFrontEnd::writeTomPrefix (float* destination, const float* tomTemplate, int templateLength, int repeats)
{
    // destination must hold repeats * templateLength floats; zero or negative repeats write
    // nothing.
    for (int r = 0; r < repeats; ++r)
        std::copy (tomTemplate, tomTemplate + templateLength, destination + (std::size_t) r * (std::size_t) templateLength);
}
