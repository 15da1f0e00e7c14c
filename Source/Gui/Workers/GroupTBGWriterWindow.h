#pragma once

#include "Jobs/GroupTBGWriter.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs a GroupTBGWriter behind a modal progress window titled "Calculating Waveforms for " and the
    track's source path, with a progress bar and a cancel button (checked between blocks; a cancelled
    import leaves the group file as it was). Start it with runThread (juce::Thread::Priority::normal);
    the outcome is the track's loaded flag. */
class GroupTBGWriterWindow : private TamberonJobOwner<GroupTBGWriter>,
                             public TamberonProgressWorker
{
public:
    GroupTBGWriterWindow (juce::WeakReference<Group> group, juce::WeakReference<Track> track, bool readFromAudioFile);
    ~GroupTBGWriterWindow() override;

    GroupTBGWriter& getJob() noexcept   { return ownedJob; }
};
