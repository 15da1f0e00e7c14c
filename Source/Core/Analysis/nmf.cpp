#include "Analysis/nmf.h"

#include "Analysis/TamberonBlas.h"
#include "Analysis/TamberonGaussian.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
    inline float floorAt (float x, float floor) noexcept    { return x < floor ? floor : x; }

    constexpr int maxChunks = 64;

    // Not under ThreadSanitizer: the clones' resolver runs while the loader applies relocations,
    // before that runtime is set up, and its instrumented code crashes the program at start.
   #if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
    #define TAMBERON_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
   #else
    #define TAMBERON_VECTOR_CLONES
   #endif

    /* For the frames of one block, with L the model block (F x count): column j of T (2F rows)
       gets V / max(L^2, eps) in rows 0 .. F-1 and 1 / max(L, eps) in rows F .. 2F-1. Read as an
       F x 2count matrix, its columns alternate between the two quotients of each frame.
       Compiled for several instruction sets, chosen at run time; the element-wise IEEE operations
       give the same bits in each. */
    TAMBERON_VECTOR_CLONES
    void fillQuotients (const float* V, const float* L, float* T, std::size_t F, std::size_t count, std::size_t firstFrame)
    {
        const float eps = TamberonNmf::epsilon;

        for (std::size_t j = 0; j < count; ++j)
        {
            const float* v = V + (firstFrame + j) * F;
            const float* l = L + j * F;
            float* dataTerm = T + j * 2 * F;
            float* modelTerm = dataTerm + F;

            for (std::size_t i = 0; i < F; ++i)
            {
                const float x = l[i];
                const float square = x * x;
                dataTerm[i] = v[i] / (square < eps ? eps : square);
                modelTerm[i] = 1.0f / (x < eps ? eps : x);
            }
        }
    }
}

TamberonNmf::TamberonNmf (int numThreads) : team (numThreads) {}

TamberonNmf::~TamberonNmf() = default;

int TamberonNmf::blockWidthFor (int F)
{
    // About 32768 floats of L per block, so that a worker's L and quotient blocks (3 F x width
    // floats) stay in its share of the cache; a multiple of 16 frames suits the product kernels.
    const int width = (32768 / std::max (F, 1)) / 16 * 16;
    return std::clamp (width, 16, 512);
}

void TamberonNmf::initialiseFactors (float* W, float* H, int F, int N, int K, std::uint64_t seed)
{
    TamberonGaussian gaussian (seed);
    const auto sizeW = (std::size_t) F * (std::size_t) K;
    const auto sizeH = (std::size_t) K * (std::size_t) N;

    gaussian.fill (W, sizeW);
    gaussian.fill (H, sizeH);

    for (std::size_t i = 0; i < sizeW; ++i)
        W[i] = std::abs (W[i]) + 1.0f;

    for (std::size_t i = 0; i < sizeH; ++i)
        H[i] = std::abs (H[i]) + 0.0001f;
}

std::size_t TamberonNmf::getWorkBytes (int F, int N, int K) const
{
    const double bytes = workBytesOf (F, N, K, team.size());
    return bytes < (double) std::numeric_limits<std::size_t>::max() ? (std::size_t) bytes
                                                                    : std::numeric_limits<std::size_t>::max();
}

/* Computed in double precision so that no product of the three sizes can overflow. */
double TamberonNmf::workBytesOf (int F, int N, int K, int workers)
{
    if (F <= 0 || N <= 0 || K <= 0)
        return 0.0;

    const double f = F, n = N, k = K;
    const double width = blockWidthFor (F);
    const double chunks = std::min (std::ceil (n / width), (double) maxChunks);

    return 4.0 * (k * 2 * n + f * k + k * n + chunks * 2 * f * k + workers * 3 * f * width)
         + 8.0 * 2 * f * k;
}

bool TamberonNmf::nmfAllocateResources (int F, int N, int K)
{
    releaseResources();

    if (F <= 0 || N <= 0 || K <= 0)
        return true;

    // Beyond what any machine holds: refuse before a size computation could wrap around.
    if (workBytesOf (F, N, K, team.size()) > 0x1.0p50)
        return false;

    const auto f = (std::size_t) F, n = (std::size_t) N, k = (std::size_t) K;
    const int width = blockWidthFor (F);
    const int blocks = (int) ((n + (std::size_t) width - 1) / (std::size_t) width);
    const int chunks = std::min (blocks, maxChunks);
    const auto workers = (std::size_t) team.size();

    try
    {
        ratios.resize (k * 2 * n);
        previousW.resize (f * k);
        previousH.resize (k * n);
        chunkSums.resize ((std::size_t) chunks * 2 * f * k);
        totals.resize (2 * f * k);
        modelBlocks.resize (workers * f * (std::size_t) width);
        quotientBlocks.resize (workers * 2 * f * (std::size_t) width);
    }
    catch (const std::exception&)   // bad_alloc, or length_error for a size no vector can hold
    {
        releaseResources();
        return false;
    }

    allocatedF = F;
    allocatedN = N;
    allocatedK = K;
    blockWidth = width;
    numBlocks = blocks;
    numChunks = chunks;
    return true;
}

