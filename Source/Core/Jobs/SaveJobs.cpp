#include "Jobs/SaveJobs.h"

#include "Model/Group.h"
#include "Model/GroupFileCheck.h"
#include "Model/GroupFileWriter.h"
#include "Storage/FileReplacement.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"
#include "Storage/TamberonWriteFailure.h"

#include <unistd.h>

juce::CriticalSection saveCriticalSection;

namespace
{
    /** Why the writer could not write into a file, in brackets: the system's reason when it knew one. */
    juce::String writeReason (const Group& g)
    {
        return TamberonWriteFailure::inBrackets (g.getLastWriteError());
    }

    juce::String tailNotWritten (const Group& g)
    {
        return "its file could not take the changes" + writeReason (g);
    }
}

bool writeScratchTail (Group& g)
{
    const juce::ScopedLock lock (saveCriticalSection);

    if (! g.isNameRandom() || ! g.needsFlush() || g.getNumberOfTracks() == 0)
        return false;

    // A track whose block is not written yet (one being dragged in) has no place in a tail.
    for (int i = 0; i < g.getNumberOfTracks(); ++i)
        if (! g.isTrackLoaded (i))
            return false;

    const auto file = g.getBackingFile();

    if (! TamberonPaths::isFile (file) || ! g.writeHeader (file.getFullPathName()))
    {
        g.setNeedsFlush (true);
        return false;
    }

    g.refreshPlaybackInputReaderIfNeeded (true);
    return true;
}

//==============================================================================
SaveTrackJob::SaveTrackJob (juce::WeakReference<Group> groupToSave)
    : group (groupToSave)
{
}

void SaveTrackJob::run (const TamberonJobContext&)
{
    // Rewriting the tail cannot be interrupted halfway, so a cancel request is not looked at.
    const juce::ScopedLock lock (saveCriticalSection);
    result = {};

    auto* g = group.get();

    if (g == nullptr)
        return;

    const auto file = g->getBackingFile();

    if (! TamberonPaths::isFile (file))
    {
        result.problem = "its file " + file.getFullPathName() + " was moved or deleted";
        g->setNeedsFlush (true);   // still unsaved: closing the group will ask again
        return;
    }

    // A tail that cannot be written leaves the file as it was; whether it did is read from the file.
    const GroupFileWriter::TailSnapshot before (file);
    result.written = g->writeHeader (file.getFullPathName());

    if (! result.written)
    {
        result.problem = tailNotWritten (*g);
        result.fileKept = before.unchanged();
        g->setNeedsFlush (true);
        return;
    }

    g->refreshPlaybackInputReaderIfNeeded (true);
    g->setHasTBGOrigin (true);
}

//==============================================================================
SaveAsTrackJob::SaveAsTrackJob (juce::WeakReference<Group> groupToSave, const juce::File& sourceFile,
                                const juce::File& destinationFile, bool shouldKeepSource, bool shouldAdoptDestination)
    : group (groupToSave),
      source (TamberonPaths::fileFromPath (sourceFile.getFullPathName())),
      destination (TamberonPaths::fileFromPath (destinationFile.getFullPathName())),
      keepSource (shouldKeepSource),
      adoptDestination (shouldAdoptDestination)
{
}

void SaveAsTrackJob::adopt (Group& g)
{
    const auto path = destination.getFullPathName();
    g.setFilename (path);
    g.setFilePath (destination.getParentDirectory().getFullPathName());
    g.setTBGOriginFilename (path);
    g.refreshPlaybackInputReaderIfNeeded (true);
    g.setHasTBGOrigin (true);
    result.adopted = true;
}

void SaveAsTrackJob::failWith (Group& g, bool wasUnsaved, const juce::String& problem)
{
    result.written = false;
    result.problem = problem;
    g.setNeedsFlush (wasUnsaved || g.needsFlush());
}

bool SaveAsTrackJob::finishInPlace (Group& g)
{
    // Saving onto the group's own file: no file work, only the tail.
    const GroupFileWriter::TailSnapshot before (destination);
    result.written = g.writeHeader (destination.getFullPathName());
    result.fileKept = ! result.written && before.unchanged();

    if (! result.written)
    {
        failWith (g, true, tailNotWritten (g));
        return false;
    }

    if (adoptDestination)
        adopt (g);
    else
        g.setTBGOriginFilename (destination.getFullPathName());

    return true;
}

