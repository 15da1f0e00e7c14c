/*
 * Keeps the list of open groups and the selection, ties the selected group to the audio transport
 * and to the knob and button widgets, and owns the settings file. Groups join the list through
 * addEmptyGroup, listOpenedGroup or addGroup with a weak reference; each of these registers the
 * workspace (and the wave viewer) as a change listener and selects the group. Groups that the
 * workspace made but has not listed wait in unlistedGroups. destroyGroup detaches the transport
 * and removes the group's pool job before deleting it. Changes from groups are passed on as the
 * workspace's own change messages.
 */
#include "Workspace/TamberonWorkspace.h"

#include "Formats/TamberonAudioFormats.h"
#include "Jobs/SaveJobs.h"
#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Drums/TamberonDictionary.h"
#include "Util/TamberonFileIO.h"
#include "Util/TamberonPaths.h"
#include "Workers/OpenGroupThread.h"
#include "Workspace/TamberonSettingsFile.h"
#include "Workspace/TamberonWorkspacePaths.h"

#include <algorithm>

TamberonWorkspace::TamberonWorkspace (juce::AudioTransportSource& transportSource, juce::ThreadPool& pool,
                                      juce::Slider& focus, juce::Slider& volume, juce::Slider& fine,
                                      juce::Button& play, juce::Button& bypass, juce::Button& ab,
                                      juce::Slider& zoom, juce::ChangeListener* viewer,
                                      juce::ApplicationCommandManager& commands, TamberonDialogs& dialogInterface)
    : transport (transportSource),
      threadPool (pool),
      focusSlider (focus),
      volumeSlider (volume),
      fineSlider (fine),
      playButton (play),
      bypassButton (bypass),
      abButton (ab),
      zoomSlider (zoom),
      waveViewer (viewer),
      commandManager (commands),
      dialogs (dialogInterface)
{
    // Set before restoreFromString, so a longer stored list is cut to maxRecentFiles.
    recentFiles.setMaxNumberOfItems (maxRecentFiles);
    settingsFile = TamberonSettingsFile::open();
    // The saver listens from this point on, so values stored further down in the constructor are
    // written three seconds later too.
    settingsSaver = std::make_unique<TamberonSettingsFile::DelayedSave> (*settingsFile);

    // Only a readable file gives stored lists and folders. An unreadable one, kept when it could
    // not be moved aside, gives nothing.
    const bool valid = settingsFile->isValidFile();
    bool loadedAbbreviations = false;

    if (valid)
    {
        const auto recent = settingsFile->getValue ("RecentFiles");
        if (recent.isNotEmpty())
            recentFiles.restoreFromString (recent);

        // The presence of the "kick" key is what shows that abbreviation lists are stored. The
        // flag is true only when loading them succeeded.
        if (settingsFile->containsKey ("kick"))
            loadedAbbreviations = TamberonDictionary::getInstance().loadAbbreviationsFromFile (*settingsFile);
    }

    // Folder settings are loaded only when at least one of the two keys exists; otherwise
    // TamberonFileIO keeps the values it has.
    const bool hasFolderKeys = valid && (settingsFile->containsKey ("exportPath")
                                         || settingsFile->containsKey ("tempFileLocation"));

    if (hasFolderKeys)
        TamberonFileIO::loadFileIOSettings (*settingsFile);

    // Without stored lists the defaults are put in force and stored, also when the file holds only
    // folder keys (otherwise every drum-type guess would come out as "other").
    if (! loadedAbbreviations)
    {
        TamberonDictionary::getInstance().resetAbbreviations();
        TamberonDictionary::getInstance().storeAbbreviationsToFile (*settingsFile);
    }

    // -1 means no group is selected; getGroup (-1) gives a null reference.
    selectedGroupIndex = -1;
    // Groups made from now on read ahead on this thread.
    readAheadThread.startThread();
}

