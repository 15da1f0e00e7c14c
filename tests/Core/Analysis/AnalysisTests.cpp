// The analysis worker: the whole pipeline on small groups, its failure and cancellation paths,
// repeatability, and whether it actually reduces bleed on a rendered drum recording.
#include <gtest/gtest.h>

#include "DrumKitRender.h"
#include "Model/Group.h"
#include "Model/TamberonFormatReader.h"
#include "Analysis/TamberonProcess.h"
#include "Workers/TamberonProcessWindow.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Drums/DrumType.h"
#include "Drums/TamberonMixingLaw.h"
#include "Util/TamberonPaths.h"
#include "TempFolder.h"
#include "TestDisplay.h"
#include "Model/Track.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

namespace
{
    struct TrackSpec
    {
        DrumType type;
        std::vector<float> signal;
        bool deleted = false;
        double rate = 0.0;   // 0: the group's
    };

    /** A group built directly through the group file writer: every track gets its record, block and
        overview, as an import would leave them. */
    struct GroupFixture
    {
        juce::TimeSliceThread readAhead { "read-ahead" };
        juce::AudioTransportSource transport;
        std::unique_ptr<Group> group;

        GroupFixture (double rate, const std::vector<TrackSpec>& specs)
        {
            group = std::make_unique<Group> (juce::String(), readAhead, transport);

            for (size_t i = 0; i < specs.size(); ++i)
            {
                auto& spec = specs[i];
                auto* track = new Track ("/recordings/track" + juce::String (static_cast<int> (i)) + ".wav", 1, false);
                const auto length = static_cast<juce::int64> (spec.signal.size());
                track->header.sampleRate = spec.rate > 0.0 ? spec.rate : rate;
                track->header.bitsPerSample = 24;
                track->header.lengthInSamples = length;
                track->header.samplesPerPoint = static_cast<int> (length / 16384);
                track->header.sourceChannels = 1;
                track->allocateSignalMem (length);
                std::copy (spec.signal.begin(), spec.signal.end(), track->originalSignal.get());
                track->loadWaveformData();
                track->mixWaveformData();
                EXPECT_TRUE (group->addTrack (track, spec.type, 1));
                const int index = group->getTrackIndex (track);
                EXPECT_TRUE (group->writeTrack (group->getFilename(), index, index, 0, length));
                EXPECT_TRUE (group->writeTrackWaveform (group->getFilename(), index, index));
                track->freeSignalMem();
                track->setLoaded (true);
                track->setDeleted (spec.deleted);
            }

            EXPECT_TRUE (group->writeHeader (group->getFilename()));
        }

        ~GroupFixture()
        {
            group.reset();
        }

        juce::Array<DrumType> types() const
        {
            juce::Array<DrumType> result;
            for (auto& t : group->getTrackList())
                result.add (t->getDrumType());
            return result;
        }
    };

