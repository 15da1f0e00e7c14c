/*
 * Recognises generated scratch names and empties the scratch folder of them. cleanUp first checks
 * what stands at the folder's path. Anything other than a folder is renamed aside and a new folder
 * is made. Otherwise the folder is listed through one descriptor, and the matching regular files
 * are deleted relative to it.
 */
#include "Shell/TamberonScratchFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool TamberonScratchFolder::isScratchFileName (const juce::String& name)
{
    if (name.length() != nameLength)
        return false;

    for (auto c : name)
        if (c < 'a' || c > 'y')
            return false;

    return true;
}

juce::File TamberonScratchFolder::getMovedAsideName (const juce::File& folder)
{
    auto candidate = folder.getSiblingFile (folder.getFileName() + ".moved-aside");

    // exists follows links, so a dangling link counts as taken only through isSymbolicLink.
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = folder.getSiblingFile (folder.getFileName() + ".moved-aside-" + juce::String (n));

    return candidate;
}

bool TamberonScratchFolder::cleanUp (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info;

    // stat follows a link to a folder: a scratch folder that the user linked elsewhere is used there.
    if (stat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
    {
        struct stat own;

        // lstat succeeds for anything at the path, a dangling link included; when it fails,
        // nothing is renamed.
        if (lstat (path.toRawUTF8(), &own) == 0
            && std::rename (path.toRawUTF8(), getMovedAsideName (folder).getFullPathName().toRawUTF8()) != 0)
            return false;

        if (! folder.getParentDirectory().createDirectory())
            return false;

        // mkdir also fails when the folder appeared in the meantime, and isDirectory accepts that
        // case.
        return ::mkdir (path.toRawUTF8(), 0700) == 0 || folder.isDirectory();
    }

    int folderFd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
        return true;

    DIR* listing = ::fdopendir (folderFd);

    if (listing == nullptr)
    {
        ::close (folderFd);
        return true;
    }

    // Names are collected first and deleted after the listing ends, so unlinking never changes the
    // directory while it is being read.
    juce::StringArray doomed;

    while (auto* entry = ::readdir (listing))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);

        if (! isScratchFileName (name))
            continue;

        struct stat entryInfo;

        if (::fstatat (folderFd, entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (entryInfo.st_mode))
            doomed.add (name);
    }

    for (auto& name : doomed)
        ::unlinkat (folderFd, name.toRawUTF8(), 0);

    ::closedir (listing);   // closes folderFd as well
    return true;
}
