// Opening source audio files through the bounded path: a well-formed file reads exactly as the
// framework's own reader reads it, metadata that claims more than the file holds costs a moment and a
// small budget, and metadata beyond what a group file keeps is cut whole items at a time with a note.
#include "Formats/TamberonAudioFormats.h"
#include "Formats/TamberonSourceFile.h"
#include "Jobs/GroupTBGWriter.h"
#include "Model/TamberonFormatReader.h"

#include <gtest/gtest.h>

#include "CraftedAudio.h"
#include "ForkedTest.h"
#include "ImportTestSupport.h"

#include <sys/resource.h>

#include <functional>
#include <memory>

using namespace ImportTestSupport;

namespace
{
    std::unique_ptr<juce::AudioFormatReader> frameworkReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        TamberonAudioFormats::registerFormats (formats);
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file.createInputStream()));
    }

    std::vector<float> channelOf (juce::AudioFormatReader& reader, int channel)
    {
        juce::AudioBuffer<float> buffer ((int) reader.numChannels, (int) reader.lengthInSamples);
        EXPECT_TRUE (reader.read (&buffer, 0, (int) reader.lengthInSamples, 0, true, true));
        const auto* p = buffer.getReadPointer (channel);
        return std::vector<float> (p, p + reader.lengthInSamples);
    }

    /** Writes a file with the framework's own writer: two channels of a ramp, the given metadata. */
    juce::File writeWithMetadata (const juce::File& file, juce::AudioFormat& format, const juce::StringPairArray& metadata,
                                  int bits)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 2, bits, metadata, 0));
        EXPECT_NE (writer, nullptr);

        if (writer == nullptr)
            return file;

        stream.release();
        juce::AudioBuffer<float> buffer (2, 20000);

        for (int i = 0; i < 20000; ++i)
        {
            buffer.setSample (0, i, rampValue (0, i));
            buffer.setSample (1, i, rampValue (1, i));
        }

        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, 20000));
        return file;
    }

    /** Runs body in a forked child whose address space may grow by at most extraBytes and whose CPU
        time is limited to cpuSeconds: a header read that allocates or loops by what a file claims
        ends the child, which fails the test. */
    void withinBudget (rlim_t extraBytes, rlim_t cpuSeconds, const std::function<void()>& body)
    {
        TestSupport::runInForkedChild ([&]
        {
            rlimit memory {}, cpu {};
            ASSERT_EQ (getrlimit (RLIMIT_AS, &memory), 0);
            ASSERT_EQ (getrlimit (RLIMIT_CPU, &cpu), 0);

            long pages = 0;
            {
                juce::FileInputStream statm (juce::File ("/proc/self/statm"));
                pages = statm.readNextLine().getLargeIntValue();
            }

            memory.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + extraBytes;
            cpu.rlim_cur = cpuSeconds;
            ASSERT_EQ (setrlimit (RLIMIT_AS, &memory), 0);
            ASSERT_EQ (setrlimit (RLIMIT_CPU, &cpu), 0);
            body();
        });
    }
}

