// Export: naming and format of exported files.
#include <gtest/gtest.h>

#include "Jobs/ExportNaming.h"

namespace
{
    struct NamingCase
    {
        const char* source;
        int sourceChannels;
        int channel;
        bool processed;
        const char* expectedName;
        ExportFormat expectedFormat;
    };

    const NamingCase namingCases[] = {
        { "/rec/Snare Top.wav",      2, 1, true,  "Snare Top_L_Processed.wav",  ExportFormat::wav  },
        { "/rec/Snare Top.wav",      1, 1, true,  "Snare Top_Processed.wav",    ExportFormat::wav  },
        { "/rec/Toms.wav",           2, 2, true,  "Toms_R_Processed.wav",       ExportFormat::wav  },
        { "/rec/kit.wav",            6, 2, false, "kit_R.wav",                  ExportFormat::wav  },
        { "/rec/take.1.aif",         1, 1, true,  "take.1_Processed.aif",       ExportFormat::aiff },
        { "/rec/Kick.aiff",          1, 1, true,  "Kick_Processed.aiff",        ExportFormat::aiff },
        { "/rec/KICK.WAV",           1, 1, true,  "KICK_Processed.WAV",         ExportFormat::wav  },
        { "/rec/Hat.CAF",            1, 1, true,  "Hat_Processed.CAF",          ExportFormat::caf  },
        { "/rec/Room.AIF",           1, 1, false, "Room.AIF",                   ExportFormat::aiff },
        { "/rec/Ride.Wav",           2, 1, false, "Ride_L.Wav",                 ExportFormat::wav  },
        // No extension: the whole name is the base and ".wav" is appended.
        { "/rec/snare",              1, 1, true,  "snare_Processed.wav",        ExportFormat::wav  },
        // A dot in a folder name is not an extension.
        { "/rec/session.2/snare",    1, 1, false, "snare.wav",                  ExportFormat::wav  },
        { "/rec/session.2/snare.caf", 2, 2, true, "snare_R_Processed.caf",      ExportFormat::caf  },
        // Paths written on another system.
        { "C:\\rec\\Floor.wav",      1, 1, true,  "Floor_Processed.wav",        ExportFormat::wav  },
        // Extensions that are never written keep their characters in the base and become WAV.
        { "/rec/Kick.mp3",           1, 1, true,  "Kick.mp3_Processed.wav",     ExportFormat::wav  },
        { "/rec/Kick.wav.tbg",       1, 1, false, "Kick.wav.tbg.wav",           ExportFormat::wav  },
    };
}

TEST (ExportNaming, TargetNamesAndFormatsFollowTheSourceName)
{
    const juce::File folder ("/out");

    for (auto& c : namingCases)
    {
        SCOPED_TRACE (c.source);
        const auto name = ExportNaming::getTargetFileName (c.source, c.sourceChannels, c.channel, c.processed);
        EXPECT_EQ (name, juce::String (c.expectedName));
        EXPECT_EQ (ExportNaming::getFormatForFileName (name), c.expectedFormat);

        const auto target = ExportNaming::getTargetFile (folder, c.source, c.sourceChannels, c.channel, c.processed);
        EXPECT_EQ (target.getParentDirectory(), folder);
        EXPECT_EQ (target.getFileName(), juce::String (c.expectedName));
    }
}

//==============================================================================
// Export jobs on groups with known samples.

#include "Jobs/ExportJobs.h"
#include "GroupFileFixture.h"

#include <unistd.h>

namespace
{
    using fixture::GroupFixture;
    using fixture::SoundFile;
    using fixture::TrackSpec;

    /** A processed track whose seven channels are unrelated noise, so each knob setting gives its own mix. */
    TrackSpec analysedTrack (const juce::String& path, size_t length, int seed)
    {
        TrackSpec spec;
        spec.sourcePath = path;
        spec.processed = true;
        spec.bitsPerSample = 32;
        spec.original = fixture::noise (length, 0.5f, seed);

        for (size_t s = 0; s < spec.stems.size(); ++s)
            spec.stems[s] = fixture::noise (length, 0.1f, seed + 1 + (int) s);

        return spec;
    }

    TrackSpec plainTrack (const juce::String& path, size_t length, int bits, int seed)
    {
        TrackSpec spec;
        spec.sourcePath = path;
        spec.bitsPerSample = bits;
        spec.original = fixture::integerSamples (length, bits, seed);
        return spec;
    }

    struct RecordingContext
    {
        explicit RecordingContext (int checksBeforeCancel = -1) : checksLeft (checksBeforeCancel) {}

        TamberonJobContext get()
        {
            TamberonJobContext c;
            c.shouldExit = [this] { return checksLeft >= 0 && --checksLeft < 0; };
            c.progress = [this] (double p) { progress.add (p); };
            return c;
        }

        int checksLeft;
        juce::Array<double> progress;
    };

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        names.sort (true);
        return names;
    }
}

TEST (ExportJobs, ActiveKnobSetDecidesTheMix)
{
    const auto out = TestSupport::makeTempFolder ("knobs");
    GroupFixture g;
    auto spec = analysedTrack ("/rec/Snare Top.wav", 20000, 10);
    spec.focus = 0.0f;
    spec.fine = 1.0f;
    spec.sourceChannels = 2;
    const int index = g.addTrack (spec);
    ASSERT_TRUE (g.writeTail());

    // Set A: focus 0, fine 1 gives back the original.
    {
        ExportTrackJob job (out, g.group.get(), index);
        EXPECT_FALSE (job.willExportOverwrite());
        job.run (TamberonJobContext::none());
        EXPECT_TRUE (job.getResult().succeeded());

        SoundFile file (out.getChildFile ("Snare Top_L_Processed.wav"));
        ASSERT_TRUE (file.isOpen());
        EXPECT_EQ (file.info.channels, 1);
        EXPECT_EQ (file.info.samplerate, 44100);
        EXPECT_EQ (file.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        const auto samples = file.readFloats();
        ASSERT_EQ (samples.size(), spec.original.size());

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR (samples[i], spec.original[i], 2.0e-6f) << "at " << i;
    }

    // Set B, focus 5 and fine 0: stem 0 alone, whatever the bypass of the set says.
    g.track (index).toggleAB();
    g.track (index).setKnobs (5.0f, 0.0f, true);
    {
        ExportTrackJob job (out, g.group.get(), index);
        EXPECT_TRUE (job.willExportOverwrite());
        testing::internal::CaptureStderr();
        job.run (TamberonJobContext::none());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE (job.getResult().succeeded());

        SoundFile file (out.getChildFile ("Snare Top_L_Processed.wav"));
        const auto samples = file.readFloats();
        ASSERT_EQ (samples.size(), spec.stems[0].size());

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], spec.stems[0][i]) << "at " << i;
    }
}