    /** A decaying noise burst with a pitched body every period seconds, from a seed. */
    std::vector<float> drumLike (double rate, double seconds, double period, double offset, float pitchHz, juce::int64 seed)
    {
        std::vector<float> x (static_cast<size_t> (rate * seconds), 0.0f);
        juce::Random random (seed);

        for (double t0 = offset; t0 < seconds; t0 += period)
        {
            const auto start = static_cast<size_t> (t0 * rate);
            for (size_t i = 0; i < static_cast<size_t> (0.25 * rate) && start + i < x.size(); ++i)
            {
                const double t = static_cast<double> (i) / rate;
                const double env = std::exp (-t * 18.0);
                x[start + i] += static_cast<float> (env * (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * pitchHz * t)
                                                          + 0.2 * (random.nextFloat() - 0.5)));
            }
        }
        return x;
    }

    std::vector<TrackSpec> smallKit (double rate, double seconds)
    {
        auto kick = drumLike (rate, seconds, 0.5, 0.0, 60.0f, 1);
        auto snare = drumLike (rate, seconds, 1.0, 0.25, 200.0f, 2);
        auto hat = drumLike (rate, seconds, 0.25, 0.125, 5000.0f, 3);
        std::vector<float> oh (kick.size());

        // Every close mic carries the other drums at a lower level.
        auto mix = [] (const std::vector<float>& own, const std::vector<float>& a, const std::vector<float>& b)
        {
            std::vector<float> out (own.size());
            for (size_t i = 0; i < own.size(); ++i)
                out[i] = own[i] + 0.2f * a[i] + 0.15f * b[i];
            return out;
        };

        for (size_t i = 0; i < oh.size(); ++i)
            oh[i] = 0.4f * (kick[i] + snare[i] + hat[i]);

        // Deliberately not in the analysis order: the fixture sorts like the gate does.
        return { { DrumType::overhead, oh }, { DrumType::hiHat, mix (hat, snare, kick) },
                 { DrumType::snare, mix (snare, kick, hat) }, { DrumType::kick, mix (kick, snare, hat) } };
    }

    TamberonJobContext cancelWhenProgressPasses (double threshold, std::shared_ptr<bool> flag)
    {
        TamberonJobContext context;
        context.progress = [flag, threshold] (double p) { if (p > threshold) *flag = true; };
        context.shouldExit = [flag] { return *flag; };
        return context;
    }

    std::vector<std::vector<float>> readRecord (const juce::String& path, int record, juce::int64 length)
    {
        TamberonFormatReader reader (new juce::FileInputStream (juce::File (path)));
        std::vector<std::vector<float>> channels (7, std::vector<float> (static_cast<size_t> (length)));
        float* pointers[7];
        for (int c = 0; c < 7; ++c)
            pointers[c] = channels[static_cast<size_t> (c)].data();

        EXPECT_TRUE (reader.isHeaderOK());
        reader.selectTrack (record);
        EXPECT_TRUE (reader.readSamples (pointers, 7, 0, 0, length));
        return channels;
    }

    /** The fixture names track i "/recordings/track<i>.wav". */
    int specIndex (const Track& track)
    {
        return track.getFilename().fromLastOccurrenceOf ("track", false, false).getIntValue();
    }

    juce::MemoryBlock fileBytes (const juce::String& path, juce::int64 upTo)
    {
        juce::MemoryBlock block;
        juce::File (path).loadFileAsData (block);
        if (upTo >= 0 && upTo < static_cast<juce::int64> (block.getSize()))
            block.setSize (static_cast<size_t> (upTo));
        return block;
    }
}

//==============================================================================
TEST (Analysis, WritesRankedStemsIntoANewFileAndSwitchesTheGroup)
{
    GroupFixture f (44100.0, smallKit (44100.0, 3.0));
    auto& group = *f.group;
    const auto oldFile = group.getFilename();
    group.setPlaybackTrackKnobs (2.0f, 0.5f, true);
    group.sortTracks();
    ASSERT_EQ (f.types(), (juce::Array<DrumType> { DrumType::kick, DrumType::snare, DrumType::hiHat, DrumType::overhead }));

    TamberonProcess process (&group);
    process.run (TamberonJobContext::none());
    ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

    const juce::File newFile (group.getFilename());
    EXPECT_EQ (newFile.getParentDirectory(), TamberonPaths::getScratchFolder());
    EXPECT_EQ (newFile.getFileName().length(), 12);
    EXPECT_TRUE (newFile.getFileName().containsOnly ("abcdefghijklmnopqrstuvwxy"));
    // A new group's scratch file is no group file of the user's: it never becomes the origin, and it
    // goes once the output replaces it.
    EXPECT_TRUE (group.getTBGOriginFilename().isEmpty());
    EXPECT_FALSE (juce::File (oldFile).exists());
    EXPECT_TRUE (group.isNameRandom());
    EXPECT_TRUE (group.isGroupProcessed());

    const auto length = group.getLengthInSamples();
    for (int i = 0; i < 4; ++i)
    {
        auto* track = group.getTrackAtIndex (i).get();
        float focus = -1, fine = -1;
        bool bypass = true;
        track->getKnobs (&focus, &fine, &bypass);
        EXPECT_EQ (focus, 0.0f);
        EXPECT_EQ (fine, 0.0f);
        EXPECT_FALSE (bypass);
        EXPECT_EQ (track->isProcessed(), i < 3) << i;

        auto channels = readRecord (group.getFilename(), i, length);
        double error = 0.0, energy = 0.0, stem0 = 0.0;

        for (juce::int64 t = 0; t < length; ++t)
        {
            const auto s = static_cast<size_t> (t);
            float sum = 0.0f;
            for (int c = 0; c < 6; ++c)
                sum += channels[static_cast<size_t> (c)][s];
            error += std::abs (sum - channels[6][s]);
            energy += channels[6][s] * channels[6][s];
            stem0 += channels[0][s] * channels[0][s];
        }

        if (i < 3)
        {
            // the six stems add up to the original, and stem 0 carries a good part of it
            EXPECT_LT (error / static_cast<double> (length), 1.0e-5) << i;
            EXPECT_GT (stem0, 0.05 * energy) << i;
        }
        else
        {
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ (*std::max_element (channels[static_cast<size_t> (c)].begin(), channels[static_cast<size_t> (c)].end(),
                                              [] (float a, float b) { return std::abs (a) < std::abs (b); }), 0.0f);
        }
    }
}

