// The command handlers: opening group files, importing through the choosers and the track picker,
// the documents and help page through xdg-open, and About.
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "PendingMessages.h"
#include "StarterSupport.h"
#include "ResourceFixture.h"
#include "Shell/TamberonCommandHandlers.h"
#include "WorkspaceFixture.h"

#include <cstdlib>

using namespace WorkspaceFixture;
using ImportTestSupport::writeSource;

namespace
{
    // The workspace fixture supplies `folder`. Each test builds its own Rig, starter and
    // resources.
    class CommandHandlers : public WorkspaceFixture::Test {};

    // This builds the expected argv: the program and exactly one argument, so a path with spaces
    // stays a single argument.
    juce::StringArray commandLine (const juce::String& program, const juce::String& argument)
    {
        juce::StringArray command;
        command.add (program);
        command.add (argument);
        return command;
    }

    // Each recorded question is flattened to "title: message [b1|b2]", for example "Warning: ...
    // [OK]", so whole alerts and their buttons are compared in one check.
    juce::StringArray messages (const Rig& rig)
    {
        juce::StringArray m;
        for (auto& q : rig.dialogs.questions)
            m.add (q.title + ": " + q.message + " [" + q.buttons.joinIntoString ("|") + "]");
        return m;
    }
}

//==============================================================================
TEST_F (CommandHandlers, DocumentsOpenWithXdgOpenAndOneArgument)
{
    Rig rig;
    ResourceFixture resources;
    RecordingStarter starter;
    // The recording starter keeps the command lines it is asked to start instead of running them.
    // Its failure text makes later starts fail.
    TamberonCommandHandlers handlers (*rig, starter.get());

    const auto guide = GetResourceFile ("./Resources/tamberonQuickStartGuide.pdf");
    // The guide is created with a minimal body so that the file exists when the handler looks for
    // it.
    guide.getParentDirectory().createDirectory();
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));

    // The resource path is resolved to the absolute file before it is handed to xdg-open.
    EXPECT_TRUE (handlers.openResourceDocument ("./Resources/tamberonQuickStartGuide.pdf"));
    ASSERT_EQ (starter.commands.size(), 1u);
    EXPECT_EQ (starter.commands[0], commandLine ("xdg-open", guide.getFullPathName()));
    EXPECT_TRUE (rig.dialogs.questions.empty());

    // A missing manual is not handed to xdg-open; the user is told which file.
    EXPECT_FALSE (handlers.openResourceDocument ("./Resources/tamberonManual.pdf"));
    // The count is still 1, so nothing was started for the missing manual.
    EXPECT_EQ (starter.commands.size(), 1u);
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    EXPECT_TRUE (rig.dialogs.questions[0].message.contains (GetResourceFile ("./Resources/tamberonManual.pdf").getFullPathName()));

    // xdg-open that cannot be started: the same alert.
    starter.failure = "\"xdg-open\" could not be started";
    EXPECT_FALSE (handlers.openResourceDocument ("./Resources/tamberonQuickStartGuide.pdf"));
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_TRUE (rig.dialogs.questions[1].message.contains (guide.getFullPathName()));
}

