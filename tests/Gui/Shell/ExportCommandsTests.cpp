// The export commands: their precondition alerts, the target folder, the overwrite question, cancels
// and the report of a run's problems.
#include <gtest/gtest.h>

#include "AlertScreenshot.h"
#include "CommandsTestSupport.h"
#include "Shell/TamberonExportCommands.h"

#include <tuple>

using namespace WorkspaceFixture;
using CommandsTestSupport::fileNames;
using CommandsTestSupport::writeAnalysedGroupFile;

namespace
{
    class ExportCommands : public WorkspaceFixture::Test
    {
    public:
        /** Opens an analysed (or not) group whose sources are in <folder>/<name>-rec. */
        juce::WeakReference<Group> openGroup (Rig& rig, const juce::String& name, bool analysed = true)
        {
            // The group file and its sources folder share the name, so group "a" is a.tbg beside
            // the folder a-rec; sourcesOf gives that same folder, so tests can later look for
            // exports written beside the sources or put a file in a source's place.
            const auto file = folder.getChildFile (name + ".tbg");
            // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
            // returns a value; callers compare the returned reference with nullptr to learn
            // whether the group opened.
            EXPECT_TRUE (writeAnalysedGroupFile (file, sourcesOf (name), analysed, name));
            // createDirectory also succeeds when the folder already exists, so this holds whether
            // or not the write made the folder; exports beside the sources need it to exist.
            sourcesOf (name).createDirectory();
            return rig->addGroup (file.getFullPathName(), true);
        }

        juce::File sourcesOf (const juce::String& name) const   { return folder.getChildFile (name + "-rec"); }

        static void selectTrack (Rig& rig, int index)
        {
            // Keeps the selected group and only moves its track selection: in these groups index 0
            // is the snare (analysed, exported as Snare_Processed.wav) and index 1 the room track
            // (not analysed, exported under its source name Room.wav).
            rig->selectGroup (rig->getSelectedGroup(), index, false);
        }

        static juce::StringArray messages (const Rig& rig)
        {
            // Every recorded question becomes one "title: message" string, in the order raised, so
            // a whole run's alerts compare in one EXPECT_EQ; an unanalysed group's alert becomes
            // "Warning: The group is not analyzed.".
            juce::StringArray m;
            for (auto& q : rig.dialogs.questions)
                m.add (q.title + ": " + q.message);
            return m;
        }
    };
}

TEST_F (ExportCommands, ThePreconditionAlerts)
{
    SKIP_WITHOUT_DISPLAY();

    // Each case pairs a workspace set-up with one export command and the single warning that must
    // stop that command before any folder chooser or worker opens.
    struct Case
    {
        const char* name;
        std::function<void (Rig&, ExportCommands&)> setUp;
        std::function<void (TamberonExportCommands&)> command;
        const char* message;
    };

    // Group "a" has an unprocessed room track at index 1, so this gives an analysed group whose
    // selected track is not analysed.
    auto analysedOnRoom = [] (Rig& rig, ExportCommands& t) { t.openGroup (rig, "a"); selectTrack (rig, 1); };
    auto unanalysed = [] (Rig& rig, ExportCommands& t) { t.openGroup (rig, "u", false); };
    auto empty = [] (Rig& rig, ExportCommands&) { rig->addEmptyGroup (true, true); };
    auto nothing = [] (Rig&, ExportCommands&) {};
    auto track = [] (TamberonExportCommands& c) { c.exportTrack(); };
    auto group = [] (TamberonExportCommands& c) { c.exportGroup(); };
    auto all = [] (TamberonExportCommands& c) { c.exportAllGroups(); };

    // Each case meets exactly one failed precondition; an unanalysed group reads "The selected
    // group" for the track command but "The group" for the group command.
    const std::vector<Case> cases {
        { "track of an analysed group, overhead selected", analysedOnRoom, track, "The selected track is not analyzed." },
        { "track of an unanalysed group",                  unanalysed,     track, "The selected group is not analyzed." },
        { "track of a group without tracks",               empty,          track, "There are no tracks to export." },
        { "track without groups",                          nothing,        track, "There are no groups to export." },
        { "group not analysed",                            unanalysed,     group, "The group is not analyzed." },
        { "group without groups",                          nothing,        group, "There are no groups to export." },
        { "all groups without groups",                     nothing,        all,   "There are no groups to export." },
    };

    for (auto& c : cases)
    {
        // A fresh Rig per case, so the recorded questions, chooser titles and worker titles start
        // empty and one case's groups cannot meet another case's preconditions.
        Rig rig;
        c.setUp (rig, *this);
        TamberonExportCommands commands (*rig);
        c.command (commands);

        // Exactly one alert, titled Warning; the trailing << c.name labels a failure with its
        // case, since all cases run through these same lines.
        EXPECT_EQ (messages (rig), juce::StringArray (juce::String ("Warning: ") + c.message)) << c.name;
        // A failed precondition stops before a folder is asked for or a worker started.
        EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty()) << c.name;
        EXPECT_TRUE (rig.dialogs.workerTitles.isEmpty()) << c.name;
    }
}

