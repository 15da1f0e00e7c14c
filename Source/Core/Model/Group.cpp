#include "Model/Group.h"

#include "Formats/TamberonAudioFormats.h"
#include "Model/GroupFileSlots.h"
#include "Model/GroupFileWriter.h"
#include "Util/TamberonFileNames.h"
#include "Util/TamberonMessageBox.h"
#include "Storage/TamberonScratchFolder.h"
#include "Util/TamberonRandomNames.h"
#include "Util/TamberonPaths.h"
#include "Storage/TamberonFileInputStream.h"

#include <algorithm>
#include <iostream>
#include <vector>

std::atomic<int> Group::instanceCounter { 1 };

//==============================================================================
Group::Group (const juce::String& path, juce::TimeSliceThread& thread, juce::AudioTransportSource& transportSource)
    : juce::ThreadPoolJob (juce::String::toHexString (path.hashCode64())),
      readAheadThread (thread),
      transport (transportSource)
{
    initialisePlayback();

    const auto file = TamberonPaths::fileFromPath (path);

    if (file != juce::File() && TamberonPaths::isFile (file))
    {
        filename = file.getFullPathName();
        filenameIdentity = FileIdentity::of (file);
        openFromFile (file);
    }
    else
    {
        makeScratchFile();
    }

    groupNeedsFlush = false;
    pendingTrackChange = false;
    pendingJump = false;
    pendingDeletions.clear();
}

Group::~Group()
{
    shutdownPlayback();

    for (auto& track : tracks)
        delete track.get();

    tracks.clear();
    backupTracks.clear();

    masterReference.clear();

    if (nameIsRandom)
        TamberonPaths::deleteFile (TamberonPaths::fileFromPath (filename));

    playbackReader.reset();
}

bool Group::openFromFile (const juce::File& file)
{
    hasTBGOrigin = true;

    // A FIFO or device named like a group file could block or never end: refused unopened.
    if (! TamberonAudioFormats::isRegularFile (file))
    {
        openFailureReason = "it is not a regular file";
        return false;
    }

    auto stream = TamberonFileInputStream::open (file);
    if (stream == nullptr || stream->failedToOpen())
    {
        openFailureReason = "it cannot be read"
                            + (stream != nullptr ? " (" + stream->getStatus().getErrorMessage() + ")" : juce::String());
        return false;
    }

    TamberonFormatReader reader (stream.release(), "TBG");
    if (! reader.isHeaderOK())
    {
        openFailureReason = "it is a damaged group file (" + reader.getRefusalReason() + ")";
        return false;
    }

    description = reader.getDescription();

    for (int i = 0; i < reader.getNumRecords(); ++i)
    {
        const auto& record = reader.getRecord (i);
        auto* track = new Track (reader.getTrackPath (i), record, reader.getMetadata (i));

        addTrack (track, (DrumType) record.drumType, record.micType);

        // Tracks at different rates are reported by whoever opens the group (hasMixedSampleRates),
        // which the analysis refuses; a track of another bit depth than those before it is named here.
        if (differsInBitDepth (track->getBitRate(), track))
            TamberonMessageBox::setMessage (filename + " (" + juce::String (track->getBitRate()) + ")",
                                            TamberonMessageBox::differentBitRates);

        track->allocateWaveformMem();
        reader.selectTrack (i);

        float* overviews[TbgFormat::processedChannels];
        for (int c = 0; c < TbgFormat::processedChannels; ++c)
            overviews[c] = track->stemWaveforms[c].get();

        // A track whose overviews cannot be read is not loaded (the workspace reports it).
        if (! reader.readWaveformSamples (overviews, TbgFormat::processedChannels, 0, 0, TbgFormat::waveformPoints))
        {
            TamberonMessageBox::setMessage (filename, TamberonMessageBox::corruptedFile);
            continue;
        }

        std::copy_n (track->stemWaveforms[6].get(), (size_t) TbgFormat::waveformPoints, track->originalWaveform.get());
        track->mixWaveformData();
        track->setLoaded (true);
    }

    fileBrowserOrder = reader.getRowOrder();
    changePlaybackTrack (getTrackIndexFromFileBrowserIndex (0));

    // Tracks added or retyped after the last analysis (and saved) wait for the next one.
    groupIsProcessed = reader.isProcessed();
    groupHasChanged = ! groupIsProcessed || hasTracksOutsideTheAnalysis();
    nameIsRandom = false;
    groupIsConcrete = true;
    return true;
}

void Group::numberAfter (const juce::String& description)
{
    const auto number = description.fromFirstOccurrenceOf ("Group-", false, false);

    if (description.startsWith ("Group-") && number.isNotEmpty() && number.containsOnly ("0123456789") && number.length() < 9)
    {
        // Raised, never lowered, also while another thread takes a number.
        const auto next = number.getIntValue() + 1;
        auto current = instanceCounter.load();

        while (current < next && ! instanceCounter.compare_exchange_weak (current, next))
        {
        }
    }
}

void Group::makeScratchFile()
{
    // Groups are made on the message thread and by the open-group job: each takes its own number.
    description = "Group-" + juce::String (instanceCounter.fetch_add (1));

    // Made exclusively and recorded, so that a crash leaves nothing that a later start cannot find.
    const auto folder = TamberonPaths::getScratchFolder();
    const auto made = TamberonScratchFolder::createScratchFile (folder);
    const auto file = made.file != juce::File() ? made.file
                                                : folder.getChildFile (TamberonRandomNames::getRandomFilename (TamberonScratchFolder::nameLength));

    filename = file.getFullPathName();
    groupIsProcessed = false;
    groupHasChanged = true;

    if (made.file != juce::File())
    {
        filenameIdentity = FileIdentity::of (file);
        nameIsRandom = true;
        groupIsConcrete = true;
    }
}

