// Component masks, resynthesis, ranking, gain, hi-hat bleed test and clip guard.
#include <gtest/gtest.h>

#include "Analysis/TamberonGaussian.h"
#include "Analysis/TamberonAnalysisFrontEnd.h"
#include "Analysis/TamberonStemSynthesis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
    // Drum type codes set on Track::drumType; the tests only compare and branch on them by name.
    constexpr int kick = 2, snare = 4, tomHigh = 8, hiHat = 128;

    /* A small analysis of one output track: a noisy signal with bursts, its frames and spectrum, a
       random non-negative basis for two tracks (the track under test second, to exercise the
       stride) and random gains. */
    struct Scene
    {
        // With N = 64 and hop 16 every sample lies under four frames, which the window in
        // makeScene relies on; K is the number of components (basis columns, and gains per frame
        // in H), and numTop caps how many top frames are scored.
        int N = 64, hop = 16, K = 10, numTop = 12;
        // prefixFrames is prefixLength / hop in whole frames, so the tests use prefixes that are
        // multiples of 16: 160 gives 10 frames and 320 gives 20.
        juce::int64 length = 0, prefixLength = 0, prefixFrames = 0, numFrames = 0;
        // makeScene recomputes this as N / 2 + 1, so 33 holds only for N = 64.
        int numBins = 33;
        // source is the prefix noise followed by original; frames and spectrum cover all of
        // source, binBasis holds 2 * numBins floats per component (two tracks' bases side by
        // side), and H holds K gains per frame.
        std::vector<float> window, original, source, frames, binBasis, H, topFrames;
        std::vector<int> topIndices;
        std::vector<std::complex<float>> spectrum;
        int drumType = snare;

        TamberonStemSynthesis::Layout layout (bool hasKick, bool hasSnare, bool hasHiHat) const
        {
            return TamberonStemSynthesis::Layout::forFrames (N, hop, prefixLength, length, K)
                       .withFactors (window.data(), H.data())
                       .withDrums (hasKick, hasSnare, hasHiHat);
        }

        // The returned pointers point into this Scene's vectors, so the scene must stay alive and
        // unchanged while processTrack uses the track.
        TamberonStemSynthesis::Track track() const
        {
            TamberonStemSynthesis::Track t;
            t.drumType = drumType;
            t.original = original.data();
            t.spectrum = spectrum.data();
            // Skipping the first numBins floats and stepping 2 * numBins per component puts
            // component k at numBins + 2 * numBins * k, the same offset basis (k) computes.
            t.basis = binBasis.data() + numBins;
            t.basisStride = 2 * numBins;
            t.topFrames = topFrames.data();
            t.topFrameIndices = topIndices.data();
            // This can be fewer than numTop, because makeScene shrinks topIndices to the count
            // topFrames reported.
            t.numTopFrames = (int) topIndices.size();
            return t;
        }

        // For example, k = 2 with numBins 33 starts at 33 + 2 * 66 = 165.
        const float* basis (int k) const   { return binBasis.data() + numBins + (size_t) k * 2 * numBins; }
    };

    // The thread-count test builds this scene twice from one seed and compares the stems byte for
    // byte, so that test depends on the generator giving the same draws for the same seed.
    Scene makeScene (std::uint64_t seed, float amplitude, juce::int64 length = 3000, juce::int64 prefixLength = 0,
                     int drumType = snare)
    {
        Scene s;
        s.length = length;
        s.prefixLength = prefixLength;
        // Integer division: a prefix that is not a multiple of hop would leave its partial frame
        // uncounted.
        s.prefixFrames = prefixLength / s.hop;
        s.drumType = drumType;
        s.numBins = s.N / 2 + 1;

        // sin (pi (n + 0.5) / N): its squares over the four overlapping positions sum to 2, which
        // undoes the inverse transform's halving.
        for (int n = 0; n < s.N; ++n)
            s.window.push_back ((float) std::sin (juce::MathConstants<double>::pi * (n + 0.5) / s.N));

        // One generator feeds every draw in a fixed order (track noise, prefix noise, basis,
        // gains), so reordering these loops changes every scene made from a seed.
        TamberonGaussian g (seed);

        for (juce::int64 t = 0; t < length; ++t)
        {
            // Bursts of 120 samples every 700 (t = 0..119, 700..819, ...) over a floor at 0.15 of
            // the level, so some frames clearly carry more energy for topFrames to pick; amplitude
            // 0 gives an all-zero track.
            const double burst = (t % 700) < 120 ? 1.0 : 0.15;
            s.original.push_back ((float) (amplitude * burst * 0.3 * g.nextGaussian()));
        }

        // The prefix noise has a fixed level of 0.2 whatever the amplitude; it is analysed with
        // the track but is not part of original.
        s.source.assign ((size_t) prefixLength, 0.0f);

        for (juce::int64 t = 0; t < prefixLength; ++t)
            s.source[(size_t) t] = (float) (0.2 * g.nextGaussian());

        // After this, sample t of original is source[prefixLength + t].
        s.source.insert (s.source.end(), s.original.begin(), s.original.end());

        const juce::int64 count = prefixLength + length;
        s.numFrames = TamberonAnalysisFrontEnd::getNumFrames (count, s.N, s.hop);
        s.frames.resize ((size_t) (s.numFrames * s.N));
        s.spectrum.resize ((size_t) (s.numFrames * s.numBins));

        TamberonAnalysisFrontEnd frontEnd (s.N, s.hop);
        TamberonAnalysisFrontEnd::signal2frames (s.source.data(), s.frames.data(), count, s.N, s.hop, s.window.data());
        frontEnd.frames2spec (s.frames.data(), s.spectrum.data(), s.numFrames, s.N);

        // One scratch entry per frame after the prefix; the indices that topFrames returns count
        // from prefixFrames, which the copy loop below adds back.
        std::vector<float> energies ((size_t) (s.numFrames - s.prefixFrames));
        std::vector<int> order (energies.size());
        s.topIndices.resize ((size_t) s.numTop);
        // found can be less than numTop, and the resize keeps topIndices and topFrames the same
        // length.
        const int found = TamberonAnalysisFrontEnd::topFrames (s.frames.data(), s.numFrames, s.N, s.prefixFrames, s.numTop,
                                                               energies.data(), order.data(), s.topIndices.data());
        s.topIndices.resize ((size_t) found);

        // topFrames ends up holding found * N floats, in the same order as topIndices.
        for (int r : s.topIndices)
        {
            const float* frame = s.frames.data() + (size_t) (s.prefixFrames + r) * (size_t) s.N;
            s.topFrames.insert (s.topFrames.end(), frame, frame + s.N);
        }

        // The + 0.01 keeps every basis entry positive, so with positive gains the model sum in
        // directComponent never reaches zero.
        s.binBasis.resize ((size_t) (2 * s.numBins * s.K));
        for (auto& x : s.binBasis)
            x = (float) (std::abs (g.nextGaussian()) + 0.01);

        // Laid out with the component index fastest (c + K * n); the + 0.001 keeps each gain
        // positive.
        s.H.resize ((size_t) (s.K * s.numFrames));
        for (auto& x : s.H)
            x = (float) (std::pow (g.nextGaussian(), 2.0) + 0.001);

        return s;
    }

    struct Stems
    {
        // Every sample starts at 7, so any sample that processTrack leaves unwritten fails the
        // tests' exact comparisons.
        explicit Stems (juce::int64 length) : data (TamberonStemSynthesis::numStems, std::vector<float> ((size_t) length, 7.0f))
        {
            for (auto& d : data)
                pointers.push_back (d.data());
        }

        std::vector<std::vector<float>> data;
        // These stay valid because data is never resized after construction.
        std::vector<float*> pointers;
    };

    /* Component k by the direct route: the whole masked spectrum, the inverse transform of every
       frame, the score on the top frames, and the overlap-add of the front end. */
    std::vector<float> directComponent (const Scene& s, int k, float& score)
    {
        const auto bins = (size_t) s.numBins;
        std::vector<std::complex<float>> masked ((size_t) s.numFrames * bins);

        for (juce::int64 n = 0; n < s.numFrames; ++n)
            for (size_t b = 0; b < bins; ++b)
            {
                // The full model at bin b of frame n: the sum over all K components of basis times
                // gain, added up in double.
                double model = 0.0;

                for (int c = 0; c < s.K; ++c)
                    model += (double) s.basis (c)[b] * s.H[(size_t) (c + s.K * n)];

                // The mask is component k's share of the model, with epsilon as a floor on the
                // denominator; with all entries positive, the K masks at one bin sum to 1.
                const double mask = (double) s.basis (k)[b] * s.H[(size_t) (k + s.K * n)]
                                  / std::max (model, (double) TamberonStemSynthesis::epsilon);
                masked[(size_t) n * bins + b] = s.spectrum[(size_t) n * bins + b] * (float) mask;
            }

        TamberonAnalysisFrontEnd frontEnd (s.N, s.hop);
        std::vector<float> frames ((size_t) (s.numFrames * s.N));
        // Every frame is inverted, prefix frames included, because the overlap-add below needs
        // them.
        frontEnd.spec2frames (masked.data(), frames.data(), s.numFrames, s.N);

        double sum = 0.0;

        // Each top frame of the original analysis is compared with the same frame of the masked
        // reconstruction; the offset is prefixFrames because topIndices counts from the end of the
        // prefix.
        for (size_t r = 0; r < s.topIndices.size(); ++r)
            sum += TamberonStemSynthesis::cosSimilarity (s.topFrames.data() + r * (size_t) s.N,
                                                         frames.data() + (size_t) (s.prefixFrames + s.topIndices[r]) * (size_t) s.N, s.N);

        score = (float) (sum / (double) s.topIndices.size());

        std::vector<float> signal ((size_t) (s.prefixLength + s.length));
        // The overlap-add covers the whole source, prefix included, the same span the front end
        // analysed.
        TamberonAnalysisFrontEnd::frames2signal (frames.data(), signal.data(), s.numFrames, s.N, s.hop,
                                                 s.prefixLength + s.length, s.window.data());
        // The prefix is dropped so the result lines up sample for sample with original.
        return std::vector<float> (signal.begin() + s.prefixLength, signal.end());
    }

    // Returns 0 for an empty or all-zero vector; used to scale the tolerances and to confirm that
    // a stem stays below 1.
    float peakMagnitude (const std::vector<float>& x)
    {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        return peak;
    }

    // Uses the library's own sumOfSquares, so the energy checks add up samples the same way as the
    // code under test.
    double energyOf (const float* x, juce::int64 count)
    {
        return TamberonStemSynthesis::sumOfSquares (x, count);
    }
}