TEST_F (ExportCommands, ExportTrackIntoAChosenFolderAndTheOverwriteQuestion)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // Group "a" is analysed, but only its snare track is processed; its room track is not.
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    selectTrack (rig, 0);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    TamberonExportCommands commands (*rig);
    // The scripted dialogs hand one queued folder to each chooser; with none queued (as in the
    // cancel test below) the chooser counts as cancelled.
    rig.dialogs.folders = { out };
    commands.exportTrack();

    // A track export's chooser title ends in the selected track's source file name.
    EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ("Choose a folder to export your audio - Snare.wav"));
    // A processed track is written under its source name with the suffix _Processed.
    EXPECT_EQ (fileNames (out), juce::StringArray ("Snare_Processed.wav"));
    EXPECT_TRUE (rig.dialogs.questions.empty());
    // A track export into a chosen folder becomes the remembered export folder; a group export
    // leaves it as it was (see the group test below).
    EXPECT_EQ (rig->getLastExportFolder(), out.getFullPathName());

    // Again into the same folder: "Cancel" leaves the file as it was, "Overwrite" rewrites it.
    const auto target = out.getChildFile ("Snare_Processed.wav");
    // A short text file under the exported name marks an earlier export; its text shows afterwards
    // whether it was rewritten.
    ASSERT_TRUE (target.replaceWithText ("old"));

    rig.dialogs.folders = { out };
    // Answers are return values, not button positions: 0 is Cancel and 1 is Overwrite, although
    // the buttons are listed as Overwrite then Cancel.
    rig.dialogs.answers = { 0 };
    commands.exportTrack();
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    // The question names each clashing earlier export under the folder it is in.
    EXPECT_EQ (rig.dialogs.questions[0].message, "Do you want to overwrite previously exported files?\n\nEarlier exports in "
                                                     + out.getFullPathName() + ":\nSnare_Processed.wav");
    EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "Overwrite", "Cancel" }));
    EXPECT_EQ (target.loadFileAsString(), "old");

    rig.dialogs.folders = { out };
    rig.dialogs.answers = { 1 };
    commands.exportTrack();
    // The rewritten file is a WAV of more than 1000 bytes, against the three bytes of "old".
    EXPECT_GT (target.getSize(), 1000);
    // Still one file: Overwrite replaced it rather than writing a numbered copy.
    EXPECT_EQ (fileNames (out), juce::StringArray ("Snare_Processed.wav"));
}

TEST_F (ExportCommands, CancellingTheChooserOrTheRunLeavesNothingNew)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    selectTrack (rig, 0);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    // Read before any command, to show that cancelled choosers leave the remembered folder alone.
    const auto remembered = rig->getLastExportFolder();

    TamberonExportCommands commands (*rig);
    // No folders are queued, so each of these three commands sees its chooser cancelled.
    commands.exportTrack();    // the chooser is cancelled
    commands.exportGroup();
    commands.exportAllGroups();
    // One chooser per command, and no run reached a worker.
    EXPECT_EQ (rig.dialogs.chooserTitles.size(), 3);
    EXPECT_TRUE (rig.dialogs.workerTitles.isEmpty());
    EXPECT_EQ (rig->getLastExportFolder(), remembered);

    rig.dialogs.folders = { out };
    // This time a folder is given and the worker run itself is cancelled.
    rig.dialogs.cancelWorkers = { true };
    commands.exportGroup();
    EXPECT_EQ (rig.dialogs.workerTitles.size(), 1);
    // A cancelled run leaves the empty folder empty and raises no report.
    EXPECT_TRUE (fileNames (out).isEmpty());
    EXPECT_TRUE (rig.dialogs.questions.empty());
}

