// Importing files: which paths are taken, folders, multichannel files, drag-and-drop staging and what a
// failed import leaves behind.
#include <gtest/gtest.h>

#include "CraftedAudio.h"
#include "Formats/TamberonSourceFile.h"
#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "Model/TamberonFormatReader.h"
#include "Jobs/GroupTBGReader.h"
#include "WorkspaceFixture.h"

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace WorkspaceFixture;
using ImportTestSupport::writeSource;

namespace
{
    class WorkspaceImport : public WorkspaceFixture::Test {};

    // Sound-file format codes for writeSource: WAV with float samples, and AIFF and CAF with
    // 16-bit PCM samples.
    constexpr int wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    constexpr int aiff = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    constexpr int caf = SF_FORMAT_CAF | SF_FORMAT_PCM_16;

    // Lists each track as its file's name without the folder, then a colon and its 1-based
    // channel, in track order. For example, the second channel of a stereo Hat.wav gives
    // "Hat.wav:2". Two files with the same name in different folders give the same entries.
    juce::StringArray sourcesOf (const Group& group)
    {
        juce::StringArray sources;
        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            sources.add (juce::File (group.getTrackAtIndex (i)->getFilename()).getFileName()
                         + ":" + juce::String (group.getTrackAtIndex (i)->getChannel()));
        return sources;
    }

    /** The warning alerts shown, but those about short tracks (the test files are short). */
    std::vector<ScriptedDialogs::WarningAlert> alertsBesidesShortTracks (const Rig& rig)
    {
        std::vector<ScriptedDialogs::WarningAlert> alerts;

        // Keeps the alerts in the order in which they were recorded, so tests can compare their
        // texts by position.
        for (auto& alert : rig.dialogs.warningAlerts)
            if (alert.kind != TamberonMessageBox::shortTracks)
                alerts.push_back (alert);

        return alerts;
    }

    // Counts the tracks for which isTrackLoaded is true; this is 0 for a group with no tracks.
    int loadedTracks (const Group& group)
    {
        int n = 0;
        for (int i = 0; i < group.getNumberOfTracks(); ++i)
            n += group.isTrackLoaded (i) ? 1 : 0;
        return n;
    }
}

TEST_F (WorkspaceImport, FilterFilesKeepsFoldersAndAcceptedFilesInOrder)
{
    Rig rig;
    // Maps a name to its full path in the fixture's folder, so the input and the expected list
    // compare as whole path strings.
    auto f = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    // The extension's letter case does not matter: "a.WAV" is kept.
    writeSource (folder.getChildFile ("a.WAV"), 44100, 1000, 1);
    writeSource (folder.getChildFile ("b.aif"), 44100, 1000, 1, aiff);
    // The contents are AIFF data, yet the expected list drops this file because of its ".aifc"
    // name.
    writeSource (folder.getChildFile ("c.aifc"), 44100, 1000, 1, aiff);
    ASSERT_TRUE (folder.getChildFile ("d.txt").replaceWithText ("text"));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    // mkfifo returns 0 on success. The pipe has an accepted audio name, but it is still dropped,
    // so the filter checks more than the name.
    ASSERT_EQ (::mkfifo (f ("pipe.wav").toRawUTF8(), 0600), 0);
    writeSource (folder.getChildFile ("e.CAF"), 44100, 1000, 1, caf);
    makeGroupFile (folder, "g.tbg");

    const juce::StringArray paths { f ("a.WAV"), f ("b.aif"), f ("c.aifc"), f ("d.txt"), f ("missing.wav"), f ("sub"),
                                    f ("pipe.wav"), f ("e.CAF"), f ("g.tbg") };

    // The kept paths keep the order of the input. Folders and group files stay, while the text
    // file, the missing path, the .aifc file and the pipe go.
    const juce::StringArray kept { f ("a.WAV"), f ("b.aif"), f ("sub"), f ("e.CAF"), f ("g.tbg") };
    EXPECT_EQ (rig->filterFiles (paths), kept);
}