TamberonWorkspace::~TamberonWorkspace()
{
    // A drag's header read ends first: its staging must not arrive while the groups go.
    draggedHeaders.reset();
    // Waits up to ten seconds for the read-ahead thread before any group it may be reading for is
    // deleted.
    readAheadThread.stopThread (10000);

    removeAllGroups();

    // Groups the user kept open by cancelling a prompt at this point go with the workspace; their
    // named files stay on disk as last saved.
    detachTransport();

    // destroyGroup does not take a group out of groups, so the entries read null after it and the
    // list is cleared below.
    for (int i = groups.size(); --i >= 0;)
        destroyGroup (groups[i].get());

    groups.clear();

    for (auto& group : unlistedGroups)
        destroyGroup (group.get());

    unlistedGroups.clear();

    // Only puts the list into the properties, and only when the file is valid; the save below
    // writes it to disk.
    storeRecentFiles();

    // The last save; a settings file that cannot be written stays as it was (the framework's own
    // writer is off, TamberonSettingsFile).
    settingsSaver.reset();
    // The saver is gone by now, so no timer of its own can start another save alongside this one.
    SafeFileTransfer::savePropertiesIfNeeded (*settingsFile);
}

//==============================================================================
// Helpers

void TamberonWorkspace::addListenersTo (Group& group)
{
    // Without a wave viewer, the workspace is the only listener.
    if (waveViewer != nullptr)
        group.addChangeListener (waveViewer);

    // changeListenerCallback passes each change of the group on as a change message of the
    // workspace.
    group.addChangeListener (this);
}

void TamberonWorkspace::stopPlayback()
{
    transport.stop();

    // The last block may not have applied what waits for the audio thread (a read-ahead miss ends it
    // early, and without a device there is none): it is applied now, before any other edit.
    if (auto* group = transportGroup.get())
        group->applyWaitingRequests();

    // Optional hook, called after the waiting requests have been applied.
    if (onPlaybackStopped != nullptr)
        onPlaybackStopped();
}

void TamberonWorkspace::stopPlaybackOf (const Group& group)
{
    // Edits to a group that is not on the transport leave playback running.
    if (transportGroup.get() == &group)
        stopPlayback();
}

void TamberonWorkspace::detachTransport()
{
    // Without a source the transport renders no further block: the group's waiting requests are applied
    // at once (stopPlayback), never left to change its list later.
    transport.setSource (nullptr, 0, nullptr, 0.0, 2);
    // A copy is taken before the member is cleared, so the detached group can still have its
    // waiting requests applied.
    const auto previous = transportGroup;
    transportGroup = nullptr;

    if (auto* group = previous.get())
        group->applyWaitingRequests();

    // transportGroup is null by now, so this only stops the transport and calls onPlaybackStopped.
    stopPlayback();
}

void TamberonWorkspace::attachTransport (Group& group)
{
    // A new source stops the transport: what the old one's audio thread had not applied yet is applied
    // now, and so is whatever was left for the new one while it was not played.
    const auto previous = transportGroup;
    // No read-ahead buffer or thread: the transport reads the group directly. The group's sample
    // rate lets the transport resample when the device runs at another rate.
    transport.setSource (&group, 0, nullptr, group.getSampleRate(), 2);
    // A group that is attached again always starts from its beginning.
    transport.setPosition (0.0);
    transportGroup = &group;

    // The old group's requests are applied here; stopPlayback below applies those of the new
    // group.
    if (auto* old = previous.get(); old != nullptr && old != &group)
        old->applyWaitingRequests();

    stopPlayback();
}

void TamberonWorkspace::resetZoom()
{
    // Synchronous notification, so the zoom listeners have caught up before this call returns.
    zoomSlider.setValue (0.0, juce::sendNotificationSync);
}

void TamberonWorkspace::destroyGroup (Group* group)
{
    // Null comes, for example, from a weak reference whose group has already gone.
    if (group == nullptr)
        return;

    // Detached first, so the transport stops reading the group before it is deleted.
    if (transportGroup == group)
        detachTransport();

    // A queued or running remix job would otherwise touch the group after it is gone.
    threadPool.removeJob (group, false, -1);

    // Taken out of unlistedGroups so no pointer to it remains there; entries in groups read null
    // once it is deleted.
    unlistedGroups.removeAllInstancesOf (group);
    delete group;
}

