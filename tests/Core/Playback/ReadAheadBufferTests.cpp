// The read-ahead ring: hand-out, flushes, misses, wake-ups, filling within the loop selection, and the
// safety of flushes and reader exchanges that happen while a file read is in progress.
#include <gtest/gtest.h>

#include "PlaybackFixtures.h"
#include "Playback/TamberonBuffer.h"
#include "Model/TamberonFormatReader.h"

#include <functional>
#include <memory>

using namespace PlaybackFixtures;

namespace
{
    constexpr juce::int64 trackLength = 40000;
    constexpr int ringSize = 96000;

    /** A file stream that runs a hook once, inside the first read after it is armed: it lets a test act
        while the read-ahead thread is in the middle of a file read. */
    class HookedFileStream : public juce::InputStream
    {
    public:
        HookedFileStream (const juce::File& file, bool& destroyedFlag)
            : input (file), destroyed (destroyedFlag)
        {
            destroyed = false;
        }

        ~HookedFileStream() override   { destroyed = true; }

        juce::int64 getTotalLength() override     { return input.getTotalLength(); }
        bool isExhausted() override               { return input.isExhausted(); }
        juce::int64 getPosition() override        { return input.getPosition(); }
        bool setPosition (juce::int64 p) override { return input.setPosition (p); }

        int read (void* destination, int numBytes) override
        {
            if (hook != nullptr)
            {
                auto toRun = std::move (hook);
                hook = nullptr;
                toRun();
            }

            return input.read (destination, numBytes);
        }

        std::function<void()> hook;

    private:
        juce::FileInputStream input;
        bool& destroyed;
    };

    std::shared_ptr<TamberonFormatReader> openReader (const juce::String& path)
    {
        return std::make_shared<TamberonFormatReader> (new juce::FileInputStream (juce::File (path)), "TBG");
    }

    /** A two-track group file (track 0 processed, track 1 unprocessed) and a ring over it. */
    struct RingRig : public ::testing::Test
    {
        void SetUp() override
        {
            group = makeGroup ({ positionTrack (0, true, trackLength), positionTrack (1, false, trackLength) },
                               thread, transport);
            ASSERT_NE (group, nullptr);
            reader = openReader (group->getFilename());
            ASSERT_TRUE (reader->isHeaderOK());
            ASSERT_EQ (reader->getNumRecords(), 2);
            buffer = std::make_unique<TamberonBuffer> (thread, ringSize);
            ASSERT_TRUE (buffer->setReader (reader));
            ASSERT_TRUE (buffer->setTrackIndex (1));
            ASSERT_TRUE (buffer->setSelection (0, trackLength));
        }

        void TearDown() override
        {
            buffer.reset();
            reader.reset();
            group.reset();
        }

        /** Reads count samples at position; returns what readSamples returned. */
        juce::int64 read (juce::int64 position, int count)
        {
            for (auto& channel : channels)
                channel.assign ((size_t) count, -1.0f);

            float* destinations[TamberonBuffer::numChannels];

            for (int c = 0; c < TamberonBuffer::numChannels; ++c)
                destinations[c] = channels[(size_t) c].data();

            return buffer->readSamples (destinations, position, count);
        }

        /** True when channel 6 holds the original of track at positions, and channels 0..5 what that track's
            block holds (the stems, or zeros for an unprocessed track). */
        ::testing::AssertionResult holds (int track, bool processed, const std::vector<juce::int64>& positions)
        {
            const auto recipe = positionTrack (track, processed, trackLength);

            for (size_t k = 0; k < positions.size(); ++k)
            {
                const auto p = positions[k];

                for (int c = 0; c < TamberonBuffer::numChannels; ++c)
                {
                    const float expected = c == 6 ? recipe.original (p) : (processed ? defaultStem (recipe, c, p) : 0.0f);

                    if (channels[(size_t) c][k] != expected)
                        return ::testing::AssertionFailure() << "sample " << k << " channel " << c << ": "
                                                             << channels[(size_t) c][k] << " instead of " << expected
                                                             << " (position " << p << ")";
                }
            }

            return ::testing::AssertionSuccess();
        }

        static std::vector<juce::int64> run (juce::int64 first, int count)
        {
            std::vector<juce::int64> positions;

            for (int k = 0; k < count; ++k)
                positions.push_back (first + k);

            return positions;
        }

        bool allZero() const
        {
            for (auto& channel : channels)
                for (auto v : channel)
                    if (v != 0.0f)
                        return false;

            return true;
        }

