#include "Storage/LeftoverRecords.h"

#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const recordsFolderName = "leftovers";
    constexpr size_t maxRecordBytes = 16384;
    constexpr int tokenLength = 26;
    const char* const tokenAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

    /** The records this process wrote: a start's clean-up must not take files that are in use. */
    struct OwnRecords
    {
        std::mutex lock;
        std::set<std::string> names;
    };

    OwnRecords& ownRecords()
    {
        static OwnRecords records;
        return records;
    }

    const char* kindName (LeftoverRecords::Kind kind)
    {
        switch (kind)
        {
            case LeftoverRecords::Kind::temporary:   return "temporary";
            case LeftoverRecords::Kind::keptVersion: return "keptVersion";
            case LeftoverRecords::Kind::scratch:     return "scratch";
        }

        return "";
    }

    bool fillRandom (unsigned char* bytes, size_t count)
    {
        size_t done = 0;

        while (done < count)
        {
            const auto got = ::getrandom (bytes + done, count - done, 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            done += (size_t) got;
        }

        return true;
    }

    /** The records folder, made (0700) when missing; a default File when it cannot be used. */
    juce::File prepareRecordsFolder()
    {
        const auto scratch = TamberonPaths::getScratchFolder();

        if (! TamberonScratchFolder::prepare (scratch))
            return {};

        const auto folder = LeftoverRecords::getRecordsFolder (scratch);

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return {};

        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
            || info.st_uid != ::geteuid())
            return {};

        return folder;
    }

    juce::String writeRecord (const juce::String& kind, const struct stat& info, const juce::File& path,
                              const juce::File& original, juce::String token)
    {
        const auto folder = prepareRecordsFolder();

        if (folder == juce::File())
            return {};

        auto* object = new juce::DynamicObject();
        object->setProperty ("kind", kind);
        object->setProperty ("path", path.getFullPathName());
        object->setProperty ("original", original.getFullPathName());
        object->setProperty ("device", (juce::int64) info.st_dev);
        object->setProperty ("inode", (juce::int64) info.st_ino);
        const auto text = juce::JSON::toString (juce::var (object), true).toStdString();

        if (! LeftoverRecords::isToken (token))
            token = LeftoverRecords::makeToken();

        const auto recordFile = folder.getChildFile (token);
        const int fd = ::open (recordFile.getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return {};

        size_t written = 0;

        while (written < text.size())
        {
            const auto n = ::write (fd, text.data() + written, text.size() - written);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            written += (size_t) n;
        }

        ::close (fd);

        if (written != text.size())
        {
            ::unlink (recordFile.getFullPathName().toRawUTF8());
            return {};
        }

        auto& own = ownRecords();
        const std::lock_guard<std::mutex> guard (own.lock);
        own.names.insert (token.toStdString());
        return token;
    }

    /** The text of a record file (a regular file of this user, not too large); empty otherwise. */
    juce::String readRecord (int folderFd, const char* name)
    {
        const int fd = ::openat (folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return {};

        struct stat info {};
        std::string text;

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid()
            && (size_t) info.st_size <= maxRecordBytes)
        {
            char buffer[4096];

            for (;;)
            {
                const auto n = ::read (fd, buffer, sizeof (buffer));

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0 || text.size() + (size_t) n > maxRecordBytes)
                    break;

                text.append (buffer, (size_t) n);
            }
        }

        ::close (fd);
        return TamberonText::fromBytes (text.data(), text.size());
    }

    /** True when path leads, without a link, to a regular file with this device and inode. */
    bool isRecordedFile (const juce::String& path, juce::int64 device, juce::int64 inode)
    {
        struct stat info {};
        return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
               && (juce::int64) info.st_dev == device && (juce::int64) info.st_ino == inode;
    }

    bool isOwnedByThisUser (const juce::String& path)
    {
        struct stat info {};
        return ::lstat (path.toRawUTF8(), &info) == 0 && info.st_uid == ::geteuid();
    }

    enum class Settled { removed, stale, failed };

    /** Renames from to to unless something is at to already. */
    bool renameToFreeName (const juce::String& from, const juce::String& to)
    {
        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return true;

        // A file system without the flag: the name was free a moment ago.
        struct stat info {};
        return errno == EINVAL && ::lstat (to.toRawUTF8(), &info) != 0 && errno == ENOENT
               && std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
    }

    /** Deals with one recorded file: removed (or put back), stale (it is not there any more, or the
        name leads to another file), or failed (it is there and stays: the record is kept). */
    Settled settle (const juce::var& record)
    {
        const auto kind = record.getProperty ("kind", {}).toString();
        const auto path = record.getProperty ("path", {}).toString();
        const auto original = record.getProperty ("original", {}).toString();
        const auto device = (juce::int64) record.getProperty ("device", -1);
        const auto inode = (juce::int64) record.getProperty ("inode", -1);

        if (! juce::File::isAbsolutePath (path) || ! isRecordedFile (path, device, inode))
            return Settled::stale;

        auto done = [] (bool ok) { return ok ? Settled::removed : Settled::failed; };

        if (kind == kindName (LeftoverRecords::Kind::keptVersion))
        {
            if (! juce::File::isAbsolutePath (original))
                return Settled::stale;

            struct stat info {};

            // The new version never reached the file's name: the earlier one goes back there.
            if (::lstat (original.toRawUTF8(), &info) != 0 && errno == ENOENT)
                return done (renameToFreeName (path, original));

            return done (::unlink (path.toRawUTF8()) == 0);
        }

        // The program's own files belong to the user it runs as.
        if (kind == kindName (LeftoverRecords::Kind::temporary) || kind == kindName (LeftoverRecords::Kind::scratch))
            return isOwnedByThisUser (path) ? done (::unlink (path.toRawUTF8()) == 0) : Settled::stale;

        return Settled::stale;
    }
}

