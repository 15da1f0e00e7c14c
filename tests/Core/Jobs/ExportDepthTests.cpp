// Export of tracks whose bit depth or rate their file format cannot hold: every track that imports is
// written, at the nearest depth its format holds, and a track its format cannot take at all fails alone.
#include "CraftedAudio.h"
#include "GroupFileFixture.h"
#include "ImportTestSupport.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct DepthCase
    {
        ExportFormat format;
        int trackBits;
        int writtenBits;
    };

    const DepthCase depthCases[] = {
        { ExportFormat::wav,  16, 16 }, { ExportFormat::wav,  24, 24 }, { ExportFormat::wav,  32, 32 },
        { ExportFormat::wav,  12, 16 }, { ExportFormat::wav,  20, 24 }, { ExportFormat::wav,  64, 32 },
        { ExportFormat::aiff, 16, 16 }, { ExportFormat::aiff, 24, 24 }, { ExportFormat::aiff, 32, 24 },
        { ExportFormat::aiff, 20, 24 }, { ExportFormat::aiff, 64, 24 },
        { ExportFormat::caf,  20, 24 }, { ExportFormat::caf,  32, 32 }, { ExportFormat::caf,  64, 64 },
        { ExportFormat::caf,   8,  8 },
        // A record that gives no depth.
        { ExportFormat::wav,   0, 24 }, { ExportFormat::aiff, -3, 24 },
    };
}

TEST (ExportDepth, ATrackIsWrittenAtItsOwnDepthOrTheNearestItsFormatHolds)
{
    for (auto& c : depthCases)
    {
        SCOPED_TRACE ("format " + juce::String ((int) c.format) + ", " + juce::String (c.trackBits) + " bits");
        EXPECT_EQ (ExportJob::chooseBitDepth (c.format, c.trackBits), c.writtenBits);
    }
}

TEST (ExportDepth, EveryTrackThatImportsIsExportedWithItsSamples)
{
    using namespace ImportTestSupport;
    TempFolder temp ("export-depth");
    const auto rec = temp.folder.getChildFile ("rec");
    const auto out = temp.folder.getChildFile ("out");
    ASSERT_TRUE (rec.createDirectory() && out.createDirectory());
    const juce::int64 frames = 20000;

    struct Source
    {
        const char* name;
        int format;
        int writtenSubtype;   // of the exported file
        int trackBits;
    };

    const Source sources[] = {
        { "Kick.wav",   SF_FORMAT_WAV | SF_FORMAT_PCM_16,   SF_FORMAT_PCM_16, 16 },
        { "Snare.aif",  SF_FORMAT_AIFF | SF_FORMAT_FLOAT,   SF_FORMAT_PCM_24, 32 },   // AIFF-C "FL32"
        { "Tom.aif",    SF_FORMAT_AIFF | SF_FORMAT_FLOAT,   SF_FORMAT_PCM_24, 32 },   // made "fl32" below
        { "Hat.aiff",   SF_FORMAT_AIFF | SF_FORMAT_PCM_32,  SF_FORMAT_PCM_24, 32 },
        { "Floor.caf",  SF_FORMAT_CAF | SF_FORMAT_ALAC_20,  SF_FORMAT_PCM_24, 20 },
        { "Room.wav",   SF_FORMAT_WAV | SF_FORMAT_FLOAT,    SF_FORMAT_FLOAT,  32 },
    };

    GroupEnvironment environment;
    auto group = environment.makeGroup();

    for (auto& s : sources)
    {
        const auto file = writeSource (rec.getChildFile (s.name), 44100, frames, 1, s.format, true);

        if (juce::String (s.name) == "Tom.aif")
        {
            ASSERT_NE (CraftedAudio::patched (file, "COMM", true, [] (CraftedAudio::Bytes& b, size_t at)
                                              { std::memcpy (b.data() + at + 18, "fl32", 4); }),
                       juce::File());
        }

        auto track = addTrack (*group, file.getFullPathName());
        GroupTBGWriter (group.get(), track, true).run (TamberonJobContext::none());
        ASSERT_TRUE (track != nullptr && track->isLoaded()) << s.name;
        EXPECT_EQ (track->getBitRate(), s.trackBits) << s.name;
    }

    ExportGroupJob job (out, group.get());
    job.run (TamberonJobContext::none());
    const auto& result = job.getResult();
    ASSERT_TRUE (result.succeeded()) << result.failureReason;
    EXPECT_EQ (result.writtenFiles.size(), (int) std::size (sources));

    // The files written at another depth, each named once, in track order.
    juce::StringArray changed;

    for (auto& change : result.depthChanges)
        changed.add (change.target.getFileName() + " " + juce::String (change.trackBits) + "->" + juce::String (change.writtenBits));

    EXPECT_EQ (changed, juce::StringArray ({ "Snare.aif 32->24", "Tom.aif 32->24", "Hat.aiff 32->24", "Floor.caf 20->24" }));

    for (auto& s : sources)
    {
        SCOPED_TRACE (s.name);
        fixture::SoundFile source (rec.getChildFile (s.name));
        fixture::SoundFile exported (out.getChildFile (s.name));
        ASSERT_TRUE (source.isOpen() && exported.isOpen());
        EXPECT_EQ (exported.info.channels, 1);
        EXPECT_EQ (exported.info.samplerate, 44100);
        EXPECT_EQ (exported.info.format & SF_FORMAT_SUBMASK, s.writtenSubtype);

        // Within one step of the written depth (a float file: exactly).
        const auto expected = source.readFloats();
        const auto samples = exported.readFloats();
        ASSERT_EQ (samples.size(), (size_t) frames);
        const float step = s.writtenSubtype == SF_FORMAT_FLOAT ? 0.0f
                         : (float) std::ldexp (1.0, s.writtenSubtype == SF_FORMAT_PCM_16 ? -15 : -23);

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR (samples[i], expected[i], step) << "at " << i;
    }
}

