#include "Playback/TamberonBuffer.h"
#include "Model/TamberonFormatReader.h"

#include <algorithm>
#include <iostream>

namespace
{
    /** a modulo b in 0..b-1, also for negative a (b > 0). */
    juce::int64 floorModulo (juce::int64 a, juce::int64 b) noexcept
    {
        const auto r = a % b;
        return r < 0 ? r + b : r;
    }

    void zeroDestination (float* const* destination, juce::int64 count)
    {
        if (destination == nullptr || count <= 0)
            return;

        for (int channel = 0; channel < TamberonBuffer::numChannels; ++channel)
            if (destination[channel] != nullptr)
                juce::FloatVectorOperations::clear (destination[channel], static_cast<int> (count));
    }
}

TamberonBuffer::TamberonBuffer (juce::TimeSliceThread& threadToUse, int size)
    : ringSize (juce::jmax (1, size)),
      thread (threadToUse)
{
}

TamberonBuffer::~TamberonBuffer()
{
    // Owners withdraw the buffer from its thread first; this is the last guard against a slice in flight.
    thread.removeTimeSliceClient (this);
}

//==============================================================================
void TamberonBuffer::emptyRingLocked() noexcept
{
    samplesAvailable = 0;
    ringReadIndex = 0;
    ++generation;
}

juce::int64 TamberonBuffer::wrapIntoSelectionLocked (juce::int64 position) const noexcept
{
    const auto length = selectionEnd - selectionStart;

    if (length <= 0)
        return position;

    return selectionStart + floorModulo (position - selectionStart, length);
}

bool TamberonBuffer::setReader (std::shared_ptr<TamberonFormatReader> newReader)
{
    const bool isSet = newReader != nullptr;

    // The ring is made with the first reader: a group that is never played (one opened only to be
    // analysed, exported or copied from) never takes its room. Only a thread that holds a reader, read
    // under the lock, touches the ring, so making it here, before the reader is stored, is safe.
    if (isSet && ring.getNumSamples() == 0)
        ring.setSize (numChannels, (int) ringSize);

    {
        const juce::ScopedLock sl (lock);
        std::swap (reader, newReader);
        emptyRingLocked();
    }

    if (isSet)
        wakeThread();

    // newReader now holds the previous reader; it is released here, outside the lock (a read in progress
    // keeps its own reference, so the last one out closes the file).
    return isSet;
}

bool TamberonBuffer::setTrackIndex (int index)
{
    {
        const juce::ScopedLock sl (lock);

        if (reader == nullptr || index < 0 || index >= reader->getNumRecords())
            return false;

        emptyRingLocked();
        trackIndex = index;
    }

    wakeThread();
    return true;
}

bool TamberonBuffer::setSelection (juce::int64 start, juce::int64 end)
{
    {
        const juce::ScopedLock sl (lock);

        if (start == selectionStart && end == selectionEnd)
            return false;

        selectionStart = start;
        selectionEnd = end;
        emptyRingLocked();

        if (end > start && (expectedPosition < start || expectedPosition >= end))
            expectedPosition = start;
    }

    wakeThread();
    return true;
}

void TamberonBuffer::setExpectedPosition (juce::int64 position)
{
    {
        const juce::ScopedLock sl (lock);

        if (position == expectedPosition)
            return;

        emptyRingLocked();
        expectedPosition = position;
    }

    wakeThread();
}

//==============================================================================
juce::int64 TamberonBuffer::readSamples (float* const* destination, juce::int64 position, juce::int64 count)
{
    if (destination == nullptr || count <= 0)
        return 0;

    juce::int64 firstIndex = 0;
    juce::uint64 generationAtStart = 0;
    bool miss = false, noReader = false;

    {
        const juce::ScopedLock sl (lock);

        if (reader == nullptr)
        {
            miss = noReader = true;
        }
        else
        {
            if (position != expectedPosition)
            {
                emptyRingLocked();
                expectedPosition = position;
            }

            if (samplesAvailable < count)
            {
                miss = true;

                if (numPendingReports < maxPendingReports)
                    pendingReports[numPendingReports++] = { missCount, count, samplesAvailable };

                ++missCount;
            }

            firstIndex = ringReadIndex;
            generationAtStart = generation;
        }
    }

    if (miss)
    {
        zeroDestination (destination, count);

        if (! noReader)
            wakeThread();

        return 0;
    }

    // The samples from firstIndex on are valid and only this thread consumes them: copy without the lock.
    const auto firstPiece = juce::jmin (count, ringSize - firstIndex);
    const auto secondPiece = count - firstPiece;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* source = ring.getReadPointer (channel);
        juce::FloatVectorOperations::copy (destination[channel], source + firstIndex, static_cast<int> (firstPiece));

        if (secondPiece > 0)
            juce::FloatVectorOperations::copy (destination[channel] + firstPiece, source, static_cast<int> (secondPiece));
    }

    bool runningLow = false;

    {
        const juce::ScopedLock sl (lock);

        // Setters run under the group's lock, as this does; a flush in between would be a caller's error,
        // and then the copied samples are not consumed from the (already emptied) ring.
        if (generation == generationAtStart)
        {
            ringReadIndex = (ringReadIndex + count) % ringSize;
            expectedPosition = wrapIntoSelectionLocked (expectedPosition + count);
            samplesAvailable -= count;
        }

        runningLow = samplesAvailable < ringSize / 4;
    }

    if (runningLow)
        wakeThread();

    return count;
}

