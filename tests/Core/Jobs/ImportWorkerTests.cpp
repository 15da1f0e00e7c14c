// The import worker (GroupTBGWriter) run headless: checks in order, warnings, the loaded flag, the
// group file it leaves behind, cancellation, and the failures it must survive.
#include "Formats/TamberonAudioFormats.h"
#include "Jobs/GroupTBGReader.h"
#include "Jobs/GroupTBGWriter.h"
#include "ForkedTest.h"
#include "Unprivileged.h"
#include "CraftedAudio.h"
#include "ImportTestSupport.h"
#include "Model/TamberonFormatReader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ImportTestSupport;

namespace
{
    using Kind = TamberonMessageBox::MessageType;

    bool runImport (Group& group, juce::WeakReference<Track> track,
                    const TamberonJobContext& context = TamberonJobContext::none(), juce::String* writeFailure = nullptr)
    {
        GroupTBGWriter writer (&group, track, true);
        writer.run (context);

        if (writeFailure != nullptr)
            *writeFailure = writer.getWriteFailure();

        return track != nullptr && track->isLoaded();
    }

    /** Reads the original of record slot back from the group file. */
    std::vector<float> readBack (Group& group, int slot)
    {
        auto track = group.getTrackAtIndex (slot);
        std::vector<float> result;

        if (track == nullptr)
            return result;

        track->allocateSignalMem (track->getLengthInSamples());

        if (GroupTBGReader (track, slot).readAudioFileFromTBG (group.getFilename()))
            result.assign (track->originalSignal.get(), track->originalSignal.get() + track->getLengthInSamples());

        track->freeSignalMem();
        return result;
    }

    struct Expected
    {
        Kind kind;
        juce::String suffix;    // the registered text is the source path followed by this
    };

    struct ImportCase
    {
        const char* name;
        std::function<juce::File (const TempFolder&)> makeSource;
        int channel;
        bool groupAlreadyAt44100;
        bool loaded;
        std::vector<Expected> warnings;
    };

