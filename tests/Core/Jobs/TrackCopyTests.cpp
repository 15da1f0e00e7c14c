// The track reader (GroupTBGReader) and the track copy worker (GroupTBGImporter), run headless.
#include "Jobs/GroupTBGImporter.h"
#include "Jobs/GroupTBGReader.h"
#include "ImportTestSupport.h"
#include "Model/TamberonFormatReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace ImportTestSupport;

namespace
{
    // Channel indices 0 to 5 hold stems and index 6 the original, as makeSourceGroup fills them.
    constexpr int numChannels = TbgFormat::processedChannels;

    struct TrackLayout
    {
        // Samples per channel.
        juce::int64 length;
        // Whether stems are written in addition to the original.
        bool processed;
    };

    /** A group whose file holds the given tracks, written through the group's own writer, with the
        samples kept for comparison: channels[track][0..5] the stems, channels[track][6] the original. */
    struct SourceGroup
    {
        std::unique_ptr<Group> group;
        // Kept samples per track and channel; stem entries stay empty for an unprocessed track.
        std::vector<std::vector<std::vector<float>>> channels;
        // A copy of each track's 16384-point overview, taken before the signals are freed.
        std::vector<std::vector<float>> overviews;

        juce::File file() const     { return juce::File (group->getFilename()); }
    };

    SourceGroup makeSourceGroup (GroupEnvironment& environment, const std::vector<TrackLayout>& layouts)
    {
        SourceGroup source;
        source.group = environment.makeGroup();
        auto& g = *source.group;
        // A fixed seed makes the samples the same on every run.
        juce::Random random (1234);

        for (size_t k = 0; k < layouts.size(); ++k)
        {
            const auto n = layouts[k].length;
            // Track 0 is a snare and every later track a kick, so an imported track's drum type
            // shows which track was copied.
            auto track = addTrack (g, "/recordings/Track " + juce::String ((int) k) + ".wav", 1,
                                   k == 0 ? DrumType::snare : DrumType::kick);
            track->header.sampleRate = 44100.0;
            track->header.bitsPerSample = 24;
            track->header.sourceChannels = 1;
            track->header.lengthInSamples = n;
            // One overview point per n / 16384 samples. With integer division, 20000 samples give
            // 1 and 2101473 give 128.
            track->header.samplesPerPoint = (juce::int32) (n / 16384);
            track->metadata.set ("title", "Take " + juce::String ((int) k));

            track->allocateSignalMem (n);
            std::vector<std::vector<float>> values ((size_t) numChannels);

            for (int c = 0; c < numChannels; ++c)
            {
                // An unprocessed track skips the six stems; only the original at index 6 is filled
                // and kept.
                if (c < 6 && ! layouts[k].processed)
                    continue;

                float* dest = c < 6 ? track->stemSignals[c].get() : track->originalSignal.get();

                // nextFloat lies in [0, 1), so samples fall in [−1, 1). This is why 7.0 later
                // works as a value no real sample takes.
                for (juce::int64 i = 0; i < n; ++i)
                    dest[i] = random.nextFloat() * 2.0f - 1.0f;

                // The values are copied out before freeSignalMem releases the buffers.
                values[(size_t) c].assign (dest, dest + n);
            }

            if (layouts[k].processed)
            {
                track->setProcessed (true);
                g.setGroupHasBeenProcessed (true);
            }

            track->allocateWaveformMem();
            track->loadWaveformData();
            track->mixWaveformData();

            const auto path = g.getFilename();

            // Writes in chunks of 2097152 samples. A length of 2101473 takes two calls, of 2097152
            // and 4321 samples; 20000 takes one.
            for (juce::int64 first = 0; first < n; first += 2097152)
                EXPECT_TRUE (g.writeTrack (path, (int) k, (int) k, first, std::min ((juce::int64) 2097152, n - first)));

            EXPECT_TRUE (g.writeTrackWaveform (path, (int) k, (int) k));
            track->setLoaded (true);
            // Freeing the signals means any later comparison must read the samples back from the
            // file.
            track->freeSignalMem();

            source.channels.push_back (std::move (values));
            // Copies exactly 16384 overview values.
            source.overviews.emplace_back (track->getWaveformData(), track->getWaveformData() + 16384);
        }

        // The header is written once every track's data and waveform are in the file.
        EXPECT_TRUE (g.writeHeader (g.getFilename()));
        return source;
    }