        /** Set by a hooked stream when it is destroyed; lives as long as the ring that holds the stream. */
        bool streamDestroyed = false;
        juce::TimeSliceThread thread { "playbackReadAheadThreadName" };
        juce::AudioTransportSource transport;
        std::unique_ptr<Group> group;
        std::shared_ptr<TamberonFormatReader> reader;
        std::unique_ptr<TamberonBuffer> buffer;
        std::vector<float> channels[TamberonBuffer::numChannels];
    };
}

TEST_F (RingRig, HandsOutFollowingPositionsAndMissesAfterAJump)
{
    pump (*buffer);
    ASSERT_EQ (buffer->getSamplesAvailable(), ringSize);

    ASSERT_EQ (read (0, 512), 512);
    EXPECT_TRUE (holds (1, false, run (0, 512)));
    ASSERT_EQ (read (512, 512), 512);   // the position right after the last hand-out: no flush
    EXPECT_TRUE (holds (1, false, run (512, 512)));
    EXPECT_EQ (buffer->getSamplesAvailable(), ringSize - 1024);
    EXPECT_EQ (buffer->getMissCount(), 0u);

    // Any other position empties the ring; with nothing ready that request is a miss.
    EXPECT_EQ (read (5000, 512), 0);
    EXPECT_TRUE (allZero());
    EXPECT_EQ (buffer->getSamplesAvailable(), 0);
    EXPECT_EQ (buffer->getExpectedPosition(), 5000);
    EXPECT_EQ (buffer->getMissCount(), 1u);

    // The miss is reported by the read-ahead thread, not the audio thread; the first carries the count 0.
    ::testing::internal::CaptureStdout();
    pump (*buffer);
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (printed, "Cleared audio nothing to return (misses :0)\nRequested 512 have only 0)\n");

    ASSERT_EQ (read (5000, 256), 256);
    EXPECT_TRUE (holds (1, false, run (5000, 256)));
}

TEST_F (RingRig, ProcessedRecordFillsAllSevenChannels)
{
    ASSERT_TRUE (buffer->setTrackIndex (0));
    pump (*buffer);
    ASSERT_EQ (read (0, 1000), 1000);
    EXPECT_TRUE (holds (0, true, run (0, 1000)));
}

TEST_F (RingRig, WakesTheThreadOnlyWhenRunningLow)
{
    pump (*buffer);
    const auto wakesWhenFull = buffer->getWakeCount();
    ASSERT_EQ (read (0, 512), 512);
    EXPECT_EQ (buffer->getWakeCount(), wakesWhenFull);

    juce::int64 position = 512;

    // Drain without refilling: no wake-up while a quarter or more is left, one per request below it.
    while (buffer->getSamplesAvailable() - 512 >= ringSize / 4)
    {
        ASSERT_EQ (read (position, 512), 512);
        position = (position + 512) % trackLength;
    }

    EXPECT_EQ (buffer->getWakeCount(), wakesWhenFull);

    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_EQ (read (position, 512), 512);
        position = (position + 512) % trackLength;
        EXPECT_LT (buffer->getSamplesAvailable(), ringSize / 4);
        EXPECT_EQ (buffer->getWakeCount(), wakesWhenFull + (juce::uint32) i);
    }
}

TEST_F (RingRig, FillStopsAtTheSelectionEndAndContinuesAtItsStart)
{
    ASSERT_TRUE (buffer->setSelection (1000, 5000));
    buffer->setExpectedPosition (4900);
    pump (*buffer);

    // The group asks for 100 samples up to the end, then continues at the start: no flush, no miss.
    ASSERT_EQ (read (4900, 100), 100);
    EXPECT_TRUE (holds (1, false, run (4900, 100)));
    ASSERT_EQ (read (1000, 300), 300);
    EXPECT_TRUE (holds (1, false, run (1000, 300)));
    EXPECT_EQ (buffer->getMissCount(), 0u);

    // The ring holds the loop as it will be played: a request across the end reads the same order.
    buffer->setExpectedPosition (4900);
    pump (*buffer);
    ASSERT_EQ (read (4900, 200), 200);
    auto positions = run (4900, 100);
    for (auto p : run (1000, 100))
        positions.push_back (p);
    EXPECT_TRUE (holds (1, false, positions));
}

TEST_F (RingRig, PositionsBeforeTheSelectionWrapIntoIt)
{
    ASSERT_TRUE (buffer->setSelection (1000, 5000));
    buffer->setExpectedPosition (10);
    pump (*buffer);
    EXPECT_EQ (buffer->getSamplesAvailable(), ringSize);
    ASSERT_EQ (read (10, 100), 100);
    // 10 lies 990 before the start of a 4000-sample loop: that is position 4010 of the loop.
    EXPECT_TRUE (holds (1, false, run (4010, 100)));
}