TEST_F (CommandHandlers, HelpPagesOpenSectionsOfTheShippedHelpPage)
{
    Rig rig;
    ResourceFixture resources;
    RecordingStarter starter;
    TamberonCommandHandlers handlers (*rig, starter.get());
    // The help page is a file URL. Sections are added to it as fragments.
    const auto page = juce::URL (GetResourceFile ("./Resources/tamberonHelp.html")).toString (false);
    ASSERT_TRUE (page.startsWith ("file:///"));

    struct Case { int item; juce::String target; };
    // Item 1 opens the manual PDF. Items 2 and 5 both lead to the #product section.
    const std::vector<Case> cases {
        { 1, GetResourceFile ("./Resources/tamberonManual.pdf").getFullPathName() },
        { 2, page + "#product" },
        { 3, page + "#updates" },
        { 4, page + "#contact" },
        { 5, page + "#product" },
    };

    // The manual must exist, or item 1 would warn instead of starting a command.
    GetResourceFile ("./Resources/tamberonManual.pdf").create();

    for (auto& c : cases)
    {
        // Clearing the list for each case checks that every item starts exactly one command.
        starter.commands.clear();
        handlers.helpMenuItemChosen (c.item);
        ASSERT_EQ (starter.commands.size(), 1u) << c.item;
        EXPECT_EQ (starter.commands[0], commandLine ("xdg-open", c.target)) << c.item;
    }

    starter.commands.clear();
    // Item 0 starts nothing and shows no warning.
    handlers.helpMenuItemChosen (0);
    EXPECT_TRUE (starter.commands.empty());
    EXPECT_TRUE (rig.dialogs.questions.empty());

    // The warning names the page, the reason and what the user can do.
    starter.failure = "\"xdg-open\" ended with status 3";
    // A failed start makes openHelpPage return false. The warning quotes the starter's reason word
    // for word.
    EXPECT_FALSE (handlers.openHelpPage ("contact"));
    EXPECT_EQ (messages (rig), juce::StringArray ("Warning: No suitable browser found. The help page " + page
                                                  + "#contact could not be opened (\"xdg-open\" ended with status 3). "
                                                    "Please open it in a web browser yourself, or install one and make it the "
                                                    "desktop's default (xdg-settings set default-web-browser). [OK]"));
}

TEST_F (CommandHandlers, AMissingXdgOpenIsNoticedBeforeAnythingStarts)
{
    Rig rig;
    ResourceFixture resources;
    {
        FakeXdgOpen missing (folder, {});
        // Without a starter argument the handlers use the application's starter, which reports a
        // missing xdg-open without starting anything.
        TamberonCommandHandlers handlers (*rig);   // the application's starter
        EXPECT_FALSE (handlers.openHelpPage ("contact"));
    }

    const auto page = juce::URL (GetResourceFile ("./Resources/tamberonHelp.html")).toString (false);
    EXPECT_EQ (messages (rig), juce::StringArray ("Warning: No suitable browser found. The help page " + page
                                                  + "#contact could not be opened (\"xdg-open\" is not installed). "
                                                    "Please open it in a web browser yourself, or install one and make it the "
                                                    "desktop's default (xdg-settings set default-web-browser). [OK]"));
}

TEST_F (CommandHandlers, AnXdgOpenThatEndsWithAnErrorRaisesTheWarningWhenItEnds)
{
    ResourceFixture resources;
    const auto manual = GetResourceFile ("./Resources/tamberonManual.pdf");
    manual.getParentDirectory().createDirectory();
    ASSERT_TRUE (manual.replaceWithText ("%PDF"));
    const auto received = folder.getChildFile ("received.txt");

    struct Case
    {
        const char* name;
        juce::String script;
        bool opens;
    };

    // The first script fails with status 1. The second appends its first argument and the argument
    // count, joined by '|', to received.txt and succeeds.
    const std::vector<Case> cases {
        { "no application for the file", "exit 1", false },
        { "handed over", "printf '%s|%d' \"$1\" \"$#\" >> '" + received.getFullPathName() + "'\nexit 0", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        FakeXdgOpen fake (folder, c.script);
        TamberonCommandHandlers handlers (*rig);   // the application's starter
        // The file is removed for each case, so its content comes only from this case.
        received.deleteFile();

        // Both start; whether they fail is known only when they end.
        EXPECT_TRUE (handlers.openHelpPage ("contact"));
        EXPECT_TRUE (handlers.openResourceDocument ("./Resources/tamberonManual.pdf"));

        if (c.opens)
        {
            // The script runs apart from the test, so the loop runs until its output appears.
            ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return received.loadFileAsString().contains (manual.getFullPathName()); }));
            // "|1" shows the script saw exactly one argument, the unchanged path.
            EXPECT_TRUE (received.loadFileAsString().contains (manual.getFullPathName() + "|1"));   // one argument, as it is
            EXPECT_TRUE (rig.dialogs.questions.empty());
        }
        else
        {
            // Each call raises its own warning when its process ends. The order of ending is not
            // fixed, so the texts are sorted before comparing.
            ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return rig.dialogs.questions.size() >= 2; }));
            juce::StringArray texts;
            for (auto& q : rig.dialogs.questions)
                texts.add (q.title + ": " + q.message);
            // Sorting ignores case. "Warning: No..." comes before "Warning: The...", which matches
            // the order of the expected list.
            texts.sort (true);
            juce::StringArray expected;
            expected.add ("Warning: No suitable browser found. The help page "
                          + juce::URL (GetResourceFile ("./Resources/tamberonHelp.html")).toString (false)
                          + "#contact could not be opened (\"xdg-open\" ended with status 1). Please open it in a web browser "
                            "yourself, or install one and make it the desktop's default (xdg-settings set default-web-browser).");
            expected.add ("Warning: The document " + manual.getFullPathName()
                          + " could not be opened (\"xdg-open\" ended with status 1). Please open it yourself.");
            EXPECT_EQ (texts, expected);
        }
    }
}

