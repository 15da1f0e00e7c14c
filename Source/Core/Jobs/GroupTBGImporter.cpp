#include "Jobs/GroupTBGImporter.h"

#include "Jobs/GroupTBGReader.h"
#include "Jobs/TrackBlockWrite.h"
#include "Formats/TamberonAudioFormats.h"
#include "Model/TamberonFormatReader.h"
#include "Util/TamberonMessageBox.h"
#include "Util/TamberonPaths.h"
#include "Storage/TamberonFileInputStream.h"

GroupTBGImporter::GroupTBGImporter (juce::WeakReference<Group> sourceGroup, juce::WeakReference<Group> targetGroup,
                                    int indexInSource)
    : source (sourceGroup), target (targetGroup), trackIndex (indexInSource)
{
}

GroupTBGImporter::~GroupTBGImporter() = default;

void GroupTBGImporter::run (const TamberonJobContext& context)
{
    failureReason.clear();
    succeeded = importTrack (context);

    if (succeeded || context.threadShouldExit())
        failureReason.clear();
}

bool GroupTBGImporter::fail (const juce::String& reason)
{
    failureReason = reason;
    return false;
}

bool GroupTBGImporter::importTrack (const TamberonJobContext& context)
{
    auto* from = source.get();
    auto* to = target.get();

    if (from == nullptr || to == nullptr)
        return fail ("the group is gone");

    juce::WeakReference<Track> src = from->getTrackAtIndex (trackIndex);
    // The source track's record as it stands, read under its group's lock.
    const auto srcState = from->getTrackState (trackIndex);

    if (src == nullptr || ! srcState.has_value())
        return fail ("the track is gone");

    // One sample rate per group: the target's rate is that of its loaded tracks (none: any rate).
    if (to->getSampleRate() > 0.0 && srcState->header.sampleRate != to->getSampleRate())
    {
        TamberonMessageBox::setMessage (TamberonAudioFormats::differentRateText (srcState->filename, srcState->header.sampleRate,
                                                                               to->getSampleRate()),
                                        TamberonMessageBox::differentSampleRate);
        return false;
    }

    // The source track's buffers are only borrowed for the copy: freed on every path.
    struct FreeSignals
    {
        juce::WeakReference<Track>& track;
        ~FreeSignals()  { if (auto* t = track.get()) t->freeSignalMem(); }
    } freeSource { src };

    const juce::int64 length = srcState->getLengthInSamples();

    if (length <= 0)
        return fail ("the track holds no samples");

    src->allocateSignalMem (length);

    if (src->originalSignal == nullptr)
        return fail ("there is not enough memory for it");

    const auto file = from->getBackingFile();

    if (! TamberonPaths::isFile (file) || ! TamberonAudioFormats::isRegularFile (file))
        return fail ("its group file " + file.getFullPathName() + " is missing");

    {
        TamberonFormatReader reader (TamberonFileInputStream::open (file).release(), "TBG");

        if (! GroupTBGReader::readBlock (reader, file, from->getRecordSlot (trackIndex), *src, length,
                                         [&context] (double read) { context.setProgress (read * 0.5); }))
            return fail ("its samples cannot be read from " + file.getFullPathName());
    }

    if (context.threadShouldExit())
        return false;

    // The copy takes the source track's record, metadata and overviews under the source group's lock:
    // its knobs turn on the message thread meanwhile.
    juce::WeakReference<Track> copy = [&]
    {
        const juce::ScopedLock sl (from->getLock());
        return src->getCopyOfTrackWithData();
    }();

    if (copy == nullptr)
        return fail ("there is not enough memory for it");

    const bool targetWasProcessed = to->isGroupProcessed();
    const bool targetHadChanged = to->hasGroupChanged();

    if (! to->addTrack (copy, copy->getDrumType(), copy->getMicType()))
    {
        delete copy.get();
        return fail ("the group " + to->getDescription() + " already holds " + juce::String (TbgFormat::maxTracks) + " tracks");
    }

    if (copy->isProcessed())
        to->setGroupHasBeenProcessed (true);

    const bool written = writeCopy (*to, *copy, context);

    if (auto* c = copy.get())
        c->freeSignalMem();

    if (! written)
    {
        fail ("the group file " + to->getFilename() + " could not be written ("
              + (to->getLastWriteError().isNotEmpty() ? to->getLastWriteError() : juce::String ("it cannot be written")) + ")");

        // Nothing of the copy stays: the target's file has its old tail back, and the track goes (any
        // other track of the target that is not loaded stays).
        to->setGroupHasBeenProcessed (targetWasProcessed);
        to->removeUnloadedTracks ({ copy });
        to->setGroupHasChanged (targetHadChanged);
        return false;
    }

    to->setGroupHasChanged (true);
    return true;
}

bool GroupTBGImporter::writeCopy (Group& to, Track& copy, const TamberonJobContext& context)
{
    const int slot = to.getTrackIndex (&copy);

    if (slot < 0)
        return false;

    if (TrackBlockWrite::write (to, slot, copy.getLengthInSamples(), context, 0.5) != TrackBlockWrite::Result::written)
        return false;

    copy.setLoaded (true);
    return true;
}