TEST (Analysis, IsRepeatableWhateverTheThreadCount)
{
    juce::MemoryBlock first;
    juce::int64 blocksEnd = 0;

    for (int threads : { 1, 3 })
    {
        GroupFixture f (48000.0, smallKit (48000.0, 2.0));
        f.group->sortTracks();
        TamberonProcess process (f.group.get(), threads);
        process.run (TamberonJobContext::none());
        ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

        blocksEnd = f.group->getTrackFilePointer (f.group->getNumberOfTracks() - 1, true);
        auto bytes = fileBytes (f.group->getFilename(), blocksEnd);

        if (first.isEmpty())
            first = bytes;
        else
            EXPECT_TRUE (bytes == first) << "the stems differ between thread counts";
    }
}

TEST (Analysis, UnsupportedRateFailsAndUndoesTheSort)
{
    // No group reaches the analysis at such a rate (imports and the group-file reader refuse it, and
    // the writer reads every tail back): the group is written at 44.1 kHz, its tracks then claim 22.05.
    GroupFixture f (44100.0, smallKit (22050.0, 2.0));
    auto& group = *f.group;
    for (auto& t : group.getTrackList())
        t->header.sampleRate = 22050.0;
    const auto before = f.types();
    const auto oldFile = group.getFilename();
    group.sortTracks();

    TamberonProcess process (&group);
    process.run (TamberonJobContext::none());

    EXPECT_TRUE (process.hasFailed());
    EXPECT_FALSE (process.wasCancelled());
    EXPECT_EQ (f.types(), before);
    EXPECT_EQ (group.getFilename(), oldFile);
    for (auto& t : group.getTrackList())
        EXPECT_FALSE (t->isProcessed());
}

TEST (Analysis, ATrackAtAnotherRateNeverTakesTheAnalysisPastItsBuffers)
{
    // A group file with tracks at two rates (written elsewhere, or before each rate was checked): the
    // group's length counts only the tracks at the first track's rate, and the longer 48 kHz track
    // used to be read and written past the buffers that length gave. Under the address sanitizer any
    // such access ends the test.
    auto kit = smallKit (44100.0, 2.0);
    auto longer = drumLike (48000.0, 3.0, 0.5, 0.1, 90.0f, 7);
    kit.push_back ({ DrumType::tomFloor, longer, false, 48000.0 });

    GroupFixture f (44100.0, kit);
    auto& group = *f.group;
    ASSERT_TRUE (group.hasMixedSampleRates());
    ASSERT_LT (group.getLengthInSamples(), (juce::int64) longer.size());
    group.sortTracks();

    TamberonProcess process (&group);
    process.run (TamberonJobContext::none());
    ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

    // The long track is written whole, at its own length, into the output.
    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        auto track = group.getTrackAtIndex (i);

        if (track->getSampleRate() != 48000.0)
            continue;

        const auto written = readRecord (group.getFilename(), i, track->getLengthInSamples());
        ASSERT_EQ ((juce::int64) written[6].size(), (juce::int64) longer.size());
        EXPECT_EQ (written[6].back(), longer.back());
    }
}

TEST (Analysis, MissingAnalysisDataFailsTheAnalysis)
{
    const TestSupport::TempFolder empty ("no-resources");
    TamberonPaths::setBundleContentsFolderOverride (empty.folder);

    GroupFixture f (44100.0, smallKit (44100.0, 1.0));
    const auto before = f.types();
    const auto scratchFiles = TamberonPaths::getScratchFolder().getNumberOfChildFiles (juce::File::findFiles);
    f.group->sortTracks();
    TamberonProcess process (f.group.get());
    process.run (TamberonJobContext::none());
    TamberonPaths::setBundleContentsFolderOverride (juce::File());

    EXPECT_TRUE (process.hasFailed());
    EXPECT_EQ (f.types(), before);
    EXPECT_EQ (TamberonPaths::getScratchFolder().getNumberOfChildFiles (juce::File::findFiles), scratchFiles);
}

