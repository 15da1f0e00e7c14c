#pragma once

#include <juce_core/juce_core.h>

class Group;

/** Checks that a group file written for a group (a copy under a new name, a compacted copy) really
    holds it, before the group moves to that file or anything it came from is removed; and tells a
    group file from other files. */
struct GroupFileCheck
{
    /** True when file holds a group file: empty (a new group's backing file before its first track),
        or with a tail that the reader accepts. What the scratch folder's clean-up takes for the
        program's own (TamberonScratchFolder::cleanUp). */
    static bool isGroupFile (const juce::File& file);

    /** True when file is a group file that holds at least one track: a group that a run left behind
        in the scratch folder holds the user's work (TamberonScratchFolder::cleanUp keeps it). */
    static bool holdsTracks (const juce::File& file);

    /** True when copy is a readable group file whose records are, in order, those of the group's
        tracks (without the deleted ones when withoutDeleted is set): the same length, kind, rate,
        drum and microphone type, knob set A, deleted mark and source path; and whose blocks hold the
        same bytes as the blocks of the group's own file (source) for every loaded track that is not
        deleted. */
    static bool holdsTracksOf (const Group& group, const juce::File& source, const juce::File& copy,
                               bool withoutDeleted);
};
