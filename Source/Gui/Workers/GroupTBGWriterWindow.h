#pragma once

#include "Jobs/GroupTBGWriter.h"
#include "Workers/TamberonProgressWorker.h"

/** Runs a GroupTBGWriter behind a modal progress window titled "Calculating Waveforms for " and the
    track's source path, with a progress bar and a cancel button. Start it with
    runThread (juce::Thread::Priority::normal); the outcome is the track's loaded flag. */
class GroupTBGWriterWindow final : public TamberonProgressWorker
{
public:
    GroupTBGWriterWindow (juce::WeakReference<Group> group, juce::WeakReference<Track> track, bool readFromAudioFile);
    ~GroupTBGWriterWindow() override;

    GroupTBGWriter& getJob() noexcept   { return *job; }

private:
    GroupTBGWriterWindow (std::unique_ptr<GroupTBGWriter> jobToRun, const juce::String& title);

    std::unique_ptr<GroupTBGWriter> job;
};
