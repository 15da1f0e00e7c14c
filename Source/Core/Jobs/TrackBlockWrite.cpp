#include "Jobs/TrackBlockWrite.h"

#include "Model/GroupFileTailBackup.h"
#include "Util/TamberonMessageBox.h"

TrackBlockWrite::Result TrackBlockWrite::write (Group& group, int slot, juce::int64 lengthInSamples,
                                                const TamberonJobContext& context, double progressFrom)
{
    const juce::String path = group.getFilename();

    // The new block goes into its slot, which must not lie inside another block: a file out of slot
    // layout is put into it first.
    if (! group.blocksLieInSlots() && ! group.writeHeader (path))
        return Result::failed;

    // Keep the old tail (only the tail: the new block goes into a slot no other block holds), so a
    // failed write can be undone.
    const GroupFileTailBackup backup (group.getBackingFile(), group.getTrackFilePointer (slot, false));

    if (! backup.isComplete())
    {
        group.setLastWriteError ("its tail cannot be read");
        return Result::failed;
    }

    const auto result = writeBlockAndTail (group, slot, lengthInSamples, context, progressFrom);

    // The group in memory is whole; a file that could not be put back is saved again later.
    if (result != Result::written && ! backup.restore())
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        group.setNeedsFlush (true);
    }

    return result;
}

TrackBlockWrite::Result TrackBlockWrite::writeBlockAndTail (Group& group, int slot, juce::int64 lengthInSamples,
                                                            const TamberonJobContext& context, double progressFrom)
{
    const juce::String path = group.getFilename();

    for (juce::int64 first = 0; first < lengthInSamples; first += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, lengthInSamples - first);

        const bool chunkWritten = group.writeTrack (path, slot, slot, first, count);
        const double done = (double) (first + count) / (double) lengthInSamples;
        context.setProgress (juce::jmin (1.0, progressFrom + (1.0 - progressFrom) * done));

        if (! chunkWritten)
            return Result::failed;

        // Between chunks: a cancelled write puts the old tail back.
        if (context.threadShouldExit())
            return Result::cancelled;
    }

    // The tail is read back and checked to list every block, the new one included.
    if (! group.writeTrackWaveform (path, slot, slot) || ! group.writeHeader (path))
        return Result::failed;

    return Result::written;
}