    // Compares bit for bit, so even −0.0 against 0.0 counts as different. A null pointer never
    // matches.
    bool sameSamples (const float* a, const std::vector<float>& b)
    {
        return a != nullptr && std::memcmp (a, b.data(), b.size() * sizeof (float)) == 0;
    }
}

TEST (TrackCopy, CopiedTrackKeepsEveryChannelBitIdentical)
{
    // Longer than one 2097152-sample chunk, so chunk boundaries are crossed on both sides.
    const juce::int64 length = 2097152 + 4321;

    // Runs once with the long track processed, giving seven channels, and once unprocessed, giving
    // only the original.
    for (bool processed : { true, false })
    {
        SCOPED_TRACE (processed ? "processed" : "unprocessed");
        GroupEnvironment environment;
        // Track 0 is short and unprocessed; only track 1, the long one, is imported.
        auto source = makeSourceGroup (environment, { { 20000, false }, { length, processed } });
        const auto sourceBytes = contentsOf (source.file());

        auto target = environment.makeGroup();
        // Clearing the changed flag lets the later check show that the import itself set it.
        target->setGroupHasChanged (false);

        std::vector<double> progress;
        TamberonJobContext context;
        context.progress = [&progress] (double p) { progress.push_back (p); };

        GroupTBGImporter importer (source.group.get(), target.get(), 1);
        importer.run (context);
        ASSERT_TRUE (importer.wasSuccessful());

        // The source is untouched and its buffers are released.
        EXPECT_TRUE (contentsOf (source.file()) == sourceBytes);
        auto original = source.group->getTrackAtIndex (1);
        EXPECT_EQ (original->originalSignal.get(), nullptr);

        for (const auto& stem : original->stemSignals)
            EXPECT_EQ (stem.get(), nullptr);

        ASSERT_EQ (target->getNumberOfTracks(), 1);
        auto copy = target->getTrackAtIndex (0);
        EXPECT_TRUE (copy->isLoaded());
        EXPECT_EQ (copy->isProcessed(), processed);
        EXPECT_EQ (target->isGroupProcessed(), processed);
        EXPECT_TRUE (target->hasGroupChanged());
        EXPECT_EQ (copy->getDrumType(), DrumType::kick);
        EXPECT_EQ (copy->getFilename(), "/recordings/Track 1.wav");
        // The copy is marked loaded but holds no samples in memory; they are read back from the
        // target file below.
        EXPECT_EQ (copy->originalSignal.get(), nullptr);
        ASSERT_NE (copy->getWaveformData(), nullptr);
        EXPECT_TRUE (sameSamples (copy->getWaveformData(), source.overviews[1]));

        ASSERT_FALSE (progress.empty());
        // Progress only rises and ends at exactly 1.0.
        EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ (progress.back(), 1.0);

        // The target's file lists the copy, marked as the source marked it.
        const juce::File targetFile (target->getFilename());
        {
            TamberonFormatReader reader (targetFile.createInputStream().release(), "TBG");
            ASSERT_TRUE (reader.isHeaderOK());
            ASSERT_EQ (reader.getNumRecords(), 1);
            EXPECT_EQ (reader.isProcessed(), processed);
            // Both the file-level flag and the record's flag follow the source track's processed
            // state.
            EXPECT_EQ (reader.getRecord (0).processed != 0, processed);
            EXPECT_EQ (reader.getRecord (0).lengthInSamples, length);
            EXPECT_EQ (reader.getMetadata (0).getValue ("title", {}), "Take 1");
        }

        // Every channel reads back bit for bit.
        copy->allocateSignalMem (length);
        // Slot 0 is the copy's record in the target's file.
        ASSERT_TRUE (GroupTBGReader (copy, 0).readAudioFileFromTBG (targetFile.getFullPathName()));
        EXPECT_TRUE (sameSamples (copy->originalSignal.get(), source.channels[1][6]));

        if (processed)
        {
            for (int c = 0; c < numChannels; ++c)
                EXPECT_TRUE (sameSamples (copy->stemSignals[c].get(), source.channels[1][(size_t) c])) << "channel " << c;
        }

        copy->freeSignalMem();
    }
}