//==============================================================================
// Track list

bool Group::addTrack (juce::WeakReference<Track> track, DrumType type, MicType mic)
{
    if (track == nullptr)
        return false;

    {
        // An import job adds its copy from its own thread: the check and the change are one step.
        const juce::ScopedLock sl (groupLock);
        const auto existing = tracks.indexOf (track);

        if (existing < 0 && tracks.size() >= TbgFormat::maxTracks)
            return false;

        track->setDrumType (type);
        track->setMicType (mic);
        groupNeedsFlush = true;

        const bool coveredWholeGroup = selectionCoversWholeGroup();

        if (existing >= 0)
        {
            track->setDeleted (false);
            pendingDeletions.removeAllInstancesOf (track.get());
        }
        else
        {
            tracks.add (track);
            const auto index = tracks.size() - 1;
            storageOrder.addIfNotAlreadyThere (index);
            fileBrowserOrder.addIfNotAlreadyThere (index);
        }

        if (coveredWholeGroup)
            setSelectionToWholeGroup();

        groupHasChanged = true;

        if (playingTrack == -1)
            changePlaybackTrack (getTrackIndexFromFileBrowserIndex (0));
    }

    sendChangeMessage();
    return true;
}

bool Group::removeTrack (int index)
{
    const juce::ScopedLock sl (groupLock);
    if (! isValidIndex (index))
        return false;

    applyRequestsIfStopped();
    const bool coveredWholeGroup = selectionCoversWholeGroup();

    // The selected track as well: while a change waits it is the one about to be played.
    if (index == playingTrack || index == selectedTrack)
    {
        const auto position = fileBrowserOrder.indexOf (index);
        // A track whose deletion waits for the audio thread is as good as deleted.
        auto isCandidate = [this, index] (int entry) { return entry != index && isSelectable (entry); };

        int replacement = -1;

        for (int p = position - 1; p >= 0 && replacement < 0; --p)
            if (isCandidate (fileBrowserOrder[p]))
                replacement = fileBrowserOrder[p];

        if (position >= 0)
            for (int p = position + 1; p < fileBrowserOrder.size() && replacement < 0; ++p)
                if (isCandidate (fileBrowserOrder[p]))
                    replacement = fileBrowserOrder[p];

        changePlaybackTrack (replacement >= 0 ? replacement : 0);
    }

    if (isTransportPlaying())
    {
        requestDeletion (index);
    }
    else
    {
        if (auto* track = tracks[index].get())
            track->setDeleted (true);

        if (coveredWholeGroup)
            setSelectionToWholeGroup();
    }

    groupHasChanged = true;
    groupNeedsFlush = true;
    sendChangeMessage();
    return true;
}

int Group::removeUnloadedTracks()
{
    return removeUnloadedTracks ([] (Track&) { return true; });
}

int Group::removeUnloadedTracks (const juce::Array<juce::WeakReference<Track>>& candidates)
{
    return removeUnloadedTracks ([&candidates] (Track& track) { return candidates.contains (&track); });
}

int Group::removeUnloadedTracks (const std::function<bool (Track&)>& mayRemove)
{
    const bool coveredWholeGroup = selectionCoversWholeGroup();
    std::vector<std::unique_ptr<Track>> removedTracks;
    juce::StringArray removedPaths;
    int removed = 0;

    {
        const juce::ScopedLock sl (groupLock);
        bool lostPlaying = false, lostSelected = false;

        for (int i = tracks.size(); --i >= 0;)
        {
            auto* track = tracks[i].get();

            if (track != nullptr && (track->isLoaded() || ! mayRemove (*track)))
                continue;

            takeOutOfList (i, lostPlaying, lostSelected);

            if (track != nullptr)
            {
                removedPaths.add (track->getFilename());
                removedTracks.emplace_back (track);
            }

            ++removed;
        }

        if (removed > 0)
            reselectAfterRemoval (lostPlaying, lostSelected);
    }

    // Printed once the lock is free: standard output may be a pipe nobody reads (a paused terminal),
    // and the audio thread takes this lock for every block.
    for (const auto& path : removedPaths)
        std::cout << "Removed" << path << std::endl;

    destroyOnMessageThread (std::move (removedTracks));

    if (removed > 0)
        bringFileInLineAfterRemoval();

    if (coveredWholeGroup)
        setSelectionToWholeGroup();

    return removed;
}

void Group::takeOutOfList (int i, bool& lostPlaying, bool& lostSelected)
{
    // A request that names the track goes with it: the track is destroyed soon, and another one may
    // later be made at its address.
    if (auto* track = tracks[i].get())
    {
        pendingDeletions.removeAllInstancesOf (track);

        if (requestedTrack == track)
            requestedTrack = nullptr;
    }

    tracks.remove (i);

    // Rows go with the track. The records of the backing file stay where they are until a tail that
    // lists the new list is written: the removed track's record holds no track meanwhile.
    fileBrowserOrder.removeAllInstancesOf (i);

    for (auto* order : { &storageOrder, &fileBrowserOrder })
        for (auto& entry : *order)
            if (entry == i)
                entry = -1;
            else if (entry > i)
                --entry;

    while (! storageOrder.isEmpty() && storageOrder.getLast() < 0)
        storageOrder.removeLast();

    auto remap = [i] (int& trackIndex, bool& lost)
    {
        if (trackIndex == i)
            lost = true;
        else if (trackIndex > i)
            --trackIndex;
    };

    remap (playingTrack, lostPlaying);
    remap (selectedTrack, lostSelected);
}

