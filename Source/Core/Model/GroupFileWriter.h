#pragma once

#include "Model/TamberonTbgHeader.h"

#include <juce_core/juce_core.h>

#include <vector>

class CheckedFileOutputStream;
class Group;

/** Places a group in a group file: the blocks of its tracks in their slots, the tail that describes
    them, and the rewrite that brings a file whose blocks do not lie in their slots into that layout.

    The group holds everything that is written (its tracks with their records, signals and overviews,
    the row order, the description and the processed mark); the writer only lays it out in a file.

    No write is taken for done unless every byte reached the file, and a tail is never cut or
    overwritten before the old one is kept: a tail write that fails puts the old tail back, so the
    file reads exactly as before. A write that fails gives false, and the group keeps the reason
    (Group::getLastWriteError): the system's own where there is one ("No space left on device"). */
class GroupFileWriter
{
public:
    /** The records of the group's tracks in list order, as one file holds them. */
    using Records = std::vector<tbgHeader>;

    explicit GroupFileWriter (Group& groupToWrite) : group (groupToWrite) {}

    /** Writes count samples from firstSample of the track at trackIndex into its block at slot. */
    bool writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count);
    /** Writes the overviews of the track at trackIndex into its block at slot. */
    bool writeTrackWaveform (const juce::File& file, int trackIndex, int slot);

    /** Writes the group's tail into file, which holds the group's blocks where its records say (the
        group's own file, or a byte copy of it).

        When every block lies in its slot, the new tail goes where the slots end: the old tail is kept
        first, the new one written over it (the file is cut only after that), synced, read back and
        checked to list every block; any failure puts the old tail back. Otherwise (or when the old
        tail is too large to keep) the blocks are copied into their slots in a new file beside this
        one, with the tail, and that file replaces this one only once it is complete and checked.

        On success, for the group's own file the records take their new offsets and the group no
        longer needs a flush; any other file leaves the group as it was and hands the records it now
        holds to written (when given), for takeRecords once the group moves to that file. */
    bool writeHeader (const juce::File& file, Records* written = nullptr);

    /** Makes records written into another file (writeHeader) the group's own: for a group that now
        lives in that file. */
    void takeRecords (const Records& records);

    /** True when file ends in a tail that lists exactly these records, every block within the file. */
    static bool tailLists (const juce::File& file, const Records& records);

private:
    /** The records of the group's tracks, a track whose block has not been written yet in its slot. */
    Records recordsWithReservedSlots() const;
    /** The tail for records that begins at start: fills in their metadata and path offsets. */
    juce::MemoryBlock composeTail (juce::int64 start, Records& records) const;
    /** Writes the tail at start over whatever is there, cuts the file after it and checks it. */
    bool writeCheckedTail (const juce::File& file, juce::int64 start, Records& records) const;
    /** Copies the blocks into their slots in a new file beside file, writes the tail there and renames
        the new file over file once it is complete and checked. */
    bool rewriteInSlotLayout (const juce::File& file, Records& records) const;

    /** Tells the group why a write failed; false. */
    bool fail (const juce::String& reason) const;
    /** Fails with the system's reason for a failed write through out into file (see
        TamberonWriteFailure::reason), or reason when there is none. */
    bool failWith (const juce::File& file, const CheckedFileOutputStream& out, const juce::String& reason) const;
    /** Finishes out (synced or not); true when ok and every byte reached file, otherwise fails. */
    bool finish (const juce::File& file, CheckedFileOutputStream& out, bool ok, bool sync) const;

    Group& group;
};
