/*
 * Generates repeatable normal numbers. splitMix64 expands the single seed into four state words;
 * nextBits advances that state, and nextUniform keeps the top 53 bits of each result. nextGaussian
 * makes normals in pairs and caches the second one for the next call.
 */
#include "Analysis/TamberonGaussian.h"

#include <cmath>

namespace
{
    std::uint64_t splitMix64 (std::uint64_t& x)
    {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    std::uint64_t rotateLeft (std::uint64_t x, int k)
    {
        // k is only 7 or 45 here, never 0, so the shift by 64 - k stays below 64.
        return (x << k) | (x >> (64 - k));
    }
}

TamberonGaussian::TamberonGaussian (std::uint64_t seed)
{
    // seed is advanced by reference, so the four words are four consecutive splitMix64 outputs.
    for (auto& s : state)
        s = splitMix64 (seed);
}

std::uint64_t TamberonGaussian::nextBits()
{
    const std::uint64_t result = rotateLeft (state[1] * 5, 7) * 9;
    const std::uint64_t t = state[1] << 17;

    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotateLeft (state[3], 45);

    return result;
}

double TamberonGaussian::nextUniform()
{
    // The top 53 bits scaled by 2^-53 give [0, 1); the largest value is (2^53 - 1) / 2^53.
    return (double) (nextBits() >> 11) * 0x1.0p-53;
}

double TamberonGaussian::nextGaussian()
{
    if (hasSpare)
    {
        hasSpare = false;
        return spare;
    }

    for (;;)
    {
        const double u = 2.0 * nextUniform() - 1.0;
        const double v = 2.0 * nextUniform() - 1.0;
        const double s = u * u + v * v;

        // s = 0 is rejected because log (s) / s would be undefined, and s of 1 or more lies
        // outside the unit disc; either case draws again.
        if (s > 0.0 && s < 1.0)
        {
            const double factor = std::sqrt (-2.0 * std::log (s) / s);
            // The second normal of the pair is returned by the next call without touching the
            // generator.
            spare = v * factor;
            hasSpare = true;
            return u * factor;
        }
    }
}

void TamberonGaussian::fill (float* destination, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = (float) nextGaussian();
}