TEST (ExportJobs, GroupExportWritesEachTrackAtItsOwnRateAndDepth)
{
    const auto out = TestSupport::makeTempFolder ("group");
    GroupFixture g;

    // A processed 24-bit track from the right channel of a stereo file, mixed to stem 0 alone.
    TrackSpec kick;
    kick.sourcePath = "/rec/Kick.wav";
    kick.sourceChannels = 2;
    kick.channel = 2;
    kick.processed = true;
    kick.bitsPerSample = 24;
    kick.original = fixture::integerSamples (30000, 24, 20);
    for (size_t s = 0; s < kick.stems.size(); ++s)
        kick.stems[s] = fixture::integerSamples (30000, 24, 21 + (int) s);
    kick.focus = 5.0f;
    g.addTrack (kick);

    // An unprocessed 16-bit overhead at another rate, with knobs that must not apply.
    auto overhead = plainTrack ("/rec/OH.wav", 25000, 16, 30);
    overhead.sampleRate = 48000.0;
    overhead.focus = 5.0f;
    overhead.fine = 0.0f;
    g.addTrack (overhead);
    ASSERT_TRUE (g.writeTail());

    ExportGroupJob job (out, g.group.get());
    RecordingContext context;
    job.run (context.get());
    ASSERT_TRUE (job.getResult().succeeded());
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "Kick_R_Processed.wav", "OH.wav" }));

    {
        SoundFile file (out.getChildFile ("Kick_R_Processed.wav"));
        ASSERT_TRUE (file.isOpen());
        EXPECT_EQ (file.info.samplerate, 44100);
        EXPECT_EQ (file.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
        const auto samples = file.readIntegers (24);
        ASSERT_EQ (samples.size(), kick.stems[0].size());

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], juce::roundToInt (kick.stems[0][i] * 8388608.0f)) << "at " << i;
    }
    {
        SoundFile file (out.getChildFile ("OH.wav"));
        ASSERT_TRUE (file.isOpen());
        EXPECT_EQ (file.info.samplerate, 48000);
        EXPECT_EQ (file.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        const auto samples = file.readIntegers (16);
        ASSERT_EQ (samples.size(), overhead.original.size());

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], juce::roundToInt (overhead.original[i] * 32768.0f)) << "at " << i;
    }

    // Progress: samples written so far over (current track's length x tracks shown), ending at 1.
    ASSERT_FALSE (context.progress.isEmpty());
    EXPECT_DOUBLE_EQ (context.progress.getFirst(), 30000.0 / (30000.0 * 2.0));
    EXPECT_NEAR (context.progress.getLast(), 1.0, 0.25);
}

TEST (ExportJobs, ChunkSeamIsInvisible)
{
    const auto out = TestSupport::makeTempFolder ("seam");
    GroupFixture g;
    const size_t length = (size_t) ExportJob::chunkSize + 3;   // 2,097,155
    auto spec = plainTrack ("/rec/Floor.wav", length, 16, 40);
    g.addTrack (spec);
    ASSERT_TRUE (g.writeTail());

    ExportGroupJob job (out, g.group.get());
    RecordingContext context;
    job.run (context.get());
    ASSERT_TRUE (job.getResult().succeeded());

    SoundFile file (out.getChildFile ("Floor.wav"));
    ASSERT_TRUE (file.isOpen());
    EXPECT_EQ ((size_t) file.info.frames, length);
    const auto samples = file.readIntegers (16);
    ASSERT_EQ (samples.size(), length);

    for (size_t i = 0; i < length; ++i)
        ASSERT_EQ (samples[i], juce::roundToInt (spec.original[i] * 32768.0f)) << "at " << i;

    ASSERT_EQ (context.progress.size(), 2);
    EXPECT_DOUBLE_EQ (context.progress[0], (double) ExportJob::chunkSize / (double) length);
    EXPECT_DOUBLE_EQ (context.progress[1], 1.0);
}

TEST (ExportJobs, AiffAndCafTargetsAreReadBackByLibsndfile)
{
    const auto out = TestSupport::makeTempFolder ("formats");
    GroupFixture g;

    auto hat = analysedTrack ("/rec/Hat.CAF", 20000, 50);
    hat.bitsPerSample = 24;
    hat.sampleRate = 48000.0;
    g.addTrack (hat);

    auto take = analysedTrack ("/rec/take.1.aif", 18000, 60);
    take.bitsPerSample = 16;
    g.addTrack (take);

    auto empty = plainTrack ("/rec/Room.AIF", 0, 16, 70);
    g.addTrack (empty);
    ASSERT_TRUE (g.writeTail());

    ExportGroupJob job (out, g.group.get());
    job.run (TamberonJobContext::none());
    ASSERT_TRUE (job.getResult().succeeded());

    struct Expected { const char* name; int container; int subtype; int rate; sf_count_t frames; };
    const Expected expected[] = {
        { "Hat_Processed.CAF",    SF_FORMAT_CAF,  SF_FORMAT_PCM_24, 48000, 20000 },
        { "take.1_Processed.aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, 44100, 18000 },
        { "Room.AIF",             SF_FORMAT_AIFF, SF_FORMAT_PCM_16, 44100, 0 },
    };

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        SoundFile file (out.getChildFile (e.name));
        ASSERT_TRUE (file.isOpen());
        EXPECT_EQ (file.info.format & SF_FORMAT_TYPEMASK, e.container);
        EXPECT_EQ (file.info.format & SF_FORMAT_SUBMASK, e.subtype);
        EXPECT_EQ (file.info.samplerate, e.rate);
        EXPECT_EQ (file.info.channels, 1);
        EXPECT_EQ (file.info.frames, e.frames);
    }

    // At focus 0 and fine 0 the CAF holds the sum of the six stems, to 24-bit precision.
    SoundFile file (out.getChildFile ("Hat_Processed.CAF"));
    const auto samples = file.readFloats();

    for (size_t i = 0; i < samples.size(); ++i)
    {
        float sum = 0.0f;
        for (auto& stem : hat.stems)
            sum += stem[i];
        ASSERT_NEAR (samples[i], sum, 1.0e-6f) << "at " << i;
    }
}