TEST_F (CommandHandlers, TheWindowKeepsRepaintingWhileXdgOpenWorksAndALateFailureIsStillToldOnce)
{
    // The test needs a display because it puts a real window on the desktop.
    SKIP_WITHOUT_DISPLAY();
    ResourceFixture resources;
    const auto manual = GetResourceFile ("./Resources/tamberonManual.pdf");
    manual.getParentDirectory().createDirectory();
    ASSERT_TRUE (manual.replaceWithText ("%PDF"));
    const auto ended = folder.getChildFile ("ended");

    // An xdg-open that runs a viewer in the foreground for five seconds and then fails (Debian's
    // xdg-open on a bare window manager without a PDF viewer).
    FakeXdgOpen fake (folder, "sleep 5\nprintf done > '" + ended.getFullPathName() + "'\nexit 3");

    // A window that repaints itself every 20 ms and counts the paints that reach it.
    struct Painted : juce::Component, juce::Timer
    {
        // The window adds itself to the desktop and repaints every 20 ms. Each paint that reaches
        // it is counted.
        Painted()                             { setSize (200, 100); addToDesktop (0); setVisible (true); startTimer (20); }
        ~Painted() override                   { stopTimer(); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); ++paints; }
        void timerCallback() override         { repaint(); }
        int paints = 0;
    } window;

    Rig rig;
    TamberonCommandHandlers handlers (*rig);   // the application's starter
    // The count before the call is kept so that only the paints while xdg-open runs are measured.
    const auto before = window.paints;

    EXPECT_TRUE (handlers.openResourceDocument ("./Resources/tamberonManual.pdf"));
    // openResourceDocument returns before the script's five-second sleep ends, so the file it
    // writes is not there yet.
    EXPECT_FALSE (ended.exists()) << "the command waited for xdg-open";

    // Until the viewer fails the window goes on painting; then the one warning comes.
    ASSERT_TRUE (TestSupport::runLoopUntil ([&] { return ! rig.dialogs.questions.empty(); }, 60000));
    // The warning came only after the script finished, which the file it writes shows.
    EXPECT_TRUE (ended.exists());
    // At one repaint every 20 ms, about five seconds allow around 250 paints, so 20 is a loose
    // floor that only a blocked loop would miss.
    EXPECT_GT (window.paints - before, 20) << "the window hardly painted while xdg-open ran";

    // Any further messages are delivered so that a second warning would show up before the count
    // is checked.
    TestSupport::dispatchPendingMessages();
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    EXPECT_EQ (rig.dialogs.questions[0].message, "The document " + manual.getFullPathName()
                                                     + " could not be opened (\"xdg-open\" ended with status 3). Please open it yourself.");
}

TEST_F (CommandHandlers, AboutShowsTheVersionAndTheRevision)
{
    Rig rig;
    TamberonCommandHandlers handlers (*rig);
    handlers.showAbout();

    const auto revision = TamberonCommandHandlers::getRevision();
    // The revision is seven characters of lowercase hexadecimal.
    EXPECT_EQ (revision.length(), 7);
    EXPECT_TRUE (revision.containsOnly ("0123456789abcdef")) << revision;

    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    const auto& about = rig.dialogs.questions[0];
    EXPECT_EQ (about.title, "About tamberon");
    EXPECT_EQ (about.buttons, juce::StringArray ("OK"));
    // The message starts with a newline, the version line holding the revision and a blank line.
    EXPECT_TRUE (about.message.startsWith ("\n Version: 2.1.0 (rev. " + revision + ")\n \n")) << about.message;
    // Some text follows the blank line after the version.
    EXPECT_GT (about.message.fromLastOccurrenceOf ("\n \n", false, false).trim().length(), 0);
}

