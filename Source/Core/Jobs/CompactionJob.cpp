#include "Jobs/CompactionJob.h"

#include "Model/Group.h"
#include "Model/GroupFileCheck.h"

CompactionJob::CompactionJob (juce::WeakReference<Group> originalGroup, const juce::File& copy, const juce::File& targetFile)
    : original (originalGroup), compactedCopy (copy), target (targetFile)
{
}

void CompactionJob::run (const TamberonJobContext& context)
{
    problem.clear();
    auto* group = original.get();

    if (group == nullptr)
    {
        result = SafeFileTransfer::Result::failed;
        problem = "the group is gone";
        return;
    }

    const auto source = group->getBackingFile();
    bool checked = true;

    result = SafeFileTransfer::copyFile (compactedCopy, target, context, true,
                                         [&] (const juce::File& temporary)
                                         {
                                             checked = GroupFileCheck::holdsTracksOf (*group, source, temporary, true);
                                             return checked;
                                         });

    if (result == SafeFileTransfer::Result::failed)
        problem = checked ? "the new file could not be written (is the disk full?)"
                          : "the new file did not hold every track";
}
