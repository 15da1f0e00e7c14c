// The group as the transport's audio source: rendering the played track through the read-ahead
// buffer and the stem mixing law, the loop selection, the requests that the audio thread applies
// between chunks, the playback reader and the volume.
#include "Model/Group.h"
#include "Playback/TamberonBuffer.h"
#include "Playback/TamberonScrollingBuffer.h"
#include "Drums/TamberonMixingLaw.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int readAheadRingSize = 96000;
    /** Length of the fades at the loop point and around applied requests, and the chunk limit while a
        request waits. */
    constexpr int fadeLength = 20;
    constexpr float clipLevel = 1.05f;

    /** Where rendering continues from a position: the position itself inside the loop, else the loop's start. */
    juce::int64 positionInsideSelection (juce::int64 position, juce::int64 start, juce::int64 end) noexcept
    {
        return (position >= start && position < end) ? position : start;
    }
}

std::atomic<float> Group::vol { 1.0f };

//==============================================================================
/** Refreshes the playback reader on the message thread on the audio thread's behalf. */
struct Group::PlaybackReaderRefresher : public juce::AsyncUpdater
{
    explicit PlaybackReaderRefresher (Group& g) : group (g) {}
    ~PlaybackReaderRefresher() override   { cancelPendingUpdate(); }

    void handleAsyncUpdate() override     { group.refreshPlaybackInputReaderIfNeeded (false); }

    Group& group;
};

void Group::PlaybackDeleter::operator() (TamberonBuffer* buffer) const noexcept                        { delete buffer; }
void Group::PlaybackDeleter::operator() (TamberonProcessingSupressionMeter* m) const noexcept           { delete m; }
void Group::PlaybackDeleter::operator() (PlaybackReaderRefresher* refresher) const noexcept             { delete refresher; }

//==============================================================================
void Group::initialisePlayback()
{
    readAheadBuffer.reset (new TamberonBuffer (readAheadThread, readAheadRingSize));
    meter.reset (new TamberonProcessingSupressionMeter());
    readerRefresher.reset (new PlaybackReaderRefresher (*this));
}

void Group::shutdownPlayback()
{
    if (readerRefresher != nullptr)
        readerRefresher->cancelPendingUpdate();

    if (readAheadBuffer != nullptr)
        readAheadThread.removeTimeSliceClient (readAheadBuffer.get());

    std::shared_ptr<TamberonFormatReader> oldReader;

    {
        const juce::ScopedLock sl (groupLock);
        oldReader = std::move (playbackReader);

        if (readAheadBuffer != nullptr)
            readAheadBuffer->setReader (nullptr);
    }
}

bool Group::isTransportPlaying() const
{
    return transport.isPlaying();
}

void Group::pointReadAheadBufferAt (int trackIndex)
{
    // The ring reads the file's records: the track's record slot, which differs from its list index
    // while a sort has not been written to the tail.
    if (readAheadBuffer == nullptr)
        return;

    const auto slot = getRecordSlot (trackIndex);

    if (slot != readAheadBuffer->getTrackIndex())
        readAheadBuffer->setTrackIndex (slot);
}

void Group::requestTrackChange()
{
    const juce::ScopedLock sl (groupLock);
    pendingTrackChange = true;
    requestedTrack = getTrackAtIndex (selectedTrack).get();
}

void Group::requestDeletion (int trackIndex)
{
    const juce::ScopedLock sl (groupLock);

    if (auto* track = getTrackAtIndex (trackIndex).get())
        pendingDeletions.addIfNotAlreadyThere (track);
}

void Group::applyWaitingRequests()
{
    const juce::ScopedLock sl (groupLock);
    applyRequests();
}

void Group::applyRequestsIfStopped()
{
    if (! isTransportPlaying())
        applyRequests();
}

bool Group::selectionCoversWholeGroup() const
{
    const juce::ScopedLock sl (groupLock);
    return selectionStart == 0 && selectionEnd == getLengthInSamples();
}

void Group::setSelectionToWholeGroup()
{
    const juce::ScopedLock sl (groupLock);
    selectionStart = 0;
    selectionEnd = getLengthInSamples();

    if (readAheadBuffer != nullptr)
        readAheadBuffer->setSelection (selectionStart, selectionEnd);
}

std::shared_ptr<TamberonFormatReader> Group::getPlaybackReader() const
{
    const juce::ScopedLock sl (groupLock);
    return playbackReader;
}

//==============================================================================
float Group::getVolumeGain (float volume) noexcept
{
    if (static_cast<double> (volume) > 0.08)
        return static_cast<float> (std::pow (10.0, 0.7983 * static_cast<double> (volume)) * 0.1756 - 0.1037);

    return volume * 1.25f;
}