void TamberonBuffer::wakeThread()
{
    ++wakeCount;
    thread.moveToFrontOfQueue (this);
}

//==============================================================================
int TamberonBuffer::useTimeSlice()
{
    printPendingMissReports();

    juce::int64 budget = maxSamplesPerSlice;
    bool stalled = false;   // nothing can be read: no reader, an empty loop, or a failing file

    while (budget > 0)
    {
        std::shared_ptr<TamberonFormatReader> readerForThisRead;
        juce::int64 position = 0, count = 0, writeIndex = 0;
        juce::uint64 generationAtStart = 0;
        int record = 0;

        {
            const juce::ScopedLock sl (lock);
            const auto selectionLength = selectionEnd - selectionStart;

            if (samplesAvailable >= ringSize)
                break;

            if (reader == nullptr || selectionLength <= 0)
            {
                stalled = true;
                break;
            }

            // The group position of the first free ring slot; reads stop at the selection end and the next
            // one continues from the selection start, so the ring holds the loop as it will be played.
            position = wrapIntoSelectionLocked (expectedPosition + samplesAvailable);
            writeIndex = (ringReadIndex + samplesAvailable) % ringSize;
            count = juce::jmin (budget, selectionEnd - position, ringSize - writeIndex, ringSize - samplesAvailable);
            readerForThisRead = reader;
            record = trackIndex;
            generationAtStart = generation;
        }

        if (count <= 0)
            break;

        float* targets[numChannels];

        for (int channel = 0; channel < numChannels; ++channel)
            targets[channel] = ring.getWritePointer (channel) + writeIndex;

        // The reader's state (its selected record and stream position) is only ever used from this thread.
        readerForThisRead->selectTrack (record);
        const bool ok = readerForThisRead->readSamples (targets, numChannels, 0,
                                                        position, count);

        {
            const juce::ScopedLock sl (lock);

            if (! ok)
            {
                stalled = true;   // nothing added; a later slice tries again
                break;
            }

            // A flush during the read (track, selection, jump) makes it stale: drop it; the next round reads
            // for the new state.
            if (generation == generationAtStart)
                samplesAvailable += count;
        }

        budget -= count;
    }

    // Soon again while there is room to fill; otherwise rest until woken (a miss, a flush or a low ring).
    const juce::ScopedLock sl (lock);
    return (samplesAvailable < ringSize && ! stalled) ? 1 : 100;
}

void TamberonBuffer::printPendingMissReports()
{
    MissReport reports[maxPendingReports];
    int numReports = 0;

    {
        const juce::ScopedLock sl (lock);
        numReports = numPendingReports;
        std::copy (pendingReports, pendingReports + numReports, reports);
        numPendingReports = 0;
    }

    for (int i = 0; i < numReports; ++i)
    {
        std::cout << "Cleared audio nothing to return (misses :" << reports[i].missNumber << ")" << std::endl;
        std::cout << "Requested " << reports[i].requested << " have only " << reports[i].available << ")"
                  << std::endl;
    }
}

//==============================================================================
juce::int64 TamberonBuffer::getSamplesAvailable() const
{
    const juce::ScopedLock sl (lock);
    return samplesAvailable;
}

juce::int64 TamberonBuffer::getExpectedPosition() const
{
    const juce::ScopedLock sl (lock);
    return expectedPosition;
}

int TamberonBuffer::getTrackIndex() const
{
    const juce::ScopedLock sl (lock);
    return trackIndex;
}

unsigned int TamberonBuffer::getMissCount() const
{
    const juce::ScopedLock sl (lock);
    return missCount;
}

bool TamberonBuffer::hasReader() const
{
    const juce::ScopedLock sl (lock);
    return reader != nullptr;
}