void TamberonWorkspace::discardUnlisted (juce::WeakReference<Group> group)
{
    // Only groups still waiting unlisted are destroyed. A listed group, or one owned elsewhere, is
    // left alone.
    if (group != nullptr && unlistedGroups.contains (group))
        destroyGroup (group.get());
}

void TamberonWorkspace::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

//==============================================================================
// The list and the selection

juce::WeakReference<Group> TamberonWorkspace::getGroup (int index) const
{
    // An index out of range, including -1, gives a null reference. A listed entry can also be null
    // once its group is gone.
    return juce::isPositiveAndBelow (index, groups.size()) ? groups.getReference (index) : juce::WeakReference<Group>();
}

juce::WeakReference<Group> TamberonWorkspace::getSelectedGroup() const
{
    return getGroup (selectedGroupIndex);
}

int TamberonWorkspace::getSelectedGroupIndex() const
{
    // Also -1 when the index is in range but the group there has been deleted.
    return getSelectedGroup() != nullptr ? selectedGroupIndex : -1;
}

void TamberonWorkspace::selectGroup (int index, bool keepSource)
{
    // The same group chosen again, with its source kept and something loaded: only a change
    // message goes out, with no reattaching and no reset of the knobs.
    if (index == selectedGroupIndex && keepSource && transportGroup != nullptr && transport.getTotalLength() > 0)
    {
        sendChangeMessage();
        return;
    }

    if (auto* group = getGroup (index).get())
    {
        selectedGroupIndex = index;

        // attachTransport rewinds to 0 and applies the requests that were waiting.
        if (! keepSource)
            attachTransport (*group);

        // Selecting the group's current playback track again brings the knobs and buttons in line
        // with it.
        selectGroup (group, group->getPlaybackTrack(), true);
        sendChangeMessage();
        return;
    }

    // No group at that index: the transport is detached and the selection cleared.
    detachTransport();
    selectedGroupIndex = -1;
    sendChangeMessage();
}

void TamberonWorkspace::selectGroup (juce::WeakReference<Group> groupRef, int trackIndex, bool notify)
{
    auto* group = groupRef.get();

    if (group == nullptr)
        return;

    group->changePlaybackTrack (trackIndex);

    float focus = 0.0f, fine = 0.0f;
    bool bypass = false;
    // The knobs are read after the track change, so they are those of the new playback track.
    group->getPlaybackTrackKnobs (&focus, &fine, &bypass);
    group->sendChangeMessage();

    if (group->selectedTrackIsProcessed())
    {
        // dontSendNotification keeps the widgets' own listeners from reacting to this display
        // update.
        focusSlider.setValue (focus, juce::dontSendNotification);
        fineSlider.setValue (fine, juce::dontSendNotification);
        bypassButton.setToggleState (bypass, juce::dontSendNotification);

        if (const auto track = group->getSelectedTrackState())
            abButton.setToggleState (track->getAB(), juce::dontSendNotification);
    }
    else
    {
        // An unprocessed track shows zero knobs, bypass off and a disabled A/B button.
        focusSlider.setValue (0.0, juce::dontSendNotification);
        fineSlider.setValue (0.0, juce::dontSendNotification);
        bypassButton.setToggleState (false, juce::dontSendNotification);
        abButton.setEnabled (false);
        abButton.setToggleState (false, juce::dontSendNotification);
    }

    if (notify)
        sendChangeMessage();
}

juce::WeakReference<Track> TamberonWorkspace::getSelectedTrack() const
{
    if (auto* group = getSelectedGroup().get())
        return group->getSelectedTrack();

    return {};
}

// With no selected group, or a group without tracks, the answer is 0, not -1.
int TamberonWorkspace::getSelectedTrackIndex() const
{
    if (auto* group = getSelectedGroup().get())
        if (group->getNumberOfTracks() > 0)
            return group->getPlaybackTrack();

    return 0;
}

