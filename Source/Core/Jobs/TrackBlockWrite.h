#pragma once

#include "Model/Group.h"
#include "Jobs/TamberonJob.h"

#include <juce_core/juce_core.h>

/** Puts one new track's block into its slot of the group's backing file: writes the samples in
    chunks, the overview and a fresh tail, which is read back and checked to list every track with its
    whole block (GroupFileWriter::writeNewBlock).

    At every moment the file opens as the group without the track or with it (a kill or a crash
    included); a failed write, a failed check or a cancel between chunks puts the old state back. A file
    that cannot be put back is registered as corrupted and the group marked for a later save (the group
    in memory is whole). Used by the audio import and the track copy. */
class TrackBlockWrite
{
public:
    enum class Result { written, failed, cancelled };

    /** Samples are written in chunks of at most this many; cancellation is checked after each. */
    static constexpr juce::int64 chunkSize = 2097152;

    /** Writes the block of the track at slot (lengthInSamples samples). The progress runs from
        progressFrom to 1 over the chunks. */
    static Result write (Group& group, int slot, juce::int64 lengthInSamples, const TamberonJobContext& context,
                         double progressFrom);
};
