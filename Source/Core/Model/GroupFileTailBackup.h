#pragma once

#include <juce_core/juce_core.h>

/** Keeps a copy of a group file's bytes from one position to its end, taken before a new track
    block is written over the old tail, so that a failed write can put the file back exactly as
    it was (old blocks and old, readable tail). */
class GroupFileTailBackup
{
public:
    /** Copies the bytes from position start to the end of file (nothing when the file is shorter).
        A region larger than maxBytes is not copied, and restore() then only truncates. */
    GroupFileTailBackup (const juce::File& file, juce::int64 start, juce::int64 maxBytes = 256 * 1024 * 1024);

    /** True when the whole region was copied (or there was nothing to copy). */
    bool isComplete() const noexcept    { return complete; }

    /** Writes the copied bytes back at their place and cuts the file to its old size. */
    bool restore() const;

private:
    juce::File file;
    juce::int64 start = 0;
    juce::int64 originalSize = 0;
    bool existed = false;
    bool complete = false;
    juce::MemoryBlock bytes;
};