TEST_F (RingRig, SetterRulesKeepOrEmptyTheRing)
{
    pump (*buffer);
    const auto full = buffer->getSamplesAvailable();

    EXPECT_FALSE (buffer->setSelection (0, trackLength));   // unchanged: the ring stays
    EXPECT_EQ (buffer->getSamplesAvailable(), full);

    for (int index : { 2, 99, -1 })
    {
        EXPECT_FALSE (buffer->setTrackIndex (index)) << index;
        EXPECT_EQ (buffer->getTrackIndex(), 1);
        EXPECT_EQ (buffer->getSamplesAvailable(), full);
    }

    EXPECT_TRUE (buffer->setTrackIndex (1));   // the same record again still starts over
    EXPECT_EQ (buffer->getSamplesAvailable(), 0);

    // Without a reader nothing is filled and every request is silence (not counted as a miss).
    EXPECT_FALSE (buffer->setReader (nullptr));
    EXPECT_FALSE (buffer->setTrackIndex (0));
    pump (*buffer);
    EXPECT_EQ (buffer->getSamplesAvailable(), 0);
    EXPECT_EQ (read (0, 64), 0);
    EXPECT_TRUE (allZero());
    EXPECT_EQ (buffer->getMissCount(), 0u);
}

TEST_F (RingRig, ShortSelectionsLoopWithoutMisses)
{
    for (juce::int64 length : { 1, 7, 10, 255, 256, 300 })
    {
        const juce::int64 start = 100;
        ASSERT_TRUE (buffer->setSelection (start, start + length));
        buffer->setExpectedPosition (start);
        pump (*buffer);

        // Blocks of 64 samples, cut at the loop end as the group cuts them.
        juce::int64 position = start;

        for (int block = 0; block < 40; ++block)
        {
            int remaining = 64;

            while (remaining > 0)
            {
                const int chunk = (int) std::min<juce::int64> (remaining, start + length - position);
                ASSERT_EQ (read (position, chunk), chunk) << "length " << length << " block " << block;
                ASSERT_TRUE (holds (1, false, run (position, chunk))) << "length " << length;
                position += chunk;
                if (position >= start + length)
                    position = start;
                remaining -= chunk;
            }

            pump (*buffer);
        }

        EXPECT_EQ (buffer->getMissCount(), 0u) << "length " << length;
    }
}

TEST_F (RingRig, FlushDuringAFileReadDropsThatRead)
{
    auto* stream = new HookedFileStream (juce::File (group->getFilename()), streamDestroyed);
    auto hookedReader = std::make_shared<TamberonFormatReader> (stream, "TBG");
    ASSERT_TRUE (hookedReader->isHeaderOK());
    ASSERT_TRUE (buffer->setReader (hookedReader));
    ASSERT_TRUE (buffer->setTrackIndex (0));

    // While the first read (of track 0) is inside the file, the played track changes to track 1.
    stream->hook = [this] { EXPECT_TRUE (buffer->setTrackIndex (1)); };
    pump (*buffer);
    EXPECT_TRUE (stream->hook == nullptr);

    ASSERT_EQ (read (0, 4096), 4096);
    EXPECT_TRUE (holds (1, false, run (0, 4096)));

}

TEST_F (RingRig, ReplacingTheReaderDuringAReadKeepsTheOldOneAliveUntilTheReadEnds)
{
    auto* stream = new HookedFileStream (juce::File (group->getFilename()), streamDestroyed);

    {
        auto hookedReader = std::make_shared<TamberonFormatReader> (stream, "TBG");
        ASSERT_TRUE (buffer->setReader (std::move (hookedReader)));   // the buffer holds the only reference
    }

    ASSERT_TRUE (buffer->setTrackIndex (1));
    bool destroyedInsideRead = true;

    stream->hook = [&]
    {
        buffer->setReader (openReader (group->getFilename()));   // a forced refresh from a worker
        buffer->setTrackIndex (0);
        destroyedInsideRead = streamDestroyed;
    };

    pump (*buffer);
    EXPECT_FALSE (destroyedInsideRead);
    EXPECT_TRUE (streamDestroyed);   // released by the read that held it

    ASSERT_EQ (read (0, 2048), 2048);
    EXPECT_TRUE (holds (0, true, run (0, 2048)));
}
