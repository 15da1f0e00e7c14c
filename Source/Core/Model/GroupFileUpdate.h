#pragma once

#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class FileReplacement;
class TamberonFormatReader;

/** Changes a group file in place so that at every moment its bytes open as the group it held before or
    as the new one: a kill, a crash or a failed write at any point leaves one of the two.

    A group file is read from its end, so what decides its state is the tail at its end. The update:
    1. begin(): checks that the file is still the one it should be (its identity, when one is given,
       and that it reads as a group file the caller recognises), then puts a copy of the file's present
       tail out of the way of everything the new state will hold (behind newEnd and behind the present
       tail), in three steps, each synced before the next:
       a. a tail reference (TbgFormat) to the present tail is written in the last bytes of a page
          behind where the copy will end: the file grows by that one write, which lies within one page
          (a process that is killed stops a write only between pages, so a kill never leaves part of
          it), and reads as before through it;
       b. the copy is written below the reference (its end part pointing at its copied metadata and
          paths), inside the file: a kill there leaves the reference at the end;
       c. the file is cut right after the copy, which is now its end: it opens as before, with bytes
          nothing refers to before its tail (the format allows them, TbgFormat).
       Whatever the size of the tail (every track count, description and metadata the format takes),
       no write ever leaves the file ending in part of a tail.
    2. The caller writes the new blocks and tail below newEnd through getStream() and checks that they
       read back (readsBack). These writes lie inside the file and change nothing the copy refers to.
    3. commit(): syncs, cuts the file at newEnd (the copy of the old state goes: the file is now the new
       one), syncs again.
    Any failure before the cut, or a cancel, ends in rollBack(), which writes the old tail back where it
    was, syncs and cuts the file to its old size.

    A file that a cut-short update left ending in a tail reference is cut back to the tail it refers to
    first (the same state).

    A file that lists no tracks (or is empty) must be its tail alone: it cannot keep its state beside a
    new one, so it is replaced as a whole instead: the new state is written into a new file beside it
    (FileReplacement), which takes its place once complete and checked (replacedFile()).

    Nothing is ever written into a file that is missing, is another file than the one expected, or does
    not read as a group file the caller recognises. */
class GroupFileUpdate
{
public:
    /** A test of the file as read: the group the caller expects (before) or the state it wrote (after). */
    using Check = std::function<bool (const TamberonFormatReader&)>;

    /** An update of file, which must be the file identity names (no check with an invalid identity). */
    GroupFileUpdate (const juce::File& file, const FileIdentity& identity);
    /** Rolls back an update that was begun and not committed. */
    ~GroupFileUpdate();

    /** See above. False when the file cannot be changed (getProblem says why); it is then as it was. */
    bool begin (juce::int64 newEnd, const Check& holdsExpectedState);

    /** Where the new blocks and tail are written (below getNewEnd()); valid after a successful begin. */
    CheckedFileOutputStream& getStream()             { return *stream; }
    juce::int64 getNewEnd() const noexcept           { return newEnd; }

    /** Writes what was buffered, then reads the file as it will be once cut at the new end: true when
        the bytes at start are exactly expected and the whole reads as a group file that isNewState
        accepts. */
    bool readsBack (juce::int64 start, const juce::MemoryBlock& expected, const Check& isNewState);

    /** Makes the new state the file's (see above). False when it could not: the file is put back as it
        was, unless the failure came after the cut (getProblem says so). */
    bool commit();

    /** Puts the state before begin back; true when the file reads as it did before begin (see
        readsAsBefore). Does nothing more once committed or rolled back. */
    bool rollBack();

    /** True when the file reads as the group it held before begin: the same records (apart from where
        their paths and metadata lie), paths, metadata, description, row order and processed mark. */
    bool readsAsBefore() const;

    /** True after a commit that put a new file in place of the old one (a file that listed no tracks). */
    bool replacedFile() const noexcept               { return replaced; }
    /** True when begin found the file missing or another file at its path. */
    bool fileWasMovedOrDeleted() const noexcept      { return movedOrDeleted; }
    /** Why the update failed, for the user: the system's reason where there was one ("No space left on
        device"); empty while nothing has failed. */
    const juce::String& getProblem() const noexcept  { return problem; }

    /** The size of a page of the file: the unit in which a killed process stops a write. */
    static constexpr juce::int64 pageBytes = 4096;

private:
    bool fail (const juce::String& reason);
    bool failWith (const CheckedFileOutputStream& out, const juce::String& reason);
    bool moveOldStateAside (const TamberonFormatReader& reader);
    bool beginReplacement();
    bool commitReplacement();
    /** Cuts the file back to its old size, after the old tail was written back when it had been moved. */
    bool restoreInPlace();
    /** The file being written, to read it back: the group file, or its replacement. */
    juce::File target() const;

    const juce::File file;
    const FileIdentity identity;
    std::unique_ptr<CheckedFileOutputStream> stream;
    std::unique_ptr<FileReplacement> replacement;
    juce::int64 newEnd = 0;
    juce::int64 oldSize = 0;
    juce::int64 oldTailStart = 0;
    /** The file's bytes from oldTailStart to its end before begin. */
    juce::MemoryBlock oldTail;
    /** What the file held before begin, for readsAsBefore. */
    juce::MemoryBlock oldState;
    bool begun = false, movedAside = false, finished = false, replaced = false, movedOrDeleted = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (GroupFileUpdate)
};