    juce::File wavAt (const TempFolder& temp, int rate, juce::int64 frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
    {
        return writeSource (temp.file ("source-" + juce::String (rate) + "-" + juce::String (frames) + ".wav"),
                            rate, frames, 1, format);
    }
}

TEST (ImportWorker, FailureConditionsGiveTheirWarningAndLoadedFlag)
{
    const int eightBit = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;

    const std::vector<ImportCase> cases = {
        { "missing file", [] (const TempFolder& t) { return t.file ("missing.wav"); },
          1, false, false, { { Kind::missingFile, "" } } },
        { "folder", [] (const TempFolder& t) { auto f = t.file ("Drums.wav"); f.createDirectory(); return f; },
          1, false, false, {} },
        { "text file named .wav", [] (const TempFolder& t) { auto f = t.file ("notes.wav"); f.replaceWithText ("not audio\n"); return f; },
          1, false, false, { { Kind::corruptedFile, " (not audio in a format the program reads)" } } },
        { "22050 Hz", [] (const TempFolder& t) { return wavAt (t, 22050, 40 * 22050); },
          1, false, false, { { Kind::unsupportedSampleRate, " (22.05 kHz; the program takes 44.1, 48, 88.2, 96 or 192 kHz)" } } },
        { "22050 Hz in a group at 44.1 kHz", [] (const TempFolder& t) { return wavAt (t, 22050, 40 * 22050); },
          1, true, false, { { Kind::unsupportedSampleRate, " (22.05 kHz; the program takes 44.1, 48, 88.2, 96 or 192 kHz)" } } },
        { "a second rate", [] (const TempFolder& t) { return wavAt (t, 48000, 40 * 48000); },
          1, true, false, { { Kind::differentSampleRate, " (48 kHz; the group is at 44.1 kHz)" } } },
        { "16383 samples", [] (const TempFolder& t) { return wavAt (t, 44100, 16383); },
          1, false, false, { { Kind::shortTracks, " (0.37secs)" }, { Kind::tooShortToAnalyse, "" } } },
        { "16384 samples", [] (const TempFolder& t) { return wavAt (t, 44100, 16384); },
          1, false, true, { { Kind::shortTracks, " (0.37secs)" } } },
        { "29.995 s", [] (const TempFolder& t) { return wavAt (t, 48000, 1439760); },
          1, false, true, { { Kind::shortTracks, " (29.99secs)" } } },
        { "30 s", [] (const TempFolder& t) { return wavAt (t, 48000, 1440000); },
          1, false, true, {} },
        { "600.004 s", [eightBit] (const TempFolder& t) { return wavAt (t, 44100, 26460176, eightBit); },
          1, false, true, {} },
        { "600.01 s", [eightBit] (const TempFolder& t) { return wavAt (t, 44100, 26460441, eightBit); },
          1, false, true, { { Kind::longTracks, " (600.01secs)" } } },
        { "FIFO named .wav", [] (const TempFolder& t) { auto f = t.file ("pipe.wav"); mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; },
          1, false, false, { { Kind::corruptedFile, " (not a regular file)" } } },
        { "channel 2 of a mono file", [] (const TempFolder& t) { return wavAt (t, 44100, 50000); },
          2, false, false, { { Kind::corruptedFile, " (it has no channel 2)" } } },

        // Samples that would spread through the analysis of the whole group: refused, naming the first.
        { "a sample that is not a number", [] (const TempFolder& t) { return CraftedAudio::withFloatSample (wavAt (t, 44100, 100000), 55125, std::nanf ("")); },
          1, false, false, { { Kind::corruptedFile, " (a sample that is not a number at 0:01.250)" } } },
        { "an infinite sample", [] (const TempFolder& t) { return CraftedAudio::withFloatSample (wavAt (t, 44100, 100000), 0, -INFINITY); },
          1, false, false, { { Kind::corruptedFile, " (an infinite sample at 0:00.000)" } } },
        { "a sample of 1e9", [] (const TempFolder& t) { return CraftedAudio::withFloatSample (wavAt (t, 48000, 100000), 99999, 1.0e9f); },
          1, false, false, { { Kind::corruptedFile, " (a sample of 1e+09 at 0:02.083, far beyond full scale)" } } },
        { "a sample of 999 (hot, but a recording)", [] (const TempFolder& t) { return CraftedAudio::withFloatSample (wavAt (t, 48000, 1440000), 700, 999.0f); },
          1, false, true, {} },

        // Headers that contradict themselves or the file.
        { "WAV claiming 2 channels", [] (const TempFolder& t) { return CraftedAudio::withWavChannels (wavAt (t, 44100, 50000, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 2); },
          1, false, false, { { Kind::corruptedFile, " (damaged header: claims 2 channels)" } } },
        { "WAV claiming 65535 channels", [] (const TempFolder& t) { return CraftedAudio::withWavChannels (wavAt (t, 44100, 50000, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 65535); },
          1, false, false, { { Kind::corruptedFile, " (damaged header: claims 65535 channels)" } } },
        { "WAV claiming 10 MB of audio", [] (const TempFolder& t) { return CraftedAudio::withWavDataSize (wavAt (t, 44100, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 10000000); },
          1, false, false, { { Kind::corruptedFile, " (damaged header: claims 10000000 bytes of audio, the file holds 16000)" } } },
        { "AIFF claiming 0 channels", [] (const TempFolder& t)
          { return CraftedAudio::withAiffChannels (writeSource (t.file ("zero.aif"), 44100, 50000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16), 0); },
          1, false, false, { { Kind::corruptedFile, " (damaged header: claims 0 channels)" } } },
    };

    GroupEnvironment environment;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        auto group = environment.makeGroup();

        if (c.groupAlreadyAt44100)
        {
            ASSERT_TRUE (runImport (*group, addTrack (*group, wavAt (temp, 44100, 40 * 44100).getFullPathName())));
            ASSERT_EQ (group->getSampleRate(), 44100.0);
        }

        TamberonMessageBox::clearMessages();
        const juce::File groupFile (group->getFilename());
        const auto before = contentsOf (groupFile);

        const auto source = c.makeSource (temp);
        auto track = addTrack (*group, source.getFullPathName(), c.channel);
        const int slot = group->getTrackIndex (track);
        group->setGroupHasChanged (false);

        std::vector<double> progress;
        TamberonJobContext context;
        context.progress = [&progress] (double p) { progress.push_back (p); };

        EXPECT_EQ (runImport (*group, track, context), c.loaded);

        const auto warnings = registeredWarnings();
        ASSERT_EQ (warnings.size(), c.warnings.size());

        for (size_t i = 0; i < warnings.size(); ++i)
        {
            EXPECT_EQ (warnings[i].first, c.warnings[i].kind);
            EXPECT_EQ (warnings[i].second, source.getFullPathName() + c.warnings[i].suffix);
        }

        // The signal buffers are never kept after a run.
        EXPECT_EQ (track->originalSignal.get(), nullptr);

        if (! c.loaded)
        {
            EXPECT_TRUE (contentsOf (groupFile) == before) << "a failed import leaves the group file alone";
            EXPECT_FALSE (group->hasGroupChanged());
            continue;
        }

        EXPECT_TRUE (group->hasGroupChanged());
        ASSERT_FALSE (progress.empty());
        EXPECT_DOUBLE_EQ (progress.back(), 1.0);
        EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

        // The group file now lists the track, and its block holds the source's samples.
        TamberonFormatReader reader (groupFile.createInputStream().release(), "TBG");
        ASSERT_TRUE (reader.isHeaderOK());
        ASSERT_EQ (reader.getNumRecords(), group->getNumberOfTracks());
        EXPECT_EQ (reader.getTrackPath (slot), source.getFullPathName());

        const auto expectedLength = juce::File (source).getSize() > 0 ? reader.getRecord (slot).lengthInSamples : 0;
        EXPECT_EQ (track->getLengthInSamples(), expectedLength);
        EXPECT_EQ (track->header.samplesPerPoint, (int) (expectedLength / 16384));

        const auto samples = readBack (*group, slot);
        ASSERT_EQ ((juce::int64) samples.size(), expectedLength);
        EXPECT_EQ (samples.front(), 0.25f);   // exact in every sample format used here
        EXPECT_EQ (samples.back(), 0.25f);
    }
}

TEST (ImportWorker, AnUnreadableSourceIsNamedWithTheSystemsReason)
{
    // A folder that anyone may pass through, holding a source that only its owner (root) may read.
    char pattern[] = "/tmp/tamberon-unreadable-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    const juce::File folder (juce::String { pattern });
    ASSERT_EQ (::chmod (pattern, 0755), 0);

    const auto source = writeSource (folder.getChildFile ("Kick.wav"), 44100, 50000, 1);
    ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), 0600), 0);
    const auto expected = source.getFullPathName() + " (cannot be read: Permission denied)";