//==============================================================================
TEST (StemSynthesis, CosineSimilarityAndItsFloors)
{
    // a and b are parallel, a and c orthogonal (-2 + 2 + 0 = 0), and a · d = 3 + 12 = 15 with
    // norms sqrt 14 and 5, which gives about 0.8018.
    const std::vector<float> a { 1.0f, 2.0f, 3.0f }, b { 2.0f, 4.0f, 6.0f }, c { -2.0f, 1.0f, 0.0f },
                             zero { 0.0f, 0.0f, 0.0f }, d { 3.0f, 0.0f, 4.0f };

    EXPECT_NEAR (TamberonStemSynthesis::cosSimilarity (a.data(), b.data(), 3), 1.0f, 1e-6f);
    EXPECT_NEAR (TamberonStemSynthesis::cosSimilarity (a.data(), c.data(), 3), 0.0f, 1e-6f);
    EXPECT_NEAR (TamberonStemSynthesis::cosSimilarity (a.data(), d.data(), 3), 15.0 / (std::sqrt (14.0) * 5.0), 1e-6);

    // A silent vector gives 0, not 0 / 0.
    const float silent = TamberonStemSynthesis::cosSimilarity (a.data(), zero.data(), 3);
    EXPECT_EQ (silent, 0.0f);
}