void TamberonNmf::releaseResources()
{
    for (auto* v : { &ratios, &previousW, &previousH, &chunkSums, &modelBlocks, &quotientBlocks })
        std::vector<float>().swap (*v);

    std::vector<double>().swap (totals);

    allocatedF = allocatedN = allocatedK = 0;
    blockWidth = numBlocks = numChunks = 0;
}

//==============================================================================
/* The gain update, frame by frame. On entry H holds the gains of the last iteration floored at
   epsilon (they are the H-tilde of each frame until that frame is overwritten) and ratios holds
   P and Q; frame n - 1 is already updated when frame n is computed, frame n + 1 is not. */
bool TamberonNmf::updateGains (float* H, int N, int K, float beta, const TamberonJobContext& context) const
{
    const auto k = (std::size_t) K;
    const float* pq = ratios.data();
    auto P = [&] (std::size_t n) { return pq + 2 * n * k; };
    auto Q = [&] (std::size_t n) { return pq + (2 * n + 1) * k; };
    const float betaSquared = beta * beta;

    if (N == 1)
    {
        // A single frame has no neighbours, so no smoothness term: the plain Itakura-Saito rule.
        for (std::size_t c = 0; c < k; ++c)
            H[c] = std::sqrt (P (0)[c] * H[c] * H[c] / floorAt (Q (0)[c], epsilon));

        return true;
    }

    // First frame: the positive root of c h^2 - beta h - P h~^2 = 0.
    for (std::size_t c = 0; c < k; ++c)
    {
        const float h = H[c];
        const float cc = Q (0)[c] + beta / floorAt (H[k + c], epsilon);
        const float discriminant = betaSquared + 4.0f * cc * P (0)[c] * h * h;
        H[c] = (beta + (float) std::sqrt ((double) discriminant)) / floorAt (2.0f * cc, epsilon);
    }

    // Middle frames, in increasing order.
    const auto last = (std::size_t) N - 1;

    for (std::size_t n = 1; n < last; ++n)
    {
        if (context.threadShouldExit())
            return false;

        float* h = H + n * k;
        const float* previous = h - k;
        const float* next = h + k;
        const float* p = P (n);
        const float* q = Q (n);

        for (std::size_t c = 0; c < k; ++c)
        {
            const float numerator = p[c] * h[c] * h[c] + beta * previous[c];
            const float denominator = floorAt (q[c] + beta / floorAt (next[c], epsilon), epsilon);
            h[c] = std::sqrt (numerator / denominator);
        }
    }

    // Last frame: the positive root of Q h^2 + beta h - numerator = 0.
    {
        float* h = H + last * k;
        const float* previous = h - k;
        const float* p = P (last);
        const float* q = Q (last);

        for (std::size_t c = 0; c < k; ++c)
        {
            const float numerator = p[c] * h[c] * h[c] + beta * previous[c];
            const float discriminant = betaSquared + 4.0f * q[c] * numerator;
            h[c] = ((float) std::sqrt ((double) discriminant) - beta) / (2.0f * floorAt (q[c], epsilon));
        }
    }

    return true;
}

//==============================================================================
bool TamberonNmf::nmf (const float* V, float* W, float* H, int F, int N, int K, float beta, int iterations,
                       const TamberonJobContext& context)
{
    if (F <= 0 || N <= 0 || K <= 0)
        return ! context.threadShouldExit();

    if ((F != allocatedF || N != allocatedN || K != allocatedK) && ! nmfAllocateResources (F, N, K))
        return false;

    const TamberonSingleThreadedBlas singleThreadedBlas;
    const auto sizeH = (std::size_t) K * (std::size_t) N;
    cancelled.store (false);

    // L = W H as of the last normalisation: the model that the next gain update starts from.
    rememberFactors (W, H);

    for (int iteration = 1; iteration <= iterations; ++iteration)
    {
        if (context.threadShouldExit())
            return false;

        for (std::size_t i = 0; i < sizeH; ++i)
            H[i] = floorAt (H[i], epsilon);

        team.run (numBlocks, [&] (int block, int worker) { computeRatios (V, W, block, worker, context); });

        if (cancelled.load() || ! updateGains (H, N, K, beta, context))
            return false;

        team.run (numChunks, [&] (int chunk, int worker) { computeChunkSums (V, W, H, chunk, worker, context); });

        if (cancelled.load())
            return false;

        updateBasis (W);
        rememberFactors (W, H);
        normaliseBasis (W, H);

        context.setProgress ((double) iteration / (double) iterations);

        if (context.threadShouldExit())
            return false;
    }

    return true;
}

//==============================================================================
std::size_t TamberonNmf::blockStart (int block) const noexcept
{
    return (std::size_t) block * (std::size_t) blockWidth;
}

