/*
 * Puts a folder's entry changes on the disk, either through a descriptor the caller already holds
 * or by opening the folder read-only just for the sync.
 */
#include "Storage/FolderSync.h"

#include "Util/TamberonPaths.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int FolderSync::sync (int folderDescriptor)
{
    return ::fsync (folderDescriptor) == 0 ? 0 : errno;
}

int FolderSync::sync (const juce::File& folder)
{
    const int fd = ::open (TamberonPaths::systemPath (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return errno;

    // The sync's error is held before the close, so a failing close cannot change the reason
    // reported.
    const int error = sync (fd);
    ::close (fd);
    return error;
}