TEST (StemSynthesis, EnvelopeIsTheRectifiedFiveTapFilter)
{
    // The taps are symmetric and sum to about 1 (2 * 0.035713 + 2 * 0.24107 + 0.44643 ≈ 0.99999).
    const float taps[5] = { 0.035713f, 0.24107f, 0.44643f, 0.24107f, 0.035713f };
    // The envelope starts at -1 so that any sample doEnvelope does not write fails the checks.
    std::vector<float> impulse (8, 0.0f), envelope (8, -1.0f);
    // The impulse is negative, so expecting 2 * taps[m] (and not -2 * taps[m]) shows that the sign
    // is removed.
    impulse[1] = -2.0f;

    TamberonStemSynthesis::doEnvelope (impulse.data(), envelope.data(), 8);

    EXPECT_EQ (envelope[0], 0.0f);   // zero initial state: nothing before the impulse

    for (int m = 0; m < 5; ++m)
        EXPECT_FLOAT_EQ (envelope[(size_t) (1 + m)], 2.0f * taps[m]);

    // The five-tap response of an impulse at sample 1 ends at sample 5.
    EXPECT_EQ (envelope[6], 0.0f);
    EXPECT_EQ (envelope[7], 0.0f);
}

TEST (StemSynthesis, ComponentsMatchTheDirectMaskedResynthesis)
{
    // A 160-sample prefix (10 frames) checks that prefix frames are analysed but kept out of the
    // component signals and the top-frame offsets.
    for (juce::int64 prefix : { (juce::int64) 0, (juce::int64) 160 })
    {
        SCOPED_TRACE (prefix);
        const Scene s = makeScene (3, 0.5f, 3000, prefix);
        // The second argument is the thread count, as the thread-count test shows.
        TamberonStemSynthesis synthesis (s.layout (false, true, false), 3);
        ASSERT_TRUE (synthesis.allocate());

        Stems stems (s.length);
        ASSERT_TRUE (synthesis.processTrack (s.track(), stems.pointers.data(), TamberonJobContext::none()));

        // The tolerance scales with the track's peak, because float rounding in the transforms
        // grows with the signal level.
        const float tolerance = 2e-5f * peakMagnitude (s.original);

        for (int k = 0; k < s.K; ++k)
        {
            float score = 0.0f;
            const auto expected = directComponent (s, k, score);
            const float* actual = synthesis.getComponentSignal (k);

            // An absolute bound suffices here, since a cosine similarity lies between -1 and 1.
            EXPECT_NEAR (synthesis.getScore (k), score, 1e-5f) << "component " << k;

            for (juce::int64 t = 0; t < s.length; ++t)
                ASSERT_NEAR (actual[t], expected[(size_t) t], tolerance) << "component " << k << " sample " << t;
        }

        // The masks sum to 1, so the components add up to the original.
        for (juce::int64 t = 0; t < s.length; ++t)
        {
            // The sum is taken in double, so the check measures the rounding in the masks and not
            // in this sum.
            double sum = 0.0;

            for (int k = 0; k < s.K; ++k)
                sum += synthesis.getComponentSignal (k)[t];

            ASSERT_NEAR (sum, s.original[(size_t) t], tolerance) << "sample " << t;
        }
    }
}