//==============================================================================
TEST_F (CommandHandlers, OpenGroupsOpensTheChosenFilesInOrderAndRemembersTheLastFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    // Each group file is written in its own subfolder: one, two and three.
    juce::Array<juce::File> files;
    for (auto name : { "one", "two", "three" })
        files.add (makeGroupFile (folder.getChildFile (name), juce::String (name) + ".tbg"));

    TamberonCommandHandlers handlers (*rig);
    // Nothing is scripted, so the chooser is cancelled and no group opens.
    handlers.openGroups();   // cancelled
    EXPECT_EQ (rig->getNumberOfGroups(), 0);

    rig.dialogs.filesToOpen = { files };
    handlers.openGroups();

    // Both calls show the chooser, the cancelled one included.
    EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ({ "Choose a file to open...", "Choose a file to open..." }));
    // One worker title is recorded for each of the three files opened.
    EXPECT_EQ (rig.dialogs.workerTitles.size(), 3);
    ASSERT_EQ (rig->getNumberOfGroups(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (juce::File (rig->getGroup (i)->getFilename()), files[i]);
    // The remembered folder is the folder of the last file chosen.
    EXPECT_EQ (rig->getLastViewedFolder(), folder.getChildFile ("three").getFullPathName());
}

TEST_F (CommandHandlers, ImportFilesStopsPlaybackAddsTheFilesAndRemembersTheirFolder)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto rec = folder.getChildFile ("rec");
    ASSERT_TRUE (rec.createDirectory());
    const auto kick = writeSource (rec.getChildFile ("Kick.wav"), 44100, 20000, 1);
    const auto snare = writeSource (rec.getChildFile ("Snare.wav"), 44100, 20000, 1);

    // Playback stops before the files are added (the new group is attached, which stops again).
    int stops = 0, groupsAtFirstStop = -1;
    // The first stop records how many groups exist at that moment. A count of 0 proves playback
    // stopped before any file was added.
    rig->onPlaybackStopped = [&]
    {
        if (stops++ == 0)
            groupsAtFirstStop = rig->getNumberOfGroups();
    };
    TamberonCommandHandlers handlers (*rig);

    // A cancelled chooser does not even stop playback.
    handlers.importFiles();   // cancelled: nothing at all
    EXPECT_EQ (stops, 0);
    EXPECT_EQ (rig->getNumberOfGroups(), 0);
    const auto before = rig->getLastViewedImportFolder();

    rig.dialogs.filesToOpen = { { kick, snare } };
    handlers.importFiles();

    // Index 1 is used because the cancelled call recorded the first title.
    EXPECT_EQ (rig.dialogs.chooserTitles[1], "Select files to import...");
    EXPECT_GE (stops, 1);
    EXPECT_EQ (groupsAtFirstStop, 0);
    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    EXPECT_EQ (rig->getGroup (0)->getNumberOfTracks(), 2);
    EXPECT_EQ (rig->getLastViewedImportFolder(), rec.getFullPathName());
    // This shows the remembered folder changed, so the equality above is not just the starting
    // value.
    EXPECT_NE (before, rec.getFullPathName());
}

TEST_F (CommandHandlers, ImportFoldersRemembersTheChosenFolderItself)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto rec = folder.getChildFile ("session");
    ASSERT_TRUE (rec.createDirectory());
    writeSource (rec.getChildFile ("Kick.wav"), 44100, 20000, 1);
    writeSource (rec.getChildFile ("Tom.wav"), 44100, 20000, 1);

    TamberonCommandHandlers handlers (*rig);
    // A single folder is chosen, and its two WAV files become one group of two tracks.
    rig.dialogs.filesToOpen = { { rec } };
    handlers.importFolders();

    EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ("Select folders to import..."));
    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    EXPECT_EQ (rig->getGroup (0)->getNumberOfTracks(), 2);
    // The remembered folder is the chosen folder itself, not its parent.
    EXPECT_EQ (rig->getLastViewedImportFolder(), rec.getFullPathName());
}