    GroupEnvironment environment;
    auto group = environment.makeGroup();
    const auto before = contentsOf (juce::File (group->getFilename()));

    TestSupport::runUnprivileged ([&]
    {
        // The header read when the file is staged, and the import job.
        TamberonMessageBox::clearMessages();
        Track staged (source.getFullPathName(), 1, true);
        EXPECT_EQ (staged.getSourceChannels(), 0);
        auto warnings = registeredWarnings();
        ASSERT_EQ (warnings.size(), (size_t) 1);
        EXPECT_EQ (warnings[0].first, Kind::corruptedFile);
        EXPECT_EQ (warnings[0].second, expected);

        TamberonMessageBox::clearMessages();
        EXPECT_FALSE (runImport (*group, addTrack (*group, source.getFullPathName())));
        warnings = registeredWarnings();
        ASSERT_EQ (warnings.size(), (size_t) 1);
        EXPECT_EQ (warnings[0].second, expected);
    });

    EXPECT_TRUE (contentsOf (juce::File (group->getFilename())) == before);
    folder.deleteRecursively();
}

TEST (ImportWorker, EachChannelTrackOfAStereoSourceHoldsItsOwnChannel)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();

    const auto source = writeSource (temp.file ("Toms.wav"), 96000, 70000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true);
    auto left = addTrack (*group, source.getFullPathName(), 1, DrumType::tomHigh);
    auto right = addTrack (*group, source.getFullPathName(), 2, DrumType::tomFloor);

    ASSERT_TRUE (runImport (*group, left));
    ASSERT_TRUE (runImport (*group, right));

    EXPECT_EQ (left->getSampleRate(), 96000.0);
    EXPECT_EQ (left->getSourceChannels(), 2);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel + 1);
        const auto samples = readBack (*group, channel);
        ASSERT_EQ (samples.size(), (size_t) 70000);

        for (juce::int64 f = 0; f < 70000; ++f)
            ASSERT_EQ (samples[(size_t) f], rampValue (channel, f)) << "frame " << f;

        // The overview's first point is sample 0 of that channel.
        auto track = group->getTrackAtIndex (channel);
        ASSERT_NE (track->getWaveformData(), nullptr);
        EXPECT_EQ (track->getWaveformData()[0], rampValue (channel, 0));
    }
}

