#pragma once

#include "Jobs/GroupTBGImporter.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs a GroupTBGImporter behind a modal progress window with the given title ("Importing data",
    or a duplicating title with the track's number), a progress bar and a cancel button (checked
    between blocks; a cancelled copy adds nothing). Start it with runThread (juce::Thread::Priority::normal). */
class GroupTBGImporterWindow final : public TamberonProgressWorker
{
public:
    GroupTBGImporterWindow (juce::WeakReference<Group> source, juce::WeakReference<Group> target, int trackIndex,
                            const juce::String& title);
    ~GroupTBGImporterWindow() override;

    GroupTBGImporter& getJob() noexcept     { return *job; }

private:
    GroupTBGImporterWindow (std::unique_ptr<GroupTBGImporter> jobToRun, const juce::String& title);

    std::unique_ptr<GroupTBGImporter> job;
};
