// The smoothed Itakura-Saito factorisation and its random start.
#include <gtest/gtest.h>

#include "Analysis/TamberonGaussian.h"
#include "Analysis/TamberonLargeArray.h"
#include "Analysis/nmf.h"

#include <atomic>
#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <utility>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // Each matrix is stored by columns: V(f,n) sits at f + F·n, W(f,k) at f + F·k and H(k,n) at k
    // + K·n, so V is F by N, W is F by K and H is K by N.
    struct Problem
    {
        int F, N, K;
        std::vector<float> V, W, H;
    };

    /* V = W0 H0 for random non-negative W0 (F x K0) and slowly varying H0 (K0 x N), plus the random
       start of W and H for K components. */
    Problem makeProblem (int F, int N, int K, int K0, std::uint64_t seed)
    {
        Problem p { F, N, K, {}, {}, {} };
        TamberonGaussian g (seed);
        std::vector<double> W0 ((size_t) F * K0), H0 ((size_t) K0 * N);

        // Adding 0.05 keeps every entry of V strictly positive, which the Itakura-Saito divergence
        // needs for its logarithm.
        for (auto& x : W0)
            x = std::abs (g.nextGaussian()) + 0.05;

        for (int k = 0; k < K0; ++k)
        {
            const double phase = 6.283 * g.nextUniform();
            const double rate = 0.02 + 0.1 * g.nextUniform();

            // 1 + 0.9·sin stays within [0.1, 1.9], so the true gains are positive and change
            // slowly from frame to frame, which is the case the smoothness penalty favours.
            for (int n = 0; n < N; ++n)
                H0[(size_t) k + (size_t) K0 * n] = 1.0 + 0.9 * std::sin (phase + rate * n);
        }

        p.V.assign ((size_t) F * N, 0.0f);

        // V is exactly W0·H0, of rank K0. With K ≥ K0 components, a factorisation with zero
        // divergence exists.
        for (int n = 0; n < N; ++n)
            for (int f = 0; f < F; ++f)
            {
                double sum = 0.0;

                for (int k = 0; k < K0; ++k)
                    sum += W0[(size_t) f + (size_t) F * k] * H0[(size_t) k + (size_t) K0 * n];

                p.V[(size_t) f + (size_t) F * n] = (float) sum;
            }

        p.W.resize ((size_t) F * K);
        p.H.resize ((size_t) K * N);
        // W and H start from the library's own deterministic random start, not from W0 and H0.
        TamberonNmf::initialiseFactors (p.W.data(), p.H.data(), F, N, K);
        return p;
    }

    double modelAt (const Problem& p, int f, int n)
    {
        double sum = 0.0;

        for (int k = 0; k < p.K; ++k)
            sum += (double) p.W[(size_t) f + (size_t) p.F * k] * p.H[(size_t) k + (size_t) p.K * n];

        return sum;
    }

    // The result is zero only when x equals y. For example, x = 2 and y = 1 give 2 − ln 2 − 1 ≈
    // 0.307. Both arguments must be positive.
    double isDivergence (double x, double y)
    {
        return x / y - std::log (x / y) - 1.0;
    }

    /* The Itakura-Saito divergence of V from W H, and the same plus the smoothness penalty. */
    double dataTerm (const Problem& p)
    {
        double d = 0.0;

        for (int n = 0; n < p.N; ++n)
            for (int f = 0; f < p.F; ++f)
                d += isDivergence (p.V[(size_t) f + (size_t) p.F * n], modelAt (p, f, n));

        return d;
    }

    // Each gain is compared with the one after it: beta times the divergence of H(k,n−1) from
    // H(k,n), summed for n from 1 to N−1.
    double objective (const Problem& p, double beta)
    {
        double d = dataTerm (p);

        for (int k = 0; k < p.K; ++k)
            for (int n = 1; n < p.N; ++n)
                d += beta * isDivergence (p.H[(size_t) k + (size_t) p.K * (n - 1)], p.H[(size_t) k + (size_t) p.K * n]);

        return d;
    }

    // A new TamberonNmf is made on every call, but W and H live in p, so repeated calls carry on
    // from where the last one stopped.
    bool runIterations (Problem& p, int iterations, float beta = 50.0f, int threads = 0)
    {
        TamberonNmf nmf (threads);
        return nmf.nmf (p.V.data(), p.W.data(), p.H.data(), p.F, p.N, p.K, beta, iterations, TamberonJobContext::none());
    }

    void expectUnitColumnsAndNonNegativeGains (const Problem& p)
    {
        for (int k = 0; k < p.K; ++k)
        {
            double sum = 0.0;

            for (int f = 0; f < p.F; ++f)
            {
                const float w = p.W[(size_t) f + (size_t) p.F * k];
                ASSERT_TRUE (std::isfinite (w));
                ASSERT_GE (w, 0.0f);
                sum += w;
            }

            EXPECT_NEAR (sum, 1.0, 1e-5) << "column " << k;
        }

        for (float h : p.H)
        {
            ASSERT_TRUE (std::isfinite (h));
            ASSERT_GE (h, 0.0f);
        }
    }

    //==============================================================================
    /* One iteration written out directly from the definition, in double precision, on whole
       matrices: the reference for the blocked, threaded code. */
    void referenceIteration (const std::vector<float>& Vf, std::vector<double>& W, std::vector<double>& H,
                             int F, int N, int K, double beta)
    {
        // eps is the library's own floor, used for denominators and for H so that nothing divides
        // by zero.
        const double eps = (double) TamberonNmf::epsilon;
        auto v = [&] (int f, int n) { return (double) Vf[(size_t) f + (size_t) F * n]; };
        auto w = [&] (int f, int k) -> double& { return W[(size_t) f + (size_t) F * k]; };
        auto h = [&] (int k, int n) -> double& { return H[(size_t) k + (size_t) K * n]; };
        auto model = [&] (int f, int n)
        {
            double s = 0.0;
            for (int k = 0; k < K; ++k)
                s += w (f, k) * h (k, n);
            return s;
        };

        // H is clamped before anything else. start keeps these clamped values as h0 for every gain
        // update, while h(k, n±1) are read from H as it is being rewritten.
        for (auto& x : H)
            x = std::max (x, eps);

        const std::vector<double> start = H;
        std::vector<double> P ((size_t) K * N), Q ((size_t) K * N);

        // P and Q are computed once, from W and the clamped H, before any gain changes.
        for (int n = 0; n < N; ++n)
            for (int k = 0; k < K; ++k)
            {
                double p = 0.0, q = 0.0;

                for (int f = 0; f < F; ++f)
                {
                    const double l = model (f, n);
                    p += w (f, k) * v (f, n) / std::max (l * l, eps);
                    q += w (f, k) / std::max (l, eps);
                }

                P[(size_t) k + (size_t) K * n] = p;
                Q[(size_t) k + (size_t) K * n] = q;
            }

        auto p = [&] (int k, int n) { return P[(size_t) k + (size_t) K * n]; };
        auto q = [&] (int k, int n) { return Q[(size_t) k + (size_t) K * n]; };
        auto h0 = [&] (int k, int n) { return start[(size_t) k + (size_t) K * n]; };

        // First frame: the positive root of c·x² − beta·x − P·h0² = 0, with c using the old gain
        // of frame 1.
        for (int k = 0; k < K; ++k)
        {
            const double c = q (k, 0) + beta / std::max (h (k, 1), eps);
            h (k, 0) = (beta + std::sqrt (beta * beta + 4 * c * p (k, 0) * h0 (k, 0) * h0 (k, 0))) / std::max (2 * c, eps);
        }

        // Middle frames are swept forward: h(k,n−1) has already been updated while h(k,n+1) is
        // still old, so the sweep order is part of the rule. With N = 2 this loop does not run.
        for (int n = 1; n < N - 1; ++n)
            for (int k = 0; k < K; ++k)
            {
                const double numerator = p (k, n) * h0 (k, n) * h0 (k, n) + beta * h (k, n - 1);
                const double denominator = std::max (q (k, n) + beta / std::max (h (k, n + 1), eps), eps);
                h (k, n) = std::sqrt (numerator / denominator);
            }

        // Last frame: the positive root of Q·x² + beta·x − numerator = 0.
        for (int k = 0; k < K; ++k)
        {
            const int n = N - 1;
            const double numerator = p (k, n) * h0 (k, n) * h0 (k, n) + beta * h (k, n - 1);
            h (k, n) = (std::sqrt (beta * beta + 4 * q (k, n) * numerator) - beta) / (2 * std::max (q (k, n), eps));
        }

        // The W update uses the new H, so the model is recomputed from the updated gains.
        std::vector<double> numerator ((size_t) F * K, 0.0), denominator ((size_t) F * K, 0.0);

        for (int n = 0; n < N; ++n)
            for (int f = 0; f < F; ++f)
            {
                const double l = model (f, n);

                for (int k = 0; k < K; ++k)
                {
                    numerator[(size_t) f + (size_t) F * k] += v (f, n) / std::max (l * l, eps) * h (k, n);
                    denominator[(size_t) f + (size_t) F * k] += 1.0 / std::max (l, eps) * h (k, n);
                }
            }

        for (size_t i = 0; i < W.size(); ++i)
            W[i] *= numerator[i] / std::max (denominator[i], eps);

        // Each H row is scaled by its W column's sum s and the column is divided by s. This leaves
        // the product W·H unchanged and makes every column sum to 1.
        for (int k = 0; k < K; ++k)
        {
            double s = 0.0;
            for (int f = 0; f < F; ++f)
                s += w (f, k);

            for (int n = 0; n < N; ++n)
                h (k, n) *= s;

            for (int f = 0; f < F; ++f)
                w (f, k) /= std::max (s, eps);
        }
    }
}