TEST (ImportWorker, CancelWhileReadingLeavesTheGroupFileByteIdentical)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();

    ASSERT_TRUE (runImport (*group, addTrack (*group, writeSource (temp.file ("Kick.wav"), 48000, 100000, 1).getFullPathName())));

    const juce::File groupFile (group->getFilename());
    const auto before = contentsOf (groupFile);
    ASSERT_GT (before.size(), (size_t) 400000);

    auto track = addTrack (*group, writeSource (temp.file ("Snare.wav"), 48000, 200000, 1).getFullPathName());
    group->setGroupHasChanged (false);

    int blocksRead = 0;
    TamberonJobContext context;
    context.progress = [&blocksRead] (double) { ++blocksRead; };
    context.shouldExit = [&blocksRead] { return blocksRead >= 3; };

    EXPECT_FALSE (runImport (*group, track, context));
    EXPECT_EQ (blocksRead, 3) << "cancellation is seen after the block during which it was asked for";
    EXPECT_TRUE (contentsOf (groupFile) == before);
    EXPECT_FALSE (group->hasGroupChanged());
    EXPECT_EQ (track->originalSignal.get(), nullptr);
}

TEST (ImportWorker, ATrackBeingImportedShowsNoOverviewUntilItIsLoaded)
{
    // The job fills the overview on its own thread while the window may draw the selected track:
    // nothing is handed out to draw before the job marks the track loaded.
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();
    auto track = addTrack (*group, writeSource (temp.file ("Tom.wav"), 48000, 200000, 1).getFullPathName());
    group->changePlaybackTrack (0);

    int progressCalls = 0;
    bool overviewHandedOut = false;
    TamberonJobContext context;
    context.progress = [&] (double)
    {
        ++progressCalls;
        overviewHandedOut = overviewHandedOut || group->getWaveformData() != nullptr;
    };

    ASSERT_TRUE (runImport (*group, track, context));
    EXPECT_GT (progressCalls, 1);
    EXPECT_FALSE (overviewHandedOut);
    ASSERT_NE (group->getWaveformData(), nullptr);
    EXPECT_EQ (group->getWaveformData(), track->getWaveformData());
}