TEST (ExportJobs, CancelLeavesNoneOfTheRunsTargetsAndNothingElseTouched)
{
    const auto out = TestSupport::makeTempFolder ("cancel");
    GroupFixture g;
    g.addTrack (analysedTrack ("/rec/Snare.wav", (size_t) ExportJob::chunkSize + 10, 80));
    g.addTrack (plainTrack ("/rec/Tom.wav", 20000, 16, 81));    // marked deleted below
    g.addTrack (plainTrack ("/rec/Room.wav", 20000, 16, 82));   // not reached before the cancel
    g.track (1).setDeleted (true);
    ASSERT_TRUE (g.writeTail());

    ASSERT_TRUE (out.getChildFile ("notes.txt").replaceWithText ("mine"));
    ASSERT_TRUE (out.getChildFile ("Tom.wav").replaceWithText ("a deleted track's name"));

    {
        ExportGroupJob job (out, g.group.get());
        EXPECT_FALSE (job.willExportOverwrite());   // Tom.wav belongs to a deleted track
    }

    ASSERT_TRUE (out.getChildFile ("Room.wav").replaceWithText ("not reached"));
    ExportGroupJob job (out, g.group.get());
    EXPECT_TRUE (job.willExportOverwrite());

    RecordingContext cancelAfterFirstChunk (0);
    job.run (cancelAfterFirstChunk.get());
    EXPECT_TRUE (job.getResult().cancelled);
    EXPECT_TRUE (job.getResult().writtenFiles.isEmpty());
    EXPECT_FALSE (out.getChildFile ("Snare_Processed.wav").exists());   // the cancelled track leaves nothing

    job.removeTargetFiles();
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "notes.txt", "Room.wav", "Tom.wav" }));
    EXPECT_EQ (out.getChildFile ("notes.txt").loadFileAsString(), juce::String ("mine"));
    EXPECT_EQ (out.getChildFile ("Tom.wav").loadFileAsString(), juce::String ("a deleted track's name"));
    EXPECT_EQ (out.getChildFile ("Room.wav").loadFileAsString(), juce::String ("not reached"));
}

