/*
 * Builds FileIdentity values from stat or fstat, copying device and inode and marking them valid;
 * any failed call gives the default invalid identity, which compares unequal to every identity.
 */
#include "Storage/FileIdentity.h"

#include "Util/TamberonPaths.h"

#include <sys/stat.h>

namespace
{
    FileIdentity fromStat (const struct stat& info)
    {
        FileIdentity identity;
        identity.device = (juce::uint64) info.st_dev;
        identity.inode = (juce::uint64) info.st_ino;
        identity.valid = true;
        return identity;
    }
}

FileIdentity FileIdentity::of (const juce::File& file)
{
    struct stat info {};

    // An empty File is turned away before any stat call.
    if (file == juce::File() || ::stat (TamberonPaths::systemPath (file).c_str(), &info) != 0)
        return {};

    return fromStat (info);
}

FileIdentity FileIdentity::ofDescriptor (int fd)
{
    struct stat info {};

    if (fd < 0 || ::fstat (fd, &info) != 0)
        return {};

    return fromStat (info);
}
