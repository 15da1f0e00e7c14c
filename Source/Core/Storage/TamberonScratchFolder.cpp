/*
 * Manages the program's scratch folder and its private folders. prepare makes the scratch folder,
 * moving any non-folder at its path aside first. Lock holds an exclusive flock on a lock file
 * inside it, which carries a short note. createScratchFile makes files under fresh random names,
 * records each in LeftoverRecords and in a process-wide set of remembered paths. cleanUp at start
 * and cleanUpAtEnd work only while the Lock is held: they settle recorded leftovers and delete the
 * program's files from the scratch folder and from a private analysis folder, and they keep
 * unsaved groups from earlier runs.
 */
#include "Storage/TamberonScratchFolder.h"

#include "Storage/FolderSync.h"
#include "Storage/LeftoverRecords.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonRandomNames.h"
#include "Util/TamberonText.h"

#include <cerrno>
#include <cstring>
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
    const char* const lockFileName = "instance.lock";

    /** The program's private folder (made 0700 when missing, and its location with it when create is
        true), opened without following a link and checked through that descriptor: a folder of this
        user that no one else may write into (one that others may only read is made 0700). The
        descriptor, or -1 with problem saying why the folder cannot be used. */
    int openPrivateFolder (const juce::File& folder, juce::String& problem, bool create = false)
    {
        // Every refusal gives -1 with a message that names the folder and asks the user to pick
        // another location.
        const auto path = folder.getFullPathName();
        auto refuse = [&problem, &path] (const juce::String& why)
        {
            problem = "the folder " + path + " cannot hold the temporary files (" + why
                      + "); please choose another temporary files location in the settings";
            return -1;
        };

        if (create)
        {
            if (const auto location = folder.getParentDirectory(); ! TamberonPaths::isFolder (location))
            {
                if (TamberonPaths::exists (location))
                    return refuse (std::strerror (ENOTDIR));

                if (const auto made = TamberonPaths::createFolder (location); made.failed())
                    return refuse (made.getErrorMessage());
            }

            // EEXIST is accepted here because the checks below, made through the descriptor,
            // decide whether an existing entry may be used.
            if (::mkdir (TamberonPaths::systemPath (path).c_str(), 0700) != 0 && errno != EEXIST)
                return refuse (std::strerror (errno));
        }

        // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a file fail with ENOTDIR;
        // both get the same message.
        const int fd = ::open (TamberonPaths::systemPath (path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return refuse (errno == ELOOP || errno == ENOTDIR ? juce::String ("it is a link or a file, not a folder of its own")
                                                             : juce::String (std::strerror (errno)));

        struct stat info {};
        juce::String why;

        // A mode of 0750 passes the write test and is changed to 0700, while 0770 is refused
        // because group write (020) is set.
        if (::fstat (fd, &info) != 0)
            why = std::strerror (errno);
        else if (info.st_uid != ::geteuid())
            why = "it belongs to another user";
        else if ((info.st_mode & 022) != 0)
            why = "other users may write into it";
        else if ((info.st_mode & 0777) != 0700 && ::fchmod (fd, 0700) != 0)
            why = "its mode cannot be made 0700: " + juce::String (std::strerror (errno));

        if (why.isNotEmpty())
        {
            ::close (fd);
            return refuse (why);
        }

        return fd;
    }
    // writeNote refuses a note longer than this, and readNote reads at most this many bytes.
    constexpr size_t maxNoteBytes = 4096;

    // Function-local statics are made on first use, with an initialization that is thread-safe.
    // The mutex guards every access to the set below.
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

    /** What emptying a folder keeps: the unsaved groups of earlier runs (isUnsavedGroup), listed in
        found when given. */
    struct Keep
    {
        const TamberonScratchFolder::ContentCheck& isUnsavedGroup;
        juce::Array<juce::File>* found;
    };

    /** Deletes this program's files from the open folder (see the class comment); closes folderFd. */
    void emptyFolder (int folderFd, const juce::File& folder, const TamberonScratchFolder::ContentCheck& isProgramFile,
                      const Keep& keep);

    /** Empties the scratch folder and, when given and private, the analysis output folder. */
    void emptyFolders (const juce::File& folder, const juce::File& analysisOutputFolder,
                       const TamberonScratchFolder::ContentCheck& isProgramFile, const Keep& keep);
}

bool TamberonScratchFolder::isScratchFileName (const juce::String& name)
{
    // The name must be exactly nameLength characters long, each from 'a' to 'y'.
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

    // The first candidate is "<name>.moved-aside", then "<name>.moved-aside-2", "-3" and so on. A
    // name is taken when either exists or isLink reports it.
    for (int n = 2; TamberonPaths::exists (candidate) || TamberonPaths::isLink (candidate); ++n)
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
    if (stat (TamberonPaths::systemPath (path).c_str(), &info) == 0 && S_ISDIR (info.st_mode))
        return true;

    struct stat own;

    // lstat finds anything at the path that is not a folder, including a link to a non-folder or a
    // dangling link. It is renamed aside, never deleted, and a failed rename fails prepare.
    if (lstat (TamberonPaths::systemPath (path).c_str(), &own) == 0
        && std::rename (TamberonPaths::systemPath (path).c_str(), TamberonPaths::systemPath (getMovedAsideName (folder)).c_str()) != 0)
        return false;

    if (! TamberonPaths::createFolder (folder.getParentDirectory()))
        return false;

    // A mkdir that fails still succeeds when a folder is now found at the path.
    if (::mkdir (TamberonPaths::systemPath (path).c_str(), 0700) != 0)
        return TamberonPaths::isFolder (folder);

    // Its entry on the disk before the records of files kept in it count on it.
    FolderSync::sync (folder.getParentDirectory());
    return true;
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
    // heldElsewhere is cleared on each call, so it tells only about the latest attempt.
    heldElsewhere = false;

    if (fd >= 0)
        return true;

    if (! prepare (folder))
        return false;

    // O_NOFOLLOW: a link in the lock file's place could lead anywhere, even to a file of another
    // program whose lock would then be taken.
    const int file = ::open (TamberonPaths::systemPath (getLockFile (folder)).c_str(),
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

    // LOCK_NB returns at once instead of waiting. Only EWOULDBLOCK means another holder; any other
    // failure leaves heldElsewhere false.
    do
        locked = ::flock (file, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
    {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close (file);
        return false;
    }

    // The descriptor stays open as long as the Lock lives, because closing it in the destructor
    // releases the flock.
    fd = file;
    return true;
}

bool TamberonScratchFolder::Lock::writeNote (const juce::String& note)
{
    if (fd < 0)
        return false;

    const auto bytes = TamberonText::toBytes (note);

    // Truncating first means a shorter note leaves no tail of the old one behind.
    if (bytes.size() > maxNoteBytes || ::ftruncate (fd, 0) != 0)
        return false;

    size_t written = 0;

    while (written < bytes.size())
    {
        // Writes go to explicit offsets, so a partial write continues where it stopped. A return
        // of 0 is taken as failure, so the loop cannot spin.
        const auto result = ::pwrite (fd, bytes.data() + written, bytes.size() - written, (off_t) written);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        written += (size_t) result;
    }

    return true;
}

juce::String TamberonScratchFolder::Lock::readNote (const juce::File& folder)
{
    // Reading takes no lock, so any process can read the note of the holder.
    const int file = ::open (TamberonPaths::systemPath (getLockFile (folder)).c_str(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);

    if (file < 0)
        return {};

    struct stat info;
    juce::String note;

    if (::fstat (file, &info) == 0 && S_ISREG (info.st_mode))
    {
        char buffer[maxNoteBytes];
        ssize_t got;

        // A single pread from offset 0; a note caught halfway through a rewrite comes back as
        // whatever bytes are there.
        do
            got = ::pread (file, buffer, sizeof (buffer), 0);
        while (got < 0 && errno == EINTR);

        if (got > 0)
            note = TamberonText::fromBytes (buffer, (size_t) got);
    }

    ::close (file);
    return note;
}

//==============================================================================
void TamberonScratchFolder::remember (const juce::File& scratchFile)
{
    const std::lock_guard<std::mutex> guard (rememberedLock());
    // Paths are keyed by their full path string and are shared by all threads of the process for
    // its whole life.
    rememberedPaths().insert (scratchFile.getFullPathName().toStdString());
}

bool TamberonScratchFolder::isRemembered (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (rememberedLock());
    return rememberedPaths().count (file.getFullPathName().toStdString()) > 0;
}

bool TamberonScratchFolder::cleanUp (const Lock& ownership, const ContentCheck& isProgramFile,
                                     const juce::File& analysisOutputFolder, juce::StringArray* notes,
                                     const ContentCheck& isUnsavedGroup, juce::Array<juce::File>* unsavedGroups)
{
    if (! ownership.isHeld())
        return false;

    // leave keeps this process's own records, since their files are in use. Leftovers are settled
    // before the folder is emptied, so files they kept or put back are seen by emptyFolders.
    LeftoverRecords::removeLeftovers (ownership.getFolder(), LeftoverRecords::OwnRecords::leave, notes, isUnsavedGroup);
    emptyFolders (ownership.getFolder(), analysisOutputFolder, isProgramFile, { isUnsavedGroup, unsavedGroups });
    return true;
}

bool TamberonScratchFolder::cleanUpAtEnd (const Lock& ownership, const ContentCheck& isProgramFile,
                                          const juce::File& analysisOutputFolder, const ContentCheck& isUnsavedGroup)
{
    if (! ownership.isHeld())
        return false;

    // Here the folders are emptied first, so that dropGone then finds this run's files gone and
    // drops their records. No notes are gathered at the end.
    emptyFolders (ownership.getFolder(), analysisOutputFolder, isProgramFile, { isUnsavedGroup, nullptr });
    LeftoverRecords::removeLeftovers (ownership.getFolder(), LeftoverRecords::OwnRecords::dropGone);
    return true;
}

namespace
{
    void emptyFolders (const juce::File& folder, const juce::File& analysisOutputFolder,
                       const TamberonScratchFolder::ContentCheck& isProgramFile, const Keep& keep)
    {
        // The scratch folder is opened following links, matching prepare, which uses a folder the
        // user linked elsewhere.
        if (const int folderFd = ::open (TamberonPaths::systemPath (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
            emptyFolder (folderFd, folder, isProgramFile, keep);

        // A private folder elsewhere only while it passes the checks: never one that another user made.
        if (analysisOutputFolder != juce::File() && analysisOutputFolder != folder && TamberonPaths::isFolder (analysisOutputFolder))
        {
            juce::String problem;

            // openPrivateFolder is called without create, so a missing analysis folder is never
            // made just to be emptied.
            if (const int outputFd = openPrivateFolder (analysisOutputFolder, problem); outputFd >= 0)
                emptyFolder (outputFd, analysisOutputFolder, isProgramFile, keep);
        }
    }
}

//==============================================================================
juce::Result TamberonScratchFolder::preparePrivateFolder (const juce::File& folder)
{
    juce::String problem;
    const int fd = openPrivateFolder (folder, problem, true);

    if (fd < 0)
        return juce::Result::fail (problem);

    ::close (fd);
    return juce::Result::ok();
}

bool TamberonScratchFolder::NewFile::isStillThere() const
{
    struct stat info {};
    // lstat does not follow a link, so a link or another file that took the name since creation
    // makes this false.
    return file != juce::File() && ::lstat (TamberonPaths::systemPath (file).c_str(), &info) == 0 && S_ISREG (info.st_mode)
           && (juce::uint64) info.st_dev == device && (juce::uint64) info.st_ino == inode;
}

TamberonScratchFolder::NewFile TamberonScratchFolder::createScratchFile (const juce::File& folder)
{
    NewFile made;
    int folderFd = -1;

    // The scratch folder may be a link the user made, so it goes through prepare. Any other folder
    // must pass the private-folder checks.
    if (folder == TamberonPaths::getScratchFolder())
    {
        if (prepare (folder))
            folderFd = ::open (TamberonPaths::systemPath (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (folderFd < 0)
            made.error = "the folder " + folder.getFullPathName() + " cannot be made or opened"
                         + (errno != 0 ? ": " + juce::String (std::strerror (errno)) : juce::String());
    }
    else
    {
        folderFd = openPrivateFolder (folder, made.error, true);
    }

    if (folderFd < 0)
        return made;

    // A fresh name that no file has yet: the new file never takes anything's place.
    for (int attempt = 0; attempt < 100 && made.file == juce::File(); ++attempt)
    {
        const auto name = TamberonRandomNames::getRandomFilename (nameLength);
        // O_EXCL with O_NOFOLLOW fails on any existing entry, a link included, so only EEXIST is
        // retried with a new name. Any other error ends the attempts.
        const int fd = ::openat (folderFd, TamberonPaths::systemPath (name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            made.error = "cannot create a file in " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
            break;
        }

        struct stat info {};
        ::fstat (fd, &info);
        made.file = folder.getChildFile (name);
        made.device = (juce::uint64) info.st_dev;
        made.inode = (juce::uint64) info.st_ino;
        // The path is remembered before the record is written, so this process's own emptying
        // treats the file as its own even when the record could not be written.
        remember (made.file);
        LeftoverRecords::add (LeftoverRecords::Kind::scratch, fd, made.file);
        ::close (fd);
    }

    if (made.file == juce::File() && made.error.isEmpty())
        made.error = "cannot find a free name in " + folder.getFullPathName();

    ::close (folderFd);
    return made;
}

namespace
{
    void emptyFolder (int folderFd, const juce::File& folder, const TamberonScratchFolder::ContentCheck& isProgramFile,
                      const Keep& keep)
    {
        // On success the listing takes over folderFd; on failure the descriptor is still this
        // function's to close.
        DIR* listing = ::fdopendir (folderFd);

        if (listing == nullptr)
        {
            ::close (folderFd);
            return;
        }

        // Names are collected first and removed after the listing ends, so the directory is not
        // changed while readdir walks it.
        juce::StringArray doomed;

        while (auto* entry = ::readdir (listing))
        {
            const auto name = TamberonText::fromSystem (entry->d_name);

            if (! TamberonScratchFolder::isScratchFileName (name))
                continue;

            struct stat entryInfo;

            // Only regular files, not followed through links and owned by the effective user, are
            // ever candidates.
            if (::fstatat (folderFd, entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (entryInfo.st_mode)
                || entryInfo.st_uid != ::geteuid())
                continue;

            const auto file = folder.getChildFile (name);

            // A group that an earlier run left unsaved is the user's: it stays, for the start to list.
            if (TamberonScratchFolder::isRemembered (file))
                doomed.add (name);
            else if (keep.isUnsavedGroup != nullptr && keep.isUnsavedGroup (file))
            {
                if (keep.found != nullptr)
                    keep.found->add (file);
            }
            else if (isProgramFile != nullptr && isProgramFile (file))
                doomed.add (name);
        }

        for (auto& name : doomed)
            ::unlinkat (folderFd, TamberonPaths::systemPath (name).c_str(), 0);

        ::closedir (listing);   // closes folderFd as well
    }
}