TEST_F (ExportCommands, ExportGroupWritesEveryTrackAndNeverChangesTheRememberedFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    const auto remembered = rig->getLastExportFolder();

    rig.dialogs.folders = { out };
    TamberonExportCommands commands (*rig);
    commands.exportGroup();

    // A group export's chooser is titled with the group's name.
    EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ("Choose a folder to export your audio - a"));
    // Every track is written: the processed snare with its suffix and the unanalysed room track
    // under its source name; the list is in name order, not track order (compare the four tracks
    // of the depths test).
    EXPECT_EQ (fileNames (out), juce::StringArray ({ "Room.wav", "Snare_Processed.wav" }));
    // A group export never changes the remembered folder, even when a folder was chosen.
    EXPECT_EQ (rig->getLastExportFolder(), remembered);
    EXPECT_TRUE (rig.dialogs.questions.empty());
}

TEST_F (ExportCommands, WithoutAskingExportsGoBesideEachGroupsSources)
{
    SKIP_WITHOUT_DISPLAY();
    // A process-wide runtime setting: with it off, no chooser opens and each run picks its folder
    // itself.
    TamberonRuntimeProperties::getInstance().askForExportFolder = false;
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    ASSERT_NE (openGroup (rig, "b"), nullptr);

    TamberonExportCommands commands (*rig);
    commands.exportAllGroups();

    // The unanalysed room track would be written as its own source file: it is skipped, and each
    // group's run says so.
    EXPECT_TRUE (rig.dialogs.chooserTitles.isEmpty());
    // Only the snare: Room.wav here would be the room track's own source file, so that track is
    // not written.
    EXPECT_EQ (fileNames (sourcesOf ("a")), juce::StringArray ("Snare_Processed.wav"));
    EXPECT_EQ (fileNames (sourcesOf ("b")), juce::StringArray ("Snare_Processed.wav"));
    // One warning per group run, each naming the skipped Room.wav.
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    for (auto& q : rig.dialogs.questions)
        EXPECT_TRUE (q.title == "Warning" && q.message.contains ("Room.wav")) << q.message;

    // Export Track beside the sources remembers that folder.
    for (auto& f : sourcesOf ("b").findChildFiles (juce::File::findFiles, false))
        f.deleteFile();
    // The selected group is b, the last opened, so the track export goes beside b's sources.
    selectTrack (rig, 0);
    commands.exportTrack();
    EXPECT_EQ (fileNames (sourcesOf ("b")), juce::StringArray ("Snare_Processed.wav"));
    // Unlike a group export, a track export remembers its folder, even one that no chooser chose.
    EXPECT_EQ (rig->getLastExportFolder(), sourcesOf ("b").getFullPathName());
}

TEST_F (ExportCommands, ExportAllAsksPerAnalysedGroupAndWarnsForTheOthersInOrder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    ASSERT_NE (openGroup (rig, "u", false), nullptr);
    ASSERT_NE (openGroup (rig, "c"), nullptr);
    const auto outA = folder.getChildFile ("outA"), outC = folder.getChildFile ("outC");
    ASSERT_TRUE (outA.createDirectory() && outC.createDirectory());

    // Folders are handed out one per chooser in order; the unanalysed group u gets no chooser, so
    // outC goes to c.
    rig.dialogs.folders = { outA, outC };
    TamberonExportCommands commands (*rig);
    commands.exportAllGroups();

    EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ({ "Choose a folder to export your audio - a",
                                                              "Choose a folder to export your audio - c" }));
    // u raises its warning where its chooser would be, between a and c.
    EXPECT_EQ (messages (rig), juce::StringArray ("Warning: The group is not analyzed."));
    EXPECT_EQ (fileNames (outA), juce::StringArray ({ "Room.wav", "Snare_Processed.wav" }));
    EXPECT_EQ (fileNames (outC), juce::StringArray ({ "Room.wav", "Snare_Processed.wav" }));

    // "Cancel" at the overwrite question skips that group only.
    rig.dialogs.questions.clear();
    rig.dialogs.folders = { outA, outC };
    rig.dialogs.answers = { 0, 0, 1 };   // a: keep; the unanalysed group's alert; c: overwrite
    // A text file in each folder makes both a and c raise the overwrite question.
    outA.getChildFile ("Room.wav").replaceWithText ("old");
    outC.getChildFile ("Room.wav").replaceWithText ("old");
    commands.exportAllGroups();
    // a's Cancel kept its old file while c, answered Overwrite, was still exported.
    EXPECT_EQ (outA.getChildFile ("Room.wav").loadFileAsString(), "old");
    EXPECT_GT (outC.getChildFile ("Room.wav").getSize(), 1000);
}