//==============================================================================
void Group::prepareToPlay (int samplesPerBlockExpected, double)
{
    {
        const juce::ScopedLock sl (groupLock);

        if (selectionEnd - selectionStart <= 0)
            setSelectionToWholeGroup();

        reallocateBuffersIfNeeded (10 * juce::jmax (1, samplesPerBlockExpected));
        meter->clear();
    }

    refreshPlaybackInputReaderIfNeeded (false);

    readAheadThread.addTimeSliceClient (readAheadBuffer.get());

    if (! readAheadThread.isThreadRunning())
        readAheadThread.startThread();
}

void Group::releaseResources()
{
    readAheadThread.removeTimeSliceClient (readAheadBuffer.get());

    std::shared_ptr<TamberonFormatReader> oldReader;

    {
        const juce::ScopedLock sl (groupLock);
        oldReader = std::move (playbackReader);
        readAheadBuffer->setReader (nullptr);
        scratchBuffer.setSize (0, 0);

        for (auto& channel : channelBuffers)
            channel.setSize (0, 0);

        bufferCapacity = 0;
    }

    // The reader is released here, outside the lock.
}

void Group::reallocateBuffersIfNeeded (int samples)
{
    const bool missing = scratchBuffer.getNumChannels() == 0
                         || std::any_of (std::begin (channelBuffers), std::end (channelBuffers),
                                         [] (const juce::AudioBuffer<float>& b) { return b.getNumChannels() == 0; });

    if (bufferCapacity >= samples && ! missing)
        return;

    const int size = juce::jmax (1, samples);
    scratchBuffer.setSize (1, size);
    scratchBuffer.clear();

    for (auto& channel : channelBuffers)
    {
        channel.setSize (1, size);
        channel.clear();
    }

    bufferCapacity = size;
}

void Group::refreshPlaybackInputReaderIfNeeded (bool force)
{
    const auto file = getBackingFile();

    if (! file.existsAsFile())
        return;

    const auto fileSize = file.getSize();
    const auto fileTime = file.getLastModificationTime();

    {
        const juce::ScopedLock sl (groupLock);
        const bool outOfDate = playbackReader == nullptr || playbackReader->getNumRecords() != tracks.size();

        if (! (force || outOfDate))
            return;

        // A reader whose record count still differs from the list, over a file that has not changed since
        // it was made, would come out the same: keep it rather than reopen the file on every request.
        if (! force && playbackReader != nullptr && fileSize == playbackReaderFileSize
            && fileTime == playbackReaderFileTime)
            return;
    }

    auto opened = openPlaybackReader();

    if (opened.reader == nullptr)
        return;

    std::shared_ptr<TamberonFormatReader> oldReader;

    {
        const juce::ScopedLock sl (groupLock);
        oldReader = installPlaybackReader (std::move (opened));
    }

    // The old reader goes here, outside the lock, or with the last read that still holds it.
}

Group::OpenedPlaybackReader Group::openPlaybackReader() const
{
    // The file is opened and its tail parsed without the lock; only the exchange happens under it. Its
    // identity is taken before it is opened: a file put in its place in between is then found to differ.
    const auto file = getBackingFile();
    OpenedPlaybackReader opened;
    opened.identity = FileIdentity::of (file);
    opened.size = file.getSize();
    opened.time = file.getLastModificationTime();

    if (auto stream = file.createInputStream())
        opened.reader = std::make_shared<TamberonFormatReader> (stream.release(), "TBG");

    return opened;
}

std::shared_ptr<TamberonFormatReader> Group::installPlaybackReader (OpenedPlaybackReader opened)
{
    auto oldReader = std::move (playbackReader);
    playbackReader = std::move (opened.reader);
    playbackReaderFileSize = opened.size;
    playbackReaderFileTime = opened.time;
    playbackReaderFile = opened.identity;

    readAheadBuffer->setReader (playbackReader);
    readAheadBuffer->setTrackIndex (getRecordSlot (playingTrack));
    readAheadBuffer->setSelection (selectionStart, selectionEnd);
    return oldReader;
}

bool Group::playbackReaderMissesTailOf (const FileIdentity& backingFile) const
{
    const juce::ScopedLock sl (groupLock);

    if (playbackReader == nullptr)
        return false;

    if (backingFile != playbackReaderFile || storageOrder.size() != tracks.size())
        return true;

    for (int i = 0; i < storageOrder.size(); ++i)
        if (storageOrder.getUnchecked (i) != i)
            return true;

    return false;
}

