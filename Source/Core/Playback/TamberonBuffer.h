#pragma once

#include "Model/TamberonTbgHeader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class TamberonFormatReader;

/** The seven-channel read-ahead ring of a group (stems 0..5, the original in channel 6).

    A time-slice thread fills it ahead of the play position from the group's playback reader, within the
    loop selection; the audio thread takes each chunk from it with readSamples and never touches the file.

    Threads: readSamples runs on the audio thread under the group's lock; useTimeSlice on the read-ahead
    thread, which never takes the group's lock; the setters on whichever thread edits the group, with the
    group's lock held. The ring's own lock guards the positions, counts, selection, record and reader, and is
    held only while they change, never while samples are copied or read from the file. Copying out of the
    ring and reading into it touch disjoint regions (the valid samples and the free room behind them).

    Every flush (track change, selection change, jump) advances a generation counter, so a file read that
    was in progress during the flush is dropped instead of landing in the emptied ring. The reader is held
    by a shared pointer that each read takes for its duration, so replacing the reader never destroys one
    that is being read from. Misses are counted on the audio thread and reported on standard output by the
    read-ahead thread. */
class TamberonBuffer : public juce::TimeSliceClient
{
public:
    static constexpr int numChannels = TbgFormat::processedChannels;
    /** The most the read-ahead thread reads in one time slice. */
    static constexpr int maxSamplesPerSlice = 4096;

    TamberonBuffer (juce::TimeSliceThread& thread, int size);
    ~TamberonBuffer() override;

    /** Stores the reader to fill from (null allowed) and empties the ring. True when a reader is set. */
    bool setReader (std::shared_ptr<TamberonFormatReader> newReader);

    /** Switches to another record of the reader and empties the ring; the expected position stays.
        False, and nothing changes, without a reader or with an index outside its records. */
    bool setTrackIndex (int index);

    /** Sets the loop selection (start inclusive, end exclusive) and empties the ring; false when unchanged.
        An expected position outside the new selection moves to its start, where playback resumes. */
    bool setSelection (juce::int64 start, juce::int64 end);

    /** Makes position the next one expected, emptying the ring when it differs, so that the ring fills from
        there before playback asks for it (a jump while the transport is stopped). */
    void setExpectedPosition (juce::int64 position);

    /** Hands out count samples of all seven channels for the group position, into destination[0..6] from
        index 0. Returns count, or 0 on a miss (no reader, or not enough samples ready), in which case the
        destinations are zeroed. A position other than the one that follows the last hand-out empties the
        ring. Allocates nothing; wakes the read-ahead thread when the ring runs low or misses. */
    juce::int64 readSamples (float* const* destination, juce::int64 position, juce::int64 count);

    /** Fills ahead: reads up to maxSamplesPerSlice samples from the reader. Returns 1 (ms) while the ring
        has room, 100 once it is full or when nothing can be read (no reader, an empty selection, a failed
        read). Also prints the report of any misses since the last call. */
    int useTimeSlice() override;

    juce::TimeSliceThread& getThread() const noexcept   { return thread; }

    //==============================================================================
    // State, for the group and for tests (each read under the lock).
    juce::int64 getSamplesAvailable() const;
    juce::int64 getExpectedPosition() const;
    juce::int64 getRingSize() const noexcept            { return ringSize; }
    int getTrackIndex() const;
    unsigned int getMissCount() const;
    bool hasReader() const;
    /** How often the read-ahead thread has been asked to hurry since construction. */
    juce::uint32 getWakeCount() const noexcept           { return wakeCount.load(); }

private:
    struct MissReport
    {
        unsigned int missNumber;
        juce::int64 requested;
        juce::int64 available;
    };

    static constexpr int maxPendingReports = 16;

    void emptyRingLocked() noexcept;
    juce::int64 wrapIntoSelectionLocked (juce::int64 position) const noexcept;
    void wakeThread();
    void printPendingMissReports();

    juce::int64 ringReadIndex = 0;
    juce::int64 expectedPosition = 0;
    juce::int64 samplesAvailable = 0;
    const juce::int64 ringSize;
    int trackIndex = 0;
    unsigned int missCount = 0;
    juce::int64 selectionStart = 0;
    juce::int64 selectionEnd = 0;
    juce::uint64 generation = 0;

    /** Empty until the first reader is set. */
    juce::AudioBuffer<float> ring;
    std::shared_ptr<TamberonFormatReader> reader;
    juce::TimeSliceThread& thread;
    juce::CriticalSection lock;

    MissReport pendingReports[maxPendingReports] {};
    int numPendingReports = 0;
    std::atomic<juce::uint32> wakeCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonBuffer)
};
