#pragma once

#include "Jobs/ExportJobs.h"
#include "Workspace/TamberonWorkspace.h"



/** "Export Track", "Export Group" and "Export All Groups": decide what is exported and into which
    folder (a folder chooser while the settings ask for one, else beside the group's first source
    file), ask before overwriting and run the export workers. Problems of a run (tracks that could not
    be written, tracks skipped because their file would be a source file) are reported in one
    "Warning" alert after it. Everything reaches the user through the workspace's dialogs. */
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

    TamberonWorkspace& workspace;
};
