// Group as a model: construction, scratch files, the track list and its orders, sorting, selection,
// knobs, flags, removing unloaded tracks without losing audio.
#include "System/TamberonThreadPool.h"
#include "FileSizeLimit.h"
#include "ForkedTest.h"
#include "GroupTestSupport.h"
#include "PendingMessages.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace GroupTestSupport;

namespace
{
    /** Adds plain tracks of the given types (not written anywhere). */
    std::vector<Track*> addTracks (Group& group, std::initializer_list<DrumType> types)
    {
        std::vector<Track*> added;
        for (auto type : types)
        {
            // Each name comes from the count before the add, so three calls give "/t0.wav",
            // "/t1.wav" and "/t2.wav". That is why removing the second track prints
            // "Removed/t1.wav". The pointer goes to addTrack and is not deleted here; the returned
            // raw pointers are only for looking tracks up and comparing them.
            auto* track = new Track ("/t" + juce::String (group.getNumberOfTracks()) + ".wav", 1, false);
            track->header.sampleRate = 44100.0;   // a tail is read back, and its reader takes only real rates
            group.addTrack (track, type, 1);
            added.push_back (track);
        }
        return added;
    }

    // Copies the list's raw pointers in list order so that orders before and after a sort, undo or
    // removal can be compared by identity.
    std::vector<Track*> listOf (const Group& group)
    {
        std::vector<Track*> list;
        for (auto& t : group.getTrackList())
            list.push_back (t.get());
        return list;
    }

    // Turns a juce::Array into a std::vector so gtest can compare it with a braced list and print
    // both sides when they differ.
    std::vector<int> toVector (const juce::Array<int>& a)   { return std::vector<int> (a.begin(), a.end()); }

    // Reads the first `length` samples of one channel of record `record` straight from the TBG
    // file. Tests can then check the audio on disk, not what the Track holds in memory.
    std::vector<float> samplesOf (const juce::File& file, int record, juce::int64 length)
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        std::vector<float> samples ((size_t) length, 0.0f);
        // readSamples takes an array of channel pointers; a one-element array asks for a single
        // channel, written into `samples`.
        float* one[1] = { samples.data() };
        reader.selectTrack (record);
        EXPECT_TRUE (reader.readSamples (one, 1, 0, 0, length));
        return samples;
    }

    // Counts change broadcasts. They arrive through the message queue, so pending messages must be
    // dispatched before `count` is read.
    struct ChangeCounter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
    };

}

//==============================================================================
TEST (GroupModel, NewGroupsAreNumberedAndBackedByScratchFiles)
{
    Environment env;
    // Read before either group exists, so the two new groups should take this number and the next
    // one. For example, 5 gives "Group-5" and "Group-6".
    const auto first = Group::getNextGroupNumber();
    auto a = env.newGroup();
    auto b = env.newGroup();

    EXPECT_EQ (a->getDescription(), "Group-" + juce::String (first));
    EXPECT_EQ (b->getDescription(), "Group-" + juce::String (first + 1));

    for (auto* g : { a.get(), b.get() })
    {
        const juce::File file (g->getFilename());
        EXPECT_TRUE (g->isGroupConcrete());
        EXPECT_TRUE (g->isNameRandom());
        EXPECT_TRUE (g->hasGroupChanged());
        EXPECT_FALSE (g->needsFlush());
        EXPECT_FALSE (g->isGroupProcessed());
        EXPECT_FALSE (g->getHasTBGOrigin());
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getSize(), 0);
        EXPECT_EQ (file.getParentDirectory(), TamberonPaths::getScratchFolder());
        // The scratch name is checked only by shape: 12 characters, all drawn from the letters a
        // to y.
        EXPECT_EQ (file.getFileName().length(), 12);
        EXPECT_TRUE (file.getFileName().containsOnly ("abcdefghijklmnopqrstuvwxy"));
    }

    EXPECT_NE (a->getFilename(), b->getFilename());

    const juce::File fileA (a->getFilename());
    // Destroying a group whose name is still random removes its scratch file. The next test shows
    // that a renamed group keeps its file.
    a.reset();
    EXPECT_FALSE (fileA.exists());
}

TEST (GroupModel, RenamedGroupKeepsItsFile)
{
    Environment env;
    auto group = env.newGroup();
    const juce::File file (group->getFilename());
    // Setting the same path it already has still counts as naming the group. It clears the random
    // flag, and the file then outlives the group.
    group->setFilename (file.getFullPathName());
    EXPECT_FALSE (group->isNameRandom());
    group.reset();
    EXPECT_TRUE (file.existsAsFile());
}

TEST (GroupModel, UncreatableScratchFileGivesAGroupThatIsNotConcrete)
{
    Environment env;
    // A plain file stands where a folder would have to be, so no data folder can be created
    // beneath it.
    const auto blocker = makeTempFolder ("blocker").getChildFile ("plain-file");
    blocker.replaceWithText ("x");

    const juce::String saved (getenv ("XDG_DATA_HOME"));
    // The test relies on the scratch folder being found under XDG_DATA_HOME. Only the group's
    // construction sees the unusable path; the saved value is put back at once so later groups in
    // this process are unaffected.
    setenv ("XDG_DATA_HOME", blocker.getChildFile ("under-a-file").getFullPathName().toRawUTF8(), 1);
    auto group = env.newGroup();
    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);

    EXPECT_FALSE (group->isGroupConcrete());
    EXPECT_FALSE (group->isNameRandom());
}

TEST (GroupModel, DamagedFileGivesAGroupThatIsNotConcreteAndKeepsTheFile)
{
    Environment env;
    juce::File file;
    {
        // The source group lives in its own scope, so it is destroyed before the copy is damaged
        // and opened. Only the copy matters from here on.
        auto source = env.newGroup();
        importTrack (*source, "/a.wav", 16384, false, 1);
        file = makeTempFolder ("damaged").getChildFile ("damaged.tbg");
        ASSERT_TRUE (juce::File (source->getFilename()).copyFileTo (file));
    }

    auto bytes = readBytes (file);
    // XOR with 0xff flips every bit of that one byte, so the byte always differs from what was
    // written. The index skips the trailing 24 bytes and then 2 more.
    bytes[bytes.size() - 24 - 2] ^= 0xff;   // among the record's last 8 bytes
    writeBytes (file, bytes);

    // The path is passed wrapped in double quotes. getFilename later returns it without them, so
    // the opener must strip the quotes.
    auto group = env.openGroup ("\"" + file.getFullPathName() + "\"");
    EXPECT_FALSE (group->isGroupConcrete());
    EXPECT_EQ (group->getNumberOfTracks(), 0);
    EXPECT_FALSE (group->isNameRandom());
    EXPECT_TRUE (group->getHasTBGOrigin());
    EXPECT_EQ (group->getFilename(), file.getFullPathName());
    group.reset();
    // A file that was opened, even one that failed to load, is not removed when the group goes
    // away, unlike a random scratch file.
    EXPECT_TRUE (file.existsAsFile());
}

