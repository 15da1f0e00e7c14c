/*
 * Puts a compacted group copy in place of a target file, through a temporary file that is checked
 * before it replaces the target. run() records the transfer result, a problem text for the user,
 * and whether a target left unreplaced still matches the snapshot taken beforehand. The checks run
 * inside the transfer's callback, and the flags they set pick the problem text afterwards.
 */
#include "Jobs/CompactionJob.h"

#include "Model/Group.h"
#include "Model/GroupFileCheck.h"
#include "Model/GroupFileWriter.h"
#include "Storage/TamberonWriteFailure.h"

CompactionJob::CompactionJob (juce::WeakReference<Group> originalGroup, const juce::File& copy, const juce::File& targetFile)
    : original (originalGroup), compactedCopy (copy), target (targetFile)
{
}

void CompactionJob::run (const TamberonJobContext& context)
{
    problem.clear();
    auto* group = original.get();

    // The weak reference is null once the group is gone, so the job fails before touching any
    // file.
    if (group == nullptr)
    {
        result = SafeFileTransfer::Result::failed;
        problem = "the group is gone";
        return;
    }

    const auto source = group->getBackingFile();
    const bool ownFile = target == source;
    // Taken before the copy so that a later unchanged() can tell whether the target still is as it
    // was.
    const GroupFileWriter::TailSnapshot before (target);
    bool checked = true, stillOwn = true;
    juce::String systemError;

    result = SafeFileTransfer::copyFile (compactedCopy, target, context, true,
                                         [&] (const juce::File& temporary)
                                         {
                                             // Never in place of a file that is no longer the group's.
                                             stillOwn = ! ownFile || FileIdentity::of (target) == group->getBackingFileIdentity();
                                             // Tracks are checked only while the target is still
                                             // the group's own file, so a moved file reports that
                                             // cause, not a track mismatch.
                                             checked = stillOwn && GroupFileCheck::holdsTracksOf (*group, source, temporary, true);
                                             return checked;
                                         }, &systemError);

    if (result == SafeFileTransfer::Result::failed)
        problem = ! stillOwn ? "its file was moved or deleted"
                  : checked ? "the new file could not be written" + TamberonWriteFailure::inBrackets (systemError)
                            : "the new file did not hold every track";

    // Only a failure or a cancel reads the target again; after done, kept keeps its previous
    // value.
    if (result != SafeFileTransfer::Result::done)
        kept = before.unchanged();
}
