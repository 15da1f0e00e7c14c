// Export of every sample format: each track is written in its source's own sample format where its file
// format holds it, else in the nearest one, never cut silently; a track its format cannot take at all
// fails alone.
#include "CraftedAudio.h"
#include "GroupFileFixture.h"
#include "ImportTestSupport.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/GroupTBGWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
    using SampleFormat = ExportJob::SampleFormat;

    /** A source's sample format as a record holds it. */
    struct Source
    {
        const char* name;
        int bits;
        juce::uint8 recorded;   // tbgHeader::sampleFormat
    };

    const Source sourceFormats[] = {
        { "int8",  8,  tbgHeader::integerSamples }, { "int16", 16, tbgHeader::integerSamples },
        { "int20", 20, tbgHeader::integerSamples }, { "int24", 24, tbgHeader::integerSamples },
        { "int32", 32, tbgHeader::integerSamples }, { "float32", 32, tbgHeader::floatSamples },
        { "float64", 64, tbgHeader::floatSamples },
        // Records from before the kind was recorded.
        { "old16", 16, tbgHeader::unknownSamples }, { "old32", 32, tbgHeader::unknownSamples },
        // A record that gives no depth.
        { "none", 0, tbgHeader::integerSamples },
    };

    struct Output
    {
        const char* extension;
        ExportFormat format;
        // What each source format above is written as, in their order.
        SampleFormat written[std::size (sourceFormats)];
    };

    const Output outputFormats[] = {
        { "wav",  ExportFormat::wav,  { { 8, false }, { 16, false }, { 24, false }, { 24, false }, { 32, true }, { 32, true },
                                        { 32, true }, { 16, false }, { 32, true }, { 24, false } } },
        { "aif",  ExportFormat::aiff, { { 8, false }, { 16, false }, { 24, false }, { 24, false }, { 32, false }, { 32, true },
                                        { 32, true }, { 16, false }, { 32, true }, { 24, false } } },
        { "caf",  ExportFormat::caf,  { { 8, false }, { 16, false }, { 24, false }, { 24, false }, { 32, false }, { 32, true },
                                        { 64, true }, { 16, false }, { 32, true }, { 24, false } } },
    };

    /** libsndfile's subtype for a sample format. */
    int subtypeOf (SampleFormat f, ExportFormat format)
    {
        if (f.isFloat)
            return f.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;

        switch (f.bits)
        {
            case 8:  return format == ExportFormat::wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
            case 16: return SF_FORMAT_PCM_16;
            case 24: return SF_FORMAT_PCM_24;
            default: return SF_FORMAT_PCM_32;
        }
    }

    /** Samples on the grid of the source's depth (any float for a float source), with a stretch beyond
        full scale both ways: a float source's own, an integer track's mix gone beyond. */
    std::vector<float> samplesFor (const Source& source, juce::int64 frames, int seed)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) frames);
        const double step = std::ldexp (1.0, -(juce::jlimit (8, 24, source.bits <= 0 ? 24 : source.bits) - 1));

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double value = random.nextDouble() * 2.0 - 1.0;
            samples[i] = source.recorded == tbgHeader::floatSamples || (source.recorded == tbgHeader::unknownSamples && source.bits >= 32)
                             ? (float) value
                             : (float) (std::round (value / step) * step);
        }

        // Full scale, one step below it, and beyond it.
        const float edges[] = { 1.0f, -1.0f, (float) (1.0 - step), 2.0f, -1.5f, 1.25f, -3.0f, 1.0e-30f };

        for (size_t k = 0; k < std::size (edges); ++k)
            samples[100 + k] = edges[k];

        return samples;
    }

    /** The integer a sample is written as at bits: scaled by 2^(bits-1), rounded, limited to full scale. */
    juce::int64 expectedInteger (float sample, int bits)
    {
        const double scale = std::ldexp (1.0, bits - 1);
        return (juce::int64) juce::jlimit (-scale, scale - 1.0, std::round ((double) sample * scale));
    }
}

TEST (ExportDepth, EverySourceSampleFormatIsWrittenInTheNearestEachOutputFormatHolds)
{
    for (auto& output : outputFormats)
        for (size_t s = 0; s < std::size (sourceFormats); ++s)
        {
            SCOPED_TRACE (juce::String (output.extension) + " " + sourceFormats[s].name);
            const auto source = ExportJob::sourceSampleFormat (sourceFormats[s].bits, sourceFormats[s].recorded);
            EXPECT_TRUE (ExportJob::chooseSampleFormat (output.format, source) == output.written[s]);
        }
}

