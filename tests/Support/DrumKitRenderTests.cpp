// The drum recording renderer and the separation score that the quality checks rely on.
#include <gtest/gtest.h>

#include "DrumKitRender.h"

#include <cmath>

TEST (SeparationScore, MeasuresTargetInterferenceAndArtefacts)
{
    const int length = 20000;
    std::vector<std::vector<float>> images (2, std::vector<float> (length));
    juce::Random random (7);

    for (int t = 0; t < length; ++t)
    {
        images[0][static_cast<size_t> (t)] = std::sin (0.05f * t);
        images[1][static_cast<size_t> (t)] = random.nextFloat() - 0.5f;
    }

    std::vector<float> estimate (images[0]);
    auto perfect = DrumKitRender::score (estimate.data(), images, 0, length);
    EXPECT_GT (perfect.sir, 100.0);
    EXPECT_GT (perfect.sdr, 100.0);

    // Interference at a tenth of the amplitude of the target: close to 20 dB below, less the
    // correlation of the two over a finite length.
    const double targetPower = 0.5, interferencePower = 0.01 / 12.0;
    for (int t = 0; t < length; ++t)
        estimate[static_cast<size_t> (t)] = images[0][static_cast<size_t> (t)] + 0.1f * images[1][static_cast<size_t> (t)];
    auto mixed = DrumKitRender::score (estimate.data(), images, 0, length);
    EXPECT_NEAR (mixed.sir, 10.0 * std::log10 (targetPower / interferencePower), 0.5);
    EXPECT_NEAR (mixed.sdr, mixed.sir, 0.1);   // no artefacts

    // A gain on the estimate changes nothing; an artefact lowers SDR but not SIR.
    for (auto& v : estimate)
        v *= 3.0f;
    EXPECT_NEAR (DrumKitRender::score (estimate.data(), images, 0, length).sir, mixed.sir, 1e-6);
    for (int t = 0; t < length; ++t)
        estimate[static_cast<size_t> (t)] += 0.3f * std::cos (0.31f * t) * std::cos (0.0007f * t);
    auto withArtefact = DrumKitRender::score (estimate.data(), images, 0, length);
    EXPECT_LT (withArtefact.sdr, mixed.sdr - 3.0);
    EXPECT_NEAR (withArtefact.sir, mixed.sir, 1.0);
}

TEST (DrumKitRender, RendersMicrophonesWhoseImagesAddUp)
{
    const auto kit = DrumKitRender::findKitFolder();
    ASSERT_NE (kit, juce::File()) << "the hydrogen-data drum kit is not installed (tools/install-deps.sh)";

    DrumKitRender::Recording recording;
    juce::String error;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 1, recording, error)) << error;
    EXPECT_EQ (recording.sampleRate, 44100.0);
    ASSERT_EQ (recording.signals.size(), DrumKitRender::kitMicrophones().size());

    for (size_t m = 0; m < recording.signals.size(); ++m)
    {
        const auto& signal = recording.signals[m];
        ASSERT_EQ (signal.size(), static_cast<size_t> (6.0 * 44100.0));
        float peak = 0.0f, worst = 0.0f;

        for (size_t t = 0; t < signal.size(); ++t)
        {
            float sum = 0.0f;
            for (auto& image : recording.images[m])
                sum += image[t];
            worst = std::max (worst, std::abs (sum - signal[t]));
            peak = std::max (peak, std::abs (signal[t]));
        }

        EXPECT_LT (worst, 1.0e-5f);
        EXPECT_NEAR (peak, 0.7f, 1.0e-4f);

        // A close microphone's own drum dominates it.
        const int own = recording.microphones[m].ownSource;
        if (own >= 0)
        {
            auto input = DrumKitRender::score (signal.data(), recording.images[m], own,
                                               static_cast<juce::int64> (signal.size()));
            EXPECT_GT (input.sir, 0.0) << recording.microphones[m].name;
        }
    }

    // Deterministic for a seed.
    DrumKitRender::Recording again;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 1, again, error));
    EXPECT_EQ (again.signals, recording.signals);
}