void TamberonWorkspace::selectNextTrack()
{
    // The group supplies the next track through getFileBrowserNextTrack. A selected group with no
    // tracks gets track 0.
    if (auto* group = getSelectedGroup().get(); group != nullptr && group->getNumberOfTracks() > 0)
        selectGroup (group, group->getFileBrowserNextTrack(), true);
    else if (! groups.isEmpty())
        selectGroup (getSelectedGroup(), 0, true);

    sendChangeMessage();
}

void TamberonWorkspace::selectPreviousTrack()
{
    if (auto* group = getSelectedGroup().get(); group != nullptr && group->getNumberOfTracks() > 0)
        selectGroup (group, group->getFileBrowserPreviousTrack(), true);
    else if (! groups.isEmpty())
        selectGroup (getSelectedGroup(), 0, true);

    sendChangeMessage();
}

bool TamberonWorkspace::toggleABSetup()
{
    bool setB = false;
    auto* group = getSelectedGroup().get();

    if (group != nullptr && group->getSelectedTrack() != nullptr)
    {
        // Returns whether the group now uses the B setup; the knobs below are read for that setup.
        setB = group->toggleABSetup();

        float focus = 0.0f, fine = 0.0f;
        bool bypass = false;
        group->getPlaybackTrackKnobs (&focus, &fine, &bypass);

        // An unprocessed track shows zero knobs and bypass off, as in selectGroup.
        if (! group->selectedTrackIsProcessed())
        {
            focus = fine = 0.0f;
            bypass = false;
        }

        focusSlider.setValue (focus, juce::dontSendNotification);
        fineSlider.setValue (fine, juce::dontSendNotification);
        bypassButton.setToggleState (bypass, juce::dontSendNotification);

        // The toggled setup is remixed on the shared pool.
        group->requestRemix (threadPool);
    }

    sendChangeMessage();
    return setB;
}

//==============================================================================
// Adding groups

juce::WeakReference<Group> TamberonWorkspace::addEmptyGroup (bool accepted, bool notify)
{
    // An empty path gives a new group with no file.
    auto group = std::make_unique<Group> (juce::String(), readAheadThread, transport);

    // A group that is not concrete is deleted by the unique_ptr here, and null is returned.
    if (! group->isGroupConcrete())
        return {};

    // Ownership moves to the list; the group is deleted later through destroyGroup.
    auto* g = group.release();
    g->setAccepted (accepted);
    addListenersTo (*g);
    groups.addIfNotAlreadyThere (g);
    // keepSource is false, so the new group goes onto the transport.
    selectGroup (groups.indexOf (g), false);

    if (notify)
        sendChangeMessage();

    return g;
}

juce::WeakReference<Group> TamberonWorkspace::addGroup (const juce::String& path, bool accepted)
{
    // A file that is open already is not opened again: its group is selected.
    if (auto open = selectOpenGroup (path))
        return open;

    // readGroupFile gives null on failure, and listOpenedGroup then returns null.
    return listOpenedGroup (readGroupFile (path), path, accepted);
}

juce::WeakReference<Group> TamberonWorkspace::selectOpenGroup (const juce::String& path)
{
    // nullptr excludes no group from the search.
    const int open = indexOfGroupWithFile (path, nullptr);

    if (open < 0)
        return {};

    // Selected with keepSource false, so the transport is attached to it again.
    selectGroup (open, false);
    return getGroup (open);
}