juce::File LeftoverRecords::getRecordsFolder (const juce::File& scratchFolder)
{
    return scratchFolder.getChildFile (recordsFolderName);
}

juce::String LeftoverRecords::makeToken()
{
    unsigned char bytes[tokenLength];

    if (! fillRandom (bytes, sizeof (bytes)))
    {
        // No kernel randomness: the framework's generator, seeded from the clock and the system.
        juce::Random random;
        random.setSeedRandomly();

        for (auto& b : bytes)
            b = (unsigned char) random.nextInt (256);
    }

    juce::String token;

    for (auto b : bytes)
        token += juce::String::charToString ((juce::juce_wchar) tokenAlphabet[b & 31]);

    return token;
}

bool LeftoverRecords::isToken (const juce::String& text)
{
    return text.length() == tokenLength && text.containsOnly (tokenAlphabet);
}

juce::String LeftoverRecords::add (Kind kind, int descriptor, const juce::File& path, const juce::File& original,
                                   const juce::String& token)
{
    struct stat info {};

    if (descriptor < 0 || ::fstat (descriptor, &info) != 0)
        return {};

    return writeRecord (kindName (kind), info, path, original, token);
}

juce::String LeftoverRecords::addExisting (Kind kind, const juce::File& existing, const juce::File& path,
                                           const juce::File& original, const juce::String& token)
{
    struct stat info {};

    if (::lstat (existing.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return writeRecord (kindName (kind), info, path, original, token);
}

void LeftoverRecords::remove (const juce::String& record)
{
    if (! isToken (record))
        return;

    {
        auto& own = ownRecords();
        const std::lock_guard<std::mutex> guard (own.lock);
        own.names.erase (record.toStdString());
    }

    const auto file = getRecordsFolder (TamberonPaths::getScratchFolder()).getChildFile (record);
    ::unlink (file.getFullPathName().toRawUTF8());
}

int LeftoverRecords::removeLeftovers (const juce::File& scratchFolder, bool includeOwn)
{
    const int folderFd = ::open (getRecordsFolder (scratchFolder).getFullPathName().toRawUTF8(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folderFd < 0)
        return 0;

    DIR* listing = ::fdopendir (folderFd);

    if (listing == nullptr)
    {
        ::close (folderFd);
        return 0;
    }

    juce::StringArray names;

    while (auto* entry = ::readdir (listing))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);

        if (isToken (name))
            names.add (name);
    }

    int settled = 0;

    for (auto& name : names)
    {
        if (! includeOwn)
        {
            auto& own = ownRecords();
            const std::lock_guard<std::mutex> guard (own.lock);

            if (own.names.count (name.toStdString()) > 0)
                continue;
        }

        const auto text = readRecord (folderFd, name.toRawUTF8());
        juce::var record;
        const auto outcome = text.isNotEmpty() && juce::JSON::parse (text, record).wasOk() && record.isObject()
                                 ? settle (record) : Settled::stale;

        if (outcome == Settled::failed)
            continue;   // the file is still there: a later run tries again

        if (outcome == Settled::removed)
            ++settled;

        ::unlinkat (folderFd, name.toRawUTF8(), 0);

        const std::lock_guard<std::mutex> guard (ownRecords().lock);
        ownRecords().names.erase (name.toStdString());
    }

    ::closedir (listing);   // closes folderFd as well
    return settled;
}
