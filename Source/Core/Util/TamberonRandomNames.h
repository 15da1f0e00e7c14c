#pragma once

#include <juce_core/juce_core.h>

/** The generated names of the scratch files that back new groups and hold analysis outputs. */
struct TamberonRandomNames
{
    /** count letters, each from 'a' to 'y'. */
    static juce::String getRandomFilename (int count);
};