bool SaveAsTrackJob::move (Group& g)
{
    // The scratch file's tail is brought up to date first, so that the file arriving at the
    // destination is complete; a failed tail write leaves the scratch file as it was.
    if (! g.writeHeader (source.getFullPathName()))
    {
        failWith (g, true, tailNotWritten (g));
        return true;
    }

    // From here the scratch file holds the group as it is now; that is what a failure leaves.
    sourceBefore = std::make_unique<GroupFileWriter::TailSnapshot> (source);

    const GroupFileWriter::Records records = g.getTrackHeaders();

    const auto tail = GroupFileWriter::tailBytesOf (source);

    // The file moves into the place of a new file beside the destination (the destination's real
    // path: through links), and takes the destination's place from there, which keeps a file that was
    // there (and its mode) until the moved file has read back.
    // The move is recorded under the hidden name before it happens: a kill at any moment leaves
    // nothing that the next start does not find.
    FileReplacement replacement (destination);

    if (! replacement.isOpen() || ! replacement.takeOver (source))
        return false;   // another file system (or a refused rename): nothing moved, copy instead

    if (! replacement.commit (true))
    {
        const bool movedBack = replacement.giveBack();
        failWith (g, true, "the moved file could not take the place of " + destination.getFullPathName()
                           + " (" + replacement.getStatus().getErrorMessage() + ")"
                           + (movedBack ? juce::String() : "; it was left at " + replacement.getTemporaryFile().getFullPathName()));
        return true;
    }

    // The moved file must read back as the group before the group follows it: its tail byte for byte,
    // and records that list every block. Otherwise it goes back (a second name of it at the source
    // first, since the file that was at the destination comes back over it).
    const auto placed = replacement.getResolvedTarget();

    if (tail.isEmpty() || GroupFileWriter::tailBytesOf (placed) != tail || ! GroupFileWriter::tailLists (placed, records))
    {
        const bool movedBack = ::link (TamberonPaths::systemPath (placed).c_str(), TamberonPaths::systemPath (source).c_str()) == 0
                               && replacement.undo();
        failWith (g, true, movedBack ? "the moved file could not be read back"
                                     : "the moved file could not be read back; it was left at " + placed.getFullPathName());
        return true;
    }

    replacement.keepCommitted();
    result.moved = true;
    result.written = true;
    adopt (g);
    return true;
}

void SaveAsTrackJob::copy (Group& g, const TamberonJobContext& context)
{
    // Into a temporary file beside the destination, whose tail is written there without touching the
    // group; the copy must then hold the group before it replaces the destination.
    const bool unsavedBeforeCopy = g.needsFlush();
    const bool sourceIsGroupFile = TamberonPaths::isSameFile (source, g.getBackingFile());
    GroupFileWriter::Records records;
    juce::String problem, systemError;

    const auto copyResult = SafeFileTransfer::copyFile (source, destination, context, true,
        [&] (const juce::File& copied)
        {
            if (! GroupFileWriter (g).writeHeader (copied, &records))
            {
                problem = "the new file could not be written" + writeReason (g);
                return false;
            }

            if (sourceIsGroupFile && ! GroupFileCheck::holdsTracksOf (g, source, copied, false))
            {
                problem = "the new file did not read back as the group";
                return false;
            }

            return true;
        }, &systemError);

    if (copyResult == SafeFileTransfer::Result::failed && problem.isEmpty())
        problem = "the new file could not be written" + TamberonWriteFailure::inBrackets (systemError);

    if (copyResult != SafeFileTransfer::Result::done)
    {
        result.cancelled = copyResult == SafeFileTransfer::Result::cancelled;
        failWith (g, unsavedBeforeCopy, result.cancelled ? juce::String() : problem);
        return;
    }

    result.written = true;

    if (! adoptDestination)
    {
        // The group stays on its own file, whose tail was not written.
        g.setTBGOriginFilename (destination.getFullPathName());
        return;
    }

    const bool removeScratchSource = g.isNameRandom() && ! keepSource && sourceIsGroupFile;

    // The records are those of the destination's tail: the group is pointed at it before it takes them,
    // so that a playback reader is reopened there, never on the old file with the new record slots.
    g.setFilename (destination.getFullPathName());
    GroupFileWriter (g).takeRecords (records);
    adopt (g);

    if (removeScratchSource)
        TamberonPaths::deleteFile (source);
}

void SaveAsTrackJob::run (const TamberonJobContext& context)
{
    const juce::ScopedLock lock (saveCriticalSection);
    result = {};

    auto* g = group.get();

    if (g == nullptr || source == juce::File() || destination == juce::File() || ! TamberonPaths::isFile (source))
    {
        result.problem = "there is no file to save from";
        return;
    }

    // The scratch and analysis output folders are emptied by the program: nothing is saved there.
    if (TamberonPaths::isInScratchOrAnalysisOutputFolder (destination))
    {
        result.problem = "the folder " + destination.getParentDirectory().getFullPathName()
                         + " holds the program's temporary files";
        return;
    }

    if (TamberonPaths::isSameFile (source, destination))
    {
        finishInPlace (*g);
        return;
    }

    // A scratch file the group gives up may simply move, when the group follows its file (otherwise it
    // would be left without one) and the destination is on the same file system. Anything else is
    // copied, and the scratch file is not touched until the copy holds the group.
    sourceBefore = std::make_unique<GroupFileWriter::TailSnapshot> (source);

    if (! (! keepSource && adoptDestination && g->isNameRandom()
           && TamberonPaths::isSameFile (source, g->getBackingFile())
           && SafeFileTransfer::onSameFileSystem (source, destination) && move (*g)))
        copy (*g, context);

    // After a failure the group is still on its file: whether that is as it was is read from it.
    if (! result.written)
        result.fileKept = sourceBefore->existed && sourceBefore->unchanged();
}