TEST (Analysis, CancellingAReanalysisLeavesEveryTrackAsItWas)
{
    GroupFixture f (44100.0, smallKit (44100.0, 2.0));
    auto& group = *f.group;
    group.sortTracks();
    {
        TamberonProcess first (&group);
        first.run (TamberonJobContext::none());
        ASSERT_FALSE (first.hasFailed());
    }

    // The user's settings on the analysed tracks: set A on each, and set B active on one of them.
    for (int i = 0; i < group.getNumberOfTracks(); ++i)
        group.setTrackKnobs (i, 0.5f + (float) i, 0.1f * (float) (i + 1), i % 2 == 0);

    group.changePlaybackTrack (1);
    group.toggleABSetup();
    group.setPlaybackTrackKnobs (4.0f, 0.75f, true);
    group.setNeedsFlush (false);

    // As the remix jobs of those changes leave them.
    for (auto& t : group.getTrackList())
        if (t->isProcessed())
            t->mixWaveformData();

    auto knobsOf = [&group]
    {
        std::vector<std::vector<float>> knobs;
        for (auto& t : group.getTrackList())
        {
            const auto& h = t->header;
            std::vector<float> k { h.focusA, h.fineA, (float) h.bypassA, h.focusB, h.fineB, h.bypassB, h.useSetB };
            if (t->isProcessed())
                k.insert (k.end(), t->getMixedWaveformData(), t->getMixedWaveformData() + 16384);
            knobs.push_back (k);
        }
        return knobs;
    };

    const auto knobsBefore = knobsOf();
    const auto cacheBefore = group.getKnobCache();
    ASSERT_EQ (cacheBefore.focus, 4.0f);

    const auto analysedFile = group.getFilename();
    const auto order = f.types();
    const auto bytes = fileBytes (analysedFile, -1);
    const auto scratchFiles = TamberonPaths::getScratchFolder().getNumberOfChildFiles (juce::File::findFiles);

    for (double cancelAt : { 0.06, 0.3, 0.7 })   // pass 1, the factorisation, pass 2
    {
        SCOPED_TRACE (cancelAt);
        group.sortTracks();
        auto flag = std::make_shared<bool> (false);
        TamberonProcess again (&group);
        again.run (cancelWhenProgressPasses (cancelAt, flag));

        EXPECT_TRUE (again.wasCancelled());
        EXPECT_FALSE (again.hasFailed());
        EXPECT_EQ (group.getFilename(), analysedFile);
        EXPECT_EQ (f.types(), order);
        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            EXPECT_EQ (group.getTrackAtIndex (i)->isProcessed(), group.getTrackAtIndex (i)->getDrumType() != DrumType::overhead) << i;

        // Every knob set, the choice between them and the overviews mixed at them are as they were.
        EXPECT_TRUE (knobsOf() == knobsBefore);
        EXPECT_EQ (group.getKnobCache().focus, cacheBefore.focus);
        EXPECT_EQ (group.getKnobCache().fine, cacheBefore.fine);
        EXPECT_EQ (group.getKnobCache().bypass, cacheBefore.bypass);
        EXPECT_FALSE (group.needsFlush());

        EXPECT_TRUE (fileBytes (analysedFile, -1) == bytes);
        EXPECT_EQ (TamberonPaths::getScratchFolder().getNumberOfChildFiles (juce::File::findFiles), scratchFiles);
    }
}