TEST (ExportDepth, EverySampleFormatAndOutputFormatReadsBackSampleForSample)
{
    // One group with a track of every source sample format for every output format, each track written
    // unchanged (unprocessed): the file holds every sample of the group file, floats as they are
    // (beyond full scale too), integers rounded at their depth and limited to full scale, and the
    // limited ones are counted.
    TestSupport::TempFolder temp ("export-formats");
    const auto& out = temp.folder;
    const juce::int64 frames = 5000;
    fixture::GroupFixture g;
    std::vector<std::vector<float>> originals;

    for (auto& output : outputFormats)
        for (auto& source : sourceFormats)
        {
            fixture::TrackSpec spec;
            spec.sourcePath = juce::String ("/rec/") + source.name + "." + output.extension;
            spec.bitsPerSample = source.bits;
            spec.original = samplesFor (source, frames, (int) originals.size() + 1);
            originals.push_back (spec.original);
            const auto index = g.addTrack (spec);
            g.track (index).header.sampleFormat = source.recorded;
        }

    ASSERT_TRUE (g.writeTail());

    ExportGroupJob job (out, g.group.get());
    job.run (TamberonJobContext::none());
    const auto& result = job.getResult();
    ASSERT_TRUE (result.succeeded()) << result.failureReason;
    ASSERT_EQ (result.writtenFiles.size(), (int) originals.size());

    size_t track = 0;
    std::map<juce::String, juce::int64> limitedByFile;
    std::map<juce::String, juce::String> changedByFile;

    for (auto& l : result.limitedSamples)
        limitedByFile[l.target.getFileName()] = l.samples;

    for (auto& c : result.depthChanges)
        changedByFile[c.target.getFileName()] = ExportJob::describe ({ c.trackBits, c.trackFloat }) + " -> "
                                                + ExportJob::describe ({ c.writtenBits, c.writtenFloat });

    for (auto& output : outputFormats)
    {
        for (size_t s = 0; s < std::size (sourceFormats); ++s, ++track)
        {
            const auto& source = sourceFormats[s];
            const auto written = output.written[s];
            const auto name = juce::String (source.name) + "." + output.extension;
            SCOPED_TRACE (name);

            fixture::SoundFile file (out.getChildFile (name));
            ASSERT_TRUE (file.isOpen());
            EXPECT_EQ (file.info.channels, 1);
            EXPECT_EQ (file.info.frames, frames);
            EXPECT_EQ (file.info.format & SF_FORMAT_SUBMASK, subtypeOf (written, output.format));

            const auto& original = originals[track];
            juce::int64 limited = 0;

            if (written.isFloat)
            {
                const auto samples = file.readFloats();
                ASSERT_EQ (samples.size(), original.size());

                for (size_t i = 0; i < samples.size(); ++i)
                    ASSERT_EQ (samples[i], original[i]) << "at " << i;
            }
            else
            {
                const auto samples = file.readIntegers (written.bits);
                ASSERT_EQ (samples.size(), original.size());

                for (size_t i = 0; i < samples.size(); ++i)
                {
                    const auto expected = expectedInteger (original[i], written.bits);
                    const auto scale = std::ldexp (1.0, written.bits - 1);
                    const auto scaled = std::round ((double) original[i] * scale);
                    limited += (scaled > scale - 1.0 || scaled < -scale) ? 1 : 0;
                    ASSERT_EQ (samples[i], expected) << "at " << i;
                }
            }

            // Limited samples named with their count (none in a float file); a change of sample
            // format named with the source's and the file's.
            EXPECT_EQ (limitedByFile.count (name) ? limitedByFile[name] : 0, limited);
            EXPECT_EQ (written.isFloat, limited == 0);

            const auto sourceFormat = ExportJob::sourceSampleFormat (source.bits, source.recorded);
            EXPECT_EQ (changedByFile.count (name) != 0, ! (sourceFormat == written));
        }
    }
}