//==============================================================================
TEST (TamberonGaussian, SameSeedSameSequenceAndStandardMoments)
{
    TamberonGaussian a (1), b (1), c (2);
    std::vector<float> x (200000), y (200000), z (16);
    a.fill (x.data(), x.size());
    b.fill (y.data(), y.size());
    c.fill (z.data(), z.size());

    EXPECT_EQ (0, std::memcmp (x.data(), y.data(), x.size() * sizeof (float)));
    // Only the first 16 values of the two seeds are compared.
    EXPECT_NE (0, std::memcmp (x.data(), z.data(), z.size() * sizeof (float)));

    double sum = 0.0, squares = 0.0, within1 = 0.0;

    for (float v : x)
    {
        sum += v;
        squares += (double) v * v;
        within1 += std::abs (v) < 1.0f ? 1.0 : 0.0;
    }

    const double n = (double) x.size();
    // With 200000 samples the mean's standard error is about 1/√200000 ≈ 0.0022, well inside the
    // 0.01 tolerance.
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    EXPECT_NEAR (squares / n, 1.0, 0.01);
    EXPECT_NEAR (within1 / n, 0.6827, 0.005);   // the normal distribution's mass within one sigma
}

TEST (TamberonNmf, RandomStartIsRepeatableAndPositive)
{
    const int F = 7, N = 11, K = 3;
    std::vector<float> W1 (F * K), H1 (K * N), W2 (F * K), H2 (K * N);
    TamberonNmf::initialiseFactors (W1.data(), H1.data(), F, N, K);
    TamberonNmf::initialiseFactors (W2.data(), H2.data(), F, N, K);

    EXPECT_EQ (W1, W2);
    EXPECT_EQ (H1, H2);

    // W takes the first F x K numbers of the sequence, H continues it.
    TamberonGaussian g (1);
    std::vector<float> sequence (F * K + K * N);
    g.fill (sequence.data(), sequence.size());

    // Exact equality requires that W takes |g| + 1 and then H takes |g| + 0.0001, drawn in that
    // order from seed 1.
    for (int i = 0; i < F * K; ++i)
        EXPECT_EQ (W1[i], std::abs (sequence[i]) + 1.0f);

    for (int i = 0; i < K * N; ++i)
        EXPECT_EQ (H1[i], std::abs (sequence[F * K + i]) + 0.0001f);
}

