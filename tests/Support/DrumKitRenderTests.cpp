// The drum recording renderer and the separation score that the quality checks rely on.
#include <gtest/gtest.h>

#include "DrumKitRender.h"
#include "TempFolder.h"

#include <cmath>

// Image 0 is a unit sine, with mean power 0.5, and image 1 is uniform noise in [-0.5, 0.5), with
// variance 1/12. With an estimate that equals the target image exactly, nothing is left for
// interference or artefact, so both ratios must go beyond 100 dB.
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
    // The expected SIR is 10·log10(0.5 / (0.01/12)) = 10·log10(600) ≈ 27.8 dB. The 0.5 dB
    // tolerance covers the chance correlation between the sine and 20000 noise samples.
    EXPECT_NEAR (mixed.sir, 10.0 * std::log10 (targetPower / interferencePower), 0.5);
    EXPECT_NEAR (mixed.sdr, mixed.sir, 0.1);   // no artefacts

    // A gain on the estimate changes nothing; an artefact lowers SDR but not SIR.
    for (auto& v : estimate)
        v *= 3.0f;
    // The least-squares projection takes the factor 3 into its coefficients, so target and
    // interference grow alike and their ratio holds to rounding.
    EXPECT_NEAR (DrumKitRender::score (estimate.data(), images, 0, length).sir, mixed.sir, 1e-6);
    // This modulated tone is neither image, so the projection leaves most of it in the residual.
    // SDR has to drop by more than 3 dB, while SIR moves by less than 1 dB.
    for (int t = 0; t < length; ++t)
        estimate[static_cast<size_t> (t)] += 0.3f * std::cos (0.31f * t) * std::cos (0.0007f * t);
    auto withArtefact = DrumKitRender::score (estimate.data(), images, 0, length);
    EXPECT_LT (withArtefact.sdr, mixed.sdr - 3.0);
    EXPECT_NEAR (withArtefact.sir, mixed.sir, 1.0);
}

// Renders the default kit twice with seed 1. Each microphone must equal the sum of its drum
// images, and the test expects every microphone to peak at 0.7.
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
        // Six seconds at 44.1 kHz gives 264600 samples per microphone.
        ASSERT_EQ (signal.size(), static_cast<size_t> (6.0 * 44100.0));
        float peak = 0.0f, worst = 0.0f;

        for (size_t t = 0; t < signal.size(); ++t)
        {
            float sum = 0.0f;
            for (auto& image : recording.images[m])
                sum += image[t];
            // A 1e-5 tolerance allows for float rounding in the image sums. Any gain or delay that
            // reached the signal but not the images would break it.
            worst = std::max (worst, std::abs (sum - signal[t]));
            peak = std::max (peak, std::abs (signal[t]));
        }

        EXPECT_LT (worst, 1.0e-5f);
        EXPECT_NEAR (peak, 0.7f, 1.0e-4f);

        // A close microphone's own drum dominates it.
        const int own = recording.microphones[m].ownSource;
        // Overheads have ownSource -1 and no single target, so they are not scored.
        if (own >= 0)
        {
            auto input = DrumKitRender::score (signal.data(), recording.images[m], own,
                                               static_cast<juce::int64> (signal.size()));
            // SIR above 0 dB means the mic's own drum carries more power than all the bleed
            // together.
            EXPECT_GT (input.sir, 0.0) << recording.microphones[m].name;
        }
    }

    // Deterministic for a seed.
    DrumKitRender::Recording again;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 1, again, error));
    // Vector equality compares every float exactly, so the same seed must give bit-identical
    // signals.
    EXPECT_EQ (again.signals, recording.signals);
}

