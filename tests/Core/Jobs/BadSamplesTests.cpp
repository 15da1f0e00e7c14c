// Samples that are not numbers, infinite or far beyond full scale: a source holding one is refused at
// import, naming it; a group file holding one is not analysed; stems and mixes that are not numbers,
// or silent where their track is not, are never written. The clean tracks of a group come out of the
// analysis and the export exactly as they do without the bad one.
#include "Analysis/TamberonProcess.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/TamberonFormatReader.h"

#include <gtest/gtest.h>

#include "CraftedAudio.h"
#include "GroupFileFixture.h"
#include "ImportTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace ImportTestSupport;

namespace
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();

    struct BadSample
    {
        const char* name;
        float value;
        const char* described;   // how the warning names it (at 0:00.500)
    };

    const BadSample badSamples[] = {
        { "not a number", notANumber, "a sample that is not a number at 0:00.500" },
        { "infinite", -infinite, "an infinite sample at 0:00.500" },
        { "1e9", 1.0e9f, "a sample of 1e+09 at 0:00.500, far beyond full scale" },
    };

    /** A decaying burst with a pitched body every period seconds, with the other drums' bleed. */
    std::vector<float> drumTrack (double rate, double seconds, double period, double offset, float pitch, int seed)
    {
        std::vector<float> x ((size_t) (rate * seconds), 0.0f);
        juce::Random random (seed);

        for (double t0 = offset; t0 < seconds; t0 += period)
            for (size_t i = 0; i < (size_t) (0.2 * rate) && (size_t) (t0 * rate) + i < x.size(); ++i)
            {
                const double t = (double) i / rate;
                x[(size_t) (t0 * rate) + i] += (float) (std::exp (-18.0 * t) * (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t)
                                                                                   + 0.2 * (random.nextFloat() - 0.5)));
            }

        return x;
    }

    juce::File writeFloatWav (const juce::File& file, const std::vector<float>& samples)
    {
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        EXPECT_NE (sf, nullptr);
        sf_writef_float (sf, samples.data(), (sf_count_t) samples.size());
        sf_close (sf);
        return file;
    }

    /** What a group's analysis and export produced: each exported file's bytes, by name. */
    std::map<juce::String, FileBytes> importAnalyseAndExport (const std::vector<std::pair<juce::File, DrumType>>& sources,
                                                              const juce::File& exportFolder,
                                                              std::vector<std::pair<TamberonMessageBox::MessageType, juce::String>>& warnings)
    {
        GroupEnvironment environment;
        auto group = environment.makeGroup();
        TamberonMessageBox::clearMessages();

        for (auto& [file, type] : sources)
        {
            auto track = addTrack (*group, file.getFullPathName(), 1, type);
            GroupTBGWriter writer (group.get(), track, true);
            writer.run (TamberonJobContext::none());

            if (! track->isLoaded())
                group->removeUnloadedTracks ({ track });
        }

        // The short-track warnings of the three-second test files aside.
        warnings.clear();
        for (auto& warning : registeredWarnings())
            if (warning.first != TamberonMessageBox::shortTracks)
                warnings.push_back (warning);

        TamberonMessageBox::clearMessages();

        group->sortTracks();
        TamberonProcess analysis (group.get());
        analysis.run (TamberonJobContext::none());
        EXPECT_FALSE (analysis.hasFailed()) << analysis.getFailureReason();

        // Two stems off: the export mixes the stems rather than giving the original back.
        for (int i = 0; i < group->getNumberOfTracks(); ++i)
            group->getTrackAtIndex (i)->setKnobs (2.0f, 0.0f, false);

        EXPECT_TRUE (exportFolder.createDirectory());
        ExportGroupJob job (exportFolder, group.get());
        job.run (TamberonJobContext::none());
        EXPECT_TRUE (job.getResult().succeeded()) << job.getResult().failureReason;

        std::map<juce::String, FileBytes> exported;
        for (auto& file : exportFolder.findChildFiles (juce::File::findFiles, false, "*"))
            exported[file.getFileName()] = contentsOf (file);

        return exported;
    }
}

using fixture::addKickAndSnare;

