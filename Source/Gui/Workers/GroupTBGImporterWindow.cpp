#include "Workers/GroupTBGImporterWindow.h"

GroupTBGImporterWindow::GroupTBGImporterWindow (juce::WeakReference<Group> source, juce::WeakReference<Group> target,
                                                int trackIndex, const juce::String& title)
    : GroupTBGImporterWindow (std::make_unique<GroupTBGImporter> (source, target, trackIndex), title)
{
}

GroupTBGImporterWindow::GroupTBGImporterWindow (std::unique_ptr<GroupTBGImporter> jobToRun, const juce::String& title)
    : TamberonProgressWorker (title, true, *jobToRun), job (std::move (jobToRun))
{
}

GroupTBGImporterWindow::~GroupTBGImporterWindow()
{
    // The job is a member: the thread that runs it is stopped and joined before it goes.
    stopThread (-1);
}