TEST_F (WorkspaceImport, AFolderGivesOneGroupOfTheFilesMatchingEachPatternInAnyCase)
{
    Rig rig;
    const auto source = folder.getChildFile ("session");
    ASSERT_TRUE (source.createDirectory());

    // 44100 frames at 44100 Hz is one second of audio.
    writeSource (source.getChildFile ("k.WAV"), 44100, 44100, 1);
    writeSource (source.getChildFile (".hidden.wav"), 44100, 44100, 1);
    writeSource (source.getChildFile ("s.Aif"), 44100, 44100, 1, aiff);
    writeSource (source.getChildFile ("t.AIFF"), 44100, 44100, 1, aiff);
    writeSource (source.getChildFile ("u.aifc"), 44100, 44100, 1, aiff);
    writeSource (source.getChildFile ("v.caf"), 44100, 44100, 1, caf);
    ASSERT_TRUE (source.getChildFile ("w.txt").replaceWithText ("text"));
    // A pipe named like a WAV file is skipped inside the folder too.
    ASSERT_EQ (::mkfifo (source.getChildFile ("x.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (source.getChildFile ("deeper").createDirectory());
    // The file in the subfolder is not expected in the group, so only the folder's own files are
    // taken.
    writeSource (source.getChildFile ("deeper").getChildFile ("y.wav"), 44100, 44100, 1);

    // Only the folder's path is given. The expected list below is in name order and leaves out the
    // .aifc, text, pipe and subfolder entries.
    rig->addFilesToWorkspace ({ source.getFullPathName() });

    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    auto group = rig->getGroup (0);
    // The group is only added, not dropped: it is not accepted and none of its tracks has loaded
    // yet.
    EXPECT_FALSE (group->isAccepted());
    EXPECT_EQ (sourcesOf (*group), juce::StringArray ({ ".hidden.wav:1", "k.WAV:1", "s.Aif:1", "t.AIFF:1", "v.caf:1" }));
    EXPECT_EQ (loadedTracks (*group), 0);
    EXPECT_TRUE (rig.dialogs.questions.empty());
}

TEST_F (WorkspaceImport, AGroupFileAlreadyOpenIsNotAddedByAnyOtherPath)
{
    Rig rig;
    const auto file = makeGroupFile (folder, "Take.tbg");
    // The second argument is true here and in the other tests that open a group file; a null
    // result would stop the test.
    ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);
    const auto link = folder.getChildFile ("link.tbg");
    // symlink returns 0 on success; the link names the group file that is already open.
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());

    // The same file is named three ways: directly, through the link, and through a path that goes
    // into "sub" and back out with "..".
    rig->addFilesToWorkspace ({ file.getFullPathName(), link.getFullPathName(),
                                folder.getChildFile ("sub/../Take.tbg").getFullPathName() });
    EXPECT_EQ (rig->getNumberOfGroups(), 1);

    // Another file whose name differs only in letter case is another file here, and opens.
    const auto other = makeGroupFile (folder, "TAKE.tbg");
    rig->addFilesToWorkspace ({ other.getFullPathName() });
    EXPECT_EQ (rig->getNumberOfGroups(), 2);
}

// A file of two or more channels gives a track for each of its first two channels only. Both
// tracks of one file get the same drum type.
TEST_F (WorkspaceImport, StereoAndThreeChannelFilesGiveTwoTracksOfOneType)
{
    Rig rig;
    const auto stereo = writeSource (folder.getChildFile ("Kick_stereo.wav"), 44100, 44100, 2);
    const auto three = writeSource (folder.getChildFile ("Snare_three.wav"), 44100, 44100, 3);

    rig->addFilesToWorkspace ({ stereo.getFullPathName(), three.getFullPathName() });

    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    auto group = rig->getGroup (0);
    // The third channel of Snare_three.wav does not appear, so three channels still give two
    // tracks.
    EXPECT_EQ (sourcesOf (*group), juce::StringArray ({ "Kick_stereo.wav:1", "Kick_stereo.wav:2", "Snare_three.wav:1",
                                                         "Snare_three.wav:2" }));
    EXPECT_EQ (group->getDrumTypeForTrack (0), group->getDrumTypeForTrack (1));
    EXPECT_EQ (group->getDrumTypeForTrack (2), group->getDrumTypeForTrack (3));
    // Adding tracks marks the new group as changed.
    EXPECT_TRUE (group->hasGroupChanged());
}

TEST_F (WorkspaceImport, DragStagingFollowsTheTable)
{
    // The test needs a display and is skipped when there is none.
    SKIP_WITHOUT_DISPLAY();

    const auto stereo = writeSource (folder.getChildFile ("Kick.wav"), 44100, 44100, 2);
    const auto mono = writeSource (folder.getChildFile ("Snare.wav"), 44100, 44100, 1);
    const auto groupFile = makeGroupFile (folder, "take.tbg");
    const auto folderA = folder.getChildFile ("A"), folderB = folder.getChildFile ("B");
    folderA.createDirectory();
    folderB.createDirectory();
    writeSource (folderA.getChildFile ("Tom.wav"), 44100, 44100, 1);
    writeSource (folderB.getChildFile ("Hat.wav"), 44100, 44100, 1);
    // The "broken" folder holds one .wav file whose bytes are plain text, so importing it fails.
    const auto brokenFolder = folder.getChildFile ("broken");
    brokenFolder.createDirectory();
    ASSERT_TRUE (brokenFolder.getChildFile ("noise.wav").replaceWithText ("not audio at all"));

    // enter waits until the dragged files are staged; enterAtOnce goes on while their headers may
    // still be read.
    enum Step { enter, enterAtOnce, exitWindow, drop };

    // One scenario: a name for the trace, the paths dragged, the steps taken, and the totals
    // expected once all steps have run.
    struct Case
    {
        const char* name;
        juce::StringArray paths;
        std::vector<Step> steps;
        int groups, tracks, loaded;   // afterwards: groups, tracks in all, loaded tracks
        bool allAccepted;
    };

    // Worked example: "two folders dropped at once" gives one group per folder, each with a single
    // mono track, so 2 groups, 2 tracks and 2 loaded tracks. "a folder whose files fail" keeps its
    // group with 0 tracks, and that group is accepted.
    const Case cases[] = {
        { "stereo file, enter", { stereo.getFullPathName() }, { enter }, 1, 2, 0, false },
        { "stereo file, enter and leave", { stereo.getFullPathName() }, { enter, exitWindow }, 0, 0, 0, true },
        { "stereo file, dropped", { stereo.getFullPathName() }, { enter, drop }, 1, 2, 2, true },
        { "stereo file, leaves at once", { stereo.getFullPathName() }, { enterAtOnce, exitWindow }, 0, 0, 0, true },
        { "stereo file, dropped at once", { stereo.getFullPathName() }, { enterAtOnce, drop }, 1, 2, 2, true },
        { "two folders dropped at once", { folderA.getFullPathName(), folderB.getFullPathName() }, { enterAtOnce, drop }, 2, 2, 2, true },
        { "dropped, then a drag leaves", { stereo.getFullPathName() }, { enter, drop, enter, exitWindow }, 1, 2, 2, true },
        { "two folders dropped, then a drag leaves", { folderA.getFullPathName(), folderB.getFullPathName() },
          { enter, drop, enter, exitWindow }, 2, 2, 2, true },
        { "a group file dropped, then a drag leaves", { groupFile.getFullPathName() },
          { enter, drop, enter, exitWindow }, 1, 1, 1, true },
        { "a group file, enter and leave", { groupFile.getFullPathName() }, { enter, exitWindow }, 0, 0, 0, true },
        { "a folder whose files fail, dropped", { brokenFolder.getFullPathName() }, { enter, drop }, 1, 0, 0, true },
    };

    // Each case starts from a fresh Rig, so no case sees groups left by another.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        // After a drop, any further drag carries only the mono file. The check then shows that
        // cancelling this second drag leaves the dropped group as it was.
        bool dropped = false;

        for (auto step : c.steps)
        {
            if (step == enter || step == enterAtOnce)
            {
                rig->beginFileDrag (dropped ? juce::StringArray { mono.getFullPathName() } : c.paths);

                if (step == enter)
                {
                    // An ASSERT returns from the whole test, not only from this case. If
                    // runLoopUntil returns false, the cases after this one do not run.
                    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! rig->isReadingDraggedFiles(); }));
                }
            }
            else if (step == exitWindow)
                rig->cancelFileDrag();
            else
            {
                // A drop that follows enterAtOnce can come while the headers are still being read.
                // The expected totals say the staged files must still end up loaded.
                rig->dropFilesToWorkspace();
                dropped = true;
            }
        }

        // This ASSERT also ends the whole test on failure. The totals below are then summed over
        // every remaining group.
        ASSERT_EQ (rig->getNumberOfGroups(), c.groups);
        int tracks = 0, loaded = 0;
        bool allAccepted = true;

        for (int i = 0; i < rig->getNumberOfGroups(); ++i)
        {
            tracks += rig->getGroup (i)->getNumberOfTracks();
            loaded += loadedTracks (*rig->getGroup (i));
            allAccepted = allAccepted && rig->getGroup (i)->isAccepted();
        }

        EXPECT_EQ (tracks, c.tracks);
        EXPECT_EQ (loaded, c.loaded);
        EXPECT_EQ (allAccepted, c.allAccepted);
        // A group is selected exactly when at least one group remains.
        EXPECT_EQ (rig->getSelectedGroupIndex() >= 0, c.groups > 0);
    }
}

