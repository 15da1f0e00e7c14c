#pragma once

#include <juce_core/juce_core.h>

/** Keeps a copy of a group file's tail, taken before anything is written over or after it, so that a
    failed write can put the file back as it was: its blocks were never touched, and its old tail and
    size come back.

    The tail is found by reading the file (where its first metadata pair or path begins); a file without
    a readable tail keeps the bytes from fallbackStart to its end. Only the tail is held in memory, and
    only up to maxBytes: a larger one is not kept (isComplete() is then false and the caller must not
    write in place). */
class GroupFileTailBackup
{
public:
    GroupFileTailBackup (const juce::File& file, juce::int64 fallbackStart,
                         juce::int64 maxBytes = defaultMaxBytes);

    /** The largest tail kept by default: far above what 254 tracks with long paths and metadata need. */
    static constexpr juce::int64 defaultMaxBytes = 64 * 1024 * 1024;

    /** True when the whole tail was copied (or there was nothing to copy). */
    bool isComplete() const noexcept         { return complete; }
    /** Where the kept bytes begin. */
    juce::int64 getStart() const noexcept    { return start; }

    /** Puts the kept bytes back where they differ from the file's, and gives the file its old size;
        true when the file is as it was (an absent file is removed again). Only bytes that differ are
        written, so a write that was stopped by a size limit can be taken back under the same limit. */
    bool restore() const;

private:
    juce::File file;
    juce::int64 start = 0;
    juce::int64 originalSize = 0;
    bool existed = false;
    bool complete = false;
    juce::MemoryBlock bytes;
};
