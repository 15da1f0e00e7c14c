// tamberon-frontend-bench: times pass 1 of the analysis (framing, FFT, mel projection, top frames)
// on synthetic tracks, and the way back (inverse transform and overlap-add) of one track.
//
//   tamberon-frontend-bench [RATE SECONDS TRACKS]     (default 44100 180 8)
//
// Prints "key value" lines: pass1_seconds, inverse_seconds and the real-time factor of pass 1.
// Reads the generated data files of the build (run it from <build>/bin).
#include "Analysis/TamberonAnalysisParameters.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
}

int main (int argc, char** argv)
{
    // Only seconds and tracks are checked here; the rate is checked by the setup below.
    const double rate = argc > 1 ? std::atof (argv[1]) : 44100.0;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 180.0;
    const int tracks = argc > 3 ? std::atoi (argv[3]) : 8;

    if (seconds <= 0.0 || seconds > 3600.0 || tracks <= 0 || tracks > 64)
    {
        std::fprintf (stderr, "tamberon-frontend-bench: usage: [RATE SECONDS TRACKS]\n");
        return 1;
    }

    TamberonAnalysisParameters p;
    // 44100 Hz for 180 seconds gives 7938000 samples.
    const auto length = (juce::int64) (rate * seconds);

    // Setup runs in order (variables, memory, then the data files for the rate) and stops at the
    // first step that fails.
    if (! p.initVarsForSampleRate (rate, tracks, tracks, 0, length) || ! p.allocateResources()
        || ! p.loadResourcesForSampleRate (rate, TamberonJobContext::none()))
    {
        std::fprintf (stderr, "tamberon-frontend-bench: cannot set up the analysis at %g Hz\n", rate);
        return 1;
    }

    std::vector<float> signal ((size_t) length);
    // One noise signal with a fixed seed is analysed as every track, so runs compare.
    juce::Random random (1);
    for (auto& x : signal)
        x = random.nextFloat() - 0.5f;

    TamberonAnalysisFrontEnd frontEnd (p.frameSize, p.hopSize);
    auto start = std::chrono::steady_clock::now();

    for (int j = 0; j < tracks; ++j)
    {
        // The same signal is passed for each track with its index j, and track j's top frames go
        // to its own slice of numTopFrames entries.
        frontEnd.melPowerSpectrogram (signal.data(), length, p.window.data(), p.melFilterBank.data(),
                                      p.frames.data(), p.melPower.data(), j, tracks);
        TamberonAnalysisFrontEnd::topFrames (p.frames.data(), p.numFrames, p.frameSize, p.prefixFrames, p.numTopFrames,
                                             p.frameEnergies.data(), p.frameSortIndices.data(),
                                             p.topFrameIndices.data() + (size_t) j * (size_t) p.numTopFrames);
    }

    // Pass 1 time covers all tracks together.
    const double pass1 = secondsSince (start);

    std::vector<std::complex<float>> spectrum ((size_t) p.numFrames * (size_t) p.numBins);
    // The spectrum is made from the frames the last track left, outside the timing, so only the
    // way back is measured.
    frontEnd.frames2spec (p.frames.data(), spectrum.data(), p.numFrames, p.frameSize);
    start = std::chrono::steady_clock::now();
    frontEnd.spec2frames (spectrum.data(), p.frames.data(), p.numFrames, p.frameSize);
    // Overlap-add writes over the noise signal, which is no longer needed.
    TamberonAnalysisFrontEnd::frames2signal (p.frames.data(), signal.data(), p.numFrames, p.frameSize, p.hopSize,
                                             length, p.window.data());
    const double inverse = secondsSince (start);

    std::printf ("frames %lld\n", (long long) p.numFrames);
    std::printf ("pass1_seconds %.4f\n", pass1);
    // Audio seconds handled per second of work: 180 seconds of 8 tracks done in 2.0 seconds give
    // 720.0.
    std::printf ("pass1_realtime_factor %.1f\n", seconds * tracks / pass1);
    std::printf ("inverse_seconds %.4f\n", inverse);
    return 0;
}
