#pragma once

#include "Jobs/ExportJobs.h"
#include "Workspace/TamberonWorkspace.h"



/** "Export Track", "Export Group" and "Export All Groups": decide what is exported and into which
    folder (a folder chooser while the settings ask for one, else beside the group's first source
    file), ask before overwriting and run the export workers. Problems of a run (tracks that could not
    be written, tracks skipped because their file would be a source file) are reported in one
    "Warning" alert after it. Each folder chooser names what it exports; when one of "Export All
    Groups" is cancelled, the user is asked before the groups after it are dropped. Everything reaches
    the user through the workspace's dialogs. */
class TamberonExportCommands
{
public:
    explicit TamberonExportCommands (TamberonWorkspace& workspace) : workspace (workspace) {}

    void exportTrack();
    void exportGroup();
    void exportAllGroups();

private:
    /** Asks before overwriting when needed, runs the worker, removes its files when cancelled and
        reports its problems. False when the user chose not to overwrite. */
    template <typename Worker>
    bool run (Worker& worker, juce::WeakReference<Group> group, const juce::File& folder);

    void showWarning (const juce::String& message);

    /** After the folder chooser of the group at cancelledIndex was cancelled during "Export All
        Groups": asks whether to go on with the analysed groups after it, naming them; false (stop)
        when there are none or the user stops. */
    bool continueAfterCancelledGroup (int cancelledIndex);

    /** The folder chooser's title, naming what is exported (a group, or a track's file). */
    static juce::String folderChooserTitle (const juce::String& exported);

    TamberonWorkspace& workspace;
};
