// The focus / fine / bypass mixing law.
#include <gtest/gtest.h>

#include "Drums/TamberonMixingLaw.h"

#include <cmath>
#include <limits>

namespace
{
    // Every buffer is this long. The inputs are constant, so mixOnce can check that all output
    // samples agree and then return just the first.
    constexpr int numSamples = 8;

    /** Seven constant channels where stem i holds 2^i and the original holds the given value, so one
        output value shows every stem's gain at once. */
    struct SevenChannels
    {
        // Index 6 holds the original and indexes 0 to 5 hold the stems, which is the order the
        // tests hand the pointers to mixTamberonBuffers. The default original of 100 is larger
        // than all six stems together (1 + 2 + … + 32 = 63).
        explicit SevenChannels (float originalValue = 100.0f)
        {
            for (int i = 0; i < 7; ++i)
            {
                buffers[i].setSize (1, numSamples);
                buffers[i].clear();
                // The mix takes an array of buffer pointers. The pointers are kept beside the
                // buffers they point at, so they stay valid as long as this object.
                pointers[i] = &buffers[i];
            }

            for (int i = 0; i < 6; ++i)
                for (int s = 0; s < numSamples; ++s)
                    buffers[i].setSample (0, s, std::ldexp (1.0f, i));

            for (int s = 0; s < numSamples; ++s)
                buffers[6].setSample (0, s, originalValue);
        }

        juce::AudioSampleBuffer buffers[7];
        juce::AudioSampleBuffer* pointers[7];
    };

    // This is the expected gain of a stem that the focus only partly removes: the base raised to
    // the fraction. Fraction 0 gives 1, and fraction 0.5 gives the base's square root.
    float partial (double fraction)
    {
        return static_cast<float> (std::pow (0.0010000000474974513, fraction));
    }

    // Mixes from sample 0 over numSamples into a fresh output, optionally hands back the returned
    // peak, and returns the single value every sample must share.
    float mixOnce (SevenChannels& channels, float focus, float fine, bool bypass, float* peak = nullptr)
    {
        juce::AudioSampleBuffer out (1, numSamples), scratch (1, numSamples);
        // The output is cleared first because the mix adds into what is already in the span, as
        // the span test below shows.
        out.clear();
        const float p = TamberonMixingLaw::mixTamberonBuffers (&out, channels.pointers, &scratch, 0, numSamples,
                                                               focus, fine, bypass);
        if (peak != nullptr)
            *peak = p;

        // With constant inputs, any sample that differs from sample 0 shows that the mix varied
        // within the block.
        for (int s = 1; s < numSamples; ++s)
            EXPECT_EQ (out.getSample (0, s), out.getSample (0, 0));

        return out.getSample (0, 0);
    }
}