TEST (StemSynthesis, StemsAreComponentsByDescendingScoreTimesTheGain)
{
    // Each of three non-hi-hat drum types is ranked purely by score.
    for (int drumType : { kick, snare, tomHigh })
    {
        SCOPED_TRACE (drumType);
        const Scene s = makeScene (5, 0.5f, 3000, 0, drumType);
        TamberonStemSynthesis synthesis (s.layout (true, true, false), 4);
        ASSERT_TRUE (synthesis.allocate());

        Stems stems (s.length);
        ASSERT_TRUE (synthesis.processTrack (s.track(), stems.pointers.data(), TamberonJobContext::none()));
        // A peak below 1 on stem 0 means the clip guard did not rescale, which is what lets the
        // exact gain comparison below hold.
        ASSERT_LT (peakMagnitude (stems.data[0]), 1.0f);   // below the clip guard

        std::vector<float> scores;
        for (int k = 0; k < s.K; ++k)
            scores.push_back (synthesis.getScore (k));

        // max_element returns the first of several equal maxima, which matches the rule that ties
        // rank in index order.
        const int highest = (int) (std::max_element (scores.begin(), scores.end()) - scores.begin());
        EXPECT_EQ (synthesis.getStemComponent (0), highest);

        std::vector<bool> used ((size_t) s.K, false);

        for (int stem = 0; stem < TamberonStemSynthesis::numStems; ++stem)
        {
            const int c = synthesis.getStemComponent (stem);
            // Each component may fill at most one stem.
            ASSERT_FALSE (used[(size_t) c]);
            used[(size_t) c] = true;

            if (stem > 0)
            {
                EXPECT_GE (scores[(size_t) synthesis.getStemComponent (stem - 1)], scores[(size_t) c]);
            }

            const float* component = synthesis.getComponentSignal (c);

            for (juce::int64 t = 0; t < s.length; ++t)
                ASSERT_EQ (stems.data[(size_t) stem][(size_t) t], synthesis.getGain() * component[t]);
        }

        // Before the clip guard the stems together carry the original's energy.
        double stemEnergy = 0.0;
        for (const auto& stem : stems.data)
            stemEnergy += energyOf (stem.data(), s.length);

        EXPECT_NEAR (stemEnergy, energyOf (s.original.data(), s.length), 1e-5 * energyOf (s.original.data(), s.length));
        EXPECT_FALSE (synthesis.hasFailed());
    }
}

