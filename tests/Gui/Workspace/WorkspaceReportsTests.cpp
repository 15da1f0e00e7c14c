// What the user is told when something the workspace is asked to do fails or is refused: each bad
// input gives exactly one warning, naming the right file and why, and changes nothing else on disk.
#include <gtest/gtest.h>

#include "ChildTestRun.h"
#include "CraftedAudio.h"
#include "GroupTestSupport.h"
#include "ImportTestSupport.h"
#include "Model/TamberonFormatReader.h"
#include "PendingMessages.h"
#include "Unprivileged.h"
#include "WorkspaceFixture.h"
#include "Util/TamberonText.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

using namespace WorkspaceFixture;
using ImportTestSupport::writeSource;

namespace
{
    class WorkspaceReports : public WorkspaceFixture::Test {};

    /** Every warning the user was shown: the "Warning" alerts and the warning pop-ups (one per kind,
        its title and its texts). */
    juce::StringArray warningsShown (const Rig& rig)
    {
        juce::StringArray shown;

        // Only questions titled "Warning" count, so the save or close questions a test answers are
        // not mistaken for warnings.
        for (auto& q : rig.dialogs.questions)
            if (q.title == "Warning")
                shown.add (q.message);

        // Each warning pop-up becomes one entry, its kind's description followed by its texts one
        // per line, so a contains check can find a path in any of them.
        for (auto& alert : rig.dialogs.warningAlerts)
            shown.add (TamberonMessageBox::getMessageTypeDescription (alert.kind) + "\n" + alert.texts.joinIntoString ("\n"));

        return shown;
    }

    /** Every file under a folder with its bytes. */
    std::map<juce::String, ImportTestSupport::FileBytes> snapshot (const juce::File& folder)
    {
        std::map<juce::String, ImportTestSupport::FileBytes> files;

        // Walks subfolders and skips hidden files; keys are paths relative to folder, so two
        // snapshots of one folder compare entry by entry with ==.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
            files[entry.getFile().getRelativePathFrom (folder)] = contentsOf (entry.getFile());

        return files;
    }

    /** A group file of one track whose record holds pairs metadata pairs ("k" = "v"), built byte by
        byte: the writer would take far too long to set that many keys. */
    juce::File groupFileWithPairs (const juce::File& file, juce::int64 pairs)
    {
        using namespace GroupTestSupport;
        // The zero-filled start is sized from length, the same value the record stores at offsets
        // 8 (as 4 * length) and 48.
        const juce::int64 length = 16384;
        Bytes b ((size_t) (4 * length + 65536), 0);

        // Each entry is 18 bytes; the length is passed explicitly because the literal holds zero
        // bytes that would otherwise end the string.
        const std::string pair ("k\x01\0\0\0\0\0\0\0v\x01\0\0\0\0\0\0\0", 18);
        // Reserving once keeps 2000000 appends of 18 bytes (36000000 bytes) from reallocating the
        // buffer again and again.
        b.reserve (b.size() + (size_t) pairs * pair.size() + 1024);
        for (juce::int64 p = 0; p < pairs; ++p)
            appendStr (b, pair);
        // The count follows the entries, and metadataEnd, taken right after it, is what the record
        // stores at offset 88.
        append64 (b, (juce::uint64) pairs);
        const auto metadataEnd = b.size();

        const std::string path ("/rec/Kick.wav");
        // nameAt is where the path's bytes start; the record stores it at offset 16 and the path's
        // length at 24.
        const auto nameAt = b.size();
        appendStr (b, path);
        append64 (b, path.size());
        appendStr (b, "Take");
        append64 (b, 4);
        append32 (b, 0);

        // The record is 144 zero bytes filled in at fixed offsets; the double rate is copied bit
        // for bit into a uint64 because put64 takes integers.
        const auto at = b.size();
        b.resize (at + 144, 0);
        put64 (b, at + 8, (juce::uint64) (4 * length));
        put64 (b, at + 16, nameAt);
        put64 (b, at + 24, path.size());
        put32 (b, at + 32, 24);
        const double rate = 44100.0;
        juce::uint64 rateBits;
        std::memcpy (&rateBits, &rate, 8);
        put64 (b, at + 40, rateBits);
        put64 (b, at + 48, (juce::uint64) length);
        put32 (b, at + 56, 1);
        put32 (b, at + 60, 1);
        put32 (b, at + 64, 1);
        put64 (b, at + 88, metadataEnd);
        put32 (b, at + 104, 2);
        putF32 (b, at + 136, 1.5f);
        // Computed only once every field of the record is set; withRate later rewrites offset 40,
        // which its own comment places outside the checksum.
        const auto checksum = recordHash (b, at);

        // The tail is 24 bytes in all (4 + 8 + 8 + 4), ending with a float written in place after
        // the buffer grows by 4.
        append32 (b, 1);
        append64 (b, checksum);
        append64 (b, 0);
        b.resize (b.size() + 4);
        putF32 (b, b.size() - 4, 1.5f);
        writeBytes (file, b);
        return file;
    }