TEST (TamberonNmf, EveryIterationLeavesUnitColumnsAndNonNegativeGains)
{
    for (int iterations : { 1, 2, 7, 30 })
    {
        SCOPED_TRACE (iterations);
        // Each iteration count starts from a fresh problem, so the check covers every run length
        // and not an accumulated one.
        auto p = makeProblem (40, 300, 10, 4, 7);
        ASSERT_TRUE (runIterations (p, iterations));
        expectUnitColumnsAndNonNegativeGains (p);
    }
}

TEST (TamberonNmf, SilentInputCompletes)
{
    auto p = makeProblem (80, 500, 10, 2, 3);
    // An all-zero V makes the model's targets zero. Only finiteness, and for H non-negativity, are
    // required, which the eps floors must keep.
    std::fill (p.V.begin(), p.V.end(), 0.0f);

    ASSERT_TRUE (runIterations (p, 75));

    for (float w : p.W)
        ASSERT_TRUE (std::isfinite (w));

    for (float h : p.H)
    {
        ASSERT_TRUE (std::isfinite (h));
        ASSERT_GE (h, 0.0f);
    }
}

TEST (TamberonNmf, DivergenceFallsOnAKnownProduct)
{
    auto p = makeProblem (48, 400, 4, 4, 11);
    const double beta = 50.0;

    std::vector<double> data { dataTerm (p) }, total { objective (p, beta) };

    // The runs add up, so the checkpoints fall after 1, 5, 20 and 75 iterations.
    for (int step : { 1, 4, 15, 55 })
    {
        ASSERT_TRUE (runIterations (p, step, (float) beta));
        data.push_back (dataTerm (p));
        total.push_back (objective (p, beta));
    }

    for (size_t i = 1; i < total.size(); ++i)
    {
        // A relative slack of 1e-6 allows for float rounding while still requiring no real rise.
        EXPECT_LT (total[i], total[i - 1] * (1.0 + 1e-6)) << "after checkpoint " << i;
        EXPECT_LT (data[i], data[i - 1] * (1.0 + 1e-6)) << "after checkpoint " << i;
    }

    // The random start is far off; 75 iterations bring the divergence to about 3 % of its start.
    EXPECT_LT (data.back(), 0.05 * data.front());
}