// The same kit and seed are rendered at two average bleed levels, -25 and -10 dB. Only the bleed
// gains of the close microphones may differ between the two.
TEST (DrumKitRender, BleedLevelMovesEveryCloseMicrophonesBleedAlike)
{
    const auto folder = DrumKitRender::findKitFolder();
    ASSERT_NE (folder, juce::File()) << "the hydrogen-data drum kit is not installed (tools/install-deps.sh)";

    DrumKitRender::Kit kit;
    juce::String error;
    ASSERT_TRUE (DrumKitRender::loadKit (folder, kit, error)) << error;

    DrumKitRender::Recording natural, strong;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 2, -25.0f, natural, error)) << error;
    ASSERT_TRUE (DrumKitRender::render (kit, 6.0, 2, -10.0f, strong, error)) << error;

    for (size_t m = 0; m < natural.microphones.size(); ++m)
    {
        const auto& mic = natural.microphones[m];
        const auto length = static_cast<juce::int64> (natural.signals[m].size());

        // Overheads have no own drum and so no bleed to move. Their signals must match sample for
        // sample.
        if (mic.ownSource < 0)
        {
            // Overheads keep their gains.
            EXPECT_EQ (natural.signals[m], strong.signals[m]) << mic.name;
            continue;
        }

        // The bleed's gains average the level, with the table's spread between the drums.
        const auto& table = DrumKitRender::kitMicrophones()[m];
        double mean = 0.0;
        for (int s = 0; s < DrumKitRender::numSources; ++s)
            if (s != mic.ownSource)
            {
                // There are six bleed drums per close microphone (numSources - 1), so this is
                // their mean gain in dB.
                mean += mic.gainDb[s] / (DrumKitRender::numSources - 1);
                // The shift of -10 - (-25) = 15 dB applies to every bleed drum alike.
                EXPECT_NEAR (strong.microphones[m].gainDb[s] - mic.gainDb[s], 15.0f, 1.0e-4f);
                // Every bleed gain must be shifted from the table by the same offset. The
                // reference drum is ownSource + 1 modulo numSources, which always differs from the
                // own drum. For example, on the kick microphone (source 0) the reference is the
                // snare (source 1).
                EXPECT_NEAR (mic.gainDb[s] - table.gainDb[s], mic.gainDb[(mic.ownSource + 1) % DrumKitRender::numSources]
                                                                  - table.gainDb[(mic.ownSource + 1) % DrumKitRender::numSources], 1.0e-4f);
            }
        EXPECT_NEAR (mean, -25.0, 1.0e-4);

        // All of the bleed 15 dB louder against the own drum: the input's SIR falls by 15 dB.
        const auto quiet = DrumKitRender::score (natural.signals[m].data(), natural.images[m], mic.ownSource, length);
        const auto loud = DrumKitRender::score (strong.signals[m].data(), strong.images[m], mic.ownSource, length);
        // The own drum's image is unchanged and every interfering image gains 15 dB. The
        // target-to-interference power ratio therefore falls by 15 dB.
        EXPECT_NEAR (quiet.sir - loud.sir, 15.0, 0.1) << mic.name;
    }
}

namespace
{
    // Writes each vector as one channel of a 32-bit WAV at the given rate. The length comes from
    // the first channel, so all channels must be that long.
    void writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
    {
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels.size()), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it is created, so the unique_ptr gives it up. If
        // creation fails, the assert returns first and the unique_ptr deletes the stream.
        stream.release();

        std::vector<const float*> pointers;
        for (auto& c : channels)
            pointers.push_back (c.data());
        ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()),
                                                   static_cast<int> (channels.front().size())));
    }
}

