#pragma once

#include <juce_core/juce_core.h>

class Group;

/** Places a group in a group file: the blocks of its tracks in their slots, the tail that describes
    them, and the rewrite that brings a file whose blocks do not lie in their slots into that layout.

    The group holds everything that is written (its tracks with their records, signals and overviews,
    the row order, the description and the processed mark); the writer only lays it out in a file.
    Every operation opens the file for writing without truncating it, positions explicitly, writes,
    flushes and closes; a failed open or write gives false, and the group keeps the system's reason
    (Group::getLastWriteError). */
class GroupFileWriter
{
public:
    explicit GroupFileWriter (Group& groupToWrite) : group (groupToWrite) {}

    /** Writes count samples from firstSample of the track at trackIndex into its block at slot. */
    bool writeTrack (const juce::File& file, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count);
    /** Writes the overviews of the track at trackIndex into its block at slot. */
    bool writeTrackWaveform (const juce::File& file, int trackIndex, int slot);
    /** Writes the tail after the blocks (truncating the file there) and clears the group's needs flush
        on success. When a block does not lie in its slot, the file is rewritten in slot layout into a
        new file that replaces it, so the tail never cuts into a block. */
    bool writeHeader (const juce::File& file);

    /** Moves the blocks of the group's tracks from oldOffsets down to their slots, in place. */
    bool moveBlocksToSlots (const juce::File& file, const juce::Array<juce::int64>& oldOffsets);

private:
    /** Truncates the file at the end of the slots and writes the tail there. */
    bool writeTailInPlace (const juce::File& file);
    /** Writes the blocks into slots of a new file beside this one, then the tail, and renames it over. */
    bool rewriteInSlotLayout (const juce::File& file);
    /** Writes the tail at the stream's position: metadata, paths, description, row order, records, end. */
    bool writeTail (juce::FileOutputStream& out);

    /** Tells the group why a write failed: the system's reason for out (see
        TamberonUtilities::writeFailureReason), or reason when there is none; false. */
    bool fail (juce::FileOutputStream* out, const juce::String& reason);
    /** Flushes out; true when everything was written, otherwise fails with the reason. */
    bool finish (juce::FileOutputStream& out, bool ok);

    Group& group;
};