TEST_F (WorkspaceImport, ARateConflictIsWarnedAsKindOneAndTheTrackIsRemovedOnTheDrop)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("fortyeight.tbg");
    // Both tracks carry 48000.0 as their rate, which makes the group run at 48 kHz; the check
    // below confirms it.
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick, 20000, false, false, {}, 48000.0 },
                                         { DrumType::snare, 20000, false, false, {}, 48000.0 } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);
    ASSERT_EQ (group->getSampleRate(), 48000.0);

    const auto other = writeSource (folder.getChildFile ("Tom.wav"), 44100, 44100, 1);
    rig->addFilesToWorkspace ({ other.getFullPathName() });

    // A 44.1 kHz file is still listed as a track when added. It leaves only on the drop.
    EXPECT_EQ (group->getNumberOfTracks(), 3);   // filed anyway
    // The pending message gives the file's full path, its rate and the group's rate. getMessage
    // ends each entry with a newline.
    const auto text = other.getFullPathName() + " (44.1 kHz; the group is at 48 kHz)";
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::differentSampleRate), text + "\n");

    rig->dropFilesToWorkspace();

    // After the drop only the two original tracks remain, and both are loaded.
    EXPECT_EQ (group->getNumberOfTracks(), 2);
    EXPECT_EQ (loadedTracks (*group), 2);

    // One alert names the file, its rate and the group's: the worker's refusal repeats the same text.
    ASSERT_EQ (rig.dialogs.warningAlerts.size(), 1u);
    EXPECT_EQ (rig.dialogs.warningAlerts[0].kind, TamberonMessageBox::differentSampleRate);
    EXPECT_EQ (rig.dialogs.warningAlerts[0].texts, juce::StringArray (text));
    // The refusal is shown as a warning, not kept as an error to report.
    EXPECT_FALSE (TamberonMessageBox::hasErrorToReport());
}