int TamberonNmf::blockCount (int block) const noexcept
{
    return (int) (std::min ((std::size_t) allocatedN, blockStart (block) + (std::size_t) blockWidth) - blockStart (block));
}

int TamberonNmf::chunkFirstBlock (int chunk) const noexcept
{
    return (int) ((std::int64_t) chunk * numBlocks / numChunks);
}

/* Checked by the calling thread between its blocks; a request stops every worker at its next block. */
bool TamberonNmf::pollCancellation (int worker, const TamberonJobContext& context)
{
    if (worker == 0 && context.threadShouldExit())
        cancelled.store (true, std::memory_order_relaxed);

    return cancelled.load (std::memory_order_relaxed);
}

void TamberonNmf::rememberFactors (const float* W, const float* H)
{
    std::copy (W, W + previousW.size(), previousW.begin());
    std::copy (H, H + previousH.size(), previousH.begin());
}

/* P and Q for the frames of one block: L from the previous factors, then W^T times the quotients. */
void TamberonNmf::computeRatios (const float* V, const float* W, int block, int worker, const TamberonJobContext& context)
{
    if (cancelled.load (std::memory_order_relaxed))
        return;

    const int F = allocatedF, K = allocatedK;
    const auto f = (std::size_t) F, k = (std::size_t) K, width = (std::size_t) blockWidth;
    const auto first = blockStart (block);
    const int count = blockCount (block);
    float* L = modelBlocks.data() + (std::size_t) worker * f * width;
    float* T = quotientBlocks.data() + (std::size_t) worker * 2 * f * width;

    cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, F, count, K,
                 1.0f, previousW.data(), F, previousH.data() + first * k, K, 0.0f, L, F);
    fillQuotients (V, L, T, f, (std::size_t) count, first);
    cblas_sgemm (CblasColMajor, CblasTrans, CblasNoTrans, K, 2 * count, F,
                 1.0f, W, F, T, F, 0.0f, ratios.data() + 2 * first * k, K);

    pollCancellation (worker, context);
}

/* The numerator and denominator of the W update, summed over the frames of one chunk of blocks. */
void TamberonNmf::computeChunkSums (const float* V, const float* W, const float* H, int chunk, int worker,
                                    const TamberonJobContext& context)
{
    const int F = allocatedF, K = allocatedK;
    const auto f = (std::size_t) F, k = (std::size_t) K, width = (std::size_t) blockWidth;
    float* sums = chunkSums.data() + (std::size_t) chunk * 2 * f * k;
    float* L = modelBlocks.data() + (std::size_t) worker * f * width;
    float* T = quotientBlocks.data() + (std::size_t) worker * 2 * f * width;
    const int endBlock = chunkFirstBlock (chunk + 1);

    for (int block = chunkFirstBlock (chunk); block < endBlock; ++block)
    {
        if (cancelled.load (std::memory_order_relaxed))
            return;

        const auto first = blockStart (block);
        const int count = blockCount (block);
        const float* Hblock = H + first * k;

        cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, F, count, K,
                     1.0f, W, F, Hblock, K, 0.0f, L, F);
        fillQuotients (V, L, T, f, (std::size_t) count, first);
        cblas_sgemm (CblasColMajor, CblasNoTrans, CblasTrans, 2 * F, K, count,
                     1.0f, T, 2 * F, Hblock, K, block == chunkFirstBlock (chunk) ? 0.0f : 1.0f, sums, 2 * F);

        pollCancellation (worker, context);
    }
}

/* W = W x numerator / max(denominator, eps), the chunks' sums added in chunk order. */
void TamberonNmf::updateBasis (float* W)
{
    const auto f = (std::size_t) allocatedF, k = (std::size_t) allocatedK;
    std::fill (totals.begin(), totals.end(), 0.0);

    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        const float* sums = chunkSums.data() + (std::size_t) chunk * 2 * f * k;

        for (std::size_t i = 0; i < 2 * f * k; ++i)
            totals[i] += sums[i];
    }

    for (std::size_t c = 0; c < k; ++c)
        for (std::size_t row = 0; row < f; ++row)
            W[row + c * f] *= (float) totals[row + c * 2 * f] / floorAt ((float) totals[f + row + c * 2 * f], epsilon);
}

/* Unit column sums for W, the scale moved into H. */
void TamberonNmf::normaliseBasis (float* W, float* H) const
{
    const auto f = (std::size_t) allocatedF, n = (std::size_t) allocatedN, k = (std::size_t) allocatedK;

    for (std::size_t c = 0; c < k; ++c)
    {
        float* column = W + c * f;
        double sum = 0.0;

        for (std::size_t row = 0; row < f; ++row)
            sum += column[row];

        const auto scale = (float) sum;
        const float divisor = floorAt (scale, epsilon);

        for (std::size_t frame = 0; frame < n; ++frame)
            H[c + frame * k] *= scale;

        for (std::size_t row = 0; row < f; ++row)
            column[row] /= divisor;
    }
}