std::unique_ptr<Group> TamberonWorkspace::readGroupFile (const juce::String& path)
{
    // Reading the file takes a while and needs no lock: the group is nobody's but the caller's yet.
    const auto shownPath = TamberonPaths::fileFromPath (path).getFullPathName();
    auto group = std::make_unique<Group> (path, readAheadThread, transport);

    if (! group->isGroupConcrete() || group->isNameRandom())
    {
        // A path that names no file gives a new scratch group instead.
        const auto reason = group->isNameRandom() ? juce::String ("it is missing") : group->getOpenFailureReason();
        // Notes are queued; showPendingReports shows them later.
        addPendingNote ("The group file " + shownPath + " could not be opened: " + reason + ".");
        return {};
    }

    // Mixed rates only add a note; the group is still returned and can be listed.
    if (group->hasMixedSampleRates())
        addPendingNote ("The group file " + shownPath + " holds tracks at different sample rates ("
                        + group->describeSampleRates() + "). They play at "
                        + TamberonAudioFormats::sampleRateText (group->getSampleRate())
                        + ", and the group cannot be analysed until the tracks at the other rates are removed.");

    return group;
}

juce::WeakReference<Group> TamberonWorkspace::listOpenedGroup (std::unique_ptr<Group> group, const juce::String& path,
                                                               bool accepted)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (group == nullptr)
        return {};

    // The file may have been opened by another way while it was read: that group is selected.
    if (auto open = selectOpenGroup (path))
        return open;

    auto* g = group.release();
    g->setAccepted (accepted);
    addListenersTo (*g);
    groups.addIfNotAlreadyThere (g);

    // Scratch groups never enter the recent-files list.
    if (! g->isNameRandom())
        addRecentFile (TamberonPaths::fileFromPath (path));

    selectGroup (groups.indexOf (g), false);
    sendChangeMessage();
    return g;
}

juce::String TamberonWorkspace::reopenUnsavedGroups (juce::Array<juce::File> files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Oldest first, so the groups are listed in the order their files were last written.
        return a.getLastModificationTime() < b.getLastModificationTime();
    });

    juce::StringArray names;
    // Counts only groups with a blank description, giving "Recovered group 1", "Recovered group
    // 2", and so on.
    int unnamed = 0;

    for (auto& file : files)
    {
        auto group = readGroupFile (file.getFullPathName());

        if (group == nullptr)
            continue;

        // Still the scratch file it was: the group is unsaved, has no file of the user's, and its file
        // goes when it is closed without saving.
        group->setNameIsRandom (true);
        group->setHasTBGOrigin (false);
        group->setGroupHasChanged (true);

        if (group->getDescription().trim().isEmpty())
            group->setDescription ("Recovered group " + juce::String (++unnamed));

        Group::numberAfter (group->getDescription());

        const auto tracks = group->getNumberOfViewableTracks();
        // For example "Drums (1 track)" or "Drums (3 tracks)".
        const auto name = group->getDescription() + " (" + juce::String (tracks) + (tracks == 1 ? " track)" : " tracks)");

        // A name is added only when listOpenedGroup returned a group.
        if (listOpenedGroup (std::move (group), file.getFullPathName(), true) != nullptr)
            names.add (name);
    }

    if (names.isEmpty())
        return {};

    // With one group, for example: "The program ended before this group was saved; it is open
    // again, unsaved: Drums (3 tracks)."
    const auto line = "The program ended before " + juce::String (names.size() == 1 ? "this group was" : "these groups were")
                      + " saved; " + (names.size() == 1 ? "it is" : "they are") + " open again, unsaved: "
                      + names.joinIntoString (", ") + ".";
    addPendingNote (line);
    return line;
}

void TamberonWorkspace::keepScratchFilesCurrent()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! stagedTracks.isEmpty())
        return;

    // Only scratch groups that report needsFlush get their tail written.
    for (int i = 0; i < groups.size(); ++i)
        if (auto* group = groups[i].get(); group != nullptr && group->isNameRandom() && group->needsFlush())
            writeScratchTail (*group);
}

