#pragma once

// The modal workers of the workspace: each runs its job from Source/Core on a thread behind a
// progress window (see TamberonProgressWorker).

#include "Jobs/CompactionJob.h"
#include "Jobs/ExportJobs.h"
#include "Jobs/SaveJobs.h"
#include "Workers/TamberonProgressWorker.h"

#include <utility>

class Group;

/** Holds a worker's job; a base listed before TamberonProgressWorker, so the job is built before the
    window refers to it and destroyed after it. The window still stops and joins its thread in its own
    destructor (see TamberonProgressWorker). */
template <typename JobType>
struct TamberonJobOwner
{
    template <typename... Args>
    explicit TamberonJobOwner (Args&&... args) : ownedJob (std::forward<Args> (args)...) {}

    JobType ownedJob;
};

//==============================================================================
/** Exports one track into a folder: "Exporting Track to folder " and the folder, with a progress bar.
    Calling order: willExportOverwrite (ask the user when true), runThread, removeTargetFiles when
    runThread returned false (cancelled). getResult names the tracks that failed. */
class ExportTrackThread final : private TamberonJobOwner<ExportTrackJob>,
                          public TamberonProgressWorker
{
public:
    ExportTrackThread (const juce::File& folder, juce::WeakReference<Group> group, int trackIndex);
    ~ExportTrackThread() override;

    bool willExportOverwrite() const           { return ownedJob.willExportOverwrite(); }
    void removeTargetFiles()                   { ownedJob.removeTargetFiles(); }
    const ExportResult& getResult() const      { return ownedJob.getResult(); }
    const ExportJob& getJob() const            { return ownedJob; }
};

/** Exports every track of a group that is not marked deleted: "Exporting Group to folder " and the
    folder, with a progress bar. Same calling order as ExportTrackThread. */
class ExportGroupThread final : private TamberonJobOwner<ExportGroupJob>,
                          public TamberonProgressWorker
{
public:
    ExportGroupThread (const juce::File& folder, juce::WeakReference<Group> group);
    ~ExportGroupThread() override;

    bool willExportOverwrite() const           { return ownedJob.willExportOverwrite(); }
    void removeTargetFiles()                   { ownedJob.removeTargetFiles(); }
    const ExportResult& getResult() const      { return ownedJob.getResult(); }
    const ExportJob& getJob() const            { return ownedJob; }
};

//==============================================================================
/** Saves a group in place: "Saving Track " and the group's file, no progress bar. The save cannot be
    interrupted; a cancel waits for it to finish. */
class SaveTrackThread final : private TamberonJobOwner<SaveTrackJob>,
                        public TamberonProgressWorker
{
public:
    explicit SaveTrackThread (juce::WeakReference<Group> group);
    ~SaveTrackThread() override;

    const SaveResult& getResult() const        { return ownedJob.getResult(); }
};

/** Saves a group's file under a new path (move or copy) and adopts it: "Saving Track " and the
    destination. A cancel stops a copy between blocks and otherwise waits for the job to finish. */
class SaveAsTrackThread final : private TamberonJobOwner<SaveAsTrackJob>,
                          public TamberonProgressWorker
{
public:
    SaveAsTrackThread (juce::WeakReference<Group> group, const juce::File& source, const juce::File& destination,
                       bool keepSource, bool progressBar, bool adoptDestination);
    ~SaveAsTrackThread() override;

    const SaveResult& getResult() const        { return ownedJob.getResult(); }
};

/** Puts a compacted copy of a group in place of its target file behind a window with the given title
    and a progress bar. A cancel stops the copy between blocks and leaves the target as it was. */
class CompactionThread final : private TamberonJobOwner<CompactionJob>,
                         public TamberonProgressWorker
{
public:
    CompactionThread (juce::WeakReference<Group> original, const juce::File& compactedCopy, const juce::File& target,
                      const juce::String& title);
    ~CompactionThread() override;

    const CompactionJob& getJob() const noexcept   { return ownedJob; }
};