TEST_F (WorkspaceImport, AFailedTrackInTheMiddleOfADropLosesNoOtherTracksAudio)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("session.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick, 30000 } }));
    auto group = rig->addGroup (file.getFullPathName(), true);
    ASSERT_NE (group, nullptr);

    // Copies the raw bytes of the first track's data block from the file, using its record's data
    // offset and block size. These bytes are taken before any import, to compare with afterwards.
    const juce::MemoryBlock firstBlockBefore = [&]
    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        juce::MemoryBlock block ((size_t) reader.getRecord (0).getBlockSize());
        juce::FileInputStream in (file);
        in.setPosition (reader.getRecord (0).dataOffset);
        in.read (block.getData(), (int) block.getSize());
        return block;
    }();

    // Each new source has 50000 frames; the reopened tracks must have exactly this length.
    const juce::int64 frames = 50000;
    const auto good1 = writeSource (folder.getChildFile ("Snare.wav"), 44100, frames, 1, wav, true);
    const auto bad = writeSource (folder.getChildFile ("Tom.wav"), 48000, frames, 1, wav, true);   // refused on the drop
    const auto good2 = writeSource (folder.getChildFile ("Hat.wav"), 44100, frames, 2, wav, true);   // two tracks

    rig->addFilesToWorkspace ({ good1.getFullPathName(), bad.getFullPathName(), good2.getFullPathName() });
    // 5 tracks: the original one, Snare, Tom, and two for stereo Hat.
    ASSERT_EQ (group->getNumberOfTracks(), 5);   // the 48 kHz track is filed between the good ones
    rig->dropFilesToWorkspace();

    // Only the 48 kHz Tom track was removed, and nothing is left waiting to be written.
    ASSERT_EQ (group->getNumberOfTracks(), 4);
    EXPECT_FALSE (group->needsFlush());

    // Reopened from its file: the first track's block is untouched and the new tracks hold exactly
    // their source samples.
    rig->removeGroup (0);
    Group reopened (file.getFullPathName(), rig->getReadAheadThread(), rig.transport);
    ASSERT_TRUE (reopened.isGroupConcrete());
    // "1.wav" is the file name writeGroupFile gave the original track.
    EXPECT_EQ (sourcesOf (reopened), juce::StringArray ({ "1.wav:1", "Snare.wav:1", "Hat.wav:1", "Hat.wav:2" }));

    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");
        juce::MemoryBlock block ((size_t) reader.getRecord (0).getBlockSize());
        juce::FileInputStream in (file);
        in.setPosition (reader.getRecord (0).dataOffset);
        in.read (block.getData(), (int) block.getSize());
        EXPECT_EQ (block, firstBlockBefore);
    }

    // Indexes 1 to 3 are the three imported tracks; index 0 was checked byte for byte above.
    for (int i = 1; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto* track = reopened.getTrackAtIndex (i).get();
        ASSERT_EQ (track->getLengthInSamples(), frames);
        // The track's signal memory must be allocated for all frames before GroupTBGReader reads
        // its audio into it.
        track->allocateSignalMem (frames);
        GroupTBGReader reader (track, i);
        ASSERT_TRUE (reader.readAudioFileFromTBG (file.getFullPathName()));

        // getChannel is 1-based, while rampValue takes a 0-based channel.
        const int channel = track->getChannel() - 1;
        juce::int64 mismatches = 0;
        // Mismatches are counted so a wrong track gives one failure, not one for each of its 50000
        // samples.
        for (juce::int64 s = 0; s < frames; ++s)
            mismatches += track->originalSignal[s] != ImportTestSupport::rampValue (channel, s) ? 1 : 0;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST_F (WorkspaceImport, TracksFromAnotherGroupAreCopiedOnlyWhereTheSelectionSaysSo)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("five.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::hiHat }, { DrumType::tomLow },
                                         { DrumType::overhead } }));
    // Reads a group straight from a group file without listing it in the workspace.
    auto source = rig->getGroupFromTBG (file);
    ASSERT_NE (source, nullptr);
    ASSERT_TRUE (source->isGroupConcrete());
    EXPECT_EQ (rig->getNumberOfGroups(), 0);   // not listed
    // A path that is not a group file gives no group.
    EXPECT_EQ (rig->getGroupFromTBG (folder.getChildFile ("five.wav")), nullptr);
    EXPECT_EQ (rig->addGroup (source.get(), -1), nullptr);   // its owner keeps it
    EXPECT_EQ (rig->getNumberOfGroups(), 0);

    auto target = rig->addEmptyGroup (true, true);
    // Four flags for five tracks: only indexes 1 and 3 are true. The missing fifth flag counts as
    // not selected.
    EXPECT_TRUE (rig->addTracksFromGroup (source.get(), target, { false, true, false, true }));   // shorter than 5

    // Two progress workers run, both titled "Importing data".
    EXPECT_EQ (rig.dialogs.workerTitles, juce::StringArray ({ "Importing data", "Importing data" }));
    ASSERT_EQ (target->getNumberOfTracks(), 2);
    // The copied tracks are the source's second and fourth, in the source's order.
    EXPECT_EQ (target->getTrackAtIndex (0)->getFilename(), "/rec/2.wav");
    EXPECT_EQ (target->getTrackAtIndex (1)->getFilename(), "/rec/4.wav");
}