TEST_F (CommandHandlers, ImportFoldersTakesFilesAsWellAsFolders)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto rec = folder.getChildFile ("session");
    ASSERT_TRUE (rec.getChildFile ("room").createDirectory());
    writeSource (rec.getChildFile ("room").getChildFile ("Room.wav"), 44100, 20000, 1);
    writeSource (rec.getChildFile ("Kick.wav"), 44100, 20000, 1);

    TamberonCommandHandlers handlers (*rig);
    rig.dialogs.filesToOpen = { { rec.getChildFile ("Kick.wav"), rec.getChildFile ("room") } };
    handlers.importFolders();

    // The chooser was asked once, accepting folders as well as files, with the WAV and AIFF
    // patterns.
    ASSERT_EQ (rig.dialogs.chooserFoldersToo, juce::Array<bool> ({ true }));
    EXPECT_EQ (rig.dialogs.chooserPatterns, juce::StringArray ("*.wav;*.aiff"));

    int tracks = 0;
    for (int i = 0; i < rig->getNumberOfGroups(); ++i)
        tracks += rig->getGroup (i)->getNumberOfTracks();

    EXPECT_EQ (tracks, 2) << "the file and the folder's file";
    EXPECT_EQ (rig->getLastViewedImportFolder(), rec.getFullPathName()) << "a file's folder";
}

TEST_F (CommandHandlers, ImportFoldersLeavesOutEarlierExportsAndSaysWhichInOneLine)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    const auto rec = folder.getChildFile ("session");
    ASSERT_TRUE (rec.createDirectory());

    // Long enough that no duration warning joins the one about the exports.
    constexpr juce::int64 frames = 31 * 44100;
    // The sources are 16-bit PCM WAV files, set by libsndfile format flags.
    constexpr int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeSource (rec.getChildFile ("Floor.wav"), 44100, frames, 1, pcm16);
    const auto exported = writeSource (rec.getChildFile ("Floor_Processed.wav"), 44100, frames, 1, pcm16);
    // An AIFF file with the suffix before its extension is left out as well.
    const auto exportedStereo = writeSource (rec.getChildFile ("OH_L_Processed.aif"), 44100, frames, 1,
                                             SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    // Only the suffix before the extension marks an export.
    writeSource (rec.getChildFile ("Processed Snare.wav"), 44100, frames, 1, pcm16);
    // This export lies outside the session folder and is chosen by name in the second import.
    const auto explicitlyChosen = writeSource (folder.getChildFile ("Kick_Processed.wav"), 44100, frames, 1, pcm16);
    // The export's bytes are kept so the test can show that leaving it out did not touch it.
    const auto sourceBefore = contentsOf (exported);

    TamberonCommandHandlers handlers (*rig);
    rig.dialogs.filesToOpen = { { rec } };
    handlers.importFolders();

    ASSERT_EQ (rig->getNumberOfGroups(), 1);
    auto group = rig->getGroup (0);
    juce::StringArray sources;
    for (int i = 0; i < group->getNumberOfTracks(); ++i)
        sources.add (juce::File (group->getFilenameForTrack (i)).getFileName());
    // The names are sorted case-sensitively so the check does not depend on the order of the
    // folder listing.
    sources.sort (false);
    EXPECT_EQ (sources, juce::StringArray ({ "Floor.wav", "Processed Snare.wav" }));

    // The warning names both left-out exports in one line, separated by a comma.
    EXPECT_EQ (messages (rig), juce::StringArray ("Warning: Files exported earlier were not imported: "
                                                   + exported.getFullPathName() + ", " + exportedStereo.getFullPathName()
                                                   + ". [OK]"));
    // No separate warning alert accompanies the question.
    EXPECT_TRUE (rig.dialogs.warningAlerts.empty());
    EXPECT_TRUE (contentsOf (exported) == sourceBefore);

    // A file the user picks by name is imported whatever it is called, without a word.
    rig.dialogs.questions.clear();
    rig.dialogs.filesToOpen = { { explicitlyChosen } };
    handlers.importFolders();
    juce::StringArray imported;
    for (int g = 0; g < rig->getNumberOfGroups(); ++g)
        for (int i = 0; i < rig->getGroup (g)->getNumberOfTracks(); ++i)
            imported.add (rig->getGroup (g)->getFilenameForTrack (i));
    EXPECT_TRUE (imported.contains (explicitlyChosen.getFullPathName())) << imported.joinIntoString ("\n");
    // Three tracks are expected: the two from the first import plus the file chosen by name.
    EXPECT_EQ (imported.size(), 3);
    EXPECT_TRUE (rig.dialogs.questions.empty()) << messages (rig).joinIntoString ("\n");
}