//==============================================================================
void Group::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock sl (groupLock);

    info.clearActiveBufferRegion();

    if (! prepareBlock (info))
        return;

    const float gain = getVolumeGain (vol.load());
    float chunkMeterValue = 0.0f;
    int done = 0;

    while (done < info.numSamples)
    {
        // An empty selection has nothing to loop over: the rest of the block stays silent.
        if (selectionEnd - selectionStart <= 0)
            break;

        const int chunk = beginChunk (info.numSamples - done);
        const int chunkStart = info.startSample + done;

        if (! renderChunk (*info.buffer, chunkStart, chunk, chunkMeterValue))
            break;

        meterValue = chunkMeterValue;
        finishChunk (*info.buffer, chunkStart, chunk);
        done += chunk;
        handleGroupChangesInPlayback();
    }

    finishBlock (*info.buffer, info.startSample, info.numSamples, gain);
}

bool Group::prepareBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* output = info.buffer;

    if (output == nullptr || output->getNumChannels() < 1 || info.numSamples <= 0 || tracks.isEmpty())
        return false;

    reallocateBuffersIfNeeded (info.numSamples);

    // The audio thread never opens the file: a missing or out-of-date reader is refreshed on the message
    // thread, and until then the block plays from the reader there is (or silence without one).
    if (playbackReader == nullptr || playbackReader->getNumRecords() != tracks.size())
        readerRefresher->triggerAsyncUpdate();

    return true;
}

int Group::beginChunk (int remaining)
{
    // Also after a request: a jump target or a selection reset may lie outside the loop.
    readPosition = positionInsideSelection (readPosition, selectionStart, selectionEnd);

    int chunk = static_cast<int> (juce::jmin (static_cast<juce::int64> (remaining), selectionEnd - readPosition));
    atSelectionEnd = selectionEnd - readPosition < remaining;

    // A request is applied after a short chunk that fades out.
    if (pendingTrackChange || pendingJump || ! pendingDeletions.isEmpty())
    {
        atSelectionEnd = true;
        chunk = juce::jmin (chunk, fadeLength);
    }

    return chunk;
}

bool Group::renderChunk (juce::AudioBuffer<float>& output, int chunkStart, int chunk, float& chunkMeterValue)
{
    // Without a reader the chunk stays silent and the meter keeps its value.
    if (playbackReader == nullptr)
        return true;

    auto* track = isValidIndex (playingTrack) ? tracks.getUnchecked (playingTrack).get() : nullptr;

    // A played index outside the list, or a buffer that could not be pointed at it, is silence.
    if (track == nullptr || readAheadBuffer->getTrackIndex() != getRecordSlot (playingTrack))
    {
        chunkMeterValue = 0.0f;
        return true;
    }

    float* chunkChannels[TbgFormat::processedChannels];
    juce::AudioBuffer<float>* stems[TbgFormat::processedChannels];

    for (int c = 0; c < TbgFormat::processedChannels; ++c)
    {
        chunkChannels[c] = channelBuffers[c].getWritePointer (0);
        stems[c] = &channelBuffers[c];
    }

    if (readAheadBuffer->readSamples (chunkChannels, readPosition, chunk) < chunk)
    {
        // A miss: the block ends here; playback resumes at this position with a fade-in.
        fadeInPending = true;
        atSelectionEnd = false;
        return false;
    }

    if (track->isProcessed())
    {
        TamberonMixingLaw::mixTamberonBuffers (&output, stems, &scratchBuffer, chunkStart, chunk,
                                               knobCache.focus.load(), knobCache.fine.load(),
                                               knobCache.bypass.load());
        meter->pushProcessed (output.getReadPointer (0, chunkStart), chunk);
        meter->pushOriginal (channelBuffers[TbgFormat::processedChannels - 1].getReadPointer (0), chunk);
        chunkMeterValue = meter->getRMSDiffDB();
    }
    else
    {
        TamberonMixingLaw::mixTamberonBuffers (&output, stems, &scratchBuffer, chunkStart, chunk,
                                               0.0f, 0.0f, true);
        chunkMeterValue = 0.0f;
    }

    return true;
}

void Group::finishChunk (juce::AudioBuffer<float>& output, int chunkStart, int chunk)
{
    if (fadeInPending)
    {
        output.applyGainRamp (0, chunkStart, juce::jmin (chunk, fadeLength), 0.0f, 1.0f);
        fadeInPending = false;
    }

    readPosition += chunk;

    if (readPosition >= selectionEnd)
        readPosition = selectionStart;

    if (atSelectionEnd)
    {
        const int fade = juce::jmin (chunk, fadeLength);
        output.applyGainRamp (0, chunkStart + chunk - fade, fade, 1.0f, 0.0f);
        fadeInPending = true;
        atSelectionEnd = false;
    }
}

