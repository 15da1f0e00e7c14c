// The audio thread allocates nothing while the block size stays within what the group prepared for.
// This file counts the heap allocations made by the thread that renders: malloc, calloc and realloc are
// passed through to the C library and counted while a thread-local switch is on. (Not under the
// sanitizers, which supply their own allocator.)
#include <gtest/gtest.h>

#include "PlaybackFixtures.h"

#if ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
 #define TAMBERON_COUNT_ALLOCATIONS 1
#endif

#if TAMBERON_COUNT_ALLOCATIONS
#include <cstddef>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

namespace
{
    thread_local bool countAllocations = false;
    thread_local long allocationCount = 0;

    void noteAllocation() noexcept
    {
        if (countAllocations)
            ++allocationCount;
    }

    /** Counts this thread's allocations while it lives. */
    struct AllocationCounter
    {
        AllocationCounter()    { allocationCount = 0; countAllocations = true; }
        ~AllocationCounter()   { countAllocations = false; }
        long count() const     { return allocationCount; }
    };
}

extern "C"
{
    void* malloc (std::size_t size)                    { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)          { noteAllocation(); return __libc_realloc (p, size); }
}

using namespace PlaybackFixtures;

TEST (PlaybackAllocations, SteadyRenderingAllocatesNothing)
{
    juce::TimeSliceThread thread { "playbackReadAheadThreadName" };
    juce::AudioTransportSource transport;
    auto group = makeGroup ({ positionTrack (0, true), positionTrack (1, false) }, thread, transport);
    ASSERT_NE (group, nullptr);

    transport.setSource (group.get());
    transport.prepareToPlay (512, sampleRate);
    thread.stopThread (5000);
    group->setSelectionL (1000);
    group->setSelectionR (3000);   // loop points inside the run
    pump (group->getReadAheadBuffer());
    transport.start();

    juce::AudioBuffer<float> out (2, 512);
    long allocations = 0;
    int rendered = 0;

    for (int block = 0; block < 40; ++block)
    {
        // Block sizes up to the prepared capacity, the ring kept filled between blocks.
        const int n = 64 + (block * 97) % 449;

        {
            AllocationCounter counter;
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, n));
            allocations += counter.count();
        }

        rendered += n;
        pumpAtLeast (group->getReadAheadBuffer(), 4096);
    }

    EXPECT_GT (out.getMagnitude (0, 0, 64), 0.0f);   // it did play
    EXPECT_EQ (group->getReadAheadBuffer().getMissCount(), 0u);
    EXPECT_EQ (allocations, 0) << "over " << rendered << " samples";

    transport.setSource (nullptr);
}

TEST (PlaybackAllocations, CounterSeesAnAllocation)
{
    long counted = 0;

    {
        AllocationCounter counter;
        juce::AudioBuffer<float> buffer (1, 1000);
        buffer.setSample (0, 999, 0.5f);
        EXPECT_EQ (buffer.getSample (0, 999), 0.5f);
        counted = counter.count();
    }

    EXPECT_GT (counted, 0);
}
#endif