TEST (MixingLaw, FocusGainsAtFineZero)
{
    struct Case
    {
        float focus;
        float gains[6];
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each whole step of focus silences one more stem from the top, and the fraction fades the
    // next one down by partial(). Focus 2.5 silences stems 5 and 4 and gives stem 3 partial(0.5).
    // Focus 4.25 silences stems 5 to 2 and gives stem 1 partial(0.25). Stem 0 keeps gain 1 in
    // every case.
    const Case cases[] = {
        { 0.0f,  { 1, 1, 1, 1, 1, 1 } },
        { 0.5f,  { 1, 1, 1, 1, 1, partial (0.5) } },
        { 1.0f,  { 1, 1, 1, 1, 1, 0 } },
        { 2.5f,  { 1, 1, 1, partial (0.5), 0, 0 } },
        { 3.0f,  { 1, 1, 1, 0, 0, 0 } },
        { 4.25f, { 1, partial (0.25), 0, 0, 0, 0 } },
        { 5.0f,  { 1, 0, 0, 0, 0, 0 } },
        // out of range and NaN are clamped before use
        { 7.0f,  { 1, 0, 0, 0, 0, 0 } },
        { -2.0f, { 1, 1, 1, 1, 1, 1 } },
        { nan,   { 1, 1, 1, 1, 1, 1 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.focus);
        SevenChannels channels;
        float expected = 0.0f;

        for (int i = 0; i < 6; ++i)
        {
            EXPECT_FLOAT_EQ (TamberonMixingLaw::getStemGain (i, c.focus), c.gains[i]) << "stem " << i;
            // The expected value is the sum of gain times 2^i over the six stems; at focus 3 this
            // is 1 + 2 + 4 = 7.
            expected += c.gains[i] * std::ldexp (1.0f, i);
        }

        float peak = 0.0f;
        // At fine 0 the original adds nothing, so the output is the stem sum alone and the peak is
        // that sum's magnitude.
        EXPECT_FLOAT_EQ (mixOnce (channels, c.focus, 0.0f, false, &peak), expected);
        EXPECT_FLOAT_EQ (peak, std::abs (expected));
    }
}

TEST (MixingLaw, FineAddsBackShareOfWhatFocusRemoved)
{
    struct Case
    {
        float fine;
        float gain;
        float tolerance;
    };

    // Fine 0 adds nothing and fine 1 adds everything back. The gain stays small in between (0.0306
    // at one half), so most of its rise comes close to 1.
    const Case cases[] = {
        { 0.0f,  0.0f,    0.0f },
        { 0.25f, 0.0046f, 0.0001f },
        { 0.5f,  0.0306f, 0.0001f },
        { 1.0f,  1.0f,    1.0e-6f },
        { 1.5f,  1.0f,    1.0e-6f },   // clamped
        { -1.0f, 0.0f,    0.0f },      // clamped
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.fine);
        const float h = TamberonMixingLaw::getFineGain (c.fine);
        EXPECT_NEAR (h, c.gain, c.tolerance);

        // focus 3 keeps stems 0..2 (1 + 2 + 4 = 7); the original is 100
        SevenChannels channels (100.0f);
        const float mixed = mixOnce (channels, 3.0f, c.fine, false);
        // The mixed value is the kept stems plus the fine share of what focus took away. At fine
        // 0.5 this is 7 + 0.0306 × 93 ≈ 9.85.
        EXPECT_NEAR (mixed, 7.0f + h * (100.0f - 7.0f), 1.0e-4f);
    }
}

TEST (MixingLaw, AnyFocusAtFineOneGivesTheOriginal)
{
    // With fine at 1 the share is the whole difference, so kept + (original − kept) leaves the
    // original for any focus.
    for (float focus : { 0.0f, 0.3f, 1.7f, 2.5f, 4.0f, 5.0f })
    {
        SevenChannels channels (-37.5f);
        EXPECT_NEAR (mixOnce (channels, focus, 1.0f, false), -37.5f, 1.0e-4f) << focus;
    }
}

TEST (MixingLaw, BypassGivesTheOriginalWhateverTheKnobs)
{
    for (float focus : { 0.0f, 2.5f, 5.0f })
        for (float fine : { 0.0f, 0.5f, 1.0f })
        {
            SevenChannels channels (-0.75f);
            float peak = 0.0f;
            // This is checked for exact equality, not within a tolerance, and the peak must be the
            // magnitude 0.75 of the negative original.
            EXPECT_EQ (mixOnce (channels, focus, fine, true, &peak), -0.75f);
            EXPECT_EQ (peak, 0.75f);
        }
}

TEST (MixingLaw, MixesIntoTheSpanAndCountsWhatWasThereInTheFineShare)
{
    SevenChannels channels (100.0f);
    juce::AudioSampleBuffer out (1, 20), scratch (1, numSamples);
    out.clear();

    // Something already in the span: the fine share is taken of the original minus the whole span.
    for (int s = 5; s < 5 + numSamples; ++s)
        out.setSample (0, s, 10.0f);

    const float h = TamberonMixingLaw::getFineGain (0.5f);
    // The mix starts at sample 5, and focus 5 keeps only stem 0 (value 1). With 10 already
    // present, the span totals 11, so the fine share is h × (100 − 11). Samples 0 to 4 and 13 to
    // 19 must stay 0.
    TamberonMixingLaw::mixTamberonBuffers (&out, channels.pointers, &scratch, 5, numSamples, 5.0f, 0.5f, false);

    const float expected = 10.0f + 1.0f + h * (100.0f - 11.0f);
    for (int s = 0; s < 20; ++s)
    {
        const bool inSpan = s >= 5 && s < 5 + numSamples;
        EXPECT_NEAR (out.getSample (0, s), inSpan ? expected : 0.0f, 1.0e-4f) << s;
    }
}

TEST (MixingLaw, StemsSumToTheOriginalAtFocusZero)
{
    // A realistic case: stems that add up to the original give the original at focus 0, any fine.
    juce::AudioSampleBuffer buffers[7];
    juce::AudioSampleBuffer* pointers[7];
    juce::Random random (42);

    for (int i = 0; i < 7; ++i)
    {
        buffers[i].setSize (1, 64);
        buffers[i].clear();
        pointers[i] = &buffers[i];
    }

    for (int s = 0; s < 64; ++s)
    {
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i)
        {
            // Stem values lie in −0.5..0.5 from a fixed seed, and the original is set to their
            // float sum, so the stems add up to it sample by sample.
            const float v = random.nextFloat() - 0.5f;
            buffers[i].setSample (0, s, v);
            sum += v;
        }
        buffers[6].setSample (0, s, sum);
    }

    // At focus 0 every stem keeps gain 1, so original minus stems is zero up to rounding, and any
    // fine leaves the output at the original.
    for (float fine : { 0.0f, 0.4f })
    {
        juce::AudioSampleBuffer out (1, 64), scratch (1, 64);
        out.clear();
        TamberonMixingLaw::mixTamberonBuffers (&out, pointers, &scratch, 0, 64, 0.0f, fine, false);

        for (int s = 0; s < 64; ++s)
            EXPECT_NEAR (out.getSample (0, s), buffers[6].getSample (0, s), 1.0e-5f);
    }
}
