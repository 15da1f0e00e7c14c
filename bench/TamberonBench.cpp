// tamberon-bench: times the analysis and its parts.
//
//   tamberon-bench analyse OUT.tbg KEY=FILE ...   and   tamberon-bench quality [OPTIONS]
//       See BenchAnalyse.cpp and QualityBench.cpp.
//
//   tamberon-bench open FILE
//       Opens a group file as the application does; see BenchOpen.cpp.
//
//   tamberon-bench nmf [F N K ITERATIONS]
//       Times the factorisation alone on a synthetic non-negative V of F x N (default
//       640 31000 10 75: an 8-track, 3-minute group at 44.1 kHz) and prints "nmf_seconds <s>".
//
//   tamberon-bench stems [SECONDS]
//       Times the component synthesis, ranking and stems of one output track (and of a hi-hat
//       track) of SECONDS (default 180) of synthetic 44.1 kHz audio; prints "stems_seconds <s>"
//       and "hihat_stems_seconds <s>".
//
// Every subcommand prints "key value" lines and exits non-zero with a message on failure.
#include "BenchAnalyse.h"
#include "BenchOpen.h"
#include "Analysis/TamberonGaussian.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"
#include "Analysis/TamberonStemSynthesis.h"
#include "Analysis/nmf.h"

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using Arguments = std::vector<std::string>;

    // Writes the message to stderr behind the program's name and returns 1, so a subcommand can
    // end with `return fail (...)` and exit non-zero; usage() reports through it too.
    int fail (const std::string& message)
    {
        std::fprintf (stderr, "tamberon-bench: %s\n", message.c_str());
        return 1;
    }

    bool parsePositive (const std::string& text, int& value)
    {
        char* end = nullptr;
        // Base 10 only, so "010" reads as 10 and "0x10" stops at the x.
        const long parsed = std::strtol (text.c_str(), &end, 10);

        // Rejects empty text, trailing characters ("75x" leaves end at 'x'), zero, negatives and
        // anything above 100000000; on rejection value is left untouched, so the caller's default
        // survives.
        if (end == text.c_str() || *end != 0 || parsed <= 0 || parsed > 100000000L)
            return false;

        value = (int) parsed;
        return true;
    }

    // Returns the seconds elapsed on the steady clock since start, as a fraction, so a timing
    // cannot go backwards when the wall clock is reset.
    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    //==============================================================================
    /* A synthetic power spectrogram: a random non-negative product of K components, each
       frame's value scattered by a random factor, so that it has the structure the
       factorisation looks for without being an exact product. */
    std::vector<float> makeSyntheticSpectrogram (int F, int N, int K)
    {
        // Sizes are widened to size_t before any product, so f * n is computed without int
        // overflow even for the largest sizes parsePositive lets through.
        const auto f = (std::size_t) F, n = (std::size_t) N, k = (std::size_t) K;
        std::vector<float> W0 (f * k), H0 (k * n), V (f * n);
        TamberonGaussian gaussian (2);

        // W0 takes absolute Gaussians; H0 takes fourth powers, which are non-negative and skewed,
        // with most activations near zero and a few large ones.
        for (auto& x : W0)  x = std::abs ((float) gaussian.nextGaussian());
        for (auto& x : H0)  x = (float) std::pow (gaussian.nextGaussian(), 4.0);

        // V = W0 * H0 in column-major order: F x K times K x N, leading dimensions F, K and F;
        // beta 0 overwrites V rather than adding to it.
        cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, F, N, K,
                     1.0f, W0.data(), F, H0.data(), K, 0.0f, V.data(), F);

        // Each entry is scaled by 0.5 plus a uniform draw, so V is no longer an exact rank-K
        // product.
        for (auto& x : V)
            x *= (float) (0.5 + gaussian.nextUniform());

        return V;
    }

    int runNmf (const Arguments& args)
    {
        // Defaults in argument order F, N, K, ITERATIONS. Arguments are all or nothing: "nmf 100
        // 200 5" is refused, while "nmf 100 200 5 10" replaces all four.
        int sizes[4] = { 640, 31000, 10, 75 };

        if (! args.empty() && args.size() != 4)
            return fail ("usage: tamberon-bench nmf [F N K ITERATIONS]");

        for (size_t i = 0; i < args.size(); ++i)
            if (! parsePositive (args[i], sizes[i]))
                return fail ("not a positive number: " + args[i]);

        const int F = sizes[0], N = sizes[1], K = sizes[2], iterations = sizes[3];

        std::vector<float> V, W, H;

        // At the defaults V alone is 640 * 31000 floats, about 79 MB, so a refused allocation
        // becomes a message instead of an uncaught exception.
        try
        {
            V = makeSyntheticSpectrogram (F, N, K);
            W.resize ((size_t) F * (size_t) K);
            H.resize ((size_t) K * (size_t) N);
        }
        catch (const std::bad_alloc&)
        {
            return fail ("not enough memory for the matrices");
        }

        // The factors are initialised and the work arrays allocated before the clock starts, so
        // nmf_seconds covers only the nmf call.
        TamberonNmf::initialiseFactors (W.data(), H.data(), F, N, K);

        TamberonNmf factoriser;

        if (! factoriser.nmfAllocateResources (F, N, K))
            return fail ("not enough memory for the factorisation's work arrays");

        const auto start = std::chrono::steady_clock::now();
        const bool completed = factoriser.nmf (V.data(), W.data(), H.data(), F, N, K, 50.0f, iterations,
                                               TamberonJobContext::none());
        const double seconds = secondsSince (start);

        if (! completed)
            return fail ("the factorisation did not complete");

        std::printf ("threads %d\n", factoriser.getNumThreads());
        std::printf ("nmf_seconds %.4f\n", seconds);
        return 0;
    }

    //==============================================================================
    int runStems (const Arguments& args)
    {
        int seconds = 180;

        // Takes either no argument or one positive number of seconds; anything else prints this
        // subcommand's usage.
        if (args.size() > 1 || (args.size() == 1 && ! parsePositive (args[0], seconds)))
            return fail ("usage: tamberon-bench stems [SECONDS]");

        // 1024-sample frames give 513 bins. At the default 180 seconds, length is 180 * 44100 =
        // 7,938,000 samples, computed in int64.
        const int N = 1024, hop = 256, K = 10, numBins = N / 2 + 1, numTop = 150;
        const juce::int64 length = (juce::int64) seconds * 44100;
        const juce::int64 numFrames = TamberonAnalysisFrontEnd::getNumFrames (length, N, hop);

        std::vector<float> window ((size_t) N), signal ((size_t) length), frames, basis ((size_t) numBins * K), H;
        std::vector<std::complex<float>> spectrum;
        std::vector<std::vector<float>> stemData (TamberonStemSynthesis::numStems);
        std::vector<float*> stems;

        try
        {
            // These sizes are products of numFrames and are computed in int64 before the cast.
            frames.resize ((size_t) (numFrames * N));
            spectrum.resize ((size_t) (numFrames * numBins));
            H.resize ((size_t) (numFrames * K));

            // One full-length buffer per stem; their pointers, collected in stems, are what
            // processTrack writes into.
            for (auto& stem : stemData)
            {
                stem.resize ((size_t) length);
                stems.push_back (stem.data());
            }
        }
        catch (const std::bad_alloc&)
        {
            return fail ("not enough memory");
        }

        TamberonGaussian gaussian (3);

        // A sine window, sin(pi (n + 0.5) / N), which has no zero at either end.
        for (int n = 0; n < N; ++n)
            window[(size_t) n] = (float) std::sin (3.141592653589793 * (n + 0.5) / N);

        // Quiet noise stands in for the recording, and non-negative random values stand in for the
        // basis and activations.
        for (auto& x : signal)    x = (float) (0.1 * gaussian.nextGaussian());
        for (auto& x : basis)     x = (float) std::abs (gaussian.nextGaussian());
        for (auto& x : H)         x = (float) std::abs (gaussian.nextGaussian());

        TamberonAnalysisFrontEnd frontEnd (N, hop);
        // The order matters: frames must be filled before frames2spec and topFrames read them.
        TamberonAnalysisFrontEnd::signal2frames (signal.data(), frames.data(), length, N, hop, window.data());
        frontEnd.frames2spec (frames.data(), spectrum.data(), numFrames, N);

        std::vector<float> energies ((size_t) numFrames), topFrames ((size_t) numTop * N);
        std::vector<int> order ((size_t) numFrames), topIndices ((size_t) numTop);
        // found may be less than numTop, so only found rows of topFrames are filled and used
        // below.
        const int found = TamberonAnalysisFrontEnd::topFrames (frames.data(), numFrames, N, 0, numTop,
                                                               energies.data(), order.data(), topIndices.data());

        // Each chosen frame's N samples are copied into consecutive rows, so the synthesis sees
        // them as one contiguous block.
        for (int r = 0; r < found; ++r)
            std::copy_n (frames.data() + (size_t) topIndices[(size_t) r] * N, N, topFrames.data() + (size_t) r * N);

        TamberonStemSynthesis synthesis (TamberonStemSynthesis::Layout::forFrames (N, hop, 0, length, K)
                                             .withFactors (window.data(), H.data())
                                             .withDrums (true, true, true));

        // Allocation happens outside the timed calls; processTrack needs it first.
        if (! synthesis.allocate())
            return fail ("not enough memory for the component signals");

        TamberonStemSynthesis::Track track;
        track.drumType = 4;
        track.original = signal.data();
        track.spectrum = spectrum.data();
        track.basis = basis.data();
        track.basisStride = numBins;
        track.topFrames = topFrames.data();
        track.topFrameIndices = topIndices.data();
        track.numTopFrames = found;

        // Only processTrack is timed; the analysis front end above is setup.
        auto start = std::chrono::steady_clock::now();
        if (! synthesis.processTrack (track, stems.data(), TamberonJobContext::none()))
            return fail ("the synthesis did not complete");
        const double snareSeconds = secondsSince (start);

        // The same track is timed again with only drumType changed, and its stems overwrite the
        // first run's.
        track.drumType = 128;
        start = std::chrono::steady_clock::now();
        if (! synthesis.processTrack (track, stems.data(), TamberonJobContext::none()))
            return fail ("the synthesis did not complete");
        const double hiHatSeconds = secondsSince (start);

        // Reports the thread team's default size, not a count taken from the synthesis itself.
        std::printf ("threads %d\n", TamberonThreadTeam::defaultSize());
        std::printf ("stems_seconds %.4f\n", snareSeconds);
        std::printf ("hihat_stems_seconds %.4f\n", hiHatSeconds);
        return 0;
    }

    //==============================================================================
    struct Subcommand
    {
        const char* name;
        const char* usage;
        std::function<int (const Arguments&)> run;
    };

    const std::vector<Subcommand>& subcommands()
    {
        // Built on the first call and shared afterwards; its order is the order usage() lists the
        // subcommands in.
        static const std::vector<Subcommand> table {
            { "nmf", "nmf [F N K ITERATIONS]", runNmf },
            { "analyse", "analyse OUT.tbg KEY=FILE ...", runAnalyse },
            { "quality", "quality [--seconds S] [--kits K,...] [--bleed B,...] [--resources FOLDER]", runQuality },
            { "open", "open FILE", runOpen },
            { "render", "render FOLDER [SECONDS]", runRender },
            { "stems", "stems [SECONDS]", runStems },
        };

        return table;
    }

    // Lists every entry's usage line under "usage:" and returns 1 through fail.
    int usage()
    {
        std::string text = "usage:";

        for (const auto& s : subcommands())
            text += std::string ("\n  tamberon-bench ") + s.usage;

        return fail (text);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    const std::string name = argv[1];
    // Everything after the subcommand's name is passed to it unparsed.
    const Arguments args (argv + 2, argv + argc);

    // The first entry whose name matches runs, and its result becomes the exit status; an unknown
    // name falls through to usage.
    for (const auto& s : subcommands())
        if (name == s.name)
            return s.run (args);

    return usage();
}
