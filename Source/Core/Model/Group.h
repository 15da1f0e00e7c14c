#pragma once

#include "Model/TamberonFormatReader.h"
#include "Drums/DrumType.h"
#include "Storage/FileIdentity.h"
#include "Model/Track.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GroupFileSlots;
class TamberonBuffer;
class TamberonProcessingSupressionMeter;

/** One multitrack recording: an ordered list of tracks backed by one group file.

    The group is the audio source that the transport plays (the played track rendered through the stem
    mixing law), a change broadcaster (the workspace and the wave viewer listen) and a thread-pool job
    (rebuilds the selected track's knob-mixed overview). It owns its tracks and its backing file; a
    group whose file name was generated deletes that file when it is destroyed.

    Three index spaces: the list index (position in tracks, deleted tracks included), the record slot
    (position in the file's tail; equal to the list index after every writeHeader, mapped through
    storageOrder across a sort), and the row (position among the non-deleted tracks in
    fileBrowserOrder order).

    Thread rule. The group is used from the message thread (lists, viewer, menus, the workspace), the
    audio thread (getNextAudioBlock), the read-ahead thread and the job threads (imports, saves, the
    analysis, exports, the remix job). One lock, groupLock (getLock()), covers the shared state:
    - the track list, the record and row orders, the played and selected indices and the loop
      selection change only under it, and every method that reads them takes it; callers outside the
      group never touch them but through these methods;
    - each listed track's record (knobs, type, flags, peaks, offsets), metadata and overviews are
      written under it and read under it: through the group's per-track queries, which hold the lock
      for the whole read, or from a copy taken under it (getTrackState, getSelectedTrackState,
      getTrackStates, getTrackHeaders). A Track* taken from the list is not dereferenced after the
      lock is released, with one exception: a job may use the track it works on (an import's new
      track, the analysis's current track, a copy's source and new track), whose signals and
      overviews are its own for the run;
    - the audio thread renders under it and changes the played track only by applying the requests the
      message thread left (requestTrackChange, requestDeletion): it marks tracks deleted, it never
      takes one out of the list. A request names its track by identity (the Track, never a list index,
      which a sort, an undone sort or a removal from the list shifts); a request whose track has left
      the list is dropped. A track whose deletion waits is as good as deleted to every reader but the
      audio thread: it has no row, is never selected and counts as deleted in the states and records.
      The requests are applied by the audio thread after its next chunk, and by applyWaitingRequests
      when the transport stops or is given another source (then no block may come to apply them), and
      by any edit that finds the transport stopped;
    - a track taken out of the list is destroyed on the message thread (at once there, else once the
      message thread is back in its loop). So the message thread may keep a juce::WeakReference<Track>
      and test it, but never a raw Track* across a loop it runs (a modal window, a dialog, a nested
      worker), in which other tracks may be taken out and destroyed;
    - modal workers: the long jobs run behind a modal window, and while one runs the message thread
      only runs that window's loop: no command starts, so only the job itself adds, removes, sorts or
      retypes the group's tracks. The loop still repaints, runs timers and delivers change messages
      (which read under the lock), and the audio thread may still apply deletions. A job therefore
      walks the track list under the lock, or from a snapshot taken under it, and checks every entry;
      it never relies on the window for anything but the absence of user edits;
    - the backing file's name, folder, origin, description, analysis output and last write error are
      read and written under filenameLock (read as copies), the flags are atomics, and the remix
      requests have remixLock; jobs report their results through the setters, never by reaching into
      the fields;
    - filenameLock may be taken while groupLock is held, never the other way round: nothing takes
      another lock under filenameLock.
    The lock is held briefly (no file work, no waiting for another thread under it), so the audio
    thread never waits long. No file work, no waiting for another thread and no sync to disk runs
    under the message-manager lock either: a worker hands its result to the message thread instead. */