TEST_F (ExportCommands, ATargetThatIsASourceFileIsSkippedAndReported)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    // The unprocessed room track's target in its own folder is its source file.
    const auto source = sourcesOf ("a").getChildFile ("Room.wav");
    // Text content lets the test tell the source apart from an exported WAV.
    ASSERT_TRUE (source.replaceWithText ("the recording"));

    // The sources folder itself is chosen as the target.
    rig.dialogs.folders = { sourcesOf ("a") };
    TamberonExportCommands commands (*rig);
    commands.exportGroup();

    // The source keeps its text, the processed snare is still written beside it, and a single
    // warning names Room.wav.
    EXPECT_EQ (source.loadFileAsString(), "the recording");
    EXPECT_TRUE (sourcesOf ("a").getChildFile ("Snare_Processed.wav").existsAsFile());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    EXPECT_TRUE (rig.dialogs.questions[0].message.contains ("Room.wav")) << rig.dialogs.questions[0].message;
}

TEST_F (ExportCommands, TheOverwriteQuestionNamesEveryFileItWouldReplace)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    // An earlier export, and another recording that happens to share the unprocessed track's name.
    const auto earlier = out.getChildFile ("Snare_Processed.wav");
    const auto otherRecording = out.getChildFile ("Room.wav");
    ASSERT_TRUE (earlier.replaceWithText ("earlier export"));
    ASSERT_TRUE (otherRecording.replaceWithText ("another song's room microphone"));

    rig.dialogs.folders = { out };
    rig.dialogs.answers = { 0 };   // Cancel
    TamberonExportCommands commands (*rig);
    commands.exportGroup();

    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    // The question has two parts, each naming the folder: files under a processed track's export
    // name (earlier exports), then files that only share an unprocessed track's name.
    EXPECT_EQ (rig.dialogs.questions[0].message,
               "Do you want to overwrite previously exported files?\n\nEarlier exports in " + out.getFullPathName()
                   + ":\nSnare_Processed.wav\n\nFiles in " + out.getFullPathName()
                   + " with the name of an unprocessed track, which may be other recordings:\nRoom.wav");
    EXPECT_EQ (earlier.loadFileAsString(), "earlier export");
    EXPECT_EQ (otherRecording.loadFileAsString(), "another song's room microphone");
    // Cancel at the question stops before any worker starts.
    EXPECT_TRUE (rig.dialogs.workerTitles.isEmpty());
}

TEST_F (ExportCommands, OverwriteThenCancelPutsBackEveryFileTheRunReplaced)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    ASSERT_NE (openGroup (rig, "a"), nullptr);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    const auto earlier = out.getChildFile ("Snare_Processed.wav");
    const auto otherRecording = out.getChildFile ("Room.wav");
    ASSERT_TRUE (earlier.replaceWithText ("earlier export"));
    ASSERT_TRUE (otherRecording.replaceWithText ("another song's room microphone"));
    // The file identifier is the inode on Linux, so an equal value shows that the earlier file
    // itself was put back, not rewritten with the same text.
    const auto earlierInode = juce::File (earlier).getFileIdentifier();

    // "Overwrite", and Cancel pressed as the run finished: the run is undone.
    rig.dialogs.folders = { out };
    rig.dialogs.answers = { 1 };
    // The worker runs to its end and is then cancelled, so the run must undo files it has already
    // replaced.
    rig.dialogs.cancelWorkersAtTheEnd = { true };
    TamberonExportCommands commands (*rig);
    // Stderr is captured and thrown away so the run's output stays out of the test log.
    testing::internal::CaptureStderr();
    commands.exportGroup();
    testing::internal::GetCapturedStderr();

    EXPECT_EQ (rig.dialogs.workerTitles.size(), 1);
    // Both files are back with their own text, and nothing new was left in the folder.
    EXPECT_EQ (fileNames (out), juce::StringArray ({ "Room.wav", "Snare_Processed.wav" }));
    EXPECT_EQ (earlier.loadFileAsString(), "earlier export");
    EXPECT_EQ (earlier.getFileIdentifier(), earlierInode);
    EXPECT_EQ (otherRecording.loadFileAsString(), "another song's room microphone");
    EXPECT_EQ (rig.dialogs.questions.size(), 1u);   // the question only: a cancel needs no report
}

