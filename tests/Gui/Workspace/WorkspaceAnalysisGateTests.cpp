// The analysis gate: which groups are refused and why, the large-group warning, the tips shown once,
// a failed analysis, and analysing every group.
#include <gtest/gtest.h>

#include "AlertScreenshot.h"
#include "WorkspaceFixture.h"

using namespace WorkspaceFixture;

namespace
{
    class AnalysisGate : public WorkspaceFixture::Test
    {
    protected:
        juce::WeakReference<Group> openGroup (Rig& rig, const juce::String& name, const std::vector<TrackSpec>& tracks)
        {
            const auto file = folder.getChildFile (name + ".tbg");
            // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros can only be used
            // in functions returning void. A write failure is still reported, and callers then
            // assert on the returned reference.
            EXPECT_TRUE (writeGroupFile (file, tracks, name));
            return rig->addGroup (file.getFullPathName(), true);
        }
    };

    // Builds `others` tracks of type other, each 20000 samples long, with the first `deleted` of
    // them marked deleted, and then a kick as the last track. For example, kickAndOthers (16, 2)
    // gives 17 tracks, 15 of them not deleted. The table uses this to show that the large-group
    // warning counts only tracks that are not deleted: 17 shown tracks warn, 15 shown do not.
    std::vector<TrackSpec> kickAndOthers (int others, int deleted)
    {
        std::vector<TrackSpec> tracks;
        for (int i = 0; i < others; ++i)
            tracks.push_back ({ DrumType::other, 20000, i < deleted });
        tracks.push_back ({ DrumType::kick });
        return tracks;
    }

    // Track 0's source file. Comparing it before and after an analysis request shows whether the
    // group was left reordered, since the analysis moves the kick to the front (see the
    // failed-analysis test).
    juce::String firstSource (const Group& group)
    {
        return group.getTrackAtIndex (0)->getFilename();
    }
}

// One table drives analyzeSelectedGroup over group contents and the changed flag. Each case checks
// four things: whether the gate lets the run start, which refusal text is shown, whether the
// large-group warning appears, and that the group is left as it was.
TEST_F (AnalysisGate, RefusesOrRunsByTheTable)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        std::vector<TrackSpec> tracks;
        bool changed;
        // An empty refusal also means no question is expected, and exactly one worker titled
        // "Analyzing Take".
        juce::String refusal;   // empty: the analysis runs
        bool largeGroupWarning;
    };

    // Each refusal text is matched whole. A hi-hat needs a kick or snare beside it. Overhead and
    // other do not count as close microphones. A deleted kick counts as absent, so that case gets
    // the same refusal as overhead-and-other.
    const Case cases[] = {
        { "unchanged", { { DrumType::kick }, { DrumType::snare } }, false,
          "Group has not changed since the last time you analyzed it.", false },
        { "hi-hat and tom", { { DrumType::hiHat }, { DrumType::tomLow } }, true,
          "In order to analyze the HiHat track a Kick or Snare track has to be present in the Group. "
          "Add a Kick/Snare track or select Other as the track type.", false },
        { "overhead and other only", { { DrumType::overhead }, { DrumType::other } }, true,
          "Group has no close microphones to analyze.", false },
        { "a deleted kick does not count", { { DrumType::kick, 20000, true }, { DrumType::other } }, true,
          "Group has no close microphones to analyze.", false },
        { "kick and hi-hat", { { DrumType::hiHat }, { DrumType::kick } }, true, {}, false },
        { "17 shown tracks", kickAndOthers (16, 0), true, {}, true },
        { "17 tracks of which 2 deleted", kickAndOthers (16, 2), true, {}, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Settings are reset for every case so that nothing stored by an earlier case changes the
        // next one's dialogs.
        resetSettings();
        Rig rig;
        // "FALSE" is the value the tips test shows being stored once the Quick Tips have been
        // seen. Setting it here means the first question a case can raise is the gate's own
        // refusal, not the tips prompt.
        rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
        auto group = openGroup (rig, "Take", c.tracks);
        ASSERT_NE (group, nullptr);
        // Only the "unchanged" case clears the flag. That alone produces the "has not changed"
        // refusal, even with a kick and snare present.
        group->setGroupHasChanged (c.changed);
        const auto sourceBefore = firstSource (*group);

        // A run is cancelled before the analysis starts: the gate's decision is what is tested here.
        rig.dialogs.cancelWorkers = { true };
        // The return value reports that the gate let the analysis start, so it is true even though
        // the worker is cancelled straight away.
        const bool ran = rig->analyzeSelectedGroup();

        EXPECT_EQ (ran, c.refusal.isEmpty());
        EXPECT_EQ (rig.dialogs.workerTitles, c.refusal.isEmpty() ? juce::StringArray ({ "Analyzing Take" }) : juce::StringArray());

        if (c.refusal.isNotEmpty())
        {
            // A refusal is expected as exactly one question titled "Warning", with the refusal
            // text and a single OK button.
            ASSERT_EQ (rig.dialogs.questions.size(), 1u);
            EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
            EXPECT_EQ (rig.dialogs.questions[0].message, c.refusal);
            EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "OK" }));
        }
        else
        {
            EXPECT_TRUE (rig.dialogs.questions.empty());
        }

        // The warning is detected by the largeGroup text appearing in the first shown warning. An
        // empty list counts as no warning.
        const bool warned = ! rig.dialogs.warningsShown.empty()
                             && rig.dialogs.warningsShown[0].contains (TamberonMessageBox::largeGroup);
        EXPECT_EQ (warned, c.largeGroupWarning);

        // Nothing ran to completion: the group is still changed and in its own order.
        EXPECT_EQ (group->hasGroupChanged(), c.changed);
        // An unchanged first source shows that no sort done for the run was left behind after the
        // cancel.
        EXPECT_EQ (firstSource (*group), sourceBefore);
        EXPECT_EQ (rig->getSelectedGroup(), group);
    }
}

