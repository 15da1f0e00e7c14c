/*
 * Keeps the scratch folder usable, owned by one instance and tidy. prepare makes sure a folder, or
 * a link to one, stands at the path, and moves anything else there aside. A Lock then opens
 * instance.lock in that folder and holds an exclusive flock for as long as it keeps the
 * descriptor, and it can leave a short note there that readNote reads without locking. remember
 * records this process's scratch files in a set shared by all threads, and cleanUp, which needs a
 * held Lock, deletes scratch-named regular files that are remembered or hold a group file.
 */
#include "Util/TamberonScratchFolder.h"

#include "Model/TamberonFormatReader.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The dot keeps isScratchFileName from ever matching this name, so cleanUp never deletes the
    // lock file.
    const char* const lockFileName = "instance.lock";
    // Caps a note in writeNote and sizes readNote's buffer, so any note that writeNote accepts
    // fits in one read.
    constexpr size_t maxNoteBytes = 4096;

    std::mutex& rememberedLock()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::set<std::string>& rememberedPaths()
    {
        static std::set<std::string> paths;
        return paths;
    }

    /** True when the file holds a group file: empty (a new group before its first track), or with a
        tail that the reader accepts. */
    bool holdsGroupFile (const juce::File& file, juce::int64 size)
    {
        // An empty file counts without being opened, so cleanUp removes it along with the group
        // files.
        if (size == 0)
            return true;

        TamberonFormatReader reader (new juce::FileInputStream (file));
        return reader.isHeaderOK();
    }
}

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

    // A dangling link is not found by exists() yet still occupies the name, so it is tested on its
    // own.
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = folder.getSiblingFile (folder.getFileName() + ".moved-aside-" + juce::String (n));

    return candidate;
}

juce::File TamberonScratchFolder::getLockFile (const juce::File& folder)
{
    return folder.getChildFile (lockFileName);
}

bool TamberonScratchFolder::prepare (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    struct stat info;

    // stat follows a link to a folder: a scratch folder that the user linked elsewhere is used there.
    if (stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return true;

    struct stat own;

    // lstat sees the entry itself, so a file, a dangling link or a link to a non-folder is renamed
    // aside rather than deleted; if that rename fails, nothing is created.
    if (lstat (path.toRawUTF8(), &own) == 0
        && std::rename (path.toRawUTF8(), getMovedAsideName (folder).getFullPathName().toRawUTF8()) != 0)
        return false;

    if (! folder.getParentDirectory().createDirectory())
        return false;

    // The folder is made private to the user (0700); if mkdir fails because a folder appeared
    // there in between, that folder is accepted.
    return ::mkdir (path.toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

//==============================================================================
TamberonScratchFolder::Lock::Lock (const juce::File& scratchFolder) : folder (scratchFolder) {}

TamberonScratchFolder::Lock::~Lock()
{
    if (fd >= 0)
        ::close (fd);   // releases the lock
}

bool TamberonScratchFolder::Lock::tryAcquire()
{
    heldElsewhere = false;

    if (fd >= 0)
        return true;

    if (! prepare (folder))
        return false;

    // O_NOFOLLOW: a link in the lock file's place could lead anywhere, even to a file of another
    // program whose lock would then be taken.
    const int file = ::open (getLockFile (folder).getFullPathName().toRawUTF8(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);

    if (file < 0)
        return false;

    struct stat info;

    if (::fstat (file, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (file);
        return false;
    }

    int locked;

    do
        locked = ::flock (file, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
    {
        // EWOULDBLOCK means another open of the file holds the lock, whether in this process or
        // another; any other error leaves heldElsewhere false.
        heldElsewhere = errno == EWOULDBLOCK;
        ::close (file);
        return false;
    }

    fd = file;
    return true;
}

bool TamberonScratchFolder::Lock::writeNote (const juce::String& note)
{
    if (fd < 0)
        return false;

    const auto bytes = note.toStdString();

    // A note over maxNoteBytes is refused before truncating, so the old note stays in place.
    if (bytes.size() > maxNoteBytes || ::ftruncate (fd, 0) != 0)
        return false;

    size_t written = 0;

    // Offsets are explicit, so the descriptor's position does not matter; a short write resumes
    // where it stopped, and a zero or failed write gives up with part of the note written.
    while (written < bytes.size())
    {
        const auto result = ::pwrite (fd, bytes.data() + written, bytes.size() - written, (off_t) written);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        written += (size_t) result;
    }

    return true;
}

// Reads the note without taking the lock; returns an empty text when the lock file is missing, is
// a link (O_NOFOLLOW), is not a regular file or is empty.
juce::String TamberonScratchFolder::Lock::readNote (const juce::File& folder)
{
    const int file = ::open (getLockFile (folder).getFullPathName().toRawUTF8(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);

    if (file < 0)
        return {};

    struct stat info;
    juce::String note;

    if (::fstat (file, &info) == 0 && S_ISREG (info.st_mode))
    {
        char buffer[maxNoteBytes];
        ssize_t got;

        do
            got = ::pread (file, buffer, sizeof (buffer), 0);
        while (got < 0 && errno == EINTR);

        if (got > 0)
            note = juce::String::fromUTF8 (buffer, (int) got);
    }

    ::close (file);
    return note;
}

//==============================================================================
void TamberonScratchFolder::remember (const juce::File& scratchFile)
{
    const std::lock_guard<std::mutex> guard (rememberedLock());
    rememberedPaths().insert (scratchFile.getFullPathName().toStdString());
}

bool TamberonScratchFolder::isRemembered (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (rememberedLock());
    return rememberedPaths().count (file.getFullPathName().toStdString()) > 0;
}

// Returns false only when the lock is not held; a folder that cannot be opened or listed counts as
// having nothing to clean.
bool TamberonScratchFolder::cleanUp (const Lock& ownership)
{
    if (! ownership.isHeld())
        return false;

    const auto& folder = ownership.getFolder();
    int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
        return true;

    DIR* listing = ::fdopendir (folderFd);

    if (listing == nullptr)
    {
        ::close (folderFd);
        return true;
    }

    // Names are collected during the listing and deleted after it, so removing entries cannot
    // disturb readdir's walk.
    juce::StringArray doomed;

    while (auto* entry = ::readdir (listing))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);

        if (! isScratchFileName (name))
            continue;

        struct stat entryInfo;

        // Links are not followed, so a link, folder or other non-regular entry with a scratch name
        // is left alone.
        if (::fstatat (folderFd, entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (entryInfo.st_mode))
            continue;

        const auto file = folder.getChildFile (name);

        // A remembered file is deleted whatever it holds; any other scratch-named file is deleted
        // only when it is empty or reads as a group file.
        if (isRemembered (file) || holdsGroupFile (file, (juce::int64) entryInfo.st_size))
            doomed.add (name);
    }

    // unlinkat works inside the folder that was opened and listed, even if its path was replaced
    // meanwhile; a failed unlink is ignored.
    for (auto& name : doomed)
        ::unlinkat (folderFd, name.toRawUTF8(), 0);

    ::closedir (listing);   // closes folderFd as well
    return true;
}
