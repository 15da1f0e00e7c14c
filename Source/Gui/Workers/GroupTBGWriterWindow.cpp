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
    : TamberonJobOwner<GroupTBGWriter> (group, track, readFromAudioFile),
      TamberonProgressWorker (titleFor (track), true, ownedJob)
{
}

GroupTBGWriterWindow::~GroupTBGWriterWindow() = default;
