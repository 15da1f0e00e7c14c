/*
 * Turns a track's source path into the names shown and exported: nameOf drops the folders, and
 * withChannelSuffix puts channelSuffix's "_L" or "_R" before the name's extension.
 */
#include "Util/TamberonFileNames.h"

namespace TamberonFileNames
{
    juce::String nameOf (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    }

    juce::String channelSuffix (int sourceChannels, int channel)
    {
        if (sourceChannels <= 1)
            return {};

        return channel == 1 ? "_L" : "_R";
    }

    juce::String withChannelSuffix (const juce::String& path, int sourceChannels, int channel)
    {
        const auto suffix = channelSuffix (sourceChannels, channel);

        if (suffix.isEmpty())
            return path;

        const auto dot = path.lastIndexOfChar ('.');
        const auto nameStart = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1;

        // A dot before nameStart lies in a folder or is absent: "/a.b/c" gives dot 2 and nameStart
        // 5, so the suffix is appended, giving "/a.b/c_L".
        if (dot < nameStart)
            return path + suffix;

        return path.substring (0, dot) + suffix + path.substring (dot);
    }
}