TEST (BadSamples, ABadSourceIsRefusedAndTheCleanTracksAnalyseAndExportAsWithoutIt)
{
    TempFolder temp;
    const double rate = 44100.0;
    const auto kick = writeFloatWav (temp.file ("Kick In.wav"), drumTrack (rate, 3.0, 0.5, 0.0, 60.0f, 1));
    const auto snare = writeFloatWav (temp.file ("Snare Top.wav"), drumTrack (rate, 3.0, 1.0, 0.25, 200.0f, 2));

    // The group without the hi-hat: what the clean tracks must come out as.
    std::vector<std::pair<TamberonMessageBox::MessageType, juce::String>> warnings;
    const auto reference = importAnalyseAndExport ({ { kick, DrumType::kick }, { snare, DrumType::snare } },
                                                   temp.file ("reference"), warnings);
    ASSERT_EQ (reference.size(), 2u);

    for (auto& [name, bytes] : reference)
    {
        SCOPED_TRACE (name);
        fixture::SoundFile file (temp.file ("reference").getChildFile (name));
        ASSERT_TRUE (file.isOpen());
        const auto samples = file.readFloats();
        EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); }));
        EXPECT_TRUE (std::any_of (samples.begin(), samples.end(), [] (float s) { return s != 0.0f; }));
    }

    for (auto& bad : badSamples)
    {
        SCOPED_TRACE (bad.name);
        const auto folder = temp.file (juce::String (bad.name).replaceCharacters (" ", "-"));

        auto hat = drumTrack (rate, 3.0, 0.25, 0.125, 5000.0f, 3);
        hat[22050] = bad.value;
        ASSERT_TRUE (folder.createDirectory());
        const auto hatFile = writeFloatWav (folder.getChildFile ("HiHat.wav"), hat);

        const auto exported = importAnalyseAndExport ({ { kick, DrumType::kick }, { snare, DrumType::snare },
                                                         { hatFile, DrumType::hiHat } },
                                                       folder.getChildFile ("export"), warnings);

        // Exactly one warning, naming the file and its first bad sample; the rest is the reference.
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_EQ (warnings[0].first, TamberonMessageBox::corruptedFile);
        EXPECT_EQ (warnings[0].second, hatFile.getFullPathName() + " (" + bad.described + ")");
        EXPECT_TRUE (exported == reference);
    }
}

TEST (BadSamples, AGroupFileHoldingABadSampleIsNotAnalysed)
{
    for (auto& bad : badSamples)
    {
        SCOPED_TRACE (bad.name);
        fixture::GroupFixture g;
        addKickAndSnare (g, bad.value);
        const auto fileBefore = g.file();
        const auto bytesBefore = contentsOf (juce::File (fileBefore));
        g.group->sortTracks();

        TamberonProcess analysis (g.group.get());
        analysis.run (TamberonJobContext::none());

        EXPECT_TRUE (analysis.hasFailed());
        EXPECT_EQ (analysis.getFailureReason(), juce::String ("the track /rec/t2.wav holds ") + bad.described);
        EXPECT_EQ (g.file(), fileBefore);
        EXPECT_FALSE (g.group->isGroupProcessed());
        EXPECT_TRUE (contentsOf (juce::File (fileBefore)) == bytesBefore);
    }
}

