// The real FFT, framing and overlap-add, mel projection, top frames and band-to-bin interpolation.
#include <gtest/gtest.h>

#include "Analysis/TamberonFFT.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    // Kept in double so the sine window and the reference DFT lose no accuracy in their angle
    // arithmetic.
    constexpr double pi = 3.14159265358979323846;

    // Fixed seeds make every run use the same signal, so a failure can be repeated; nextFloat's
    // [0, 1) range is mapped to [-1, 1).
    std::vector<float> randomSignal (std::size_t count, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> x (count);

        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;

        return x;
    }

    // Uses the half-sample offset, so no sample is exactly zero (n = 4 gives sin(pi/8),
    // sin(3pi/8), sin(5pi/8), sin(7pi/8)); sin² at i and at i + n/2 add up to sin² + cos² = 1, so
    // with a hop of n/4 the squares of the four overlapping positions add up to 2.
    std::vector<float> sineWindow (int n)
    {
        std::vector<float> w ((std::size_t) n);

        for (int i = 0; i < n; ++i)
            w[(std::size_t) i] = (float) std::sin (pi * (i + 0.5) / n);

        return w;
    }

    /** X[k] = sum x[n] e^(-2 pi i k n / N), in double precision. */
    std::vector<std::complex<double>> directDft (const std::vector<float>& x)
    {
        // Only bins 0 to n/2 are kept, because a real input's spectrum is Hermitian; n = 8 gives 5
        // bins, the same count the FFT reports.
        const auto n = x.size();
        std::vector<std::complex<double>> result (n / 2 + 1);

        for (std::size_t k = 0; k < result.size(); ++k)
        {
            std::complex<double> sum;

            for (std::size_t t = 0; t < n; ++t)
                sum += (double) x[t] * std::polar (1.0, -2.0 * pi * (double) ((k * t) % n) / (double) n);

            result[k] = sum;
        }

        return result;
    }
}

//==============================================================================
class FFTSizes : public ::testing::TestWithParam<int> {};

