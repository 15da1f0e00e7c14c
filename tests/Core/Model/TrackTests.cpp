// Track: construction, knob sets, flags, the source-file header, the overviews and moving signals.
#include "GroupTestSupport.h"
#include "Util/TamberonMessageBox.h"
#include "Drums/TamberonMixingLaw.h"

#include <gtest/gtest.h>

using namespace GroupTestSupport;

TEST (Track, NewTrackDefaults)
{
    const juce::String path = juce::CharPointer_UTF8 ("/dr\xc3\xbcms/snare.wav");
    // The third argument is false, so nothing is read from the path; the file need not exist, and
    // the source fields keep their defaults.
    Track track (path, 2, false);

    EXPECT_EQ (track.getFilename(), path);
    EXPECT_EQ (track.getDrumType(), DrumType::other);
    EXPECT_EQ (track.getMicType(), 0);
    EXPECT_EQ (track.getChannel(), 2);
    EXPECT_EQ (track.header.nameLength, (juce::int64) path.getNumBytesAsUTF8());
    EXPECT_EQ (track.header.nameLength, 17);
    EXPECT_EQ (track.header.version, 1.5f);
    EXPECT_FALSE (track.getAB());
    EXPECT_FALSE (track.isProcessed());
    EXPECT_FALSE (track.isDeleted());
    EXPECT_FALSE (track.isLoaded());
    EXPECT_EQ (track.originalSignal, nullptr);
    EXPECT_EQ (track.getWaveformData(), nullptr);

    // Each output starts at a value that getKnobs must overwrite, so a field left unwritten would
    // fail the checks below.
    float focus = -9, fine = -9;
    bool bypass = true;
    track.getKnobs (&focus, &fine, &bypass);
    EXPECT_EQ (focus, 0.0f);
    EXPECT_EQ (fine, 0.0f);
    EXPECT_FALSE (bypass);
}

TEST (Track, RecordConstructorKeepsTheRecord)
{
    tbgHeader record;
    record.processed = 1;
    record.drumType = DrumType::hiHat;
    record.version = 1.0f;
    record.reserved132[2] = 0x7e;
    juce::StringPairArray metadata;
    metadata.set ("k", "v");

    Track track ("/a.wav", record, metadata);
    EXPECT_TRUE (track.isProcessed());
    EXPECT_TRUE (track.previousProcessed);
    EXPECT_EQ (track.header.version, 1.5f);
    EXPECT_EQ (track.header.reserved132[2], 0x7e);
    EXPECT_EQ (track.getDrumType(), DrumType::hiHat);
    EXPECT_EQ (track.metadata["k"], "v");
    EXPECT_FALSE (track.isLoaded());

    track.setProcessed (false);
    EXPECT_FALSE (track.isProcessed());
    track.restorePreviousStatus();
    EXPECT_TRUE (track.isProcessed());
}

TEST (Track, KnobSets)
{
    struct Case
    {
        bool setB;
        float focus, fine;
        bool bypass;
        float expectFocus, expectFine;
    };

    // A negative focus or fine leaves the stored value in place, while bypass is always written.
    // In the first case focus -1 keeps 3 and fine 0.5 is stored; in the third case fine -1 keeps
    // 0.25.
    for (auto c : { Case { true, -1.0f, 0.5f, true, 3.0f, 0.5f }, Case { false, -1.0f, 0.5f, true, 3.0f, 0.5f },
                    Case { true, 4.0f, -1.0f, false, 4.0f, 0.25f }, Case { false, 2.0f, 0.75f, false, 2.0f, 0.75f } })
    {
        SCOPED_TRACE (c.setB ? "set B" : "set A");
        Track track ("/a.wav", 1, false);
        // Both sets start at focus 3, fine 0.25, bypass off.
        track.setKnobs (3.0f, 0.25f, false);
        track.toggleAB();
        track.setKnobs (3.0f, 0.25f, false);
        if (! c.setB)
            track.toggleAB();

        // The snapshot is taken once both sets hold the same values, so any write to the wrong set
        // shows up as a change.
        const auto before = track.header;
        track.setKnobs (c.focus, c.fine, c.bypass);

        float focus, fine;
        bool bypass;
        track.getKnobs (&focus, &fine, &bypass);
        EXPECT_EQ (focus, c.expectFocus);
        EXPECT_EQ (fine, c.expectFine);
        EXPECT_EQ (bypass, c.bypass);

        // The other set is untouched.
        if (c.setB)
        {
            EXPECT_EQ (track.header.focusA, before.focusA);
            EXPECT_EQ (track.header.fineA, before.fineA);
            EXPECT_EQ (track.header.bypassA, before.bypassA);
            EXPECT_EQ (track.header.bypassB, c.bypass ? 1.0f : 0.0f);
        }
        else
        {
            EXPECT_EQ (track.header.focusB, before.focusB);
            EXPECT_EQ (track.header.fineB, before.fineB);
            EXPECT_EQ (track.header.bypassB, before.bypassB);
            EXPECT_EQ (track.header.bypassA, c.bypass ? 1 : 0);
        }
    }
}

