#pragma once

#include "Model/Group.h"
#include "Jobs/TamberonJob.h"
#include "Model/Track.h"

#include <juce_core/juce_core.h>

/** Copies one track of a source group, with its samples, stems and overviews, into a target group
    and that group's backing file (duplicating a group, importing tracks from a group file, dragging
    track rows onto another group).

    A group holds one sample rate: a track at another rate than the target's is refused with the
    sample-rate warning (TamberonMessageBox::differentSampleRate), as an import from an audio file is.

    On success the target holds one more track, loaded, whose block, overview and fresh tail are in
    the target's file. A missing source track or file, a failed or short read, or a full target
    ends the copy with false and adds nothing; a failed write also puts the target file's previous
    tail back. The source group and its file are never changed. A cancel is honoured between blocks and adds nothing.

    Runs on whatever thread calls run(); GroupTBGImporterWindow runs it behind a progress window. */
class GroupTBGImporter : public TamberonJob
{
public:
    GroupTBGImporter (juce::WeakReference<Group> source, juce::WeakReference<Group> target, int trackIndex);
    ~GroupTBGImporter() override;

    /** Calls importTrack(); the result is kept for wasSuccessful(). */
    void run (const TamberonJobContext& context) override;

    /** Copies the track; true when it was copied. Progress runs 0 to 0.5 while reading and 0.5 to 1
        while writing. */
    bool importTrack (const TamberonJobContext& context);

    /** The result of the last run(). */
    bool wasSuccessful() const noexcept     { return succeeded; }

    /** Why the last run copied nothing, for the user ("the group file ... is missing", "the group
        file ... could not be written (No space left on device)"); empty after a success, a cancel,
        or a refusal that the warning registry already reports (another sample rate). */
    const juce::String& getFailureReason() const noexcept   { return failureReason; }

private:
    bool writeCopy (Group& target, Track& copy, const TamberonJobContext& context);
    /** Notes the reason; false. */
    bool fail (const juce::String& reason);

    juce::WeakReference<Group> source;
    juce::WeakReference<Group> target;
    int trackIndex;
    bool succeeded = false;
    juce::String failureReason;

    JUCE_DECLARE_NON_COPYABLE (GroupTBGImporter)
};
