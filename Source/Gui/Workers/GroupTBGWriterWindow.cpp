#include "Workers/GroupTBGWriterWindow.h"

namespace
{
    juce::String titleFor (const juce::WeakReference<Track>& track)
    {
        return "Calculating Waveforms for " + (track != nullptr ? track->getFilename() : juce::String());
    }
}

GroupTBGWriterWindow::GroupTBGWriterWindow (juce::WeakReference<Group> group, juce::WeakReference<Track> track,
                                            bool readFromAudioFile)
    : GroupTBGWriterWindow (std::make_unique<GroupTBGWriter> (group, track, readFromAudioFile), titleFor (track))
{
}

GroupTBGWriterWindow::GroupTBGWriterWindow (std::unique_ptr<GroupTBGWriter> jobToRun, const juce::String& title)
    : TamberonProgressWorker (title, true, *jobToRun), job (std::move (jobToRun))
{
}

GroupTBGWriterWindow::~GroupTBGWriterWindow()
{
    // The job is a member: the thread that runs it is stopped and joined before it goes.
    stopThread (-1);
}
