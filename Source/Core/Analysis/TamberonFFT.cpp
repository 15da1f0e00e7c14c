/*
 * Wraps FFTW single-precision real-to-complex and complex-to-real plans of one frame size. The
 * constructor makes both plans on temporary aligned scratch buffers while holding a process-wide
 * mutex. Each transform call makes its own Scratch, copies the caller's data into it, runs the
 * stored plan on it through FFTW's new-array execute functions and copies the result out. Calls
 * therefore share only the plans, which they only read. The frame-array variants reuse one Scratch
 * for all their frames.
 */
#include "Analysis/TamberonFFT.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace
{
    /** FFTW's planner (plan creation and destruction) must not run on two threads at once. */
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    /** An FFTW-aligned array, so that the transforms run on the plans' own alignment. */
    template <typename T>
    struct AlignedArray
    {
        // fftwf_malloc gives FFTW's own alignment, the same for every scratch buffer, which the
        // new-array execute calls need. A null result throws, so data is never null after
        // construction.
        explicit AlignedArray (std::size_t count)
            : data (static_cast<T*> (fftwf_malloc (count * sizeof (T))))
        {
            if (data == nullptr)
                throw std::bad_alloc();
        }

        ~AlignedArray()                                 { fftwf_free (data); }
        AlignedArray (const AlignedArray&) = delete;
        AlignedArray& operator= (const AlignedArray&) = delete;

        T* data;
    };
}

/** Per-call work buffers with the alignment the plans were made for. */
struct TamberonFFT::Scratch
{
    // Sized for one frame: N floats and N/2 + 1 complex bins.
    explicit Scratch (int size) : real ((std::size_t) size), complex ((std::size_t) size / 2 + 1) {}

    AlignedArray<float> real;
    AlignedArray<fftwf_complex> complex;
};

bool TamberonFFT::isValidSize (int size) noexcept
{
    // size & (size - 1) clears the lowest set bit, so it is 0 only for powers of two: 8 & 7 = 0,
    // but 12 & 11 = 8.
    return size >= 4 && (size & (size - 1)) == 0;
}

TamberonFFT::TamberonFFT (int size)
    : frameSize (size)
{
    if (! isValidSize (size))
        throw std::invalid_argument ("TamberonFFT: the frame size must be a power of two");

    // For an exact power of two such as 1024 this gives 10.
    order = (int) std::log2 ((float) size);

    // With FFTW_ESTIMATE, planning does not read or overwrite the arrays; these buffers only fix
    // the size and alignment of the plans and are freed when the constructor returns.
    Scratch buffers (size);
    const std::lock_guard<std::mutex> lock (plannerMutex());
    forwardPlan = fftwf_plan_dft_r2c_1d (size, buffers.real.data, buffers.complex.data, FFTW_ESTIMATE);
    // The backward transform may overwrite its input; it only ever sees our own scratch copy.
    inversePlan = fftwf_plan_dft_c2r_1d (size, buffers.complex.data, buffers.real.data, FFTW_ESTIMATE);

    // A throwing constructor never runs the destructor, so a plan that did get made is destroyed
    // here, still under the lock.
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        if (forwardPlan != nullptr)  fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
        if (inversePlan != nullptr)  fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
        throw std::runtime_error ("TamberonFFT: FFTW could not make a plan");
    }
}

TamberonFFT::~TamberonFFT()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void TamberonFFT::forwardWith (Scratch& scratch, const float* input, std::complex<float>* output) const
{
    const auto numBins = (std::size_t) getNumBins();

    std::memcpy (scratch.real.data, input, (std::size_t) frameSize * sizeof (float));
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), scratch.real.data, scratch.complex.data);

    // fftwf_complex and std::complex<float> share their layout (real part first).
    std::memcpy (static_cast<void*> (output), scratch.complex.data, numBins * sizeof (fftwf_complex));
    // Forces the imaginary parts of the DC and Nyquist bins to exactly zero, as the packed layout
    // requires.
    output[0].imag (0.0f);
    output[numBins - 1].imag (0.0f);
}

void TamberonFFT::inverseWith (Scratch& scratch, const std::complex<float>* input, float* output) const
{
    const auto numBins = (std::size_t) getNumBins();

    std::memcpy (scratch.complex.data, input, numBins * sizeof (fftwf_complex));
    // Zeroed in the scratch copy, so the caller's input stays untouched.
    scratch.complex.data[0][1] = 0.0f;
    scratch.complex.data[numBins - 1][1] = 0.0f;

    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), scratch.complex.data, scratch.real.data);

    // For N = 1024 the factor is 1 / 2048.
    const float scale = 1.0f / (2.0f * (float) frameSize);

    for (int i = 0; i < frameSize; ++i)
        output[i] = scratch.real.data[i] * scale;
}

void TamberonFFT::forward (const float* input, std::complex<float>* output) const
{
    Scratch scratch (frameSize);
    forwardWith (scratch, input, output);
}

void TamberonFFT::inverse (const std::complex<float>* input, float* output) const
{
    Scratch scratch (frameSize);
    inverseWith (scratch, input, output);
}

void TamberonFFT::forwardFrames (const float* frames, std::complex<float>* spectrum, std::size_t numFrames) const
{
    Scratch scratch (frameSize);
    const auto n = (std::size_t) frameSize;
    const auto bins = (std::size_t) getNumBins();

    // Frames are laid out frameSize floats apart and spectrum rows getNumBins bins apart: for N =
    // 8, frame f starts at 8 f and its row at 5 f.
    for (std::size_t f = 0; f < numFrames; ++f)
        forwardWith (scratch, frames + f * n, spectrum + f * bins);
}

void TamberonFFT::inverseFrames (const std::complex<float>* spectrum, float* frames, std::size_t numFrames) const
{
    Scratch scratch (frameSize);
    const auto n = (std::size_t) frameSize;
    const auto bins = (std::size_t) getNumBins();

    for (std::size_t f = 0; f < numFrames; ++f)
        inverseWith (scratch, spectrum + f * bins, frames + f * n);
}
