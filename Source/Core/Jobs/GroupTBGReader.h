#pragma once

#include "Model/TamberonFormatReader.h"
#include "Model/Track.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Reads one track's block back from a group file into the track's signal buffers: a processed
    track gets stems 0 to 5 and the original (seven channels, through stem buffer 6), any other
    track its original only.

    The group file is outside input. A record position outside the file's records, a block that
    the file is too short to hold, or a buffer that was not allocated gives false. No more samples
    are read than the caller's buffers hold (by default the track's own length), even when the
    file's record claims more. */
class GroupTBGReader
{
public:
    GroupTBGReader (juce::WeakReference<Track> track, int slot);
    ~GroupTBGReader();

    /** Reads the track's block from the group file at path (enclosing quotes are removed);
        true when all samples were read. The caller has allocated the track's signal buffers
        (Track::allocateSignalMem) for allocatedLength samples; -1 stands for the track's own
        length. At most that many samples are read, however long the file's record is. */
    bool readAudioFileFromTBG (juce::String path, juce::int64 allocatedLength = -1);

    /** Samples move in chunks of at most this many per channel. */
    static constexpr juce::int64 readChunkSize = 2097152;

    /** Reads record slot of an open group file into track's buffers, at most maxSamples samples
        (and never more than the record holds). progress receives the fraction read after each chunk. */
    static bool readBlock (TamberonFormatReader& reader, const juce::File& file, int slot, Track& track,
                           juce::int64 maxSamples, const std::function<void (double)>& progress = {});

private:
    juce::WeakReference<Track> track;
    int slot;

    JUCE_DECLARE_NON_COPYABLE (GroupTBGReader)
};
