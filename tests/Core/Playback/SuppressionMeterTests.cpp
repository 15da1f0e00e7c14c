// The scrolling ring and the suppression meter built on two of them.
#include <gtest/gtest.h>

#include "Playback/TamberonScrollingBuffer.h"

#include <cmath>
#include <vector>

namespace
{
    // Returns count consecutive values starting at first, for example 1, 2, 3 and so on. Because
    // every value is distinct, the tests can tell which source sample ended up at each ring index.
    std::vector<float> ramp (int count, float first)
    {
        std::vector<float> values (static_cast<size_t> (count));

        for (int i = 0; i < count; ++i)
            values[static_cast<size_t> (i)] = first + static_cast<float> (i);

        return values;
    }

    // Each sample is amplitude times the same sine, whose phase steps 0.05 per sample from 0.3.
    // Two calls of equal length differ only by scale, so their RMS ratio equals their amplitude
    // ratio.
    std::vector<float> sine (int count, float amplitude)
    {
        std::vector<float> values (static_cast<size_t> (count));

        for (int i = 0; i < count; ++i)
            values[static_cast<size_t> (i)] = amplitude * std::sin (0.05f * static_cast<float> (i) + 0.3f);

        return values;
    }
}

TEST (ScrollingBuffer, RunLongerThanTheRingKeepsItsLastSamplesFromIndexZero)
{
    TamberonScrollingBuffer<float> ring (3200);
    const auto partial = ramp (7, 1.0f);
    ring.push (partial.data(), 7);   // the write position moves to 7 ...

    // The run is 5000 samples but the ring holds 3200, so only run[1800..4999] survive (5000 -
    // 3200 = 1800). They are expected to start at index 0, not at the current write position of 7.
    const auto run = ramp (5000, 100.0f);
    ring.push (run.data(), 5000);

    for (int i = 0; i < 3200; ++i)
        ASSERT_EQ (ring[i], run[static_cast<size_t> (1800 + i)]) << "index " << i;

    EXPECT_EQ (ring.getWritePosition(), 7);   // ... and a whole-ring run leaves it there
}

TEST (ScrollingBuffer, RunWrapsAtTheEndAndAdvancesTheWritePosition)
{
    TamberonScrollingBuffer<float> ring (3200);
    // These 3150 samples leave only 50 free slots before the end of the ring. That forces the next
    // 100-sample run to split across the wrap.
    const auto lead = ramp (3150, -5000.0f);
    ring.push (lead.data(), 3150);
    ASSERT_EQ (ring.getWritePosition(), 3150);

    const auto run = ramp (100, 1.0f);
    // The first 50 samples land at 3150..3199 and the remaining 50 wrap to 0..49. That gives a
    // write position of 3150 + 100 - 3200 = 50.
    ring.push (run.data(), 100);

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (ring[3150 + i], run[static_cast<size_t> (i)]);
        EXPECT_EQ (ring[i], run[static_cast<size_t> (50 + i)]);
    }

    EXPECT_EQ (ring[50], lead[50]);   // untouched beyond the wrapped piece
    EXPECT_EQ (ring.getWritePosition(), 50);
}

TEST (ScrollingBuffer, EmptyOrNegativeRunChangesNothing)
{
    TamberonScrollingBuffer<float> ring (16);
    const auto run = ramp (5, 1.0f);
    ring.push (run.data(), 5);
    ring.push (run.data(), 0);
    ring.push (run.data(), -3);
    EXPECT_EQ (ring.getWritePosition(), 5);
    // Slot 5 still reads 0 because the ring starts zeroed and the zero-length and negative pushes
    // wrote nothing.
    EXPECT_EQ (ring[5], 0.0f);
}