// Checks that the forward transform is unscaled, that getOrder is log2 of the size, and that the
// DC and Nyquist bins come out purely real.
TEST_P (FFTSizes, ForwardMatchesDirectDftUnscaledWithRealEndBins)
{
    const int n = GetParam();
    TamberonFFT fft (n);
    ASSERT_EQ (fft.getNumBins(), n / 2 + 1);
    EXPECT_EQ (1 << fft.getOrder(), n);

    const auto x = randomSignal ((std::size_t) n, 17);
    std::vector<std::complex<float>> spectrum ((std::size_t) fft.getNumBins());
    fft.forward (x.data(), spectrum.data());

    const auto expected = directDft (x);
    // Rounding error grows with the number of summed terms, so the tolerance scales with n: 8
    // gives 8e-5 and 4096 gives about 0.041.
    const double tolerance = 1e-5 * n;

    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_NEAR (spectrum[k].real(), expected[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR (spectrum[k].imag(), expected[k].imag(), tolerance) << "bin " << k;
    }

    // Exact equality: for a real input the imaginary parts of bin 0 and bin N/2 must be written as
    // zero, not merely come out small.
    EXPECT_EQ (spectrum.front().imag(), 0.0f);
    EXPECT_EQ (spectrum.back().imag(), 0.0f);
}

// Applying forward and then inverse gives x/2, which fits the 1/(2N) scaling the next test shows:
// N·x / (2N) = x/2.
TEST_P (FFTSizes, InverseOfForwardIsHalfTheInput)
{
    const int n = GetParam();
    TamberonFFT fft (n);
    const auto x = randomSignal ((std::size_t) n, 5);
    std::vector<std::complex<float>> spectrum ((std::size_t) fft.getNumBins());
    std::vector<float> y ((std::size_t) n);

    fft.forward (x.data(), spectrum.data());
    fft.inverse (spectrum.data(), y.data());

    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], 0.5f * x[i], 1e-5f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (AnalysisFrameSizes, FFTSizes, ::testing::Values (8, 1024, 2048, 4096));

// A single unit bin and its implied mirror give a cosine of amplitude 1/N; the junk in the
// imaginary parts of the end bins must not change the output, and the spectrum buffer must come
// back unmodified.
TEST (TamberonFFT, InverseSumsTheHermitianSpectrumOver2NAndIgnoresImaginaryEndBins)
{
    const int n = 1024;
    const int bin = 3;
    TamberonFFT fft (n);
    std::vector<std::complex<float>> spectrum ((std::size_t) fft.getNumBins());
    spectrum[(std::size_t) bin] = { 1.0f, 0.0f };
    spectrum.front() = { 0.0f, 123.0f };   // imaginary parts of bins 0 and N/2 play no part
    spectrum.back() = { 0.0f, -45.0f };
    std::vector<float> y ((std::size_t) n);

    fft.inverse (spectrum.data(), y.data());

    // (1 / 2N) (e^(i w t) + e^(-i w t)) = cos (w t) / N
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR (y[(std::size_t) t], std::cos (2.0 * pi * bin * t / n) / n, 1e-7) << "sample " << t;

    EXPECT_EQ (spectrum.front().imag(), 123.0f);   // the input is left untouched
}

// One const object transforms on six threads while each thread also builds its own plan; every
// result must match the single-threaded reference bit for bit.
TEST (TamberonFFT, PlansAndTransformsOnSeveralThreadsAtOnceGiveTheSameResults)
{
    const int n = 2048, numFrames = 64, numThreads = 6;
    const auto frames = randomSignal ((std::size_t) (n * numFrames), 13);
    const TamberonFFT shared (n);
    std::vector<std::complex<float>> expected ((std::size_t) (numFrames * shared.getNumBins()));
    // The reference is computed before any thread starts, so it cannot be disturbed by the
    // concurrent work.
    shared.forwardFrames (frames.data(), expected.data(), numFrames);

    // Both outer vectors are sized before the threads start and are never resized, so each thread
    // touches only its own element.
    std::vector<std::vector<std::complex<float>>> results ((std::size_t) numThreads);
    std::vector<std::vector<std::complex<float>>> ownPlanResults ((std::size_t) numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        // t is captured by value, so each thread keeps its own index; everything else is shared by
        // reference and only read, apart from the thread's own slots.
        threads.emplace_back ([&, t]
        {
            auto& fromShared = results[(std::size_t) t];
            fromShared.resize (expected.size());
            shared.forwardFrames (frames.data(), fromShared.data(), numFrames);

            const TamberonFFT own (n);   // plans made while the others transform
            auto& mine = ownPlanResults[(std::size_t) t];
            mine.resize (expected.size());
            own.forwardFrames (frames.data(), mine.data(), numFrames);
        });
    }

    // All threads are joined before any comparison, so the result vectors are complete.
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < numThreads; ++t)
    {
        // Vector equality compares exactly, so any difference in rounding between threads or plans
        // fails the test.
        EXPECT_EQ (results[(std::size_t) t], expected) << "thread " << t;
        EXPECT_EQ (ownPlanResults[(std::size_t) t], expected) << "thread " << t;
    }
}

TEST (TamberonFFT, RefusesSizesThatAreNotPowersOfTwo)
{
    EXPECT_FALSE (TamberonFFT::isValidSize (1000));
    // Zero counts as not a power of two, and constructing with an invalid size throws
    // std::invalid_argument rather than building a broken plan.
    EXPECT_FALSE (TamberonFFT::isValidSize (0));
    EXPECT_TRUE (TamberonFFT::isValidSize (4096));
    EXPECT_THROW (TamberonFFT (1000), std::invalid_argument);
}

