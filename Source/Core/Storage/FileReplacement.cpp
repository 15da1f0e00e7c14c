#include "Storage/FileReplacement.h"

#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FolderSync.h"
#include "Storage/LeftoverRecords.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const temporaryMarker = ".tamberon-";
    constexpr int maxNameBytes = 255;
    constexpr int maxLinks = 40;
    constexpr int creationAttempts = 4;

    /** The mode a new file gets: 0666 less the process's umask, read without changing it (umask(2)
        would change it for every thread for a moment). */
    mode_t newFileMode()
    {
        mode_t mask = 022;
        const auto status = juce::File ("/proc/self/status").loadFileAsString();

        for (auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith ("Umask:"))
                mask = (mode_t) std::strtol (line.fromFirstOccurrenceOf (":", false, false).trim().toRawUTF8(), nullptr, 8) & 0777;

        return (mode_t) (0666 & ~mask);
    }
}

//==============================================================================
juce::String FileReplacement::makeTemporaryName (const juce::String& name, const juce::String& token)
{
    const auto suffix = juce::String (temporaryMarker) + token;
    const int room = maxNameBytes - 1 - (int) suffix.getNumBytesAsUTF8();
    auto base = name;

    while ((int) base.getNumBytesAsUTF8() > room)
        base = base.dropLastCharacters (1);

    return "." + base + suffix;
}

bool FileReplacement::isTemporaryFileName (const juce::String& name)
{
    const auto marker = name.lastIndexOf (temporaryMarker);

    return name.startsWithChar ('.') && marker >= 0
           && LeftoverRecords::isToken (name.substring (marker + (int) std::strlen (temporaryMarker)));
}

