#pragma once

#include <juce_core/juce_core.h>

/** The rules by which a track's source path becomes the names the user sees and the exported file's
    name: the track list's rows and tips, the track picker's rows and title, export and its messages
    all take them from here. */
namespace TamberonFileNames
{
    /** The name part of a path: what follows its last backslash, and of that what follows its last
        slash (the whole path when it has neither). */
    juce::String nameOf (const juce::String& path);

    /** "_L" for channel 1 and "_R" for any other channel of a source with two or more channels; ""
        for a source with one. */
    juce::String channelSuffix (int sourceChannels, int channel);

    /** The path with the channel suffix placed before the extension of its name, or at the end of a
        name without a dot (a dot in a folder's name does not count). */
    juce::String withChannelSuffix (const juce::String& path, int sourceChannels, int channel);
}
