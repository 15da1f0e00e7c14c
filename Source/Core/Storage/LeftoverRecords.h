#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <sys/types.h>

/** Records of the files that the program leaves on disk only while it is at work, so that the next
    start can remove what a crash, a kill or a logout left behind, and nothing else.

    Three kinds of file are recorded, and sets of replacements:
    - temporary: a hidden file beside a file it is to replace (FileReplacement), removed or renamed
      over its target once complete;
    - keptVersion: the earlier version of a replaced file, kept under a hidden name beside it until
      the job that replaced it is complete (an export that may still be undone);
    - scratch: a new group's backing file or an analysis output in the scratch folder or the private
      folder of the temporary-files location;
    - a set of replacements that take place all or none (an export's files, addSet): written before the
      first of them is renamed into place and removed once the last is. A start that finds it puts the
      set back as it was before (new files removed, earlier versions back at their names), or, when
      every new file had reached its name, keeps the new set; either way the earlier versions kept
      aside go, and one line says what was done.

    Each record is a file of its own in the folder "leftovers" of the scratch folder (made 0700),
    written just after its file was created exclusively (or, for a temporary file beside a user's
    file, before it: addPlanned), and naming the file's path, device, inode and birth time. A leftover
    is removed only when the path still leads (without following a link) to a regular file with that
    device, inode and birth time: that file is the one the program made, never a file that merely has
    the same name, nor one the user made since in the inode the program's file had (that one is left
    as it is and named in the notes). A kept version whose file is missing (a kill between moving it
    aside and putting the new version in its place) is renamed back to the file's name instead of
    removed. A file that the caller's check keeps (a group never saved) stays: a scratch file where it
    is, one moved beside a user's file back to where it came from.

    A record has no size that a start ignores: one too large to read back is never written (add and
    addSet return empty, and the work must not go on without it).

    Records serve after a power loss too: a record is synced, and its folder's entry with it, before
    the call that writes it returns, so that it is on the disk before the step it guards (the file
    taking its name, data reaching it); and a record goes only once what it guards is done and on the
    disk (the file removed, renamed or put back, and its folder synced). A record that a power loss
    brings back then names a file that is gone, and the next start drops it.

    Writing a record may fail (no scratch folder): the work goes on without one, and a crash then
    leaves that file behind. */
struct LeftoverRecords
{
    enum class Kind
    {
        temporary,
        keptVersion,
        scratch
    };

    /** Records the file open as descriptor at path (for a keptVersion: the earlier version of
        original). Returns the record's name for remove(), empty when no record could be written.
        token names the record (a FileReplacement uses its file's token); empty: a new one. */
    static juce::String add (Kind kind, int descriptor, const juce::File& path,
                             const juce::File& original = {}, const juce::String& token = {},
                             const juce::File& movedFrom = {});

    /** Records the file that is at existing now under the name path it is about to get (an earlier
        version about to be kept aside: the record is there before the name is). Empty when nothing
        is at existing or no record could be written. */
    static juce::String addExisting (Kind kind, const juce::File& existing, const juce::File& path,
                                     const juce::File& original = {}, const juce::String& token = {},
                                     const juce::File& movedFrom = {});

    /** Records a file before it is made at path, under a name holding a fresh token: a start that
        finds the record removes an empty regular file of this user there (nothing is written into the
        file before its own record, add(), replaces this one). Returns the record's name for remove(). */
    static juce::String addPlanned (Kind kind, const juce::File& path, const juce::File& original = {});

    /** The birth time a record keeps of a file (nanoseconds), -1 where the file system keeps none. */
    static juce::int64 birthTimeOf (const juce::File& file);

    /** What a start does with a set of replacements it finds: allOrNone keeps a set whose new files
        all reached their names and undoes any other; backOnly undoes it in any case (a set that was
        being undone when the run ended). */
    enum class SetDirection { allOrNone, backOnly };

    /** Records a set of replacements that take place all or none (see the class comment). description
        names the work for the line a later start writes ("an export into /out"); each member is what
        FileReplacement::describeForSet() gave. Returns the record's name for remove(), empty when it
        could not be written (errno then holds the system's reason). */
    static juce::String addSet (const juce::String& description, const juce::Array<juce::var>& members,
                                SetDirection direction = SetDirection::allOrNone);

    /** Removes a record once its file is gone (that change on the disk already), or, with fileStays,
        once it has become a file the user keeps. A record that a power loss brings back would act on
        such a file, and on the files of a set: those removals are on the disk before this returns. */
    static void remove (const juce::String& record, bool fileStays = false);

    /** Removes the records this process wrote for path, except the one named keep: a file that took
        over a name keeps only its own record. */
    static void removeOthersFor (const juce::File& path, const juce::String& keep);

    /** Tells a file whose content must outlive the run that left it (a group that was never saved). */
    using FileCheck = std::function<bool (const juce::File& file)>;

    /** Which records of this process's own removeLeftovers deals with. */
    enum class OwnRecords
    {
        leave,      // a start: the files are in use
        dropGone,   // a clean end: records whose file is gone (removed by the run) go too
        settle      // every record as if an earlier run had written it
    };

    /** Deals with the leftovers recorded in the scratch folder's records folder, as the class comment
        says, and removes their records: sets of replacements first, then single files. Returns the
        number of files removed or put back; a line for each set of replacements that was dealt with
        is added to notes when given. Only the owner of the scratch folder calls this. */
    static int removeLeftovers (const juce::File& scratchFolder, OwnRecords own, juce::StringArray* notes = nullptr,
                                const FileCheck& keep = nullptr);

    /** The records folder inside a scratch folder. */
    static juce::File getRecordsFolder (const juce::File& scratchFolder);

    /** A fresh unpredictable token: 26 characters from 'a' to 'z' and '2' to '7' (128 random bits). */
    static juce::String makeToken();

    /** True for a token as makeToken() makes them. */
    static bool isToken (const juce::String& text);
};