TEST (ImportWorker, AllocationFailureLeavesTheTrackNotLoadedWithAWarning)
{
   #if defined (__SANITIZE_THREAD__)
    // The thread sanitizer records every allocation's stack in memory it maps as it goes, under the
    // same address-space limit, and ends the process when that fails; the children below have no
    // second thread for it to watch anyway.
    GTEST_SKIP() << "the address-space limit also starves the thread sanitizer's own records";
   #endif

    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();

    // 10 million samples: 40 MB as floats. The import needs that once (the original only).
    const auto source = writeSource (temp.file ("Room.wav"), 44100, 10000000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);

    auto addressSpaceInUse = []
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        return (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE);
    };

    struct Case
    {
        rlim_t headroom;
        bool loaded;
    };

    // With 120 MB to spare the original fits, but not ten stems as well; with 24 MB it does not fit.
    // The address-space limit holds for the whole process, so each case runs in a forked child that
    // has no other threads to feel it.
    for (const auto& c : { Case { 120u << 20, true }, Case { 24u << 20, false } })
    {
        SCOPED_TRACE (c.loaded ? "room for the original" : "no room");

        TestSupport::runInForkedChild ([&]
        {
            TamberonMessageBox::clearMessages();
            auto track = addTrack (*group, source.getFullPathName());

            rlimit limited {};
            ASSERT_EQ (getrlimit (RLIMIT_AS, &limited), 0);

            // Heap freed earlier in this process (by other tests when they share it) stays mapped and
            // could hold the import's buffer without new address space. With no room for new
            // mappings, take all of it that comes in 256 KB pieces and keep it (the child ends soon).
            limited.rlim_cur = addressSpaceInUse();
            ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);
            void* held = nullptr;

            while (auto* piece = static_cast<void**> (std::malloc (256u << 10)))
            {
                *piece = held;
                held = piece;
            }

            limited.rlim_cur = addressSpaceInUse() + c.headroom;
            ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);
            const bool loaded = runImport (*group, track);

            EXPECT_EQ (loaded, c.loaded);

            if (! c.loaded)
            {
                const auto warnings = registeredWarnings();
                ASSERT_EQ (warnings.size(), (size_t) 1);
                EXPECT_EQ (warnings[0].first, Kind::corruptedFile);
                EXPECT_EQ (warnings[0].second, source.getFullPathName() + " (not enough memory to read it)");
            }
        });
    }

    // Reading allocates the original and nothing else.
    auto track = addTrack (*group, source.getFullPathName());
    GroupTBGWriter writer (group.get(), track, true);
    ASSERT_TRUE (writer.readAudioFile (TamberonJobContext::none()));
    EXPECT_NE (track->originalSignal.get(), nullptr);

    for (const auto& stem : track->stemSignals)
        EXPECT_EQ (stem.get(), nullptr);

    track->freeSignalMem();
}

TEST (ImportWorker, WriteFailuresLeaveThePreviousTailReadable)
{
    TempFolder temp;
    GroupEnvironment environment;
    std::signal (SIGXFSZ, SIG_IGN);   // a write past the size limit fails instead of ending the process

    const auto first = writeSource (temp.file ("Kick.wav"), 44100, 50000, 1);
    const auto second = writeSource (temp.file ("Snare.wav"), 44100, 60000, 1);

    struct Case
    {
        const char* name;
        std::function<void (Group&)> breakWriting;
        std::function<void()> repair;
        const char* reason;   // the system's, as the user is told
    };

    rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);

    const Case cases[] = {
        { "disk full",
          [&original] (Group& g)
          {
              rlimit limited = original;
              limited.rlim_cur = (rlim_t) juce::File (g.getFilename()).getSize() + 1000;
              setrlimit (RLIMIT_FSIZE, &limited);
          },
          [&original] { setrlimit (RLIMIT_FSIZE, &original); },
          "File too large" },
        { "group file moved or deleted",
          [&temp] (Group& g)
          {
              // Writing goes to a path under a missing folder; the real file stays as it was.
              g.setFilename (temp.file ("gone/group.tbg").getFullPathName());
          },
          [] {},
          "it was moved or deleted" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto group = environment.makeGroup();
        const juce::File groupFile (group->getFilename());
        ASSERT_TRUE (runImport (*group, addTrack (*group, first.getFullPathName())));

        const auto before = contentsOf (groupFile);
        TamberonMessageBox::clearMessages();
        auto track = addTrack (*group, second.getFullPathName());

        c.breakWriting (*group);
        const auto writtenTo = group->getFilename();
        juce::String writeFailure;
        const bool loaded = runImport (*group, track, TamberonJobContext::none(), &writeFailure);
        c.repair();

        EXPECT_FALSE (loaded);

        // The audio file was fine: it draws only its short-track warning, and the group file that could
        // not be written is named with the system's reason.
        const auto warnings = registeredWarnings();
        ASSERT_EQ (warnings.size(), (size_t) 1);
        EXPECT_EQ (warnings[0].first, Kind::shortTracks);
        EXPECT_EQ (writeFailure, "The group file " + writtenTo + " could not be written (" + c.reason + "), so "
                                     + second.getFullPathName() + " was not imported.");

        EXPECT_TRUE (contentsOf (groupFile) == before);
        TamberonFormatReader reader (groupFile.createInputStream().release(), "TBG");
        EXPECT_TRUE (reader.isHeaderOK());
        EXPECT_EQ (reader.getNumRecords(), 1);

        group->setFilename (groupFile.getFullPathName());
    }
}