TEST_F (WorkspaceImport, TheBitDepthWarningNamesTheFileThatDiffers)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto file = folder.getChildFile ("deep.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }));   // a 24-bit track
    ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);

    // Same bit depth as the group, so this file is not named.
    const auto same = writeSource (folder.getChildFile ("Snare.wav"), 44100, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const auto shallow = writeSource (folder.getChildFile ("Hat.wav"), 44100, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto afterIt = writeSource (folder.getChildFile ("Tom.wav"), 44100, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    rig->addFilesToWorkspace ({ same.getFullPathName(), shallow.getFullPathName(), afterIt.getFullPathName() });

    // Only the 16-bit file differs from the group's 24 bits; it is named as it is added, not the next one.
    EXPECT_EQ (TamberonMessageBox::getMessage (TamberonMessageBox::differentBitRates), shallow.getFullPathName() + " (16)\n");
}

TEST_F (WorkspaceImport, ADropOrADragLeavesATrackThatDidNotLoadWhenItsGroupWasOpenedAndItsFileAlone)
{
    SKIP_WITHOUT_DISPLAY();

    // good, bad (too short to be a track, so its import fails) and good again.
    const auto sources = folder.getChildFile ("sources");
    ASSERT_TRUE (sources.createDirectory());
    // Snare.wav has 1000 frames; it is too short to be a track, so its import fails.
    const juce::StringArray dropped { writeSource (sources.getChildFile ("Kick.wav"), 44100, 44100, 1).getFullPathName(),
                                      writeSource (sources.getChildFile ("Snare.wav"), 44100, 1000, 1).getFullPathName(),
                                      writeSource (sources.getChildFile ("Tom.wav"), 44100, 44100, 1).getFullPathName() };

    struct Case
    {
        const char* name;
        bool intoThatGroup;   // else into a new group of its own
        bool drop;            // else the drag leaves the window
    };

    const Case cases[] = {
        { "dropped into another group", false, true },
        { "dropped into that group", true, true },
        { "dragged over that group and out again", true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        const auto file = folder.getChildFile ("opened.tbg");
        // The second track is given 30000 frames, so it differs from the first.
        ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare, 30000 } }));
        auto opened = rig->addGroup (file.getFullPathName(), true);
        ASSERT_NE (opened, nullptr);

        // The second track did not load when the group was opened (as when its overview cannot be read).
        juce::WeakReference<Track> unread = opened->getTrackAtIndex (1);
        // The track is marked as not loaded, which stands for a track whose overview could not be
        // read when its group was opened.
        unread->setLoaded (false);
        // The whole file and the second track's block are captured before the import, to compare
        // with afterwards.
        const auto before = contentsOf (file);
        const auto unreadBlock = blockOf (file, 1);

        // In the first case an empty group is added, and the files go there instead of into the
        // opened group, as the check further down shows.
        if (! c.intoThatGroup)
            rig->addEmptyGroup (true, true);

        if (c.drop)
        {
            rig->addFilesToWorkspace (dropped);
            // addFilesToWorkspace only stages the files; the drop is what writes them.
            rig->dropFilesToWorkspace();
        }
        else
        {
            rig->beginFileDrag (dropped);
            // The drag leaves the window without a drop, so nothing staged may stay behind.
            rig->cancelFileDrag();
        }

        // The track that did not load is still there, untouched, with its record and block in the file.
        ASSERT_NE (unread, nullptr);
        EXPECT_EQ (opened->getTrackIndex (unread), 1);
        EXPECT_FALSE (unread->isDeleted());

        if (c.intoThatGroup && c.drop)
        {
            // Only the two good files joined it.
            ASSERT_EQ (opened->getNumberOfTracks(), 4);
            EXPECT_EQ (blockOf (file, 1), unreadBlock);
            TamberonFormatReader reader (file.createInputStream().release());
            ASSERT_TRUE (reader.isHeaderOK());
            // The file has four records after the drop, one for each track.
            EXPECT_EQ (reader.getNumRecords(), 4);
        }
        else
        {
            EXPECT_EQ (opened->getNumberOfTracks(), 2);
            // In the other cases the opened group's file is byte for byte as it was.
            EXPECT_EQ (contentsOf (file), before);
        }

        if (! c.intoThatGroup)
        {
            // The new group holds Kick and Tom, and not the too-short Snare.
            EXPECT_EQ (rig->getGroup (1)->getNumberOfTracks(), 2);
        }

        // Settings are reset at the end of each case, so the next one starts from the same state.
        resetSettings();
    }
}