TEST (ExportDepth, EveryTrackThatImportsIsExportedInItsOwnSampleFormat)
{
    using namespace ImportTestSupport;
    TempFolder temp ("export-depth");
    const auto rec = temp.folder.getChildFile ("rec");
    const auto out = temp.folder.getChildFile ("out");
    ASSERT_TRUE (rec.createDirectory() && out.createDirectory());
    const juce::int64 frames = 20000;

    struct Imported
    {
        const char* name;
        int format;
        int writtenSubtype;   // of the exported file
        int trackBits;
        float peak;           // a float source's samples go beyond full scale
    };

    const Imported sources[] = {
        { "Kick.wav",   SF_FORMAT_WAV | SF_FORMAT_PCM_16,   SF_FORMAT_PCM_16, 16, 0.0f },
        { "OH Hot.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT,   SF_FORMAT_FLOAT,  32, 2.0f },   // AIFF-C "FL32"
        { "Tom.aif",    SF_FORMAT_AIFF | SF_FORMAT_FLOAT,   SF_FORMAT_FLOAT,  32, 1.5f },   // made "fl32" below
        { "Hat.aiff",   SF_FORMAT_AIFF | SF_FORMAT_PCM_32,  SF_FORMAT_PCM_32, 32, 0.0f },
        { "Ride.aif",   SF_FORMAT_AIFF | SF_FORMAT_PCM_24,  SF_FORMAT_PCM_24, 24, 0.0f },
        { "Floor.caf",  SF_FORMAT_CAF | SF_FORMAT_ALAC_20,  SF_FORMAT_PCM_24, 20, 0.0f },
        { "Snare.caf",  SF_FORMAT_CAF | SF_FORMAT_PCM_32,   SF_FORMAT_PCM_32, 32, 0.0f },
        { "Rack.caf",   SF_FORMAT_CAF | SF_FORMAT_FLOAT,    SF_FORMAT_FLOAT,  32, 1.75f },
        { "Room.wav",   SF_FORMAT_WAV | SF_FORMAT_FLOAT,    SF_FORMAT_FLOAT,  32, 4.0f },
    };

    GroupEnvironment environment;
    auto group = environment.makeGroup();

    for (auto& s : sources)
    {
        const auto file = writeSource (rec.getChildFile (s.name), 44100, frames, 1, s.format, true);

        if (s.peak > 0.0f)
        {
            // A float source beyond full scale: libsndfile writes what it is given.
            SF_INFO info {};
            SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_RDWR, &info);
            ASSERT_NE (sf, nullptr);
            const float loud[3] = { s.peak, -s.peak, s.peak * 0.75f };
            sf_seek (sf, 1000, SEEK_SET);
            sf_writef_float (sf, loud, 3);
            sf_close (sf);
        }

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
    EXPECT_TRUE (result.limitedSamples.empty());

    // Only the 20-bit ALAC track changes: CAF holds no 20-bit integers.
    juce::StringArray changed;

    for (auto& change : result.depthChanges)
        changed.add (change.target.getFileName() + " " + ExportJob::describe ({ change.trackBits, change.trackFloat }) + " -> "
                     + ExportJob::describe ({ change.writtenBits, change.writtenFloat }));

    EXPECT_EQ (changed, juce::StringArray ({ "Floor.caf 20-bit integers -> 24-bit integers" }));

    for (auto& s : sources)
    {
        SCOPED_TRACE (s.name);
        fixture::SoundFile source (rec.getChildFile (s.name));
        fixture::SoundFile exported (out.getChildFile (s.name));
        ASSERT_TRUE (source.isOpen() && exported.isOpen());
        EXPECT_EQ (exported.info.channels, 1);
        EXPECT_EQ (exported.info.samplerate, 44100);
        EXPECT_EQ (exported.info.format & SF_FORMAT_TYPEMASK, source.info.format & SF_FORMAT_TYPEMASK);
        EXPECT_EQ (exported.info.format & SF_FORMAT_SUBMASK, s.writtenSubtype);

        // Every sample as the source has it (32-bit integers: as the group file's floats hold them).
        const auto expected = source.readFloats();
        const auto samples = exported.readFloats();
        ASSERT_EQ (samples.size(), (size_t) frames);

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], expected[i]) << "at " << i;

        if (s.peak > 0.0f)
        {
            EXPECT_EQ (*std::max_element (samples.begin(), samples.end()), s.peak);
        }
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