TEST (ScrollingBuffer, RmsCountsTheWholeRing)
{
    TamberonScrollingBuffer<float> ring (400);
    const std::vector<float> ones (100, 2.0f);
    ring.push (ones.data(), 100);
    // 100 samples of 2 among 400: mean square 1.
    EXPECT_FLOAT_EQ (ring.getRMS(), 1.0f);

    // Clearing zeroes the samples but keeps the write position, so the next push continues from
    // index 100.
    ring.clear();
    EXPECT_EQ (ring.getRMS(), 0.0f);
    EXPECT_EQ (ring.getWritePosition(), 100);
}

// Each case gives the two sine amplitudes and the meter value expected in 0..1, within a given
// tolerance.
struct MeterCase
{
    const char* name;
    float originalAmplitude;
    float processedAmplitude;
    float expected;
    float tolerance;
};

class SuppressionMeterTable : public ::testing::TestWithParam<MeterCase> {};

TEST_P (SuppressionMeterTable, ValueFollowsTheLevelDifference)
{
    const auto& c = GetParam();
    TamberonProcessingSupressionMeter meter;

    // Whole rings of a signal and the same signal scaled: the RMS ratio is the amplitude ratio.
    const auto original = sine (TamberonProcessingSupressionMeter::ringSize, c.originalAmplitude);
    const auto processed = sine (TamberonProcessingSupressionMeter::ringSize, c.processedAmplitude);
    meter.pushOriginal (original.data(), static_cast<int> (original.size()));
    meter.pushProcessed (processed.data(), static_cast<int> (processed.size()));

    // The table maps the dB difference onto 0..1 at 60 dB per unit. A ratio of 10 (0.5/0.05) gives
    // 20 dB, which is 20/60, about 0.333. A ratio of 1000 gives 60 dB, which is 1. At 5000, about
    // 74 dB, the value stays at 1. A louder processed signal or silent rings give 0.
    const float value = meter.getRMSDiffDB();
    EXPECT_FALSE (std::isnan (value));
    EXPECT_NEAR (value, c.expected, c.tolerance);
    EXPECT_GE (value, 0.0f);
    EXPECT_LE (value, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (
    Meter, SuppressionMeterTable,
    ::testing::Values (MeterCase { "equalRings", 0.5f, 0.5f, 0.0f, 0.0f },
                       MeterCase { "tenth", 0.5f, 0.05f, 20.0f / 60.0f, 1.0e-4f },
                       MeterCase { "thousandth", 0.5f, 0.0005f, 1.0f, 1.0e-5f },
                       MeterCase { "belowThousandth", 0.5f, 0.0001f, 1.0f, 0.0f },
                       MeterCase { "louderProcessed", 0.1f, 0.5f, 0.0f, 0.0f },
                       MeterCase { "silentProcessed", 0.5f, 0.0f, 1.0f, 0.0f },
                       MeterCase { "silentOriginal", 0.0f, 0.5f, 0.0f, 0.0f },
                       MeterCase { "bothSilent", 0.0f, 0.0f, 0.0f, 0.0f }),
    [] (const ::testing::TestParamInfo<MeterCase>& info) { return std::string (info.param.name); });

TEST (SuppressionMeter, ClearSilencesBothRings)
{
    TamberonProcessingSupressionMeter meter;
    const auto original = sine (1000, 0.5f);
    const auto processed = sine (1000, 0.05f);
    meter.pushOriginal (original.data(), 1000);
    meter.pushProcessed (processed.data(), 1000);
    // An amplitude ratio of 10 gives about 0.333, comfortably above 0.3.
    ASSERT_GT (meter.getRMSDiffDB(), 0.3f);

    // Clearing zeroes both rings' samples, so the meter reads 0, but the original ring keeps its
    // write position of 1000.
    meter.clear();
    EXPECT_EQ (meter.getOriginalRing().getRMS(), 0.0f);
    EXPECT_EQ (meter.getProcessedRing().getRMS(), 0.0f);
    EXPECT_EQ (meter.getRMSDiffDB(), 0.0f);
    EXPECT_EQ (meter.getOriginalRing().getWritePosition(), 1000);
}