// Builds a small Hydrogen kit in a temporary folder from a four-sample ramp that peaks at 0.4. It
// then checks the loader's layer order, mono mix, levelling and instrument matching by name.
TEST (DrumKitRender, ReadsAKitInHydrogensFormat)
{
    TestSupport::TempFolder temp;
    const std::vector<float> ramp { 0.1f, -0.2f, 0.4f, 0.0f };

    // Every drum one soft and one hard mono layer; the hi-hat's layers are listed hardest first and its hard
    // layer is stereo; "Ride" must not be taken for "Ride Bell", which comes first.
    juce::String instruments;
    const char* names[] = { "Kick", "Snare", "Hat", "Tom", "Floor", "Crash", "Ride Bell", "Ride", "Open" };

    for (auto* name : names)
    {
        const juce::String stem (name);
        // Spaces are removed from file names, so "Ride Bell" is stored as RideBell-soft.wav and
        // RideBell-hard.wav.
        const auto soft = stem.removeCharacters (" ") + "-soft.wav", hard = stem.removeCharacters (" ") + "-hard.wav";
        std::vector<float> softData, hardData;
        for (size_t i = 0; i < ramp.size(); ++i)
        {
            // The Ride Bell's samples are reversed (0, 0.4, -0.2, 0.1). If it were picked for
            // "Ride", the sample checks below would fail.
            const float v = stem == "Ride Bell" ? ramp[ramp.size() - 1 - i] : ramp[i];
            softData.push_back (0.25f * v);
            hardData.push_back (v);
        }

        // A silent right channel halves the hi-hat's hard layer when it is mixed to mono, to a
        // peak of 0.2.
        if (stem == "Hat")
            writeWav (temp.file (hard), { hardData, std::vector<float> (ramp.size(), 0.0f) }, 44100.0);
        else
            writeWav (temp.file (hard), { hardData }, 44100.0);
        writeWav (temp.file (soft), { softData }, 44100.0);

        // Each layer plays from its min velocity up to 1. Soft layers start at 0 and hard layers
        // at 0.5.
        const auto layer = [] (const juce::String& file, const char* min)
        { return "<layer><filename>" + file + "</filename><min>" + min + "</min><max>1</max></layer>"; };
        instruments << "<instrument><id>0</id><name>" << stem << "</name>"
                    << (stem == "Hat" ? layer (hard, "0.5") + layer (soft, "0") : layer (soft, "0") + layer (hard, "0.5"))
                    << "</instrument>";
    }

    ASSERT_TRUE (temp.file ("drumkit.xml").replaceWithText ("<drumkit_info><name>Test</name><instrumentList>" + instruments
                                                            + "</instrumentList></drumkit_info>"));

    // The instruments are listed in Source order. "Ride" has to match the "Ride" instrument even
    // though "Ride Bell" comes first in drumkit.xml.
    const DrumKitRender::KitDescription description { "Test", { "Kick", "Snare", "Hat", "Tom", "Floor", "Crash", "Ride" }, "Open" };
    DrumKitRender::Kit kit;
    juce::String error;
    ASSERT_TRUE (DrumKitRender::loadHydrogenKit (temp.folder, description, kit, error)) << error;

    EXPECT_EQ (kit.sampleRate, 44100.0);
    ASSERT_EQ (kit.layers.size(), static_cast<size_t> (DrumKitRender::numSources));

    for (int source = 0; source < DrumKitRender::numSources; ++source)
    {
        const auto& layers = kit.layers[static_cast<size_t> (source)];
        ASSERT_EQ (layers.size(), 2u);

        // Softest first; the hardest peaks at 1 for a drum and -3 dB for a cymbal. The stereo hi-hat
        // layer's silent right channel halves it in the mono mix, so its soft layer is half as loud.
        const bool cymbal = source == DrumKitRender::hiHatCymbal || source == DrumKitRender::crashCymbal
                            || source == DrumKitRender::rideCymbal;
        // -3 dB is a gain of about 0.708.
        const float level = cymbal ? juce::Decibels::decibelsToGain (-3.0f) : 1.0f;
        const float soft = source == DrumKitRender::hiHatCymbal ? 0.5f : 0.25f;
        ASSERT_EQ (layers[1].size(), ramp.size());
        for (size_t i = 0; i < ramp.size(); ++i)
        {
            // The hardest layer is scaled so its 0.4 peak reaches the level. For example, ramp
            // value 0.1 becomes 0.25 for a drum and about 0.177 for a cymbal.
            EXPECT_NEAR (layers[1][i], level * ramp[i] / 0.4f, 1.0e-5f) << source;
            // For most drums the soft layer is 0.25 of the hard one. For the hi-hat, the soft mono
            // layer peaks at 0.1 against the halved 0.2 of the hard layer, so the ratio is 0.5.
            EXPECT_NEAR (layers[0][i], soft * level * ramp[i] / 0.4f, 1.0e-5f) << source;
        }
    }

    // The open hi-hat's two layers are read from the "Open" instrument.
    ASSERT_EQ (kit.openHat.size(), 2u);

    DrumKitRender::Recording recording;
    // With no average bleed level given, the loaded kit renders five seconds using the table's
    // gains.
    EXPECT_TRUE (DrumKitRender::render (kit, 5.0, 1, std::nullopt, recording, error)) << error;

    // A kit without one of the drums is refused with its name.
    const DrumKitRender::KitDescription missing { "Test", { "Kick", "Snare", "Hat", "Tom", "Floor", "Crash", "Gong" }, "Open" };
    // No instrument name starts with "Gong", so loading must fail, and the error must name the
    // drum it could not find.
    EXPECT_FALSE (DrumKitRender::loadHydrogenKit (temp.folder, missing, kit, error));
    EXPECT_TRUE (error.contains ("Gong")) << error;
}
