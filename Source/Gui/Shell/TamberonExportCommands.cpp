/*
 * Implements the three export commands on top of the workspace. Each one checks the selection and
 * analysis state, then picks a folder: a chooser while the runtime property askForExportFolder is
 * set, else the group's folder from the workspace. It then builds an export thread object and
 * passes it to run, which asks about overwriting, runs the worker through the dialogs, deletes the
 * output of a run that did not complete and reports problems in one warning. Groups are held by
 * weak reference and checked again after a folder chooser, since they can be gone by then.
 */
#include "Shell/TamberonExportCommands.h"

#include "Util/TamberonFileNames.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Workers/TamberonExportReport.h"
#include "Workers/TamberonWorkspaceThreads.h"

namespace
{
    bool askForFolder()
    {
        // Read on every call, so a change in the settings applies to the next export.
        return TamberonRuntimeProperties::getInstance().askForExportFolder;
    }
}

//==============================================================================
void TamberonExportCommands::exportTrack()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();
    const int trackIndex = workspace.getSelectedTrackIndex();
    // Without a group the track is empty too; the group check below comes first, so the warning
    // names the missing group rather than the track.
    const auto track = group != nullptr ? group->getTrackState (trackIndex) : std::nullopt;

    // Checks run in this order: group, track, group analysis, track analysis. The first one that
    // fails shows its warning and ends the command.
    if (group == nullptr)
        return showWarning ("There are no groups to export.");

    if (! track.has_value())
        return showWarning ("There are no tracks to export.");

    if (! group->isGroupProcessed())
        return showWarning ("The selected group is not analyzed.");

    if (! group->isTrackProcessed (trackIndex))
        return showWarning ("The selected track is not analyzed.");

    juce::File folder;

    if (askForFolder())
    {
        // The chooser starts at the last export folder, or at the group's folder when none has
        // been remembered yet.
        auto start = workspace.getLastExportFolder();

        if (start.isEmpty())
            start = workspace.getSelectedGroupFolder();

        folder = workspace.getDialogs().chooseFolder (folderChooserTitle (TamberonFileNames::nameOf (track->filename)),
                                                      juce::File (start));

        // An empty File means the chooser was cancelled; the group may also have been closed while
        // the chooser was open.
        if (folder == juce::File() || group == nullptr)
            return;
    }
    else
    {
        folder = juce::File (workspace.getSelectedGroupFolder());
    }

    ExportTrackThread worker (folder, group, trackIndex);

    // The folder is remembered when the export ran without the question or the user declined to
    // overwrite; after an overwrite it stays as it was, as the track list's export does.
    const bool ranWithoutQuestion = ! worker.willExportOverwrite();
    // The outcomes are: no overwrite needed, so the folder is remembered; overwrite declined (run
    // returned false), so it is remembered; overwrite accepted, so it stays unchanged.
    const bool exported = run (worker, group, folder);

    if (ranWithoutQuestion || ! exported)
        workspace.setLastExportFolder (folder.getFullPathName().unquoted());
}

void TamberonExportCommands::exportGroup()
{
    juce::WeakReference<Group> group = workspace.getSelectedGroup();

    if (group == nullptr)
        return showWarning ("There are no groups to export.");

    if (! group->isGroupProcessed())
        return showWarning ("The group is not analyzed.");

    juce::File folder;

    if (askForFolder())
    {
        folder = workspace.getDialogs().chooseFolder (folderChooserTitle (group->getDescription()),
                                                      juce::File (workspace.getSelectedGroupFolder()));

        // Unlike exportTrack, the selection is read again after the chooser, so the export goes to
        // whichever group is selected then.
        group = workspace.getSelectedGroup();

        if (folder == juce::File() || group == nullptr)
            return;
    }
    else
    {
        folder = juce::File (workspace.getSelectedGroupFolder());
    }

    ExportGroupThread worker (folder, group);
    run (worker, group, folder);
}