TEST_F (CommandHandlers, ImportFromAGroupFileCopiesThePickedTracksOrLeavesNoGroupBehind)
{
    SKIP_WITHOUT_DISPLAY();
    const auto file = folder.getChildFile ("src").getChildFile ("drums.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick }, { DrumType::snare }, { DrumType::other } }));

    struct Case { const char* name; int answer; int groupsAfter; int tracksAfter; };
    const std::vector<Case> cases {
        { "cancelled picker", 0, 0, 0 },
        { "confirmed picker", 1, 1, 2 },
    };

    for (auto& c : cases)
    {
        Rig rig;
        TamberonCommandHandlers handlers (*rig);
        juce::String pickedFrom;
        // The picker records the group it was given, selects the first and third tracks and
        // returns the case's answer. An answer of 0 leaves no group, and 1 gives a group of two
        // tracks.
        handlers.setTrackPicker ([&] (juce::WeakReference<Group> source, juce::Array<bool>& selection)
        {
            // The weak reference may be null, in which case an empty name is recorded.
            pickedFrom = source != nullptr ? source->getFilename() : juce::String();
            selection = { true, false, true };
            return c.answer;
        });

        rig.dialogs.filesToOpen = { { file } };
        handlers.importFromGroupFile();

        EXPECT_EQ (rig.dialogs.chooserTitles, juce::StringArray ("Select files to import...")) << c.name;
        EXPECT_EQ (juce::File (pickedFrom), file) << c.name;
        ASSERT_EQ (rig->getNumberOfGroups(), c.groupsAfter) << c.name;
        if (c.groupsAfter > 0)
        {
            EXPECT_EQ (rig->getGroup (0)->getNumberOfTracks(), c.tracksAfter) << c.name;
        }
        // The folder is remembered even when the picker is cancelled.
        EXPECT_EQ (rig->getLastViewedImportFolder(), file.getParentDirectory().getFullPathName()) << c.name;
    }
}

TEST_F (CommandHandlers, ImportFromADamagedGroupFileSaysWhyAndLeavesNoGroupBehind)
{
    SKIP_WITHOUT_DISPLAY();
    const auto file = folder.getChildFile ("drums.tbg");
    ASSERT_TRUE (writeGroupFile (file, { { DrumType::kick } }));
    auto bytes = GroupTestSupport::readBytes (file);
    // One byte of the file is changed so that the records no longer match the stored checksum.
    bytes[bytes.size() - 20] ^= 0x5a;   // the checksum
    GroupTestSupport::writeBytes (file, bytes);

    Rig rig;
    TamberonCommandHandlers handlers (*rig);
    bool pickerShown = false;
    // This picker only records whether it was shown.
    handlers.setTrackPicker ([&] (juce::WeakReference<Group>, juce::Array<bool>&) { pickerShown = true; return 1; });

    rig.dialogs.filesToOpen = { { file } };
    handlers.importFromGroupFile();

    // The damaged file is rejected before the picker is reached.
    EXPECT_FALSE (pickerShown);
    EXPECT_EQ (rig->getNumberOfGroups(), 0);
    EXPECT_EQ (messages (rig), juce::StringArray ("Warning: The group file " + file.getFullPathName()
                                                   + " could not be opened: it is a damaged group file (the records do not match their checksum). [OK]"));
}