TEST_F (ExportCommands, AnExportIntoAFullFolderSaysWhereItStoppedAndWhatWasNotWritten)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // Kept so the expected report can be built from the group's track file names.
    auto group = openGroup (rig, "a");
    ASSERT_NE (group, nullptr);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());

    // A folder that takes no more than a few hundred bytes per file (a full disk, or a read-only
    // folder, which a test run as root cannot make).
    rig.dialogs.folders = { out };
    TamberonExportCommands commands (*rig);
    // While the export runs, a file cannot grow past 600 bytes, so the first WAV written fails
    // with "File too large".
    withFileSizeLimit (600, [&] { commands.exportGroup(); });

    // Nothing is left behind, as the report's last line says.
    EXPECT_TRUE (fileNames (out).isEmpty());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);

    juce::StringArray names;
    // The track file names in group order: the report stops at the first and lists every one as
    // not written.
    for (int i = 0; i < group->getNumberOfTracks(); ++i)
        names.add (juce::File (group->getFilenameForTrack (i)).getFileName());

    EXPECT_EQ (rig.dialogs.questions[0].message,
               "The export to " + out.getFullPathName() + " stopped at " + names[0] + ": a file cannot be written in "
                   + out.getFullPathName() + " (File too large). Not written: " + names.joinIntoString (", ") + ".\n"
                   "No file in " + out.getFullPathName() + " was changed.");
}

TEST_F (ExportCommands, ExportAllAsksBeforeACancelledChooserDropsTheGroupsAfterIt)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // u is opened unanalysed; a, b and c are analysed and opened in that order.
    for (auto name : { "a", "b", "u", "c" })
        ASSERT_NE (openGroup (rig, name, juce::String (name) != "u"), nullptr);
    const auto outA = folder.getChildFile ("outA"), outB = folder.getChildFile ("outB"), outC = folder.getChildFile ("outC");
    ASSERT_TRUE (outA.createDirectory() && outB.createDirectory() && outC.createDirectory());

    const auto chooserFor = [] (const char* name) { return juce::String ("Choose a folder to export your audio - ") + name; };

    struct Case
    {
        const char* name;
        std::deque<juce::File> folders;    // an empty file: the chooser is cancelled
        std::deque<int> answers;           // to the question (1 "CONTINUE", 0 "STOP" or Escape), then alerts
        juce::StringArray choosers;
        juce::StringArray messages;
        bool exportsA, exportsC;
    };

    const std::vector<Case> cases {
        { "cancel at b, continue", { outA, {}, outC }, { 1 },
          { chooserFor ("a"), chooserFor ("b"), chooserFor ("c") },
          { "Export All Groups: b is not exported.\n\nExport the remaining groups (c)?",
            "Warning: The group is not analyzed." },
          true, true },
        { "cancel at a, stop", { {} }, { 0 },
          { chooserFor ("a") },
          { "Export All Groups: a is not exported.\n\nExport the remaining groups (b, c)?" },
          false, false },
        { "cancel at c: nothing left to ask about", { outA, outB, {} }, {},
          { chooserFor ("a"), chooserFor ("b"), chooserFor ("c") },
          { "Warning: The group is not analyzed." },
          true, false },
    };

    // One commands object across all cases; each case resets the folders, the answers and the
    // recorded dialogs.
    TamberonExportCommands commands (*rig);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Emptied so that each case's exports are seen on their own.
        for (auto& out : { outA, outB, outC })
            for (auto& f : out.findChildFiles (juce::File::findFiles, false))
                ASSERT_TRUE (f.deleteFile());

        rig.dialogs.questions.clear();
        rig.dialogs.chooserTitles.clear();
        rig.dialogs.folders = c.folders;
        rig.dialogs.answers = c.answers;
        rig.dialogs.answers.push_back (0);    // the alert of the unanalysed group, when it comes
        commands.exportAllGroups();

        EXPECT_EQ (rig.dialogs.chooserTitles, c.choosers);
        EXPECT_EQ (messages (rig), c.messages);
        EXPECT_EQ (fileNames (outA).isEmpty(), ! c.exportsA);
        EXPECT_EQ (fileNames (outC).isEmpty(), ! c.exportsC);

        // Only the STOP case checks the question's buttons and writes a screenshot of it.
        if (c.answers == std::deque<int> { 0 })
        {
            ASSERT_FALSE (rig.dialogs.questions.empty());
            EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "CONTINUE", "STOP" }));
            EXPECT_TRUE (AlertScreenshot::write (rig.dialogs.questions[0], "export-all-cancelled-chooser"));
        }
    }
}