TEST (ImportWorker, CafSourcesAreImportedAndTheHeaderReadRefusesFifos)
{
    TempFolder temp;
    GroupEnvironment environment;
    auto group = environment.makeGroup();

    const auto caf = writeSource (temp.file ("Hat.caf"), 88200, 40000, 2, SF_FORMAT_CAF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, true);

    TamberonMessageBox::clearMessages();
    juce::WeakReference<Track> track = new Track (caf.getFullPathName(), 2, true);
    EXPECT_EQ (track->getSourceChannels(), 2);
    EXPECT_EQ (track->getSampleRate(), 88200.0);
    EXPECT_EQ (track->getBitRate(), 24);
    ASSERT_TRUE (group->addTrack (track, DrumType::hiHat, 1));
    ASSERT_TRUE (runImport (*group, track));

    const auto samples = readBack (*group, 0);
    ASSERT_EQ (samples.size(), (size_t) 40000);

    for (juce::int64 f = 0; f < 40000; f += 997)
        EXPECT_NEAR (samples[(size_t) f], rampValue (1, f), 1.0e-6);

    const auto fifo = temp.file ("pipe.caf");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    TamberonMessageBox::clearMessages();
    Track fromFifo (fifo.getFullPathName(), 1, true);
    EXPECT_EQ (fromFifo.getSourceChannels(), 0);
    const auto warnings = registeredWarnings();
    ASSERT_EQ (warnings.size(), (size_t) 1);
    EXPECT_EQ (warnings[0].first, Kind::corruptedFile);
    EXPECT_EQ (warnings[0].second, fifo.getFullPathName() + " (not a regular file)");
}

TEST (ImportWorker, DurationIsCutToHundredths)
{
    struct Case
    {
        juce::int64 samples;
        double rate;
        juce::String text;
    };

    const Case cases[] = {
        { 1439760, 48000.0, "29.99" },
        { 1440000, 48000.0, "30" },
        { 26460176, 44100.0, "600" },
        { 26460441, 44100.0, "600.01" },
        { 16383, 44100.0, "0.37" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::String (GroupTBGWriter::durationInHundredths (c.samples, c.rate)), c.text);
}

namespace
{
    /** Sets the 32-bit little-endian length field that follows the first "data" tag of a WAV file. */
    void claimWavFrames (juce::MemoryBlock& bytes, juce::uint32 claimedBytes)
    {
        const char tag[] = "data";
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto data = std::search (begin, begin + bytes.getSize(), tag, tag + 4) - begin;
        ASSERT_LT (data, (std::ptrdiff_t) bytes.getSize() - 8);
        const auto claimed = juce::ByteOrder::swapIfBigEndian (claimedBytes);
        std::memcpy (static_cast<char*> (bytes.getData()) + data + 4, &claimed, 4);
    }

    /** Sets the 36-bit total-samples field of a FLAC file's stream information. */
    void claimFlacFrames (juce::MemoryBlock& bytes, juce::uint64 frames)
    {
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
        b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));

        for (int i = 0; i < 4; ++i)
            b[22 + i] = (juce::uint8) (frames >> (8 * (3 - i)));
    }
}

