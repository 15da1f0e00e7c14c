#pragma once

#include "Jobs/TamberonJob.h"
#include "Storage/SafeFileTransfer.h"

#include <juce_core/juce_core.h>

class Group;

/** The last step of compacting a group: puts its compacted copy (a group file holding the group's
    tracks without the deleted ones) in place of a target file.

    The copy is copied in blocks into a temporary file beside the target, which must then hold every
    track of the group that is not deleted (the same records, and the same block bytes as the group's
    own file) before it is renamed over the target. Until then the target is untouched: a failure or a
    cancel (honoured between blocks) leaves it as it was. A target that is the group's own file must
    still be that file (moved, deleted or replaced since: the job fails). */
class CompactionJob : public TamberonJob
{
public:
    CompactionJob (juce::WeakReference<Group> original, const juce::File& compactedCopy, const juce::File& target);

    void run (const TamberonJobContext& context) override;

    /** done once the target holds the compacted copy; cancelled until the job has run. */
    SafeFileTransfer::Result getResult() const noexcept   { return result; }
    /** What failed, for the user; empty after a success or a cancel. */
    const juce::String& getProblem() const noexcept        { return problem; }
    /** After a failure or a cancel: the target was read again and is as it was (absent when it was). */
    bool targetKept() const noexcept                       { return kept; }

private:
    juce::WeakReference<Group> original;
    const juce::File compactedCopy, target;
    SafeFileTransfer::Result result = SafeFileTransfer::Result::cancelled;
    juce::String problem;
    bool kept = true;
};