juce::WeakReference<Group> TamberonWorkspace::addGroup (juce::WeakReference<Group> groupRef, int index)
{
    auto* group = groupRef.get();

    if (group == nullptr)
        return {};

    // A group that is already listed is only selected again.
    if (groups.contains (group))
    {
        selectGroup (groups.indexOf (group), false);
        return groupRef;
    }

    // Only groups the workspace made itself can enter the list: anything else has another owner.
    if (! unlistedGroups.contains (group))
        return {};

    // A group that is not concrete, or whose file is open in a listed group, is deleted.
    if (! group->isGroupConcrete() || groupIsOpen (group->getFilename()))
    {
        discardUnlisted (group);
        return {};
    }

    group->setAccepted (true);
    // Out of unlistedGroups, so discardUnlisted no longer treats it as unlisted.
    unlistedGroups.removeAllInstancesOf (group);

    group->removeChangeListener (this);
    if (waveViewer != nullptr)
        group->removeChangeListener (waveViewer);
    addListenersTo (*group);

    // An index out of range, including -1, appends. With five groups, index 2 makes the group the
    // third one.
    if (index < 0 || index >= groups.size())
        groups.add (group);
    else
        groups.insert (index, group);

    if (! group->isNameRandom())
        addRecentFile (group->getBackingFile());

    selectGroup (groups.indexOf (group), false);
    sendChangeMessage();
    return groupRef;
}

void TamberonWorkspace::reorderGroups (const juce::Array<int>& order)
{
    // order[new] holds the old index; it must be a permutation of all indices.
    if (order.size() != groups.size())
        return;

    juce::Array<juce::WeakReference<Group>> reordered;

    // Indices out of range and repeated indices are skipped, so a list that is not a permutation
    // comes out short and is rejected below.
    for (auto oldIndex : order)
        if (juce::isPositiveAndBelow (oldIndex, groups.size()) && ! reordered.contains (groups.getReference (oldIndex)))
            reordered.add (groups.getReference (oldIndex));

    if (reordered.size() != groups.size())
        return;

    // With groups A, B, C, order 2, 0, 1 gives C, A, B; a selection at 0 (A) moves to
    // order.indexOf (0), which is 1.
    if (juce::isPositiveAndBelow (selectedGroupIndex, groups.size()))
        selectedGroupIndex = order.indexOf (selectedGroupIndex);

    groups = reordered;
}

bool TamberonWorkspace::groupIsOpen (const juce::String& path) const
{
    return indexOfGroupWithFile (path, nullptr) >= 0;
}

bool TamberonWorkspace::isFileOfAnotherGroup (const juce::String& path, const Group* except) const
{
    return indexOfGroupWithFile (path, except) >= 0;
}

int TamberonWorkspace::indexOfGroupWithFile (const juce::String& path, const Group* except) const
{
    // A path that gives a default File, such as an empty one, matches no group.
    if (TamberonPaths::fileFromPath (path) == juce::File())
        return -1;

    for (int i = 0; i < groups.size(); ++i)
    {
        auto* group = groups.getReference (i).get();

        if (group == nullptr || group == except)
            continue;

        // Both the group's own file and the group file it came from count as its file.
        if (WorkspacePaths::sameFile (group->getFilename(), path)
             || WorkspacePaths::sameFile (group->getTBGOriginFilename(), path))
            return i;
    }

    return -1;
}

//==============================================================================
// Folders

juce::String TamberonWorkspace::getSelectedGroupFolder() const
{
    const auto documents = WorkspacePaths::documentsFolder();

    if (auto* group = getSelectedGroup().get())
    {
        if (const auto track = group->getTrackState (0))
        {
            // The text after the last backslash, or the whole name when there is none:
            // "/home/u/kick.wav" stays whole and gives "/home/u", while "x\\kick.wav" gives
            // "kick.wav", which is relative, so Documents is used.
            const auto source = track->filename.fromLastOccurrenceOf ("\\", false, false);

            // Only an absolute path names a folder; anything else stays inside Documents.
            if (juce::File::isAbsolutePath (source) && ! source.contains ("\\"))
                return TamberonPaths::fileFromPath (source).getParentDirectory().getFullPathName().unquoted();
        }
    }

    return documents.getFullPathName().unquoted();
}