TEST (Analysis, TheOriginStaysTheUsersFileAndSupersededOutputsGoWhereverTheyLive)
{
    const TestSupport::TempFolder work ("analysis-origin");
    const auto usersFile = work.file ("Take.tbg");
    const auto outputFolderParent = work.folder.getChildFile ("outputs");
    auto& properties = TamberonRuntimeProperties::getInstance();
    const auto propertiesBefore = properties;

    for (bool chosenOutputFolder : { false, true })
    {
        SCOPED_TRACE (chosenOutputFolder ? "a chosen output folder" : "the scratch folder");
        properties.useDefaultTempFileLocation = ! chosenOutputFolder;
        properties.tempFileLocation = outputFolderParent.getFullPathName();

        // The user's group file, opened.
        GroupFixture made (44100.0, smallKit (44100.0, 1.5));
        ASSERT_TRUE (juce::File (made.group->getFilename()).copyFileTo (usersFile));
        juce::TimeSliceThread readAhead { "read-ahead" };
        juce::AudioTransportSource transport;
        Group group (usersFile.getFullPathName(), readAhead, transport);
        ASSERT_TRUE (group.isGroupConcrete());

        juce::StringArray outputs;

        for (int run = 0; run < 3; ++run)
        {
            group.sortTracks();
            TamberonProcess process (&group);
            process.run (TamberonJobContext::none());
            ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();
            outputs.add (group.getFilename());

            EXPECT_EQ (juce::File (group.getFilename()).getParentDirectory(), TamberonPaths::getAnalysisOutputFolder());
            EXPECT_EQ (group.getTBGOriginFilename(), usersFile.getFullPathName()) << run;
            EXPECT_TRUE (usersFile.existsAsFile());

            // Only the latest output is left.
            for (int earlier = 0; earlier < run; ++earlier)
                EXPECT_FALSE (juce::File (outputs[earlier]).exists()) << earlier;
        }

        EXPECT_TRUE (juce::File (outputs[2]).existsAsFile());
    }

    properties = propertiesBefore;
}

TEST (Analysis, DeletedShortAndPreviouslyProcessedTracks)
{
    const double rate = 44100.0;
    auto specs = smallKit (rate, 2.0);
    specs[2].signal.resize (static_cast<size_t> (rate * 1.2));                 // a short snare
    specs.push_back ({ DrumType::tomLow, drumLike (rate, 2.0, 0.7, 0.3, 100.0f, 9), true });   // deleted
    GroupFixture f (rate, specs);
    auto& group = *f.group;

    // A first analysis marks the overhead processed, as if it had been a close mic back then.
    group.setDrumTypeForTrack (0, DrumType::tomHigh);
    group.sortTracks();
    {
        TamberonProcess first (&group);
        first.run (TamberonJobContext::none());
        ASSERT_FALSE (first.hasFailed()) << first.getFailureReason();
    }

    int overheadIndex = -1;
    for (int i = 0; i < group.getNumberOfTracks(); ++i)
        if (specIndex (*group.getTrackAtIndex (i)) == 0)
            overheadIndex = i;
    ASSERT_GE (overheadIndex, 0);
    ASSERT_TRUE (group.getTrackAtIndex (overheadIndex)->isProcessed());
    group.setDrumTypeForTrack (overheadIndex, DrumType::overhead);

    group.sortTracks();
    TamberonProcess second (&group);
    second.run (TamberonJobContext::none());
    ASSERT_FALSE (second.hasFailed()) << second.getFailureReason();

    TamberonFormatReader reader (new juce::FileInputStream (juce::File (group.getFilename())));
    ASSERT_TRUE (reader.isHeaderOK());
    ASSERT_EQ (reader.getNumRecords(), 5);

    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        auto* track = group.getTrackAtIndex (i).get();
        const auto& record = reader.getRecord (i);
        const auto& spec = specs[static_cast<size_t> (specIndex (*track))];
        SCOPED_TRACE (track->getFilename());

        EXPECT_EQ (record.lengthInSamples, static_cast<juce::int64> (spec.signal.size()));   // own length
        EXPECT_EQ (record.deleted != 0, spec.deleted);

        if (spec.deleted)
        {
            EXPECT_FALSE (track->isProcessed());   // neither read nor written
            continue;
        }

        auto channels = readRecord (group.getFilename(), i, record.lengthInSamples);
        EXPECT_EQ (channels[6], spec.signal);   // the original survives both analyses bit for bit
        EXPECT_EQ (record.processed != 0, track->getDrumType() != DrumType::overhead);
    }
}

TEST (Analysis, RunsBehindItsProgressWindow)
{
    if (! TestDisplay::prepare())
        GTEST_SKIP() << "no display";

    GroupFixture f (44100.0, smallKit (44100.0, 2.0));
    f.group->setDescription ("Session 4");
    f.group->sortTracks();

    TamberonProcessWindow window (f.group.get());
    ASSERT_NE (window.getAlertWindow(), nullptr);
    EXPECT_EQ (window.getAlertWindow()->getName(), "Analyzing Session 4");
    EXPECT_TRUE (window.runThread (juce::Thread::Priority::normal));
    EXPECT_FALSE (window.hasFailed());
    EXPECT_TRUE (f.group->isGroupProcessed());
}