TEST_F (WorkspaceImport, AFolderOrAPipeNamedLikeAudioIsNamedAndTheFilesAroundItImportAsIfItWereNotThere)
{
    SKIP_WITHOUT_DISPLAY();

    const auto a = writeSource (folder.getChildFile ("Kick.wav"), 44100, 40000, 1);
    const auto b = writeSource (folder.getChildFile ("Snare.wav"), 44100, 40000, 2);
    const auto namedFolder = folder.getChildFile ("Take 2.wav");
    ASSERT_TRUE (namedFolder.createDirectory());
    // A 48 kHz file inside the folder named "Take 2.wav". The 44100 Hz check below shows it never
    // joined the group.
    writeSource (namedFolder.getChildFile ("Tom.wav"), 48000, 40000, 1);   // would start a group at 48 kHz
    const auto pipe = folder.getChildFile ("Hat.aif");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // One entry point for importing paths. Each route ends with a drop, so the tracks get loaded.
    struct Route
    {
        const char* name;
        std::function<void (Rig&, const juce::StringArray&)> import;
    };

    const Route routes[] = {
        { "dropped", [] (Rig& rig, const juce::StringArray& paths) { rig->beginFileDrag (paths); rig->dropFilesToWorkspace(); } },
        { "imported", [] (Rig& rig, const juce::StringArray& paths) { rig->addFilesToWorkspace (paths); rig->dropFilesToWorkspace(); } },
        { "on the command line", [] (Rig& rig, const juce::StringArray& paths) { rig->addFilesFromCommandLine (paths); rig->dropFilesToWorkspace(); } },
    };

    for (auto& route : routes)
    {
        SCOPED_TRACE (route.name);

        // The same files without the two impostors give the group to compare with.
        Rig plain;
        // The same route with only the two real files gives the group that the other run must
        // match.
        route.import (plain, { a.getFullPathName(), b.getFullPathName() });
        ASSERT_EQ (plain->getNumberOfGroups(), 1);

        Rig rig;
        route.import (rig, { a.getFullPathName(), namedFolder.getFullPathName(), pipe.getFullPathName(), b.getFullPathName() });

        ASSERT_EQ (rig->getNumberOfGroups(), 1);
        EXPECT_EQ (sourcesOf (*rig->getGroup (0)), sourcesOf (*plain->getGroup (0)));
        // 3 loaded tracks: one from mono Kick and two from stereo Snare.
        EXPECT_EQ (loadedTracks (*rig->getGroup (0)), 3);
        EXPECT_EQ (rig->getGroup (0)->getSampleRate(), 44100.0);

        // One corrupted-file alert names both impostors, in the order given, each with its reason.
        ASSERT_EQ (alertsBesidesShortTracks (rig).size(), 1u);
        EXPECT_EQ (alertsBesidesShortTracks (rig)[0].kind, TamberonMessageBox::corruptedFile);
        juce::StringArray named;
        named.add (namedFolder.getFullPathName() + " (a folder, not an audio file)");
        named.add (pipe.getFullPathName() + " (not a regular file)");
        EXPECT_EQ (alertsBesidesShortTracks (rig)[0].texts, named);
    }
}