TEST (ExportDepth, ATrackItsFormatCannotTakeFailsAloneAndTheOthersAreWritten)
{
    TestSupport::TempFolder temp ("export-unwritable");
    const auto& out = temp.folder;
    fixture::GroupFixture g;

    auto plain = [] (const juce::String& path, int seed)
    {
        fixture::TrackSpec spec;
        spec.sourcePath = path;
        spec.original = fixture::integerSamples (20000, 16, seed);
        return spec;
    };

    g.addTrack (plain ("/rec/Before.wav", 1));
    g.addTrack (plain ("/rec/Odd.wav", 2));
    g.addTrack (plain ("/rec/After.aif", 3));
    ASSERT_TRUE (g.writeTail());

    // A rate no export format lists (no group file holds one: the writer reads its tail back).
    g.track (1).header.sampleRate = 50000.0;

    ExportGroupJob job (out, g.group.get());
    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    const auto errors = testing::internal::GetCapturedStderr();
    const auto& result = job.getResult();

    EXPECT_FALSE (result.succeeded());
    EXPECT_TRUE (result.failedTracks.isEmpty());
    EXPECT_TRUE (result.notReachedTracks.isEmpty());
    EXPECT_EQ (result.unwritableTracks, juce::Array<int> ({ 1 }));
    EXPECT_EQ (result.unwritableReasons, juce::StringArray ("Odd.wav cannot be written at 50 kHz"));
    EXPECT_EQ (errors, (out.getChildFile ("Odd.wav").getFullPathName()
                        + " - Cannot be written at the track's sample rate - Not written.\n").toStdString());

    juce::StringArray names;
    for (auto& f : out.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "After.aif", "Before.wav" }));

    for (auto [name, seed] : { std::pair<const char*, int> { "Before.wav", 1 }, { "After.aif", 3 } })
    {
        fixture::SoundFile file (out.getChildFile (name));
        ASSERT_TRUE (file.isOpen()) << name;
        std::vector<int> expected;
        for (auto sample : fixture::integerSamples (20000, 16, seed))
            expected.push_back ((int) std::lround (sample * 32768.0f));
        EXPECT_EQ (file.readIntegers (16), expected) << name;
    }
}