//==============================================================================
TEST (AnalysisFrontEnd, FramesStartOneFrameBeforeTheSignal)
{
    // Frame f starts at sample f·hop − n, so frame 0 covers −1024..−1 and is all padding, and
    // frame 1 starts at −768, which puts sample 0 at index 768.
    const int n = 1024, hop = 256;
    const juce::int64 count = 5000;
    const auto window = sineWindow (n);
    auto x = randomSignal ((std::size_t) count, 3);
    // Shifting moves every sample into [1, 3), so any zero seen in the frames can only come from
    // padding.
    for (auto& v : x)
        v += 2.0f;   // no sample is zero

    const auto numFrames = TamberonAnalysisFrontEnd::getNumFrames (count, n, hop);
    // 5000 / 256 = 19 whole hops, plus 9, gives 28 frames.
    EXPECT_EQ (numFrames, count / hop + 9);

    // Prefilling with −1 shows any position that signal2frames leaves unwritten.
    std::vector<float> frames ((std::size_t) (numFrames * n), -1.0f);
    TamberonAnalysisFrontEnd::signal2frames (x.data(), frames.data(), count, n, hop, window.data());

    for (int s = 0; s < n; ++s)
        ASSERT_EQ (frames[(std::size_t) s], 0.0f) << "frame 0 is all zeros";

    const float* frame1 = frames.data() + n;
    // Index 767 of frame 1 is sample −1, which lies before the signal.
    EXPECT_EQ (frame1[767], 0.0f);
    // Exact equality holds because the front end must form the same single float product x·w.
    EXPECT_EQ (frame1[768], x[0] * window[768]);
    EXPECT_EQ (frame1[1023], x[255] * window[1023]);

    // Frame 4 starts at 4·256 − 1024 = 0, so its first entry is sample 0 under window[0].
    const float* frame4 = frames.data() + 4 * n;
    EXPECT_EQ (frame4[0], x[0] * window[0]);

    // The last sample is in frame (count - 1) / hop + 4, followed by zeros; the last frame is all zeros.
    const juce::int64 f = (count - 1) / hop + 4;
    // With count 5000, f = 4999 / 256 + 4 = 23 and start = 23·256 − 1024 = 4864, so the last
    // sample sits at index 135 and index 136 must be padding.
    const juce::int64 start = f * hop - n;
    const float* frameF = frames.data() + f * n;
    EXPECT_EQ (frameF[count - 1 - start], x[(std::size_t) count - 1] * window[(std::size_t) (count - 1 - start)]);
    EXPECT_EQ (frameF[count - start], 0.0f);

    // The last frame, 27, starts at 27·256 − 1024 = 5888, past the end of the signal.
    for (int s = 0; s < n; ++s)
        ASSERT_EQ (frames[(std::size_t) ((numFrames - 1) * n + s)], 0.0f);
}

struct Geometry { int frameSize, hopSize; juce::int64 count; };

class FrontEndRoundTrip : public ::testing::TestWithParam<Geometry> {};

// Frames the signal, transforms each frame, inverts it and overlap-adds it, and expects the input
// back to within 2e-6; sineWindow's squared window sums to 2 over the four frames that cover any
// sample.
TEST_P (FrontEndRoundTrip, FramesSpectrumAndBackReturnTheInput)
{
    const auto g = GetParam();
    const auto window = sineWindow (g.frameSize);
    const auto x = randomSignal ((std::size_t) g.count, 11);
    TamberonAnalysisFrontEnd frontEnd (g.frameSize, g.hopSize);

    const auto numFrames = TamberonAnalysisFrontEnd::getNumFrames (g.count, g.frameSize, g.hopSize);
    std::vector<float> frames ((std::size_t) (numFrames * g.frameSize));
    std::vector<std::complex<float>> spectrum ((std::size_t) numFrames * (std::size_t) frontEnd.getNumBins());
    // Prefilling with 99 makes any output sample that frames2signal skips fail the comparison.
    std::vector<float> y ((std::size_t) g.count, 99.0f);

    TamberonAnalysisFrontEnd::signal2frames (x.data(), frames.data(), g.count, g.frameSize, g.hopSize, window.data());
    frontEnd.frames2spec (frames.data(), spectrum.data(), numFrames, g.frameSize);
    // Clearing the frames shows that spec2frames rebuilds every frame from the spectrum instead of
    // leaving the analysis frames in place.
    std::fill (frames.begin(), frames.end(), 0.0f);
    frontEnd.spec2frames (spectrum.data(), frames.data(), numFrames, g.frameSize);
    TamberonAnalysisFrontEnd::frames2signal (frames.data(), y.data(), numFrames, g.frameSize, g.hopSize, g.count, window.data());

    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 2e-6f) << "sample " << i;
}

// Covers each frame size, counts that are not a multiple of the hop (20003, 30001) and a signal
// shorter than one frame (100 samples).
INSTANTIATE_TEST_SUITE_P (EveryFrameSize, FrontEndRoundTrip,
                          ::testing::Values (Geometry { 1024, 256, 20000 },
                                             Geometry { 1024, 256, 20003 },
                                             Geometry { 2048, 512, 30001 },
                                             Geometry { 4096, 1024, 50000 },
                                             Geometry { 1024, 256, 100 }));