TEST_F (WorkspaceImport, AnEightChannelFileGivesItsFirstTwoChannelsWithoutAWarning)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // An 8-channel, 24-bit WAVEX file at 48 kHz. The final true argument is passed here as it is
    // to the other files whose samples are checked against rampValue.
    const auto file = writeSource (folder.getChildFile ("Toms.wav"), 48000, 50000, 8, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, true);

    rig->addFilesToWorkspace ({ file.getFullPathName() });
    rig->dropFilesToWorkspace();

    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    auto group = rig->getGroup (0);
    // Only channels 1 and 2 become tracks.
    EXPECT_EQ (sourcesOf (*group), juce::StringArray ({ "Toms.wav:1", "Toms.wav:2" }));
    EXPECT_EQ (loadedTracks (*group), 2);
    // Dropping the other six channels raises no alert and asks no question.
    EXPECT_TRUE (alertsBesidesShortTracks (rig).empty());
    EXPECT_TRUE (rig.dialogs.questions.empty());

    for (int i = 0; i < 2; ++i)
    {
        auto* track = group->getTrackAtIndex (i).get();
        track->allocateSignalMem (50000);
        ASSERT_TRUE (GroupTBGReader (track, i).readAudioFileFromTBG (group->getFilename()));
        // One sample from the middle of each track must be within 1e-6 of its channel's ramp
        // value.
        EXPECT_NEAR (track->originalSignal[12345], ImportTestSupport::rampValue (i, 12345), 1.0e-6);
        // The memory allocated for the check is freed again before the next track.
        track->freeSignalMem();
    }
}

TEST_F (WorkspaceImport, AFileWithMoreMetadataThanAGroupFileHoldsImportsCutAndSoDoTheFilesAfterIt)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;

    // 10923 cue points: 65540 metadata pairs, four more than a group file takes for a track.
    const auto markers = CraftedAudio::withChunk (CraftedAudio::plainFile (folder.getChildFile ("Markers.wav"), 44100, 40000, 1),
                                                  "cue ", 4 + 10923 * 24, CraftedAudio::wavCuePoints (10923, 10923), false);
    const auto after1 = writeSource (folder.getChildFile ("Snare.wav"), 44100, 40000, 1);
    const auto after2 = writeSource (folder.getChildFile ("Hat.wav"), 44100, 40000, 2);

    // The files are dropped straight after the drag begins, so the cut file and the files after it
    // are staged in one go.
    rig->beginFileDrag ({ markers.getFullPathName(), after1.getFullPathName(), after2.getFullPathName() });
    rig->dropFilesToWorkspace();

    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    auto group = rig->getGroup (0);
    EXPECT_EQ (sourcesOf (*group), juce::StringArray ({ "Markers.wav:1", "Snare.wav:1", "Hat.wav:1", "Hat.wav:2" }));
    EXPECT_EQ (loadedTracks (*group), 4);

    // One note says what was cut; nothing else is reported.
    juce::StringArray shown;
    for (auto& q : rig.dialogs.questions)
        shown.add (q.title + ": " + q.message);

    // The kept count comes from TamberonSourceFile's limit divided by six, and the note must give
    // it.
    const int kept = TamberonSourceFile::maxCountedMetadataPairs / 6;
    EXPECT_EQ (shown, juce::StringArray ("Warning: " + markers.getFullPathName() + ": metadata cut: " + juce::String (kept)
                                         + " of 10923 cue points kept, as many as a group file holds for a track"));
    // The cut appears only as the question above, not as an alert.
    EXPECT_TRUE (alertsBesidesShortTracks (rig).empty());

    TamberonFormatReader reader (juce::File (group->getFilename()).createInputStream().release(), "TBG");
    // The group file must still open with a valid header, with all four tracks' records, even
    // though one of them had its metadata cut.
    ASSERT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();
    EXPECT_EQ (reader.getNumRecords(), 4);
}

TEST_F (WorkspaceImport, ATrackThatFailsLeavesTheGroupBeforeTheNextFileIsWritten)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;

    const auto first = writeSource (folder.getChildFile ("Kick.wav"), 44100, 40000, 1);
    const auto vanishing = writeSource (folder.getChildFile ("Gone.wav"), 44100, 40000, 2);
    const auto after = writeSource (folder.getChildFile ("Snare.wav"), 44100, 40000, 1);
    rig->addFilesToWorkspace ({ first.getFullPathName(), vanishing.getFullPathName(), after.getFullPathName() });
    auto group = rig->getGroup (0);
    ASSERT_EQ (sourcesOf (*group), juce::StringArray ({ "Kick.wav:1", "Gone.wav:1", "Gone.wav:2", "Snare.wav:1" }));
    // Deleting the file after staging makes both of its tracks fail on the drop.
    ASSERT_TRUE (vanishing.deleteFile());   // both of its tracks fail on the drop

    // What each import job finds listed in the group when it starts: the tracks it writes the tail of.
    std::vector<juce::StringArray> listedAtEachJob;
    // Called before each progress worker runs; it records which tracks the group lists at that
    // moment.
    rig.dialogs.beforeEachWorker = [&] (TamberonProgressWorker&) { listedAtEachJob.push_back (sourcesOf (*group)); };

    rig->dropFilesToWorkspace();

    // Four jobs run: Kick, then Gone's channel 1, then Gone's channel 2, then Snare. Each failed
    // track is gone from the list before the next job starts. For example, the third job no longer
    // sees "Gone.wav:1".
    const std::vector<juce::StringArray> expected {
        { "Kick.wav:1", "Gone.wav:1", "Gone.wav:2", "Snare.wav:1" },
        { "Kick.wav:1", "Gone.wav:1", "Gone.wav:2", "Snare.wav:1" },
        { "Kick.wav:1", "Gone.wav:2", "Snare.wav:1" },
        { "Kick.wav:1", "Snare.wav:1" },
    };
    EXPECT_EQ (listedAtEachJob, expected);
    EXPECT_EQ (sourcesOf (*group), juce::StringArray ({ "Kick.wav:1", "Snare.wav:1" }));
    EXPECT_EQ (loadedTracks (*group), 2);

    // Two tracks failed, but only one missing-file alert is shown.
    ASSERT_EQ (alertsBesidesShortTracks (rig).size(), 1u);
    EXPECT_EQ (alertsBesidesShortTracks (rig)[0].kind, TamberonMessageBox::missingFile);
    EXPECT_TRUE (rig.dialogs.questions.empty());

    TamberonFormatReader reader (juce::File (group->getFilename()).createInputStream().release(), "TBG");
    ASSERT_TRUE (reader.isHeaderOK()) << reader.getRefusalReason();
    // The written group file holds records only for the two tracks that remain.
    EXPECT_EQ (reader.getNumRecords(), 2);
}