void Group::reselectAfterRemoval (bool lostPlaying, bool lostSelected)
{
    const auto n = tracks.size();

    if (n == 0)
    {
        playingTrack = selectedTrack = -1;
    }
    else if (lostPlaying || lostSelected || playingTrack >= n || selectedTrack >= n)
    {
        auto first = getTrackIndexFromFileBrowserIndex (0);
        if (first < 0)
            first = 0;

        if (lostPlaying || playingTrack >= n)
            playingTrack = first;
        if (lostSelected || selectedTrack >= n)
            selectedTrack = first;

        if (pendingTrackChange)
            requestedTrack = getTrackAtIndex (selectedTrack).get();

        pointReadAheadBufferAt (playingTrack);
        reloadKnobCache();
    }
}

void Group::bringFileInLineAfterRemoval()
{
    const auto file = getBackingFile();

    if (! groupIsConcrete || ! TamberonPaths::isFile (file))
        return;

    bool tailIsStale = false;

    {
        TamberonFormatReader onDisk (TamberonFileInputStream::open (file).release(), "TBG");
        tailIsStale = ! onDisk.isHeaderOK() || onDisk.getNumRecords() != getNumberOfTracks();
    }

    // A later block whose slot moved down is copied to it by writeHeader, in a new file that replaces
    // this one once it is complete: the blocks are never moved inside the file.
    if ((tailIsStale || ! blocksLieInSlots()) && ! writeHeader (getFilename()))
    {
        // The file still describes the old list: the group stays unsaved, and the user is told.
        groupNeedsFlush = true;
        TamberonMessageBox::setMessage (getFilename(), TamberonMessageBox::corruptedFile);
    }
}