TEST (ImportWorker, LengthIsWhatTheFileReallyHolds)
{
    struct Case
    {
        const char* name;
        int format;
        juce::String extension;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::int64 held;   // the frames the file holds after the damage
    };

    const juce::int64 frames = 50000;

    // A header claiming far more than the file holds (a damaged length, or a recording cut short by a
    // crash) must not make the import allocate or keep what is not there; formats whose samples are
    // smaller than their nominal depth (mu-law, ALAC) keep their full length.
    const Case cases[] = {
        { "WAV claiming about 2 GB", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav",
          [] (juce::MemoryBlock& b) { claimWavFrames (b, 0x7ffffff0); }, frames },
        { "WAV cut short", SF_FORMAT_WAV | SF_FORMAT_FLOAT, ".wav",
          [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 4 * 20000); }, frames - 20000 },
        { "AIFF cut short", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, ".aif",
          [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 4 * 20000); }, frames - 20000 },
        { "AIFF cut to 1 KB", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, ".aif",
          [] (juce::MemoryBlock& b) { b.setSize (1024); }, 0 },
        { "FLAC claiming 4 G frames", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ".flac",
          [] (juce::MemoryBlock& b) { claimFlacFrames (b, 0xffffffffULL); }, frames },
        { "mu-law CAF", SF_FORMAT_CAF | SF_FORMAT_ULAW, ".caf", {}, frames },
        { "ALAC CAF", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, ".caf", {}, frames },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder temp;
        GroupEnvironment environment;
        auto group = environment.makeGroup();
        const auto source = writeSource (temp.file ("Source" + c.extension), 44100, frames, 1, c.format);

        if (c.damage)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (source.loadFileAsData (bytes));
            c.damage (bytes);
            ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        // The header read already takes no more than the bytes hold: exactly (up to the few frames of
        // the header's own bytes) for uncompressed data, for compressed data what the densest coding
        // could put in them; the import then reads what is really there.
        TamberonMessageBox::clearMessages();
        Track header (source.getFullPathName(), 1, true);

        if (c.held < Track::waveformPoints)
        {
            EXPECT_EQ (header.getSourceChannels(), 0);
            EXPECT_EQ (registeredWarnings().size(), 1u);   // too short to analyse, named once
            continue;
        }

        const bool compressed = c.extension != ".wav" && c.extension != ".aif";
        EXPECT_LE (header.getLengthInSamples(),
                   compressed ? source.getSize() * TamberonAudioFormats::maxFramesPerCompressedByte : c.held + 32);

        auto track = addTrack (*group, source.getFullPathName());
        ASSERT_TRUE (runImport (*group, track));
        EXPECT_GE (track->getLengthInSamples(), c.held);
        EXPECT_LE (track->getLengthInSamples(), c.held + 32);

        const auto samples = readBack (*group, 0);
        ASSERT_GE (samples.size(), (size_t) c.held);
        EXPECT_NEAR (samples[0], 0.25f, 0.01f);
        EXPECT_NEAR (samples[(size_t) c.held - 1], 0.25f, 0.01f);
    }
}

TEST (ImportWorker, WithoutReadingTheTrackIsWrittenAsItStands)
{
    GroupEnvironment environment;
    auto group = environment.makeGroup();

    struct Case
    {
        juce::int64 length;
        bool loaded;
    };

    // Too short for an overview: nothing is written. Long enough: silence is written and listed.
    for (const auto& c : { Case { 1000, false }, Case { 20000, true } })
    {
        SCOPED_TRACE (c.length);
        const auto before = contentsOf (juce::File (group->getFilename()));
        auto track = addTrack (*group, "/recordings/Empty.wav");
        track->header.sampleRate = 44100.0;
        track->header.lengthInSamples = c.length;

        std::vector<double> progress;
        TamberonJobContext context;
        context.progress = [&progress] (double p) { progress.push_back (p); };

        GroupTBGWriter writer (group.get(), track, false);
        writer.run (context);
        EXPECT_EQ (track->isLoaded(), c.loaded);

        if (! c.loaded)
        {
            EXPECT_TRUE (contentsOf (juce::File (group->getFilename())) == before);
            group->removeUnloadedTracks();
            continue;
        }

        ASSERT_EQ (progress.size(), (size_t) 1);
        EXPECT_DOUBLE_EQ (progress[0], 1.0);   // the writes alone run from 0 to 1

        const auto samples = readBack (*group, group->getTrackIndex (track));
        ASSERT_EQ ((juce::int64) samples.size(), c.length);
        EXPECT_TRUE (std::all_of (samples.begin(), samples.end(), [] (float v) { return v == 0.0f; }));
    }
}