// Here ANALTIPS is left unset, so the first request shows the tips before any check is made.
TEST_F (AnalysisGate, TheTipsAreShownAtTheFirstRequestOnly)
{
    Rig rig;
    auto group = openGroup (rig, "Take", { { DrumType::overhead } });
    ASSERT_NE (group, nullptr);

    // The single queued answer returns from the tips prompt, so analyzeSelectedGroup returns false
    // without running.
    rig.dialogs.answers = { 0 };   // "RETURN"
    EXPECT_FALSE (rig->analyzeSelectedGroup());
    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Quick Tips");
    EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "PROCEED", "RETURN" }));
    EXPECT_TRUE (rig.dialogs.questions[0].message.startsWith ("To ensure the best possible analysis results:\n 1) "));
    // The setting is stored as "FALSE" even though RETURN was chosen. Seeing the tips once is
    // enough.
    EXPECT_EQ (rig->getConfigFile()->getValue ("ANALTIPS"), "FALSE");

    // The next request goes straight to the checks (a refusal here), also after a restart.
    rig.restart();
    group = openGroup (rig, "Again", { { DrumType::overhead } });
    EXPECT_FALSE (rig->analyzeSelectedGroup());
    ASSERT_EQ (rig.dialogs.questions.size(), 2u);
    EXPECT_EQ (rig.dialogs.questions[1].message, "Group has no close microphones to analyze.");
}

// analyzeSelectedGroup returns true because the run started. The failure is then reported as a
// Warning, and the group is put back as it was before the run.
TEST_F (AnalysisGate, AFailedAnalysisUndoesTheSortAndSaysSo)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");

    // An output folder that cannot be made (a file is in the way): the analysis fails at once, and
    // the user is told why.
    auto group = openGroup (rig, "Odd", { { DrumType::other, 20000, false, false, "/rec/Room.wav" },
                                         { DrumType::kick, 20000, false, false, "/rec/Kick.wav" } });
    ASSERT_NE (group, nullptr);
    // A plain file named not-a-folder is set as the temporary-file location. The analysis then
    // fails when it needs the Tamberon folder inside it, giving the "Not a directory" reason in
    // the message.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto& properties = TamberonRuntimeProperties::getInstance();
    properties.useDefaultTempFileLocation = false;
    properties.tempFileLocation = blocker.getFullPathName();

    EXPECT_TRUE (rig->analyzeSelectedGroup());
    // The runtime properties are a shared instance. They are reset right after the call, before
    // any ASSERT below can leave the test early, so later tests get the default temporary-file
    // location.
    properties = TamberonRuntimeProperties();

    ASSERT_EQ (rig.dialogs.questions.size(), 1u);
    EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
    // The expected message embeds the full path of blocker/Tamberon followed by the system's
    // reason. Only the start and the end are matched.
    EXPECT_TRUE (rig.dialogs.questions[0].message.startsWith ("Analyze seems to have failed (the folder "
                                                              + blocker.getChildFile ("Tamberon").getFullPathName()
                                                              + " cannot hold the temporary files (Not a directory)"))
        << rig.dialogs.questions[0].message;
    EXPECT_TRUE (rig.dialogs.questions[0].message.endsWith ("). Please try again. If the problem persists contact us."));
    EXPECT_EQ (rig.dialogs.questions[0].buttons, juce::StringArray ({ "OK" }));

    // Room is back in front although the kick was moved first for the run. This shows the sort is
    // undone on failure.
    EXPECT_EQ (firstSource (*group), "/rec/Room.wav");   // the kick went first for the analysis and came back
    EXPECT_TRUE (group->hasGroupChanged());
    EXPECT_FALSE (group->isGroupProcessed());
    EXPECT_EQ (rig->getSelectedGroup(), group);
    ASSERT_NE (rig->getSelectedTrack(), nullptr);
    // A nonzero transport length shows the group was attached to the transport again after the
    // failed run.
    EXPECT_GT (rig.transport.getTotalLength(), 0);   // attached again
}

