#include "Util/TamberonRandomNames.h"

#include <random>

juce::String TamberonRandomNames::getRandomFilename (int count)
{
    // A generator of its own per call, seeded from the system's entropy source mixed with the clock,
    // so two calls in the same millisecond (or on two threads) still draw different names.
    std::random_device device;
    std::seed_seq seed { device(), device(),
                         static_cast<unsigned int> (juce::Time::getHighResolutionTicks()),
                         static_cast<unsigned int> (juce::Time::currentTimeMillis()) };
    std::mt19937 generator (seed);
    std::uniform_int_distribution<int> letter (0, 24);   // 'a' to 'y'

    juce::String name;
    name.preallocateBytes (static_cast<size_t> (juce::jmax (0, count)) + 1);

    for (int i = 0; i < count; ++i)
        name << juce::String::charToString (static_cast<juce::juce_wchar> ('a' + letter (generator)));

    return name;
}