class Group : public juce::PositionableAudioSource,
              public juce::ChangeBroadcaster,
              public juce::ThreadPoolJob
{
public:
    /** Opens the group file at path when it names an existing file; otherwise makes a new group backed
        by an empty file with a generated name in the scratch folder. isGroupConcrete() tells whether
        the group is usable. */
    Group (const juce::String& path, juce::TimeSliceThread& readAheadThread,
           juce::AudioTransportSource& transport);
    ~Group() override;

    //==============================================================================
    // Track list

    /** Stores type and mic in the track and appends it (or clears its deleted mark when the list
        already holds it). False, and nothing changes, when the group already holds the most tracks a
        group file can list (254). */
    bool addTrack (juce::WeakReference<Track> track, DrumType type, MicType mic);
    /** Marks the track deleted (deferred to the audio thread while the transport plays). */
    bool removeTrack (int index);
    /** Destroys every track that is not loaded and brings the backing file in line: when a later
        block's slot moved down, the blocks are copied into their new slots in a new file that replaces
        the old one once complete, and the tail is rewritten; returns how many tracks were removed.
        When the file cannot be rewritten it stays as it was and the group stays unsaved. */
    int removeUnloadedTracks();
    /** The same for the tracks among candidates only (those a drag brought in, a copy that failed):
        other tracks that are not loaded stay. */
    int removeUnloadedTracks (const juce::Array<juce::WeakReference<Track>>& candidates);
    /** Regroups the list by drum type (kick, snare, hi-hat, toms, overhead, other); returns the new list
        index of the played track. */
    int sortTracks();
    /** Restores the list and both orders from before the last sort. */
    void undoLastSort();
    /** Moves a row before the track shown at toRow (or to the end); returns the moved track's new row. */
    int insertTrackAtIndex (int fromRow, int toRow);
    /** Applies the requests that wait for the audio thread at once (those whose tracks left the list
        are dropped): for the workspace when the transport stops or is given another source, after
        which no block of this group may come to apply them. */
    void applyWaitingRequests();
    /** Selects a track (a request to the audio thread while the transport plays). True when the track
        at index is now the selection (or will be once the audio thread applies the request); false for an
        index outside the list or of a deleted track, which selects the first track that is not deleted
        (-1 when there is none). */
    bool changePlaybackTrack (int index);

    /** The record slot in the backing file's tail that holds the track at a list index: the list index
        itself after every tail write, mapped through storageOrder while a sort has not been written yet.
        -1 when the list index has no record. Every reader of the backing file selects records by this. */
    int getRecordSlot (int trackIndex) const;
    /** Makes the record slots follow the list order again: called when a tail that lists the tracks in
        list order has become the backing file's (writeHeader does it for the group's own file). A
        playback reader opened on another file (one the writer renamed a new file over) or on a tail in
        another order is reopened on the file as it is now. */
    void resetRecordSlots();

    //==============================================================================
    // Queries

    int getNumberOfTracks() const noexcept;
    int getNumberOfViewableTracks() const;
    juce::WeakReference<Track> getTrackAtIndex (int index) const;
    int getTrackIndex (juce::WeakReference<Track> track) const;
    juce::WeakReference<Track> getSelectedTrack() const;
    int getPlaybackTrack() const;
    int getTrackIndexFromFileBrowserIndex (int row) const;
    int getFileBrowserIndexFromTrackIndex (int index) const;
    int getFileBrowserNextTrack() const;
    int getFileBrowserPreviousTrack() const;
    juce::String getFilenameForTrack (int index) const;
    DrumType getDrumTypeForTrack (int index) const;
    bool isTrackLoaded (int index) const;
    bool isTrackProcessed (int index) const;

    /** A copy of one listed track's state, taken under the lock: what the lists, the viewer, the
        workspace and the jobs read of a track while other threads change it. */
    struct TrackState
    {
        juce::String filename;
        tbgHeader header;
        /** Only when asked for (getTrackState with withMetadata): it may hold tens of megabytes. */
        juce::StringPairArray metadata;
        bool loaded = false;
        /** The active knob set (A or B). */
        float focus = 0.0f, fine = 0.0f;
        bool bypass = false;

        bool isProcessed() const noexcept              { return header.processed != 0; }
        bool isDeleted() const noexcept                { return header.deleted != 0; }
        DrumType getDrumType() const noexcept          { return (DrumType) header.drumType; }
        bool getAB() const noexcept                    { return header.useSetB != 0.0f; }
        juce::int64 getLengthInSamples() const noexcept { return header.lengthInSamples; }
    };
    /** The state of the track at a list index; nothing outside the list. The metadata is copied only
        with withMetadata (an export writes it into its file): every other reader goes without it. */
    std::optional<TrackState> getTrackState (int index, bool withMetadata = false) const;
    /** The state of the selected track; nothing without one. */
    std::optional<TrackState> getSelectedTrackState() const;
    /** The state of every listed track in list-index order (nothing for a missing one), taken at once,
        without the metadata: a job walks this instead of the live list. */
    std::vector<std::optional<TrackState>> getTrackStates() const;
    bool selectedTrackIsProcessed() const;
    bool hasDeletedFiles() const;
    bool hasKick() const;
    bool hasSnare() const;
    bool hasHiHat() const;
    bool hasToms() const;
    bool hasCloseMics() const;
    int numberOfToms() const;
    int numberOfOutputTracks() const;
    /** True when a shown track is not as the group's last analysis left it: a track of a type the
        analysis gives stems (isAnalysedDrumType) without them, one of another type with them, one of another
        type than it was analysed as (tbgHeader::analysedDrumType), or a track
        whose block another analysis wrote than the others' (tbgHeader::analysisStamp: a track copied in
        from another group, or imported after the analysis). A group file saved after tracks were added
        or retyped holds such tracks; it opens as changed. */
    bool hasTracksOutsideTheAnalysis() const;
    double getSampleRate() const;
    juce::int64 getLengthInSamples() const;
    bool hasConflictingBitRates() const;
    /** True when bits differs from the group's bit depth: that of its first loaded track other than
        except (none: no difference). */
    bool differsInBitDepth (int bits, const Track* except) const;
    /** True when the tracks that are not deleted are not all at one sample rate (a file written by
        another program, or before each track's rate was checked): such a group cannot be analysed. */
    bool hasMixedSampleRates() const;
    /** The rates of the tracks that are not deleted, each with the file names of its tracks, for
        messages: "44.1 kHz: Kick.wav, Snare.wav; 48 kHz: OH.wav". */
    juce::String describeSampleRates() const;

    //==============================================================================
    // Names and flags

    /** The backing file's path. Workers switch it while the message thread may read it: both go
        through filenameLock. */
    juce::String getFilename() const;
    /** Points the group at another file, whose identity (FileIdentity) it takes now: every later write
        into the backing file checks that its path still names that file. */
    void setFilename (const juce::String& newFilename);
    /** The identity of the backing file as the group found it when it opened, made or moved to it, or
        when its writer last replaced it. */
    FileIdentity getBackingFileIdentity() const;
    /** Takes the identity of the file at the backing path now: after the group's own writer put a new
        file in place of the old one. */
    void takeBackingFileIdentity();
    /** The file into which writeTrack or writeTrackWaveform wrote blocks that no tail of the group
        describes yet (an analysis output being filled): its first tail is written without looking for
        one there. Invalid when there is none. */
    FileIdentity getFileWithBlocksAwaitingTail() const;
    void setFileWithBlocksAwaitingTail (const FileIdentity& identity);
    // The names kept with the backing file's (the folder, the origin, the description, the last write
    // error and the analysis output) are set by jobs while the message thread reads them: they are
    // read and written under filenameLock, and read as copies.
    juce::String getFilePath() const;
    void setFilePath (const juce::String& newFilePath);
    juce::String getTBGOriginFilename() const;
    void setTBGOriginFilename (const juce::String& newOrigin);
    juce::String getDescription() const;
    void setDescription (const juce::String& newDescription);
    bool isNameRandom() const noexcept                     { return nameIsRandom; }
    bool hasGroupChanged() const noexcept                  { return groupHasChanged; }
    void setGroupHasChanged (bool hasChanged) noexcept     { groupHasChanged = hasChanged; }
    bool needsFlush() const noexcept                       { return groupNeedsFlush; }
    /** Marks the tail as differing from the file (a save that could not write it leaves the group unsaved). */
    void setNeedsFlush (bool shouldFlush) noexcept         { groupNeedsFlush = shouldFlush; }
    bool isGroupProcessed() const noexcept                 { return groupIsProcessed; }
    void setGroupHasBeenProcessed (bool isProcessed) noexcept { groupIsProcessed = isProcessed; }
    bool isGroupConcrete() const noexcept                  { return groupIsConcrete; }
    /** The system's reason for the last failed write of a writer operation ("No space left on
        device", "Permission denied", ...); empty before any failure. Read it after a writer operation
        returned false. */
    juce::String getLastWriteError() const;
    /** Kept by the group file writer when one of its writes fails. */
    void setLastWriteError (const juce::String& reason);
    /** Why the group's file could not be written, for messages: "its file ... was moved or deleted"
        when it is gone or another file is at its path, else "its file ... could not be written ("
        and getLastWriteError() ")". */
    juce::String describeFileProblem() const;
    /** Why the group file given to the constructor did not open as a group ("the records do not
        match their checksum", ...); empty when it opened, or for a new group. */
    const juce::String& getOpenFailureReason() const noexcept { return openFailureReason; }
    bool getHasTBGOrigin() const noexcept                  { return hasTBGOrigin; }
    void setHasTBGOrigin (bool hasOrigin) noexcept         { hasTBGOrigin = hasOrigin; }
    /** Stores the type of a track in range; when it changed, sets needs flush and changed. */
    void setDrumTypeForTrack (int index, DrumType type);

    //==============================================================================
    // Knobs of the selected track

    void getPlaybackTrackKnobs (float* focus, float* fine, bool* bypass) const;
    /** setTrackKnobs on the selected track; nothing without one. */
    void setPlaybackTrackKnobs (float focus, float fine, bool bypass);
    /** Writes a knob set into the active set (A or B) of the track at index (-1.0 keeps focus or fine)
        and marks the group unsaved. When that track is the selected one, the knob cache the audio
        thread mixes with follows at once, so what plays is what the knobs and an export say. Every
        change of a track's knob set goes through here, toggleABSetup or resetAllKnobs. False for an
        index outside the list. */
    bool setTrackKnobs (int index, float focus, float fine, bool bypass);
    bool toggleABSetup();
    void resetAllKnobs();

    /** A track's two knob sets and its choice between them. */
    struct KnobSnapshot
    {
        juce::WeakReference<Track> track;
        float focusA = 0, fineA = 0, focusB = 0, fineB = 0, bypassB = 0, useSetB = 0;
        juce::uint8 bypassA = 0;
    };
    /** The knob sets of every listed track, for restoreKnobs. */
    std::vector<KnobSnapshot> saveKnobs() const;
    /** Puts back the knob sets of the tracks still listed and remixes their overviews; the knob cache
        follows and a change message goes out. */
    void restoreKnobs (const std::vector<KnobSnapshot>& snapshot);
    /** The selected track's overviews; null until that track is loaded (an import job fills them). */
    float* getWaveformData() const;
    float* getMixedWaveformData() const;
    float getMaximumSelectedTrackOriginal() const;

    //==============================================================================
    // Group file writer: the slot arithmetic here, the file work in GroupFileWriter. Each write opens
    // the file for writing without truncating it, positions explicitly, writes, flushes and closes; a
    // failed open or write gives false.

    /** The slots of the listed tracks' blocks, in list order (GroupFileSlots). */
    GroupFileSlots getSlots() const;
    /** -1 for a slot outside the list; else the start of the slot (its end with includeSlot). A group
        with no tracks gives 0. */
    juce::int64 getTrackFilePointer (int slot, bool includeSlot) const;
    juce::int64 getTrackWaveformFilePointer (int slot) const;
    /** Writes count samples from firstSample of the track at trackIndex into its block at slot. */
    bool writeTrack (const juce::String& path, int trackIndex, int slot,
                     juce::int64 firstSample, juce::int64 count);
    /** Writes the overviews of the track at trackIndex into its block at slot. */
    bool writeTrackWaveform (const juce::String& path, int trackIndex, int slot);
    /** Writes the tail after the blocks (truncating the file there) and clears needs flush on success.
        When a block does not lie in its slot, the file is rewritten in slot layout into a new file that
        replaces it, so the tail never cuts into a block. */
    bool writeHeader (const juce::String& path);
    /** True when the block of every loaded track (samples and overviews) lies in its slot, as the file
        writers place them; only then may a block be written into a slot of the backing file. */
    bool blocksLieInSlots() const;
    /** The backing file. The file name is kept absolute: a relative path given to the constructor or
        to setFilename is taken in the working folder of that moment (TamberonPaths::fileFromPath). */
    juce::File getBackingFile() const;

    //==============================================================================
    /** Has the knob-mixed overview of the track selected now rebuilt on the pool: the request names
        that track, whichever is selected when the job runs. Queues this group as a job unless its job
        is queued or running and will still see this request, so that the overview always ends at the
        knob values of the last request. */
    void requestRemix (juce::ThreadPool& pool);
    /** The same for the track at list index trackIndex. */
    void requestRemix (juce::ThreadPool& pool, int trackIndex);
    /** Rebuilds the knob-mixed overview of every track a request named and of the selected track
        (again while remixes are requested during the rebuild) and sends a change message. */
    JobStatus runJob() override;

    //==============================================================================
    // State that the workspace, the jobs and the interface read or set

    /** The number that the next new group's description ("Group-" and the number) will carry. */
    static int getNextGroupNumber() noexcept               { return instanceCounter; }
    /** Makes the next new group's number follow a group's own ("Group-" and a number, a group listed
        again after a crash), so that no two groups take the same description. */
    static void numberAfter (const juce::String& description);

    /** True when the group belongs to the workspace for good; false while it exists only because
        files are dragged over the window. */
    bool isAccepted() const noexcept                       { return accepted; }
    void setAccepted (bool isNowAccepted) noexcept         { accepted = isNowAccepted; }
    /** Marks the backing file as one the program generated (and deletes with the group). */
    void setNameIsRandom (bool isRandom) noexcept          { nameIsRandom = isRandom; }
    /** The analysis output file being written, and the folder kept with the group; the file name and
        whether it is random stay as they are until the analysis switches the group over. */
    void setAnalysisOutput (const juce::String& outputFile, const juce::String& folder);
    juce::String getProcessedFilename() const;

    /** The track list in list-index order, deleted tracks included. */
    juce::Array<juce::WeakReference<Track>> getTrackList() const;
    /** A copy of each listed track's record, taken under the lock (the knobs and the mixed peak
        change while a job reads them), in list-index order. */
    std::vector<tbgHeader> getTrackHeaders() const;
    /** Entry k = list index of the track whose record is record k of the backing file's tail. */
    juce::Array<int> getStorageOrder() const;
    /** Entry r = list index of the track shown at row position r (deleted tracks keep their entries). */
    juce::Array<int> getRowOrder() const;
    /** Replaces the row order (a group file's, or a copy's); it must hold every list index once. */
    void setRowOrder (const juce::Array<int>& rows);
    /** The list index of the track the interface shows and edits (-1 before any). */
    int getSelectedTrackIndex() const;
    /** The list index of the track the audio thread renders; differs from the selected one only while
        a change requested during playback waits for the audio thread. */
    int getPlayingTrackIndex() const;

    /** The selected track's active knob set as last loaded for the audio thread. */
    struct KnobCache
    {
        float focus = 0.0f;
        float fine = 0.0f;
        bool bypass = false;
    };
    KnobCache getKnobCache() const noexcept;

    /** The group's lock (see the class description). */
    juce::CriticalSection& getLock() const noexcept        { return groupLock; }

    /** The first list index whose track is not deleted; the track count when there is none. */
    int firstViewableTrack() const;

    //==============================================================================
    // Playback
    // The group as the transport's source: rendering, loop selection, requests applied by the audio
    // thread, the playback reader and the volume. Implemented in GroupPlayback.cpp.

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    /** Replaces the playback reader when there is none, its record count differs from the track count,
        or force is set, and hands it to the read-ahead buffer. */
    void refreshPlaybackInputReaderIfNeeded (bool force);
    void setSelectionL (juce::int64 position);
    void setSelectionR (juce::int64 position);
    juce::int64 getSelectionL() const;
    juce::int64 getSelectionR() const;
    static void setVolume (float newVolume) noexcept       { vol = newVolume; }
    static float getVolume() noexcept                      { return vol; }
    /** The output gain of a volume value: v * 1.25 up to 0.08, 10^(0.7983 v) * 0.1756 - 0.1037 above. */
    static float getVolumeGain (float volume) noexcept;
    float getSuppressionMeterValue() const noexcept        { return meterValue; }
    bool getAudioHasClipped() const noexcept               { return audioHasClipped; }
    void setAudioHasClipped (bool hasClipped) noexcept     { audioHasClipped = hasClipped; }

    /** The read-ahead ring that the read-ahead thread fills for this group. */
    TamberonBuffer& getReadAheadBuffer() const noexcept    { return *readAheadBuffer; }
    /** The reader of the backing file that the ring reads from; null while none is made. */
    std::shared_ptr<TamberonFormatReader> getPlaybackReader() const;

private:
    friend struct GroupTestAccess;   // lets the tests reach states that only damaged input leaves

    bool openFromFile (const juce::File& file);
    void makeScratchFile();
    bool isValidIndex (int index) const noexcept           { return index >= 0 && index < tracks.size(); }
    /** A track in the list that is not deleted and not waiting to be: only such a track is selected
        or played, and only such a track has a row. */
    bool isSelectable (int index) const;
    /** A listed track that is not deleted and not waiting to be (under the lock). */
    bool isShown (const Track* track) const;
    /** The list index of a track named by a request; -1 when it is no longer listed (under the lock). */
    int indexOfTrack (const Track* track) const noexcept;
    /** Applies the waiting requests (under the lock): what the audio thread does after a chunk. */
    void applyRequests();
    /** applyRequests, when the transport is stopped and no block will come to do it (under the lock). */
    void applyRequestsIfStopped();
    /** The list indices of the tracks shown, in row order (fileBrowserOrder without deleted tracks). */
    juce::Array<int> getVisibleRows() const;
    /** The track shown in the next (direction 1) or previous (-1) row from the selected one. */
    int getNeighbourRowTrack (int direction) const;
    bool anyViewableTrackHas (int drumTypeMask) const;
    int removeUnloadedTracks (const std::function<bool (Track&)>& mayRemove);
    // The stages of removeUnloadedTracks.
    /** Takes list index i out of the list and both orders, and moves the played and selected indices
        with it (setting lostPlaying / lostSelected when they pointed at it). Under the lock. */
    void takeOutOfList (int i, bool& lostPlaying, bool& lostSelected);
    /** After tracks went: a played or selected index that was lost or fell off the end moves to the
        first row's track (-1 without tracks). Under the lock. */
    void reselectAfterRemoval (bool lostPlaying, bool lostSelected);
    /** Rewrites the backing file's tail (and its block layout) when it no longer matches the list;
        on failure the group stays unsaved and the user is told. */
    void bringFileInLineAfterRemoval();
    /** Destroys tracks taken out of the list: at once on the message thread (or without one), else
        once the message thread is back in its loop. */
    static void destroyOnMessageThread (std::vector<std::unique_ptr<Track>> removedTracks);
    /** Copies the selected track's active knob set into the knob cache (zeros without one). */
    void reloadKnobCache();

    // Playback (GroupPlayback.cpp)
    /** Makes the read-ahead buffer and the meter (called once by the constructor). */
    void initialisePlayback();
    /** Withdraws the read-ahead buffer from its thread and drops the playback reader (destructor). */
    void shutdownPlayback();
    bool isTransportPlaying() const;
    /** Points the read-ahead buffer at the record of a list index. */
    void pointReadAheadBufferAt (int trackIndex);
    /** Asks the audio thread to play the selected track (named by identity) after its next chunk. */
    void requestTrackChange();
    /** Asks the audio thread to mark the track at a list index deleted after its next chunk. */
    void requestDeletion (int trackIndex);
    /** True when the loop selection is 0 .. getLengthInSamples(). */
    bool selectionCoversWholeGroup() const;
    /** Sets the loop selection to 0 .. getLengthInSamples() and hands it to the read-ahead buffer. */
    void setSelectionToWholeGroup();
    void reallocateBuffersIfNeeded (int samples);
    void handleGroupChangesInPlayback();
    // The stages of getNextAudioBlock, each under the lock it holds.
    /** False when there is nothing to render; else sizes the buffers and asks for a reader refresh
        when the reader is missing or out of date. */
    bool prepareBlock (const juce::AudioSourceChannelInfo& info);
    /** Brings the read position inside the loop and returns the next chunk's length (short when a
        request waits), marking whether it ends with a fade-out. */
    int beginChunk (int remaining);
    /** Mixes the played track's chunk into output; false on a read-ahead miss, which ends the block. */
    bool renderChunk (juce::AudioBuffer<float>& output, int chunkStart, int chunk, float& chunkMeterValue);
    /** Applies the chunk's fades and moves the read position on, wrapping at the loop's end. */
    void finishChunk (juce::AudioBuffer<float>& output, int chunkStart, int chunk);
    /** The volume, the clip check and the copy of the first channel into the others. */
    void finishBlock (juce::AudioBuffer<float>& output, int firstSample, int numSamples, float gain);

    //==============================================================================
    // Model state

    /** The number in the description of the next new group ("Group-" and the number). */
    static std::atomic<int> instanceCounter;

    bool accepted = false;
    /** Read and written through getFilename and setFilename (under filenameLock) once the group is made. */
    juce::String filename;
    mutable juce::CriticalSection filenameLock;
    /** The backing file's identity (under filenameLock). */
    FileIdentity filenameIdentity;
    /** See getFileWithBlocksAwaitingTail (under filenameLock). */
    FileIdentity blocksAwaitingTail;
    /** These four under filenameLock once the group is made. */
    juce::String processedFilename;
    juce::String description;
    juce::String originFilename;
    juce::String filePath;
    std::atomic<bool> nameIsRandom { false };
    /** The track list in list-index order, deleted tracks included. The group owns the tracks. */
    juce::Array<juce::WeakReference<Track>> tracks;
    /** Entry k = list index of the track whose record is record k of the backing file's tail (-1 for a
        record whose track was removed from the list). The identity after every tail write; sorts and
        removals compose into it until the tail is written again. */
    juce::Array<int> storageOrder;
    /** Entry r = list index of the track shown at row position r (deleted tracks keep their entries). */
    juce::Array<int> fileBrowserOrder;
    juce::Array<juce::WeakReference<Track>> backupTracks;
    juce::Array<int> backupStorageOrder;
    juce::Array<int> backupFileBrowserOrder;
    int playingTrack = -1;
    int selectedTrack = -1;

    /** The knob cache as the audio thread reads it: written under the group lock by the knob
        operations (reloadKnobCache, resetAllKnobs); each value is atomic so that getKnobCache may read
        it without the lock (assign a KnobCache to store all three). */
    struct AtomicKnobCache
    {
        std::atomic<float> focus { 0.0f };
        std::atomic<float> fine { 0.0f };
        std::atomic<bool> bypass { false };

        AtomicKnobCache& operator= (const KnobCache& values) noexcept
        {
            focus = values.focus;
            fine = values.fine;
            bypass = values.bypass;
            return *this;
        }
    };
    AtomicKnobCache knobCache;

    // Set by the long jobs on their threads while the message thread reads them for the window.
    std::atomic<bool> groupNeedsFlush { false };
    std::atomic<bool> groupIsProcessed { false };
    std::atomic<bool> groupHasChanged { false };
    bool groupIsConcrete = false;
    std::atomic<bool> hasTBGOrigin { false };
    juce::String openFailureReason;
    /** Under filenameLock, like the names above. */
    juce::String lastWriteError;

    /** Guards the remix requests against the job's decision to finish. */
    juce::CriticalSection remixLock;
    /** Remix requests made since the group was made; the job remixes until it has seen the last. */
    int remixRequests = 0;
    /** The tracks named by requests the job has not yet taken (compared with the list under groupLock
        before use, never followed otherwise). */
    juce::Array<const Track*> tracksToRemix;
    /** Set while the remix job is queued or running and has not yet decided to finish. */
    bool remixJobWillRun = false;

    //==============================================================================
    // Playback state

    /** Serialises rendering with the edits that the message thread makes under it. */
    mutable juce::CriticalSection groupLock;

    struct PlaybackReaderRefresher;

    /** Deletes the playback objects that are only forward-declared here. */
    struct PlaybackDeleter
    {
        void operator() (TamberonBuffer*) const noexcept;
        void operator() (TamberonProcessingSupressionMeter*) const noexcept;
        void operator() (PlaybackReaderRefresher*) const noexcept;
    };

    bool looping = true;
    bool fadeInPending = false;
    bool atSelectionEnd = false;
    bool pendingTrackChange = false;
    bool pendingJump = false;
    juce::int64 readPosition = 0;
    juce::int64 pendingPosition = 0;
    juce::int64 selectionStart = 0;
    juce::int64 selectionEnd = 0;
    juce::AudioBuffer<float> scratchBuffer;
    juce::AudioBuffer<float> channelBuffers[TbgFormat::processedChannels];
    std::unique_ptr<TamberonBuffer, PlaybackDeleter> readAheadBuffer;
    juce::TimeSliceThread& readAheadThread;
    juce::AudioTransportSource& transport;
    std::unique_ptr<TamberonProcessingSupressionMeter, PlaybackDeleter> meter;
    /** The tracks whose deletion waits for the audio thread (several rows may be removed at once), by
        identity; the audio thread empties it without freeing its storage. An entry leaves with its track
        when the track is taken out of the list. */
    juce::Array<const Track*> pendingDeletions;
    /** The track a waiting track change plays (the selection when it was requested); null when it left
        the list, and the change then plays the selection. */
    const Track* requestedTrack = nullptr;
    // Written by the audio thread, read and cleared by the interface without the lock.
    std::atomic<float> meterValue { 0.0f };
    std::atomic<bool> audioHasClipped { false };
    int bufferCapacity = 0;
    /** Shared with the read-ahead buffer, whose reads each hold a reference: replacing the reader never
        destroys one that is being read from. */
    std::shared_ptr<TamberonFormatReader> playbackReader;
    /** Refreshes the playback reader on the message thread when the audio thread finds it missing or out
        of date (the audio thread never opens files). */
    std::unique_ptr<PlaybackReaderRefresher, PlaybackDeleter> readerRefresher;
    /** Size and modification time of the backing file when the playback reader was last made. */
    juce::int64 playbackReaderFileSize = -1;
    juce::Time playbackReaderFileTime;
    /** The file the playback reader has open (taken before it was opened). */
    FileIdentity playbackReaderFile;

    /** A playback reader opened on the backing file, not yet in use. */
    struct OpenedPlaybackReader
    {
        std::shared_ptr<TamberonFormatReader> reader;
        juce::int64 size = -1;
        juce::Time time;
        FileIdentity identity;
    };
    /** Opens the backing file for playback and parses its tail (without the lock); no reader when the
        file cannot be opened. */
    OpenedPlaybackReader openPlaybackReader() const;
    /** Under groupLock: makes opened the playback reader (none: silence until the next refresh) and points
        the read-ahead buffer at it; gives back the reader it replaced, to be released outside the lock. */
    std::shared_ptr<TamberonFormatReader> installPlaybackReader (OpenedPlaybackReader opened);
    /** True when there is a playback reader and it was opened on another file than backingFile, or on a
        tail whose records are not in list order: it cannot read the slots of a tail written in list order. */
    bool playbackReaderMissesTailOf (const FileIdentity& backingFile) const;

    /** The output volume of all groups (the volume knob's value); read by the audio thread once per block. */
    static std::atomic<float> vol;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Group)
    JUCE_DECLARE_NON_COPYABLE (Group)
};