TEST (StemSynthesis, RankingSortsDescendingWithTiesInIndexOrder)
{
    struct Case { std::vector<float> values; std::vector<int> order; };

    // The second case puts 0.7 (components 1, 3) before 0.5 (0, 2), with each tie in index order;
    // the third ranks the NaN at component 0 after -1.
    for (const auto& c : { Case { { 0.1f, 0.2f, 0.3f, 0.9f, 0.0f }, { 3, 2, 1, 0, 4 } },
                           Case { { 0.5f, 0.7f, 0.5f, 0.7f }, { 1, 3, 0, 2 } },
                           Case { { std::nanf (""), -1.0f, 2.0f }, { 2, 1, 0 } } })
    {
        std::vector<int> order (c.values.size());
        TamberonStemSynthesis::sortDescending (c.values.data(), (int) c.values.size(), order.data());
        EXPECT_EQ (order, c.order);
    }
}

TEST (StemSynthesis, GainIsZeroWithoutComponentEnergy)
{
    // 4 and 1 give 2, while a second argument of 0 gives 0 whatever the first, so a track with no
    // component energy gets a gain of 0 and no division by zero.
    EXPECT_FLOAT_EQ (TamberonStemSynthesis::energyGain (4.0, 1.0), 2.0f);
    EXPECT_EQ (TamberonStemSynthesis::energyGain (0.0, 0.0), 0.0f);
    EXPECT_EQ (TamberonStemSynthesis::energyGain (3.0, 0.0), 0.0f);

    // A silent track: every stem silent, no failure.
    Scene s = makeScene (7, 0.0f);
    TamberonStemSynthesis synthesis (s.layout (false, true, false), 2);
    ASSERT_TRUE (synthesis.allocate());
    Stems stems (s.length);
    ASSERT_TRUE (synthesis.processTrack (s.track(), stems.pointers.data(), TamberonJobContext::none()));

    // The gain is 0, and every stem is overwritten from 7 to 0.
    EXPECT_EQ (synthesis.getGain(), 0.0f);
    for (const auto& stem : stems.data)
        for (float v : stem)
            ASSERT_EQ (v, 0.0f);

    EXPECT_FALSE (synthesis.hasFailed());
}