//==============================================================================
/* One short render of the GMRockKit with the renderer's own bleed gains, analysed with the data files the
   build generated, every close track scored against the truth at fine 0:
   - at focus 4 its SIR rises by at least the track's margin (about half of what was measured, so that only
     a wrong mask, ranking, sign or data file fails it), and its SDR (the own drum's image as the reference)
     stays within 3 dB of the recording's: the drum itself is not damaged;
   - at focus 2 to 5 no track has more bleed than the recording. */
TEST (Analysis, ReducesBleedOnARenderedDrumRecording)
{
    const auto kit = DrumKitRender::findKitFolder();
    ASSERT_NE (kit, juce::File()) << "the hydrogen-data drum kit is not installed (tools/install-deps.sh)";

    DrumKitRender::Recording recording;
    juce::String error;
    ASSERT_TRUE (DrumKitRender::render (kit, 20.0, 3, recording, error)) << error;

    std::vector<TrackSpec> specs;
    for (size_t m = 0; m < recording.microphones.size(); ++m)
        specs.push_back ({ recording.microphones[m].drumType, recording.signals[m] });

    GroupFixture f (recording.sampleRate, specs);
    auto& group = *f.group;
    group.sortTracks();
    TamberonProcess process (&group);
    process.run (TamberonJobContext::none());
    ASSERT_FALSE (process.hasFailed()) << process.getFailureReason();

    const auto length = group.getLengthInSamples();
    juce::AudioSampleBuffer out (1, static_cast<int> (length)), scratch (1, static_cast<int> (length));
    juce::AudioSampleBuffer stems[7];
    juce::AudioSampleBuffer* stemPointers[7];

    struct Expectation
    {
        DrumType type;
        double sirMargin;   // dB of SIR gained at focus 4, at least
    };

    // Measured on this render at focus 4, fine 0: kick +4.3 dB, snare +12.7, hi-hat +16.7, rack tom +2.6,
    // floor tom +1.9; the SDR rose on every track (kick +3.7, snare +9.3, hi-hat +10.1, toms +2.5 and +1.7).
    const Expectation expectations[] = {
        { DrumType::kick, 2.0 }, { DrumType::snare, 6.0 }, { DrumType::hiHat, 8.0 },
        { DrumType::tomHigh, 1.2 }, { DrumType::tomFloor, 0.8 },
    };

    int scored = 0;

    for (int i = 0; i < group.getNumberOfTracks(); ++i)
    {
        auto* track = group.getTrackAtIndex (i).get();
        const int m = specIndex (*track);
        const auto& mic = recording.microphones[static_cast<size_t> (m)];
        const auto expectation = std::find_if (std::begin (expectations), std::end (expectations),
                                               [&] (const Expectation& e) { return e.type == mic.drumType; });

        if (expectation == std::end (expectations))
            continue;

        auto channels = readRecord (group.getFilename(), i, length);
        for (int c = 0; c < 7; ++c)
        {
            float* data = channels[static_cast<size_t> (c)].data();
            stems[c].setDataToReferTo (&data, 1, static_cast<int> (length));
            stemPointers[c] = &stems[c];
        }

        const auto& images = recording.images[static_cast<size_t> (m)];
        const auto input = DrumKitRender::score (channels[6].data(), images, mic.ownSource, length);
        ++scored;

        for (float focus : { 2.0f, 3.0f, 4.0f, 5.0f })
        {
            out.clear();
            TamberonMixingLaw::mixTamberonBuffers (&out, stemPointers, &scratch, 0, length, focus, 0.0f, false);
            const auto output = DrumKitRender::score (out.getReadPointer (0), images, mic.ownSource, length);

            std::cout << mic.name << " focus " << focus << ": SIR " << input.sir << " -> " << output.sir << " dB, SDR "
                      << input.sdr << " -> " << output.sdr << " dB" << std::endl;

            EXPECT_GE (output.sir, input.sir) << mic.name << " at focus " << focus;

            if (focus == 4.0f)
            {
                EXPECT_GT (output.sir, input.sir + expectation->sirMargin) << mic.name;
                EXPECT_GT (output.sdr, input.sdr - 3.0) << mic.name;
            }
        }
    }

    EXPECT_EQ (scored, 5);
}
