#pragma once

#include "Model/TamberonTbgHeader.h"
#include "Util/TamberonPaths.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class CheckedFileOutputStream;
class Group;
class GroupFileUpdate;
class TamberonFormatReader;
class Track;
struct FileIdentity;

/** Places a group in a group file: the blocks of its tracks in their slots (GroupFileSlots), the tail
    that describes them, and the rewrite that brings a file whose blocks do not lie in their slots into
    that layout.

    The group holds everything that is written (its tracks with their records, signals and overviews,
    the row order, the description and the processed mark); the writer only lays it out in a file.

    Every write into the group's own file first checks that its path still names the file the group
    has (FileIdentity; a file is never created in its place), and a tail or block is written only into
    a file that still reads as this group's. Tails and new blocks go in through GroupFileUpdate: at every
    moment the file opens as the group before the write or after it, and a write that fails or is
    cancelled puts the old state back. No write is taken for done unless every byte reached the file
    and read back. A write that fails gives false, and the group keeps the reason
    (Group::getLastWriteError): the system's own where there is one ("No space left on device"). */
class GroupFileWriter
{
public:
    /** The records of the group's tracks in list order, as one file holds them. */
    using Records = std::vector<tbgHeader>;

    explicit GroupFileWriter (Group& groupToWrite) : group (groupToWrite) {}

    /** Writes count samples from firstSample of the track at trackIndex into its block at slot, straight
        into a file that exists (an analysis output being filled): the file's tail, if it had one, no
        longer counts, and the next writeHeader into it writes its first tail (the group notes the file,
        Group::getFileWithBlocksAwaitingTail). New blocks of a file that holds its group go in through
        writeNewBlock. */
    bool writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count);
    /** Writes the overviews of the track at trackIndex into its block at slot (as writeTrack). */
    bool writeTrackWaveform (const juce::File& file, int trackIndex, int slot);

    /** Writes the group's tail into file, which holds the group's blocks where its records say (the
        group's own file, or a byte copy of it).

        When every block lies in its slot, the new tail goes where the slots end, through a
        GroupFileUpdate, and is read back before the file is cut after it; into a file that writeTrack
        filled and no tail describes yet, the first tail is written there directly. Otherwise the blocks are
        copied into their slots in a new file beside this one, with the tail, and that file replaces
        this one only once it is complete and checked.

        On success, for the group's own file the records take their new offsets and the group no
        longer needs a flush; any other file leaves the group as it was and hands the records it now
        holds to written (when given), for takeRecords once the group moves to that file. */
    bool writeHeader (const juce::File& file, Records* written = nullptr);

    /** What writeNewBlock did. */
    struct BlockWrite
    {
        enum class Result { written, failed, cancelled };
        Result result = Result::failed;
        /** After a failure or a cancel: the file reads as the group it held before. */
        bool fileKept = true;
    };

    /** Writes the block of the track at slot (a track not loaded yet; lengthInSamples samples, in pieces
        of at most piece samples) and a tail that lists it into the group's own file through a
        GroupFileUpdate. After each piece progress gets the part written (0 to 1) and stop is asked:
        true cancels. A failure or a cancel puts the file back as it was. */
    BlockWrite writeNewBlock (int slot, juce::int64 lengthInSamples, juce::int64 piece,
                              const std::function<void (double)>& progress, const std::function<bool()>& stop);

    /** Makes records written into another file (writeHeader) the group's own: for a group that now
        lives in that file. */
    void takeRecords (const Records& records);

    /** True when file ends in a tail that lists exactly these records, every block within the file. */
    static bool tailLists (const juce::File& file, const Records& records);
    /** The same for a file as read. */
    static bool tailLists (const TamberonFormatReader& reader, const Records& records);
    /** The bytes of file's tail (from its first metadata pair or path to its end); empty when it is no
        group file. */
    static juce::MemoryBlock tailBytesOf (const juce::File& file);

    /** What a group file held when it was taken (its tail's bytes, or that there was no file), to tell
        after a failed write whether it is as it was. */
    struct TailSnapshot
    {
        explicit TailSnapshot (const juce::File& fileToTake)
            : file (fileToTake), existed (TamberonPaths::exists (fileToTake)), tail (tailBytesOf (fileToTake)) {}

        /** True when the file reads again as taken: absent when it was, else the same tail. */
        bool unchanged() const
        {
            return existed ? (! tail.isEmpty() && tailBytesOf (file) == tail) : ! TamberonPaths::exists (file);
        }

        juce::File file;
        bool existed;
        juce::MemoryBlock tail;
    };

private:
    /** The records of the group's tracks, a track whose block has not been written yet (except the one
        at newSlot, which is being written) in its slot. */
    Records recordsWithReservedSlots (int newSlot = -1) const;
    /** The tail for records that begins at start: fills in their metadata and path offsets. Fails (empty)
        when the tracks carry more metadata than a file may hold. */
    bool composeTail (juce::int64 start, Records& records, juce::MemoryBlock& tail) const;
    /** True when the file as read holds the group as the group last wrote or read it: every loaded
        track's record in its record slot, with the same block and length. */
    bool holdsGroup (const TamberonFormatReader& reader) const;
    /** The identity the file must have: the group's for its own file, none for any other. */
    FileIdentity identityFor (const juce::File& file) const;
    /** Writes the group's tail at the end of its slots through a GroupFileUpdate. */
    bool updateTail (const juce::File& file, Records& records);
    /** Writes the first tail of a file that writeTrack filled with the group's blocks, at the end of its
        slots, and reads it back. */
    bool writeFirstTail (const juce::File& file, Records& records);
    /** Writes the tail at start through update and reads it back as the file will be once cut after it. */
    bool writeCheckedTail (GroupFileUpdate& update, juce::int64 start, const juce::MemoryBlock& tail,
                           const Records& records) const;
    /** Writes count samples from firstSample of track into its block at dataOffset through out. */
    bool writeSamples (CheckedFileOutputStream& out, Track& track, juce::int64 dataOffset,
                       juce::int64 firstSample, juce::int64 count) const;
    /** Writes the overviews of track at waveformOffset through out. */
    bool writeOverviews (CheckedFileOutputStream& out, Track& track, juce::int64 waveformOffset) const;
    /** Copies the blocks into their slots in a new file beside file, writes the tail there and renames
        the new file over file once it is complete and checked. A file that holds a tail must still
        hold the group (one that writeTrack filled holds none yet). */
    bool rewriteInSlotLayout (const juce::File& file, Records& records, bool fileHoldsATail) const;

    /** Tells the group why a write failed; false. */
    bool fail (const juce::String& reason) const;
    /** Fails with the system's reason for a failed write through out into file (see
        TamberonWriteFailure::reason), or reason when there is none. */
    bool failWith (const juce::File& file, const CheckedFileOutputStream& out, const juce::String& reason) const;
    /** Fails with why update could not change the file. */
    bool failWith (const GroupFileUpdate& update) const;
    /** Finishes out (synced or not); true when ok and every byte reached file, otherwise fails. */
    bool finish (const juce::File& file, CheckedFileOutputStream& out, bool ok, bool sync) const;

    Group& group;
};