TEST (TamberonNmf, FirstMiddleAndLastFrameRulesMatchDirectEvaluation)
{
    struct Case { int F, N, K; float beta; int iterations; };

    // The cases cover N = 2 with no middle frames, a single component, small beta values and more
    // than one iteration.
    for (const Case c : { Case { 3, 4, 2, 50.0f, 1 }, Case { 5, 2, 3, 50.0f, 1 }, Case { 4, 3, 1, 2.0f, 1 },
                          Case { 6, 9, 3, 50.0f, 3 }, Case { 7, 5, 2, 0.5f, 2 } })
    {
        SCOPED_TRACE (testing::Message() << c.F << "x" << c.N << " K=" << c.K << " beta=" << c.beta);
        auto p = makeProblem (c.F, c.N, c.K, 2, 5);

        std::vector<double> W (p.W.begin(), p.W.end()), H (p.H.begin(), p.H.end());

        for (int i = 0; i < c.iterations; ++i)
            referenceIteration (p.V, W, H, c.F, c.N, c.K, c.beta);

        ASSERT_TRUE (runIterations (p, c.iterations, c.beta));

        // The float result may differ from the double reference by 1e-4 relative plus 1e-7
        // absolute, for entries close to zero.
        for (size_t i = 0; i < W.size(); ++i)
            EXPECT_NEAR (p.W[i], W[i], 1e-4 * std::abs (W[i]) + 1e-7) << "W element " << i;

        for (size_t i = 0; i < H.size(); ++i)
            EXPECT_NEAR (p.H[i], H[i], 1e-4 * std::abs (H[i]) + 1e-7) << "H element " << i;
    }
}