void TamberonExportCommands::exportAllGroups()
{
    if (workspace.getNumberOfGroups() == 0)
        return showWarning ("There are no groups to export.");

    // The count is read on every pass, so groups closed while a chooser is open shorten the loop.
    for (int i = 0; i < workspace.getNumberOfGroups(); ++i)
    {
        juce::WeakReference<Group> group = workspace.getGroup (i);

        if (group == nullptr)
            continue;

        // Each unanalysed group gets its own warning and is skipped; the others are still
        // exported.
        if (! group->isGroupProcessed())
        {
            showWarning ("The group is not analyzed.");
            continue;
        }

        juce::File folder;

        if (askForFolder())
        {
            folder = workspace.getDialogs().chooseFolder (folderChooserTitle (group->getDescription()),
                                                          juce::File (workspace.getGroupFolder (i)));

            // A cancelled chooser leads to a question: continue skips only this group, while
            // return ends the whole command.
            if (folder == juce::File())
            {
                if (continueAfterCancelledGroup (i))
                    continue;

                return;
            }

            // The weak reference is checked again, because the group may have been closed while
            // the chooser was open.
            if (group == nullptr)
                continue;
        }
        else
        {
            folder = juce::File (workspace.getGroupFolder (i));
        }

        ExportGroupThread worker (folder, group);
        run (worker, group, folder);
    }
}

bool TamberonExportCommands::continueAfterCancelledGroup (int cancelledIndex)
{
    // Only the analysed groups after it would still be exported; with none, there is nothing to ask.
    juce::StringArray remaining;

    // Only the analysed groups that exist after the cancelled index are named. For example, with
    // groups A, B (not analysed) and C, where A is cancelled, only C is listed.
    for (int i = cancelledIndex + 1; i < workspace.getNumberOfGroups(); ++i)
        if (auto* group = workspace.getGroup (i).get(); group != nullptr && group->isGroupProcessed())
            remaining.add (group->getDescription());

    // With nothing left to export, the command stops without asking.
    if (remaining.isEmpty())
        return false;

    auto* cancelled = workspace.getGroup (cancelledIndex).get();
    const auto message = (cancelled != nullptr ? cancelled->getDescription() : juce::String ("The group"))
                         + " is not exported.\n\nExport the remaining groups (" + remaining.joinIntoString (", ") + ")?";

    // Button 1 is CONTINUE, by the order of the names passed; any other answer stops.
    return workspace.getDialogs().ask ("Export All Groups", message,
                                       TamberonDialogs::standardButtons ({ "CONTINUE", "STOP" })) == 1;
}

juce::String TamberonExportCommands::folderChooserTitle (const juce::String& exported)
{
    // For example, a group described as "Kit" gives "Choose a folder to export your audio - Kit".
    return "Choose a folder to export your audio - " + exported;
}

//==============================================================================
template <typename Worker>
bool TamberonExportCommands::run (Worker& worker, juce::WeakReference<Group> group, const juce::File& folder)
{
    auto& dialogs = workspace.getDialogs();

    // A declined overwrite returns false before the worker runs; exportTrack relies on this to
    // still remember the folder.
    if (! TamberonExportReport::confirmOverwrite (dialogs, worker.getJob()))
        return false;

    // A false result from runWorker is treated as an incomplete run, and the worker's target files
    // are deleted so that no partial output stays.
    if (! dialogs.runWorker (worker))
        worker.removeTargetFiles();

    // Problems are described even after an incomplete run, from whatever result the worker holds;
    // an empty description means there is nothing to report.
    const auto problems = TamberonExportReport::describeProblems (worker.getResult(), group.get(), folder);

    if (problems.isNotEmpty())
        showWarning (problems);

    // True whenever the worker was started, whether or not it finished or had problems.
    return true;
}

void TamberonExportCommands::showWarning (const juce::String& message)
{
    workspace.getDialogs().showMessage ("Warning", message);
}
