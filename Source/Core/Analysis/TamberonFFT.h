#pragma once

#include <complex>
#include <cstddef>

/** A real FFT of one power-of-two size on FFTW (single precision).

    The spectrum of a frame of N samples is N/2 + 1 complex bins, real part first (the packed layout
    with the imaginary parts of bins 0 and N/2 zero):
    - forward is unscaled: X[k] = sum over n of x[n] e^(-2 pi i k n / N);
    - inverse is FFTW's unnormalised backward transform divided by 2 N:
      x[n] = (1 / (2 N)) sum over the full Hermitian spectrum of X[k] e^(+2 pi i k n / N),
      with the imaginary parts of bins 0 and N/2 ignored. inverse (forward (x)) is therefore x / 2.

    The plans are made once, in the constructor, with FFTW_ESTIMATE so that results are repeatable.
    Plan creation and destruction are serialised through a process-wide lock (FFTW's planner is not
    thread-safe); the transforms themselves run on the caller's buffers through FFTW's new-array
    execute functions, so one object may be used from several threads at once. */
class TamberonFFT
{
public:
    /** frameSize must be a power of two of at least 4. */
    explicit TamberonFFT (int frameSize);
    ~TamberonFFT();

    TamberonFFT (const TamberonFFT&) = delete;
    TamberonFFT& operator= (const TamberonFFT&) = delete;

    int getFrameSize() const noexcept   { return frameSize; }
    int getNumBins() const noexcept     { return frameSize / 2 + 1; }
    /** The integer part of log2 (frameSize). */
    int getOrder() const noexcept       { return order; }

    /** One frame: frameSize samples in, frameSize / 2 + 1 bins out. Any alignment. */
    void forward (const float* input, std::complex<float>* output) const;
    /** One frame: frameSize / 2 + 1 bins in (left untouched), frameSize samples out. Any alignment. */
    void inverse (const std::complex<float>* input, float* output) const;

    /** numFrames frames of frameSize samples, one after another, into numFrames rows of bins. */
    void forwardFrames (const float* frames, std::complex<float>* spectrum, std::size_t numFrames) const;
    /** numFrames rows of bins into numFrames frames of frameSize samples. */
    void inverseFrames (const std::complex<float>* spectrum, float* frames, std::size_t numFrames) const;

    static bool isValidSize (int size) noexcept;

private:
    struct Scratch;

    void forwardWith (Scratch&, const float* input, std::complex<float>* output) const;
    void inverseWith (Scratch&, const std::complex<float>* input, float* output) const;

    int frameSize = 0;
    int order = 0;
    void* forwardPlan = nullptr;   // fftwf_plan
    void* inversePlan = nullptr;   // fftwf_plan
};