TEST (Track, ToggleABTwiceReturnsToSetA)
{
    Track track ("/a.wav", 1, false);
    // toggleAB returns the state it switched to, and useSetB keeps it as 1.0 or 0.0.
    EXPECT_TRUE (track.toggleAB());
    EXPECT_EQ (track.header.useSetB, 1.0f);
    EXPECT_TRUE (track.getAB());
    EXPECT_FALSE (track.toggleAB());
    EXPECT_EQ (track.header.useSetB, 0.0f);
    EXPECT_FALSE (track.getAB());
}

TEST (Track, DrumTypeChangeIsReported)
{
    Track track ("/a.wav", 1, false);
    // setDrumType returns true only when the type actually changes; setting the same type again
    // returns false.
    EXPECT_TRUE (track.setDrumType (DrumType::kick));
    EXPECT_FALSE (track.setDrumType (DrumType::kick));
    EXPECT_EQ (track.getDrumType(), DrumType::kick);
}

TEST (Track, ReadingTheSourceHeader)
{
    const auto folder = makeTempFolder ("sources");
    const auto shortFile = folder.getChildFile ("short.wav");
    const auto exactFile = folder.getChildFile ("exact.wav");
    const auto garbage = folder.getChildFile ("garbage.wav");
    const auto missing = folder.getChildFile ("missing.wav");
    // Two sizes either side of the limit: 16383 frames is rejected as too short, with zeros
    // reported, while 16384 frames is read in full.
    ASSERT_TRUE (writeWav (shortFile, 1, 16383, 48000.0));
    ASSERT_TRUE (writeWav (exactFile, 2, 16384, 96000.0));
    // Text under a .wav name gives the corruptedFile warning, not the missingFile one.
    garbage.replaceWithText ("this is not audio at all, just text in a file with a wav name");

    struct Case
    {
        juce::File file;
        int channels;
        double rate;
        juce::int64 length;
        int warning;   // -1: none
    };

    // The last case passes the folder itself: it reports zeros and adds no warning of any kind.
    for (auto& c : { Case { shortFile, 0, 0.0, 0, TamberonMessageBox::tooShortToAnalyse },
                     Case { exactFile, 2, 96000.0, 16384, -1 },
                     Case { garbage, 0, 0.0, 0, TamberonMessageBox::corruptedFile },
                     Case { missing, 0, 0.0, 0, TamberonMessageBox::missingFile },
                     Case { folder, 0, 0.0, 0, -1 } })
    {
        SCOPED_TRACE (c.file.getFileName());
        // The messages are cleared for each case, so the check below sees only the warnings from
        // this file.
        TamberonMessageBox::clearMessages();
        Track track (c.file.getFullPathName(), 1, true);

        EXPECT_EQ (track.getSourceChannels(), c.channels);
        EXPECT_EQ (track.getSampleRate(), c.rate);
        EXPECT_EQ (track.getLengthInSamples(), c.length);

        // The path must appear in the message of the expected kind and in no other. A warning of
        // -1 matches no kind, so for that case every message must lack the path.
        for (int type = 0; type < TamberonMessageBox::numMessageTypes; ++type)
        {
            const auto text = TamberonMessageBox::getMessage ((TamberonMessageBox::MessageType) type);
            EXPECT_EQ (text.contains (c.file.getFullPathName()), type == c.warning) << "kind " << type;
        }
    }

    Track exact (exactFile.getFullPathName(), 2, true);
    // With 16384 samples and 16384 overview points, each point covers a single sample.
    EXPECT_EQ (exact.header.samplesPerPoint, 1);
    EXPECT_EQ (exact.getBitRate(), 32);
    TamberonMessageBox::clearMessages();
}

