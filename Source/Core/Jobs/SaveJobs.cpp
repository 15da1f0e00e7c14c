#include "Jobs/SaveJobs.h"

#include "Model/Group.h"
#include "Util/SafeFileTransfer.h"

juce::CriticalSection saveCriticalSection;

namespace
{
    juce::File unquotedFile (const juce::String& path)
    {
        const auto cleaned = path.trim().unquoted();
        return juce::File::isAbsolutePath (cleaned) ? juce::File (cleaned) : juce::File();
    }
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

    const auto file = unquotedFile (g->getFilename());
    result.written = file.existsAsFile() && g->writeHeader (file.getFullPathName());

    if (! result.written)
    {
        g->setNeedsFlush (true);   // still unsaved: closing the group will ask again
        return;
    }

    g->refreshPlaybackInputReaderIfNeeded (true);
    g->setHasTBGOrigin (true);
}

//==============================================================================
SaveAsTrackJob::SaveAsTrackJob (juce::WeakReference<Group> groupToSave, const juce::File& sourceFile,
                                const juce::File& destinationFile, bool shouldKeepSource, bool shouldAdoptDestination)
    : group (groupToSave),
      source (unquotedFile (sourceFile.getFullPathName())),
      destination (unquotedFile (destinationFile.getFullPathName())),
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

bool SaveAsTrackJob::finishInPlace (Group& g)
{
    // Saving onto the group's own file: no file work, only the tail.
    result.written = g.writeHeader (destination.getFullPathName());

    if (! result.written)
    {
        g.setNeedsFlush (true);
        return false;
    }

    if (adoptDestination)
        adopt (g);
    else
        g.setTBGOriginFilename (destination.getFullPathName());

    return true;
}

void SaveAsTrackJob::run (const TamberonJobContext& context)
{
    const juce::ScopedLock lock (saveCriticalSection);
    result = {};

    auto* g = group.get();

    if (g == nullptr || source == juce::File() || destination == juce::File() || ! source.existsAsFile())
        return;

    if (SafeFileTransfer::isSameFile (source, destination))
    {
        finishInPlace (*g);
        return;
    }

    const bool sourceIsGroupFile = SafeFileTransfer::isSameFile (source, unquotedFile (g->getFilename()));

    // A scratch file the group gives up may simply move. Its tail is brought up to date first, in place,
    // so that the file arriving at the destination is complete. A move only happens when the group
    // follows its file (otherwise it would be left without one).
    if (! keepSource && adoptDestination && g->isNameRandom() && sourceIsGroupFile)
    {
        if (! g->writeHeader (source.getFullPathName()))
        {
            g->setNeedsFlush (true);
            return;
        }

        if (SafeFileTransfer::renameOver (source, destination))
        {
            result.moved = true;
            result.written = true;
            adopt (*g);
            return;
        }
        // Another file system (or a refused rename): copy instead, below.
    }

    // Copy into a temporary file beside the destination; the group's tail is written into the copy,
    // which then replaces the destination in one step. Writing that tail marks the group as flushed,
    // which only holds once the group lives in the copy.
    const bool unsavedBeforeCopy = g->needsFlush();
    const auto copyResult = SafeFileTransfer::copyFile (source, destination, context, true,
                                                        [g] (const juce::File& copy)
                                                        { return g->writeHeader (copy.getFullPathName()); });

    if (copyResult != SafeFileTransfer::Result::done)
    {
        result.cancelled = copyResult == SafeFileTransfer::Result::cancelled;
        g->setNeedsFlush (unsavedBeforeCopy);
        return;
    }

    result.written = true;

    if (! adoptDestination)
    {
        // The group stays on its own file, whose tail was not written.
        g->setNeedsFlush (unsavedBeforeCopy);
        g->setTBGOriginFilename (destination.getFullPathName());
        return;
    }

    const bool removeScratchSource = g->isNameRandom() && ! keepSource && sourceIsGroupFile;
    adopt (*g);

    if (removeScratchSource)
        source.deleteFile();
}