TEST (SourceFile, AWellFormedFileReadsAsTheFrameworksOwnReaderReadsIt)
{
    TempFolder temp;

    juce::StringPairArray wavMetadata;
    wavMetadata.set (juce::WavAudioFormat::bwavDescription, "Kick In, take 3");
    wavMetadata.set (juce::WavAudioFormat::bwavOriginator, "Desk");
    wavMetadata.set (juce::WavAudioFormat::bwavTimeReference, "123456789");
    wavMetadata.set (juce::WavAudioFormat::bwavCodingHistory, "A=PCM,F=48000,W=24,M=stereo");
    wavMetadata.set (juce::WavAudioFormat::riffInfoArtist, "The Band");
    wavMetadata.set (juce::WavAudioFormat::riffInfoTitle, "Song");
    wavMetadata.set ("NumSampleLoops", "2");
    wavMetadata.set ("MidiUnityNote", "60");

    for (int i = 0; i < 2; ++i)
    {
        wavMetadata.set ("Loop" + juce::String (i) + "Start", juce::String (1000 * (i + 1)));
        wavMetadata.set ("Loop" + juce::String (i) + "End", juce::String (2000 * (i + 1)));
    }

    wavMetadata.set ("NumCuePoints", "3");
    wavMetadata.set ("NumCueLabels", "2");

    for (int i = 0; i < 3; ++i)
    {
        wavMetadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        wavMetadata.set ("Cue" + juce::String (i) + "Offset", juce::String (500 * i));
    }

    for (int i = 0; i < 2; ++i)
    {
        wavMetadata.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
        wavMetadata.set ("CueLabel" + juce::String (i) + "Text", "Verse " + juce::String (i + 1));
    }

    wavMetadata.set (juce::WavAudioFormat::acidBeats, "8");
    wavMetadata.set (juce::WavAudioFormat::acidTempo, "120");
    wavMetadata.set (juce::WavAudioFormat::aswgProject, "Drums");

    juce::StringPairArray aiffMetadata;
    aiffMetadata.set ("NumCuePoints", "2");
    aiffMetadata.set ("NumCueLabels", "2");
    aiffMetadata.set ("NumCueNotes", "1");
    aiffMetadata.set ("CueNote0Text", "a note");
    aiffMetadata.set ("CueNote0TimeStamp", "77");

    for (int i = 0; i < 2; ++i)
    {
        aiffMetadata.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        aiffMetadata.set ("Cue" + juce::String (i) + "Offset", juce::String (300 * i));
        aiffMetadata.set ("CueLabel" + juce::String (i) + "Text", i == 0 ? "A" : "Bridge");
    }

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case
    {
        const char* name;
        juce::File file;
    };

    const Case cases[] = {
        { "WAV, 24 bits, with every metadata chunk", writeWithMetadata (temp.file ("rich.wav"), wav, wavMetadata, 24) },
        { "WAV, 16 bits, no metadata", writeWithMetadata (temp.file ("plain.wav"), wav, {}, 16) },
        { "AIFF with markers and a comment", writeWithMetadata (temp.file ("rich.aif"), aiff, aiffMetadata, 16) },
        { "RF64 float", writeSource (temp.file ("big.wav"), 96000, 30000, 2, SF_FORMAT_RF64 | SF_FORMAT_FLOAT, true) },
        { "WAVE_FORMAT_EXTENSIBLE", writeSource (temp.file ("ext.wav"), 44100, 30000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, true) },
        { "AIFF-C float", writeSource (temp.file ("float.aifc"), 88200, 30000, 2, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto expected = frameworkReader (c.file);
        ASSERT_NE (expected, nullptr);

        auto opened = TamberonSourceFile::open (c.file);
        ASSERT_EQ (opened.status, TamberonSourceFile::Status::ok) << opened.problem;
        auto& reader = *opened.reader;

        EXPECT_EQ (reader.getFormatName(), expected->getFormatName());
        EXPECT_EQ (reader.sampleRate, expected->sampleRate);
        EXPECT_EQ (reader.numChannels, expected->numChannels);
        EXPECT_EQ (reader.bitsPerSample, expected->bitsPerSample);
        EXPECT_EQ (reader.usesFloatingPointData, expected->usesFloatingPointData);
        EXPECT_EQ (reader.lengthInSamples, expected->lengthInSamples);
        EXPECT_TRUE (opened.metadataNote.isEmpty());

        // The same pairs, whatever their order.
        EXPECT_EQ (reader.metadataValues.size(), expected->metadataValues.size());
        for (auto& key : expected->metadataValues.getAllKeys())
            EXPECT_EQ (reader.metadataValues.getValue (key, "(missing)"), expected->metadataValues[key]) << key;

        for (int channel = 0; channel < (int) expected->numChannels; ++channel)
            EXPECT_TRUE (channelOf (reader, channel) == channelOf (*expected, channel)) << "channel " << channel;
    }
}

TEST (SourceFile, MetadataThatClaimsMoreThanTheFileHoldsCostsAMomentAndASmallBudget)
{
    TempFolder temp;

    struct Case
    {
        const char* name;
        const char* id;
        bool aiff;
        std::function<CraftedAudio::Bytes()> content;
        const char* countKey;
        juce::String count;   // what the metadata says once read
    };

    // Each chunk is the file's last, declares a size of 1, 16 or 64 MB and a count of loops, cue points
    // or markers far beyond what follows; a few items are really there.
    const std::vector<Case> kinds {
        { "smpl", "smpl", false, [] { return CraftedAudio::wavSampleLoops (0x7fffffff, 3); }, "NumSampleLoops", "3" },
        { "cue", "cue ", false, [] { return CraftedAudio::wavCuePoints (0x7fffffff, 3); }, "NumCuePoints", "3" },
        { "MARK", "MARK", true, [] { return CraftedAudio::aiffMarkers (65535, 3); }, "NumCuePoints", "3" },
    };

    for (auto& kind : kinds)
    {
        for (juce::uint32 megabytes : { 1u, 16u, 64u })
        {
            SCOPED_TRACE (juce::String (kind.name) + " claiming " + juce::String (megabytes) + " MB");
            const auto file = CraftedAudio::withChunk (
                CraftedAudio::plainFile (temp.file (juce::String (kind.name).trim() + juce::String (megabytes) + (kind.aiff ? ".aif" : ".wav")),
                                         44100, 20000, 1, kind.aiff),
                kind.id, megabytes << 20, kind.content(), kind.aiff);
            ASSERT_TRUE (file.existsAsFile());
            ASSERT_LT (file.getSize(), 50000);

            // The header read when the file is staged, and the import job, within 100 MB and 3 s of CPU.
            withinBudget (100u << 20, 3, [&]
            {
                TamberonMessageBox::clearMessages();
                Track staged (file.getFullPathName(), 1, true);
                EXPECT_EQ (staged.getSourceChannels(), 1);
                EXPECT_EQ (staged.getLengthInSamples(), 20000);
                EXPECT_EQ (staged.metadata.getValue (kind.countKey, {}), kind.count);

                GroupEnvironment environment;
                auto group = environment.makeGroup();
                auto track = addTrack (*group, file.getFullPathName());
                GroupTBGWriter writer (group.get(), track, true);
                writer.run (TamberonJobContext::none());
                EXPECT_TRUE (track->isLoaded());
                EXPECT_EQ (track->metadata.getValue (kind.countKey, {}), kind.count);
                EXPECT_TRUE (writer.getNote().isEmpty()) << writer.getNote();
            });
        }
    }
}

TEST (SourceFile, MoreCuePointsThanAGroupFileHoldsAreCutWithANote)
{
    TempFolder temp;

    // 10923 cue points are 65538 pairs with their count, more than a group file keeps for a track.
    const auto file = CraftedAudio::withChunk (CraftedAudio::plainFile (temp.file ("Markers.wav"), 44100, 20000, 1),
                                               "cue ", 4 + 10923 * 24, CraftedAudio::wavCuePoints (10923, 10923), false);
    const int kept = TamberonSourceFile::maxCountedMetadataPairs / 6;

    auto opened = TamberonSourceFile::open (file);
    ASSERT_EQ (opened.status, TamberonSourceFile::Status::ok) << opened.problem;
    EXPECT_EQ (opened.reader->metadataValues.getValue ("NumCuePoints", {}), juce::String (kept));
    EXPECT_TRUE (opened.reader->metadataValues.containsKey ("Cue" + juce::String (kept - 1) + "Offset"));
    EXPECT_FALSE (opened.reader->metadataValues.containsKey ("Cue" + juce::String (kept) + "Offset"));
    EXPECT_LE (opened.reader->metadataValues.size(), TbgFormat::maxMetadataPairs);
    EXPECT_EQ (opened.metadataNote, "metadata cut: " + juce::String (kept) + " of 10923 cue points kept, as many as a group file holds for a track");

    // Imported, the track's record reads back with its cut metadata.
    GroupEnvironment environment;
    auto group = environment.makeGroup();
    auto track = addTrack (*group, file.getFullPathName());
    GroupTBGWriter writer (group.get(), track, true);
    writer.run (TamberonJobContext::none());
    ASSERT_TRUE (track->isLoaded()) << writer.getWriteFailure();
    EXPECT_EQ (writer.getNote(), file.getFullPathName() + ": " + opened.metadataNote);

    TamberonFormatReader reader (juce::File (group->getFilename()).createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();
    EXPECT_EQ (reader.getMetadata (0).getValue ("NumCuePoints", {}), juce::String (kept));
}