TEST (ExportJobs, TargetThatIsTheTracksOwnSourceIsNeverWritten)
{
    const auto recording = TestSupport::makeTempFolder ("source");
    const auto source = recording.getChildFile ("Room.wav");
    const juce::String sourceText ("the user's recording");
    ASSERT_TRUE (source.replaceWithText (sourceText));

    // The export folder reaches the recording's folder through a link: another path, the same file.
    const auto link = recording.getSiblingFile ("source-link");
    link.deleteFile();
    ASSERT_EQ (::symlink (recording.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    GroupFixture g;
    g.addTrack (plainTrack (source.getFullPathName(), 20000, 16, 90));
    g.addTrack (analysedTrack (recording.getChildFile ("Snare.wav").getFullPathName(), 20000, 91));
    ASSERT_TRUE (g.writeTail());

    ExportGroupJob job (link, g.group.get());
    EXPECT_FALSE (job.willExportOverwrite());

    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (job.getResult().skippedTracks, juce::Array<int> ({ 0 }));
    EXPECT_TRUE (job.getResult().failedTracks.isEmpty());
    EXPECT_NE (errors.find ("Room.wav"), std::string::npos);
    EXPECT_TRUE (recording.getChildFile ("Snare_Processed.wav").existsAsFile());

    job.removeTargetFiles();
    EXPECT_EQ (source.loadFileAsString(), sourceText);
    EXPECT_FALSE (recording.getChildFile ("Snare_Processed.wav").exists());
    link.deleteFile();
}

TEST (ExportJobs, OverwriteIsReportedAndTheOldFileReplaced)
{
    const auto out = TestSupport::makeTempFolder ("overwrite");
    const auto target = out.getChildFile ("Ride_Processed.wav");
    ASSERT_TRUE (target.replaceWithText ("old"));

    GroupFixture g;
    const int index = g.addTrack (analysedTrack ("/rec/Ride.wav", 20000, 100));
    ASSERT_TRUE (g.writeTail());

    ExportTrackJob job (out, g.group.get(), index);
    EXPECT_TRUE (job.willExportOverwrite());

    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ (errors, (target.getFullPathName() + " - File already exists - Overwritting.\n").toStdString());
    SoundFile file (target);
    ASSERT_TRUE (file.isOpen());
    EXPECT_EQ (file.info.frames, 20000);
}

TEST (ExportJobs, FailuresLeaveNoIncompleteTargetAndNameTheTrack)
{
    const auto out = TestSupport::makeTempFolder ("failures");

    // A folder where the file should go: never removed, and the run ends there.
    {
        GroupFixture g;
        g.addTrack (plainTrack ("/rec/Blocked.wav", 20000, 16, 120));
        g.addTrack (plainTrack ("/rec/Later.wav", 20000, 16, 121));
        ASSERT_TRUE (g.writeTail());
        ASSERT_TRUE (out.getChildFile ("Blocked.wav").createDirectory());
        ASSERT_TRUE (out.getChildFile ("Blocked.wav").getChildFile ("inside.txt").replaceWithText ("x"));

        ExportGroupJob job (out, g.group.get());
        testing::internal::CaptureStderr();
        job.run (TamberonJobContext::none());
        const auto errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ (job.getResult().failedTracks, juce::Array<int> ({ 0 }));
        EXPECT_NE (errors.find (" - Failed to open file."), std::string::npos);
        EXPECT_TRUE (out.getChildFile ("Blocked.wav").getChildFile ("inside.txt").existsAsFile());
        EXPECT_EQ (namesIn (out), juce::StringArray ({ "Blocked.wav" }));
        job.removeTargetFiles();
        EXPECT_TRUE (out.getChildFile ("Blocked.wav").isDirectory());
        out.getChildFile ("Blocked.wav").deleteRecursively();
    }

    // A track whose block is not in the file (its tail was never rewritten): a read failure.
    {
        GroupFixture g;
        g.addTrack (plainTrack ("/rec/Written.wav", 20000, 16, 130));
        ASSERT_TRUE (g.writeTail());
        auto lateSpec = plainTrack ("/rec/Late.wav", 20000, 16, 131);
        lateSpec.writeBlock = false;
        const int late = g.addTrack (lateSpec);

        ExportTrackJob job (out, g.group.get(), late);
        testing::internal::CaptureStderr();
        job.run (TamberonJobContext::none());
        testing::internal::GetCapturedStderr();

        EXPECT_EQ (job.getResult().failedTracks, juce::Array<int> ({ late }));
        EXPECT_TRUE (namesIn (out).isEmpty());
    }

    // The group file gone from disk: a line on standard error, nothing written.
    {
        GroupFixture g;
        const int index = g.addTrack (analysedTrack ("/rec/Gone.wav", 20000, 140));
        ASSERT_TRUE (g.writeTail());
        juce::File (g.file()).deleteFile();

        ExportTrackJob trackJob (out, g.group.get(), index);
        ExportGroupJob groupJob (out, g.group.get());
        testing::internal::CaptureStderr();
        trackJob.run (TamberonJobContext::none());
        groupJob.run (TamberonJobContext::none());
        const auto errors = testing::internal::GetCapturedStderr();

        EXPECT_TRUE (trackJob.getResult().groupFileMissing);
        EXPECT_TRUE (groupJob.getResult().groupFileMissing);
        EXPECT_EQ (errors, (g.file() + " - Failed to create file.\n" + g.file() + " - Failed to open file.\n").toStdString());
        EXPECT_TRUE (namesIn (out).isEmpty());
    }
}

TEST (ExportJobs, MetadataIsPassedOnWithCountsLimited)
{
    juce::StringPairArray hostile;
    hostile.set ("MetaDataSource", "WAV");
    hostile.set ("NumCuePoints", "2000000000");
    hostile.set ("numsampleloops", "-5");
    hostile.set (juce::WavAudioFormat::bwavDescription, "Snare top");

    const auto safe = ExportJob::sanitiseMetadata (hostile, ExportFormat::wav);
    EXPECT_EQ (safe.getValue ("NumCuePoints", {}), juce::String (hostile.size()));
    EXPECT_EQ (safe.getValue ("NumSampleLoops", {}), juce::String ("0"));
    EXPECT_EQ (safe.getValue (juce::WavAudioFormat::bwavDescription, {}), juce::String ("Snare top"));
    EXPECT_EQ (ExportJob::sanitiseMetadata (hostile, ExportFormat::aiff).size(), 0);   // another format's pairs

    const auto out = TestSupport::makeTempFolder ("metadata");
    GroupFixture g;
    auto spec = analysedTrack ("/rec/Snare.wav", 20000, 150);
    spec.bitsPerSample = 24;
    spec.metadata = hostile;
    const int index = g.addTrack (spec);
    ASSERT_TRUE (g.writeTail());

    ExportTrackJob job (out, g.group.get(), index);
    job.run (TamberonJobContext::none());
    ASSERT_TRUE (job.getResult().succeeded());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (out.getChildFile ("Snare_Processed.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 20000);
    EXPECT_EQ (reader->metadataValues.getValue (juce::WavAudioFormat::bwavDescription, {}), juce::String ("Snare top"));
}

//==============================================================================
// A cancelled or failed export leaves the folder as it was.

#include "FileSizeLimit.h"
#include "ForkedTest.h"
#include "KillInjection.h"
#include "Storage/FileReplacement.h"
#include "Storage/LeftoverRecords.h"
#include "Util/TamberonPaths.h"

#include <map>
#include <sys/stat.h>

namespace
{
    /** Every entry of a folder (hidden ones included) with its bytes and mode; a folder as "<folder>". */
    struct FolderState
    {
        std::map<juce::String, std::pair<juce::MemoryBlock, mode_t>> entries;

        static FolderState of (const juce::File& folder)
        {
            FolderState state;

            for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            {
                struct stat info {};
                ::lstat (f.getFullPathName().toRawUTF8(), &info);
                juce::MemoryBlock bytes;

                if (f.isDirectory())
                    bytes.append ("<folder>", 8);
                else
                    f.loadFileAsData (bytes);

                state.entries[f.getFileName()] = { bytes, info.st_mode & 07777 };
            }

            return state;
        }

        bool operator== (const FolderState& other) const   { return entries == other.entries; }

        juce::String describe() const
        {
            juce::StringArray lines;

            for (auto& [name, entry] : entries)
                lines.add (name + " (" + juce::String ((int) entry.first.getSize()) + " bytes, mode "
                           + juce::String (juce::String::formatted ("%o", (unsigned) entry.second)) + ")");

            return lines.joinIntoString (", ");
        }
    };

    /** A folder with earlier exports (one of them private), another recording under an unprocessed
        track's name and a file of the user's own. */
    void fillWithEarlierFiles (const juce::File& out)
    {
        ASSERT_TRUE (out.getChildFile ("Snare_Processed.wav").replaceWithText ("earlier snare export"));
        ASSERT_EQ (::chmod (out.getChildFile ("Snare_Processed.wav").getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_TRUE (out.getChildFile ("Room.wav").replaceWithText ("another song's room microphone"));
        ASSERT_TRUE (out.getChildFile ("notes.txt").replaceWithText ("mine"));
    }

    /** Snare (analysed, 16 bits, replaces an earlier export), Kick (analysed, 32-bit float, new), Room
        (plain, 16 bits, replaces another recording): each track two chunks long unless told. */
    void addThreeTracks (GroupFixture& g, size_t length = (size_t) ExportJob::chunkSize + 5000)
    {
        auto snare = analysedTrack ("/rec/Snare.wav", length, 200);
        snare.bitsPerSample = 16;
        g.addTrack (snare);
        g.addTrack (analysedTrack ("/rec/Kick.wav", length, 210));
        g.addTrack (plainTrack ("/rec/Room.wav", length, 16, 220));
        ASSERT_TRUE (g.writeTail());
    }
}

TEST (ExportJobs, OverwriteThenCancelAtAnyPointLeavesEveryEarlierFileAsItWas)
{
    GroupFixture g;
    addThreeTracks (g);

    // Cancelled at check n: each track is checked before its writer is made, once it is made, and after
    // each of its two chunks (the last check comes after the last chunk); or after a run that ended,
    // because the window said so: every time the folder is as it was.
    constexpr int checksPerRun = 3 * 4;

    for (int checksBeforeCancel = 0; checksBeforeCancel <= checksPerRun; ++checksBeforeCancel)
    {
        SCOPED_TRACE ("cancelled at check " + juce::String (checksBeforeCancel));
        TestSupport::TempFolder out ("overwrite-cancel");
        fillWithEarlierFiles (out.folder);
        const auto before = FolderState::of (out.folder);

        ExportGroupJob job (out.folder, g.group.get());
        EXPECT_TRUE (job.willExportOverwrite());
        RecordingContext cancel (checksBeforeCancel);
        testing::internal::CaptureStderr();
        job.run (cancel.get());
        testing::internal::GetCapturedStderr();

        if (checksBeforeCancel < checksPerRun)
        {
            EXPECT_TRUE (job.getResult().cancelled);
            EXPECT_TRUE (job.getResult().writtenFiles.isEmpty());
        }
        else
        {
            // The run was complete: the new files are in place until the caller undoes them.
            EXPECT_TRUE (job.getResult().succeeded());
            EXPECT_EQ (job.getResult().writtenFiles.size(), 3);
            EXPECT_EQ (SoundFile (out.file ("Snare_Processed.wav")).info.frames, (sf_count_t) ExportJob::chunkSize + 5000);
            EXPECT_EQ (SoundFile (out.file ("Kick_Processed.wav")).info.frames, (sf_count_t) ExportJob::chunkSize + 5000);
        }

        job.removeTargetFiles();
        const auto after = FolderState::of (out.folder);
        EXPECT_TRUE (after == before) << "before: " << before.describe() << "\nafter: " << after.describe();
        EXPECT_TRUE (job.getResult().notRestoredFiles.isEmpty());
    }
}

TEST (ExportJobs, AFinishedExportIsFinalOnceTheJobGoesAndKeepsTheReplacedFilesMode)
{
    GroupFixture g;
    addThreeTracks (g);
    TestSupport::TempFolder out ("overwrite-final");
    fillWithEarlierFiles (out.folder);

    {
        ExportGroupJob job (out.folder, g.group.get());
        testing::internal::CaptureStderr();
        job.run (TamberonJobContext::none());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE (job.getResult().succeeded());
    }

    // Only the new files: the earlier versions kept aside went with the job.
    EXPECT_EQ (namesIn (out.folder), juce::StringArray ({ "Kick_Processed.wav", "notes.txt", "Room.wav", "Snare_Processed.wav" }));
    EXPECT_EQ (SoundFile (out.file ("Room.wav")).info.frames, (sf_count_t) ExportJob::chunkSize + 5000);
    EXPECT_EQ (out.file ("notes.txt").loadFileAsString(), "mine");

    struct stat info {};
    ASSERT_EQ (::lstat (out.file ("Snare_Processed.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, (mode_t) 0600);

    for (auto& f : out.folder.findChildFiles (juce::File::findFiles, false, ".*"))
        ADD_FAILURE() << "left behind: " << f.getFileName();
}

TEST (ExportJobs, AFailureAtAnyTrackOrAtTheRenamesLeavesTheFolderAsItWas)
{
    GroupFixture g;
    addThreeTracks (g);

    struct Case
    {
        const char* name;
        std::function<void (const juce::File& out)> prepare;
        juce::int64 sizeLimit;
        /** Called with each progress value: may change the folder while the run is at work. */
        std::function<void (const juce::File& out, double progress)> whileRunning;
        int failedTrack;
    };

    const Case cases[] = {
        { "a folder where the last track's file goes",
          [] (const juce::File& out) { out.getChildFile ("Room.wav").deleteFile(); out.getChildFile ("Room.wav").getChildFile ("x").create(); },
          0, nullptr, 2 },
        { "a full disk in the second track (the first file is half its size)", nullptr, (juce::int64) ExportJob::chunkSize * 3, nullptr, 1 },
        { "the last rename refused: a folder took the last file's name while the run was at work", nullptr, 0,
          [] (const juce::File& out, double progress)
          {
              if (progress >= 0.999 && ! out.getChildFile ("Room.wav").isDirectory())
              {
                  out.getChildFile ("Room.wav").deleteFile();
                  out.getChildFile ("Room.wav").getChildFile ("x").create();
              }
          }, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSupport::TempFolder out ("export-failure");
        fillWithEarlierFiles (out.folder);

        if (c.prepare != nullptr)
            c.prepare (out.folder);

        auto before = FolderState::of (out.folder);

        TestSupport::runInForkedChild ([&]
        {
            if (c.sizeLimit > 0)
            {
                ASSERT_TRUE (TestSupport::setFileSizeLimit (c.sizeLimit));
            }

            ExportGroupJob job (out.folder, g.group.get());
            TamberonJobContext context;
            context.progress = [&] (double p) { if (c.whileRunning != nullptr) c.whileRunning (out.folder, p); };
            testing::internal::CaptureStderr();
            job.run (context);
            testing::internal::GetCapturedStderr();

            EXPECT_FALSE (job.getResult().succeeded());
            EXPECT_EQ (job.getResult().failedTracks, juce::Array<int> ({ c.failedTrack }));
            EXPECT_TRUE (job.getResult().writtenFiles.isEmpty());
            EXPECT_TRUE (job.getResult().notRestoredFiles.isEmpty());
            EXPECT_FALSE (job.getResult().failureReason.isEmpty());
        });

        const auto after = FolderState::of (out.folder);

        // The folder that the case made in the middle of the run is the one change that stays.
        if (c.whileRunning != nullptr)
            before.entries["Room.wav"] = after.entries.at ("Room.wav");

        EXPECT_TRUE (after == before) << "before: " << before.describe() << "\nafter: " << after.describe();
        EXPECT_EQ (out.file ("Snare_Processed.wav").loadFileAsString(), "earlier snare export");
        EXPECT_FALSE (out.file ("Kick_Processed.wav").exists());
    }
}

TEST (ExportJobs, AKillAtAnyByteLeavesTheEarlierFilesAndTheNextStartRemovesWhatTheRunLeft)
{
    GroupFixture g;
    addThreeTracks (g);
    const auto scratch = TamberonPaths::getScratchFolder();

    auto exportInto = [&g] (const juce::File& out)
    {
        return [&g, out]
        {
            ExportGroupJob job (out, g.group.get());
            testing::internal::CaptureStderr();
            job.run (TamberonJobContext::none());
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE (job.getResult().succeeded());
        };
    };

    // Where the bytes of each file go.
    TestSupport::TempFolder traced ("export-trace");
    fillWithEarlierFiles (traced.folder);
    const auto trace = KillInjection::run (traced.folder, KillInjection::never, KillInjection::Granularity::byte,
                                           exportInto (traced.folder));
    ASSERT_EQ (trace.exitStatus, 0);
    ASSERT_GT (trace.bytesWritten, 0);
    EXPECT_EQ (trace.count (KillInjection::Event::Kind::rename), 3) << KillInjection::describe (trace.events);

    // In the first file's header, in the middle of its samples, in the second file, one byte short of
    // the last file's end.
    for (auto killAfter : { (juce::int64) 10, trace.bytesWritten / 6, trace.bytesWritten / 2, trace.bytesWritten - 1 })
    {
        SCOPED_TRACE ("killed after " + juce::String (killAfter) + " of " + juce::String (trace.bytesWritten) + " bytes");
        TestSupport::TempFolder out ("export-kill");
        fillWithEarlierFiles (out.folder);
        const auto before = FolderState::of (out.folder);

        const auto outcome = KillInjection::run (out.folder, killAfter, KillInjection::Granularity::page, exportInto (out.folder));
        ASSERT_TRUE (outcome.killed);

        // Every file the user had is as it was; only hidden files of the run are new.
        auto after = FolderState::of (out.folder);
        int leftovers = 0;

        for (auto it = after.entries.begin(); it != after.entries.end();)
        {
            if (FileReplacement::isTemporaryFileName (it->first))
            {
                ++leftovers;
                it = after.entries.erase (it);
            }
            else
            {
                ++it;
            }
        }

        EXPECT_GT (leftovers, 0);
        EXPECT_TRUE (after == before) << "before: " << before.describe() << "\nafter: " << after.describe();

        // The next start.
        EXPECT_EQ (LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::leave), leftovers);
        const auto cleaned = FolderState::of (out.folder);
        EXPECT_TRUE (cleaned == before) << "before: " << before.describe() << "\ncleaned: " << cleaned.describe();
    }
}

namespace
{
    /** Exports g into a folder in children killed right after every sync, cut and rename of the run and
        after the first and last write into each file: a first export, one over earlier exports
        (fillWithEarlierFiles), and one over earlier exports that its caller then undoes. Each file the
        user sees after a kill is its earlier version or its new one, and after the next start the
        folder holds all the earlier files or all the new ones, with nothing hidden left; the start says
        once when it undid a run. renames: the renames of a whole run into place; renamesBack: those of
        the caller's undo. */
    void expectAllOldOrAllNewAfterAKillAtEveryStep (GroupFixture& g, int renames, int renamesBack)
    {
        const auto scratch = TamberonPaths::getScratchFolder();

        // undone: the caller undoes the finished run (a cancel that came as it ended).
        auto exportInto = [&g] (const juce::File& out, bool undone = false)
        {
            return [&g, out, undone]
            {
                ExportGroupJob job (out, g.group.get());
                testing::internal::CaptureStderr();
                job.run (TamberonJobContext::none());
                testing::internal::GetCapturedStderr();
                EXPECT_TRUE (job.getResult().succeeded());

                if (undone)
                {
                    job.removeTargetFiles();
                    EXPECT_TRUE (job.getResult().notRestoredFiles.isEmpty());
                }
            };
        };

        auto withoutHiddenFiles = [] (FolderState state)
        {
            for (auto it = state.entries.begin(); it != state.entries.end();)
                it = FileReplacement::isTemporaryFileName (it->first) ? state.entries.erase (it) : std::next (it);

            return state;
        };

        FolderState newOverEarlier;

        for (int mode : { 0, 1, 2 })
        {
            const bool overEarlier = mode > 0, undone = mode == 2;
            SCOPED_TRACE (mode == 0 ? "a first export" : mode == 1 ? "over earlier exports" : "over earlier exports, then undone");

            auto prepare = [overEarlier] (const juce::File& out)
            {
                if (overEarlier)
                    fillWithEarlierFiles (out);
                else
                    ASSERT_TRUE (out.getChildFile ("notes.txt").replaceWithText ("mine"));
            };

            // The whole run, to the end: what every kill point is, and what the new set is.
            TestSupport::TempFolder traced ("export-steps");
            prepare (traced.folder);
            const auto trace = KillInjection::run (traced.folder, KillInjection::never, KillInjection::Granularity::byte,
                                                   exportInto (traced.folder, undone));
            ASSERT_EQ (trace.exitStatus, 0);
            ASSERT_EQ (trace.count (KillInjection::Event::Kind::rename), undone ? renames + renamesBack : renames)
                << KillInjection::describe (trace.events);

            // Undone: the earlier files renamed back, the new ones removed. The run's new set is still
            // what a kill before the undo leaves.
            const auto newSet = undone ? newOverEarlier : FolderState::of (traced.folder);

            if (mode == 1)
                newOverEarlier = newSet;

            // Every sync, cut and rename, and the first and last write into each file.
            const auto points = trace.stepPoints();

            for (auto point : points)
            {
                SCOPED_TRACE ("killed after event " + juce::String (point) + ": "
                              + KillInjection::describe ({ trace.events[(size_t) point] }));
                TestSupport::TempFolder out ("export-step-kill");
                prepare (out.folder);
                const auto before = FolderState::of (out.folder);

                const auto outcome = KillInjection::runKilledAfterEvent (out.folder, point, exportInto (out.folder, undone));
                ASSERT_TRUE (outcome.killed);

                // Each file the user sees is its earlier version or its new one.
                const auto killed = withoutHiddenFiles (FolderState::of (out.folder));

                for (auto& [name, entry] : killed.entries)
                {
                    const bool old = before.entries.count (name) > 0 && before.entries.at (name) == entry;
                    const bool renewed = newSet.entries.count (name) > 0 && newSet.entries.at (name).first == entry.first;
                    EXPECT_TRUE (old || renewed) << name;
                }

                // The next start: the whole export old or the whole export new, nothing hidden left, and one
                // line when it had to put a set right.
                juce::StringArray notes;
                LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::leave, &notes);
                const auto cleaned = FolderState::of (out.folder);
                const bool allOld = cleaned == before;
                const bool allNew = cleaned.entries.size() == newSet.entries.size()
                                    && std::equal (cleaned.entries.begin(), cleaned.entries.end(), newSet.entries.begin(),
                                                   [] (auto& a, auto& b) { return a.first == b.first && a.second.first == b.second.first; });
                EXPECT_TRUE (allOld || allNew) << "before: " << before.describe() << "\ncleaned: " << cleaned.describe();

                // Between the first rename and the last, the start undoes the run and says so once; a run
                // killed after its last rename is whole, and the start keeps it (saying so when it finds its
                // set still recorded).
                const int firstRename = trace.find ([] (const KillInjection::Event& e) { return e.kind == KillInjection::Event::Kind::rename; });
                const bool partlyRenamed = point >= firstRename && ! allNew;

                if (undone)
                {
                    EXPECT_LE (notes.size(), 1) << notes.joinIntoString ("\n");
                }
                else
                {
                    EXPECT_EQ (allOld, point < firstRename || partlyRenamed);

                    if (partlyRenamed)
                    {
                        EXPECT_EQ (notes.size(), 1);
                        EXPECT_TRUE (notes[0].contains ("has been undone")) << notes[0];
                    }
                    else
                    {
                        EXPECT_LE (notes.size(), allNew ? 1 : 0) << notes.joinIntoString ("\n");
                    }
                }

                EXPECT_EQ (LeftoverRecords::removeLeftovers (scratch, LeftoverRecords::OwnRecords::leave), 0);
            }
        }
    }
}

TEST (ExportJobs, AKillAtAnyWriteSyncOrRenameLeavesTheExportAllOldOrAllNewAfterTheNextStart)
{
    // Short tracks: each file is written in a few pieces, and the steps that matter are the renames.
    // Three files renamed into place; an undo renames the two earlier ones back and removes the new one.
    GroupFixture g;
    addThreeTracks (g, 100000);
    expectAllOldOrAllNewAfterAKillAtEveryStep (g, 3, 2);
}

TEST (ExportJobs, TwoTracksOfOneNameGetFilesOfTheirOwnWhereverTheExportIsKilled)
{
    // Two snare tracks from files of one name in different folders: the first goes to
    // Snare_Processed.wav, the second to Snare_2_Processed.wav. Three renames (the snares' and the
    // kick's); an undo renames the earlier snare export back and removes the two new files.
    GroupFixture g;
    g.addTrack (analysedTrack ("/rec/Top/Snare.wav", 100000, 400));
    g.addTrack (analysedTrack ("/rec/Bottom/Snare.wav", 100000, 410));
    g.addTrack (analysedTrack ("/rec/Kick.wav", 100000, 420));
    ASSERT_TRUE (g.writeTail());
    expectAllOldOrAllNewAfterAKillAtEveryStep (g, 3, 1);

    TestSupport::TempFolder out ("export-shared-name");
    ExportGroupJob job (out.folder, g.group.get());
    testing::internal::CaptureStderr();
    job.run (TamberonJobContext::none());
    const auto errors = testing::internal::GetCapturedStderr();
    const auto& result = job.getResult();
    ASSERT_TRUE (result.succeeded());
    EXPECT_EQ (errors, "");
    EXPECT_EQ (result.writtenFiles.size(), 3);
    EXPECT_EQ (namesIn (out.folder), juce::StringArray ({ "Kick_Processed.wav", "Snare_2_Processed.wav", "Snare_Processed.wav" }));
    ASSERT_EQ (result.renamedTracks.size(), (size_t) 1);
    EXPECT_EQ (result.renamedTracks[0].trackIndex, 1);
    EXPECT_EQ (result.renamedTracks[0].sourcePath, "/rec/Bottom/Snare.wav");
    EXPECT_EQ (result.renamedTracks[0].target, out.folder.getChildFile ("Snare_2_Processed.wav"));

    // Each track's own mix, and the same name when the track is exported alone.
    const auto single = [&] (int track, const char* name)
    {
        TestSupport::TempFolder alone ("export-one-track");
        ExportTrackJob one (alone.folder, g.group.get(), track);
        one.run (TamberonJobContext::none());
        EXPECT_TRUE (one.getResult().succeeded());
        EXPECT_EQ (namesIn (alone.folder), juce::StringArray (name));
        return FolderState::of (alone.folder).entries[name].first;
    };

    const auto entries = FolderState::of (out.folder).entries;
    EXPECT_EQ (entries.at ("Snare_Processed.wav").first, single (0, "Snare_Processed.wav"));
    EXPECT_EQ (entries.at ("Snare_2_Processed.wav").first, single (1, "Snare_2_Processed.wav"));
    EXPECT_NE (entries.at ("Snare_Processed.wav").first, entries.at ("Snare_2_Processed.wav").first);
}

TEST (ExportNaming, TracksExportedTogetherGetNamesNoTwoAlike)
{
    using Names = std::vector<ExportNaming::TrackName>;

    struct Case
    {
        const char* what;
        Names tracks;
        juce::StringArray expected;
    };

    const Case cases[] = {
        { "one name in two folders",
          { { "/take1/Kick.wav", 1, 1, true }, { "/take2/Kick.wav", 1, 1, true } },
          { "Kick_Processed.wav", "Kick_2_Processed.wav" } },
        { "one file twice, unprocessed, three times",
          { { "/rec/Room.aif", 1, 1, false }, { "/rec/Room.aif", 1, 1, false }, { "/rec/Room.aif", 1, 1, false } },
          { "Room.aif", "Room_2.aif", "Room_3.aif" } },
        { "a later track's own name is never taken by a number",
          { { "/a/Kick.wav", 1, 1, false }, { "/b/Kick.wav", 1, 1, false }, { "/c/Kick_2.wav", 1, 1, false } },
          { "Kick.wav", "Kick_3.wav", "Kick_2.wav" } },
        { "channels of one file keep their suffixes; the number follows them",
          { { "/a/OH.wav", 2, 1, false }, { "/a/OH.wav", 2, 2, false }, { "/b/OH.wav", 2, 1, false } },
          { "OH_L.wav", "OH_R.wav", "OH_L_2.wav" } },
        { "processed and unprocessed names differ already",
          { { "/a/Tom.caf", 1, 1, true }, { "/b/Tom.caf", 1, 1, false } },
          { "Tom_Processed.caf", "Tom.caf" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ExportNaming::getDistinctTargetFileNames (c.tracks), c.expected);
    }
}

TEST (ExportJobs, AFileWhoseLastBytesDoNotReachTheDiskFailsItsTrackAndLeavesTheFolderAsItWas)
{
    // A short track's file reaches the disk only when it is finished, its header rewritten; a long
    // track's last buffer goes with the finish too.
    struct Case
    {
        const char* name;
        size_t length;
        /** The limit, from the finished file's size and the last write that reaches its end. */
        std::function<juce::int64 (juce::int64 fileSize, const KillInjection::Event& lastSamples)> limit;
    };

    const Case cases[] = {
        { "a short track, the limit inside its header", 1000, [] (auto, auto&) { return (juce::int64) 20; } },
        { "a short track, the limit at its last byte", 1000, [] (juce::int64 size, auto&) { return size - 1; } },
        { "a long track, the limit inside its last buffer", (size_t) ExportJob::chunkSize + 5000,
          [] (auto, const KillInjection::Event& last) { return last.offset + last.size / 2; } },
        { "a long track, the limit at its last byte", (size_t) ExportJob::chunkSize + 5000,
          [] (juce::int64 size, auto&) { return size - 1; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupFixture g;
        auto spec = analysedTrack ("/rec/Snare.wav", c.length, 300);
        spec.bitsPerSample = 16;
        g.addTrack (spec);
        ASSERT_TRUE (g.writeTail());

        auto exportInto = [&g] (const juce::File& out)
        {
            ExportTrackJob job (out, g.group.get(), 0);
            testing::internal::CaptureStderr();
            job.run (TamberonJobContext::none());
            testing::internal::GetCapturedStderr();
            return job.getResult();
        };

        // Where the file's writes go when nothing stops them.
        TestSupport::TempFolder traced ("export-last-bytes");
        const auto trace = KillInjection::run (traced.folder, KillInjection::never, KillInjection::Granularity::byte,
                                               [&] { EXPECT_TRUE (exportInto (traced.folder).succeeded()); });
        ASSERT_EQ (trace.exitStatus, 0);
        const auto fileSize = traced.file ("Snare_Processed.wav").getSize();
        const int lastSamples = [&]
        {
            for (int i = (int) trace.events.size(); --i >= 0;)
                if (const auto& e = trace.events[(size_t) i];
                    e.kind == KillInjection::Event::Kind::write && e.offset + e.size == fileSize)
                    return i;

            return -1;
        }();
        ASSERT_GE (lastSamples, 0) << KillInjection::describe (trace.events);
        const auto limit = c.limit (fileSize, trace.events[(size_t) lastSamples]);
        ASSERT_GT (limit, 0);
        ASSERT_LT (limit, fileSize);

        TestSupport::TempFolder out ("export-last-bytes");
        ASSERT_TRUE (out.file ("Snare_Processed.wav").replaceWithText ("earlier snare export"));
        ASSERT_TRUE (out.file ("notes.txt").replaceWithText ("mine"));
        const auto before = FolderState::of (out.folder);

        TestSupport::runInForkedChild ([&]
        {
            ASSERT_TRUE (TestSupport::setFileSizeLimit (limit));
            const auto result = exportInto (out.folder);
            TestSupport::clearFileSizeLimit();

            EXPECT_FALSE (result.succeeded());
            EXPECT_EQ (result.failedTracks, juce::Array<int> ({ 0 }));
            EXPECT_TRUE (result.writtenFiles.isEmpty());
            EXPECT_TRUE (result.failureReason.contains ("cannot be written")) << result.failureReason;
        });

        const auto after = FolderState::of (out.folder);
        EXPECT_TRUE (after == before) << "before: " << before.describe() << "\nafter: " << after.describe();
    }
}