TEST_F (WorkspaceImport, TheHeadersOfDraggedAndPickedFilesAreReadOffTheMessageThread)
{
    SKIP_WITHOUT_DISPLAY();

    // Sampler, cue and marker chunks that claim 1, 16 and 64 MB and hold a few items.
    juce::StringArray paths;

    // Each size gives three files, so 9 in all. megabytes << 20 turns the size into bytes; for
    // example, 16 << 20 is 16777216.
    for (juce::uint32 megabytes : { 1u, 16u, 64u })
    {
        const auto name = juce::String (megabytes) + "MB";
        paths.add (CraftedAudio::withChunk (CraftedAudio::plainFile (folder.getChildFile ("Loops" + name + ".wav"), 44100, 40000, 1),
                                            "smpl", megabytes << 20, CraftedAudio::wavSampleLoops (0x7fffffff, 3), false).getFullPathName());
        paths.add (CraftedAudio::withChunk (CraftedAudio::plainFile (folder.getChildFile ("Cues" + name + ".wav"), 44100, 40000, 1),
                                            "cue ", megabytes << 20, CraftedAudio::wavCuePoints (0x7fffffff, 3), false).getFullPathName());
        paths.add (CraftedAudio::withChunk (CraftedAudio::plainFile (folder.getChildFile ("Markers" + name + ".aif"), 44100, 40000, 1, true),
                                            "MARK", megabytes << 20, CraftedAudio::aiffMarkers (65535, 3), true).getFullPathName());
    }

    for (auto& path : paths)
        ASSERT_TRUE (juce::File (path).existsAsFile());

    {
        SCOPED_TRACE ("dragged over the window");
        Rig rig;

        // The drag returns before anything is staged: the headers are read on a thread of their own, and
        // the files are staged by a message once they are read.
        rig->beginFileDrag (paths);
        EXPECT_TRUE (rig->isReadingDraggedFiles());
        EXPECT_EQ (rig->getNumberOfGroups(), 0);
        ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! rig->isReadingDraggedFiles(); }));
        ASSERT_EQ (rig->getNumberOfGroups(), 1);
        EXPECT_EQ (rig->getGroup (0)->getNumberOfTracks(), paths.size());
        // No progress worker is shown while a drag is being staged.
        EXPECT_TRUE (rig.dialogs.workerTitles.isEmpty());

        rig->dropFilesToWorkspace();
        EXPECT_EQ (loadedTracks (*rig->getGroup (0)), paths.size());
        EXPECT_TRUE (alertsBesidesShortTracks (rig).empty());
    }

    {
        SCOPED_TRACE ("picked, then the read is cancelled");
        Rig rig;
        // The first progress worker is cancelled, so the picked files are never staged.
        rig.dialogs.cancelWorkers = { true };
        rig->addFilesToWorkspace (paths);
        EXPECT_EQ (rig.dialogs.workerTitles, juce::StringArray ("Reading files"));
        EXPECT_EQ (rig->getNumberOfGroups(), 0);
    }

    {
        SCOPED_TRACE ("picked");
        Rig rig;
        // Picked files are read behind a "Reading files" worker. Once it finishes, each file has
        // become one track of a single group.
        rig->addFilesToWorkspace (paths);
        EXPECT_EQ (rig.dialogs.workerTitles, juce::StringArray ("Reading files"));
        ASSERT_EQ (rig->getNumberOfGroups(), 1);
        EXPECT_EQ (rig->getGroup (0)->getNumberOfTracks(), paths.size());
    }
}