void Group::destroyOnMessageThread (std::vector<std::unique_ptr<Track>> removedTracks)
{
    // The message thread may hold a track it took from the list a moment ago (a row it paints, the
    // viewer's data): a track taken out on another thread lives until the message thread is back in
    // its loop.
    if (removedTracks.empty() || juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    auto held = std::make_shared<std::vector<std::unique_ptr<Track>>> (std::move (removedTracks));
    juce::MessageManager::callAsync ([held] { held->clear(); });
}

int Group::sortTracks()
{
    const juce::ScopedLock sl (groupLock);
    applyRequestsIfStopped();
    backupTracks = tracks;
    backupStorageOrder = storageOrder;
    backupFileBrowserOrder = fileBrowserOrder;

    const auto& order = DrumTypeNames::sortOrder();

    // Each track goes under the first type in the order whose bit it carries; a track that matches
    // none goes last. A stable sort keeps the list order within a type.
    auto bucketOf = [&order] (const juce::WeakReference<Track>& track)
    {
        if (track != nullptr)
            for (size_t b = 0; b < order.size(); ++b)
                if ((track->header.drumType & (juce::int32) order[b]) != 0)
                    return (int) b;

        return (int) order.size();
    };

    juce::Array<int> sortedIndices;
    for (int i = 0; i < tracks.size(); ++i)
        sortedIndices.add (i);

    std::stable_sort (sortedIndices.begin(), sortedIndices.end(),
                      [&] (int a, int b) { return bucketOf (tracks.getReference (a)) < bucketOf (tracks.getReference (b)); });

    juce::Array<juce::WeakReference<Track>> newTracks;
    juce::Array<int> newIndexOf;
    newIndexOf.insertMultiple (0, -1, tracks.size());

    for (int k = 0; k < sortedIndices.size(); ++k)
    {
        newTracks.add (tracks[sortedIndices[k]]);
        newIndexOf.set (sortedIndices[k], k);
    }

    // Record k keeps its track: the mapping is composed with this sort, so that records still match
    // their tracks after several sorts without a tail write in between.
    juce::Array<int> newStorageOrder;
    for (auto entry : storageOrder)
        newStorageOrder.add (juce::isPositiveAndBelow (entry, newIndexOf.size()) ? newIndexOf[entry] : entry);

    juce::Array<int> newFileBrowserOrder;

    for (auto entry : fileBrowserOrder)
        newFileBrowserOrder.add (juce::isPositiveAndBelow (entry, newIndexOf.size()) ? newIndexOf[entry] : entry);

    tracks = newTracks;
    storageOrder = newStorageOrder;
    fileBrowserOrder = newFileBrowserOrder;

    // The played and selected tracks stay the same tracks at their new list indices.
    for (auto* trackIndex : { &playingTrack, &selectedTrack })
        if (juce::isPositiveAndBelow (*trackIndex, newIndexOf.size()))
            *trackIndex = newIndexOf[*trackIndex];

    return playingTrack;
}

void Group::undoLastSort()
{
    const juce::ScopedLock sl (groupLock);
    applyRequestsIfStopped();

    // Only a backup of the current set of tracks can be restored.
    if (backupTracks.size() != tracks.size())
        return;

    for (auto& track : tracks)
        if (! backupTracks.contains (track))
            return;

    // The records stay with their tracks: re-express the mapping in the restored list order (the tail
    // may have been written since the sort, so the mapping from before it may no longer hold).
    juce::Array<int> restoredStorageOrder;
    for (auto entry : storageOrder)
        restoredStorageOrder.add (isValidIndex (entry) ? backupTracks.indexOf (tracks[entry]) : entry);

    const auto played = getTrackAtIndex (playingTrack);
    const auto selected = getTrackAtIndex (selectedTrack);

    tracks = backupTracks;
    storageOrder = restoredStorageOrder;
    fileBrowserOrder = backupFileBrowserOrder;

    // The played and selected tracks stay the same tracks at their restored list indices.
    if (played != nullptr)
        playingTrack = tracks.indexOf (played);
    if (selected != nullptr)
        selectedTrack = tracks.indexOf (selected);

    pointReadAheadBufferAt (playingTrack);
}

int Group::getRecordSlot (int trackIndex) const
{
    const juce::ScopedLock sl (groupLock);

    if (! isValidIndex (trackIndex))
        return -1;

    return storageOrder.indexOf (trackIndex);
}

void Group::resetRecordSlots()
{
    // The playback reader lists the records of the tail it was opened on and keeps its file open: a file
    // renamed over the group's stays readable through it, unlinked, with its old records. Such a reader,
    // or one whose records are in another order than the list, must not be pointed at slots of the new
    // tail: it is replaced by one opened on the file as it is now, in the same exchange that makes the
    // slots follow the list. One that cannot be opened leaves none (silence until the next refresh).
    const bool reopen = playbackReaderMissesTailOf (FileIdentity::of (getBackingFile()));
    auto opened = reopen ? openPlaybackReader() : OpenedPlaybackReader {};
    std::shared_ptr<TamberonFormatReader> oldReader;

    {
        const juce::ScopedLock sl (groupLock);
        storageOrder.clearQuick();

        for (int i = 0; i < tracks.size(); ++i)
            storageOrder.add (i);

        if (reopen)
            oldReader = installPlaybackReader (std::move (opened));
        else
            pointReadAheadBufferAt (playingTrack);
    }

    // The old reader is released here, outside the lock.
}

int Group::insertTrackAtIndex (int fromRow, int toRow)
{
    const juce::ScopedLock sl (groupLock);
    const auto t = getTrackIndexFromFileBrowserIndex (fromRow);
    const auto d = fileBrowserOrder.indexOf (t);

    auto target = toRow;
    if (target > fileBrowserOrder.size())
        target = fileBrowserOrder.size() - 1;

    const auto u = getTrackIndexFromFileBrowserIndex (target);
    const auto e = fileBrowserOrder.indexOf (u);

    int f;
    if (u == -1)
        f = fileBrowserOrder.size() - 1;
    else
        f = d < e ? e - 1 : e;

    if (t >= 0 && d >= 0 && f >= 0 && f < fileBrowserOrder.size())
    {
        fileBrowserOrder.remove (d);
        fileBrowserOrder.insert (f, t);
    }

    return getFileBrowserIndexFromTrackIndex (t);
}

bool Group::changePlaybackTrack (int index)
{
    const juce::ScopedLock sl (groupLock);
    applyRequestsIfStopped();

    if (index == playingTrack && index == selectedTrack && isSelectable (index))
        return true;

    if (! isSelectable (index))
    {
        // The first track that is not deleted, or none: the played index is never left outside the list.
        auto first = firstViewableTrack();
        if (! isValidIndex (first))
            first = -1;

        if (isTransportPlaying() && first >= 0)
        {
            selectedTrack = first;
            requestTrackChange();
        }
        else if (playingTrack != first || selectedTrack != first)
        {
            playingTrack = selectedTrack = first;
            pointReadAheadBufferAt (playingTrack);
            reloadKnobCache();
            sendChangeMessage();
        }

        return false;
    }

    if (isTransportPlaying())
    {
        selectedTrack = index;
        requestTrackChange();
        return true;
    }

    playingTrack = selectedTrack = index;
    pointReadAheadBufferAt (index);
    reloadKnobCache();
    sendChangeMessage();
    return true;
}

//==============================================================================
// Queries

int Group::getNumberOfTracks() const noexcept
{
    const juce::ScopedLock sl (groupLock);
    return tracks.size();
}

int Group::getNumberOfViewableTracks() const
{
    const juce::ScopedLock sl (groupLock);
    int count = 0;
    for (auto& track : tracks)
        if (isShown (track.get()))
            ++count;
    return count;
}

juce::WeakReference<Track> Group::getTrackAtIndex (int index) const
{
    const juce::ScopedLock sl (groupLock);
    return isValidIndex (index) ? tracks[index] : juce::WeakReference<Track>();
}

int Group::getTrackIndex (juce::WeakReference<Track> track) const
{
    const juce::ScopedLock sl (groupLock);
    if (track == nullptr)
        return -1;
    return tracks.indexOf (track);
}

juce::WeakReference<Track> Group::getSelectedTrack() const
{
    const juce::ScopedLock sl (groupLock);
    return getTrackAtIndex (selectedTrack);
}

int Group::getPlaybackTrack() const
{
    const juce::ScopedLock sl (groupLock);
    if (! isSelectable (selectedTrack))
        return -1;
    return selectedTrack;
}

juce::Array<int> Group::getVisibleRows() const
{
    const juce::ScopedLock sl (groupLock);
    juce::Array<int> rows;

    for (auto entry : fileBrowserOrder)
        if (isSelectable (entry))
            rows.add (entry);

    return rows;
}

int Group::getTrackIndexFromFileBrowserIndex (int row) const
{
    const auto rows = getVisibleRows();
    return juce::isPositiveAndBelow (row, rows.size()) ? rows[row] : -1;
}

int Group::getFileBrowserIndexFromTrackIndex (int index) const
{
    const juce::ScopedLock sl (groupLock);
    return isValidIndex (index) ? getVisibleRows().indexOf (index) : -1;
}

bool Group::isSelectable (int index) const
{
    const juce::ScopedLock sl (groupLock);
    return isValidIndex (index) && isShown (tracks.getReference (index).get());
}

bool Group::isShown (const Track* track) const
{
    return track != nullptr && ! track->isDeleted() && ! pendingDeletions.contains (track);
}

int Group::indexOfTrack (const Track* track) const noexcept
{
    if (track != nullptr)
        for (int i = 0; i < tracks.size(); ++i)
            if (tracks.getReference (i).get() == track)
                return i;

    return -1;
}

int Group::firstViewableTrack() const
{
    const juce::ScopedLock sl (groupLock);
    for (int i = 0; i < tracks.size(); ++i)
        if (isShown (tracks.getReference (i).get()))
            return i;
    return tracks.size();
}

int Group::getFileBrowserNextTrack() const
{
    return getNeighbourRowTrack (1);
}

int Group::getFileBrowserPreviousTrack() const
{
    return getNeighbourRowTrack (-1);
}

int Group::getNeighbourRowTrack (int direction) const
{
    const juce::ScopedLock sl (groupLock);
    if (tracks.isEmpty())
        return -1;

    const auto rows = getVisibleRows();
    const auto position = fileBrowserOrder.indexOf (selectedTrack);

    if (position < 0)
        return rows.isEmpty() ? -1 : rows.getFirst();

    for (int p = position + direction; p >= 0 && p < fileBrowserOrder.size(); p += direction)
        if (rows.contains (fileBrowserOrder[p]))
            return fileBrowserOrder[p];

    return selectedTrack;
}

juce::String Group::getFilenameForTrack (int index) const
{
    const juce::ScopedLock sl (groupLock);
    if (auto* track = getTrackAtIndex (index).get())
        return track->getFilename();
    return {};
}

DrumType Group::getDrumTypeForTrack (int index) const
{
    const juce::ScopedLock sl (groupLock);
    if (auto* track = getTrackAtIndex (index).get())
        return track->getDrumType();
    return DrumType::other;
}

bool Group::isTrackLoaded (int index) const
{
    const juce::ScopedLock sl (groupLock);
    auto* track = getTrackAtIndex (index).get();
    return track != nullptr && track->isLoaded();
}

bool Group::isTrackProcessed (int index) const
{
    const juce::ScopedLock sl (groupLock);
    auto* track = getTrackAtIndex (index).get();
    return track != nullptr && track->isProcessed();
}

std::optional<Group::TrackState> Group::getTrackState (int index, bool withMetadata) const
{
    const juce::ScopedLock sl (groupLock);
    auto* track = getTrackAtIndex (index).get();

    if (track == nullptr)
        return std::nullopt;

    TrackState state;
    state.filename = track->getFilename();
    state.header = track->header;

    if (pendingDeletions.contains (track))
        state.header.deleted = 1;

    if (withMetadata)
        state.metadata = track->metadata;

    state.loaded = track->isLoaded();
    track->getKnobs (&state.focus, &state.fine, &state.bypass);
    return state;
}

std::optional<Group::TrackState> Group::getSelectedTrackState() const
{
    const juce::ScopedLock sl (groupLock);
    return getTrackState (selectedTrack);
}

std::vector<std::optional<Group::TrackState>> Group::getTrackStates() const
{
    const juce::ScopedLock sl (groupLock);
    std::vector<std::optional<TrackState>> states;
    states.reserve ((size_t) tracks.size());

    for (int i = 0; i < tracks.size(); ++i)
        states.push_back (getTrackState (i));

    return states;
}

bool Group::selectedTrackIsProcessed() const
{
    const juce::ScopedLock sl (groupLock);
    return isTrackProcessed (selectedTrack);
}

bool Group::hasDeletedFiles() const
{
    const juce::ScopedLock sl (groupLock);
    for (auto& track : tracks)
        if (track != nullptr && ! isShown (track.get()))
            return true;
    return false;
}

bool Group::anyViewableTrackHas (int drumTypeMask) const
{
    const juce::ScopedLock sl (groupLock);
    for (auto& track : tracks)
        if (isShown (track.get()) && (track->header.drumType & drumTypeMask) != 0)
            return true;
    return false;
}

bool Group::hasKick() const     { return anyViewableTrackHas (DrumType::kick); }
bool Group::hasSnare() const    { return anyViewableTrackHas (DrumType::snare); }
bool Group::hasHiHat() const    { return anyViewableTrackHas (DrumType::hiHat); }
bool Group::hasToms() const     { return anyViewableTrackHas (DrumType::tomHigh | DrumType::tomLow | DrumType::tomFloor); }

bool Group::hasCloseMics() const
{
    return anyViewableTrackHas (DrumType::kick | DrumType::snare | DrumType::tomHigh | DrumType::tomLow | DrumType::tomFloor);
}

int Group::numberOfToms() const
{
    const juce::ScopedLock sl (groupLock);
    int count = 0;
    for (auto& track : tracks)
        if (isShown (track.get())
            && (track->header.drumType & (DrumType::tomHigh | DrumType::tomLow | DrumType::tomFloor)) != 0)
            ++count;
    return count;
}

int Group::numberOfOutputTracks() const
{
    const juce::ScopedLock sl (groupLock);
    int count = 0;
    for (auto& track : tracks)
        if (isShown (track.get()) && isAnalysedDrumType (track->getDrumType()))
            ++count;
    return count;
}

bool Group::hasTracksOutsideTheAnalysis() const
{
    const juce::ScopedLock sl (groupLock);
    const Track* first = nullptr;

    for (auto& track : tracks)
    {
        if (! isShown (track.get()))
            continue;

        if (track->isProcessed() != isAnalysedDrumType (track->getDrumType()))
            return true;

        // Retyped since the analysis (files written before the type was recorded know none).
        if (track->header.analysedDrumType != 0 && track->header.analysedDrumType != (juce::int32) track->getDrumType())
            return true;

        // Written by another analysis than the rest (one in another group, or none).
        if (first == nullptr)
            first = track.get();
        else if (track->header.analysisStamp != first->header.analysisStamp)
            return true;
    }

    return false;
}

double Group::getSampleRate() const
{
    const juce::ScopedLock sl (groupLock);
    for (auto& track : tracks)
        if (track != nullptr && track->isLoaded())
            return track->getSampleRate();
    return 0.0;
}

juce::int64 Group::getLengthInSamples() const
{
    // An import job fills a listed track's rate and length under the group lock.
    const juce::ScopedLock sl (groupLock);

    if (tracks.isEmpty() || tracks.getFirst() == nullptr)
        return 0;

    const auto rate = tracks.getFirst()->getSampleRate();
    juce::int64 length = 0;

    for (auto& track : tracks)
        if (track != nullptr && track->getSampleRate() == rate)
            length = std::max (length, track->getLengthInSamples());

    return length;
}

bool Group::differsInBitDepth (int bits, const Track* except) const
{
    const juce::ScopedLock sl (groupLock);
    for (auto& track : tracks)
        if (track != nullptr && track.get() != except && track->isLoaded())
            return track->getBitRate() != bits;

    return false;
}

bool Group::hasMixedSampleRates() const
{
    const juce::ScopedLock sl (groupLock);
    double rate = 0.0;

    for (auto& track : tracks)
    {
        if (! isShown (track.get()))
            continue;

        if (rate == 0.0)
            rate = track->getSampleRate();
        else if (track->getSampleRate() != rate)
            return true;
    }

    return false;
}

juce::String Group::describeSampleRates() const
{
    const juce::ScopedLock sl (groupLock);
    juce::Array<double> rates;
    std::vector<juce::StringArray> names;

    for (auto& track : tracks)
    {
        if (! isShown (track.get()))
            continue;

        auto index = rates.indexOf (track->getSampleRate());

        if (index < 0)
        {
            index = rates.size();
            rates.add (track->getSampleRate());
            names.emplace_back();
        }

        names[(size_t) index].addIfNotAlreadyThere (TamberonFileNames::nameOf (track->getFilename()));
    }

    juce::StringArray parts;

    for (int i = 0; i < rates.size(); ++i)
        parts.add (TamberonAudioFormats::sampleRateText (rates[i]) + ": " + names[(size_t) i].joinIntoString (", "));

    return parts.joinIntoString ("; ");
}

bool Group::hasConflictingBitRates() const
{
    const juce::ScopedLock sl (groupLock);
    int bits = -1;

    for (auto& track : tracks)
    {
        if (track == nullptr || ! track->isLoaded())
            continue;

        if (bits < 0)
            bits = track->getBitRate();
        else if (bits != track->getBitRate())
            return true;
    }

    return false;
}

//==============================================================================
// State that others read or set

void Group::setAnalysisOutput (const juce::String& outputFile, const juce::String& folder)
{
    const juce::ScopedLock sl (filenameLock);
    processedFilename = outputFile;
    filePath = folder;
}

juce::String Group::getProcessedFilename() const
{
    const juce::ScopedLock sl (filenameLock);
    return processedFilename;
}

juce::String Group::getFilePath() const
{
    const juce::ScopedLock sl (filenameLock);
    return filePath;
}

juce::String Group::getTBGOriginFilename() const
{
    const juce::ScopedLock sl (filenameLock);
    return originFilename;
}

void Group::setTBGOriginFilename (const juce::String& newOrigin)
{
    const juce::ScopedLock sl (filenameLock);
    originFilename = newOrigin;
}

juce::String Group::getDescription() const
{
    const juce::ScopedLock sl (filenameLock);
    return description;
}

void Group::setDescription (const juce::String& newDescription)
{
    const juce::ScopedLock sl (filenameLock);
    description = newDescription;
}

juce::String Group::getLastWriteError() const
{
    const juce::ScopedLock sl (filenameLock);
    return lastWriteError;
}

void Group::setLastWriteError (const juce::String& reason)
{
    const juce::ScopedLock sl (filenameLock);
    lastWriteError = reason;
}

juce::Array<juce::WeakReference<Track>> Group::getTrackList() const
{
    const juce::ScopedLock sl (groupLock);
    return tracks;
}

std::vector<tbgHeader> Group::getTrackHeaders() const
{
    const juce::ScopedLock sl (groupLock);
    std::vector<tbgHeader> headers;

    for (auto& track : tracks)
    {
        headers.push_back (track != nullptr ? track->header : tbgHeader());

        if (track != nullptr && pendingDeletions.contains (track.get()))
            headers.back().deleted = 1;
    }

    return headers;
}

juce::Array<int> Group::getStorageOrder() const
{
    const juce::ScopedLock sl (groupLock);
    return storageOrder;
}

juce::Array<int> Group::getRowOrder() const
{
    const juce::ScopedLock sl (groupLock);
    return fileBrowserOrder;
}

void Group::setRowOrder (const juce::Array<int>& rows)
{
    const juce::ScopedLock sl (groupLock);
    fileBrowserOrder = rows;
}

int Group::getSelectedTrackIndex() const
{
    const juce::ScopedLock sl (groupLock);
    return selectedTrack;
}

int Group::getPlayingTrackIndex() const
{
    const juce::ScopedLock sl (groupLock);
    return playingTrack;
}

Group::KnobCache Group::getKnobCache() const noexcept
{
    return { knobCache.focus.load(), knobCache.fine.load(), knobCache.bypass.load() };
}

//==============================================================================
// Names and flags

juce::String Group::getFilename() const
{
    const juce::ScopedLock sl (filenameLock);
    return filename;
}

void Group::setFilename (const juce::String& newFilename)
{
    const auto file = TamberonPaths::fileFromPath (newFilename);
    const auto identity = FileIdentity::of (file);

    {
        const juce::ScopedLock sl (filenameLock);
        filename = file.getFullPathName();
        filenameIdentity = identity;
    }

    nameIsRandom = false;
}

FileIdentity Group::getBackingFileIdentity() const
{
    const juce::ScopedLock sl (filenameLock);
    return filenameIdentity;
}

void Group::takeBackingFileIdentity()
{
    const auto identity = FileIdentity::of (getBackingFile());
    const juce::ScopedLock sl (filenameLock);
    filenameIdentity = identity;
}

FileIdentity Group::getFileWithBlocksAwaitingTail() const
{
    const juce::ScopedLock sl (filenameLock);
    return blocksAwaitingTail;
}

void Group::setFileWithBlocksAwaitingTail (const FileIdentity& identity)
{
    const juce::ScopedLock sl (filenameLock);
    blocksAwaitingTail = identity;
}

void Group::setFilePath (const juce::String& newFilePath)
{
    {
        const juce::ScopedLock sl (filenameLock);
        filePath = newFilePath;
    }

    nameIsRandom = false;
}

void Group::setDrumTypeForTrack (int index, DrumType type)
{
    const juce::ScopedLock sl (groupLock);
    if (auto* track = getTrackAtIndex (index).get())
    {
        if (track->setDrumType (type))
        {
            groupNeedsFlush = true;
            groupHasChanged = true;
        }
    }
}

//==============================================================================
// Knobs

void Group::reloadKnobCache()
{
    const juce::ScopedLock sl (groupLock);
    KnobCache cache;

    if (auto* track = getTrackAtIndex (selectedTrack).get())
        track->getKnobs (&cache.focus, &cache.fine, &cache.bypass);

    knobCache = cache;
}

void Group::getPlaybackTrackKnobs (float* focus, float* fine, bool* bypass) const
{
    const juce::ScopedLock sl (groupLock);
    if (auto* track = getTrackAtIndex (selectedTrack).get())
    {
        track->getKnobs (focus, fine, bypass);
        return;
    }

    if (focus != nullptr)   *focus = 0.0f;
    if (fine != nullptr)    *fine = 0.0f;
    if (bypass != nullptr)  *bypass = false;
}

void Group::setPlaybackTrackKnobs (float focus, float fine, bool bypass)
{
    const juce::ScopedLock sl (groupLock);
    setTrackKnobs (selectedTrack, focus, fine, bypass);
}

bool Group::setTrackKnobs (int index, float focus, float fine, bool bypass)
{
    {
        // The audio thread reads the track's knob fields when it applies a track change, and the remix
        // job and the writers read them: the short lock keeps them from seeing a half-written set.
        const juce::ScopedLock sl (groupLock);
        auto* track = getTrackAtIndex (index).get();

        if (track == nullptr)
            return false;

        track->setKnobs (focus, fine, bypass);

        if (index == selectedTrack)
            reloadKnobCache();
    }

    groupNeedsFlush = true;
    return true;
}

bool Group::toggleABSetup()
{
    const juce::ScopedLock sl (groupLock);
    auto* track = getTrackAtIndex (selectedTrack).get();

    if (track == nullptr)
        return true;

    const auto setB = track->toggleAB();
    reloadKnobCache();
    return setB;
}

void Group::resetAllKnobs()
{
    {
        // Called from the analysis thread; the audio thread reads the knob fields under this lock.
        const juce::ScopedLock sl (groupLock);

        for (auto& track : tracks)
            if (track != nullptr)
                track->setKnobs (0.0f, 0.0f, false);

        knobCache = KnobCache();
    }

    groupNeedsFlush = true;
    sendChangeMessage();
}

std::vector<Group::KnobSnapshot> Group::saveKnobs() const
{
    const juce::ScopedLock sl (groupLock);
    std::vector<KnobSnapshot> snapshot;

    for (auto& track : tracks)
        if (auto* t = track.get())
            snapshot.push_back ({ track, t->header.focusA, t->header.fineA, t->header.focusB, t->header.fineB,
                                  t->header.bypassB, t->header.useSetB, t->header.bypassA });

    return snapshot;
}

void Group::restoreKnobs (const std::vector<KnobSnapshot>& snapshot)
{
    {
        const juce::ScopedLock sl (groupLock);

        for (auto& saved : snapshot)
        {
            auto* track = saved.track.get();

            if (track == nullptr || ! tracks.contains (saved.track))
                continue;

            auto& h = track->header;
            h.focusA = saved.focusA;
            h.fineA = saved.fineA;
            h.bypassA = saved.bypassA;
            h.focusB = saved.focusB;
            h.fineB = saved.fineB;
            h.bypassB = saved.bypassB;
            h.useSetB = saved.useSetB;

            if (track->isLoaded() && track->isProcessed() && track->getMixedWaveformData() != nullptr)
                track->mixWaveformData();
        }

        reloadKnobCache();
    }

    sendChangeMessage();
}

float* Group::getWaveformData() const
{
    const juce::ScopedLock sl (groupLock);
    // An import job allocates and fills a listed track's overview until it marks the track loaded;
    // nothing is drawn from it before then.
    auto* track = getTrackAtIndex (selectedTrack).get();

    if (track != nullptr && track->isLoaded())
        return track->getWaveformData();

    return nullptr;
}

float* Group::getMixedWaveformData() const
{
    const juce::ScopedLock sl (groupLock);
    auto* track = getTrackAtIndex (selectedTrack).get();

    if (track != nullptr && track->isLoaded() && track->isProcessed())
        return track->getMixedWaveformData();

    return nullptr;
}

float Group::getMaximumSelectedTrackOriginal() const
{
    const juce::ScopedLock sl (groupLock);
    if (auto* track = getTrackAtIndex (selectedTrack).get())
        return track->getMaximumForOriginalSignal();
    return 1.0f;
}

void Group::requestRemix (juce::ThreadPool& pool)
{
    int index = -1;

    {
        const juce::ScopedLock sl (groupLock);
        index = selectedTrack;
    }

    requestRemix (pool, index);
}

void Group::requestRemix (juce::ThreadPool& pool, int trackIndex)
{
    const Track* track = nullptr;

    {
        const juce::ScopedLock sl (groupLock);
        track = getTrackAtIndex (trackIndex).get();
    }

    {
        const juce::ScopedLock sl (remixLock);
        ++remixRequests;

        if (track != nullptr)
            tracksToRemix.addIfNotAlreadyThere (track);

        // A job that is queued, or running and not yet past its last look at the requests, remixes again.
        if (remixJobWillRun && pool.contains (this))
            return;
    }

    // A job that has just decided to finish leaves the pool at once (it only sends its change message);
    // it cannot be queued again before, so it is waited for however busy the machine (a job still in
    // the pool would not be queued, and this request would be lost), with no lock held.
    pool.waitForJobToFinish (this, -1);

    const juce::ScopedLock sl (remixLock);

    // Another request may have queued it meanwhile.
    if (remixJobWillRun && pool.contains (this))
        return;

    pool.addJob (this, false);
    remixJobWillRun = pool.contains (this);
}

juce::ThreadPoolJob::JobStatus Group::runJob()
{
    for (;;)
    {
        int requestsSeen = 0;
        juce::Array<const Track*> named;

        {
            const juce::ScopedLock sl (remixLock);
            requestsSeen = remixRequests;
            named.swapWith (tracksToRemix);
        }

        {
            // The selection, the list, the knobs and the A/B choice change under the group lock, and
            // the overviews and the mixed peak are read under it: the mix of the overview points is short.
            // A named track is remixed only while the list holds it (a track leaves the list under this
            // lock before it is destroyed).
            const juce::ScopedLock sl (groupLock);

            for (auto& entry : tracks)
            {
                auto* track = entry.get();
                const bool wanted = track != nullptr
                                    && (named.contains (track) || track == getTrackAtIndex (selectedTrack).get());

                if (wanted && track->isLoaded() && track->isProcessed())
                    track->mixWaveformData();
            }
        }

        const juce::ScopedLock sl (remixLock);

        if (requestsSeen == remixRequests || shouldExit())
        {
            remixJobWillRun = false;
            break;
        }
    }

    sendChangeMessage();
    return jobHasFinished;
}

//==============================================================================
// Group file writer (GroupFileWriter lays the group out in a file)

juce::File Group::getBackingFile() const
{
    return TamberonPaths::fileFromPath (getFilename());
}

GroupFileSlots Group::getSlots() const
{
    const juce::ScopedLock sl (groupLock);
    GroupFileSlots slots;

    for (auto& track : tracks)
    {
        if (auto* t = track.get())
            slots.add (t->header);
        else
            slots.addEmpty();
    }

    return slots;
}

juce::int64 Group::getTrackFilePointer (int slot, bool includeSlot) const
{
    const juce::ScopedLock sl (groupLock);
    if (tracks.isEmpty())
        return 0;

    if (slot < 0 || slot >= tracks.size())
        return -1;

    return getSlots().startOf (slot + (includeSlot ? 1 : 0));
}

juce::int64 Group::getTrackWaveformFilePointer (int slot) const
{
    const juce::ScopedLock sl (groupLock);
    const auto start = getTrackFilePointer (slot, false);
    auto* track = getTrackAtIndex (slot).get();

    if (start < 0 || track == nullptr)
        return -1;

    auto header = track->header;
    GroupFileSlots::place (header, start);
    return header.waveformOffset;
}

bool Group::writeTrack (const juce::String& path, int trackIndex, int slot, juce::int64 firstSample, juce::int64 count)
{
    return GroupFileWriter (*this).writeTrack (TamberonPaths::fileFromPath (path), trackIndex, slot, firstSample, count);
}

bool Group::writeTrackWaveform (const juce::String& path, int trackIndex, int slot)
{
    return GroupFileWriter (*this).writeTrackWaveform (TamberonPaths::fileFromPath (path), trackIndex, slot);
}

bool Group::writeHeader (const juce::String& path)
{
    return GroupFileWriter (*this).writeHeader (TamberonPaths::fileFromPath (path));
}

juce::String Group::describeFileProblem() const
{
    const auto file = getBackingFile();
    const auto path = file.getFullPathName();

    if (! TamberonPaths::isFile (file) || FileIdentity::of (file) != getBackingFileIdentity())
        return "its file " + path + " was moved or deleted";

    const auto reason = getLastWriteError();
    return "its file " + path + " could not be written"
           + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
}

bool Group::blocksLieInSlots() const
{
    const juce::ScopedLock sl (groupLock);
    const auto slots = getSlots();

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks[i].get();

        if (track == nullptr || (track->isLoaded() && ! slots.holds (i, track->header)))
            return false;
    }

    return true;
}