TEST (BadSamples, StemsThatAreNotNumbersOrSilentWhereTheTrackIsNotAreNeverWritten)
{
    const juce::int64 length = 1000;

    struct Case
    {
        const char* name;
        std::function<void (Track&)> spoil;
        const char* problem;
    };

    const Case cases[] = {
        { "stems that add up", [] (Track&) {}, "" },
        { "a stem holding a sample that is not a number", [] (Track& t) { t.stemSignals[3][999] = notANumber; }, "gave samples that are not numbers" },
        { "an infinite residual", [] (Track& t) { t.stemSignals[5][0] = infinite; }, "gave samples that are not numbers" },
        { "stems 0 to 4 silent, the track not", [] (Track& t) { for (int s = 0; s < 5; ++s) std::fill_n (t.stemSignals[s].get(), 1000, 0.0f); },
          "gave silence where the track is not silent" },
        { "a silent track with silent stems", [] (Track& t)
          {
              for (int s = 0; s < 6; ++s)
                  std::fill_n (t.stemSignals[s].get(), 1000, 0.0f);
              std::fill_n (t.originalSignal.get(), 1000, 0.0f);
          }, "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Track track ("/rec/Snare.wav", 1, false);
        track.header.lengthInSamples = length;
        track.allocateSignalMem (length);

        for (juce::int64 i = 0; i < length; ++i)
        {
            track.originalSignal[i] = 0.3f * std::sin (0.01f * (float) i);
            for (int s = 0; s < 6; ++s)
                track.stemSignals[s][i] = track.originalSignal[i] / 6.0f;
        }

        c.spoil (track);
        EXPECT_EQ (TamberonProcess::checkStems (track), juce::String (c.problem));
    }
}

TEST (BadSamples, AnExportWhoseMixIsNotANumberOrSilentWhereTheTrackIsNotWritesNothing)
{
    auto processed = [] (const juce::String& path, int seed)
    {
        fixture::TrackSpec spec;
        spec.sourcePath = path;
        spec.processed = true;
        spec.bitsPerSample = 24;
        spec.original = fixture::noise (30000, 0.5f, seed);

        for (size_t s = 0; s < spec.stems.size(); ++s)
            spec.stems[s] = fixture::noise (30000, 0.1f, seed + 1 + (int) s);

        spec.focus = 5.0f;   // stem 0 alone
        return spec;
    };

    struct Case
    {
        const char* name;
        std::function<void (fixture::TrackSpec&)> spoil;
        const char* reason;   // empty: the export succeeds
        const char* line;     // on standard error
    };

    const Case cases[] = {
        { "a stem 0 holding a sample that is not a number", [] (fixture::TrackSpec& t) { t.stems[0][22050] = notANumber; },
          "Snare_Processed.wav was not written: the track's mix holds a sample that is not a number at 0:00.500",
          "Snare_Processed.wav - Samples that are not numbers - Not written." },
        { "an infinite stem 0", [] (fixture::TrackSpec& t) { t.stems[0][0] = infinite; },
          "Snare_Processed.wav was not written: the track's mix holds an infinite sample at 0:00.000",
          "Snare_Processed.wav - Samples that are not numbers - Not written." },
        { "a silent stem 0", [] (fixture::TrackSpec& t) { std::fill (t.stems[0].begin(), t.stems[0].end(), 0.0f); },
          "Snare_Processed.wav was not written: the track's mix is silent where the track is not",
          "Snare_Processed.wav - Silent where the track is not - Not written." },
        { "stems as they should be", [] (fixture::TrackSpec&) {}, "", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = TestSupport::makeTempFolder ("bad-mix");
        fixture::GroupFixture g;
        const auto kick = processed ("/rec/Kick.wav", 10);
        auto snare = processed ("/rec/Snare.wav", 20);
        c.spoil (snare);
        g.addTrack (kick);
        g.addTrack (snare);
        ASSERT_TRUE (g.writeTail());

        ExportGroupJob job (out, g.group.get());
        testing::internal::CaptureStderr();
        job.run (TamberonJobContext::none());
        const auto errors = juce::String (testing::internal::GetCapturedStderr());
        const auto& result = job.getResult();

        if (juce::String (c.reason).isEmpty())
        {
            EXPECT_TRUE (result.succeeded()) << result.failureReason;
            fixture::SoundFile written (out.getChildFile ("Snare_Processed.wav"));
            ASSERT_TRUE (written.isOpen());
            const auto samples = written.readFloats();
            ASSERT_EQ (samples.size(), snare.stems[0].size());

            for (size_t i = 0; i < samples.size(); i += 997)
                EXPECT_NEAR (samples[i], snare.stems[0][i], 1.0e-6f) << i;

            continue;
        }

        // The track fails with its reason, and the failed export leaves the folder as it was.
        EXPECT_EQ (result.failedTracks, (juce::Array<int> { 1 }));
        EXPECT_EQ (result.failureReason, juce::String (c.reason));
        EXPECT_TRUE (errors.contains (c.line)) << errors;
        EXPECT_TRUE (out.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    }
}

namespace
{
    /** An analysis whose stems for one track come out spoiled, as a fault in the factorisation or
        the synthesis would leave them. */
    struct SpoiledAnalysis : public TamberonProcess
    {
        SpoiledAnalysis (juce::WeakReference<Group> group, DrumType spoiledType, std::function<void (Track&)> spoilStems)
            : TamberonProcess (group), type (spoiledType), spoil (std::move (spoilStems)) {}

        void stemsMade (Track& track) override
        {
            if (track.getDrumType() == type)
                spoil (track);
        }

        DrumType type;
        std::function<void (Track&)> spoil;
    };
}

TEST (BadSamples, AnAnalysisWhoseStemsAreNotNumbersOrSilentFailsAndWritesNothing)
{
    struct Case
    {
        const char* name;
        DrumType track;
        std::function<void (Track&)> spoil;
        const char* problem;
    };

    const Case cases[] = {
        { "a stem of the snare not a number", DrumType::snare, [] (Track& t) { t.stemSignals[2][4000] = notANumber; },
          "the analysis of /rec/t2.wav gave samples that are not numbers" },
        { "an infinite residual of the kick", DrumType::kick, [] (Track& t) { t.stemSignals[5][0] = -infinite; },
          "the analysis of /rec/t1.wav gave samples that are not numbers" },
        { "the kick's stems silent", DrumType::kick,
          [] (Track& t) { for (int s = 0; s < 5; ++s) std::fill_n (t.stemSignals[s].get(), t.getLengthInSamples(), 0.0f); },
          "the analysis of /rec/t1.wav gave silence where the track is not silent" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fixture::GroupFixture g;
        addKickAndSnare (g);
        const auto fileBefore = g.file();
        const auto bytesBefore = contentsOf (juce::File (fileBefore));
        const auto scratch = juce::File (fileBefore).getParentDirectory();
        const auto scratchBefore = scratch.findChildFiles (juce::File::findFiles, false, "*").size();
        g.group->sortTracks();

        SpoiledAnalysis analysis (g.group.get(), c.track, c.spoil);
        analysis.run (TamberonJobContext::none());

        EXPECT_TRUE (analysis.hasFailed());
        EXPECT_EQ (analysis.getFailureReason(), juce::String (c.problem));
        EXPECT_EQ (g.file(), fileBefore);
        EXPECT_FALSE (g.group->isGroupProcessed());
        EXPECT_TRUE (contentsOf (juce::File (fileBefore)) == bytesBefore);
        EXPECT_EQ (scratch.findChildFiles (juce::File::findFiles, false, "*").size(), scratchBefore) << "the output was left";

        for (int i = 0; i < g.group->getNumberOfTracks(); ++i)
            EXPECT_FALSE (g.group->getTrackAtIndex (i)->isProcessed());
    }
}