// Of the three groups, only First qualifies, because it has a kick. Second (overhead only) and
// Third (a hi-hat without a kick or snare) are refused. No question or warning is expected for
// them, since at least one group ran.
TEST_F (AnalysisGate, AnalysingAllGroupsSkipsTheOthersSilentlyAndEndsOnTheLast)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");

    auto first = openGroup (rig, "First", { { DrumType::other }, { DrumType::other }, { DrumType::other }, { DrumType::kick } });
    auto second = openGroup (rig, "Second", { { DrumType::overhead } });
    auto third = openGroup (rig, "Third", { { DrumType::hiHat } });
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);

    // The worker for First is cancelled at once. The test covers which groups are started and
    // where the selection ends, not the analysis itself.
    rig.dialogs.cancelWorkers = { true };
    rig->processAllGroups();

    EXPECT_EQ (rig.dialogs.workerTitles, juce::StringArray ({ "Analyzing First" }));
    EXPECT_TRUE (rig.dialogs.questions.empty());
    EXPECT_TRUE (rig.dialogs.warningsShown.empty());
    // The selection ends on the last group in the list, Third, not on First, which was the one
    // analysed.
    EXPECT_EQ (rig->getSelectedGroup(), third);

    // A track of the group it ends on, though the analysed group's played track was its fourth.
    ASSERT_NE (rig->getSelectedTrack(), nullptr);
    EXPECT_EQ (rig->getSelectedTrackIndex(), 0);
}

// When no group qualifies, a single Warning explains why. The cases show how the text is built for
// zero, one and several groups.
TEST_F (AnalysisGate, AnalysingAllGroupsWhenNoneQualifiesSaysWhyForEach)
{
    SKIP_WITHOUT_DISPLAY();

    const juce::String unchanged ("Group has not changed since the last time you analyzed it.");
    const juce::String noCloseMics ("Group has no close microphones to analyze.");

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, std::vector<TrackSpec>>> groups;
        juce::String message;
    };

    // With several groups, the message starts "No open group can be analyzed:" followed by a blank
    // line, then one "name: reason" line per group in list order. For example: "Room: Group has no
    // close microphones to analyze." then "Kit: Group has not changed since the last time you
    // analyzed it."
    const std::vector<Case> cases {
        { "no group", {}, "There are no groups to analyze." },
        { "one group: its own reason", { { "Solo", { { DrumType::overhead } } } }, noCloseMics },
        { "two groups: each named with its reason",
          { { "Room", { { DrumType::overhead } } }, { "Kit", { { DrumType::kick } } } },
          "No open group can be analyzed:\n\nRoom: " + noCloseMics + "\nKit: " + unchanged },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");

        for (auto& [name, tracks] : c.groups)
        {
            auto group = openGroup (rig, name, tracks);
            ASSERT_NE (group, nullptr);
            // Every group is marked changed except the one named Kit. Kit's kick would qualify if
            // changed, so it produces the "has not changed" reason instead of the close-microphone
            // one.
            group->setGroupHasChanged (juce::String (name) != "Kit");
        }

        rig->processAllGroups();

        EXPECT_TRUE (rig.dialogs.workerTitles.isEmpty());
        ASSERT_EQ (rig.dialogs.questions.size(), 1u);
        EXPECT_EQ (rig.dialogs.questions[0].title, "Warning");
        EXPECT_EQ (rig.dialogs.questions[0].message, c.message);

        // A screenshot is written only for the multi-group message, the only case whose text has
        // several lines.
        if (c.groups.size() > 1)
        {
            EXPECT_TRUE (AlertScreenshot::write (rig.dialogs.questions[0], "analyze-all-none-qualifies"));
        }
    }
}

