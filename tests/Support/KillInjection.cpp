#include "KillInjection.h"
#include "ChildDeadline.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    constexpr int maxEvents = 2048;
    constexpr int maxPath = 512;
    constexpr juce::int64 pageBytes = 4096;

    /** One event as the child notes it in the shared log. */
    struct SharedEvent
    {
        int kind;
        char path[maxPath];
        char from[maxPath];
        juce::int64 offset, size, bytesBefore;
        int error;
    };

    /** Shared by the parent and the child of one run (an anonymous shared mapping made before the fork). */
    struct SharedLog
    {
        char watched[PATH_MAX];
        bool watchedIsFolder;
        juce::int64 killAfter;
        int granularity;
        juce::int64 invertedByte;
        juce::int64 invertedAfterRenameFromEnd;
        int killAfterEvent;
        int refuseKind;
        int refuseOccurrence;
        int refuseError;
        int callsOfRefusedKind;
        /** For runToPowerLoss: the folder outside the watched one where the child keeps what each sync
            put on the disk (empty: none kept). */
        char syncedCopies[PATH_MAX];
        juce::int64 bytes;
        int numEvents;
        SharedEvent events[maxEvents];
    };

    /** Set in the child only: the parent never watches. */
    SharedLog* sharedLog = nullptr;
    bool watching = false;

    template <typename Function>
    Function real (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    using WriteFn = ssize_t (*) (int, const void*, size_t);
    using PwriteFn = ssize_t (*) (int, const void*, size_t, off_t);
    using WritevFn = ssize_t (*) (int, const struct iovec*, int);
    using TruncateFn = int (*) (int, off_t);
    using SyncFn = int (*) (int);
    using RenameFn = int (*) (const char*, const char*);
    using RenameatFn = int (*) (int, const char*, int, const char*);
    using Renameat2Fn = int (*) (int, const char*, int, const char*, unsigned int);
    using UnlinkFn = int (*) (const char*);
    using UnlinkatFn = int (*) (int, const char*, int);
    using LinkFn = int (*) (const char*, const char*);
    using LinkatFn = int (*) (int, const char*, int, const char*, int);

    // Looked up once, on first use (a static constructor elsewhere may write before this file's run).
#define TAMBERON_REAL(type, name) \
    static type real_##name() { static const auto fn = real<type> (#name); return fn; }

    TAMBERON_REAL (WriteFn, write)
    TAMBERON_REAL (PwriteFn, pwrite)
    TAMBERON_REAL (PwriteFn, pwrite64)
    TAMBERON_REAL (WritevFn, writev)
    TAMBERON_REAL (TruncateFn, ftruncate)
    TAMBERON_REAL (TruncateFn, ftruncate64)
    TAMBERON_REAL (SyncFn, fsync)
    TAMBERON_REAL (SyncFn, fdatasync)
    TAMBERON_REAL (RenameFn, rename)
    TAMBERON_REAL (RenameatFn, renameat)
    TAMBERON_REAL (Renameat2Fn, renameat2)
    TAMBERON_REAL (UnlinkFn, unlink)
    TAMBERON_REAL (UnlinkatFn, unlinkat)
    TAMBERON_REAL (LinkFn, link)
    TAMBERON_REAL (LinkatFn, linkat)
#undef TAMBERON_REAL

    /** Looks every call up before main: a lookup allocates, and a first write may come from a signal
        handler (the program's quit signals write to a pipe), where allocating is not allowed. */
    const struct LookUpBeforeMain
    {
        LookUpBeforeMain()
        {
            real_write(); real_pwrite(); real_pwrite64(); real_writev(); real_ftruncate(); real_ftruncate64();
            real_fsync(); real_fdatasync(); real_rename(); real_renameat(); real_renameat2();
            real_unlink(); real_unlinkat(); real_link(); real_linkat();
        }
    } lookUpBeforeMain;

    /** The path of an open descriptor, as the kernel names it. */
    std::string pathOf (int fd)
    {
        char link[64], target[PATH_MAX];
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        const auto length = ::readlink (link, target, sizeof (target) - 1);

        if (length <= 0)
            return {};

        std::string path (target, (size_t) length);
        const std::string deleted = " (deleted)";

        if (path.size() > deleted.size() && path.compare (path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize (path.size() - deleted.size());

        return path;
    }

    /** A path given to rename: relative ones against the folder of dirfd (or the working folder). */
    std::string absolutePath (int dirfd, const char* name)
    {
        if (name == nullptr)
            return {};

        if (name[0] == '/')
            return name;

        std::string folder;

        if (dirfd == AT_FDCWD)
        {
            char cwd[PATH_MAX];
            folder = ::getcwd (cwd, sizeof (cwd)) != nullptr ? cwd : "";
        }
        else
        {
            folder = pathOf (dirfd);
        }

        return folder + "/" + name;
    }

    bool isWatched (const std::string& path)
    {
        if (sharedLog == nullptr || path.empty())
            return false;

        const std::string watched (sharedLog->watched);

        if (path == watched)
            return true;

        return sharedLog->watchedIsFolder && path.size() > watched.size() + 1
               && path.compare (0, watched.size(), watched) == 0 && path[watched.size()] == '/';
    }

    /** Notes an event; its index, or -1 when the log is full. */
    int note (KillInjection::Event::Kind kind, const std::string& path, juce::int64 offset, juce::int64 size,
              const std::string& from = {})
    {
        if (sharedLog->numEvents >= maxEvents)
            return -1;

        const int index = sharedLog->numEvents++;
        auto& e = sharedLog->events[index];
        e.kind = (int) kind;
        std::snprintf (e.path, sizeof (e.path), "%s", path.c_str());
        std::snprintf (e.from, sizeof (e.from), "%s", from.c_str());
        e.offset = offset;
        e.size = size;
        e.bytesBefore = sharedLog->bytes;
        e.error = 0;
        return index;
    }

    /** True when the call noted as event (of that kind) is the one to refuse: the event then holds
        the error, and errno is set to it. */
    bool refuses (int event, KillInjection::Event::Kind kind)
    {
        if (! watching || event < 0 || sharedLog->refuseOccurrence <= 0 || sharedLog->refuseKind != (int) kind)
            return false;

        if (++sharedLog->callsOfRefusedKind != sharedLog->refuseOccurrence)
            return false;

        sharedLog->events[event].error = sharedLog->refuseError;
        errno = sharedLog->refuseError;
        return true;
    }

    [[noreturn]] void killNow()
    {
        ::kill (::getpid(), SIGKILL);
        for (;;)
            ::pause();
    }

    /** Kills the process when the event of that index, just carried out, is the kill point. */
    void killAfterEvent (int eventIndex)
    {
        if (watching && eventIndex >= 0 && eventIndex == sharedLog->killAfterEvent)
            killNow();
    }

    /** Writes size bytes of data at offset through writeAt (which writes count bytes from a pointer,
        skip bytes into the write, and returns what it wrote), counting them; inverts the faulty byte;
        kills the process once the kill point is reached. */
    template <typename WriteAt>
    ssize_t countedWrite (int fd, juce::int64 offset, const void* data, size_t size, WriteAt&& writeAt)
    {
        const auto path = pathOf (fd);
        const auto* bytes = static_cast<const char*> (data);

        if (! isWatched (path))
            return writeAt (bytes, size, (size_t) 0);

        const int event = note (KillInjection::Event::Kind::write, path, offset, (juce::int64) size);

        if (refuses (event, KillInjection::Event::Kind::write))
            return -1;

        // A disk that stores another byte than it was given.
        std::string altered;
        const auto inverted = sharedLog->invertedByte - sharedLog->bytes - 1;

        if (inverted >= 0 && inverted < (juce::int64) size)
        {
            altered.assign (bytes, size);
            altered[(size_t) inverted] = (char) ~altered[(size_t) inverted];
            bytes = altered.data();
        }

        const auto killAfter = sharedLog->killAfter;

        if (killAfter < 0 || sharedLog->bytes + (juce::int64) size < killAfter)
        {
            const auto written = writeAt (bytes, size, (size_t) 0);

            if (written > 0)
                sharedLog->bytes += written;

            killAfterEvent (event);
            return written;
        }

        // The kill point lies in this write: what reaches the file first, then the kill.
        auto allowed = killAfter - sharedLog->bytes;

        if (sharedLog->granularity == (int) KillInjection::Granularity::page)
        {
            const auto lastByte = offset + allowed - 1;
            const auto pageEnd = (lastByte / pageBytes + 1) * pageBytes;
            allowed = std::min ((juce::int64) size, pageEnd - offset);
        }

        for (juce::int64 done = 0; done < allowed;)
        {
            const auto written = writeAt (bytes + done, (size_t) (allowed - done), (size_t) done);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                break;

            done += written;
            sharedLog->bytes += written;
        }

        killNow();
    }

    /** Notes the call on fd when it touches a watched file; the event's index, else -1. */
    int noteOn (int fd, KillInjection::Event::Kind kind, juce::int64 offset)
    {
        if (! watching)
            return -1;

        const auto path = pathOf (fd);
        return isWatched (path) ? note (kind, path, offset, 0) : -1;
    }

    /** Notes a rename or a link (kind) from one name to another when either is watched. */
    int noteRename (int fromDir, const char* from, int toDir, const char* to,
                    KillInjection::Event::Kind kind = KillInjection::Event::Kind::rename)
    {
        if (! watching)
            return -1;

        const auto oldName = absolutePath (fromDir, from);
        const auto newName = absolutePath (toDir, to);
        return isWatched (oldName) || isWatched (newName) ? note (kind, newName, 0, 0, oldName) : -1;
    }

    int noteRemove (int dir, const char* name)
    {
        if (! watching)
            return -1;

        const auto path = absolutePath (dir, name);
        return isWatched (path) ? note (KillInjection::Event::Kind::remove, path, 0, 0) : -1;
    }

    /** Carries out a watched call noted as event (unless it is the one refused: then it fails with
        the refusal's error and does nothing), then kills the process when it is the kill point. */
    template <typename Call>
    int thenKillAfter (int event, Call&& call, KillInjection::Event::Kind kind)
    {
        if (refuses (event, kind))
            return -1;

        const int result = call();
        killAfterEvent (event);
        return result;
    }

    /** After a rename that succeeded onto a watched name: inverts the faulty byte of the renamed file
        when a fault asks for it. Returns result. */
    int damageRenamed (int result, int toDir, const char* to)
    {
        if (result != 0 || ! watching || sharedLog->invertedAfterRenameFromEnd <= 0)
            return result;

        const auto path = absolutePath (toDir, to);

        if (! isWatched (path))
            return result;

        const auto fromEnd = sharedLog->invertedAfterRenameFromEnd;
        sharedLog->invertedAfterRenameFromEnd = 0;   // once

        const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);

        if (fd >= 0)
        {
            const auto at = ::lseek (fd, 0, SEEK_END) - (off_t) fromEnd;
            char byte = 0;

            if (at >= 0 && ::pread (fd, &byte, 1, at) == 1)
            {
                byte = (char) ~byte;
                real_pwrite() (fd, &byte, 1, at);
            }

            ::close (fd);
        }

        return result;
    }

    /** Writes bytes into a new file at path with the C library's own calls (never watched). */
    void writeWhole (const std::string& path, const std::string& bytes)
    {
        const int out = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (out < 0)
            return;

        for (size_t done = 0; done < bytes.size();)
        {
            const auto n = real_write() (out, bytes.data() + done, bytes.size() - done);

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        ::close (out);
    }

    /** After a sync that succeeded of a watched file or folder, in a run towards a power loss: keeps
        what the sync put on the disk, under the inode's number in the copies' folder. A file: its bytes;
        a folder: one line per entry, its inode, its kind (d or f) and its name. Returns result. */
    int keepSynced (int event, int fd, int result)
    {
        if (result != 0 || event < 0 || ! watching || sharedLog->syncedCopies[0] == 0)
            return result;

        struct stat info {};

        if (::fstat (fd, &info) != 0)
            return result;

        const std::string copies (sharedLog->syncedCopies);
        std::string bytes;

        if (S_ISDIR (info.st_mode))
        {
            char self[64];
            std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);

            if (DIR* dir = ::opendir (self))
            {
                while (auto* entry = ::readdir (dir))
                {
                    const std::string name (entry->d_name);

                    if (name == "." || name == "..")
                        continue;

                    struct stat child {};

                    if (::fstatat (::dirfd (dir), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0
                        && (S_ISDIR (child.st_mode) || S_ISREG (child.st_mode)))
                        bytes += std::to_string ((unsigned long long) child.st_ino) + (S_ISDIR (child.st_mode) ? " d " : " f ") + name + "\n";
                }

                ::closedir (dir);
            }

            writeWhole (copies + "/folder-" + std::to_string ((unsigned long long) info.st_ino), bytes);
        }
        else if (S_ISREG (info.st_mode))
        {
            char self[64];
            std::snprintf (self, sizeof (self), "/proc/self/fd/%d", fd);
            const int in = ::open (self, O_RDONLY | O_CLOEXEC);

            if (in >= 0)
            {
                char buffer[65536];
                ssize_t n;

                while ((n = ::read (in, buffer, sizeof (buffer))) > 0)
                    bytes.append (buffer, (size_t) n);

                ::close (in);
            }

            writeWhole (copies + "/file-" + std::to_string ((unsigned long long) info.st_ino), bytes);
        }

        return result;
    }

    /** Before a watched file's name goes (a removal, or a rename onto it), in a run towards a power
        loss: keeps the file itself (a link to it in the copies' folder, under its inode's number), so
        that a name the disk still holds after the power loss can lead to the very same file. */
    void keepBeforeItsNameGoes (int dir, const char* name)
    {
        if (! watching || sharedLog->syncedCopies[0] == 0)
            return;

        const auto path = absolutePath (dir, name);
        struct stat info {};

        if (! isWatched (path) || ::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
            return;

        const auto kept = std::string (sharedLog->syncedCopies) + "/keep-" + std::to_string ((unsigned long long) info.st_ino);
        real_linkat() (AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), 0);
    }

    /** The real path of a file that may not exist yet: its folder's real path and its name. */
    std::string realPathOf (const juce::File& file)
    {
        char resolved[PATH_MAX];

        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return resolved;

        if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
            return std::string (resolved) + "/" + file.getFileName().toStdString();

        return file.getFullPathName().toStdString();
    }
}

//==============================================================================
// The calls watched. Outside a watching child each is the C library's own.

extern "C" ssize_t write (int fd, const void* data, size_t size)
{
    if (! watching)
        return real_write() (fd, data, size);

    const auto offset = (juce::int64) ::lseek (fd, 0, SEEK_CUR);
    return countedWrite (fd, offset, data, size, [&] (const char* bytes, size_t count, size_t)
                         { return real_write() (fd, bytes, count); });
}

extern "C" ssize_t pwrite (int fd, const void* data, size_t size, off_t offset)
{
    if (! watching)
        return real_pwrite() (fd, data, size, offset);

    return countedWrite (fd, (juce::int64) offset, data, size, [&] (const char* bytes, size_t count, size_t skip)
                         { return real_pwrite() (fd, bytes, count, offset + (off_t) skip); });
}

extern "C" ssize_t pwrite64 (int fd, const void* data, size_t size, off_t offset)
{
    if (! watching)
        return real_pwrite64() (fd, data, size, offset);

    return countedWrite (fd, (juce::int64) offset, data, size, [&] (const char* bytes, size_t count, size_t skip)
                         { return real_pwrite64() (fd, bytes, count, offset + (off_t) skip); });
}

extern "C" ssize_t writev (int fd, const struct iovec* parts, int numParts)
{
    if (! watching || ! isWatched (pathOf (fd)))
        return real_writev() (fd, parts, numParts);

    // Gathered into one write, which is counted like any other.
    std::string gathered;

    for (int i = 0; i < numParts; ++i)
        gathered.append (static_cast<const char*> (parts[i].iov_base), parts[i].iov_len);

    return write (fd, gathered.data(), gathered.size());
}

extern "C" int ftruncate (int fd, off_t length) noexcept
{
    return thenKillAfter (noteOn (fd, KillInjection::Event::Kind::truncate, (juce::int64) length),
                          [&] { return real_ftruncate() (fd, length); }, KillInjection::Event::Kind::truncate);
}

extern "C" int ftruncate64 (int fd, off_t length) noexcept
{
    return thenKillAfter (noteOn (fd, KillInjection::Event::Kind::truncate, (juce::int64) length),
                          [&] { return real_ftruncate64() (fd, length); }, KillInjection::Event::Kind::truncate);
}

extern "C" int fsync (int fd)
{
    const int event = noteOn (fd, KillInjection::Event::Kind::sync, 0);
    return thenKillAfter (event, [&] { return keepSynced (event, fd, real_fsync() (fd)); }, KillInjection::Event::Kind::sync);
}

extern "C" int fdatasync (int fd)
{
    const int event = noteOn (fd, KillInjection::Event::Kind::sync, 0);
    return thenKillAfter (event, [&] { return keepSynced (event, fd, real_fdatasync() (fd)); }, KillInjection::Event::Kind::sync);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    keepBeforeItsNameGoes (AT_FDCWD, to);
    return thenKillAfter (noteRename (AT_FDCWD, from, AT_FDCWD, to),
                          [&] { return damageRenamed (real_rename() (from, to), AT_FDCWD, to); }, KillInjection::Event::Kind::rename);
}

extern "C" int renameat (int fromDir, const char* from, int toDir, const char* to) noexcept
{
    keepBeforeItsNameGoes (toDir, to);
    return thenKillAfter (noteRename (fromDir, from, toDir, to),
                          [&] { return damageRenamed (real_renameat() (fromDir, from, toDir, to), toDir, to); }, KillInjection::Event::Kind::rename);
}

extern "C" int renameat2 (int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    keepBeforeItsNameGoes (toDir, to);
    return thenKillAfter (noteRename (fromDir, from, toDir, to),
                          [&] { return damageRenamed (real_renameat2() (fromDir, from, toDir, to, flags), toDir, to); }, KillInjection::Event::Kind::rename);
}

extern "C" int unlink (const char* name) noexcept
{
    keepBeforeItsNameGoes (AT_FDCWD, name);
    return thenKillAfter (noteRemove (AT_FDCWD, name), [&] { return real_unlink() (name); }, KillInjection::Event::Kind::remove);
}

extern "C" int unlinkat (int dir, const char* name, int flags) noexcept
{
    if ((flags & AT_REMOVEDIR) == 0)
        keepBeforeItsNameGoes (dir, name);

    return thenKillAfter (noteRemove (dir, name), [&] { return real_unlinkat() (dir, name, flags); }, KillInjection::Event::Kind::remove);
}

extern "C" int link (const char* from, const char* to) noexcept
{
    return thenKillAfter (noteRename (AT_FDCWD, from, AT_FDCWD, to, KillInjection::Event::Kind::link),
                          [&] { return real_link() (from, to); }, KillInjection::Event::Kind::link);
}

extern "C" int linkat (int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    return thenKillAfter (noteRename (fromDir, from, toDir, to, KillInjection::Event::Kind::link),
                          [&] { return real_linkat() (fromDir, from, toDir, to, flags); }, KillInjection::Event::Kind::link);
}

//==============================================================================
namespace KillInjection
{
    int Outcome::count (Event::Kind kind) const
    {
        int n = 0;

        for (auto& e : events)
            n += e.kind == kind ? 1 : 0;

        return n;
    }

    int Outcome::find (const std::function<bool (const Event&)>& match, int from) const
    {
        for (int i = std::max (0, from); i < (int) events.size(); ++i)
            if (match (events[(size_t) i]))
                return i;

        return -1;
    }

    std::vector<int> Outcome::stepPoints() const
    {
        std::vector<int> points;
        std::map<std::string, std::pair<int, int>> writesOf;

        for (int i = 0; i < (int) events.size(); ++i)
        {
            const auto& e = events[(size_t) i];

            if (e.kind != Event::Kind::write)
                points.push_back (i);
            else if (writesOf.count (e.path) == 0)
                writesOf[e.path] = { i, i };
            else
                writesOf[e.path].second = i;
        }

        for (auto& [path, writes] : writesOf)
            points.insert (points.end(), { writes.first, writes.second });

        return points;
    }

    namespace
    {
        /** The fault of the run being started (set by runWithFault around run). */
        Fault faultToRun;
        /** The event after which the run being started is killed (set by runKilledAfterEvent). */
        int eventToKillAfter = -1;
        /** Where the child of the run being started keeps what its syncs put on the disk (set by
            runToPowerLoss; empty: nowhere). */
        std::string syncedCopiesToKeep;
        /** The call the run being started refuses (set by runWithRefusal; occurrence 0: none). */
        Refusal refusalToRun { Event::Kind::sync, 0, 0 };
    }

    namespace
    {
        /** What a folder tree holds, by inode: each folder's entries and each file's bytes. */
        struct Tree
        {
            struct Entry { unsigned long long inode; bool folder; std::string name; };
            std::map<unsigned long long, std::vector<Entry>> folders;
            std::map<unsigned long long, std::string> files;
            unsigned long long root = 0;
        };

        std::string bytesOfFile (const std::string& path)
        {
            std::string bytes;
            const int in = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

            if (in < 0)
                return bytes;

            char buffer[65536];
            ssize_t n;

            while ((n = ::read (in, buffer, sizeof (buffer))) > 0)
                bytes.append (buffer, (size_t) n);

            ::close (in);
            return bytes;
        }

        void readTree (Tree& tree, const std::string& folder, unsigned long long inode)
        {
            auto& entries = tree.folders[inode];

            if (DIR* dir = ::opendir (folder.c_str()))
            {
                while (auto* entry = ::readdir (dir))
                {
                    const std::string name (entry->d_name);
                    struct stat info {};

                    if (name == "." || name == ".." || ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;

                    if (S_ISDIR (info.st_mode))
                        entries.push_back ({ (unsigned long long) info.st_ino, true, name });
                    else if (S_ISREG (info.st_mode))
                        entries.push_back ({ (unsigned long long) info.st_ino, false, name });
                }

                ::closedir (dir);
            }

            for (auto& e : std::vector<Tree::Entry> (entries))
            {
                const auto path = folder + "/" + e.name;

                if (e.folder)
                    readTree (tree, path, e.inode);
                else if (tree.files.count (e.inode) == 0)
                    tree.files[e.inode] = bytesOfFile (path);
            }
        }

        /** Puts the folder of that inode in the tree at path (which exists), recursively. */
        void writeTree (const Tree& tree, const std::string& path, unsigned long long inode, const std::string& kepts)
        {
            const auto entries = tree.folders.find (inode);

            if (entries == tree.folders.end())
                return;

            for (auto& e : entries->second)
            {
                const auto child = path + "/" + e.name;

                if (e.folder)
                {
                    ::mkdir (child.c_str(), 0700);
                    writeTree (tree, child, e.inode, kepts);
                }
                else
                {
                    // The very file where it is still there (the program's records name files by
                    // their inodes), holding what the disk holds of it.
                    const auto kept = kepts + "/keep-" + std::to_string (e.inode);
                    ::link (kept.c_str(), child.c_str());
                    const auto bytes = tree.files.find (e.inode);
                    writeWhole (child, bytes != tree.files.end() ? bytes->second : std::string());
                }
            }
        }
    }

    Outcome runToPowerLoss (const juce::File& watched, int eventIndex, const std::function<void()>& body)
    {
        const auto root = realPathOf (watched);
        struct stat info {};

        if (! watched.isDirectory() || ::stat (root.c_str(), &info) != 0)
        {
            ADD_FAILURE() << "a power loss is simulated in a folder: " << root;
            return {};
        }

        // What the disk holds before the run.
        Tree disk;
        disk.root = (unsigned long long) info.st_ino;
        readTree (disk, root, disk.root);

        const char* tmp = std::getenv ("TMPDIR");
        std::string copies = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tamberon-synced-XXXXXX";

        if (::mkdtemp (copies.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot make a folder for the synced copies: " << std::strerror (errno);
            return {};
        }

        syncedCopiesToKeep = copies;
        auto outcome = runKilledAfterEvent (watched, eventIndex, body);
        syncedCopiesToKeep.clear();

        // What the syncs of the run put on the disk over it.
        const juce::File copiesFolder (copies);

        for (auto& f : copiesFolder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = f.getFileName();
            const auto inode = (unsigned long long) name.fromFirstOccurrenceOf ("-", false, false).getLargeIntValue();
            const auto bytes = bytesOfFile (f.getFullPathName().toStdString());

            if (name.startsWith ("file-"))
            {
                disk.files[inode] = bytes;
            }
            else if (name.startsWith ("folder-"))
            {
                auto& entries = disk.folders[inode];
                entries.clear();
                std::istringstream lines (bytes);
                std::string line;

                while (std::getline (lines, line))
                {
                    const auto first = line.find (' ');

                    if (first == std::string::npos || line.size() < first + 3)
                        continue;

                    entries.push_back ({ std::stoull (line.substr (0, first)), line[first + 1] == 'd', line.substr (first + 3) });
                }
            }
        }

        // The folder as the disk would hold it after the power came back: every file that is still
        // there kept by its inode first, then the folder emptied and filled anew.
        for (auto& f : watched.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        {
            struct stat file {};

            if (::lstat (f.getFullPathName().toRawUTF8(), &file) == 0 && S_ISREG (file.st_mode))
                ::link (f.getFullPathName().toRawUTF8(), (copies + "/keep-" + std::to_string ((unsigned long long) file.st_ino)).c_str());
        }

        for (auto& f : watched.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            f.isDirectory() ? f.deleteRecursively() : f.deleteFile();

        writeTree (disk, root, disk.root, copies);
        copiesFolder.deleteRecursively();
        return outcome;
    }

    Outcome runWithRefusal (const juce::File& watched, const Refusal& refusal, const std::function<void()>& body)
    {
        refusalToRun = refusal;
        auto outcome = run (watched, never, Granularity::byte, body);
        refusalToRun = { Event::Kind::sync, 0, 0 };
        return outcome;
    }

    Outcome runKilledAfterEvent (const juce::File& watched, int eventIndex, const std::function<void()>& body)
    {
        eventToKillAfter = eventIndex;
        auto outcome = run (watched, never, Granularity::byte, body);
        eventToKillAfter = -1;
        return outcome;
    }

    Outcome runWithFault (const juce::File& watched, const Fault& fault, const std::function<void()>& body)
    {
        faultToRun = fault;
        auto outcome = run (watched, never, Granularity::byte, body);
        faultToRun = {};
        return outcome;
    }

    /** The failed checks of the running test so far. */
    static int failuresSoFar()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();

        if (info == nullptr)
            return 0;

        int failures = 0;

        for (int i = 0; i < info->result()->total_part_count(); ++i)
            failures += info->result()->GetTestPartResult (i).failed() ? 1 : 0;

        return failures;
    }

    Outcome run (const juce::File& watched, juce::int64 killAfter, Granularity granularity,
                 const std::function<void()>& body)
    {
        Outcome outcome;
        void* memory = ::mmap (nullptr, sizeof (SharedLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

        if (memory == MAP_FAILED)
        {
            ADD_FAILURE() << "cannot map the shared log: " << std::strerror (errno);
            return outcome;
        }

        auto* shared = new (memory) SharedLog();
        std::snprintf (shared->watched, sizeof (shared->watched), "%s", realPathOf (watched).c_str());
        shared->watchedIsFolder = watched.isDirectory();
        shared->killAfter = killAfter;
        shared->granularity = (int) granularity;
        shared->invertedByte = faultToRun.invertedByte;
        shared->invertedAfterRenameFromEnd = faultToRun.invertedAfterRenameFromEnd;
        shared->killAfterEvent = eventToKillAfter;
        std::snprintf (shared->syncedCopies, sizeof (shared->syncedCopies), "%s", syncedCopiesToKeep.c_str());
        shared->refuseKind = (int) refusalToRun.kind;
        shared->refuseOccurrence = refusalToRun.occurrence;
        shared->refuseError = refusalToRun.error;

        std::fflush (stdout);
        std::fflush (stderr);
        const pid_t child = ::fork();

        if (child < 0)
        {
            ADD_FAILURE() << "fork failed: " << std::strerror (errno);
            ::munmap (memory, sizeof (SharedLog));
            return outcome;
        }

        if (child == 0)
        {
            // Only the child's own failures count: those of the test before the fork are the parent's.
            const auto failuresBefore = failuresSoFar();
            sharedLog = shared;
            watching = true;
            body();
            watching = false;
            const bool failed = failuresSoFar() > failuresBefore;
            std::fflush (stdout);
            std::fflush (stderr);
            ::_exit (failed ? 1 : 0);
        }

        int status = 0;
        outcome.timedOut = ! TestSupport::waitForChild (child, TestSupport::limitMs (childLimitMs), status);
        EXPECT_FALSE (outcome.timedOut) << "the child did not end within " << TestSupport::limitMs (childLimitMs) / 1000
                                        << " s and was killed";
        outcome.killed = ! outcome.timedOut && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
        outcome.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        outcome.bytesWritten = shared->bytes;

        for (int i = 0; i < shared->numEvents; ++i)
        {
            const auto& e = shared->events[i];
            outcome.events.push_back ({ (Event::Kind) e.kind, e.path, e.from, e.offset, e.size, e.bytesBefore, e.error });
        }

        ::munmap (memory, sizeof (SharedLog));
        return outcome;
    }

    std::string describe (const std::vector<Event>& events)
    {
        std::ostringstream text;

        for (auto& e : events)
        {
            switch (e.kind)
            {
                case Event::Kind::write:    text << "write " << e.size << " bytes at " << e.offset << " (after " << e.bytesBefore << ")"; break;
                case Event::Kind::sync:     text << "sync"; break;
                case Event::Kind::truncate: text << "cut at " << e.offset; break;
                case Event::Kind::rename:   text << "rename from " << e.from; break;
                case Event::Kind::link:     text << "link from " << e.from; break;
                case Event::Kind::remove:   text << "remove"; break;
            }

            text << " " << e.path;

            if (e.error != 0)
                text << " (refused: " << std::strerror (e.error) << ")";

            text << "\n";
        }

        return text.str();
    }
}