TEST (Track, OverviewPicksTheLargestSampleLaterOnTies)
{
    Track track ("/a.wav", 1, false);
    // L is 4 * 16384 + 3 = 65539. Point 0 covers only sample 0, and point k covers samples 4k-3 to
    // 4k, so the last point ends at 65532 and samples 65533 to 65538 are never looked at.
    const juce::int64 spp = 4, L = spp * 16384 + 3;
    track.header.lengthInSamples = L;
    track.header.samplesPerPoint = (juce::int32) spp;
    track.allocateSignalMem (L);
    track.allocateWaveformMem();

    float* s = track.originalSignal.get();
    const float head[] = { 0.0f, 0.5f, -0.5f, 0.0f, 0.2f, 0.1f, -0.3f, 0.3f, 0.0f };
    std::copy (std::begin (head), std::end (head), s);
    s[L - 1] = 0.9f;   // after 16383 * spp: never examined
    s[16383 * spp] = -0.7f;   // the last examined sample

    // Each point keeps the signed sample with the largest magnitude in its range, and on equal
    // magnitudes the later sample wins.
    track.loadWaveformData();
    const float* overview = track.getWaveformData();
    EXPECT_EQ (overview[0], 0.0f);
    EXPECT_EQ (overview[1], -0.5f);   // indices 1..4: 0.5 and -0.5 tie, the later wins
    EXPECT_EQ (overview[2], 0.3f);    // indices 5..8: -0.3 and 0.3 tie
    EXPECT_EQ (overview[16383], -0.7f);
    // The maximum is the largest magnitude among the examined samples: 0.7 from -0.7, not the
    // unexamined 0.9.
    EXPECT_EQ (track.getMaximumForOriginalSignal(), 0.7f);
}

TEST (Track, OverviewOfOneSamplePerPointAndOfStems)
{
    Track track ("/a.wav", 1, false);
    // With one sample per point, point k covers only sample k, so every overview must equal its
    // signal sample for sample.
    const juce::int64 L = 16384;
    track.header.lengthInSamples = L;
    track.header.samplesPerPoint = 1;
    track.setProcessed (true);
    track.allocateSignalMem (L);
    fillRandom (track.originalSignal.get(), L, 5);
    // allocateSignalMem has already allocated the six stem buffers along with the original.
    for (int i = 0; i < 6; ++i)
        fillRandom (track.stemSignals[i].get(), L, 50 + i);

    track.allocateWaveformMem();
    track.loadWaveformData();

    for (juce::int64 k = 0; k < L; ++k)
    {
        ASSERT_EQ (track.getWaveformData()[k], track.originalSignal[k]);
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ (track.stemWaveforms[i][k], track.stemSignals[i][k]);
    }
}

TEST (Track, StemOverviewsFollowTheOriginalsPeaks)
{
    Track track ("/a.wav", 1, false);
    const juce::int64 L = 2 * 16384;
    track.header.lengthInSamples = L;
    track.header.samplesPerPoint = 2;
    track.setProcessed (true);
    track.allocateSignalMem (L);
    for (juce::int64 i = 0; i < L; ++i)
    {
        track.originalSignal[i] = (i % 2 == 0) ? 0.9f : 0.1f;   // even samples are the peaks
        // Each stem sample holds its own index, so an overview value shows exactly which sample
        // was picked.
        track.stemSignals[0][i] = (float) i;
    }

    track.allocateWaveformMem();
    track.loadWaveformData();

    // Point k examines samples 2k-1 and 2k; the even one is larger.
    for (int k = 1; k < 16384; ++k)
        ASSERT_EQ (track.stemWaveforms[0][k], (float) (2 * k));
}