//==============================================================================
TEST (AnalysisFrontEnd, MelProjectionOfASingleBinPicksThatBinsColumn)
{
    const int numBins = 513, bands = TamberonAnalysisFrontEnd::numMelBands;
    // The bank holds bands·numBins values with the band index fastest, so bin b's column is bank[m
    // + bands·b] for m = 0..bands−1.
    const auto bank = randomSignal ((std::size_t) (bands * numBins), 23);
    // Two frames of magnitudes are stored back to back, numBins each; a single non-zero bin must
    // project onto that bin's column scaled by its magnitude.
    std::vector<float> magnitudes ((std::size_t) numBins * 2, 0.0f);
    magnitudes[37] = 1.0f;                             // frame 0: bin 37
    magnitudes[(std::size_t) numBins + 500] = 2.0f;    // frame 1: twice bin 500
    std::vector<float> mel ((std::size_t) bands * 2);

    TamberonAnalysisFrontEnd::melProject (bank.data(), magnitudes.data(), mel.data(), numBins, 2);

    for (int m = 0; m < bands; ++m)
    {
        EXPECT_FLOAT_EQ (mel[(std::size_t) m], bank[(std::size_t) (m + bands * 37)]) << "band " << m;
        EXPECT_FLOAT_EQ (mel[(std::size_t) (bands + m)], 2.0f * bank[(std::size_t) (m + bands * 500)]) << "band " << m;
    }
}

TEST (AnalysisFrontEnd, MelPowerSpectrogramFillsTheTracksRowsOfV)
{
    const int n = 1024, hop = 256, numBins = n / 2 + 1, bands = TamberonAnalysisFrontEnd::numMelBands;
    const int numTracks = 3, track = 1;
    // 600000 / 256 = 2343 whole hops, plus 9, gives 2352 frames, which clears the assertion below.
    const juce::int64 count = 600000;   // more frames than one block of the front end (about 2000)
    const auto window = sineWindow (n);
    const auto x = randomSignal ((std::size_t) count, 29);
    std::vector<float> bank ((std::size_t) (bands * numBins));
    juce::Random random (31);
    // Bank entries lie in [0, 0.1), which keeps the squared sums in a range where the relative
    // tolerance is meaningful.
    for (auto& v : bank)
        v = random.nextFloat() / 10.0f;

    TamberonAnalysisFrontEnd frontEnd (n, hop);
    const auto numFrames = TamberonAnalysisFrontEnd::getNumFrames (count, n, hop);
    ASSERT_GT (numFrames, 2100);
    // V has bands·numTracks rows per frame, stored frame after frame; frame f's track t band m is
    // at f·rowsOfV + bands·t + m.
    const auto rowsOfV = (std::size_t) (bands * numTracks);
    std::vector<float> frames ((std::size_t) (numFrames * n));
    // The value −7 marks entries that belong to other tracks and must stay unwritten.
    std::vector<float> v (rowsOfV * (std::size_t) numFrames, -7.0f);

    EXPECT_EQ (frontEnd.melPowerSpectrogram (x.data(), count, window.data(), bank.data(), frames.data(), v.data(),
                                             track, numTracks),
               numFrames);

    // The same by the plain route: one frame's DFT magnitudes times the bank, squared.
    std::vector<float> frame ((std::size_t) n);
    std::vector<std::complex<float>> spectrum ((std::size_t) numBins);

    // Samples the first frames, a middle frame, a cluster at 2043 to 2045 past the first 2000 or
    // so, and the last frames.
    for (juce::int64 f : { (juce::int64) 0, (juce::int64) 5, (juce::int64) 300, (juce::int64) 2043,
                           (juce::int64) 2044, (juce::int64) 2045, numFrames - 5, numFrames - 1 })
    {
        for (int s = 0; s < n; ++s)
        {
            // Rebuilds the frame with the same start of f·hop − n and zero padding outside the
            // signal, independently of signal2frames.
            const juce::int64 i = f * hop - n + s;
            frame[(std::size_t) s] = (i >= 0 && i < count) ? x[(std::size_t) i] * window[(std::size_t) s] : 0.0f;
        }

        frontEnd.getFFT().forward (frame.data(), spectrum.data());

        for (int m = 0; m < bands; ++m)
        {
            double sum = 0.0;
            for (int b = 0; b < numBins; ++b)
                sum += (double) bank[(std::size_t) (m + bands * b)] * std::abs (spectrum[(std::size_t) b]);

            const float got = v[(std::size_t) f * rowsOfV + (std::size_t) (bands * track + m)];
            // The tolerance is relative, and the 1e-12 floor lets a band whose sum is zero still
            // pass.
            ASSERT_NEAR (got, sum * sum, 1e-4 * sum * sum + 1e-12) << "frame " << f << " band " << m;
        }
    }

    // Other tracks' rows are untouched.
    EXPECT_EQ (v[0], -7.0f);
    EXPECT_EQ (v[rowsOfV - 1], -7.0f);
    EXPECT_EQ (v[(std::size_t) (numFrames - 1) * rowsOfV + (std::size_t) (bands * 2)], -7.0f);
}