void Group::finishBlock (juce::AudioBuffer<float>& output, int firstSample, int numSamples, float gain)
{
    // Whatever was rendered, also a block cut short by a miss, gets the volume and reaches both channels.
    output.applyGain (0, firstSample, numSamples, gain);

    if (output.getMagnitude (0, firstSample, numSamples) > clipLevel)
        audioHasClipped = true;

    for (int channel = 1; channel < output.getNumChannels(); ++channel)
        output.copyFrom (channel, firstSample, output, 0, firstSample, numSamples);
}

void Group::handleGroupChangesInPlayback()
{
    const juce::ScopedLock sl (groupLock);
    applyRequests();
}

void Group::applyRequests()
{
    if (! pendingDeletions.isEmpty())
    {
        const bool wholeGroup = selectionCoversWholeGroup();

        // Each request names its track: one that has left the list meanwhile is not looked for.
        for (auto* track : pendingDeletions)
            if (const auto index = indexOfTrack (track); index >= 0)
                tracks.getUnchecked (index)->setDeleted (true);

        pendingDeletions.clearQuick();

        // The played track may have been among them: playback goes on with the selection.
        if (playingTrack != selectedTrack || ! isSelectable (playingTrack))
            pendingTrackChange = true;
        else
            reloadKnobCache();

        if (wholeGroup)
            setSelectionToWholeGroup();

        sendChangeMessage();
    }

    if (pendingTrackChange)
    {
        // The requested track while it is still shown; else the selection; else the first shown track.
        auto index = indexOfTrack (requestedTrack);

        if (! isSelectable (index))
            index = selectedTrack;

        if (! isSelectable (index))
            index = isValidIndex (firstViewableTrack()) ? firstViewableTrack() : -1;

        playingTrack = selectedTrack = index;
        pointReadAheadBufferAt (playingTrack);
        reloadKnobCache();
        pendingTrackChange = false;
        requestedTrack = nullptr;
        sendChangeMessage();
    }

    if (pendingJump)
    {
        readPosition = pendingPosition;
        pendingJump = false;
    }
}

//==============================================================================
void Group::setNextReadPosition (juce::int64 newPosition)
{
    const juce::ScopedLock sl (groupLock);
    const bool playing = isTransportPlaying();

    if (newPosition < 0 || newPosition >= getLengthInSamples())
    {
        pendingPosition = 0;
        readPosition = 0;

        if (playing)
            pendingJump = true;
        else
            readAheadBuffer->setExpectedPosition (positionInsideSelection (0, selectionStart, selectionEnd));
    }
    else
    {
        pendingPosition = newPosition;

        if (playing)
        {
            pendingJump = true;
        }
        else
        {
            readPosition = newPosition;
            // Let the ring fill from here before the transport starts again.
            readAheadBuffer->setExpectedPosition (positionInsideSelection (newPosition, selectionStart, selectionEnd));
        }
    }

    meter->clear();
}

juce::int64 Group::getNextReadPosition() const
{
    const juce::ScopedLock sl (groupLock);
    return readPosition;
}

juce::int64 Group::getTotalLength() const
{
    // The transport asks from the audio thread, while the list may grow on the message thread.
    const juce::ScopedLock sl (groupLock);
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

//==============================================================================
juce::int64 Group::getSelectionL() const
{
    const juce::ScopedLock sl (groupLock);
    return selectionStart;
}

juce::int64 Group::getSelectionR() const
{
    const juce::ScopedLock sl (groupLock);
    return selectionEnd;
}

void Group::setSelectionL (juce::int64 position)
{
    const juce::ScopedLock sl (groupLock);
    const auto length = getLengthInSamples();

    if (position <= length)
        selectionStart = juce::jmax ((juce::int64) 0, position);

    if (selectionStart > selectionEnd)
        std::swap (selectionStart, selectionEnd);

    if (selectionEnd - selectionStart <= 0)
    {
        selectionStart = 0;
        selectionEnd = length;
    }

    readAheadBuffer->setSelection (selectionStart, selectionEnd);
}

void Group::setSelectionR (juce::int64 position)
{
    const juce::ScopedLock sl (groupLock);
    const auto length = getLengthInSamples();

    if (position <= length)
        selectionEnd = juce::jmax ((juce::int64) 0, position);

    if (selectionEnd < selectionStart)
        std::swap (selectionStart, selectionEnd);

    if (selectionEnd - selectionStart <= 0)
    {
        selectionStart = 0;
        selectionEnd = length;
    }

    readAheadBuffer->setSelection (selectionStart, selectionEnd);
}