TEST (GroupModel, PipesAndDevicesAreNotOpened)
{
    Environment env;
    const auto fifo = makeTempFolder ("pipe").getChildFile ("group.tbg");
    // A plain open of a FIFO for reading waits for a writer, and /dev/zero never ends. Both are
    // expected to be refused without blocking, leaving an empty group that is not concrete.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (auto& path : { fifo.getFullPathName(), juce::String ("/dev/zero") })
    {
        SCOPED_TRACE (path);
        auto group = env.openGroup (path);
        EXPECT_FALSE (group->isGroupConcrete());
        EXPECT_EQ (group->getNumberOfTracks(), 0);
        EXPECT_FALSE (group->isNameRandom());
    }
}

TEST (GroupModel, EmptyFileIsAnEmptyGroup)
{
    Environment env;
    const auto file = makeTempFolder ("empty").getChildFile ("empty.tbg");
    // A zero-byte file counts as a valid, concrete group with no tracks, still marked as coming
    // from a TBG file.
    ASSERT_TRUE (file.create().wasOk());

    auto group = env.openGroup (file.getFullPathName());
    EXPECT_TRUE (group->isGroupConcrete());
    EXPECT_EQ (group->getNumberOfTracks(), 0);
    EXPECT_TRUE (group->getHasTBGOrigin());
}

TEST (GroupModel, OpeningAWrittenGroup)
{
    Environment env;
    juce::File file;
    std::vector<std::vector<float>> overviews;
    {
        auto source = env.newGroup();
        // The three lengths differ and the second track is imported with the flag set. After
        // reopening, that track reads back as processed.
        auto* a = importTrack (*source, "/a.wav", 20000, false, 1, DrumType::kick);
        auto* b = importTrack (*source, "/b.wav", 17000, true, 2, DrumType::snare);
        auto* c = importTrack (*source, "/c.wav", 16384, false, 3, DrumType::overhead);
        ASSERT_TRUE (a && b && c);
        b->setKnobs (2.5f, 0.25f, false);
        // Row 0 shows track 2. So after reopening, the selected and playing track is index 2,
        // while the storage order keeps list order 0, 1, 2.
        source->setRowOrder ({ 2, 0, 1 });
        source->setDescription ("Session");
        source->setGroupHasBeenProcessed (true);
        // The header is written before the copy, so the description, row order, processed flag and
        // knobs are all in the copied file.
        ASSERT_TRUE (source->writeHeader (source->getFilename()));

        for (auto* t : { a, b, c })
            overviews.emplace_back (t->getWaveformData(), t->getWaveformData() + 16384);

        file = makeTempFolder ("open").getChildFile ("session.tbg");
        ASSERT_TRUE (juce::File (source->getFilename()).copyFileTo (file));
    }

    auto group = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (group->isGroupConcrete());
    EXPECT_EQ (group->getDescription(), "Session");
    ASSERT_EQ (group->getNumberOfTracks(), 3);
    EXPECT_EQ (toVector (group->getRowOrder()), (std::vector<int> { 2, 0, 1 }));
    EXPECT_EQ (toVector (group->getStorageOrder()), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (group->getSelectedTrackIndex(), 2);   // row 0's track
    EXPECT_EQ (group->getPlayingTrackIndex(), 2);
    EXPECT_TRUE (group->isGroupProcessed());
    EXPECT_TRUE (group->hasGroupChanged());   // its kick was not analysed with the snare
    EXPECT_FALSE (group->needsFlush());
    EXPECT_FALSE (group->isNameRandom());
    EXPECT_TRUE (group->getHasTBGOrigin());
    EXPECT_EQ (group->getDrumTypeForTrack (1), DrumType::snare);
    EXPECT_TRUE (group->isTrackProcessed (1));

    for (int i = 0; i < 3; ++i)
    {
        auto* t = group->getTrackAtIndex (i).get();
        ASSERT_NE (t, nullptr);
        EXPECT_TRUE (t->isLoaded());
        EXPECT_EQ (std::vector<float> (t->getWaveformData(), t->getWaveformData() + 16384), overviews[(size_t) i]);
    }

    float focus, fine;
    bool bypass;
    group->getTrackAtIndex (1)->getKnobs (&focus, &fine, &bypass);
    EXPECT_EQ (focus, 2.5f);
    EXPECT_EQ (fine, 0.25f);

    group.reset();
    EXPECT_TRUE (file.existsAsFile());
}

TEST (GroupModel, OpeningWarnsAboutSampleRateAndBitDepthConflicts)
{
    Environment env;
    juce::File file;
    {
        auto source = env.newGroup();
        importTrack (*source, "/a.wav", 16384, false, 1);
        // Track b is built by hand at 48000 Hz and 16 bits and written with its tail. Tracks a and
        // c come from importTrack, whose rate shows up as 44.1 kHz in describeSampleRates.
        auto* b = makeTrack (*source, "/b.wav", 16384, false, 2);
        b->header.sampleRate = 48000.0;
        b->header.bitsPerSample = 16;
        writeTrackAndTail (*source, *b);
        importTrack (*source, "/c.wav", 16384, false, 3);
        file = makeTempFolder ("conflicts").getChildFile ("g.tbg");
        ASSERT_TRUE (juce::File (source->getFilename()).copyFileTo (file));
    }

    // The message store is reached through static calls, so it is cleared before opening. Nothing
    // left by earlier code can then satisfy the checks, and it is cleared again at the end.
    TamberonMessageBox::clearMessages();
    auto group = env.openGroup (file.getFullPathName());
    EXPECT_TRUE (group->isGroupConcrete());
    EXPECT_EQ (group->getNumberOfTracks(), 3);
    // The mixed rates are the opener's to report (they stop the analysis); the group names them.
    EXPECT_TRUE (TamberonMessageBox::getMessage (TamberonMessageBox::differentSampleRate).isEmpty());
    EXPECT_TRUE (group->hasMixedSampleRates());
    EXPECT_EQ (group->describeSampleRates(), "44.1 kHz: a.wav, c.wav; 48 kHz: b.wav");
    // The bit depth is named with the first track whose depth differs from those before it.
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::differentBitRates), file.getFullPathName() + " (16)\n");
    EXPECT_TRUE (group->hasConflictingBitRates());
    TamberonMessageBox::clearMessages();
}

