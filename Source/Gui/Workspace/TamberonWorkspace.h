#pragma once

#include "Model/Group.h"
#include "Model/Track.h"
#include "Util/TamberonMessageBox.h"
#include "Workers/BackgroundHeaderRead.h"
#include "Workspace/TamberonDialogs.h"
#include "Workspace/TamberonSettingsFile.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

/** The open groups of the application: their order, which one is selected and the binding of the
    selected group to the audio transport. Owns every Group it lists, the settings file, the
    recent-files list and the read-ahead thread on which the groups fill their read-ahead buffers.

    Everything runs on the message thread except readGroupFile, which the open-group worker calls on
    its own thread; it reads the file into a group that nobody else knows yet and changes nothing of
    the workspace (its notes go to the locked pending-notes list). The message thread lists the group.

    The workspace reaches the user only through the TamberonDialogs it is given; the lists, the
    settings dialog and the main component ask through the same object (getDialogs). */
class TamberonWorkspace : public juce::ChangeBroadcaster,
                          public juce::ChangeListener
{
public:
    /** waveViewer: the wave viewer, the first change listener of every group (may be null in tests).
        The volume slider, the play button and the command manager are kept and not used, except that
        the command manager is told when the recent-files menu changed. */
    TamberonWorkspace (juce::AudioTransportSource& transport, juce::ThreadPool& threadPool,
                       juce::Slider& focusSlider, juce::Slider& volumeSlider, juce::Slider& fineSlider,
                       juce::Button& playButton, juce::Button& bypassButton, juce::Button& abButton,
                       juce::Slider& zoomSlider, juce::ChangeListener* waveViewer,
                       juce::ApplicationCommandManager& commandManager, TamberonDialogs& dialogs);
    ~TamberonWorkspace() override;

    /** The dialog interface through which the workspace and its widgets reach the user. */
    TamberonDialogs& getDialogs() noexcept                 { return dialogs; }
    juce::AudioTransportSource& getTransport() noexcept     { return transport; }
    /** The pool on which groups rebuild their knob-mixed overviews. */
    juce::ThreadPool& getThreadPool() noexcept              { return threadPool; }
    juce::TimeSliceThread& getReadAheadThread() noexcept   { return readAheadThread; }

    /** The one way playback stops: the transport stops (fading out its last block) and
        onPlaybackStopped follows. Every stop goes through here: PlayStop, the commands and drops that
        stop before they import or analyse, saving, and detaching or attaching the transport. */
    void stopPlayback();
    /** Called after every stop (the main component turns the play button off and resets the meter). */
    std::function<void()> onPlaybackStopped;

    //==============================================================================
    // The list and the selection

    int getNumberOfGroups() const noexcept                 { return groups.size(); }
    /** The group at a list index; null outside the list. */
    juce::WeakReference<Group> getGroup (int index) const;
    /** The selected group; null when the selected index is out of range. */
    juce::WeakReference<Group> getSelectedGroup() const;
    /** -1 when no group is selected or it is gone. */
    int getSelectedGroupIndex() const;

    /** Selects a group by index. Unless keepSource is set, the group becomes the transport's source
        (which stops and rewinds the transport); an index outside the list deselects. */
    void selectGroup (int index, bool keepSource);
    /** Selects a track of a group and shows its knob values on the knobs. */
    void selectGroup (juce::WeakReference<Group> group, int trackIndex, bool notify);

    juce::WeakReference<Track> getSelectedTrack() const;
    /** The selected group's played track (-1 for a deleted or out-of-range one); 0 without a group. */
    int getSelectedTrackIndex() const;
    void selectNextTrack();
    void selectPreviousTrack();
    /** Switches the selected track between knob sets A and B; true when set B is now active. */
    bool toggleABSetup();

    /** A new empty group on a scratch file, listed and selected; null when it could not be made. */
    juce::WeakReference<Group> addEmptyGroup (bool accepted, bool notify);
    /** Opens a group file as a new, selected group. When the file is already open (as an open group's
        file or origin: the same device and inode, whatever the path) that group is selected and
        returned instead. Null when the file fails the group's checks. */
    juce::WeakReference<Group> addGroup (const juce::String& path, bool accepted);
    /** Reads a group file into a new group that is not listed (the first half of addGroup): null, with
        a note for the user, when the file fails the group's checks. Changes nothing of the workspace;
        the open-group worker calls it on its own thread. */
    std::unique_ptr<Group> readGroupFile (const juce::String& path);
    /** Lists and selects a group that readGroupFile made from path (the second half of addGroup, on
        the message thread). When the file has become open meanwhile, that group is selected and the
        new one dropped; null for a null group. */
    juce::WeakReference<Group> listOpenedGroup (std::unique_ptr<Group> group, const juce::String& path, bool accepted);
    /** Lists a group the workspace made but has not listed (a duplicate from duplicateGroup) at index
        (-1 or beyond the end: appended) and selects it; a listed group is only selected. Null, and the
        group is destroyed, when it is not usable or its file is already open. A group the workspace
        did not make (one from getGroupFromTBG) is refused and stays its owner's. */
    juce::WeakReference<Group> addGroup (juce::WeakReference<Group> group, int index);
    /** Lists again, as unsaved groups, the group files that an earlier run left in the scratch folders
        when it ended without closing them (TamberonScratchFolder::cleanUp keeps them), the oldest
        first: each under the description its file holds, else "Recovered group N". Notes one line for
        the user naming what came back (addPendingNote) and returns it; empty when none came back.
        Message thread. */
    juce::String reopenUnsavedGroups (juce::Array<juce::File> files);
    /** Writes what changed in the groups that were never saved (knobs, drum types, order) into their
        scratch files (writeScratchTail), so that a crash loses none of it. Message thread, while no
        job and no drag is under way. */
    void keepScratchFilesCurrent();

    /** True when the path names the file, or the origin, of an open group (device and inode). */
    bool groupIsOpen (const juce::String& path) const;
    /** The index of the open group other than except whose file, or origin, path names (device and
        inode); -1 when there is none. */
    int indexOfGroupWithFile (const juce::String& path, const Group* except) const;

    juce::String getSelectedGroupFolder() const;
    juce::String getGroupFolder (int groupIndex) const;

    /** Rebroadcasts every change message of a group. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // The open-group worker

    /** Opens each file in turn with an OpenGroupThread behind its window and then remembers its
        folder as the last viewed one. Files that are open already or unusable add nothing. */
    void openGroupFiles (const juce::Array<juce::File>& files);

    //==============================================================================
    // Settings file and remembered state

    juce::PropertiesFile* getConfigFile() noexcept         { return settingsFile.get(); }

    juce::String getLastViewedFolder() const;
    /** Where a chooser that saves the group starts: the remembered "LastViewedFolder", with the name
        of the group's file (or of the file it stands for after an analysis) in the name box; before
        the group has a file, its description made a legal file name, with ".tbg". */
    juce::File getSaveChooserStart (const Group& group) const;
    juce::String getLastExportFolder() const;
    juce::String getLastViewedImportFolder() const;
    void setLastViewedFolder (const juce::String& folder);
    void setLastExportFolder (const juce::String& folder);
    void setLastViewedImportFolder (const juce::String& folder);

    juce::Array<TamberonMessageBox::MessageType> getSuppressedWarningTypes() const;
    bool shouldShowWarningMessage (TamberonMessageBox::MessageType kind) const;
    void suppressWarningMessage (TamberonMessageBox::MessageType kind);
    void suppressWarningMessage (const juce::Array<TamberonMessageBox::MessageType>& kinds);
    bool opensForFirstTime();

    /** Adds a file to the recent-files list (and stores the list at once). */
    void addRecentFile (const juce::File& file);
    const juce::RecentlyOpenedFilesList& getRecentFiles() const noexcept   { return recentFiles; }
    /** Adds the recent files to a menu as items baseItemId + position. With filesToAvoid null, the
        open groups' files are left out. Returns the number of items added. */
    int createPopupMenuItemsForRecentFiles (juce::PopupMenu& menu, int baseItemId, bool showFullPaths,
                                            bool dontAddNonExistentFiles,
                                            const juce::File** filesToAvoid = nullptr);
    /** Opens the recent file of a menu item (ids from 113) when it is an existing regular file. */
    void openRecentFile (int menuItemId, juce::ChangeListener* unused = nullptr);

    /** The base id of the recent-files items in the main menu. */
    static constexpr int recentFilesBaseItemId = 113;
    static constexpr int maxRecentFiles = 10;

    //==============================================================================
    // Importing files and drag-and-drop staging

    /** The paths that name an existing folder (not one named like a file the program reads: "Take.wav"),
        or an existing regular file with an accepted extension, in their order. */
    juce::StringArray filterFiles (const juce::StringArray& paths) const;
    /** Why a path named like a file the program reads cannot be one ("a folder, not an audio file",
        "not a regular file"); empty for any other path. */
    static juce::String describeUnusablePath (const juce::File& file);
    /** Adds group files, audio files and folders tentatively (headers read, nothing loaded). The audio
        files' headers are read behind a progress window ("Reading files"); cancelled, it adds nothing. */
    void addFilesToWorkspace (const juce::StringArray& paths, juce::ChangeListener* unused = nullptr);
    /** Loads every pending track, removing each that does not load before the next is loaded, then
        shows the collected warnings and the notes (metadata cut to what a group file holds, a group
        file that could not be written). */
    void dropFilesToWorkspace();
    /** Files dragged over the window: remembers every open group's unsaved and changed marks, then
        adds the paths tentatively as addFilesToWorkspace does, once their audio files' headers have
        been read on a thread of their own (isReadingDraggedFiles): the drag goes on meanwhile. A drop
        that comes first finishes the staging behind a progress window. */
    void beginFileDrag (const juce::StringArray& paths);
    /** True while the headers of the files of the current drag are being read and nothing of the
        drag is staged yet. */
    bool isReadingDraggedFiles() const noexcept     { return draggedHeaders != nullptr && ! draggedFilesStaged; }
    /** The drag left the window without dropping: the tentative tracks and the groups that are not
        accepted go, the remembered marks come back (a drag that passed over the window changed
        nothing), and the notes collected meanwhile are dropped. */
    void cancelFileDrag();
    /** Paths from a command line (this start's, or one handed over by a later start): a path that
        names nothing, or a file of another kind, is registered as a warning (missing, or not a file the
        program reads) for the import that follows; the rest are added as a drop adds them. */
    void addFilesFromCommandLine (const juce::StringArray& paths);
    /** Copies the selected tracks of source into target; always true. */
    bool addTracksFromGroup (juce::WeakReference<Group> source, juce::WeakReference<Group> target,
                             const juce::Array<bool>& selection);
    /** An unlisted group read from a group file, owned by the caller; null unless the file exists and
        has the extension "tbg". */
    std::unique_ptr<Group> getGroupFromTBG (const juce::File& file);

    static constexpr const char* acceptedExtensions = "wav;aiff;aif;caf;tbg";

    //==============================================================================
    // Reports to the user after an import or an opening

    /** Notes a line the user must read once the current import or opening is done: a group file that
        could not be opened, a group whose tracks are at different sample rates, earlier exports that a
        folder import left out. Any thread (the open worker notes from its own). */
    void addPendingNote (const juce::String& line);
    /** Shows the warnings collected in the registry (the pop-ups), then the pending notes together in
        one "Warning". Message thread. */
    void showPendingReports();
    /** Forgets the pending notes (a drag that left the window without dropping). */
    void discardPendingNotes();

    //==============================================================================
    // The analysis gate

    /** Analyses the selected group when it qualifies, else says why; true when the analysis worker
        ran. */
    bool analyzeSelectedGroup();
    /** Analyses every open group that qualifies, passing the others over silently; when none
        qualifies (or none is open) it says why instead. */
    void processAllGroups();
    /** Shows the tips dialog the first time; false when the user chose to return. */
    bool showAnalTips();
    /** Whether a group qualifies for analysis (changed, close microphones, the hi-hat rule, all tracks
        at one sample rate). */
    static bool qualifiesForAnalysis (const Group& group);
    /** Why a group does not qualify for analysis, in the words shown to the user; empty when it
        qualifies. */
    static juce::String refusalReason (const Group& group);

    //==============================================================================
    // Closing, compacting and duplicating

    /** Closes a group without asking. */
    void removeGroup (int index);
    /** Closes a group, asking to save it first when it is unsaved; false when the user cancelled or
        the save did not complete (the group then stays open). */
    bool checkAndremoveGroup (int index, bool severalGroups);
    /** Closes every group; false when one was kept. First asks about every unsaved group, last first
        (and, for a "Yes" to a group without a file, for its file), then saves what the answers say,
        and only then closes the groups: a "Cancel" to any question or chooser, or a save that fails,
        leaves every group open. A group that arrives meanwhile is asked about after the others, never
        closed unasked ("No to all" answers for the groups that were listed when it was given). A call
        made while a closing prompt is open (a quit request that the prompt's message loop delivers)
        closes and asks nothing and returns false: the open prompt's answer decides. */
    bool removeAllGroups();
    /** The group that a save question is about while it is open (the workspace shows it as the
        selected group meanwhile: its row selected, its tracks listed); null otherwise. */
    juce::WeakReference<Group> getGroupAskedAbout() const noexcept   { return groupAskedAbout; }
    /** How the questions name a group: its description and the name of its file, "Group-1 (Song 1
        Drums.tbg)", or "(no group file yet)". */
    static juce::String describeGroup (const Group& group);
    void removeTrackFromGroup (int trackIndex, int groupIndex);
    /** Removes the tracks that the current drag staged and that did not load (all of them when the
        drag left the window), and ends the staging. Tracks that did not load when their group was
        opened are never removed here. */
    void removeUnloadedTracksFromAllGroups();
    /** Rewrites a group's file without its deleted tracks and puts the new group in its place. Returns
        the group now in that place (the same group when nothing was deleted), or null when the
        compaction failed: then the group stays on its file and a "Warning" was shown. */
    juce::WeakReference<Group> minimizeTBG (juce::WeakReference<Group> group);
    /** An unlisted copy of a group without its deleted tracks, on a scratch file; null when the copy
        failed. List it with addGroup (copy, index). */
    juce::WeakReference<Group> duplicateGroup (juce::WeakReference<Group> source, const juce::String& title);
    /** Why the last duplicateGroup made no copy ("the track ... could not be copied (...)"); empty after
        a copy, or when the user cancelled it. */
    const juce::String& getDuplicateFailure() const noexcept   { return duplicateFailure; }
    /** Compacts a group into a new file at path and puts it in the group's place. Returns the group
        unchanged when it has no deleted tracks (the caller saves it by other means), or null when the
        target is refused or the copy failed (a "Warning" was shown; nothing changed). */
    juce::WeakReference<Group> duplicateGroupAs (juce::WeakReference<Group> group, const juce::String& path);

    //==============================================================================
    // Saving a group: the save commands and the close prompt's "Yes"

    enum class SaveOutcome
    {
        saved,       // the group's file holds the group
        failed,      // the save was tried and did not complete (or was cancelled); the group is unchanged
        needsName    // no group, or a group without a file of its own to go back to
    };

    /** Saves a group back to its own file, or moves its scratch file over the group file it stands
        for. A group with deleted tracks is compacted first: the compacted copy takes its place, and
        group then refers to it. A failed save has shown a "Warning" and leaves the group unsaved. */
    SaveOutcome saveGroupInPlace (juce::WeakReference<Group>& group);
    /** Asks for a group file (a chooser titled chooserTitle) and saves the group there; true when it
        was saved. The file then enters the recent files and its folder is remembered. */
    bool saveGroupAs (juce::WeakReference<Group>& group, const juce::String& chooserTitle);
    /** In place, or under a chosen name when the group has no file of its own to go back to. */
    bool saveGroup (juce::WeakReference<Group>& group, const juce::String& chooserTitle);
    /** Saves the group to a chosen group file (as saveGroupAs does once the file is chosen). */
    bool saveGroupTo (juce::WeakReference<Group>& group, const juce::File& destination);
    /** True when a save must ask for a file: the group has no file of its own and stands for none. */
    static bool needsNameToSave (const Group& group);
    /** The group file the group belongs to: its own file, or after an analysis the file it stands for;
        empty before it has one. */
    static juce::String getOwnFile (const Group& group);

    /** True when path names the file or origin of an open group other than except (device and inode). */
    bool isFileOfAnotherGroup (const juce::String& path, const Group* except) const;

    /** The list index of a group; -1 when it is not listed. */
    int indexOfGroup (const Group* group) const            { return group != nullptr ? groups.indexOf (const_cast<Group*> (group)) : -1; }
    /** Puts the groups in a new order (entry i: the old index of the group now at i, a permutation);
        the selection moves with its group. */
    void reorderGroups (const juce::Array<int>& order);

private:
    /** The open groups in list order; only the workspace's own operations change it. */
    juce::Array<juce::WeakReference<Group>> groups;
    int selectedGroupIndex = -1;

    void addListenersTo (Group& group);
    /** Selects and returns the open group whose file or origin path names; null when there is none. */
    juce::WeakReference<Group> selectOpenGroup (const juce::String& path);
    /** Stops playback when the transport plays the group, whose file is about to be rewritten or
        replaced; a save of another group leaves playback as it is. */
    void stopPlaybackOf (const Group& group);
    /** Detaches the transport (no source, rate 0, 2 channels) and stops it. */
    void detachTransport();
    /** Makes a group the transport's source with its sample rate; stops and rewinds. */
    void attachTransport (Group& group);
    void resetZoom();
    /** Tells the user why nothing is analysed ("Warning", OK). */
    void showAnalysisRefusal (const juce::String& reason);
    /** After a close prompt that kept the group: the selected group stays selected, and playing when
        nothing detached it from the transport. */
    void keepSelectionAfterPrompt();
    /** Asks whether to save the group (the buttons for several groups, or for one), naming it and its
        file; returns the answer's code. */
    int askToSave (Group& group, bool severalGroups);
    /** Makes the group the selected one for what the lists and the viewer show, leaving the
        transport and the group's tracks as they are; no group (or one no longer listed) selects none. */
    void showAsSelected (juce::WeakReference<Group> group);
    void storeRecentFiles();
    /** Waits for the group's remix job and destroys the group. */
    void destroyGroup (Group* group);
    /** Takes an unlisted group out of the unlisted set and destroys it. */
    void discardUnlisted (juce::WeakReference<Group> group);
    juce::String getFolderSetting (const char* key) const;
    /** The audio files the paths stage (files, and the sources in folders), whose headers are read
        before anything is staged. */
    juce::StringArray audioFilesToStage (const juce::StringArray& paths) const;
    /** Stages the paths as addFilesToWorkspace describes, taking the audio files' tracks from headers. */
    void stageFiles (const juce::StringArray& paths, SourceHeaderJob& headers);
    /** Stages what the current drag has not staged yet (behind a progress window when its headers are
        still being read) and ends the drag's header read. */
    void finishDragStaging();
    /** Adds the tracks read for an audio file (channel 1, then 2) to the selected group. */
    void addAudioFileToSelectedGroup (const juce::String& path, std::vector<std::unique_ptr<Track>> tracks);
    void showPendingWarnings();
    /** The end of a save's failure message about the group's file: left as it was when it was read
        again and found so, otherwise that it may be damaged and what the user can do. */
    static juce::String whatBecameOf (const juce::File& file, bool checkedAsItWas);
    void showWarning (const juce::String& message);
    /** Asks for a group file to save to; adds ".tbg", refuses another open group's file or a folder,
        asks before replacing a file. A default File when cancelled or refused. */
    juce::File chooseGroupFileToSave (const Group& group, const juce::String& title);
    /** Saves the group from its current file to destination with the save-as worker, the group
        detached from the transport meanwhile; false (with a "Warning" unless cancelled) when the group
        does not end up on destination. */
    bool moveGroupFile (juce::WeakReference<Group> group, const juce::File& destination);
    /** Copies a group without its deleted tracks into target (a temporary file beside it, checked and
        renamed over it). The copy ends up on target; null and a "Warning" on failure. */
    juce::WeakReference<Group> compactInto (Group& group, const juce::File& target, const juce::String& title);

    juce::AudioTransportSource& transport;
    juce::ThreadPool& threadPool;
    juce::Slider& focusSlider;
    juce::Slider& volumeSlider;
    juce::Slider& fineSlider;
    juce::Button& playButton;
    juce::Button& bypassButton;
    juce::Button& abButton;
    juce::Slider& zoomSlider;
    juce::ChangeListener* waveViewer;
    juce::ApplicationCommandManager& commandManager;
    TamberonDialogs& dialogs;

    juce::TimeSliceThread readAheadThread { "playbackReadAheadThreadName" };
    juce::RecentlyOpenedFilesList recentFiles;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    std::unique_ptr<TamberonSettingsFile::DelayedSave> settingsSaver;
    /** The group that is the transport's source (the selected one), if any. */
    juce::WeakReference<Group> transportGroup;
    /** Groups the workspace made and has not listed yet (duplicates on their way into the list). */
    juce::Array<juce::WeakReference<Group>> unlistedGroups;
    /** The groups' marks when the current drag entered the window: group, needs flush, changed. */
    struct DragMarks
    {
        juce::WeakReference<Group> group;
        bool needsFlush = false;
        bool changed = false;
    };

    std::vector<DragMarks> marksBeforeDrag;
    juce::String duplicateFailure;
    /** Lines for the user collected by addPendingNote; guarded by pendingNotesLock. */
    juce::StringArray pendingNotes;
    juce::CriticalSection pendingNotesLock;
    /** The tracks that the current drag (or import) added and that are not imported yet. */
    juce::Array<juce::WeakReference<Track>> stagedTracks;
    /** Set while groups are being closed with their prompts, whose answers refer to list positions. */
    bool closingGroups = false;
    juce::WeakReference<Group> groupAskedAbout;
    /** The paths of the current drag and the read of their audio files' headers (null when no drag is
        under way); set once the drag's files are staged. Last, so that the read ends first. */
    juce::StringArray draggedPaths;
    bool draggedFilesStaged = false;
    std::unique_ptr<BackgroundHeaderRead> draggedHeaders;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TamberonWorkspace)
    JUCE_DECLARE_NON_COPYABLE (TamberonWorkspace)
};