    /** The group file at file with record 0's sample rate set to rate (outside the checksum). */
    juce::File withRate (const juce::File& file, double rate)
    {
        auto bytes = GroupTestSupport::readBytes (file);
        // Assumes the file ends with a single 144-byte record and a 24-byte tail, the sizes
        // groupFileWithPairs writes; with more records an earlier record's bytes would be the ones
        // edited.
        const auto records = bytes.size() - 24 - 144;   // the one record
        juce::uint64 bits;
        std::memcpy (&bits, &rate, 8);
        // Offset 40 of the record is where groupFileWithPairs puts the sample rate's bits.
        GroupTestSupport::put64 (bytes, records + 40, bits);
        GroupTestSupport::writeBytes (file, bytes);
        return file;
    }

    struct Case
    {
        // Used both for the trace of a failing case and, with spaces and dots replaced, as the
        // name of the case's folder.
        const char* name;
        /** Makes the bad input in the folder; returns the file the one warning must name. */
        std::function<juce::File (const juce::File& folder)> prepare;
        /** Asks the workspace to use it. */
        std::function<void (Rig&, const juce::File&)> ask;
        const char* reason;   // a part of the warning that says why
    };
}

TEST_F (WorkspaceReports, EachBadInputGivesOneWarningNamingItsFileAndChangesNothingElse)
{
    SKIP_WITHOUT_DISPLAY();

    // The three ways in: openGroupFiles directly, add then drop as a drag does, and the
    // command-line list followed by the same drop.
    auto open = [] (Rig& rig, const juce::File& file) { rig->openGroupFiles ({ file }); };
    auto import = [] (Rig& rig, const juce::File& file)
    {
        rig->addFilesToWorkspace ({ file.getFullPathName() });
        rig->dropFilesToWorkspace();
    };
    auto fromCommandLine = [] (Rig& rig, const juce::File& file)
    {
        rig->addFilesFromCommandLine ({ file.getFullPathName() });
        rig->dropFilesToWorkspace();
    };
    auto cut = [] (const juce::File& file, juce::int64 keep)
    {
        auto bytes = GroupTestSupport::readBytes (file);
        // A keep of 0 or more keeps that many leading bytes; a negative keep drops that many from
        // the end, so 31 leaves 31 bytes and -100 removes the last 100.
        bytes.resize ((size_t) (keep >= 0 ? keep : (juce::int64) bytes.size() + keep));
        GroupTestSupport::writeBytes (file, bytes);
        return file;
    };
    auto damagedGroupFile = [cut] (juce::int64 keep)
    {
        // Each damaged file starts as a valid Take.tbg and is then cut, so its length is the only
        // thing that differs.
        return [cut, keep] (const juce::File& f) { return cut (makeGroupFile (f, "Take.tbg"), keep); };
    };
    auto badChecksum = [] (const juce::File& f)
    {
        const auto file = makeGroupFile (f, "Take.tbg");
        auto bytes = GroupTestSupport::readBytes (file);
        // Flips bits in one byte 20 from the end; the length stays as it was, so only the content
        // is wrong.
        bytes[bytes.size() - 20] ^= 0x5a;
        GroupTestSupport::writeBytes (file, bytes);
        return file;
    };
    auto atRate = [] (double rate)
    {
        // The rate is written after makeGroupFile, outside the checksum, so the record's rate is
        // the only fault the reader can find.
        return [rate] (const juce::File& f) { return withRate (makeGroupFile (f, "Take.tbg"), rate); };
    };

    // Each case must give exactly one warning holding both the file's full path and its reason
    // text; the expected texts print whole rates without a fraction and others with up to 17
    // significant digits.
    const std::vector<Case> cases {
        { "group file cut to 31 bytes", damagedGroupFile (31), open, "could not be opened: it is a damaged group file (too short for a tail)" },
        { "group file cut by one byte", damagedGroupFile (-1), open, "could not be opened: it is a damaged group file (" },
        { "group file cut inside the records", damagedGroupFile (-100), open, "could not be opened: it is a damaged group file (" },
        { "group file cut inside the tail", damagedGroupFile (-300), open, "could not be opened: it is a damaged group file (" },
        { "record at 0 Hz", atRate (0.0), open, "damaged group file (damaged record: track 1's sample rate reads 0 Hz)" },
        { "record at 2.7e-312 Hz", atRate (2.7e-312), open, "damaged record: track 1's sample rate reads 2.7000000000012911e-312 Hz" },
        { "record at 947 Hz", atRate (947.0), open, "damaged record: track 1's sample rate reads 947 Hz" },
        { "record at 1e12 Hz", atRate (1.0e12), open, "damaged record: track 1's sample rate reads 1000000000000 Hz" },
        { "record at infinite Hz", atRate (std::numeric_limits<double>::infinity()), open, "damaged record: track 1's sample rate reads inf Hz" },
        { "record at 1e300 Hz", atRate (1.0e300), open, "damaged record: track 1's sample rate reads 1.0000000000000001e+300 Hz" },
        { "record with 2 M metadata pairs", [] (const juce::File& f) { return groupFileWithPairs (f.getChildFile ("Pairs.tbg"), 2000000); },
          open, "more than 65536 metadata pairs" },
        { "damaged group file from the recent files", badChecksum,
          [] (Rig& rig, const juce::File& file)
          {
              // With settings reset, this is the only recent file, so the menu id at the base of
              // the recent-files range opens it.
              rig->addRecentFile (file);
              rig->openRecentFile (TamberonWorkspace::recentFilesBaseItemId);
          }, "the records do not match their checksum" },
        { "damaged group file on the command line", badChecksum, fromCommandLine, "the records do not match their checksum" },
        { "damaged group file dropped", badChecksum, import, "the records do not match their checksum" },
        { "missing path on the command line", [] (const juce::File& f) { return f.getChildFile ("Gone.wav"); },
          fromCommandLine, "missing" },
        { "22.05 kHz first file of a group", [] (const juce::File& f) { return writeSource (f.getChildFile ("Low.wav"), 22050, 40 * 22050, 1); },
          import, "(22.05 kHz; the program takes 44.1, 48, 88.2, 96 or 192 kHz)" },
        { "AIFF cut to 1 KB", [cut] (const juce::File& f)
          { return cut (writeSource (f.getChildFile ("Cut.aif"), 44100, 100000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16), 1024); },
          import, "(damaged header: claims 200000 bytes of audio, the file holds 970)" },
        { "WAV whose header claims 2 channels", [] (const juce::File& f)
          { return CraftedAudio::withWavChannels (writeSource (f.getChildFile ("Two.wav"), 44100, 100000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 2); },
          import, "(damaged header: claims 2 channels)" },
        { "float WAV with a sample that is not a number", [] (const juce::File& f)
          { return CraftedAudio::withFloatSample (writeSource (f.getChildFile ("HiHat.wav"), 44100, 100000, 1), 4410, std::nanf ("")); },
          import, "(a sample that is not a number at 0:00.100)" },
        { "float WAV with an infinite sample", [] (const juce::File& f)
          { return CraftedAudio::withFloatSample (writeSource (f.getChildFile ("HiHat.wav"), 44100, 100000, 1), 44100, INFINITY); },
          import, "(an infinite sample at 0:01.000)" },
        { "float WAV with a sample of 1e9", [] (const juce::File& f)
          { return CraftedAudio::withFloatSample (writeSource (f.getChildFile ("HiHat.wav"), 44100, 100000, 1), 0, -1.0e9f); },
          import, "(a sample of -1e+09 at 0:00.000, far beyond full scale)" },
        { "a folder named like an audio file", [] (const juce::File& f)
          { auto folder = f.getChildFile ("Take 2.wav"); folder.createDirectory(); return folder; },
          import, "(a folder, not an audio file)" },

        // 100000 frames claimed, 40000 held: it loads at 40000 frames with the short-track warning.
        { "WAV cut short", [cut] (const juce::File& f)
          { return cut (writeSource (f.getChildFile ("Cut.wav"), 44100, 100000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT), -4 * 60000); },
          import, "(0.9secs)" },
        { "a stream that is not CAF named .caf", [] (const juce::File& f)
          {
              // The bytes are not a CAF stream although the name ends in .caf, so the refusal has
              // to come from the content, not the extension.
              auto file = f.getChildFile ("Song.caf");
              juce::MemoryBlock mp3;
              mp3.append ("ID3\x03\0\0\0\0\0\x0a", 10);
              // 400 copies of the same 8 bytes follow the 10-byte header written above.
              for (int frame = 0; frame < 400; ++frame)
                  mp3.append ("\xff\xfb\x90\x64\0\0\0\0", 8);
              // The write is checked here because prepare can only return the file.
              EXPECT_TRUE (file.replaceWithData (mp3.getData(), mp3.getSize()));
              return file;
          }, import, "(not audio in a format the program reads)" },
        { "a group file that the system cannot write", [] (const juce::File& f)
          {
              // As long and as deep as the group likes: the write is the only thing that fails.
              writeSource (f.getChildFile ("Snare.wav"), 44100, 31 * 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
              return makeGroupFile (f, "Full.tbg", 40000);
          },
          [] (Rig& rig, const juce::File& file)
          {
              // The group must open cleanly before the drop, or the warning counted below could
              // come from the open instead.
              auto group = rig->addGroup (file.getFullPathName(), true);
              ASSERT_NE (group, nullptr);
              // Kept so the check afterwards compares with the group's own earlier state rather
              // than with a fixed value.
              const bool changedBefore = group->hasGroupChanged();
              rig->beginFileDrag ({ file.getSiblingFile ("Snare.wav").getFullPathName() });
              // The limit is 1000 bytes above the group file's current size; 31 seconds of 24-bit
              // mono audio is about 4 MB, so the write must fail with the system's too-large
              // error.
              withFileSizeLimit (file.getSize() + 1000, [&] { rig->dropFilesToWorkspace(); });

              // Nothing reached the file: the group is as saved as it was.
              EXPECT_FALSE (group->needsFlush());
              EXPECT_EQ (group->hasGroupChanged(), changedBefore);
          }, "could not be written (File too large), so " },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For example "22.05 kHz first file of a group" becomes the folder
        // "22-05-kHz-first-file-of-a-group".
        const auto caseFolder = folder.getChildFile (juce::String (c.name).replaceCharacters (" .", "--"));
        ASSERT_TRUE (caseFolder.createDirectory());
        // Settings are reset and a new Rig built for each case, so neither recent files nor
        // recorded dialogs carry over from the case before.
        resetSettings();
        Rig rig;

        const auto file = c.prepare (caseFolder);
        // Taken after prepare and before ask, so only what the workspace itself wrote would change
        // it.
        const auto before = snapshot (caseFolder);
        c.ask (rig, file);

        const auto shown = warningsShown (rig);
        // On failure every warning shown is printed, separated by dashes, to show which one was
        // extra.
        ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n----\n");
        EXPECT_TRUE (shown[0].contains (file.getFullPathName())) << shown[0];
        EXPECT_TRUE (shown[0].contains (c.reason)) << shown[0];
        // The bad input must be reported as a warning only, with no error queued for reporting
        // besides.
        EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
        EXPECT_TRUE (snapshot (caseFolder) == before) << "nothing on disk changed";
    }
}

TEST_F (WorkspaceReports, TheListsAreToldThatAFailedImportsTrackLeftBeforeItsWarningShows)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    writeSource (folder.getChildFile ("Snare.wav"), 44100, 31 * 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const auto file = makeGroupFile (folder, "Full.tbg", 40000);
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // What the lists were told is delivered before each job; what they are told after it, while the
    // warning is open (its message loop delivers it).
    rig.dialogs.beforeEachWorker = [&] (TamberonProgressWorker&) { rig.flushChanges(); };
    // Both start at -1, so if the warning never opens the checks below fail instead of passing on
    // stale values.
    int tracksAtTheWarning = -1, changesAtTheWarning = -1;
    rig.dialogs.whileNextQuestionIsOpen = [&]
    {
        tracksAtTheWarning = group->getNumberOfTracks();
        // flushChanges returns how many changes it delivered; more than zero while the warning is
        // open means the failed track's removal reaches the lists before the user reads the
        // warning.
        changesAtTheWarning = rig.flushChanges();
    };

    rig->beginFileDrag ({ folder.getChildFile ("Snare.wav").getFullPathName() });
    // The same limit as in the table above: 1000 bytes above the group file is far less than the
    // dropped audio needs.
    withFileSizeLimit (file.getSize() + 1000, [&] { rig->dropFilesToWorkspace(); });

    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_TRUE (rig.dialogs.questions[0].message.contains ("could not be written")) << rig.dialogs.questions[0].message;
    // One track means the dropped track was already taken out again by the time the warning
    // opened.
    EXPECT_EQ (tracksAtTheWarning, 1);   // the group's own track only
    EXPECT_GT (changesAtTheWarning, 0) << "the lists still show the track that failed";
}

TEST_F (WorkspaceReports, AFileDroppedIntoAGroupFileTheUserMayNotWriteGivesOnePermissionDeniedAndLeavesItAsItWas)
{
    SKIP_WITHOUT_DISPLAY();

    // Returns without checks unless ChildTestRun reports that this test runs in a process of its
    // own.
    if (! ChildTestRun::inProcessOfItsOwn())
        return;

    // Modes do not hold back root, as whom the tests run: the window's import path runs in a child
    // process as an unprivileged user, with a home of that user's own, on a group file the user may
    // read but not write, in a folder the user may not write either.
    TestSupport::TempFolder base ("read-only-import", juce::File::getSpecialLocation (juce::File::tempDirectory));
    const auto home = TestSupport::makeUnprivilegedHome (base.folder);
    // 0755 lets the unprivileged user enter the base folder and reach the home and the files
    // inside it.
    ASSERT_EQ (::chmod (base.folder.getFullPathName().toRawUTF8(), 0755), 0);

    // The files are made through this callback, and the group file is made 0444 in it, so they
    // exist before the user loses write access.
    const TestSupport::ReadOnlyFolder folder ([&] (const juce::File& f)
    {
        // As long and as deep as the group likes: the write is the only thing that fails.
        writeSource (f.getChildFile ("Snare.wav"), 44100, 31 * 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        makeGroupFile (f, "Locked.tbg", 40000);
        ::chmod (f.getChildFile ("Locked.tbg").getFullPathName().toRawUTF8(), 0444);
    });

    const auto file = folder.file ("Locked.tbg");
    const auto before = contentsOf (file);

    // The import runs in the forked child; the parent's checks after it see only what reached the
    // disk.
    TestSupport::runInForkedChild ([&]
    {
        TestSupport::useHome (home);

        // The workers' windows are laid out on the screen, whose key the unprivileged user may not
        // read: the child opens its own connection to the display first (this process has none yet
        // that it would share with the parent).
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
        ASSERT_TRUE (TestSupport::dropRoot());
        // Proves the setup: if the user could still write the file, the refusal checked below
        // would not arise.
        ASSERT_NE (::access (file.getFullPathName().toRawUTF8(), W_OK), 0);
        resetSettings();

        Rig rig;
        auto group = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        const bool changedBefore = group->hasGroupChanged();
        rig->beginFileDrag ({ folder.file ("Snare.wav").getFullPathName() });
        rig->dropFilesToWorkspace();

        const auto shown = warningsShown (rig);
        ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n----\n");
        EXPECT_TRUE (shown[0].contains (file.getFullPathName())) << shown[0];
        // The expected reason is built from strerror(EACCES), so it matches the system's own
        // wording for permission denied.
        EXPECT_TRUE (shown[0].contains ("could not be written (" + juce::String (std::strerror (EACCES)) + "), so ")) << shown[0];
        EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());

        // Nothing reached the file: the group is as saved as it was, with its one track.
        EXPECT_FALSE (group->needsFlush());
        EXPECT_EQ (group->hasGroupChanged(), changedBefore);
        EXPECT_EQ (group->getNumberOfTracks(), 1);
        EXPECT_TRUE (contentsOf (file) == before);
    });

    // The file is byte for byte as it was and opens with its track; nothing was left beside it.
    EXPECT_TRUE (contentsOf (file) == before);
    Rig rig;
    auto reopened = rig->getGroupFromTBG (file);
    ASSERT_TRUE (reopened != nullptr && reopened->isGroupConcrete());
    ASSERT_EQ (reopened->getNumberOfTracks(), 1);
    EXPECT_TRUE (reopened->isTrackLoaded (0));
    // The two files are Snare.wav and Locked.tbg as the callback made them, so nothing else was
    // left in the folder.
    EXPECT_EQ (folder.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2);
}

TEST_F (WorkspaceReports, ACopyIntoAGroupAtAnotherRateIsRefusedWithBothRatesAndChangesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto targetFile = folder.getChildFile ("Target.tbg");
    const auto sourceFile = folder.getChildFile ("Source.tbg");
    ASSERT_TRUE (writeGroupFile (targetFile, { { DrumType::kick } }, "Target"));
    // Both source tracks are at 48 kHz, while the target's track is at the rate the warning
    // reports as the group's, 44.1 kHz.
    ASSERT_TRUE (writeGroupFile (sourceFile, { { DrumType::snare, 20000, false, false, "/rec/Snare.wav", 48000.0 },
                                               { DrumType::tomLow, 20000, false, false, "/rec/Tom.wav", 48000.0 } }, "Source"));

    auto target = rig->addGroup (targetFile.getFullPathName(), true);
    auto source = rig->getGroupFromTBG (sourceFile);
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (source != nullptr && source->isGroupConcrete());
    const auto before = snapshot (folder);

    // { false, true } picks only the second track, Tom.wav; the call still returns true, and the
    // refusal shows only as the one alert.
    EXPECT_TRUE (rig->addTracksFromGroup (source.get(), target, { false, true }));

    // The single track is the target's own kick, so nothing from the source was added.
    EXPECT_EQ (target->getNumberOfTracks(), 1);
    EXPECT_FALSE (target->needsFlush());
    EXPECT_TRUE (snapshot (folder) == before);

    ASSERT_EQ (warningsShown (rig).size(), 1);
    ASSERT_EQ (rig.dialogs.warningAlerts.size(), 1u);
    EXPECT_EQ (rig.dialogs.warningAlerts[0].kind, TamberonMessageBox::differentSampleRate);
    EXPECT_EQ (rig.dialogs.warningAlerts[0].texts, juce::StringArray ("/rec/Tom.wav (48 kHz; the group is at 44.1 kHz)"));
}

TEST_F (WorkspaceReports, ACopyThatCannotReadItsSourceSaysWhichTrackAndWhy)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto sourceFile = folder.getChildFile ("Source.tbg");
    ASSERT_TRUE (writeGroupFile (sourceFile, { { DrumType::snare, 20000, false, false, "/rec/Snare.wav" } }, "Source"));
    auto source = rig->getGroupFromTBG (sourceFile);
    ASSERT_TRUE (source != nullptr && source->isGroupConcrete());
    auto target = rig->addEmptyGroup (true, true);
    // The empty group's scratch file is read now so the check below can prove the failed copy
    // wrote nothing to it.
    const auto targetBefore = contentsOf (juce::File (target->getFilename()));

    // The group file went away after the track picker read it.
    ASSERT_TRUE (sourceFile.deleteFile());
    // The call returns true although the track could not be copied; the failure shows only as the
    // warning below.
    EXPECT_TRUE (rig->addTracksFromGroup (source.get(), target, { true }));

    EXPECT_EQ (target->getNumberOfTracks(), 0);
    EXPECT_TRUE (contentsOf (juce::File (target->getFilename())) == targetBefore);
    EXPECT_EQ (warningsShown (rig), juce::StringArray ("The track /rec/Snare.wav could not be copied: its group file "
                                                        + sourceFile.getFullPathName() + " is missing."));
}

TEST_F (WorkspaceReports, AGroupFileWithTracksAtTwoRatesOpensWithAWarningAndTheAnalysisIsRefused)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
    const auto file = folder.getChildFile ("Mixed.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick, 20000, false, false, "/rec/Kick.wav" },
                                         { DrumType::snare, 20000, false, false, "/rec/Snare.wav", 48000.0 } }, "Mixed"));

    rig->openGroupFiles ({ file });
    // Opening selects the new group, which is what analyzeSelectedGroup acts on below.
    auto group = rig->getSelectedGroup();
    ASSERT_NE (group, nullptr);
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].message, "The group file " + file.getFullPathName()
                                                     + " holds tracks at different sample rates (44.1 kHz: Kick.wav; 48 kHz: Snare.wav)."
                                                       " They play at 44.1 kHz, and the group cannot be analysed until the tracks at the"
                                                       " other rates are removed.");

    const auto before = snapshot (folder);
    // Refused before any work starts, so no worker runs and nothing is written.
    EXPECT_FALSE (rig->analyzeSelectedGroup());
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_EQ (rig.dialogs.questions[1].title, "Warning");
    EXPECT_EQ (rig.dialogs.questions[1].message, "The tracks of this group are at different sample rates (44.1 kHz: Kick.wav;"
                                                 " 48 kHz: Snare.wav). Remove the tracks at one of the rates, or move them into a"
                                                 " group of their own, before analyzing.");
    // The only worker title is the one from opening the file.
    EXPECT_TRUE (rig.dialogs.workerTitles.size() == 1);   // the open worker's only
    EXPECT_TRUE (snapshot (folder) == before);

    // Once the tracks at the other rate are gone, the group qualifies.
    group->removeTrack (1);
    EXPECT_TRUE (TamberonWorkspace::qualifiesForAnalysis (*group));
}

