#pragma once

#include "Jobs/TamberonJob.h"
#include "Analysis/TamberonThreadTeam.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** Smoothed Itakura-Saito non-negative matrix factorisation, V ~ W H.

    All matrices are column-major 32-bit float arrays: V is F x N (frames in columns), W is F x K
    (component spectra in columns), H is K x N (H[k, n] at H[k + K n]). Each iteration updates the
    gains H frame by frame in increasing order, each frame using its freshly updated predecessor,
    with a temporal smoothness term of weight beta; then it updates W multiplicatively and scales
    every column of W to unit sum, moving the scale into the rows of H.

    The products with W and H are computed block by block over frames (blocks of a fixed width
    that depends only on F), spread over a thread team; sums over frames are combined in a fixed
    order, so the result is bit-identical whatever the number of threads. The class holds the
    work arrays and the team; one object can run any number of factorisations one after another.

    Typical use by the analysis:

        TamberonNmf factoriser;
        TamberonNmf::initialiseFactors (W, H, F, N, K);
        if (! factoriser.nmfAllocateResources (F, N, K)) ...   // out of memory: fail the analysis
        const bool completed = factoriser.nmf (V, W, H, F, N, K, 50.0f, 75, context);
*/
class TamberonNmf
{
public:
    /** The floor of every divisor: values below it are replaced by it. */
    static constexpr float epsilon = 1.0e-24f;

    /** numThreads counts the calling thread; 0 or less means one per processor core. */
    explicit TamberonNmf (int numThreads = 0);
    ~TamberonNmf();

    /** The random start: W (F x K values in storage order) and then H (K x N values) are filled with
        consecutive standard normal numbers of a TamberonGaussian with the given seed; every value is
        replaced by its absolute value, plus 1 for W and plus 0.0001 for H. */
    static void initialiseFactors (float* W, float* H, int F, int N, int K, std::uint64_t seed = 1);

    /** Allocates the work arrays for an F x N problem with K components (replacing earlier ones).
        Returns false, holding no work arrays, when memory is short. nmf() calls it when needed. */
    bool nmfAllocateResources (int F, int N, int K);

    /** Frees the work arrays. */
    void releaseResources();

    /** Improves W and H in place for the given number of iterations.

        context.shouldExit is polled on the calling thread before and after every iteration, before
        every frame of the gain update and after every block of frames of the products; the call
        returns false as soon as it answers true (W and H then hold a partly updated state). After
        iteration i, context.progress receives i / iterations (0 to 1). Returns false also when the
        work arrays cannot be allocated; true once all iterations are done.

        While it runs, OpenBLAS is held to one thread per call (the parallelism is this class's own);
        its previous thread count is restored afterwards. */
    bool nmf (const float* V, float* W, float* H, int F, int N, int K, float beta, int iterations,
              const TamberonJobContext& context);

    /** The bytes of work arrays that nmf() holds for this problem size (V, W and H not included). */
    std::size_t getWorkBytes (int F, int N, int K) const;

    int getNumThreads() const noexcept   { return team.size(); }

    /** The width in frames of the blocks over which the products are formed, for F rows. */
    static int blockWidthFor (int F);

private:
    static double workBytesOf (int F, int N, int K, int workers);

    // The steps of one iteration, in order.
    void computeRatios (const float* V, const float* W, int block, int worker, const TamberonJobContext& context);
    bool updateGains (float* H, int N, int K, float beta, const TamberonJobContext& context) const;
    void computeChunkSums (const float* V, const float* W, const float* H, int chunk, int worker,
                           const TamberonJobContext& context);
    void updateBasis (float* W);
    void rememberFactors (const float* W, const float* H);
    void normaliseBasis (float* W, float* H) const;

    std::size_t blockStart (int block) const noexcept;
    int blockCount (int block) const noexcept;
    int chunkFirstBlock (int chunk) const noexcept;
    bool pollCancellation (int worker, const TamberonJobContext& context);

    TamberonThreadTeam team;

    int allocatedF = 0, allocatedN = 0, allocatedK = 0;
    int blockWidth = 0, numBlocks = 0, numChunks = 0;
    std::atomic<bool> cancelled { false };   // set by the calling thread's poll, seen by every worker

    std::vector<float> ratios;        // K x 2N: the columns P[:, n] and Q[:, n] side by side
    std::vector<float> previousW;     // F x K: W before the last normalisation
    std::vector<float> previousH;     // K x N: H before the last normalisation (W H = L of the Part)
    std::vector<float> chunkSums;     // numChunks x (2F x K): per-chunk numerator and denominator
    std::vector<double> totals;       // 2F x K: the chunks' sums added up
    std::vector<float> modelBlocks;   // per worker: F x blockWidth, a block of L
    std::vector<float> quotientBlocks;// per worker: 2F x blockWidth, V / L^2 over 1 / L per column
};