TEST_F (ExportCommands, AGroupExportIsWrittenWholeWithOneNoteOfWhatChanged)
{
    SKIP_WITHOUT_DISPLAY();

    // An analysed 16-bit WAV kick, an analysed 20-bit CAF snare (CAF holds no 20-bit integers), a second
    // Kick.wav from another folder, and an unanalysed 24-bit room track whose samples go beyond full
    // scale (as no integer source does, but a mix can).
    const auto file = folder.getChildFile ("depths.tbg");
    {
        // The group file is built track by track, so each track's bit depth, processing and
        // samples can be chosen.
        fixture::GroupFixture g;

        struct Source
        {
            juce::String path;
            int bits;
            bool processed;
        };

        const Source sources[] = {
            { sourcesOf ("depths").getChildFile ("Kick.wav").getFullPathName(), 16, true },
            { sourcesOf ("depths").getChildFile ("Snare.caf").getFullPathName(), 20, true },
            { sourcesOf ("take2").getChildFile ("Kick.wav").getFullPathName(), 16, true },
            { sourcesOf ("depths").getChildFile ("Room.wav").getFullPathName(), 24, false },
        };

        // A different seed per track so that no two tracks share their samples.
        int seed = 1;

        for (auto& source : sources)
        {
            fixture::TrackSpec spec;
            spec.sourcePath = source.path;
            spec.processed = source.processed;
            spec.bitsPerSample = source.bits;
            spec.original = fixture::integerSamples (20000, 16, seed++);

            // Seven samples at 1.5, past full scale 1.0, in the unprocessed track only; the report
            // counts these seven.
            if (! source.processed)
                for (size_t i = 0; i < 7; ++i)
                    spec.original[100 + i] = 1.5f;

            // A processed track gets its whole signal in the first stem and silence in all the
            // others.
            if (source.processed)
            {
                spec.stems[0] = spec.original;
                for (size_t s = 1; s < spec.stems.size(); ++s)
                    spec.stems[s].assign (spec.original.size(), 0.0f);
            }

            const auto index = g.addTrack (spec);
            // Every track's header is set to integer samples.
            g.track (index).header.sampleFormat = tbgHeader::integerSamples;
        }

        // Marked processed, so the group counts as analysed and the group export goes ahead
        // without the not-analysed warning.
        g.group->setGroupHasBeenProcessed (true);
        ASSERT_TRUE (g.writeTail());
        ASSERT_TRUE (juce::File (g.file()).copyFileTo (file));
    }

    Rig rig;
    ASSERT_NE (rig->addGroup (file.getFullPathName(), true), nullptr);
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    rig.dialogs.folders = { out };
    TamberonExportCommands commands (*rig);
    commands.exportGroup();

    // The second Kick.wav gets a numbered name, Kick_2_Processed.wav, and the snare stays a CAF.
    EXPECT_EQ (fileNames (out), juce::StringArray ({ "Kick_2_Processed.wav", "Kick_Processed.wav", "Room.wav", "Snare_Processed.caf" }));
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    // One warning gathers three notes: the 20-bit CAF written as 24-bit integers, the room track's
    // seven limited samples, and the renamed kick named by its full source path.
    EXPECT_EQ (rig.dialogs.questions[0].message,
               "Written in the nearest sample format their file format holds: Snare_Processed.caf as 24-bit integers "
               "(the track has 20-bit integers).\n"
               "Samples beyond full scale were limited to it in these integer files: Room.wav (7 samples).\n"
               "These tracks have the file name of an earlier track of the export and were written under a numbered name: "
               + sourcesOf ("take2").getChildFile ("Kick.wav").getFullPathName() + " as Kick_2_Processed.wav.");
    EXPECT_TRUE (AlertScreenshot::write (rig.dialogs.questions[0], "export-depth-note"));
}