TEST (Track, MixedOverviewFollowsTheMixingLaw)
{
    Track track ("/a.wav", 1, false);
    track.setProcessed (true);
    // Only the overviews are allocated and filled: mixWaveformData reads the stem and original
    // overviews, not the signals.
    track.allocateWaveformMem();
    for (int i = 0; i < 6; ++i)
        fillRandom (track.stemWaveforms[i].get(), 16384, 70 + i);
    fillRandom (track.originalWaveform.get(), 16384, 80);

    struct Case { float focus, fine; };
    for (auto c : { Case { 0.0f, 0.0f }, Case { 5.0f, 0.0f }, Case { 2.5f, 0.0f }, Case { 3.0f, 1.0f }, Case { 1.5f, 0.5f } })
    {
        SCOPED_TRACE (juce::String (c.focus) + " " + juce::String (c.fine));
        track.setKnobs (c.focus, c.fine, true);   // the bypass plays no part in the overview
        track.mixWaveformData();

        float peak = 0.0f;
        for (int k = 0; k < 16384; ++k)
        {
            float stems = 0.0f;
            for (int i = 0; i < 6; ++i)
                stems += TamberonMixingLaw::getStemGain (i, c.focus) * track.stemWaveforms[i][k];
            // The mix is the gain-weighted stem sum plus the fine gain times the residual, where
            // the residual is the original overview minus that weighted sum. waveformDifference
            // keeps that residual.
            const auto expected = stems + TamberonMixingLaw::getFineGain (c.fine) * (track.originalWaveform[k] - stems);
            ASSERT_NEAR (track.getMixedWaveformData()[k], expected, 1e-5f) << k;
            ASSERT_NEAR (track.waveformDifference[k], track.originalWaveform[k] - stems, 1e-5f);
            peak = std::max (peak, std::abs (track.getMixedWaveformData()[k]));
        }

        // mixedPeak in the header must be the largest magnitude in the mixed overview.
        EXPECT_NEAR (track.header.mixedPeak, peak, 1e-6f);

        if (c.fine == 1.0f)
        {
            for (int k = 0; k < 16384; ++k)
                ASSERT_NEAR (track.getMixedWaveformData()[k], track.originalWaveform[k], 1e-5f);
        }
    }
}

TEST (Track, CopyWithDataMovesTheSignals)
{
    Track source ("/a.wav", 2, false);
    const juce::int64 L = 16384 * 2;
    source.header.lengthInSamples = L;
    source.header.samplesPerPoint = 2;
    source.setProcessed (true);
    source.metadata.set ("artist", "x");
    source.allocateSignalMem (L);
    fillRandom (source.originalSignal.get(), L, 1);
    for (int i = 0; i < 6; ++i)
        fillRandom (source.stemSignals[i].get(), L, 10 + i);
    source.allocateWaveformMem();
    source.loadWaveformData();
    source.mixWaveformData();

    const float* originalPointer = source.originalSignal.get();
    const float* stem3Pointer = source.stemSignals[3].get();
    const std::vector<float> overviewBefore (source.getWaveformData(), source.getWaveformData() + 16384);

    juce::WeakReference<Track> copyRef = source.getCopyOfTrackWithData();
    std::unique_ptr<Track> copy (copyRef.get());
    ASSERT_NE (copy, nullptr);

    EXPECT_EQ (source.originalSignal, nullptr);
    for (auto& stem : source.stemSignals)
        EXPECT_EQ (stem, nullptr);
    EXPECT_EQ (std::vector<float> (source.getWaveformData(), source.getWaveformData() + 16384), overviewBefore);

    EXPECT_EQ (copy->originalSignal.get(), originalPointer);
    EXPECT_EQ (copy->stemSignals[3].get(), stem3Pointer);
    // The copy's header matches the source byte for byte.
    EXPECT_EQ (copy->header.toBytes(), source.header.toBytes());
    EXPECT_EQ (copy->metadata["artist"], "x");
    EXPECT_EQ (copy->getFilename(), "/a.wav");
    EXPECT_EQ (std::vector<float> (copy->getWaveformData(), copy->getWaveformData() + 16384), overviewBefore);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (std::vector<float> (copy->stemWaveforms[i].get(), copy->stemWaveforms[i].get() + 16384),
                   std::vector<float> (source.stemWaveforms[i].get(), source.stemWaveforms[i].get() + 16384));
    EXPECT_EQ (std::vector<float> (copy->getMixedWaveformData(), copy->getMixedWaveformData() + 16384),
               std::vector<float> (source.getMixedWaveformData(), source.getMixedWaveformData() + 16384));

    copy.reset();
    EXPECT_EQ (copyRef.get(), nullptr);
}

TEST (Track, SignalMemoryKeepsExistingStems)
{
    Track track ("/a.wav", 1, false);
    track.allocateSignalMem (100);
    track.stemSignals[2][5] = 0.25f;
    const float* stem = track.stemSignals[2].get();

    // A second allocation of the same length keeps the existing stem buffer, with its address and
    // contents unchanged.
    track.allocateSignalMem (100);
    EXPECT_EQ (track.stemSignals[2].get(), stem);
    EXPECT_EQ (track.stemSignals[2][5], 0.25f);
    EXPECT_EQ (track.originalSignal[99], 0.0f);

    // freeSignalMem releases the original and all six stems, leaving each pointer null.
    track.freeSignalMem();
    EXPECT_EQ (track.originalSignal, nullptr);
    for (auto& s : track.stemSignals)
        EXPECT_EQ (s, nullptr);
}