TEST_F (WorkspaceReports, TextThatIsNotUTF8OpensWithoutAWord)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = makeGroupFile (folder, "Latin.tbg");

    // The description "Latin.tbg" becomes "Latin\xe9tbg" in the file: one byte that is not UTF-8.
    auto bytes = GroupTestSupport::readBytes (file);
    const std::string description ("Latin.tbg");
    // Searching from the back finds the last "Latin.tbg" in the file; at points at its final 'g'.
    const auto at = std::search (bytes.rbegin(), bytes.rend(), description.rbegin(), description.rend());
    ASSERT_NE (at, bytes.rend());
    *(at + 3) = 0xe9;   // the '.'
    GroupTestSupport::writeBytes (file, bytes);

    rig->openGroupFiles ({ file });
    ASSERT_NE (rig->getSelectedGroup(), nullptr);
    // Compared as bytes: the byte 0xe9 must survive as it is, neither dropped nor replaced.
    EXPECT_EQ (TamberonText::toBytes (rig->getSelectedGroup()->getDescription()), "Latin\xe9tbg");
    // Text that is not UTF-8 is taken as it is, with no warning.
    EXPECT_TRUE (warningsShown (rig).isEmpty());
}

TEST_F (WorkspaceReports, SavingAGroupWhoseFileWasMovedSaysSoAndKeepsItUnsaved)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = makeGroupFile (folder, "Moved.tbg");
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    // Marked unsaved so that closing asks whether to save.
    markUnsaved (*group);
    // Moved after opening, so the group still holds the old path when the save is tried.
    ASSERT_TRUE (file.moveFileTo (folder.getChildFile ("Elsewhere.tbg")));
    const auto before = snapshot (folder);

    rig.dialogs.answers = { 1 };   // "Yes", save it
    // Returns false because the save failed, and the group stays open.
    EXPECT_FALSE (rig->checkAndremoveGroup (0, false));

    EXPECT_EQ (rig->getNumberOfGroups(), 1);
    EXPECT_TRUE (rig->getGroup (0)->needsFlush());
    // The first question is the save question; the second is the failure.
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_EQ (rig.dialogs.questions[1].message, "The group Moved.tbg could not be saved: its file " + file.getFullPathName()
                                                     + " was moved or deleted.");
    EXPECT_TRUE (snapshot (folder) == before);
}