juce::String TamberonWorkspace::getGroupFolder (int groupIndex) const
{
    // Only the group's first track decides the folder.
    if (auto* group = getGroup (groupIndex).get())
        if (const auto track = group->getTrackState (0))
            if (juce::File::isAbsolutePath (track->filename))
                return TamberonPaths::fileFromPath (track->filename).getParentDirectory().getFullPathName().unquoted();

    return WorkspacePaths::documentsFolder().getFullPathName().unquoted();
}

//==============================================================================
// The open-group worker

void TamberonWorkspace::openGroupFiles (const juce::Array<juce::File>& files)
{
    for (auto& file : files)
    {
        const auto path = file.getFullPathName().unquoted();

        // The worker only reads the file; the group is listed here, on the message thread, where
        // attaching it to the transport and saving the recent files may take their time.
        if (selectOpenGroup (path) == nullptr)
        {
            // runWorker's answer is not checked: listOpenedGroup takes whatever group the worker
            // holds, and a null one lists nothing.
            OpenGroupThread worker (path, *this);
            dialogs.runWorker (worker);
            listOpenedGroup (worker.takeOpenedGroup(), path, true);
        }

        // Updated for each file, also one that was already open.
        setLastViewedFolder (file.getParentDirectory().getFullPathName().unquoted());
    }

    // Notes from all the files are shown together, once, at the end.
    showPendingReports();
}

//==============================================================================
// Settings file and remembered state

juce::String TamberonWorkspace::getFolderSetting (const char* key) const
{
    // With an unreadable settings file, every folder setting falls back to Documents.
    const auto value = settingsFile->isValidFile() ? settingsFile->getValue (key) : juce::String();

    // A remembered folder that is gone falls back to Documents.
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value) && TamberonPaths::isFolder (juce::File (value)))
        return value;

    return WorkspacePaths::documentsFolder().getFullPathName().unquoted();
}

juce::String TamberonWorkspace::getLastViewedFolder() const         { return getFolderSetting ("LastViewedFolder"); }
juce::String TamberonWorkspace::getLastExportFolder() const         { return getFolderSetting ("LastExportFolder"); }

juce::File TamberonWorkspace::getSaveChooserStart (const Group& group) const
{
    // A group that has a group file of its own (or stands for one, after an analysis) offers that
    // file's name; its description, which may be any group's "Group-1", only before it has one.
    const auto ownFile = getOwnFile (group);

    // A group whose own file is Kit.tbg, with /home/u/Music as the last viewed folder, starts the
    // chooser at /home/u/Music/Kit.tbg.
    if (ownFile.isNotEmpty())
        return juce::File (getLastViewedFolder()).getChildFile (TamberonPaths::fileFromPath (ownFile).getFileName());

    // A description of "Kit A" gives "Kit A.tbg"; a blank one gives "Group.tbg".
    auto name = juce::File::createLegalFileName (group.getDescription().trim());

    if (name.isEmpty())
        name = "Group";

    if (! name.endsWithIgnoreCase (".tbg"))
        name << ".tbg";

    return juce::File (getLastViewedFolder()).getChildFile (name);
}
juce::String TamberonWorkspace::getLastViewedImportFolder() const   { return getFolderSetting ("LastViewedImportFolder"); }

void TamberonWorkspace::setLastViewedFolder (const juce::String& folder)        { settingsFile->setValue ("LastViewedFolder", folder); }
void TamberonWorkspace::setLastExportFolder (const juce::String& folder)        { settingsFile->setValue ("LastExportFolder", folder); }
void TamberonWorkspace::setLastViewedImportFolder (const juce::String& folder)  { settingsFile->setValue ("LastViewedImportFolder", folder); }

namespace
{
    // Only these two kinds have a key; every other kind gets nullptr, cannot be suppressed and is
    // always shown.
    const char* suppressionKey (TamberonMessageBox::MessageType kind)
    {
        switch (kind)
        {
            case TamberonMessageBox::shortTracks:   return "ShowShortTracksWarning";
            case TamberonMessageBox::longTracks:    return "ShowLongTracksWarning";
            default:                                return nullptr;
        }
    }
}