//==============================================================================
// Tracks added to an analysed group and saved are analysed after the group file is opened again.

#include "Shell/TamberonSaveCommands.h"

#include <functional>

namespace
{
    /** Opens the group file (selected), analyses it and saves it over the file; the group stays open. */
    juce::WeakReference<Group> analyseAndSave (Rig& rig, const juce::File& file)
    {
        // The group is then selected explicitly with track 0 before analysing. The analysis and
        // the save act on the selected group.
        auto group = rig->addGroup (file.getFullPathName(), true);

        // A null reference is returned for the caller to assert. The EXPECTs below would otherwise
        // dereference nothing.
        if (group == nullptr)
            return nullptr;

        rig->selectGroup (group, 0, false);
        EXPECT_TRUE (rig->analyzeSelectedGroup());
        EXPECT_TRUE (group->isGroupProcessed());
        EXPECT_TRUE (TamberonSaveCommands (*rig).saveGroup());
        // The save must write back over the same file, so a later reopen of that path sees the
        // analysed state.
        EXPECT_EQ (juce::File (group->getFilename()), file);
        return group;
    }

    /** Imports an audio file into the selected group as the Import command does, as type. */
    void importAudio (Rig& rig, const juce::File& folder, const juce::String& name, DrumType type)
    {
        // The source is a float WAV written into the case's folder. The workspace import then adds
        // it to the selected group as a new last track.
        const auto source = ImportTestSupport::writeSource (folder.getChildFile (name), 44100, 88200, 1,
                                                            SF_FORMAT_WAV | SF_FORMAT_FLOAT, true);
        auto group = rig->getSelectedGroup();
        // The new track's index equals the track count before the import. That index is used to
        // set its drum type once the count has grown by exactly one.
        const int before = group->getNumberOfTracks();
        rig->addFilesToWorkspace ({ source.getFullPathName() });
        rig->dropFilesToWorkspace();
        ASSERT_EQ (group->getNumberOfTracks(), before + 1);
        group->setDrumTypeForTrack (before, type);
    }

    /** Opens a group file of a kick and a low tom saved beside the take, analyses and saves it; the
        group stays open and selected. */
    juce::WeakReference<Group> openOtherAnalysedGroup (Rig& rig, const juce::File& folder)
    {
        // A second group file, a kick and a low tom at 88200 samples each, written beside the
        // take. Once analysed, its tom (track 1) carries stems of its own that can be added to the
        // take.
        const auto file = folder.getChildFile ("other.tbg");
        EXPECT_TRUE (writeGroupFile (file, { { DrumType::kick, 88200, false, false, "/rec/other-kick.wav" },
                                             { DrumType::tomLow, 88200, false, false, "/rec/other-tom.wav" } }, "Other"));
        return analyseAndSave (rig, file);
    }
}