//==============================================================================
namespace
{
    /** Frames of 4 samples whose energies are the given values (one non-zero sample each). */
    std::vector<float> framesWithEnergies (const std::vector<float>& energies)
    {
        // Each frame has 4 samples with only index 2 set to the square root of the energy, so the
        // sum of squares is the energy again; for example 16 gives a sample of 4.
        std::vector<float> frames (energies.size() * 4, 0.0f);

        for (std::size_t i = 0; i < energies.size(); ++i)
            frames[i * 4 + 2] = std::sqrt (energies[i]);

        return frames;
    }
}

struct TopFrameCase
{
    const char* name;
    std::vector<float> energies;
    // prefixFrames leading frames are skipped, and the returned indices count from the first frame
    // after them; numTopFrames is the most that will be returned.
    int prefixFrames, numTopFrames;
    std::vector<int> expected;
};

class TopFrames : public ::testing::TestWithParam<TopFrameCase> {};

TEST_P (TopFrames, LargestFirstAfterThePrefix)
{
    const auto& c = GetParam();
    const auto frames = framesWithEnergies (c.energies);
    const auto numFrames = (juce::int64) c.energies.size();
    std::vector<float> energies (c.energies.size());
    std::vector<int> order (c.energies.size());
    // Filling with −1 lets the comparison after resizing catch entries written beyond the returned
    // count.
    std::vector<int> top ((std::size_t) c.numTopFrames, -1);

    // Receives the two scratch arrays for energies and sort order from the caller; the return
    // value is how many indices were written.
    const int written = TamberonAnalysisFrontEnd::topFrames (frames.data(), numFrames, 4, c.prefixFrames,
                                                             c.numTopFrames, energies.data(), order.data(), top.data());

    ASSERT_EQ (written, (int) c.expected.size());
    top.resize ((std::size_t) written);
    EXPECT_EQ (top, c.expected);
}