// Track 0 is processed with 30000 samples; track 1 is unprocessed with 25000.
TEST (TrackCopy, ReaderFillsWhatTheRecordHoldsAndRefusesBadPositions)
{
    GroupEnvironment environment;
    auto source = makeSourceGroup (environment, { { 30000, true }, { 25000, false } });
    const auto path = source.file().getFullPathName();
    // No generated sample can equal 7.0, so any sentinel left in a buffer is a sample the reader
    // did not write.
    const float sentinel = 7.0f;

    auto fillWithSentinel = [sentinel] (Track& t, juce::int64 n)
    {
        t.allocateSignalMem (n);
        std::fill (t.originalSignal.get(), t.originalSignal.get() + n, sentinel);

        for (auto& stem : t.stemSignals)
            std::fill (stem.get(), stem.get() + n, sentinel);
    };

    auto untouched = [sentinel] (const float* p, juce::int64 n)
    {
        return std::all_of (p, p + n, [sentinel] (float v) { return v == sentinel; });
    };

    struct Case
    {
        const char* name;
        int slot;
        juce::String path;
        bool ok;
    };

    // With two records, slots −1 and 2 are out of range; a quoted path must be accepted; a missing
    // file must be refused.
    const Case cases[] = {
        { "processed record", 0, path, true },
        { "unprocessed record", 1, path, true },
        { "quoted path", 1, "\"" + path + "\"", true },
        { "record before the first", -1, path, false },
        { "record after the last", 2, path, false },
        { "missing file", 0, path + ".gone", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Slot 1 uses track 1; every other slot, including the bad ones, uses track 0 and its
        // length.
        const int trackIndex = c.slot == 1 ? 1 : 0;
        auto track = source.group->getTrackAtIndex (trackIndex);
        const auto n = track->getLengthInSamples();
        fillWithSentinel (*track, n);

        EXPECT_EQ (GroupTBGReader (track, c.slot).readAudioFileFromTBG (c.path), c.ok);

        if (! c.ok)
        {
            // A refused read writes nothing into the original or the first stem.
            EXPECT_TRUE (untouched (track->originalSignal.get(), n));
            EXPECT_TRUE (untouched (track->stemSignals[0].get(), n));
        }
        else if (track->isProcessed())
        {
            EXPECT_TRUE (sameSamples (track->originalSignal.get(), source.channels[0][6]));

            for (int s = 0; s < numChannels; ++s)
                EXPECT_TRUE (sameSamples (track->stemSignals[s].get(), source.channels[0][(size_t) s])) << "stem " << s;
        }
        else
        {
            EXPECT_TRUE (sameSamples (track->originalSignal.get(), source.channels[1][6]));
            // A record without stems fills only the original, so stem 0 keeps its sentinel.
            EXPECT_TRUE (untouched (track->stemSignals[0].get(), n)) << "an unprocessed record fills the original only";
        }

        track->freeSignalMem();
    }
}

TEST (TrackCopy, ReaderNeverWritesPastWhatTheBuffersHold)
{
    GroupEnvironment environment;
    auto source = makeSourceGroup (environment, { { 40000, false } });
    auto track = source.group->getTrackAtIndex (0);

    struct Case
    {
        const char* name;
        // Set as the header's length before the read.
        juce::int64 trackLength;        // the track's length in memory
        // A value of −1 passes that on, so the reader uses the track's own length.
        juce::int64 allocatedLength;    // passed to the reader (-1: the track's length)
        juce::int64 held;               // what the buffers really hold
    };

    // In the first case the track's 20000 samples limit the read of a 40000-sample record; in the
    // second, a 15000-sample buffer limits it.
    const Case cases[] = {
        { "track shorter than its record", 20000, -1, 20000 },
        { "buffers shorter than the track", 40000, 15000, 15000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        track->header.lengthInSamples = c.trackLength;

        const juce::int64 guard = 5000;
        // The buffer holds what the reader may fill plus 5000 zeroed guard samples, and the guard
        // is then set to 7.0.
        track->originalSignal.allocate ((size_t) (c.held + guard), true);
        std::fill (track->originalSignal.get() + c.held, track->originalSignal.get() + c.held + guard, 7.0f);

        ASSERT_TRUE (GroupTBGReader (track, 0).readAudioFileFromTBG (source.file().getFullPathName(), c.allocatedLength));

        // The first held samples match the file, and every guard sample after them still reads
        // 7.0.
        EXPECT_EQ (std::memcmp (track->originalSignal.get(), source.channels[0][6].data(), (size_t) c.held * sizeof (float)), 0);
        EXPECT_TRUE (std::all_of (track->originalSignal.get() + c.held, track->originalSignal.get() + c.held + guard,
                                  [] (float v) { return v == 7.0f; }));
        track->freeSignalMem();
    }
}

TEST (TrackCopy, FailedCopiesAddNothingAndReleaseTheSourceBuffers)
{
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // test process.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit originalLimit {};
    // The original limit is saved so each case can put it back.
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &originalLimit), 0);

    struct Case
    {
        const char* name;
        int trackIndex;
        std::function<void (SourceGroup&, Group& target)> breakIt;
    };

    const Case cases[] = {
        { "no such track", 5, [] (SourceGroup&, Group&) {} },
        { "source file deleted", 0, [] (SourceGroup& s, Group&) { s.file().deleteFile(); } },
        { "source file shorter than its record claims", 0, [] (SourceGroup& s, Group&)
          {
              // Double the stored length of record 0 (offset 48 of the record); the checksum only
              // covers each record's last 8 bytes, so the tail still parses.
              juce::MemoryBlock bytes;
              s.file().loadFileAsData (bytes);
              // The test places the record at the file's size minus 24 minus 144 per track. With
              // one track, that is the size minus 168.
              const auto recordStart = (juce::int64) bytes.getSize() - 24 - 144 * s.group->getNumberOfTracks();
              auto* length = reinterpret_cast<char*> (bytes.getData()) + recordStart + 48;
              // The length is read and written back little-endian, the byte order the file uses
              // whatever the host's.
              const auto doubled = (juce::int64) juce::ByteOrder::littleEndianInt64 (length) * 2;
              const auto stored = juce::ByteOrder::swapIfBigEndian ((juce::uint64) doubled);
              std::memcpy (length, &stored, 8);
              s.file().replaceWithData (bytes.getData(), bytes.getSize());
              // The in-memory header is updated too, so the source group also expects the doubled
              // length.
              s.group->getTrackAtIndex (0)->header.lengthInSamples = doubled;
          } },
        { "target disk full", 0, [&originalLimit] (SourceGroup&, Group& target)
          {
              rlimit limited = originalLimit;
              // The limit lets the target file grow by only 1000 bytes, far less than a
              // 50000-sample track needs.
              limited.rlim_cur = (rlim_t) juce::File (target.getFilename()).getSize() + 1000;
              setrlimit (RLIMIT_FSIZE, &limited);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupEnvironment environment;
        auto source = makeSourceGroup (environment, { { 50000, true } });

        // The target already holds one loaded track.
        auto target = environment.makeGroup();
        // The target first receives one imported 20000-sample track, so a failed import must leave
        // an existing track list, not an empty one.
        auto other = makeSourceGroup (environment, { { 20000, false } });
        GroupTBGImporter first (other.group.get(), target.get(), 0);
        first.run (TamberonJobContext::none());
        ASSERT_TRUE (first.wasSuccessful());
        // Clearing the changed flag makes any later change visible.
        target->setGroupHasChanged (false);

        const juce::File targetFile (target->getFilename());
        const auto targetBytes = contentsOf (targetFile);

        c.breakIt (source, *target);
        GroupTBGImporter importer (source.group.get(), target.get(), c.trackIndex);
        importer.run (TamberonJobContext::none());
        // The limit is restored before the checks, so that gtest and later cases can write files
        // again.
        setrlimit (RLIMIT_FSIZE, &originalLimit);

        EXPECT_FALSE (importer.wasSuccessful());
        // Each failure leaves the target with its one track, unprocessed, unchanged and with its
        // file bytes as they were.
        EXPECT_EQ (target->getNumberOfTracks(), 1);
        EXPECT_FALSE (target->isGroupProcessed());
        EXPECT_FALSE (target->hasGroupChanged());
        EXPECT_TRUE (contentsOf (targetFile) == targetBytes);

        auto src = source.group->getTrackAtIndex (0);
        // Even a failed copy frees the source track's buffers.
        EXPECT_EQ (src->originalSignal.get(), nullptr);

        for (const auto& stem : src->stemSignals)
            EXPECT_EQ (stem.get(), nullptr);
    }
}

TEST (TrackCopy, AFileCutShortWhileOpenIsARefusedReadNotATrackOfSilence)
{
    for (bool processed : { false, true })
    {
        SCOPED_TRACE (processed ? "processed" : "unprocessed");
        GroupEnvironment environment;
        auto source = makeSourceGroup (environment, { { 40000, processed } });
        auto track = source.group->getTrackAtIndex (0);
        const auto file = source.file();

        // The file is opened and its tail read; then another program cuts it in the middle of the block.
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        ASSERT_TRUE (reader.isHeaderOK());
        const auto& record = reader.getRecord (0);
        const auto frameBytes = (juce::int64) (processed ? numChannels : 1) * (juce::int64) sizeof (float);
        // The cut falls at the middle sample of the block. Unprocessed, 40000 one-channel samples
        // of 4 bytes put it 80000 bytes past dataOffset, at sample 20000; processed frames are
        // wider, but the cut still lands at sample 20000.
        const auto cut = record.dataOffset + record.lengthInSamples * frameBytes / 2;

        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (out.setPosition (cut));
            // A FileOutputStream positioned at cut and truncated there shortens the file in place.
            ASSERT_TRUE (out.truncate().wasOk());
        }

        ASSERT_EQ (file.getSize(), cut);

        // The reader itself refuses the read that meets the file's end, after the samples before it.
        std::vector<float> channels[numChannels];
        float* pointers[numChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            channels[c].assign (40000, 7.0f);
            pointers[c] = channels[c].data();
        }

        reader.selectTrack (0);
        // The read must fail because it meets the file's end.
        EXPECT_FALSE (reader.readSamples (pointers, numChannels, 0, 0, 40000));
        // The 20000 samples before the cut were delivered exactly before the read failed.
        EXPECT_TRUE (std::equal (channels[6].begin(), channels[6].begin() + 20000, source.channels[0][6].begin()));

        // And so does the track reader, which checks the file's length first.
        track->allocateSignalMem (40000);
        // The same cut file makes readBlock refuse the whole 40000-sample read.
        EXPECT_FALSE (GroupTBGReader::readBlock (reader, file, 0, *track, 40000));
        track->freeSignalMem();
    }
}
