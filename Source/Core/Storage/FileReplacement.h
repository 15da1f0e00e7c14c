#pragma once

#include <juce_core/juce_core.h>

#include <memory>

#include <sys/types.h>

class CheckedFileOutputStream;

/** A new version of a file, written into a temporary file beside it and renamed over it only once it
    is complete: until commit() the file stays exactly as it was, whatever happens to the process.

    - The temporary file is created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode 0600)
      in the folder of the file that is replaced, under a hidden name that no one can foretell:
      ".<name>.tamberon-<26 random characters>". It is recorded (LeftoverRecords), so that a later
      start removes it when the process dies before it is renamed or removed.
    - Everything is written through the descriptor that created it (createOutputStream), and read back
      through it (getDescriptorFile): a name swapped meanwhile is never written or read.
    - The file replaced is the target's real path: when the target is a symbolic link (or a chain of
      them), the file it leads to gets the new content and the link stays a link.
    - commit() syncs the temporary file, gives it the replaced file's mode (and owner and group where
      the system allows; a new file gets 0666 less the umask), checks that its name still leads to it,
      renames it over the real path and syncs the folder. commit (true) first keeps the earlier
      version under a hidden name beside it (a second name of the same file where the file system
      allows, else the file renamed aside), which undo() puts back and which goes when the object is
      destroyed (or keepCommitted() is called).
    - A file that arrives by takeOver() (a scratch file moved beside the target) is recorded under the
      temporary name before it has it, and so is a file that a rewrite renames over that name.
    - Every failure leaves the target as it was and keeps the system's reason (getSystemError). */
class FileReplacement
{
public:
    /** Creates the temporary file beside target's real path; see isOpen() and getStatus(). */
    explicit FileReplacement (const juce::File& target);

    /** Removes the temporary file unless it was committed; drops a kept earlier version of a
        committed one. */
    ~FileReplacement();

    /** True once the temporary file is there, until it is committed or discarded. */
    bool isOpen() const noexcept                        { return fd >= 0 && ! committed; }
    bool isCommitted() const noexcept                   { return committed; }

    /** What failed first, with the path and the system's reason; ok while nothing has. */
    const juce::Result& getStatus() const noexcept      { return status; }
    /** The system's own reason for the first failure ("Permission denied", "No space left on device");
        empty while nothing has failed or when the failure was no system error. */
    const juce::String& getSystemError() const noexcept { return systemError; }

    /** The file as it was named. */
    const juce::File& getTarget() const noexcept        { return target; }
    /** The file that is replaced: the target with its symbolic links followed. */
    const juce::File& getResolvedTarget() const noexcept { return resolvedTarget; }
    /** The temporary file's name (empty before it was made). */
    juce::File getTemporaryFile() const;
    /** The temporary file as this process's open descriptor names it (/proc/self/fd/N): what opens
        it reaches the file this object made, whatever now has its name. For reading it back. */
    juce::File getDescriptorFile() const;

    /** A stream that writes into the temporary file through its own duplicate of the creating
        descriptor, positioned at the file's end; null once committed or discarded. */
    std::unique_ptr<CheckedFileOutputStream> createOutputStream (size_t bufferSize = 32768) const;

    /** Writes data as the whole new content (through createOutputStream) and commits. */
    bool replaceWith (const void* data, size_t numBytes);

    /** Puts the temporary file in the target's place (see the class comment). When keepEarlier is
        true and a file was there, that version is kept until the object goes, so that undo() can
        put it back. False on any failure: the target is then as it was. */
    bool commit (bool keepEarlier = false);

    /** After commit (true): puts the earlier version back (or removes the new file when there was
        none), as long as the target still holds what commit put there. True when the target is as it
        was before the commit. */
    bool undo();

    /** After commit (true): the commit is final, the kept earlier version goes now. */
    void keepCommitted();

    /** Removes the temporary file; the target is untouched. */
    void discard();

    /** After this process's own writer put a new file in the temporary file's place (a rewrite that
        renames its result over the name it was given), makes that file the one this object writes and
        commits, and the one its record names. False when the name leads to no regular file of this
        user. */
    bool reattach();

    /** Moves source (a file of this user on the target's file system, such as a scratch file) into the
        temporary file's place, to be committed like a written one. It is recorded under the temporary
        name before the rename, so that a kill at any moment leaves a record of it under the name it
        has. False when it cannot move: source is then where it was. */
    bool takeOver (const juce::File& source);

    /** After takeOver() and before a commit: moves the file back to where it came from. */
    bool giveBack();

    /** What a record of several replacements that take place all or none (LeftoverRecords::addSet)
        says of this one: its target, its new file (the temporary file, or the committed one), and the
        name the earlier version is kept under by commit (true) (fixed from the first call on). Void
        once discarded. */
    juce::var describeForSet();


    /** True for a name that this class gives its temporary files and kept versions. */
    static bool isTemporaryFileName (const juce::String& name);

    /** The hidden name beside a file called name, with token: ".<name>.tamberon-<token>", the name
        shortened (at a character boundary) so that the whole fits in a file name. */
    static juce::String makeTemporaryName (const juce::String& name, const juce::String& token);

    /** The target with its symbolic links followed (at most 40), as far as they lead; the last one may
        name a file that does not exist yet. A default File when the links go round or too deep. */
    static juce::File resolveLinks (const juce::File& target);

private:
    bool fail (const juce::String& what);
    bool failWithSystemError (const juce::String& what, int error);
    /** True when name in the folder leads (without a link) to the file with this device and inode. */
    bool nameLeadsTo (const juce::String& name, dev_t device, ino_t inode) const;
    /** Makes the earlier version's second name (or moves it aside); false when neither works. */
    bool keepEarlierVersion (const struct stat& earlier);
    /** Gives the file open as descriptor the owner, group and mode of replaced (or a new file's mode
        when replaced is null); the errno of a failed chmod, else 0. */
    static int takeAttributes (int descriptor, const struct stat* replaced);
    void dropKeptVersion();
    void closeDescriptor();
    /** Removes the temporary file's records (once it is gone or has taken another name on the disk). */
    void forgetTemporaryRecords();

    juce::File target, resolvedTarget;
    /** Where takeOver() took the file from, for giveBack(). */
    juce::File takenFrom;
    juce::String folderPath, targetName, token, temporaryName, keptName, plannedKeptName;
    juce::String temporaryRecord, keptRecord;
    /** The record written before the temporary file was made (LeftoverRecords::addPlanned). */
    juce::String plannedRecord;
    int folderFd = -1;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    /** The file commit() put at the target, for undo(). */
    dev_t committedDevice = 0;
    ino_t committedInode = 0;
    bool committed = false;
    /** An earlier version is kept under keptName: as a second name, or moved aside. */
    bool keptAsLink = false, keptMovedAside = false;
    juce::Result status = juce::Result::ok();
    juce::String systemError;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};