// Worked cases: with prefix 2, {100,100,1,9,4} leaves {1,9,4} at indices 0..2, so the top two are
// 1 (9) and 2 (4); with prefix 1, {1,2,3,4} leaves three frames, so 3 are written although 50 were
// asked for; NaN ranks as 0, giving 2, 0, 1.
INSTANTIATE_TEST_SUITE_P (
    Cases, TopFrames,
    ::testing::Values (
        TopFrameCase { "descending", { 1, 9, 4, 16, 0 }, 0, 3, { 3, 1, 2 } },
        TopFrameCase { "prefixIgnoredAndIndicesCountedAfterIt", { 100, 100, 1, 9, 4 }, 2, 2, { 1, 2 } },
        TopFrameCase { "equalEnergiesKeepTheLowerIndexFirst", { 4, 9, 4, 9, 4, 9 }, 0, 6, { 1, 3, 5, 0, 2, 4 } },
        TopFrameCase { "silentTrackKeepsFrameOrder", { 0, 0, 0, 0 }, 1, 3, { 0, 1, 2 } },
        TopFrameCase { "fewerFramesThanRequestedUsesThoseThereAre", { 1, 2, 3, 4 }, 1, 50, { 2, 1, 0 } },
        TopFrameCase { "notANumberCountsAsZero", { 1, std::numeric_limits<float>::quiet_NaN(), 2 }, 0, 3, { 2, 0, 1 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (AnalysisFrontEnd, LinterpolateBlendsNeighbouringBands)
{
    // Squares make the band values curve, so an interpolated result shows the blend weights and is
    // not simply the position.
    std::vector<float> bands (80);
    for (int m = 0; m < 80; ++m)
        bands[(std::size_t) m] = (float) (m * m);

    // The largest float below 79 has floor 78, so nearly all the weight falls on band 79.
    const float justBelowLast = std::nextafter (79.0f, 0.0f);
    const std::vector<float> positions { 0.0f, 0.5f, 2.25f, 40.0f, 78.5f, justBelowLast, -3.0f, 200.0f,
                                         std::numeric_limits<float>::quiet_NaN() };
    std::vector<float> out (positions.size());

    // Writes out[i] from positions[i] for i in the range starting at 0 with positions.size()
    // entries; each output blends bands floor(p) and floor(p) + 1 by the fractional part.
    TamberonAnalysisFrontEnd::linterpolate (out.data(), bands.data(), positions.data(), 0, (int) positions.size());

    EXPECT_FLOAT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[1], 0.5f);                       // 0 - 0.5 * 0 + 1 * 0.5
    EXPECT_FLOAT_EQ (out[2], 4.0f - 1.0f + 9.0f * 0.25f); // 5.25
    EXPECT_FLOAT_EQ (out[3], 1600.0f);
    EXPECT_FLOAT_EQ (out[4], 6084.0f - 3042.0f + 3120.5f);   // between bands 78 and 79: 6162.5
    EXPECT_NEAR (out[5], 6241.0f, 0.01f);                  // the last band
    EXPECT_FLOAT_EQ (out[6], 0.0f);                        // clamped to the first band
    EXPECT_FLOAT_EQ (out[7], 6241.0f);                     // clamped to the last band
    // NaN gives band 0's value, the same as a position clamped to the bottom.
    EXPECT_FLOAT_EQ (out[8], 0.0f);
}

TEST (AnalysisFrontEnd, BasisToBinsPutsEachTracksBandsInItsBinRows)
{
    const int numTracks = 2, numComponents = 3, numBins = 5, bands = 80;
    // The basis is 80 bands per track per column, laid out as k·160 + j·80 + m; setting each value
    // to its own index means linear interpolation at position p returns that offset plus p.
    std::vector<float> basis ((std::size_t) (bands * numTracks * numComponents));
    for (std::size_t i = 0; i < basis.size(); ++i)
        basis[i] = (float) i;

    const std::vector<float> positions { 0.0f, 1.5f, 10.0f, 60.25f, 78.0f };
    // Bin rows use the same order with numBins in place of 80: k·numBins·numTracks + j·numBins +
    // b; −1 shows any unwritten entry.
    std::vector<float> binBasis ((std::size_t) (numBins * numTracks * numComponents), -1.0f);

    TamberonAnalysisFrontEnd::basisToBins (basis.data(), binBasis.data(), positions.data(), numTracks, numComponents, numBins);

    for (int k = 0; k < numComponents; ++k)
        for (int j = 0; j < numTracks; ++j)
            for (int b = 0; b < numBins; ++b)
            {
                // Column k, track j's bands start at element k * 160 + j * 80 and rise by one per band.
                const float expected = (float) (k * bands * numTracks + j * bands) + positions[(std::size_t) b];
                // Worked value: column 1, track 1 at position 1.5 expects 1·160 + 1·80 + 1.5 =
                // 241.5.
                EXPECT_FLOAT_EQ (binBasis[(std::size_t) (k * numBins * numTracks + j * numBins + b)], expected)
                    << "component " << k << " track " << j << " bin " << b;
            }
}

TEST (AnalysisFrontEnd, TomPrefixHoldsBackToBackCopies)
{
    const std::vector<float> tom { 0.5f, -0.25f, 0.125f };
    // Four copies of three samples fill 12 entries; the 2 extra entries show that nothing is
    // written past the copies.
    std::vector<float> prefix (3 * 4 + 2, 0.0f);

    TamberonAnalysisFrontEnd::writeTomPrefix (prefix.data(), tom.data(), 3, 4);

    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ (prefix[i], tom[i % 3]);
    EXPECT_EQ (prefix[12], 0.0f);
}

TEST (AnalysisFrontEnd, ASilentTrackGivesAZeroBlockInV)
{
    const int n = 2048, hop = 512, bands = TamberonAnalysisFrontEnd::numMelBands;
    const juce::int64 count = 20000;
    const std::vector<float> silence ((std::size_t) count, 0.0f);
    const auto window = sineWindow (n);
    // A constant bank of 0.5 would turn any non-zero spectrum into non-zero bands, so all zeros
    // shows the silent input produced nothing.
    const std::vector<float> bank ((std::size_t) (bands * (n / 2 + 1)), 0.5f);
    TamberonAnalysisFrontEnd frontEnd (n, hop);

    const auto numFrames = TamberonAnalysisFrontEnd::getNumFrames (count, n, hop);
    // Frames and V are prefilled with 1, so every entry must be overwritten with zero; with a
    // single track V has bands rows per frame.
    std::vector<float> frames ((std::size_t) (numFrames * n), 1.0f);
    std::vector<float> v ((std::size_t) (bands * numFrames), 1.0f);
    frontEnd.melPowerSpectrogram (silence.data(), count, window.data(), bank.data(), frames.data(), v.data(), 0, 1);

    for (auto x : v)
        ASSERT_EQ (x, 0.0f);
}
