#include "Jobs/TrackBlockWrite.h"

#include "Model/GroupFileWriter.h"
#include "Util/TamberonMessageBox.h"

TrackBlockWrite::Result TrackBlockWrite::write (Group& group, int slot, juce::int64 lengthInSamples,
                                                const TamberonJobContext& context, double progressFrom)
{
    const juce::String path = group.getFilename();

    // The new block goes into its slot, which must not lie inside another block: a file out of slot
    // layout is put into it first.
    if (! group.blocksLieInSlots() && ! group.writeHeader (path))
        return Result::failed;

    const auto written = GroupFileWriter (group).writeNewBlock (slot, lengthInSamples, chunkSize,
        [&] (double done) { context.setProgress (juce::jmin (1.0, progressFrom + (1.0 - progressFrom) * done)); },
        [&] { return context.threadShouldExit(); });

    // The group in memory is whole; a file that could not be put back is saved again later.
    if (written.result != GroupFileWriter::BlockWrite::Result::written && ! written.fileKept)
    {
        TamberonMessageBox::setMessage (path, TamberonMessageBox::corruptedFile);
        group.setNeedsFlush (true);
    }

    switch (written.result)
    {
        case GroupFileWriter::BlockWrite::Result::written:   return Result::written;
        case GroupFileWriter::BlockWrite::Result::cancelled: return Result::cancelled;
        case GroupFileWriter::BlockWrite::Result::failed:    break;
    }

    return Result::failed;
}
