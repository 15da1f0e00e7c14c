#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

/** A fixed-size ring of samples that always holds the most recent run of pushed samples.
    Allocates only at construction. Not thread-safe: its owner serialises access. */
template <typename SampleType>
class TamberonScrollingBuffer
{
public:
    explicit TamberonScrollingBuffer (int numSamples)
        : samples (static_cast<size_t> (juce::jmax (1, numSamples)), true),
          size (juce::jmax (1, numSamples))
    {
    }

    /** Appends count samples at the write position, wrapping at the end. A run at least as long as the ring
        replaces it entirely with its last size samples, starting at index 0; the write position then stays. */
    void push (const SampleType* source, int count)
    {
        if (source == nullptr || count <= 0)
            return;

        if (count >= size)
        {
            std::memcpy (samples.get(), source + (count - size), sizeof (SampleType) * static_cast<size_t> (size));
            return;
        }

        const int firstPiece = juce::jmin (count, size - writePosition);
        std::memcpy (samples.get() + writePosition, source, sizeof (SampleType) * static_cast<size_t> (firstPiece));

        if (firstPiece < count)
            std::memcpy (samples.get(), source + firstPiece, sizeof (SampleType) * static_cast<size_t> (count - firstPiece));

        writePosition = (writePosition + count) % size;
    }

    /** Root mean square over the whole ring. The running sum is kept in single precision, each step
        squaring and adding in double precision. */
    float getRMS() const
    {
        float sum = 0.0f;

        for (int i = 0; i < size; ++i)
        {
            const double value = static_cast<double> (samples[i]);
            sum = static_cast<float> (static_cast<double> (sum) + value * value);
        }

        const auto mean = static_cast<float> (static_cast<double> (sum) / static_cast<double> (size));
        return std::sqrt (mean);
    }

    /** Zeroes every sample; the write position stays where it is. */
    void clear()                            { samples.clear (static_cast<size_t> (size)); }

    int getSize() const noexcept            { return size; }
    int getWritePosition() const noexcept   { return writePosition; }
    SampleType operator[] (int index) const { return samples[index]; }

private:
    juce::HeapBlock<SampleType> samples;
    int size;
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (TamberonScrollingBuffer)
};

//==============================================================================
/** Measures how much quieter the processed output is than the original: two rings of the most recent
    original and processed samples and their level difference, mapped to 0 (none) .. 1 (60 dB or more).
    It has no lock of its own; the group pushes, reads and clears it under the group lock. */
class TamberonProcessingSupressionMeter
{
public:
    static constexpr int ringSize = 3200;

    TamberonProcessingSupressionMeter() = default;

    void pushOriginal (const float* samples, int count)    { original.push (samples, count); }
    void pushProcessed (const float* samples, int count)   { processed.push (samples, count); }

    /** Zeroes both rings (the write positions stay). */
    void clear();

    /** The level of the original minus the level of the processed sound in dB, over 60, clamped to 0..1.
        Both rings silent, or a silent original, gives 0. */
    float getRMSDiffDB() const;

    const TamberonScrollingBuffer<float>& getOriginalRing() const noexcept    { return original; }
    const TamberonScrollingBuffer<float>& getProcessedRing() const noexcept   { return processed; }

private:
    TamberonScrollingBuffer<float> original { ringSize };
    TamberonScrollingBuffer<float> processed { ringSize };

    JUCE_DECLARE_NON_COPYABLE (TamberonProcessingSupressionMeter)
};