//==============================================================================
TEST (GroupModel, AddingTracksSelectsRowZeroAndKeepsTheSelectionWhole)
{
    Environment env;
    auto group = env.newGroup();
    // Registered before any track is added, so the broadcasts from the adds reach the counter.
    ChangeCounter counter;
    group->addChangeListener (&counter);

    auto* a = makeTrack (*group, "/a.wav", 20000, false, 1, DrumType::snare);
    // makeTrack leaves the track unloaded here, so the test marks it loaded itself. The selection
    // then spans the whole track, 0 to 20000.
    a->setLoaded (true);
    EXPECT_EQ (group->getSelectedTrackIndex(), 0);
    EXPECT_EQ (group->getPlayingTrackIndex(), 0);
    EXPECT_EQ (group->getSelectionL(), 0);
    EXPECT_EQ (group->getSelectionR(), 20000);
    EXPECT_EQ (a->getDrumType(), DrumType::snare);
    EXPECT_EQ (a->getMicType(), 1);
    EXPECT_TRUE (group->needsFlush());
    EXPECT_TRUE (group->hasGroupChanged());

    // The selection's right edge grows to the new track's 30000 samples even though track 0 stays
    // selected.
    makeTrack (*group, "/b.wav", 30000, false, 2)->setLoaded (true);
    EXPECT_EQ (group->getSelectedTrackIndex(), 0);
    EXPECT_EQ (group->getSelectionR(), 30000);
    EXPECT_EQ (toVector (group->getStorageOrder()), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (toVector (group->getRowOrder()), (std::vector<int> { 0, 1 }));

    // Adding a track the list holds clears its deleted mark.
    group->removeTrack (1);
    EXPECT_EQ (group->getNumberOfViewableTracks(), 1);
    // Adding a pointer the list already holds does not append a copy: the count stays 2, and the
    // track becomes viewable again.
    group->addTrack (group->getTrackAtIndex (1), DrumType::kick, 2);
    EXPECT_EQ (group->getNumberOfTracks(), 2);
    EXPECT_EQ (group->getNumberOfViewableTracks(), 2);

    // Change messages are delivered asynchronously, so the queue is drained before the count is
    // checked.
    TestSupport::dispatchPendingMessages();
    EXPECT_GE (counter.count, 1);
    // The counter is declared after the group and so is destroyed first; it has to be unregistered
    // before that.
    group->removeChangeListener (&counter);
}

TEST (GroupModel, RemovingThePlayedTrackPlaysTheNearestRow)
{
    Environment env;
    auto group = env.newGroup();
    addTracks (*group, { DrumType::kick, DrumType::snare, DrumType::hiHat });
    // Rows {2, 0, 1}: track 0 sits in row 1, and the row before it holds track 2. Removing track 0
    // therefore moves playback to track 2.
    group->setRowOrder ({ 2, 0, 1 });
    ASSERT_TRUE (group->changePlaybackTrack (0));
    EXPECT_EQ (group->getPlayingTrackIndex(), 0);

    EXPECT_TRUE (group->removeTrack (0));
    EXPECT_EQ (group->getPlayingTrackIndex(), 2);   // the earlier row
    EXPECT_TRUE (group->getTrackAtIndex (0)->isDeleted());

    // Now row 0 holds track 2 and row 1 holds track 0, both deleted. No earlier row is left that
    // is not deleted, so playback moves on to row 2, track 1.
    EXPECT_TRUE (group->removeTrack (2));
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);   // no earlier row left: the later one
    EXPECT_EQ (group->getNumberOfViewableTracks(), 1);
    EXPECT_TRUE (group->hasDeletedFiles());

    // Index 3 is out of range because deleted tracks stay in the list, which still has 3 entries.
    // Negative indices are rejected the same way.
    EXPECT_FALSE (group->removeTrack (3));
    EXPECT_FALSE (group->removeTrack (-1));
}

TEST (GroupModel, RemoveUnloadedTracks)
{
    Environment env;
    auto group = env.newGroup();
    auto tracks = addTracks (*group, { DrumType::kick, DrumType::snare, DrumType::hiHat });
    // Only the middle track, "/t1.wav", stays unloaded, so it is the one removed.
    tracks[0]->setLoaded (true);
    tracks[2]->setLoaded (true);
    // The weak reference shows whether removal actually destroys the Track object, not just
    // unlists it.
    juce::WeakReference<Track> b (tracks[1]);
    // Track 2 is playing. After the removal it becomes index 1, and selection and playback follow
    // it there.
    group->changePlaybackTrack (2);

    // removeUnloadedTracks prints one "Removed" line per track to stdout, so that output is
    // captured to check its exact text.
    testing::internal::CaptureStdout();
    EXPECT_EQ (group->removeUnloadedTracks(), 1);
    const auto output = testing::internal::GetCapturedStdout();

    EXPECT_EQ (output, "Removed/t1.wav\n");
    EXPECT_EQ (b.get(), nullptr);
    EXPECT_EQ (listOf (*group), (std::vector<Track*> { tracks[0], tracks[2] }));
    EXPECT_EQ (group->getNumberOfViewableTracks(), 2);
    EXPECT_EQ (toVector (group->getRowOrder()), (std::vector<int> { 0, 1 }));
    // These tracks have no blocks in the file, so no tail for the new list could be written: the
    // records stay as they were, the removed track's holding no track.
    EXPECT_EQ (toVector (group->getStorageOrder()), (std::vector<int> { 0, -1, 1 }));
    EXPECT_EQ (group->getSelectedTrackIndex(), 1);   // followed its track
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);
}

