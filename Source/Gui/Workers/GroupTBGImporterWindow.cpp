#include "Workers/GroupTBGImporterWindow.h"

GroupTBGImporterWindow::GroupTBGImporterWindow (juce::WeakReference<Group> source, juce::WeakReference<Group> target,
                                                int trackIndex, const juce::String& title)
    : TamberonJobOwner<GroupTBGImporter> (source, target, trackIndex),
      TamberonProgressWorker (title, true, ownedJob)
{
}

GroupTBGImporterWindow::~GroupTBGImporterWindow() = default;
