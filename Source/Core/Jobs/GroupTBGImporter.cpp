#include "Jobs/GroupTBGImporter.h"

#include "Jobs/GroupTBGReader.h"
#include "Jobs/TrackBlockWrite.h"
#include "Formats/TamberonAudioFormats.h"
#include "Model/TamberonFormatReader.h"

GroupTBGImporter::GroupTBGImporter (juce::WeakReference<Group> sourceGroup, juce::WeakReference<Group> targetGroup,
                                    int indexInSource)
    : source (sourceGroup), target (targetGroup), trackIndex (indexInSource)
{
}

GroupTBGImporter::~GroupTBGImporter() = default;

void GroupTBGImporter::run (const TamberonJobContext& context)
{
    succeeded = importTrack (context);
}

bool GroupTBGImporter::importTrack (const TamberonJobContext& context)
{
    auto* from = source.get();
    auto* to = target.get();

    if (from == nullptr || to == nullptr)
        return false;

    juce::WeakReference<Track> src = from->getTrackAtIndex (trackIndex);

    if (src == nullptr)
        return false;

    // The source track's buffers are only borrowed for the copy: freed on every path.
    struct FreeSignals
    {
        juce::WeakReference<Track>& track;
        ~FreeSignals()  { if (auto* t = track.get()) t->freeSignalMem(); }
    } freeSource { src };

    const juce::int64 length = src->getLengthInSamples();

    if (length <= 0)
        return false;

    src->allocateSignalMem (length);

    const juce::File file (from->getFilename().unquoted());

    if (! file.existsAsFile() || ! TamberonAudioFormats::isRegularFile (file))
        return false;

    {
        TamberonFormatReader reader (file.createInputStream().release(), "TBG");

        if (! GroupTBGReader::readBlock (reader, file, from->getRecordSlot (trackIndex), *src, length,
                                         [&context] (double read) { context.setProgress (read * 0.5); }))
            return false;
    }

    if (context.threadShouldExit())
        return false;

    juce::WeakReference<Track> copy = src->getCopyOfTrackWithData();

    if (copy == nullptr)
        return false;

    const bool targetWasProcessed = to->isGroupProcessed();
    const bool targetHadChanged = to->hasGroupChanged();

    if (! to->addTrack (copy, copy->getDrumType(), copy->getMicType()))
    {
        delete copy.get();
        return false;
    }

    if (copy->isProcessed())
        to->setGroupHasBeenProcessed (true);

    const bool written = writeCopy (*to, *copy, context);

    if (auto* c = copy.get())
        c->freeSignalMem();

    if (! written)
    {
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