TEST_F (WorkspaceReports, AFailedSaveCallsTheFileKeptOnlyWhenItReadsAsItWas)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> spoil;
        // In the first case the limit is 100 bytes above the file's size, so the save fails while
        // writing.
        juce::int64 sizeLimitAbove;   // a file-size limit this far above the file's size while saving (0: none)
        juce::String ending;
    };

    const Case cases[] = {
        { "the disk fills up", [] (const juce::File&) {}, 100,
          " was left as it was." },
        { "its last page was zeroed while it was open", [] (const juce::File& f)
          {
              auto bytes = GroupTestSupport::readBytes (f);
              // Zeroes the last 4096 bytes while the group holds the file open.
              std::fill (bytes.end() - 4096, bytes.end(), (juce::uint8) 0);
              juce::FileOutputStream out (f);
              // Writing from position 0 overwrites the file in place and leaves it at its old
              // length.
              out.setPosition (0);
              out.write (bytes.data(), bytes.size());
          }, 0,
          " may be damaged: keep the group open and save it under another name (Save As), which writes a new file "
          "from the group as it is now." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // Only lowercase letters are kept, so "the disk fills up" becomes thediskfillsup.tbg.
        const auto file = makeGroupFile (folder, juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".tbg");
        auto group = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (group, nullptr);
        markUnsaved (*group);
        c.spoil (file);
        // Read after spoiling, so the check below compares with the file the save found, not the
        // one the group opened.
        const auto before = GroupTestSupport::readBytes (file);

        rig.dialogs.answers = { 1 };   // "Yes", save it

        if (c.sizeLimitAbove > 0)
            withFileSizeLimit (file.getSize() + c.sizeLimitAbove, [&] { EXPECT_FALSE (rig->checkAndremoveGroup (0, false)); });
        else
            EXPECT_FALSE (rig->checkAndremoveGroup (0, false));

        ASSERT_EQ (rig.dialogs.questions.size(), 2u);
        // The ending tells the two cases apart: "left as it was" only when the file still reads as
        // it did, otherwise the Save As advice.
        EXPECT_TRUE (rig.dialogs.questions[1].message.endsWith (" Its file " + file.getFullPathName() + c.ending))
            << rig.dialogs.questions[1].message;
        EXPECT_TRUE (GroupTestSupport::readBytes (file) == before);
        // The failed close left the group open, so it is removed here before the next case.
        rig->removeGroup (0);
    }
}

