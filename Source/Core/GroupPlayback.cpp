// The group as the transport's source. These are placeholders that render silence; the full rendering,
// loop selection, request handling and read-ahead live here once the playback side is in.
#include "Group.h"

// A single static shared by every Group, starting at unity gain.
float Group::vol = 1.0f;

// Frees nothing: in debug builds it asserts that it is only ever handed a null buffer.
void Group::PlaybackDeleter::operator() (TamberonBuffer* buffer) const noexcept
{
    // Never made by the placeholders.
    jassert (buffer == nullptr);
    juce::ignoreUnused (buffer);
}

void Group::PlaybackDeleter::operator() (TamberonProcessingSupressionMeter* meterToDelete) const noexcept
{
    jassert (meterToDelete == nullptr);
    juce::ignoreUnused (meterToDelete);
}

void Group::initialisePlayback()
{
}

void Group::shutdownPlayback()
{
    // Releasing the reader here is the only teardown that shutdown performs.
    playbackReader.reset();
}

bool Group::isTransportPlaying() const
{
    return transport.isPlaying();
}

void Group::pointReadAheadBufferAt (int trackIndex)
{
    juce::ignoreUnused (trackIndex);
}

void Group::requestTrackChange()
{
    const juce::ScopedLock sl (groupLock);
    // Set under groupLock, like the pending deletion, so that a reader holding the lock sees a
    // consistent pair.
    pendingTrackChange = true;
}

void Group::requestDeletion (int trackIndex)
{
    const juce::ScopedLock sl (groupLock);
    // Index and flag change together under the lock, so pendingDeletion never pairs with a stale
    // index.
    pendingDeletionIndex = trackIndex;
    pendingDeletion = true;
}

bool Group::selectionCoversWholeGroup() const
{
    // Exact match only: with a length of 1000, a selection of 0 to 1000 covers the group, and 0 to
    // 999 does not.
    return selectionStart == 0 && selectionEnd == getLengthInSamples();
}

void Group::setSelectionToWholeGroup()
{
    const juce::ScopedLock sl (groupLock);
    selectionStart = 0;
    selectionEnd = getLengthInSamples();
}

void Group::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    juce::ignoreUnused (samplesPerBlockExpected, newSampleRate);
}

void Group::releaseResources()
{
}

void Group::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    // Only the region the caller asked for is zeroed, so samples outside it are left alone.
    bufferToFill.clearActiveBufferRegion();
}

void Group::setNextReadPosition (juce::int64 newPosition)
{
    const juce::ScopedLock sl (groupLock);
    // An out-of-range position goes back to the start: with length 1000, 999 is kept but 1000 or
    // -5 give 0; an empty group always gives 0.
    readPosition = (newPosition >= 0 && newPosition < getLengthInSamples()) ? newPosition : 0;
}

juce::int64 Group::getNextReadPosition() const
{
    return readPosition;
}

juce::int64 Group::getTotalLength() const
{
    return getLengthInSamples();
}

bool Group::isLooping() const
{
    return looping;
}

void Group::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
}

void Group::reallocateBuffersIfNeeded (int samples)
{
    juce::ignoreUnused (samples);
}

void Group::refreshPlaybackInputReaderIfNeeded (bool force)
{
    juce::ignoreUnused (force);
}

void Group::handleGroupChangesInPlayback()
{
}

void Group::setSelectionL (juce::int64 position)
{
    const juce::ScopedLock sl (groupLock);
    // Accepts up to the length itself, the position after the last sample; the value is not
    // compared with selectionEnd.
    if (position <= getLengthInSamples())
        selectionStart = position;
}

void Group::setSelectionR (juce::int64 position)
{
    const juce::ScopedLock sl (groupLock);
    if (position <= getLengthInSamples())
        selectionEnd = position;
}
