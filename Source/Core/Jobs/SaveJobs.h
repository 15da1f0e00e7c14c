#pragma once

#include "Jobs/TamberonJob.h"
#include "Model/GroupFileWriter.h"

#include <juce_core/juce_core.h>

#include <memory>

class Group;

/** Serialises the two save jobs process-wide; nothing else takes it. */
extern juce::CriticalSection saveCriticalSection;

/** Brings the scratch file of a group that was never saved up to date with the group (knobs, drum
    types, deleted marks, order), so that a crash or a kill loses none of it: the next start lists the
    file again. Only a group whose every track is loaded and that needs it (needs flush); the group
    stays unsaved. False when nothing was written. */
bool writeScratchTail (Group& group);

/** What a save did, for the caller's alert. */
struct SaveResult
{
    /** The group's file now holds the group (its tail written; for save-as, at the destination). */
    bool written = false;
    /** Save-as: the group now lives in the destination file. */
    bool adopted = false;
    /** Save-as: the file was moved rather than copied. */
    bool moved = false;
    /** The user cancelled the copy; nothing changed. */
    bool cancelled = false;
    /** What failed, for the user ("the new file could not be written", ...); empty after a success. */
    juce::String problem;
    /** After a failure: the group's file was read again and holds exactly the tail it held before the
        save (so it is as it was). */
    bool fileKept = false;
};

/** Saves a group in place: rewrites the tail of its own backing file (knobs, drum types, deleted marks,
    order), leaving the track blocks untouched, and reopens the group's playback reader. Cannot be
    interrupted: a cancel request is ignored. When the tail could not be written the group keeps
    counting as unsaved. */
class SaveTrackJob : public TamberonJob
{
public:
    explicit SaveTrackJob (juce::WeakReference<Group> group);

    void run (const TamberonJobContext& context) override;
    const SaveResult& getResult() const noexcept  { return result; }

private:
    juce::WeakReference<Group> group;
    SaveResult result;
};

/** Puts a group's backing file at a new path and (with adoptDestination) makes it the group's own.

    A group on a scratch file is moved there with rename(2), unless keepSource is set: its tail is
    brought up to date in the scratch file first (safely: a failure leaves the scratch file as it was)
    and the moved file is read back before the group adopts it. Across file systems, or when the move is
    not possible, and for every other group, the file is copied in blocks of 2 MiB into a temporary file
    beside the destination and its tail is rewritten there; the copy must then read back as the group
    (every record, and every block's bytes) before it is renamed over the destination and adopted. A
    scratch source is removed only after that. On failure or cancel the destination is left as it was,
    and the group stays on its old file, unchanged; getResult says what failed. Only a copy can be
    cancelled. */
class SaveAsTrackJob : public TamberonJob
{
public:
    SaveAsTrackJob (juce::WeakReference<Group> group, const juce::File& source, const juce::File& destination,
                    bool keepSource, bool adoptDestination);

    void run (const TamberonJobContext& context) override;
    const SaveResult& getResult() const noexcept  { return result; }

private:
    bool finishInPlace (Group& g);
    bool move (Group& g);
    void copy (Group& g, const TamberonJobContext& context);
    void adopt (Group& g);
    void failWith (Group& g, bool wasUnsaved, const juce::String& problem);

    juce::WeakReference<Group> group;
    const juce::File source, destination;
    const bool keepSource, adoptDestination;
    /** The source as a failure must leave it. */
    std::unique_ptr<GroupFileWriter::TailSnapshot> sourceBefore;
    SaveResult result;
};