TEST_F (WorkspaceReports, ADuplicateThatCannotReadItsSourceSaysWhy)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = makeGroupFile (folder, "Take.tbg");
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    ASSERT_TRUE (file.deleteFile());

    // Returns nullptr when the source's file is missing, with the reason kept for
    // getDuplicateFailure.
    EXPECT_EQ (rig->duplicateGroup (group, "Duplicating Group"), nullptr);
    EXPECT_EQ (rig->getDuplicateFailure(), "the track /rec/1.wav could not be copied (its group file "
                                               + file.getFullPathName() + " is missing)");
    // No partial duplicate was added.
    EXPECT_EQ (rig->getNumberOfGroups(), 1);
}

TEST_F (WorkspaceReports, ADragThatPassesOverTheWindowLeavesASavedGroupSaved)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
    const auto file = makeGroupFile (folder, "Saved.tbg");
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    // Cleared so the group starts out saved and unchanged, which the checks after the cancelled
    // drag compare against.
    group->setGroupHasChanged (false);
    ASSERT_FALSE (group->needsFlush());
    const auto source = writeSource (folder.getChildFile ("Snare.wav"), 44100, 44100, 1);
    const auto before = contentsOf (file);

    rig->beginFileDrag ({ source.getFullPathName() });
    // Waits until the dragged file has been read, so the track it adds is shown before the drag is
    // cancelled.
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! rig->isReadingDraggedFiles(); }));
    EXPECT_EQ (group->getNumberOfTracks(), 2);   // shown while the drag is over the window
    // Cancelling takes the shown track away again without marking the group changed.
    rig->cancelFileDrag();

    EXPECT_EQ (group->getNumberOfTracks(), 1);
    EXPECT_FALSE (group->needsFlush());
    EXPECT_FALSE (group->hasGroupChanged());
    EXPECT_TRUE (contentsOf (file) == before);

    // Closing asks nothing; analysing says the group has not changed.
    EXPECT_FALSE (rig->analyzeSelectedGroup());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].message, "Group has not changed since the last time you analyzed it.");
    // Returns true without asking, since the question count stays at the one from analysing.
    EXPECT_TRUE (rig->checkAndremoveGroup (0, false));
    EXPECT_EQ (rig.dialogs.questions.size(), 1u);
}
