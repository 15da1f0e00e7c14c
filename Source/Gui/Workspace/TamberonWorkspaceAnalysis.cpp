// The analysis gate: which groups may be analysed, the tips shown once, and running the analysis.
#include "Workspace/TamberonWorkspace.h"

#include "Workers/TamberonProcessWindow.h"

namespace
{
    // Shown by showAnalTips before an analysis, at most once for each settings file, because the
    // setting is written whatever the answer.
    const char* const tipsText =
        "To ensure the best possible analysis results:\n"
        " 1) Please make sure to choose the correct drum type for each track.\n"
        " 2) Please avoid including tracks consisting exclusively of leakage or silence.\n"
        " 3) Keep in mind that different track combinations produce different results.\n"
        "\n"
        " Would you like to proceed with analysis, or change track settings?";

    // A group with more viewable tracks than this gets the largeGroup message before the analysis;
    // for example, 17 tracks sets it and 16 does not.
    constexpr int largeGroupTracks = 16;

    const char* const noGroupToAnalyze = "There are no groups to analyze.";

    /** Runs the analysis of a group behind its window. A run that never started (cancelled before the
        job ran) leaves the sort to be undone here; the job undoes it itself whenever it ran. */
    struct AnalysisRun
    {
        bool finished = false;
        bool failed = false;
        juce::String failureReason;
    };

    // Holds the group only through a weak reference while the worker's window runs, since the
    // group may be destroyed during that run.
    AnalysisRun runAnalysis (TamberonDialogs& dialogs, Group& group)
    {
        juce::WeakReference<Group> ref (&group);
        // Taken so that the sort is undone only when the group is still backed by the same file
        // after the run.
        const auto fileBefore = group.getFilename();

        TamberonProcessWindow worker (ref);
        AnalysisRun run;
        run.finished = dialogs.runWorker (worker);
        run.failed = worker.hasFailed();
        run.failureReason = worker.getJob().getFailureReason();

        // The undo happens only if all of these hold: the run did not finish, it did not fail, the
        // job was not cancelled, the group still exists, and its filename is unchanged.
        if (! run.finished && ! run.failed && ! worker.getJob().wasCancelled()
             && ref != nullptr && ref->getFilename() == fileBefore)
            ref->undoLastSort();

        return run;
    }
}

bool TamberonWorkspace::qualifiesForAnalysis (const Group& group)
{
    return refusalReason (group).isEmpty();
}

// The checks run in order and the first one that applies wins, so an unchanged group with only a
// hi-hat gets the "not changed" reason, not the hi-hat one.
juce::String TamberonWorkspace::refusalReason (const Group& group)
{
    // The analysis works at one rate: a group with tracks at several (a group file written elsewhere)
    // is refused whatever else holds.
    if (group.hasMixedSampleRates())
        return "The tracks of this group are at different sample rates (" + group.describeSampleRates()
               + "). Remove the tracks at one of the rates, or move them into a group of their own, before analyzing.";

    if (! group.hasGroupChanged())
        return "Group has not changed since the last time you analyzed it.";

    // A hi-hat with a kick, a snare or both passes this check; a hi-hat with neither is refused.
    if (group.hasHiHat() && ! group.hasKick() && ! group.hasSnare())
        return "In order to analyze the HiHat track a Kick or Snare track has to be present in the Group. "
               "Add a Kick/Snare track or select Other as the track type.";

    if (! group.hasCloseMics())
        return "Group has no close microphones to analyze.";

    return {};
}

void TamberonWorkspace::showAnalysisRefusal (const juce::String& reason)
{
    dialogs.ask ("Warning", reason, TamberonDialogs::standardButtons ({ "OK" }));
}

// Returns true to go on. With no settings file, or with any non-empty ANALTIPS value, no tips are
// shown. Otherwise only an answer of 1 proceeds, and the flag is written even when the user
// returns.
bool TamberonWorkspace::showAnalTips()
{
    if (settingsFile == nullptr)
        return true;

    if (settingsFile->getValue ("ANALTIPS").isNotEmpty())
        return true;

    const auto answer = dialogs.ask ("Quick Tips", tipsText, TamberonDialogs::standardButtons ({ "PROCEED", "RETURN" }));
    settingsFile->setValue ("ANALTIPS", "FALSE");
    return answer == 1;
}