// Each case analyses and saves the take (a kick and a snare), then optionally adds a track and
// saves again. A fresh rig reopens the file. An added track must make the group count as changed,
// and a new analysis must cover it, even when the track already has stems from another group.
TEST_F (AnalysisGate, ATrackAddedAfterTheAnalysisIsAnalysedAfterTheGroupFileIsOpenedAgain)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        /** Adds one track to the selected, analysed group take. */
        std::function<void (Rig&, const juce::File& folder, juce::WeakReference<Group> take)> add;
        // When true, three processed tracks are expected after the second analysis. When false,
        // only the take's kick and snare have stems.
        bool closeMic;   // the added track gets stems of its own
    };

    const Case cases[] = {
        { "nothing added", nullptr, false },
        { "a close-mic file imported", [] (Rig& rig, const juce::File& folder, juce::WeakReference<Group>)
          { importAudio (rig, folder, "Tom.wav", DrumType::tomHigh); }, true },
        { "an overhead file imported", [] (Rig& rig, const juce::File& folder, juce::WeakReference<Group>)
          { importAudio (rig, folder, "Over.wav", DrumType::overhead); }, false },
        { "a track picked from an analysed group file", [] (Rig& rig, const juce::File& folder, juce::WeakReference<Group> take)
          {
              // The other group is opened, analysed and saved, then closed again (it is the last
              // group). The take, at index 0, is selected, so the track comes from the saved file
              // rather than an open group.
              auto other = openOtherAnalysedGroup (rig, folder);
              ASSERT_NE (other, nullptr);
              const auto file = juce::File (other->getFilename());
              rig->removeGroup (rig->getNumberOfGroups() - 1);
              rig->selectGroup (0, false);   // the take

              // getGroupFromTBG reads the file into a group that is not in the workspace. Its
              // track 1 (the tom) must already be processed, so the test covers stems arriving
              // from elsewhere.
              auto source = rig->getGroupFromTBG (file);
              ASSERT_TRUE (source != nullptr && source->isGroupConcrete());
              ASSERT_TRUE (source->isTrackProcessed (1));
              // The mask picks only track 1, the tom, and adds it to the take.
              rig->addTracksFromGroup (source.get(), take, { false, true });
          }, true },
        { "a track dragged from another analysed group", [] (Rig& rig, const juce::File& folder, juce::WeakReference<Group> take)
          {
              auto other = openOtherAnalysedGroup (rig, folder);
              ASSERT_NE (other, nullptr);
              ASSERT_TRUE (other->isTrackProcessed (1));
              // The same tom is taken from the still-open analysed group. The take is reselected
              // afterwards because opening the other group left that group selected.
              rig->addTracksFromGroup (other, take, { false, true });
              rig->selectGroup (0, false);   // the take
          }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own temporary folder so the take, imported files and other.tbg of one
        // case never meet another's.
        TestSupport::TempFolder temp ("reopen-analysed", folder);
        const auto takeFile = temp.file ("take.tbg");
        ASSERT_TRUE (writeGroupFile (takeFile, { { DrumType::kick, 88200 }, { DrumType::snare, 88200 } }));

        {
            Rig rig;
            rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
            auto take = analyseAndSave (rig, takeFile);
            ASSERT_NE (take, nullptr);

            if (c.add != nullptr)
            {
                c.add (rig, temp.folder, take);
                // The take had two tracks, so every add must leave exactly three, and the take
                // must still be selected for the save.
                ASSERT_EQ (take->getNumberOfTracks(), 3);
                ASSERT_EQ (rig->getSelectedGroup(), take);
                EXPECT_TRUE (TamberonSaveCommands (*rig).saveGroup());
            }
        }

        Rig rig;
        rig->getConfigFile()->setValue ("ANALTIPS", "FALSE");
        auto take = rig->addGroup (takeFile.getFullPathName(), true);
        ASSERT_NE (take, nullptr);
        rig->selectGroup (take, 0, false);
        // Reopening keeps the processed state, so any refusal or run below depends only on what
        // was added.
        ASSERT_TRUE (take->isGroupProcessed());

        if (c.add == nullptr)
        {
            // The control: a group as its analysis left it is still refused.
            EXPECT_FALSE (take->hasGroupChanged());
            EXPECT_FALSE (rig->analyzeSelectedGroup());
            ASSERT_EQ (rig.dialogs.questions.size(), 1u);
            EXPECT_EQ (rig.dialogs.questions[0].message, "Group has not changed since the last time you analyzed it.");
            continue;
        }

        // The track added after the analysis makes the reopened group count as changed. A run then
        // clears both that flag and the outside-the-analysis flag.
        EXPECT_TRUE (take->hasGroupChanged());
        EXPECT_TRUE (rig->analyzeSelectedGroup());
        EXPECT_TRUE (rig.dialogs.questions.empty());
        EXPECT_FALSE (take->hasGroupChanged());
        EXPECT_FALSE (take->hasTracksOutsideTheAnalysis());

        // The analysis sorted the tracks: every close-mic track has stems of this analysis.
        int withStems = 0;
        // Tracks with stems are counted. This gives 3 when the added track is a close microphone
        // (kick, snare and tom). An overhead gets no stems of its own, leaving 2.
        for (int i = 0; i < take->getNumberOfTracks(); ++i)
            withStems += take->isTrackProcessed (i) ? 1 : 0;

        EXPECT_EQ (withStems, c.closeMic ? 3 : 2);
    }
}