TEST (TamberonNmf, ThreadCountDoesNotChangeTheResult)
{
    const auto reference = [] (int threads)
    {
        auto p = makeProblem (160, 5000, 10, 5, 13);
        EXPECT_TRUE (runIterations (p, 4, 50.0f, threads));
        return p;
    };

    const auto one = reference (1);
    // Requires more than 8 blocks of frames, so the threads really share the work. The memcmp
    // checks below then demand bit-identical results for every thread count.
    ASSERT_GT (one.N / TamberonNmf::blockWidthFor (one.F), 8);   // many blocks to share out

    for (int threads : { 2, 3, 8 })
    {
        SCOPED_TRACE (threads);
        const auto other = reference (threads);
        EXPECT_EQ (0, std::memcmp (one.W.data(), other.W.data(), one.W.size() * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (one.H.data(), other.H.data(), one.H.size() * sizeof (float)));
    }
}

TEST (TamberonNmf, CancellationStopsAtTheNextCheck)
{
    // The question is asked before and after each iteration, before every middle frame and between
    // blocks: answering yes at any of these calls ends the run without another question.
    for (int firstYes : { 1, 2, 3, 50, 260, 1000 })
    {
        SCOPED_TRACE (firstYes);
        auto p = makeProblem (80, 300, 10, 3, 17);
        int calls = 0;
        TamberonJobContext context;
        // Every call is counted, and the answer is yes from call number firstYes on. A value of 1
        // stops the run before its first iteration.
        context.shouldExit = [&] { return ++calls >= firstYes; };

        TamberonNmf nmf (4);
        EXPECT_FALSE (nmf.nmf (p.V.data(), p.W.data(), p.H.data(), p.F, p.N, p.K, 50.0f, 75, context));
        // The count must equal firstYes exactly, so the run must not ask again after the first
        // yes.
        EXPECT_EQ (calls, firstYes);
    }
}

TEST (TamberonNmf, ReportsProgressAfterEachIteration)
{
    auto p = makeProblem (16, 40, 3, 2, 19);
    std::vector<double> reported;
    TamberonJobContext context;
    context.progress = [&] (double value) { reported.push_back (value); };

    TamberonNmf nmf (2);
    ASSERT_TRUE (nmf.nmf (p.V.data(), p.W.data(), p.H.data(), p.F, p.N, p.K, 50.0f, 8, context));

    ASSERT_EQ (reported.size(), 8u);

    // With 8 iterations the reported values are exactly 0.125, 0.25, and so on up to 1.0, one
    // after each iteration.
    for (size_t i = 0; i < reported.size(); ++i)
        EXPECT_DOUBLE_EQ (reported[i], (double) (i + 1) / 8.0);
}

TEST (TamberonNmf, RefusesWorkArraysBeyondAnyMemory)
{
    TamberonNmf nmf (2);
    // INT_MAX in every dimension, or 2^30 by 2^30 frames, would need far more memory than exists
    // and must be refused rather than overflow. Small sizes still succeed.
    EXPECT_FALSE (nmf.nmfAllocateResources (INT_MAX, INT_MAX, INT_MAX));
    EXPECT_FALSE (nmf.nmfAllocateResources (1 << 30, 1 << 30, 1 << 12));
    EXPECT_TRUE (nmf.nmfAllocateResources (80, 100, 10));
}

TEST (TamberonThreadTeam, RunsEveryTaskOnceAndPassesOnAnException)
{
    for (int size : { 1, 3, 8 })
    {
        SCOPED_TRACE (size);
        TamberonThreadTeam team (size);
        std::vector<std::atomic<int>> runs (100);
        std::atomic<bool> workerInRange { true };

        // Each of the 100 task indices must run exactly once, and the worker index must lie in [0,
        // size).
        team.run (100, [&] (int task, int worker)
        {
            runs[(size_t) task].fetch_add (1);
            if (worker < 0 || worker >= team.size())
                workerInRange.store (false);
        });

        for (auto& r : runs)
            EXPECT_EQ (r.load(), 1);

        EXPECT_TRUE (workerInRange.load());

        // A task that throws (say, out of memory) ends the run on the caller's thread, not the process.
        EXPECT_THROW (team.run (50, [] (int task, int) { if (task == 7) throw std::bad_alloc(); }), std::bad_alloc);

        // The team is still usable afterwards.
        std::atomic<int> count { 0 };
        team.run (20, [&] (int, int) { count.fetch_add (1); });
        EXPECT_EQ (count.load(), 20);
    }
}

TEST (TamberonNmf, SingleFrameAndSingleComponentComplete)
{
    // Covers a single frame, a single component and both at once, each built from one true
    // component.
    for (auto [N, K] : { std::pair { 1, 3 }, std::pair { 2, 1 }, std::pair { 1, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "N=" << N << " K=" << K);
        auto p = makeProblem (12, N, K, 1, 29);
        ASSERT_TRUE (runIterations (p, 10));
        expectUnitColumnsAndNonNegativeGains (p);
    }
}

TEST (TamberonLargeArray, ClearsInPiecesAndRefusesImpossibleSizes)
{
    TamberonThreadTeam team (3);
    TamberonLargeArray array;

    // 3·2^20 + 17 = 3145745, an odd count, so the array cannot split into equal pieces.
    for (std::size_t count : { (std::size_t) 1, (std::size_t) 1000, (std::size_t) (3u << 20) + 17 })
    {
        ASSERT_TRUE (array.allocate (count));
        ASSERT_EQ (array.size(), count);
        std::fill (array.data(), array.data() + count, 5.0f);
        array.clear (team);
        EXPECT_EQ (std::count (array.data(), array.data() + count, 0.0f), (std::ptrdiff_t) count);
        // The byte size is at least count · sizeof(float), which allows for any rounding up.
        EXPECT_GE (TamberonLargeArray::bytesFor (count), count * sizeof (float));
    }

    // SIZE_MAX / 2 floats is refused, and the array that held 3145745 floats is left empty
    // afterwards.
    EXPECT_FALSE (array.allocate (std::numeric_limits<std::size_t>::max() / 2));
    EXPECT_TRUE (array.empty());
}