TEST (StemSynthesis, HiHatBleedComponentsGoLast)
{
    // Ranked by this alone, the order is 1, 2, 4, 5, 0, 8, 6, 7, 3, 9, which is the "neither"
    // case.
    const std::vector<float> whole { 0.50f, 0.90f, 0.80f, 0.10f, 0.70f, 0.60f, 0.30f, 0.20f, 0.40f, 0.05f };
    const std::vector<float> none (10, 0.0f);

    struct Case
    {
        const char* name;
        std::vector<float> kick, snare;
        std::vector<int> stems;
    };

    // In the first case, kick's largest is 0.8 at component 2, giving a bar of 0.56 that only 2
    // reaches; snare's largest is 0.5 at 5, giving a bar of 0.35 that only 5 reaches. The other
    // eight keep their order by whole, and the lower-indexed bleed component takes the last stem.
    // In "snare only", the all-zero kick list sets no bar, and snare's 0.2 at component 8 is the
    // only value at or above 0.14.
    const std::vector<Case> cases {
        // Components 2 and 5 are bleed: stem 9 is component 2, stem 8 component 5, the rest by whole similarity.
        { "kick and snare", { 0.1f, 0.2f, 0.8f, 0.1f, 0.3f, 0.2f, 0.1f, 0.0f, 0.2f, 0.1f },
                            { 0.2f, 0.1f, 0.1f, 0.3f, 0.1f, 0.5f, 0.2f, 0.1f, 0.3f, 0.0f },
                            { 1, 4, 0, 8, 6, 7, 3, 9, 5, 2 } },
        // Exactly 0.7 of the largest counts as bleed; just below does not.
        { "threshold", { 0.7f, 1.0f, 0.69999f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, none,
                       { 2, 4, 5, 8, 6, 7, 3, 9, 1, 0 } },
        // No kick and no snare in the group: nothing is bleed.
        { "neither", none, none, { 1, 2, 4, 5, 0, 8, 6, 7, 3, 9 } },
        // A missing kick beside a snare: only the snare decides.
        { "snare only", none, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f },
                        { 1, 2, 4, 5, 0, 6, 7, 3, 9, 8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> stems (10, -1);
        // The array is zeroed because the check below counts its true entries.
        bool bleed[10] = {};
        TamberonStemSynthesis::hiHatStemOrder (whole.data(), c.kick.data(), c.snare.data(), 10, 0.7f, stems.data(), bleed);
        EXPECT_EQ (stems, c.stems);

        // The bleed marks are exactly the components in the last stems.
        const int numBleed = (int) std::count (std::begin (bleed), std::end (bleed), true);
        // The last numBleed stems; for example, stems 8 and 9 in the first case.
        for (int stem = 0; stem < 10; ++stem)
            EXPECT_EQ (bleed[stems[(size_t) stem]], stem >= 10 - numBleed) << "stem " << stem;
    }
}

TEST (StemSynthesis, HiHatTrackUsesTheEnvelopesOfTheFirstKickAndSnare)
{
    // Three tracks of one group in sorted order: kick, snare, a second snare, then the hi-hat.
    const Scene kickScene = makeScene (11, 0.5f, 2400, 0, kick);
    const Scene snareScene = makeScene (12, 9.0f, 2400, 0, snare);   // loud: its stems are clip-scaled
    const Scene secondSnare = makeScene (13, 0.5f, 2400, 0, snare);
    const Scene hatScene = makeScene (14, 0.5f, 2400, 0, hiHat);

    // One synthesis object handles the whole group, and it keeps the envelopes from earlier
    // processTrack calls for the hi-hat track.
    TamberonStemSynthesis synthesis (kickScene.layout (true, true, true), 3);
    ASSERT_TRUE (synthesis.allocate());
    Stems stems (kickScene.length);
    const auto length = kickScene.length;

    ASSERT_TRUE (synthesis.processTrack (kickScene.track(), stems.pointers.data(), TamberonJobContext::none()));
    std::vector<float> kickEnvelope ((size_t) length);
    // This is taken from stem 0 after the call, so after any clip scaling; memcmp requires the
    // stored envelope to be bit-identical to it.
    TamberonStemSynthesis::doEnvelope (stems.pointers[0], kickEnvelope.data(), length);
    ASSERT_NE (synthesis.getKickEnvelope(), nullptr);
    EXPECT_EQ (0, std::memcmp (synthesis.getKickEnvelope(), kickEnvelope.data(), (size_t) length * sizeof (float)));
    // No snare track has been processed yet.
    EXPECT_EQ (synthesis.getSnareEnvelope(), nullptr);

    ASSERT_TRUE (synthesis.processTrack (snareScene.track(), stems.pointers.data(), TamberonJobContext::none()));
    // 0.9999 is the clip guard's target peak, as the clip guard test shows.
    EXPECT_NEAR (*std::max_element (stems.data[0].begin(), stems.data[0].end()), 0.9999f, 1e-6f);   // clip-scaled
    std::vector<float> snareEnvelope ((size_t) length);
    TamberonStemSynthesis::doEnvelope (stems.pointers[0], snareEnvelope.data(), length);
    ASSERT_NE (synthesis.getSnareEnvelope(), nullptr);
    EXPECT_EQ (0, std::memcmp (synthesis.getSnareEnvelope(), snareEnvelope.data(), (size_t) length * sizeof (float)));

    ASSERT_TRUE (synthesis.processTrack (secondSnare.track(), stems.pointers.data(), TamberonJobContext::none()));
    // The second snare leaves the stored envelope as it was, so the first snare's envelope is
    // kept.
    EXPECT_EQ (0, std::memcmp (synthesis.getSnareEnvelope(), snareEnvelope.data(), (size_t) length * sizeof (float)));

    // The hi-hat track goes last, so both envelopes exist when it is ordered.
    ASSERT_TRUE (synthesis.processTrack (hatScene.track(), stems.pointers.data(), TamberonJobContext::none()));

    // The expected order from the similarities evaluated directly.
    const int K = hatScene.K;
    std::vector<float> whole ((size_t) K), kickSimilarity ((size_t) K), snareSimilarity ((size_t) K), envelope ((size_t) length);

    for (int k = 0; k < K; ++k)
    {
        const float* component = synthesis.getComponentSignal (k);
        // whole compares each component with the hi-hat original; the kick and snare lists compare
        // the component's envelope with the stored envelopes.
        whole[(size_t) k] = TamberonStemSynthesis::cosSimilarity (component, hatScene.original.data(), length);
        TamberonStemSynthesis::doEnvelope (component, envelope.data(), length);
        kickSimilarity[(size_t) k] = TamberonStemSynthesis::cosSimilarity (envelope.data(), kickEnvelope.data(), length);
        snareSimilarity[(size_t) k] = TamberonStemSynthesis::cosSimilarity (envelope.data(), snareEnvelope.data(), length);
    }

    std::vector<int> expected ((size_t) K);
    // 0.7 is the same bar the bleed test uses.
    TamberonStemSynthesis::hiHatStemOrder (whole.data(), kickSimilarity.data(), snareSimilarity.data(), K, 0.7f, expected.data());

    for (int stem = 0; stem < K; ++stem)
    {
        EXPECT_EQ (synthesis.getStemComponent (stem), expected[(size_t) stem]) << "stem " << stem;

        const float* component = synthesis.getComponentSignal (synthesis.getStemComponent (stem));
        for (juce::int64 t = 0; t < length; t += 97)
            ASSERT_EQ (stems.data[(size_t) stem][(size_t) t], synthesis.getGain() * component[t]);
    }
}

TEST (StemSynthesis, ClipGuardLooksAtTheLargestValue)
{
    struct Case
    {
        const char* name;
        std::vector<float> stem0;
        float expectedScale;
    };

    // The guard looks at the largest signed value of stem 0: in "negative peaks" that is 0.9, so
    // there is no scaling despite -1.5; in "above 1" it is 2.0 despite -3.0, so every stem is
    // scaled by 0.9999 / 2 = 0.49995.
    const std::vector<Case> cases {
        { "negative peaks", { -1.5f, 0.9f, 0.2f, -0.3f }, 1.0f },
        { "exactly 1", { 1.0f, -0.5f, 0.0f, 0.25f }, 1.0f },
        { "above 1", { 0.5f, 2.0f, -3.0f, 1.0f }, 0.9999f / 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // other contains exactly 1.0 and is scaled by the same factor as stem 0.
        const std::vector<float> other { 0.5f, -0.5f, 0.25f, 1.0f };
        std::vector<float> s0 = c.stem0, s1 = other;
        float* stems[2] = { s0.data(), s1.data() };

        EXPECT_TRUE (TamberonStemSynthesis::clipGuard (stems, 2, 4));

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ (s0[i], c.stem0[i] * c.expectedScale);
            EXPECT_FLOAT_EQ (s1[i], other[i] * c.expectedScale);
        }
    }

    // A stem without a finite sample after scaling is a failure; one finite sample is enough.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // loud peaks at 4, so the guard scales the stems and then checks each one for a finite sample,
    // and broken has none.
    std::vector<float> loud { 4.0f, 0.0f }, broken { nan, inf }, partly { nan, 1.0f };
    float* failing[2] = { loud.data(), broken.data() };
    EXPECT_FALSE (TamberonStemSynthesis::clipGuard (failing, 2, 2));

    // The failing call scaled loud in place, so it is restored before reuse.
    loud = { 4.0f, 0.0f };
    float* passing[2] = { loud.data(), partly.data() };
    EXPECT_TRUE (TamberonStemSynthesis::clipGuard (passing, 2, 2));

    // Without a peak above 1 the other stems are not checked.
    std::vector<float> quiet { 0.5f, 0.0f }, stillBroken { nan, inf };
    float* unchecked[2] = { quiet.data(), stillBroken.data() };
    EXPECT_TRUE (TamberonStemSynthesis::clipGuard (unchecked, 2, 2));

    // A stem 0 whose peak is not a number, or infinite, is a failure whatever else it holds, and is
    // left as it is (no scale makes it usable).
    for (auto stem0 : { std::vector<float> { 0.5f, nan }, std::vector<float> { nan, 4.0f }, std::vector<float> { 0.5f, inf },
                        std::vector<float> { nan, nan } })
    {
        // The guard works on a copy, so stem0 keeps the input values for the failure message.
        auto copy = stem0;
        std::vector<float> fine { 0.25f, 0.25f };
        float* withBadPeak[2] = { copy.data(), fine.data() };
        EXPECT_FALSE (TamberonStemSynthesis::clipGuard (withBadPeak, 2, 2)) << stem0[0] << ", " << stem0[1];
        // fine is unchanged, so a bad peak stops the guard before it scales anything.
        EXPECT_EQ (fine, (std::vector<float> { 0.25f, 0.25f }));
    }
}

TEST (StemSynthesis, ThreadCountDoesNotChangeTheStems)
{
    auto run = [] (int threads, int drumType)
    {
        // Every run uses the same seed and sizes, so the inputs are identical and only the thread
        // count differs.
        const Scene s = makeScene (21, 2.0f, 20000, 320, drumType);
        TamberonStemSynthesis synthesis (s.layout (false, false, drumType == hiHat), threads);
        EXPECT_TRUE (synthesis.allocate());
        Stems stems (s.length);
        EXPECT_TRUE (synthesis.processTrack (s.track(), stems.pointers.data(), TamberonJobContext::none()));
        return stems.data;
    };

    for (int drumType : { snare, hiHat })
    {
        SCOPED_TRACE (drumType);
        const auto one = run (1, drumType);

        for (int threads : { 3, 8 })
            for (size_t stem = 0; stem < one.size(); ++stem)
                EXPECT_EQ (0, std::memcmp (one[stem].data(), run (threads, drumType)[stem].data(), one[stem].size() * sizeof (float)))
                    << threads << " threads, stem " << stem;
    }
}

TEST (StemSynthesis, CancellationStopsTheTrack)
{
    const Scene s = makeScene (23, 0.5f, 20000);
    TamberonStemSynthesis synthesis (s.layout (false, true, false), 2);
    ASSERT_TRUE (synthesis.allocate());
    Stems stems (s.length);

    int calls = 0;
    TamberonJobContext context;
    // This returns true from the third poll on; calls being exactly 3 shows that processTrack
    // stops polling once told to exit.
    context.shouldExit = [&] { return ++calls >= 3; };

    EXPECT_FALSE (synthesis.processTrack (s.track(), stems.pointers.data(), context));
    EXPECT_EQ (calls, 3);
}
