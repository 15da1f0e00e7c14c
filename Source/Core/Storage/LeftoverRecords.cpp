#include "Storage/LeftoverRecords.h"

#include "Storage/FolderSync.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const recordsFolderName = "leftovers";
    /** Far above the largest record the program writes (a set of 254 exported tracks, each naming
        three paths as long as the system allows, every byte escaped): a record this large cannot be
        written, and a file this large in the records folder is none of the program's. */
    constexpr size_t maxRecordBytes = (size_t) 64 << 20;
    constexpr int tokenLength = 26;
    const char* const tokenAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

    const char* const setKind = "set";

    /** The records this process wrote, by name, with the path each names (empty for a set): a start's
        clean-up must not take files that are in use. */
    struct OwnRecords
    {
        std::mutex lock;
        std::map<std::string, std::string> names;
    };

    OwnRecords& ownRecords()
    {
        static OwnRecords records;
        return records;
    }

    /** Forgets a record of this process; true when it was a set. */
    bool forgetOwn (const juce::String& name)
    {
        auto& own = ownRecords();
        const std::lock_guard<std::mutex> guard (own.lock);
        const auto found = own.names.find (name.toStdString());

        if (found == own.names.end())
            return false;

        const bool wasSet = found->second.empty();
        own.names.erase (found);
        return wasSet;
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

        if (::mkdir (TamberonPaths::systemPath (folder).c_str(), 0700) == 0)
            FolderSync::sync (scratch);   // the folder's own entry, before any record in it counts
        else if (errno != EEXIST)
            return {};

        struct stat info {};

        if (::lstat (TamberonPaths::systemPath (folder).c_str(), &info) != 0 || ! S_ISDIR (info.st_mode)
            || info.st_uid != ::geteuid())
            return {};

        return folder;
    }

    /** Writes the record object under token (a new one when it is none); its name, or empty. path is
        the file it names, for removeOthersFor. */
    juce::String writeRecord (const juce::var& object, const juce::String& path, juce::String token)
    {
        const auto folder = prepareRecordsFolder();

        if (folder == juce::File())
            return {};

        const auto text = juce::JSON::toString (object, true).toStdString();

        if (text.size() > maxRecordBytes)
            return {};

        if (! LeftoverRecords::isToken (token))
            token = LeftoverRecords::makeToken();

        const auto recordFile = folder.getChildFile (token);
        const int fd = ::open (TamberonPaths::systemPath (recordFile).c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return {};

        size_t written = 0;
        int writeError = ENOSPC;   // a write that takes nothing and says nothing: the disk is full

        while (written < text.size())
        {
            const auto n = ::write (fd, text.data() + written, text.size() - written);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                writeError = n < 0 ? errno : writeError;
                break;
            }

            written += (size_t) n;
        }

        // On the disk, content and name, before the step that relies on it. A record that cannot be
        // synced still serves after a crash of the program.
        if (written == text.size())
            ::fsync (fd);

        ::close (fd);

        if (written != text.size())
        {
            ::unlink (TamberonPaths::systemPath (recordFile).c_str());
            errno = writeError;   // the system's reason, for the caller's report
            return {};
        }

        FolderSync::sync (folder);

        auto& own = ownRecords();
        const std::lock_guard<std::mutex> guard (own.lock);
        own.names[token.toStdString()] = path.toStdString();
        return token;
    }

    /** A file's birth time in nanoseconds (statx of path from folderFd, with flags), or -1 where the
        file system keeps none. A file made anew has another, whatever inode it gets. */
    juce::int64 birthTime (int folderFd, const char* path, int flags)
    {
        struct statx info {};

        if (::statx (folderFd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0)
            return -1;

        return (juce::int64) info.stx_btime.tv_sec * 1000000000 + (juce::int64) info.stx_btime.tv_nsec;
    }

    juce::String writeFileRecord (const juce::String& kind, const struct stat& info, juce::int64 born, const juce::File& path,
                                  const juce::File& original, const juce::String& token, const juce::File& movedFrom)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("kind", kind);
        object->setProperty ("path", path.getFullPathName());
        object->setProperty ("original", original.getFullPathName());
        object->setProperty ("device", (juce::int64) info.st_dev);
        object->setProperty ("inode", (juce::int64) info.st_ino);
        object->setProperty ("born", born);

        if (movedFrom != juce::File())
            object->setProperty ("from", movedFrom.getFullPathName());

        return writeRecord (juce::var (object), path.getFullPathName(), token);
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
            text.reserve ((size_t) info.st_size);
            char buffer[65536];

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

    /** What a recorded path leads to now. */
    enum class Match
    {
        recorded,   // a regular file with the recorded device, inode and birth time
        madeAnew,   // the device and inode, but born after the record: a file made since in a freed inode
        other       // nothing, a link, or another file
    };

    /** What path leads to (without a link), compared with the device, inode and birth time recorded
        (born -1: none recorded, or none kept by the file system). */
    Match matchOf (const juce::String& path, juce::int64 device, juce::int64 inode, juce::int64 born)
    {
        struct stat info {};

        if (! (::lstat (TamberonPaths::systemPath (path).c_str(), &info) == 0 && S_ISREG (info.st_mode)
               && (juce::int64) info.st_dev == device && (juce::int64) info.st_ino == inode))
            return Match::other;

        if (born < 0)
            return Match::recorded;

        const auto now = birthTime (AT_FDCWD, TamberonPaths::systemPath (path).c_str(), 0);
        return now < 0 || now == born ? Match::recorded : Match::madeAnew;
    }

    /** True when path leads, without a link, to the recorded file (matchOf). */
    bool isRecordedFile (const juce::String& path, juce::int64 device, juce::int64 inode, juce::int64 born)
    {
        return matchOf (path, device, inode, born) == Match::recorded;
    }

    juce::String madeAnewLine (const juce::String& path)
    {
        return path + " was made anew after the run that was writing it ended, and is left as it is";
    }

    bool isOwnedByThisUser (const juce::String& path)
    {
        struct stat info {};
        return ::lstat (TamberonPaths::systemPath (path).c_str(), &info) == 0 && info.st_uid == ::geteuid();
    }

    enum class Settled { removed, stale, failed };

    /** Renames from to to unless something is at to already. */
    bool renameToFreeName (const juce::String& from, const juce::String& to)
    {
        if (::renameat2 (AT_FDCWD, TamberonPaths::systemPath (from).c_str(), AT_FDCWD, TamberonPaths::systemPath (to).c_str(), RENAME_NOREPLACE) == 0)
            return true;

        // A file system without the flag: the name was free a moment ago.
        struct stat info {};
        return errno == EINVAL && ::lstat (TamberonPaths::systemPath (to).c_str(), &info) != 0 && errno == ENOENT
               && std::rename (TamberonPaths::systemPath (from).c_str(), TamberonPaths::systemPath (to).c_str()) == 0;
    }

    /** Deals with one recorded file: removed (or put back), stale (it is not there any more, or the
        name leads to another file), or failed (it is there and stays: the record is kept). A file made
        anew in the recorded one's inode is left as it is and named in notes. A file that keep accepts
        stays: a scratch file where it is, a file moved beside a user's file (from a scratch folder)
        back where it came from. */
    Settled settle (const juce::var& record, const LeftoverRecords::FileCheck& keep, juce::StringArray* notes)
    {
        const auto kind = record.getProperty ("kind", {}).toString();
        const auto path = record.getProperty ("path", {}).toString();
        const auto original = record.getProperty ("original", {}).toString();
        const auto from = record.getProperty ("from", {}).toString();
        const auto device = (juce::int64) record.getProperty ("device", -1);
        const auto inode = (juce::int64) record.getProperty ("inode", -1);
        const auto born = (juce::int64) record.getProperty ("born", -1);

        if (! juce::File::isAbsolutePath (path))
            return Settled::stale;

        auto done = [] (bool ok) { return ok ? Settled::removed : Settled::failed; };

        // Written before its file was made: the file, if it was made, is still empty (nothing is
        // written into it before its own record), and its name holds a token no one could foretell.
        if ((bool) record.getProperty ("planned", false))
        {
            struct stat info {};

            if (::lstat (TamberonPaths::systemPath (path).c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid()
                || info.st_size != 0)
                return Settled::stale;

            return done (::unlink (TamberonPaths::systemPath (path).c_str()) == 0);
        }

        switch (matchOf (path, device, inode, born))
        {
            case Match::recorded: break;
            case Match::madeAnew:
                if (notes != nullptr)
                    notes->add (madeAnewLine (path));

                return Settled::stale;
            case Match::other:    return Settled::stale;
        }

        if (kind == kindName (LeftoverRecords::Kind::keptVersion))
        {
            if (! juce::File::isAbsolutePath (original))
                return Settled::stale;

            struct stat info {};

            // The new version never reached the file's name: the earlier one goes back there.
            if (::lstat (TamberonPaths::systemPath (original).c_str(), &info) != 0 && errno == ENOENT)
                return done (renameToFreeName (path, original));

            return done (::unlink (TamberonPaths::systemPath (path).c_str()) == 0);
        }

        const bool kept = keep != nullptr && keep (juce::File (path));

        if (kind == kindName (LeftoverRecords::Kind::scratch) && kept)
            return Settled::stale;   // what it holds is the user's: it stays, and the record goes

        // The program's own files belong to the user it runs as.
        if (kind == kindName (LeftoverRecords::Kind::temporary) || kind == kindName (LeftoverRecords::Kind::scratch))
        {
            if (! isOwnedByThisUser (path))
                return Settled::stale;

            if (kept && juce::File::isAbsolutePath (from))
                return done (renameToFreeName (path, from));

            return done (::unlink (TamberonPaths::systemPath (path).c_str()) == 0);
        }

        return Settled::stale;
    }

    juce::String countOf (int count, const char* one, const char* many)
    {
        return juce::String (count) + " " + (count == 1 ? one : many);
    }

    /** Deals with a set of replacements that a run left (see the class comment): put back as it was,
        or kept whole when every new file had reached its name. Adds the line that says so to notes, and
        the folders of its files to folders. Returns the number of files removed or put back. */
    int settleSet (const juce::var& record, juce::StringArray* notes, std::set<juce::String>& folders)
    {
        const auto* members = record.getProperty ("members", {}).getArray();

        if (members == nullptr)
            return 0;

        struct Member
        {
            juce::String target, temporary, kept;
            juce::int64 device, inode, born, earlierDevice, earlierInode, earlierBorn;
            bool hadEarlier, placed, madeAnew;
        };

        std::vector<Member> set;
        bool allPlaced = true;

        for (auto& m : *members)
        {
            Member member { m.getProperty ("target", {}).toString(), m.getProperty ("temporary", {}).toString(),
                            m.getProperty ("kept", {}).toString(),
                            (juce::int64) m.getProperty ("device", -1), (juce::int64) m.getProperty ("inode", -1),
                            (juce::int64) m.getProperty ("born", -1),
                            (juce::int64) m.getProperty ("earlierDevice", -1), (juce::int64) m.getProperty ("earlierInode", -1),
                            (juce::int64) m.getProperty ("earlierBorn", -1),
                            (bool) m.getProperty ("hadEarlier", false), false, false };

            if (! (juce::File::isAbsolutePath (member.target) && juce::File::isAbsolutePath (member.temporary)
                   && juce::File::isAbsolutePath (member.kept)))
                continue;

            // A file the user made at the name since, in the inode the new file had, is not the new file.
            const auto match = matchOf (member.target, member.device, member.inode, member.born);
            member.placed = match == Match::recorded;
            member.madeAnew = match == Match::madeAnew;
            allPlaced = allPlaced && member.placed;
            folders.insert (juce::File (member.target).getParentDirectory().getFullPathName());
            set.push_back (member);
        }

        if (set.empty())
            return 0;

        // A set that was being undone goes back whatever had reached its name.
        if ((bool) record.getProperty ("backOnly", false))
            allPlaced = false;

        int settled = 0, restored = 0, removed = 0;
        juce::StringArray notRestored, madeAnew;

        for (auto& member : set)
        {
            const bool keptThere = member.hadEarlier
                                   && isRecordedFile (member.kept, member.earlierDevice, member.earlierInode, member.earlierBorn);

            if (member.madeAnew)
            {
                // The user's new file stays; the earlier version it took the place of goes.
                madeAnew.add (member.target);

                if (keptThere && ::unlink (TamberonPaths::systemPath (member.kept).c_str()) == 0)
                    ++settled;

                continue;
            }

            if (allPlaced)
            {
                // The new set is whole: the earlier versions kept aside go.
                if (keptThere && ::unlink (TamberonPaths::systemPath (member.kept).c_str()) == 0)
                    ++settled;

                continue;
            }

            if (member.placed)
            {
                if (keptThere ? std::rename (TamberonPaths::systemPath (member.kept).c_str(), TamberonPaths::systemPath (member.target).c_str()) == 0
                              : (! member.hadEarlier && ::unlink (TamberonPaths::systemPath (member.target).c_str()) == 0))
                {
                    ++settled;
                    ++(member.hadEarlier ? restored : removed);
                }
                else
                {
                    notRestored.add (member.target);
                }

                continue;
            }

            // Never renamed into place: the new file goes, the earlier version stays (or comes back).
            if (isRecordedFile (member.temporary, member.device, member.inode, member.born)
                && ::unlink (TamberonPaths::systemPath (member.temporary).c_str()) == 0)
                ++settled;

            if (keptThere)
            {
                if (isRecordedFile (member.target, member.earlierDevice, member.earlierInode, member.earlierBorn))
                    ::unlink (TamberonPaths::systemPath (member.kept).c_str());   // a second name of the file still there
                else if (renameToFreeName (member.kept, member.target))
                    ++settled;
            }
        }

        // A set whose renames had not begun changed nothing the user sees: its files simply go.
        const bool anyPlaced = std::any_of (set.begin(), set.end(), [] (const Member& m) { return m.placed || m.madeAnew; });

        if (notes != nullptr && anyPlaced)
        {
            const auto what = record.getProperty ("description", "a replacement of several files").toString();
            juce::String line;

            if (allPlaced)
                line = what + " was stopped after its last file had taken its place: the new files are kept";
            else
                line = what + " was stopped before it ended and has been undone: "
                       + countOf (restored, "earlier file is back", "earlier files are back") + ", "
                       + countOf (removed, "new file was removed", "new files were removed");

            if (! notRestored.isEmpty())
                line << "; the earlier version of " << notRestored.joinIntoString (", ") << " could not be put back";

            for (auto& path : madeAnew)
                line << "; " << madeAnewLine (path);

            notes->add (line);
        }

        return settled;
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
                                   const juce::String& token, const juce::File& movedFrom)
{
    struct stat info {};

    if (descriptor < 0 || ::fstat (descriptor, &info) != 0)
        return {};

    return writeFileRecord (kindName (kind), info, birthTime (descriptor, "", AT_EMPTY_PATH), path, original, token, movedFrom);
}

juce::String LeftoverRecords::addExisting (Kind kind, const juce::File& existing, const juce::File& path,
                                           const juce::File& original, const juce::String& token, const juce::File& movedFrom)
{
    struct stat info {};
    const auto existingPath = existing.getFullPathName();

    if (::lstat (TamberonPaths::systemPath (existingPath).c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return writeFileRecord (kindName (kind), info, birthTime (AT_FDCWD, TamberonPaths::systemPath (existingPath).c_str(), 0), path, original, token, movedFrom);
}

juce::String LeftoverRecords::addPlanned (Kind kind, const juce::File& path, const juce::File& original)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", kindName (kind));
    object->setProperty ("planned", true);
    object->setProperty ("path", path.getFullPathName());
    object->setProperty ("original", original.getFullPathName());
    return writeRecord (juce::var (object), path.getFullPathName(), {});
}

juce::int64 LeftoverRecords::birthTimeOf (const juce::File& file)
{
    return birthTime (AT_FDCWD, TamberonPaths::systemPath (file).c_str(), 0);
}

juce::String LeftoverRecords::addSet (const juce::String& description, const juce::Array<juce::var>& members,
                                     SetDirection direction)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", setKind);
    object->setProperty ("backOnly", direction == SetDirection::backOnly);
    object->setProperty ("description", description);
    object->setProperty ("members", members);
    return writeRecord (juce::var (object), {}, {});
}

void LeftoverRecords::remove (const juce::String& record, bool fileStays)
{
    if (! isToken (record))
        return;

    // A set's record, or one whose file the user keeps, would act on the user's files if a power loss
    // brought it back: its removal is on the disk before this returns.
    const bool durably = forgetOwn (record) || fileStays;
    const auto folder = getRecordsFolder (TamberonPaths::getScratchFolder());

    if (::unlink (TamberonPaths::systemPath (folder.getChildFile (record)).c_str()) == 0 && durably)
        FolderSync::sync (folder);
}

void LeftoverRecords::removeOthersFor (const juce::File& path, const juce::String& keep)
{
    juce::StringArray others;

    {
        auto& own = ownRecords();
        const std::lock_guard<std::mutex> guard (own.lock);
        const auto wanted = path.getFullPathName().toStdString();

        for (auto& [name, named] : own.names)
            if (named == wanted && juce::String (name) != keep)
                others.add (name);
    }

    for (auto& name : others)
        remove (name);
}

int LeftoverRecords::removeLeftovers (const juce::File& scratchFolder, OwnRecords own, juce::StringArray* notes,
                                      const FileCheck& keep)
{
    const int folderFd = ::open (TamberonPaths::systemPath (getRecordsFolder (scratchFolder)).c_str(),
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
        const auto name = TamberonText::fromSystem (entry->d_name);

        if (isToken (name))
            names.add (name);
    }

    names.sort (false);   // the same order on every start

    auto isOwn = [] (const juce::String& name)
    {
        auto& records = ownRecords();
        const std::lock_guard<std::mutex> guard (records.lock);
        return records.names.count (name.toStdString()) > 0;
    };

    std::vector<std::pair<juce::String, juce::var>> sets, files;

    for (auto& name : names)
    {
        if (own == OwnRecords::leave && isOwn (name))
            continue;

        const auto text = readRecord (folderFd, TamberonPaths::systemPath (name).c_str());
        juce::var record;

        if (! (text.isNotEmpty() && juce::JSON::parse (text, record).wasOk() && record.isObject()))
            record = juce::var();

        // A set names no single file: at a clean end it is a run's own, still under way.
        const bool isSet = record.getProperty ("kind", {}).toString() == setKind;

        if (own == OwnRecords::dropGone && isOwn (name) && isSet)
            continue;

        (isSet ? sets : files).emplace_back (name, record);
    }

    int settled = 0;
    std::set<juce::String> changedFolders;

    auto drop = [folderFd] (const juce::String& name)
    {
        ::unlinkat (folderFd, TamberonPaths::systemPath (name).c_str(), 0);
        forgetOwn (name);
    };

    // What was done to the files (removed, put back, or removed by this run) is on the disk before
    // their records go: a record gone while its file's change is not would leave that file unrecorded.
    auto syncChangedFolders = [&changedFolders]
    {
        for (auto& folder : changedFolders)
            FolderSync::sync (juce::File (folder));

        changedFolders.clear();
    };

    // The sets first: their members' own records are then mostly of files that are gone. A set's
    // record that came back after a power loss would act on files that have since become the user's:
    // their removal is on the disk too.
    for (auto& [name, record] : sets)
        settled += settleSet (record, notes, changedFolders);

    syncChangedFolders();

    for (auto& [name, record] : sets)
        drop (name);

    if (! sets.empty())
        FolderSync::sync (folderFd);

    juce::StringArray dropped;

    for (auto& [name, record] : files)
    {
        const auto path = record.getProperty ("path", {}).toString();

        if (own == OwnRecords::dropGone && isOwn (name))
        {
            // At a clean end a file of this run that is still there stays recorded for the next start.
            if (record.isObject() && isRecordedFile (path, (juce::int64) record.getProperty ("device", -1),
                                                     (juce::int64) record.getProperty ("inode", -1),
                                                     (juce::int64) record.getProperty ("born", -1)))
                continue;
        }
        else
        {
            const auto outcome = record.isObject() ? settle (record, keep, notes) : Settled::stale;

            if (outcome == Settled::failed)
                continue;   // the file is still there: a later run tries again

            if (outcome == Settled::removed)
                ++settled;
        }

        if (juce::File::isAbsolutePath (path))
            changedFolders.insert (juce::File (path).getParentDirectory().getFullPathName());

        dropped.add (name);
    }

    syncChangedFolders();

    for (auto& name : dropped)
        drop (name);

    ::closedir (listing);   // closes folderFd as well
    return settled;
}