juce::File FileReplacement::resolveLinks (const juce::File& file)
{
    auto path = file.getFullPathName();

    for (int depth = 0; depth <= maxLinks; ++depth)
    {
        struct stat info {};

        if (::lstat (TamberonPaths::systemPath (path).c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return juce::File (path);

        char buffer[4096];
        const auto length = ::readlink (TamberonPaths::systemPath (path).c_str(), buffer, sizeof (buffer) - 1);

        if (length <= 0)
            return {};

        const auto linked = TamberonText::fromBytes (buffer, (size_t) length);
        path = juce::File::isAbsolutePath (linked) ? juce::File (linked).getFullPathName()
                                                   : juce::File (path).getParentDirectory().getChildFile (linked).getFullPathName();
    }

    return {};
}

//==============================================================================
FileReplacement::FileReplacement (const juce::File& targetFile)
    : target (targetFile)
{
    if (target == juce::File())
    {
        fail ("no file to replace");
        return;
    }

    resolvedTarget = resolveLinks (target);

    if (resolvedTarget == juce::File())
    {
        failWithSystemError ("cannot follow the links of " + target.getFullPathName(), ELOOP);
        return;
    }

    folderPath = resolvedTarget.getParentDirectory().getFullPathName();
    targetName = resolvedTarget.getFileName();
    folderFd = ::open (TamberonPaths::systemPath (folderPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
    {
        failWithSystemError ("cannot open the folder " + folderPath, errno);
        return;
    }

    struct stat existing {};

    if (::fstatat (folderFd, TamberonPaths::systemPath (targetName).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISDIR (existing.st_mode))
        {
            failWithSystemError ("cannot replace " + resolvedTarget.getFullPathName(), EISDIR);
            return;
        }

        if (! S_ISREG (existing.st_mode))
        {
            fail ("cannot replace " + resolvedTarget.getFullPathName() + ": it is not a regular file");
            return;
        }
    }

    for (int attempt = 0; attempt < creationAttempts && fd < 0; ++attempt)
    {
        token = LeftoverRecords::makeToken();
        const auto name = makeTemporaryName (targetName, token);

        // Recorded before it exists, and again once it does (its device, inode and birth time): a kill
        // at any moment leaves a record of it. The first record goes with the second.
        plannedRecord = LeftoverRecords::addPlanned (LeftoverRecords::Kind::temporary,
                                                     juce::File (folderPath).getChildFile (name), resolvedTarget);
        fd = ::openat (folderFd, TamberonPaths::systemPath (name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int error = errno;

        if (fd >= 0)
        {
            temporaryName = name;
            temporaryRecord = LeftoverRecords::add (LeftoverRecords::Kind::temporary, fd, getTemporaryFile(),
                                                    resolvedTarget, token);
            break;
        }

        LeftoverRecords::remove (plannedRecord);
        plannedRecord.clear();
        errno = error;

        if (error != EEXIST)
            break;
    }

    if (fd < 0)
    {
        failWithSystemError ("cannot create a file in " + folderPath, errno);
        return;
    }

    struct stat own {};

    if (::fstat (fd, &own) != 0)
    {
        failWithSystemError ("cannot read the state of " + getTemporaryFile().getFullPathName(), errno);
        discard();
        return;
    }

    device = own.st_dev;
    inode = own.st_ino;
}

FileReplacement::~FileReplacement()
{
    if (committed)
        dropKeptVersion();
    else
        discard();

    if (folderFd >= 0)
        ::close (folderFd);
}

//==============================================================================
bool FileReplacement::fail (const juce::String& what)
{
    if (status.wasOk())
        status = juce::Result::fail (what);

    return false;
}

bool FileReplacement::failWithSystemError (const juce::String& what, int error)
{
    const juce::String reason (std::strerror (error));

    if (status.wasOk())
        systemError = reason;

    return fail (what + ": " + reason);
}

juce::File FileReplacement::getTemporaryFile() const
{
    return temporaryName.isEmpty() ? juce::File() : juce::File (folderPath).getChildFile (temporaryName);
}

juce::File FileReplacement::getDescriptorFile() const
{
    return fd >= 0 ? juce::File ("/proc/self/fd/" + juce::String (fd)) : juce::File();
}

std::unique_ptr<CheckedFileOutputStream> FileReplacement::createOutputStream (size_t bufferSize) const
{
    if (! isOpen())
        return nullptr;

    return std::make_unique<CheckedFileOutputStream> (fd, getTemporaryFile(), bufferSize);
}

bool FileReplacement::replaceWith (const void* data, size_t numBytes)
{
    if (! isOpen())
        return fail ("cannot replace " + target.getFullPathName());

    {
        auto out = createOutputStream();

        // Synced by commit(): one sync for the file.
        if (! (out->setPosition (0) && out->truncate() && out->write (data, numBytes) && out->finish (false)))
        {
            if (out->getSystemError().isNotEmpty() && status.wasOk())
                systemError = out->getSystemError();

            return fail (out->getStatus().getErrorMessage());
        }
    }

    return commit();
}

bool FileReplacement::nameLeadsTo (const juce::String& name, dev_t dev, ino_t ino) const
{
    struct stat info {};
    return ::fstatat (folderFd, TamberonPaths::systemPath (name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
           && info.st_dev == dev && info.st_ino == ino;
}

//==============================================================================
bool FileReplacement::commit (bool keepEarlier)
{
    if (! isOpen() || status.failed())
        return fail ("cannot replace " + target.getFullPathName());

    const auto temporaryPath = getTemporaryFile().getFullPathName();

    if (::fsync (fd) != 0)
        return failWithSystemError ("cannot sync " + temporaryPath, errno);

    struct stat earlier {};
    const bool hadEarlier = ::fstatat (folderFd, TamberonPaths::systemPath (targetName).c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;

    if (hadEarlier && ! S_ISREG (earlier.st_mode))
        return fail ("cannot replace " + resolvedTarget.getFullPathName() + ": it is not a regular file");

    if (const int error = takeAttributes (fd, hadEarlier ? &earlier : nullptr); error != 0)
        return failWithSystemError ("cannot set the mode of " + temporaryPath, error);

    // Nothing but this file may take the target's place, whatever took over the temporary name.
    if (! nameLeadsTo (temporaryName, device, inode))
        return fail (temporaryPath + " was replaced while it was written");

    if (keepEarlier && hadEarlier && ! keepEarlierVersion (earlier))
        return false;

    // A target that is itself a temporary file of ours (another replacement's, rewritten through this
    // one) is recorded with its new content before it gets it: that replacement adopts the record.
    juce::String arrivalRecord;

    if (isTemporaryFileName (targetName))
        arrivalRecord = LeftoverRecords::add (LeftoverRecords::Kind::temporary, fd, resolvedTarget);

    if (::renameat (folderFd, TamberonPaths::systemPath (temporaryName).c_str(), folderFd, TamberonPaths::systemPath (targetName).c_str()) != 0)
    {
        const int error = errno;
        LeftoverRecords::remove (arrivalRecord);

        if (keptMovedAside && ::renameat (folderFd, TamberonPaths::systemPath (keptName).c_str(), folderFd, TamberonPaths::systemPath (targetName).c_str()) == 0)
            FolderSync::sync (folderFd);   // back at its name on the disk before its record goes

        keptMovedAside = false;
        dropKeptVersion();
        return failWithSystemError ("cannot rename " + temporaryPath + " to " + resolvedTarget.getFullPathName(), error);
    }

    committed = true;
    committedDevice = device;
    committedInode = inode;

    // The rename is done: a folder that cannot be synced leaves it to the system's own write-back.
    FolderSync::sync (folderFd);

    forgetTemporaryRecords();
    closeDescriptor();
    return true;
}

int FileReplacement::takeAttributes (int descriptor, const struct stat* replaced)
{
    if (replaced == nullptr)
        return ::fchmod (descriptor, newFileMode()) == 0 ? 0 : errno;

    // The owner and group where the system lets this process give them (the owner only as root; a
    // group the user belongs to), then the mode: chown clears the set-id bits.
    if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())
        if (::fchown (descriptor, replaced->st_uid, replaced->st_gid) != 0)
            (void) ::fchown (descriptor, (uid_t) -1, replaced->st_gid);

    return ::fchmod (descriptor, replaced->st_mode & 07777) == 0 ? 0 : errno;
}

bool FileReplacement::reattach()
{
    if (! isOpen())
        return fail ("cannot replace " + target.getFullPathName());

    if (nameLeadsTo (temporaryName, device, inode))
        return true;

    const int replaced = ::openat (folderFd, TamberonPaths::systemPath (temporaryName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};

    if (replaced < 0 || ::fstat (replaced, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        if (replaced >= 0)
            ::close (replaced);

        return fail (getTemporaryFile().getFullPathName() + " was replaced while it was written");
    }

    closeDescriptor();
    fd = replaced;
    device = info.st_dev;
    inode = info.st_ino;

    // The file's own record first, then the others of the name go (the empty file's, and the one the
    // writer made before its rename), once the rename is on the disk: at no moment, not even after a
    // power loss, is a file there without a record.
    temporaryRecord = LeftoverRecords::add (LeftoverRecords::Kind::temporary, fd, getTemporaryFile(), resolvedTarget,
                                            {}, takenFrom);
    FolderSync::sync (folderFd);
    LeftoverRecords::removeOthersFor (getTemporaryFile(), temporaryRecord);
    return true;
}

bool FileReplacement::takeOver (const juce::File& source)
{
    if (! isOpen() || status.failed())
        return fail ("cannot replace " + target.getFullPathName());

    const auto sourcePath = source.getFullPathName();
    struct stat info {};

    if (::lstat (TamberonPaths::systemPath (sourcePath).c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
        return fail ("cannot move " + sourcePath + ": it is no regular file of this user");

    // Recorded under the name it is about to get, before it gets it.
    // A file that holds what must outlive a crash goes back there from a later start.
    const auto moveRecord = LeftoverRecords::addExisting (LeftoverRecords::Kind::temporary, source, getTemporaryFile(),
                                                          resolvedTarget, {}, source);

    if (::renameat (AT_FDCWD, TamberonPaths::systemPath (sourcePath).c_str(), folderFd, TamberonPaths::systemPath (temporaryName).c_str()) != 0)
    {
        const int error = errno;
        LeftoverRecords::remove (moveRecord);
        return failWithSystemError ("cannot move " + sourcePath + " to " + getTemporaryFile().getFullPathName(), error);
    }

    // Gone from its folder on the disk too (reattach syncs this one).
    FolderSync::sync (source.getParentDirectory());
    takenFrom = source;
    return reattach();
}

bool FileReplacement::giveBack()
{
    if (! isOpen() || takenFrom == juce::File() || ! nameLeadsTo (temporaryName, device, inode))
        return fail ("nothing to give back to " + takenFrom.getFullPathName());

    if (::renameat (folderFd, TamberonPaths::systemPath (temporaryName).c_str(), AT_FDCWD, TamberonPaths::systemPath (takenFrom).c_str()) != 0)
        return failWithSystemError ("cannot move " + getTemporaryFile().getFullPathName() + " back to "
                                        + takenFrom.getFullPathName(), errno);

    // Back under its earlier name and the record it had there, on the disk: nothing of this object's is
    // left.
    FolderSync::sync (folderFd);
    FolderSync::sync (takenFrom.getParentDirectory());
    closeDescriptor();
    forgetTemporaryRecords();
    takenFrom = juce::File();
    return true;
}

juce::var FileReplacement::describeForSet()
{
    if (! isOpen() && ! committed)
        return {};

    // Before the commit: the name the earlier version will be kept under, fixed now. After it: the
    // name it is kept under, if any.
    if (! committed && plannedKeptName.isEmpty())
        plannedKeptName = makeTemporaryName (targetName, LeftoverRecords::makeToken());

    const auto kept = committed ? keptName : plannedKeptName;
    struct stat earlier {};
    const bool hadEarlier = kept.isNotEmpty()
                            && ::fstatat (folderFd, TamberonPaths::systemPath (committed ? kept : targetName).c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0
                            && S_ISREG (earlier.st_mode);

    auto* member = new juce::DynamicObject();
    member->setProperty ("target", resolvedTarget.getFullPathName());
    member->setProperty ("temporary", getTemporaryFile().getFullPathName());
    member->setProperty ("device", (juce::int64) (committed ? committedDevice : device));
    member->setProperty ("inode", (juce::int64) (committed ? committedInode : inode));
    member->setProperty ("born", LeftoverRecords::birthTimeOf (committed ? resolvedTarget : getTemporaryFile()));
    member->setProperty ("kept", juce::File (folderPath).getChildFile (kept.isNotEmpty() ? kept : temporaryName).getFullPathName());
    member->setProperty ("hadEarlier", hadEarlier);
    member->setProperty ("earlierDevice", hadEarlier ? (juce::int64) earlier.st_dev : (juce::int64) -1);
    member->setProperty ("earlierInode", hadEarlier ? (juce::int64) earlier.st_ino : (juce::int64) -1);
    member->setProperty ("earlierBorn", hadEarlier ? LeftoverRecords::birthTimeOf (juce::File (folderPath).getChildFile (committed ? kept : targetName))
                                                   : (juce::int64) -1);
    return juce::var (member);
}

bool FileReplacement::keepEarlierVersion (const struct stat& earlier)
{
    // The name a set's record gave it, else a new one.
    keptName = plannedKeptName.isNotEmpty() ? plannedKeptName : makeTemporaryName (targetName, LeftoverRecords::makeToken());
    const auto keptFile = juce::File (folderPath).getChildFile (keptName);

    // Recorded before the name exists: a kill between moving it aside and the rename puts it back.
    keptRecord = LeftoverRecords::addExisting (LeftoverRecords::Kind::keptVersion, resolvedTarget, keptFile, resolvedTarget);

    if (::linkat (folderFd, TamberonPaths::systemPath (targetName).c_str(), folderFd, TamberonPaths::systemPath (keptName).c_str(), 0) == 0)
    {
        keptAsLink = nameLeadsTo (keptName, earlier.st_dev, earlier.st_ino);

        if (keptAsLink)
            return true;

        if (::unlinkat (folderFd, TamberonPaths::systemPath (keptName).c_str(), 0) == 0)
            FolderSync::sync (folderFd);
    }
    else if (errno != EEXIST
             && ::renameat2 (folderFd, TamberonPaths::systemPath (targetName).c_str(), folderFd, TamberonPaths::systemPath (keptName).c_str(), RENAME_NOREPLACE) == 0)
    {
        // A file system without second names (FAT): the earlier version moves aside for the moment.
        keptMovedAside = true;
        return true;
    }

    const int error = errno;
    LeftoverRecords::remove (keptRecord);
    keptRecord.clear();
    keptName.clear();
    return failWithSystemError ("cannot keep the earlier version of " + resolvedTarget.getFullPathName(), error);
}

void FileReplacement::dropKeptVersion()
{
    if (keptName.isEmpty())
        return;

    // Gone on the disk before its record goes.
    if ((keptAsLink || keptMovedAside) && ::unlinkat (folderFd, TamberonPaths::systemPath (keptName).c_str(), 0) == 0)
        FolderSync::sync (folderFd);

    keptAsLink = keptMovedAside = false;
    keptName.clear();
    LeftoverRecords::remove (keptRecord);
    keptRecord.clear();
}

void FileReplacement::keepCommitted()
{
    if (committed)
        dropKeptVersion();
}

bool FileReplacement::undo()
{
    if (! committed)
        return fail ("nothing to undo for " + resolvedTarget.getFullPathName());

    // Only what commit put there is taken back. Otherwise the earlier version stays where it was
    // kept, for the user: it is no longer a leftover that a later start removes.
    auto giveUp = [this] (const juce::String& problem)
    {
        auto text = problem;

        if (keptName.isNotEmpty())
            text << "; its earlier version is kept as " << juce::File (folderPath).getChildFile (keptName).getFullPathName();

        LeftoverRecords::remove (keptRecord, true);
        keptRecord.clear();
        keptName.clear();
        keptAsLink = keptMovedAside = false;
        return text;
    };

    if (! nameLeadsTo (targetName, committedDevice, committedInode))
        return fail (giveUp (resolvedTarget.getFullPathName() + " has changed since it was written"));

    const bool restored = keptName.isNotEmpty()
                              ? ::renameat (folderFd, TamberonPaths::systemPath (keptName).c_str(), folderFd, TamberonPaths::systemPath (targetName).c_str()) == 0
                              : ::unlinkat (folderFd, TamberonPaths::systemPath (targetName).c_str(), 0) == 0;

    if (! restored)
    {
        const juce::String reason (std::strerror (errno));

        if (status.wasOk())
            systemError = reason;

        return fail (giveUp ("cannot restore " + resolvedTarget.getFullPathName() + ": " + reason));
    }

    FolderSync::sync (folderFd);
    keptAsLink = keptMovedAside = false;
    keptName.clear();
    LeftoverRecords::remove (keptRecord);
    keptRecord.clear();
    committed = false;
    return true;
}

void FileReplacement::discard()
{
    // Gone on the disk before its record goes.
    if (fd >= 0 && ! committed && temporaryName.isNotEmpty() && nameLeadsTo (temporaryName, device, inode)
        && ::unlinkat (folderFd, TamberonPaths::systemPath (temporaryName).c_str(), 0) == 0)
        FolderSync::sync (folderFd);

    closeDescriptor();

    forgetTemporaryRecords();
}

void FileReplacement::forgetTemporaryRecords()
{
    for (auto* record : { &temporaryRecord, &plannedRecord })
    {
        if (record->isNotEmpty())
            LeftoverRecords::remove (*record);

        record->clear();
    }
}

void FileReplacement::closeDescriptor()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}
