#pragma once

#include <cstddef>
#include <cstdint>

/** A repeatable source of standard normal numbers (mean 0, standard deviation 1).

    The uniform stream is xoshiro256** seeded through splitmix64; the normal transform is
    Marsaglia's polar method in double precision. Unlike std::normal_distribution, the sequence
    for a given seed is the same with every compiler and standard library, so an analysis that
    starts from it is repeatable everywhere.
*/
class TamberonGaussian
{
public:
    explicit TamberonGaussian (std::uint64_t seed = 1);

    /** The next 64 uniformly distributed bits. */
    std::uint64_t nextBits();

    /** The next uniform double in [0, 1) (53 random bits). */
    double nextUniform();

    /** The next standard normal number. */
    double nextGaussian();

    /** Fills count floats with consecutive standard normal numbers. */
    void fill (float* destination, std::size_t count);

private:
    std::uint64_t state[4];
    double spare = 0.0;
    bool hasSpare = false;
};