bool TamberonWorkspace::shouldShowWarningMessage (TamberonMessageBox::MessageType kind) const
{
    if (auto* key = suppressionKey (kind))
        return settingsFile->getValue (key).isEmpty();

    return true;
}

void TamberonWorkspace::suppressWarningMessage (TamberonMessageBox::MessageType kind)
{
    if (auto* key = suppressionKey (kind))
        settingsFile->setValue (key, "FALSE");
}

void TamberonWorkspace::suppressWarningMessage (const juce::Array<TamberonMessageBox::MessageType>& kinds)
{
    for (auto kind : kinds)
        suppressWarningMessage (kind);
}

juce::Array<TamberonMessageBox::MessageType> TamberonWorkspace::getSuppressedWarningTypes() const
{
    juce::Array<TamberonMessageBox::MessageType> kinds;

    // Each kind from 0 to numMessageTypes - 1 is tested.
    for (int k = 0; k < TamberonMessageBox::numMessageTypes; ++k)
        if (! shouldShowWarningMessage ((TamberonMessageBox::MessageType) k))
            kinds.add ((TamberonMessageBox::MessageType) k);

    return kinds;
}

bool TamberonWorkspace::opensForFirstTime()
{
    // The first call on a file without the key stores "TRUE" and answers true; later calls answer
    // false.
    if (settingsFile->getValue ("FirstTime").equalsIgnoreCase ("TRUE"))
        return false;

    settingsFile->setValue ("FirstTime", "TRUE");
    return true;
}

void TamberonWorkspace::storeRecentFiles()
{
    // An unreadable settings file leaves the list unstored.
    if (settingsFile->isValidFile())
        settingsFile->setValue ("RecentFiles", recentFiles.toString());
}

void TamberonWorkspace::addRecentFile (const juce::File& file)
{
    recentFiles.addFile (file);

    // Stored at once, so that a crash does not lose the list.
    storeRecentFiles();
    SafeFileTransfer::savePropertiesIfNeeded (*settingsFile);
    // Commands whose state depends on the recent-files list are checked again.
    commandManager.commandStatusChanged();
}

int TamberonWorkspace::createPopupMenuItemsForRecentFiles (juce::PopupMenu& menu, int baseItemId, bool showFullPaths,
                                                           bool dontAddNonExistentFiles, const juce::File** filesToAvoid)
{
    // With files to avoid, the framework's own method is used, and open groups are not filtered
    // out.
    if (filesToAvoid != nullptr)
        return recentFiles.createPopupMenuItems (menu, baseItemId, showFullPaths, dontAddNonExistentFiles, filesToAvoid);

    // Open groups' files are left out, also when the list names them through a link.
    int added = 0;
    for (int i = 0; i < recentFiles.getNumFiles(); ++i)
    {
        const auto file = recentFiles.getFile (i);

        if (groupIsOpen (file.getFullPathName()))
            continue;

        if (dontAddNonExistentFiles && ! TamberonPaths::isFile (file))
            continue;

        // Item ids keep gaps: with base 100, list index 2 becomes item 102 even when index 1 was
        // left out. openRecentFile subtracts recentFilesBaseItemId to get the index back.
        menu.addItem (baseItemId + i, showFullPaths ? file.getFullPathName() : file.getFileName());
        ++added;
    }

    return added;
}

void TamberonWorkspace::openRecentFile (int menuItemId, juce::ChangeListener*)
{
    // An id outside the list gives a default File, so nothing is opened and no note is added.
    const auto file = recentFiles.getFile (menuItemId - recentFilesBaseItemId);

    // Only an existing regular file is opened; otherwise the note says whether the file is missing
    // or is not a regular file.
    if (file != juce::File() && TamberonPaths::isFile (file) && TamberonAudioFormats::isRegularFile (file))
        addGroup (file.getFullPathName(), true);
    else if (file != juce::File())
        addPendingNote ("The group file " + file.getFullPathName() + " could not be opened: "
                        + (TamberonPaths::exists (file) ? "it is not a regular file." : "it is missing."));

    showPendingReports();
    commandManager.commandStatusChanged();
}
