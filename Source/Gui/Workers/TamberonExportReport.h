#pragma once

#include "Jobs/ExportJobs.h"
#include "Workspace/TamberonDialogs.h"

class Group;

/** What the exports tell the user, in one place for every way an export starts (the Export menu and
    buttons, the track list's row menu): the question before files are replaced, and the one alert
    about what went wrong. */
namespace TamberonExportReport
{
    /** The overwrite question for the files the job would replace: "Do you want to overwrite
        previously exported files?" and the names, earlier exports ("..._Processed") first and cut when
        long, then every other file by name (an unprocessed track is exported under its source's own
        name, so such a file may be another recording and is never replaced unnamed). Empty when the
        job replaces nothing. */
    juce::String overwriteQuestion (const ExportJob& job);

    /** Asks the overwrite question ("Overwrite", "Cancel") when the job would replace files; true when
        the export may go on. */
    bool confirmOverwrite (TamberonDialogs& dialogs, const ExportJob& job);

    /** One text for what the user should know of a run into folder: the group file that could not be
        read, where and why the export stopped and which tracks were not written, the tracks whose
        format cannot hold their rate, the files written at another bit depth than their track's (one
        line for all), the tracks skipped because their file would replace a source. Empty when the run
        wrote every track as it is or was cancelled. */
    juce::String describeProblems (const ExportResult& result, const Group* group, const juce::File& folder);
}