TEST (GroupModel, RemovedTracksArePrintedOnceTheGroupLockIsFree)
{
    // Standard output a full pipe nobody reads (a terminal paused with Ctrl+S): the line about the
    // removed track waits, the group's lock (which the audio thread takes for every block) must not.
    TestSupport::runInForkedChild ([]
    {
        // The pipe's write end is set non-blocking only while it is filled: writes stop once the
        // pipe is full. Then it is made blocking again, so any later write through stdout waits
        // for a reader.
        int pipeEnds[2];
        ASSERT_EQ (::pipe (pipeEnds), 0);
        ASSERT_EQ (::fcntl (pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
        char block[4096] = {};
        while (::write (pipeEnds[1], block, sizeof (block)) > 0) {}
        ASSERT_EQ (::fcntl (pipeEnds[1], F_SETFL, 0), 0);

        Environment env;
        auto group = env.newGroup();
        auto tracks = addTracks (*group, { DrumType::kick, DrumType::snare });
        tracks[0]->setLoaded (true);

        // Anything buffered for the terminal is flushed before stdout is redirected, so it does
        // not land in the full pipe.
        std::fflush (stdout);
        // The original stdout is kept so it can be put back once the pipe has been drained.
        const int terminal = ::dup (STDOUT_FILENO);
        ASSERT_EQ (::dup2 (pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);

        std::atomic<bool> done { false };
        // The removal runs on its own thread because its printed line will block on the full pipe.
        // This thread stays free to probe the lock meanwhile.
        std::thread remover ([&] { group->removeUnloadedTracks(); done = true; });

        // The track leaves the list, and the lock is free while the line still waits for the pipe.
        bool lockFreeWhileWaiting = false;
        // A 20-second limit makes the test fail rather than hang if the lock never comes free.
        const auto limit = juce::Time::getMillisecondCounter() + 20000;

        while (! lockFreeWhileWaiting && juce::Time::getMillisecondCounter() < limit)
        {
            // A try-lock reports a held lock instead of waiting on it. Success counts only once
            // the track has left the list and the remover is still stuck printing.
            const juce::ScopedTryLock tryLock (group->getLock());
            lockFreeWhileWaiting = tryLock.isLocked() && group->getNumberOfTracks() == 1 && ! done;

            if (! lockFreeWhileWaiting)
                juce::Thread::sleep (1);
        }

        // Reading the pipe empty lets the line out.
        std::string printed;
        std::vector<char> bytes (65536);

        // The filler blocks were zero bytes, so leading NULs are stripped after each read until
        // the newline of the printed line arrives.
        while (printed.find ('\n') == std::string::npos)
        {
            const auto got = ::read (pipeEnds[0], bytes.data(), bytes.size());
            ASSERT_GT (got, 0);
            printed.append (bytes.data(), (size_t) got);
            printed.erase (0, printed.find_first_not_of ('\0'));
        }

        // Joined only after draining: the remover's write can complete only once the pipe has
        // room.
        remover.join();
        std::fflush (stdout);
        ::dup2 (terminal, STDOUT_FILENO);

        EXPECT_TRUE (lockFreeWhileWaiting);
        EXPECT_EQ (printed, "Removed/t1.wav\n");
    });
}

TEST (GroupModel, RemovingTheSelectedUnloadedTrackSelectsRowZero)
{
    Environment env;
    auto group = env.newGroup();
    auto tracks = addTracks (*group, { DrumType::kick, DrumType::snare, DrumType::hiHat });
    tracks[1]->setLoaded (true);
    // Rows {2, 1, 0} with track 2 playing. Tracks 0 and 2 are unloaded, so the selected track is
    // among the two removed.
    group->setRowOrder ({ 2, 1, 0 });
    group->changePlaybackTrack (2);

    testing::internal::CaptureStdout();
    EXPECT_EQ (group->removeUnloadedTracks(), 2);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ (group->getNumberOfTracks(), 1);
    // With the selected track gone, row zero is chosen, which now holds the remaining track at
    // index 0.
    EXPECT_EQ (group->getSelectedTrackIndex(), 0);
    EXPECT_EQ (group->getPlayingTrackIndex(), 0);

    // Unloading the last track and removing it leaves an empty list, so selection and playback
    // both become -1 and the selected track is null.
    tracks[1]->setLoaded (false);
    testing::internal::CaptureStdout();
    EXPECT_EQ (group->removeUnloadedTracks(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ (group->getSelectedTrackIndex(), -1);
    EXPECT_EQ (group->getPlayingTrackIndex(), -1);
    EXPECT_EQ (group->getSelectedTrack().get(), nullptr);
}

TEST (GroupModel, RemovingAFailedImportKeepsTheAudioOfLaterTracks)
{
    Environment env;
    const auto file = makeTempFolder ("failed-import").getChildFile ("group.tbg");
    // An empty file opens as a concrete group, so the imports below are written into a real file.
    ASSERT_TRUE (file.create().wasOk());

    std::vector<float> audioA, audioC;
    {
        auto group = env.openGroup (file.getFullPathName());
        ASSERT_TRUE (group->isGroupConcrete());

        auto* a = importTrack (*group, "/a.wav", 20000, false, 1, DrumType::kick);
        auto* b = makeTrack (*group, "/b.wav", 30000, false, 2, DrumType::snare);   // its import fails
        auto* c = importTrack (*group, "/c.wav", 25000, true, 3, DrumType::hiHat);
        ASSERT_TRUE (a && b && c);
        ASSERT_FALSE (b->isLoaded());
        // Copies of the originals are taken before removal. They are later compared with what is
        // read back from the rewritten file.
        audioA.assign (a->originalSignal.get(), a->originalSignal.get() + 20000);
        audioC.assign (c->originalSignal.get(), c->originalSignal.get() + 25000);
        // Track c is selected at index 2. After b is removed it should be found at index 1.
        group->changePlaybackTrack (2);

        testing::internal::CaptureStdout();
        EXPECT_EQ (group->removeUnloadedTracks(), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (group->getSelectedTrackIndex(), 1);
        // c's header data offset matches the file pointer the group reports for index 1: c's block
        // now sits where b's slot was.
        EXPECT_EQ (c->header.dataOffset, group->getTrackFilePointer (1, false));

        // The header is written before the group is destroyed, so the reopened file lists exactly
        // a and c.
        ASSERT_TRUE (group->writeHeader (group->getFilename()));
    }

    auto reopened = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (reopened->isGroupConcrete());
    ASSERT_EQ (reopened->getNumberOfTracks(), 2);
    EXPECT_EQ (reopened->getFilenameForTrack (0), "/a.wav");
    EXPECT_EQ (reopened->getFilenameForTrack (1), "/c.wav");
    EXPECT_EQ (samplesOf (file, 0, 20000), audioA);

    // The processed track's original, from its seven-channel frames.
    TamberonFormatReader reader (file.createInputStream().release(), "TBG");
    // c was imported with the flag set, so its frames have seven channels. All seven are read and
    // channel 6 is compared with c's original.
    std::vector<std::vector<float>> channels (7, std::vector<float> (25000));
    float* dest[7];
    for (int ch = 0; ch < 7; ++ch)
        dest[ch] = channels[(size_t) ch].data();
    reader.selectTrack (1);
    ASSERT_TRUE (reader.readSamples (dest, 7, 0, 0, 25000));
    EXPECT_EQ (channels[6], audioC);
    // The file ends right after track 1's block plus the tail. The constants sum to 44 + 8 + 296 +
    // 24 = 372 bytes, plus the description's UTF-8 length, with 148 bytes for each of the two
    // tracks.
    EXPECT_EQ (juce::File (file).getSize(), reopened->getTrackFilePointer (1, true) + (juce::int64) (
                   8 + 8 + 6 + 8 + 6 + 8 + reopened->getDescription().getNumBytesAsUTF8() + 8 + 2 * 148 + 24));
}

TEST (GroupModel, RemovingAFailedImportThatCannotRewriteTheFileKeepsItAndEveryTracksRecord)
{
    Environment env;
    const auto file = makeTempFolder ("failed-import").getChildFile ("group.tbg");
    ASSERT_TRUE (file.create().wasOk());
    auto group = env.openGroup (file.getFullPathName());
    ASSERT_TRUE (group->isGroupConcrete());

    auto* a = importTrack (*group, "/a.wav", 20000, false, 1, DrumType::kick);
    auto* b = makeTrack (*group, "/b.wav", 30000, false, 2, DrumType::snare);   // its import fails
    auto* c = importTrack (*group, "/c.wav", 25000, false, 3, DrumType::hiHat);
    ASSERT_TRUE (a && b && c && ! b->isLoaded());
    const std::vector<float> audioC (c->originalSignal.get(), c->originalSignal.get() + 25000);
    // The file's bytes are kept so the test can show that the failed removal left the file
    // unchanged.
    const auto before = readBytes (file);

    // The third block has to move down to the second slot, into a new file that the disk cannot take.
    TamberonMessageBox::clearMessages();
    testing::internal::CaptureStdout();
    // The limit is one block plus one byte, so writing c's block into the second slot of a new
    // file fails. The track is still removed from the list, so the call returns 1.
    TestSupport::withFileSizeLimit (a->header.getBlockSize() + 1, [&] { EXPECT_EQ (group->removeUnloadedTracks(), 1); });
    testing::internal::GetCapturedStdout();

    // The file is as it was, the group is unsaved, and the user is told.
    EXPECT_EQ (readBytes (file), before);
    EXPECT_TRUE (group->needsFlush());
    EXPECT_FALSE (TamberonMessageBox::getMessage (TamberonMessageBox::corruptedFile).isEmpty());

    // Each track still reads its own record: the third track's is still record 2.
    ASSERT_EQ (group->getTrackIndex (c), 1);
    // The group's record slots still point at the old file: list index 0 reads record 0 and list
    // index 1, track c, reads record 2.
    EXPECT_EQ (group->getRecordSlot (0), 0);
    EXPECT_EQ (group->getRecordSlot (1), 2);
    EXPECT_EQ (samplesOf (file, group->getRecordSlot (1), 25000), audioC);

    // Once the disk has room the file follows the group.
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    EXPECT_EQ (group->getRecordSlot (1), 1);
    EXPECT_EQ (samplesOf (file, 1, 25000), audioC);
}

//==============================================================================
TEST (GroupModel, SortTable)
{
    using D = DrumType;
    struct Case
    {
        // Raw drumType values, so a test case can use combined bits, 0 or 512 as well as the named
        // types.
        std::vector<int> types;   // drumType values, list order
        std::vector<int> expectedOrder;   // old list indices in new list order
        // For each record in the file, the list index its track has after sorting.
        std::vector<int> expectedStorage;
    };

    // In the first case, kicks 1 and 3 keep their relative order, then snare 2, then "other" 0.
    // Records 0 to 3 held old tracks 0 to 3, now at list indices 3, 0, 2 and 1.
    const std::vector<Case> cases = {
        { { D::other, D::kick, D::snare, D::kick }, { 1, 3, 2, 0 }, { 3, 0, 2, 1 } },
        { { D::hiHat, D::overhead, D::tomFloor, D::tomLow, D::tomHigh, D::snare, D::kick, D::other },
          { 6, 5, 0, 4, 3, 2, 1, 7 }, { 2, 6, 5, 4, 3, 1, 0, 7 } },
        { { D::kick, D::kick, D::kick }, { 0, 1, 2 }, { 0, 1, 2 } },
        { {}, {}, {} },
        // A type of several bits goes under its first type in the order; a type matching none goes last.
        { { 0, D::snare | D::kick, 512, D::hiHat }, { 1, 3, 0, 2 }, { 2, 0, 3, 1 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.types));
        Environment env;
        auto group = env.newGroup();
        std::vector<Track*> tracks;
        for (auto type : c.types)
        {
            tracks.push_back (new Track ("/t.wav", 1, false));
            // Added as "other" and then overwritten in the header, so values addTrack would never
            // be given still reach the sort.
            group->addTrack (tracks.back(), DrumType::other, 0);
            tracks.back()->header.drumType = type;
        }

        // Reversing the rows makes row order differ from list order. The check that rows keep
        // their tracks then means something.
        auto reversedRows = group->getStorageOrder();
        std::reverse (reversedRows.begin(), reversedRows.end());
        group->setRowOrder (reversedRows);
        const auto rowsBefore = group->getRowOrder();
        const auto listBefore = listOf (*group);
        // The last track plays. sortTracks returns its new index, which must still point at that
        // same Track.
        if (! tracks.empty())
            group->changePlaybackTrack ((int) tracks.size() - 1);

        const auto played = group->sortTracks();

        std::vector<Track*> expectedList;
        for (auto i : c.expectedOrder)
            expectedList.push_back (tracks[(size_t) i]);
        EXPECT_EQ (listOf (*group), expectedList);
        EXPECT_EQ (toVector (group->getStorageOrder()), c.expectedStorage);

        // Rows keep their tracks.
        for (int r = 0; r < rowsBefore.size(); ++r)
            EXPECT_EQ (group->getTrackAtIndex (group->getRowOrder()[r]).get(), listBefore[(size_t) rowsBefore[r]]);

        if (! tracks.empty())
        {
            EXPECT_EQ (group->getTrackAtIndex (played).get(), tracks.back());
        }

        // Undo restores list and rows. Since records never moved, storage goes back to 0, 1, 2 and
        // so on.
        group->undoLastSort();
        EXPECT_EQ (listOf (*group), listBefore);
        EXPECT_EQ (group->getRowOrder(), rowsBefore);
        EXPECT_EQ (toVector (group->getStorageOrder()), [&] { std::vector<int> v; for (size_t i = 0; i < tracks.size(); ++i) v.push_back ((int) i); return v; }());
    }
}

TEST (GroupModel, InsertTrackAtIndex)
{
    // Each case moves the row at `from` to `to`. It expects the resulting row order and the return
    // value; an out-of-range source gives -1 with rows untouched.
    struct Case { int from, to; std::vector<int> rows; int result; };
    for (auto c : { Case { 0, 2, { 1, 0, 2 }, 1 }, Case { 0, 3, { 1, 2, 0 }, 2 }, Case { 2, 0, { 2, 0, 1 }, 0 },
                    Case { 1, 1, { 0, 1, 2 }, 1 }, Case { 0, 9, { 1, 0, 2 }, 1 }, Case { 5, 0, { 0, 1, 2 }, -1 } })
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        Environment env;
        auto group = env.newGroup();
        addTracks (*group, { DrumType::kick, DrumType::snare, DrumType::hiHat });
        // The changed flag is cleared first, so the check afterwards shows that moving rows never
        // marks the group changed.
        group->setGroupHasChanged (false);
        EXPECT_EQ (group->insertTrackAtIndex (c.from, c.to), c.result);
        EXPECT_EQ (toVector (group->getRowOrder()), c.rows);
        EXPECT_FALSE (group->hasGroupChanged());
    }
}

TEST (GroupModel, NextAndPreviousRows)
{
    Environment env;
    auto group = env.newGroup();
    // With no tracks, next and previous both answer -1.
    EXPECT_EQ (group->getFileBrowserNextTrack(), -1);
    EXPECT_EQ (group->getFileBrowserPreviousTrack(), -1);

    addTracks (*group, { DrumType::kick, DrumType::snare, DrumType::hiHat, DrumType::tomLow, DrumType::other });
    // Rows {4, 0, 1, 2, 3}. With tracks 1 and 2 deleted, from track 0 in row 1 the next row not
    // deleted is row 4, track 3, and the previous one is row 0, track 4.
    group->setRowOrder ({ 4, 0, 1, 2, 3 });
    group->getTrackAtIndex (1)->setDeleted (true);
    group->getTrackAtIndex (2)->setDeleted (true);

    group->changePlaybackTrack (0);
    EXPECT_EQ (group->getFileBrowserNextTrack(), 3);      // skips the two deleted rows
    EXPECT_EQ (group->getFileBrowserPreviousTrack(), 4);

    group->changePlaybackTrack (3);
    EXPECT_EQ (group->getFileBrowserNextTrack(), 3);      // the last row: itself
    group->changePlaybackTrack (4);
    EXPECT_EQ (group->getFileBrowserPreviousTrack(), 4);  // the first row: itself

    group->getTrackAtIndex (3)->setDeleted (true);
    group->changePlaybackTrack (0);
    EXPECT_EQ (group->getFileBrowserNextTrack(), 0);      // all later rows deleted

    // File browser indices count only rows not deleted. After track 3 is deleted these are track 4
    // and then track 0, so browser index 2 and deleted track 2 both give -1.
    EXPECT_EQ (group->getTrackIndexFromFileBrowserIndex (0), 4);
    EXPECT_EQ (group->getTrackIndexFromFileBrowserIndex (1), 0);
    EXPECT_EQ (group->getTrackIndexFromFileBrowserIndex (2), -1);
    EXPECT_EQ (group->getFileBrowserIndexFromTrackIndex (0), 1);
    EXPECT_EQ (group->getFileBrowserIndexFromTrackIndex (2), -1);
    EXPECT_EQ (group->getFileBrowserIndexFromTrackIndex (9), -1);
}

TEST (GroupModel, DrumTypeFlagsAndQueries)
{
    Environment env;
    auto group = env.newGroup();
    auto tracks = addTracks (*group, { DrumType::kick, DrumType::tomLow, DrumType::overhead, DrumType::hiHat });
    // The header is written and the changed flag cleared. Then setting a track to the type it
    // already has is shown to change nothing.
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    group->setGroupHasChanged (false);

    group->setDrumTypeForTrack (0, DrumType::kick);
    EXPECT_FALSE (group->needsFlush());
    EXPECT_FALSE (group->hasGroupChanged());

    group->setDrumTypeForTrack (0, DrumType::snare);
    EXPECT_TRUE (group->needsFlush());
    EXPECT_TRUE (group->hasGroupChanged());

    EXPECT_FALSE (group->hasKick());
    EXPECT_TRUE (group->hasSnare());
    EXPECT_TRUE (group->hasHiHat());
    EXPECT_TRUE (group->hasToms());
    EXPECT_TRUE (group->hasCloseMics());
    // Types are now snare, tomLow, overhead and hiHat: one tom, and three output tracks. Deleting
    // the snare and tom leaves one output track.
    EXPECT_EQ (group->numberOfToms(), 1);
    EXPECT_EQ (group->numberOfOutputTracks(), 3);

    tracks[1]->setDeleted (true);
    tracks[0]->setDeleted (true);
    EXPECT_FALSE (group->hasToms());
    EXPECT_FALSE (group->hasSnare());
    EXPECT_FALSE (group->hasCloseMics());
    EXPECT_EQ (group->numberOfOutputTracks(), 1);

    // Out-of-range indices and a null track give defaults: "other", an empty name, not loaded, a
    // null track and -1.
    EXPECT_EQ (group->getDrumTypeForTrack (7), DrumType::other);
    EXPECT_EQ (group->getFilenameForTrack (-1), "");
    EXPECT_FALSE (group->isTrackLoaded (4));
    EXPECT_EQ (group->getTrackAtIndex (4).get(), nullptr);
    EXPECT_EQ (group->getTrackIndex (nullptr), -1);
}

TEST (GroupModel, RatesLengthsAndBitDepths)
{
    Environment env;
    auto group = env.newGroup();
    EXPECT_EQ (group->getSampleRate(), 0.0);
    EXPECT_EQ (group->getLengthInSamples(), 0);

    auto* a = makeTrack (*group, "/a.wav", 20000, false, 1);
    auto* b = makeTrack (*group, "/b.wav", 50000, false, 2);
    auto* c = makeTrack (*group, "/c.wav", 90000, false, 3);
    // At a different rate, c's 90000 samples are left out, so the length is the longest of the
    // others, b's 50000.
    c->header.sampleRate = 96000.0;   // another rate: left out of the length
    // The rate stays 0 until some track is loaded, even though the tracks have rate headers.
    EXPECT_EQ (group->getSampleRate(), 0.0);   // nothing loaded yet
    EXPECT_EQ (group->getLengthInSamples(), 50000);

    b->setLoaded (true);
    EXPECT_EQ (group->getSampleRate(), 44100.0);
    c->setLoaded (true);
    // 16 bits against the others' depth is a conflict. Back at 24 the conflict disappears, so 24
    // matches the other loaded track.
    c->header.bitsPerSample = 16;
    EXPECT_TRUE (group->hasConflictingBitRates());
    c->header.bitsPerSample = 24;
    EXPECT_FALSE (group->hasConflictingBitRates());
    juce::ignoreUnused (a);
}

TEST (GroupModel, KnobsOfTheSelectedTrack)
{
    Environment env;
    auto group = env.newGroup();

    // Nonzero values are placed first so the check proves the call overwrites them for an empty
    // group.
    float focus = 9, fine = 9;
    bool bypass = true;
    group->getPlaybackTrackKnobs (&focus, &fine, &bypass);
    EXPECT_EQ (focus, 0.0f);
    EXPECT_FALSE (bypass);
    EXPECT_TRUE (group->toggleABSetup());
    EXPECT_EQ (group->getMaximumSelectedTrackOriginal(), 1.0f);
    EXPECT_EQ (group->getWaveformData(), nullptr);

    auto* a = importTrack (*group, "/a.wav", 20000, true, 1);
    ASSERT_TRUE (a != nullptr && a->isLoaded());
    ASSERT_TRUE (importTrack (*group, "/b.wav", 20000, false, 2)->isLoaded());

    group->setPlaybackTrackKnobs (2.0f, 0.5f, true);
    EXPECT_TRUE (group->needsFlush());
    EXPECT_EQ (group->getKnobCache().focus, 2.0f);
    EXPECT_EQ (group->getKnobCache().fine, 0.5f);
    EXPECT_TRUE (group->getKnobCache().bypass);

    // A focus of -1 leaves the focus at 2.0 and still updates fine to 0.75.
    group->setPlaybackTrackKnobs (-1.0f, 0.75f, false);
    EXPECT_EQ (group->getKnobCache().focus, 2.0f);
    EXPECT_EQ (group->getKnobCache().fine, 0.75f);

    // Switching to set B shows zeros. Set B is then edited, and switching back returns false and
    // the set-A focus of 2.0.
    EXPECT_TRUE (group->toggleABSetup());   // set B: zeros
    EXPECT_EQ (group->getKnobCache().focus, 0.0f);
    group->setPlaybackTrackKnobs (4.0f, 0.0f, false);
    EXPECT_FALSE (group->toggleABSetup());
    EXPECT_EQ (group->getKnobCache().focus, 2.0f);

    EXPECT_EQ (group->getWaveformData(), a->getWaveformData());
    EXPECT_EQ (group->getMixedWaveformData(), a->getMixedWaveformData());
    EXPECT_EQ (group->getMaximumSelectedTrackOriginal(), a->getMaximumForOriginalSignal());

    // The remix job rebuilds the mixed overview at the current knobs.
    const std::vector<float> before (a->getMixedWaveformData(), a->getMixedWaveformData() + 16384);
    // runJob is called directly on this thread. Its result is checked as the mixed overview
    // differs from before at the nonzero knobs.
    EXPECT_EQ (group->runJob(), juce::ThreadPoolJob::jobHasFinished);
    EXPECT_NE (std::vector<float> (a->getMixedWaveformData(), a->getMixedWaveformData() + 16384), before);

    // The header is written first, so needing a flush afterwards comes from resetAllKnobs alone.
    // The reset zeroes every track's knobs, not just the selected one.
    ASSERT_TRUE (group->writeHeader (group->getFilename()));
    group->resetAllKnobs();
    EXPECT_TRUE (group->needsFlush());
    EXPECT_EQ (group->getKnobCache().focus, 0.0f);
    for (auto& t : group->getTrackList())
    {
        t->getKnobs (&focus, &fine, &bypass);
        EXPECT_EQ (focus, 0.0f);
        EXPECT_EQ (fine, 0.0f);
        EXPECT_FALSE (bypass);
    }

    group->changePlaybackTrack (1);
    // Track b was imported without the flag, so selecting it gives no mixed overview.
    EXPECT_EQ (group->getMixedWaveformData(), nullptr);   // not processed
}

TEST (GroupModel, KnobChangesReachTheKnobCacheOfTheSelectedTrackOnly)
{
    Environment env;
    auto group = env.newGroup();
    ASSERT_TRUE (importTrack (*group, "/a.wav", 20000, true, 1)->isLoaded());
    ASSERT_TRUE (importTrack (*group, "/b.wav", 20000, true, 2)->isLoaded());
    ASSERT_EQ (group->getSelectedTrackIndex(), 0);
    // Cleared so the next check shows that changing another track's knobs sets the flag.
    group->setNeedsFlush (false);

    // Another track's set changes without touching what plays; the selected track's reaches it at once.
    EXPECT_TRUE (group->setTrackKnobs (1, 3.0f, 0.25f, true));
    EXPECT_EQ (group->getKnobCache().focus, 0.0f);
    EXPECT_TRUE (group->needsFlush());

    EXPECT_TRUE (group->setTrackKnobs (0, 2.5f, 0.3f, false));
    EXPECT_EQ (group->getKnobCache().focus, 2.5f);
    EXPECT_EQ (group->getKnobCache().fine, 0.3f);
    EXPECT_FALSE (group->getKnobCache().bypass);

    EXPECT_TRUE (group->setTrackKnobs (0, -1.0f, 0.5f, false));   // -1 keeps the focus
    EXPECT_EQ (group->getKnobCache().focus, 2.5f);
    EXPECT_EQ (group->getKnobCache().fine, 0.5f);

    // Only indices 0 and 1 exist, so 2 and -1 are rejected.
    EXPECT_FALSE (group->setTrackKnobs (2, 1.0f, 1.0f, false));
    EXPECT_FALSE (group->setTrackKnobs (-1, 1.0f, 1.0f, false));

    // Selecting the other track loads its set.
    group->changePlaybackTrack (1);
    EXPECT_EQ (group->getKnobCache().focus, 3.0f);
    EXPECT_EQ (group->getKnobCache().fine, 0.25f);
    EXPECT_TRUE (group->getKnobCache().bypass);
}

namespace
{
    /** Holds a pool thread until the event is signalled. */
    struct Blocker : juce::ThreadPoolJob
    {
        explicit Blocker (juce::WaitableEvent& e) : ThreadPoolJob ("blocker"), event (e) {}
        // Waiting with -1 has no timeout, so the job holds its pool thread until the test signals
        // the event.
        JobStatus runJob() override   { event.wait (-1); return jobHasFinished; }
        juce::WaitableEvent& event;
    };
}

TEST (GroupModel, TheMixedOverviewEndsAtTheLastKnobValuesHoweverFastTheyChange)
{
    Environment env;
    auto group = env.newGroup();
    auto* track = importTrack (*group, "/a.wav", 20000, true, 1);
    ASSERT_TRUE (track != nullptr && track->isLoaded());

    // Two threads let a remix run while a new request is made for the same group.
    TamberonThreadPool pool (2);
    const auto mixed = [track] { return std::vector<float> (track->getMixedWaveformData(), track->getMixedWaveformData() + 16384); };
    int stale = 0;

    // Each time, the knob turns again while the remix of the previous turn runs: the new values must
    // be mixed too, by that job or by a new one.
    for (int step = 0; step < 200; ++step)
    {
        group->setPlaybackTrackKnobs (1.0f, 0.9f, false);
        group->requestRemix (pool);

        // Waits until the first remix is running or already gone, so the second knob turn lands
        // during it.
        while (pool.contains (group.get()) && ! pool.isJobRunning (group.get()))
            juce::Thread::yield();

        // The focus cycles through five values: step 3 gives 3 × 0.5 + 2.0 = 3.5.
        group->setPlaybackTrackKnobs ((float) (step % 5) * 0.5f + 2.0f, 0.3f, false);
        group->requestRemix (pool);
        ASSERT_TRUE (pool.waitForJobToFinish (group.get(), 10000));

        // The overview shown is compared with a fresh mix at the current knobs. A difference means
        // the last values never reached the overview.
        const auto shown = mixed();
        track->mixWaveformData();   // at the values the knobs have now

        if (mixed() != shown)
            ++stale;
    }

    EXPECT_EQ (stale, 0);
    EXPECT_EQ (pool.getNumJobs(), 0);

    // A job removed from the pool before it ran is queued again by the next request.
    juce::WaitableEvent release;
    TamberonThreadPool single (1);
    Blocker blocker (release);
    // The blocker holds the single thread, so the group's job stays queued and can be removed
    // before it runs.
    single.addJob (&blocker, false);
    group->requestRemix (single);
    ASSERT_TRUE (single.contains (group.get()));
    ASSERT_TRUE (single.removeJob (group.get(), false, 1000));
    group->requestRemix (single);
    EXPECT_TRUE (single.contains (group.get()));
    release.signal();
    EXPECT_TRUE (single.waitForJobToFinish (group.get(), 10000));
}

TEST (GroupModel, ARemixRequestRemixesTheTrackItWasMadeForWhateverIsSelectedWhenItRuns)
{
    Environment env;
    auto group = env.newGroup();
    auto* a = importTrack (*group, "/a.wav", 20000, true, 1);
    auto* b = importTrack (*group, "/b.wav", 20000, true, 2);
    ASSERT_TRUE (a != nullptr && a->isLoaded() && b != nullptr && b->isLoaded());
    ASSERT_EQ (group->getSelectedTrackIndex(), 0);

    // Gives the expected overview at a track's own knobs. It then copies the shown data back, so
    // measuring changes nothing the later checks read.
    auto mixedOf = [] (Track* t) { return std::vector<float> (t->getMixedWaveformData(), t->getMixedWaveformData() + 16384); };
    auto mixedAtItsKnobs = [&mixedOf] (Track* t)
    {
        const auto shown = mixedOf (t);
        t->mixWaveformData();
        const auto expected = mixedOf (t);
        std::copy (shown.begin(), shown.end(), t->getMixedWaveformData());
        return expected;
    };

    // The pool's one thread is held, so the job starts only after the selection has moved.
    juce::WaitableEvent release;
    TamberonThreadPool single (1);
    Blocker blocker (release);
    single.addJob (&blocker, false);

    const auto before = mixedOf (a);
    group->setPlaybackTrackKnobs (4.5f, 0.2f, false);   // track A, selected
    group->requestRemix (single);
    // Checked first so the later comparison cannot pass just because new knobs mix to the same
    // overview.
    ASSERT_NE (mixedAtItsKnobs (a), before);

    // The selection moves to B while the job waits behind the blocker. The job must still remix A,
    // and B stays matched to its own knobs.
    group->changePlaybackTrack (1);                      // B, before the job runs
    ASSERT_EQ (group->getSelectedTrackIndex(), 1);
    release.signal();
    ASSERT_TRUE (single.waitForJobToFinish (group.get(), 10000));

    EXPECT_EQ (mixedOf (a), mixedAtItsKnobs (a));
    EXPECT_EQ (mixedOf (b), mixedAtItsKnobs (b));

    // A request for a track by its index, whatever is selected.
    release.reset();
    single.addJob (&blocker, false);
    group->setTrackKnobs (0, 1.5f, 0.9f, false);
    group->requestRemix (single, 0);
    release.signal();
    ASSERT_TRUE (single.waitForJobToFinish (group.get(), 10000));
    EXPECT_EQ (mixedOf (a), mixedAtItsKnobs (a));
}

TEST (GroupModel, ChangingThePlayedTrack)
{
    Environment env;
    auto group = env.newGroup();
    addTracks (*group, { DrumType::kick, DrumType::snare });
    EXPECT_EQ (group->getPlayingTrackIndex(), 0);

    EXPECT_TRUE (group->changePlaybackTrack (1));
    EXPECT_EQ (group->getSelectedTrackIndex(), 1);
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);
    EXPECT_EQ (group->getPlaybackTrack(), 1);

    // An index outside the list returns false and selects the first track not deleted, here index
    // 0.
    EXPECT_FALSE (group->changePlaybackTrack (7));   // outside: the first track that is not deleted
    EXPECT_EQ (group->getSelectedTrackIndex(), 0);

    group->getTrackAtIndex (0)->setDeleted (true);
    // The selected track is now deleted, so getPlaybackTrack answers -1 even though index 0 stays
    // selected.
    EXPECT_EQ (group->getPlaybackTrack(), -1);

    // A deleted track is never selected: asking for it selects the first track that is not deleted.
    EXPECT_FALSE (group->changePlaybackTrack (0));
    EXPECT_EQ (group->getSelectedTrackIndex(), 1);
    EXPECT_EQ (group->getPlayingTrackIndex(), 1);
    EXPECT_FALSE (group->changePlaybackTrack (0));
    EXPECT_EQ (group->getPlaybackTrack(), 1);
}
