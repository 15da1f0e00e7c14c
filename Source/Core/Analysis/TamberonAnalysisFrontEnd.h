#pragma once

#include "Analysis/TamberonFFT.h"

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

/** The spectral front end of the analysis: a signal cut into windowed, overlapping frames, their
    spectra, the magnitudes projected onto the mel bands, the energies of the frames, and the way
    back (inverse transform and overlap-add).

    Layouts (all column-major 32-bit floats):
    - frames: frame n of frameSize samples in elements n * frameSize onwards;
    - spectrum: numBins = frameSize / 2 + 1 complex bins per frame, frame n's bins contiguous;
    - a track's mel power spectrogram sits in V, column n = frame n, rows 80 j to 80 j + 79 for
      the track at position j among the analysed tracks.

    Framing puts one frame of zeros in front of the signal: frame n covers the signal samples
    n * hopSize - frameSize to n * hopSize - 1 (frame 0 is all zeros, and the last frames run into
    zeros past the end). A signal of count samples gives getNumFrames (count) frames.

    The static operations keep no state and may run on any thread. The object holds the transform
    of one frame size (see TamberonFFT) and the block buffers of melPowerSpectrogram, which is
    therefore for one thread at a time. */
class TamberonAnalysisFrontEnd
{
public:
    static constexpr int numMelBands = 80;

    /** frameSize a power of two, hopSize a divisor of it (a quarter in the analysis). */
    TamberonAnalysisFrontEnd (int frameSize, int hopSize);

    int getFrameSize() const noexcept           { return frameSize; }
    int getHopSize() const noexcept             { return hopSize; }
    int getNumBins() const noexcept             { return frameSize / 2 + 1; }
    const TamberonFFT& getFFT() const noexcept  { return fft; }

    //==============================================================================
    /** Whole hops of count plus (frameSize / hopSize) * 2 + 1. */
    static juce::int64 getNumFrames (juce::int64 count, int frameSize, int hopSize) noexcept;

    /** Writes getNumFrames (count) windowed frames of the first count samples of signal. */
    static void signal2frames (const float* signal, float* frames, juce::int64 count,
                               int frameSize, int hopSize, const float* window);

    /** Forward transform of every frame (unscaled). frameSize must be this object's. */
    void frames2spec (const float* frames, std::complex<float>* spectrum, juce::int64 numFrames, int frameSize) const;

    /** Inverse transform of every frame, divided by 2 * frameSize. frameSize must be this object's. */
    void spec2frames (const std::complex<float>* spectrum, float* frames, juce::int64 numFrames, int frameSize) const;

    /** Windows the frames in place and overlap-adds them into count samples of signal (which is
        overwritten). With the same window, hop and count this undoes signal2frames when the
        window's squares, summed over the overlapping positions, are 2 (see spec2frames' scale). */
    static void frames2signal (float* frames, float* signal, juce::int64 numFrames, int frameSize,
                               int hopSize, juce::int64 count, const float* window);

    //==============================================================================
    /** |X| = sqrt (re^2 + im^2) of count bins. */
    static void magnitude (const std::complex<float>* spectrum, float* magnitudes, std::size_t count);

    /** mel (numMelBands x numFrames, leading dimension ldMel) = melFilterBank (numMelBands x numBins)
        times magnitudes (numBins x numFrames), single precision; ldMel = numMelBands when 0. */
    static void melProject (const float* melFilterBank, const float* magnitudes, float* mel,
                            int numBins, int numFrames, int ldMel = 0);

    /** Pass 1 for one track: frames the count samples of source into frames (getNumFrames (count)
        frames of this object's size), transforms them, projects the magnitudes onto the mel bands and
        squares them into V (melPower, rows numMelBands * numTracks) at rows 80 trackIndex onwards.
        Returns the number of frames written. */
    juce::int64 melPowerSpectrogram (const float* source, juce::int64 count, const float* window,
                                     const float* melFilterBank, float* frames, float* melPower,
                                     int trackIndex, int numTracks);

    /** The most energetic frames after the prefix: the energy of frame n (prefixFrames <= n < numFrames)
        is the sum of squares of its samples (accumulated in double precision; a value that is not a
        number counts as 0). The indices n - prefixFrames are sorted by energy, largest first, equal
        energies keeping the lower index first, and the first min (numTopFrames, numFrames - prefixFrames)
        go to topIndices. energies and order are scratch of numFrames - prefixFrames elements.
        Returns the number of indices written. */
    static int topFrames (const float* frames, juce::int64 numFrames, int frameSize, juce::int64 prefixFrames,
                          int numTopFrames, float* energies, int* order, int* topIndices);

    /** Band-to-bin interpolation of one column: for each i below count, with p = positions[i],
        m = floor (p) and f = p - m: destination[i] = bands[m] - f * bands[m] + bands[m + 1] * f.
        Positions outside 0..numMelBands - 1 (or not a number) are clamped into it. The fourth argument
        plays no part. */
    static void linterpolate (float* destination, const float* bands, const float* positions, int, int count);

    /** W (numMelBands * numTracks x numComponents) interpolated to binBasis (numBins * numTracks x
        numComponents): track j's bands of column k become its numBins rows of column k. */
    static void basisToBins (const float* basis, float* binBasis, const float* positions,
                             int numTracks, int numComponents, int numBins);

    /** repeats copies of a template of templateLength samples back to back from destination[0]. */
    static void writeTomPrefix (float* destination, const float* tomTemplate, int templateLength, int repeats);

private:
    /** Bins held per block of melPowerSpectrogram (about 12 MB of spectrum and magnitudes): large
        blocks keep the matrix products efficient, bounded ones keep the memory small. */
    static constexpr int binsPerBlock = 1 << 20;

    int frameSize, hopSize;
    int framesPerBlock;
    TamberonFFT fft;
    std::vector<std::complex<float>> blockSpectrum;
    std::vector<float> blockMagnitudes;
};