bool TamberonWorkspace::analyzeSelectedGroup()
{
    // Kept as a weak reference because each dialog below runs a modal loop that may close the
    // group, so it is checked again after each dialog.
    juce::WeakReference<Group> group = getSelectedGroup();

    if (group == nullptr)
    {
        showAnalysisRefusal (noGroupToAnalyze);
        return false;
    }

    if (! showAnalTips() || group == nullptr)
        return false;

    if (group->getNumberOfViewableTracks() > largeGroupTracks)
        TamberonMessageBox::setMessage ({}, TamberonMessageBox::largeGroup);

    showPendingWarnings();

    if (group == nullptr)
        return false;

    if (const auto reason = refusalReason (*group); reason.isNotEmpty())
    {
        showAnalysisRefusal (reason);
        return false;
    }

    // The transport is detached before the sort reorders the tracks. It is attached again
    // afterwards only if the group is still selected.
    detachTransport();
    const int t = group->sortTracks();
    selectGroup (group, t, true);
    const auto playedTrack = group->getTrackAtIndex (t);

    const auto run = runAnalysis (dialogs, *group);

    if (group != nullptr)
    {
        if (getSelectedGroup() == group)
            attachTransport (*group);

        // The same track again, wherever an undone sort has put it.
        const int index = group->getTrackIndex (playedTrack);
        selectGroup (group, index >= 0 ? index : t, true);

        // Clearing the flag only after a finished, successful run that left the group processed
        // means a later attempt on an unaltered group is refused as "not changed".
        if (group->isGroupProcessed() && run.finished && ! run.failed)
            group->setGroupHasChanged (false);
    }

    if (run.failed)
        dialogs.ask ("Warning", "Analyze seems to have failed"
                                    + (run.failureReason.isNotEmpty() ? " (" + run.failureReason + ")" : juce::String())
                                    + ". Please try again. If the problem persists contact us.",
                     TamberonDialogs::standardButtons ({ "OK" }));

    // Returns true once a run was attempted, even if it failed; false means nothing ran.
    return true;
}

void TamberonWorkspace::processAllGroups()
{
    if (groups.isEmpty())
    {
        showAnalysisRefusal (noGroupToAnalyze);
        return;
    }

    if (! showAnalTips())
        return;

    // When no group can be analysed, each one's reason, as analysing it alone would give it.
    juce::StringArray refusals, namedRefusals;

    // A reason is added for each live group, and the named entry reuses the reason just added, so
    // the two arrays stay index-aligned.
    for (int i = 0; i < groups.size(); ++i)
    {
        if (auto* group = getGroup (i).get())
        {
            refusals.add (refusalReason (*group));
            namedRefusals.add (group->getDescription() + ": " + refusals.strings.getLast());
        }
    }

    // The request is refused only when every live group has a reason. An empty reason means at
    // least one group qualifies; the groups that don't qualify are skipped in the loop below.
    if (! refusals.isEmpty() && ! refusals.contains ({}))
    {
        showAnalysisRefusal (refusals.size() == 1 ? refusals[0]
                                                  : "No open group can be analyzed:\n\n" + namedRefusals.joinIntoString ("\n"));
        return;
    }

    detachTransport();

    int rememberedTrack = 0;
    Group* lastAnalysed = nullptr;

    for (int i = 0; i < groups.size(); ++i)
    {
        juce::WeakReference<Group> group = getGroup (i);

        // Checked again because earlier runs may have closed groups or changed whether they
        // qualify.
        if (group == nullptr || ! qualifiesForAnalysis (*group))
            continue;

        selectGroup (i, false);
        const int t = group->sortTracks();
        selectGroup (group, t, true);
        group->changePlaybackTrack (t);
        rememberedTrack = t;

        const auto run = runAnalysis (dialogs, *group);

        if (group != nullptr)
        {
            lastAnalysed = group.get();

            if (group->isGroupProcessed() && run.finished && ! run.failed)
                group->setGroupHasChanged (false);
        }
    }

    // Ends with the last group in the list selected, whether or not it was analysed.
    selectGroup (groups.size() - 1, false);

    // The track remembered from the last analysed group belongs to that group; any other group keeps
    // its own played track.
    if (auto* last = getSelectedGroup().get())
        selectGroup (last, last == lastAnalysed ? rememberedTrack : last->getPlaybackTrack(), true);
}
