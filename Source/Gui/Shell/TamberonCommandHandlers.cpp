/*
 * Carries out the file and help commands on behalf of a TamberonWorkspace. Choosers come from the
 * workspace's dialogs, and imports go through the workspace after playback stops. The folder of
 * the first chosen item is remembered for the next chooser. Importing from a group file loads a
 * temporary group, lets the track picker (by default a modal dialog) choose tracks, then hands the
 * group to importConfirmed, which by default gives it to the workspace together with the ticked
 * flags. Documents and help pages are opened through the injected starter, whose failure callback
 * may run after the call has returned, so the callbacks hold only a weak reference to the dialogs.
 */
#include "Shell/TamberonCommandHandlers.h"

#include "Lists/TamberonFileReveal.h"
#include "Settings/FileBrowserTrackImportComponent.h"
#include "Util/TamberonPaths.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonFieldFocus.h"
#include "Workers/OpenGroupThread.h"

#include <iostream>

#ifndef TAMBERON_GIT_REVISION
 // Used when the build defines no revision; getRevision also returns this string for any defined
 // value that is not seven lowercase hex digits.
 #define TAMBERON_GIT_REVISION "0000000"
#endif

//==============================================================================
TamberonCommandHandlers::TamberonCommandHandlers (TamberonWorkspace& ws, Starter starterToUse)
    : workspace (ws), starter (std::move (starterToUse)),
      trackPicker (runTrackPickerDialog)
{
    // The default import passes the temporary group's raw pointer on; source is owned by this
    // lambda's parameter, so the temporary group is destroyed when the lambda returns.
    importConfirmed = [this] (std::unique_ptr<Group> source, juce::WeakReference<Group> target, const juce::Array<bool>& selection)
    {
        workspace.addTracksFromGroup (source.get(), target, selection);
    };
}

//==============================================================================
void TamberonCommandHandlers::openGroups()
{
    const auto files = workspace.getDialogs().chooseFilesToOpen ("Choose a file to open...", juce::File (workspace.getLastViewedFolder()),
                                                                 "*.tbg", true, false);
    // Whatever the chooser returned, including nothing when it was cancelled, goes straight to the
    // workspace.
    workspace.openGroupFiles (files);
}

void TamberonCommandHandlers::importFiles()
{
    // Differs from importFolders only in the filter, the chooser's last flag and the folders flag
    // passed on.
    importPaths (workspace.getDialogs().chooseFilesToOpen ("Select files to import...",
                                                           juce::File (workspace.getLastViewedImportFolder()),
                                                           "*.wav;*.aiff;*.caf;*.aif", true, false),
                 false);
}

void TamberonCommandHandlers::importFolders()
{
    importPaths (workspace.getDialogs().chooseFilesToOpen ("Select folders to import...",
                                                           juce::File (workspace.getLastViewedImportFolder()),
                                                           "*.wav;*.aiff", true, true),
                 true);
}

// A cancelled chooser gives an empty array, which changes nothing, not even the remembered folder.
void TamberonCommandHandlers::importPaths (const juce::Array<juce::File>& chosen, bool folders)
{
    if (chosen.isEmpty())
        return;

    juce::StringArray paths;

    for (auto& file : chosen)
        paths.add (file.getFullPathName());

    // Playback stops before the workspace's file list changes; the paths are registered first and
    // then taken in by dropFilesToWorkspace.
    workspace.stopPlayback();
    workspace.addFilesToWorkspace (paths);
    workspace.dropFilesToWorkspace();

    const auto& first = chosen.getReference (0);
    // Only the first chosen item decides the remembered folder. In folder mode, when that item is
    // a folder, it is remembered itself; otherwise its parent is. For example, /a/b.wav gives /a,
    // and folder /a/c in folder mode gives /a/c.
    const auto folder = folders && TamberonPaths::isFolder (first) ? first : first.getParentDirectory();

    // Remembered only when it exists as a folder; unquoted strips surrounding quote marks from the
    // path.
    if (TamberonPaths::isFolder (folder))
        workspace.setLastViewedImportFolder (folder.getFullPathName().unquoted());
}

void TamberonCommandHandlers::importFromGroupFile()
{
    const auto chosen = workspace.getDialogs().chooseFilesToOpen ("Select files to import...",
                                                                  juce::File (workspace.getLastViewedImportFolder()),
                                                                  "*.tbg", false, false);
    if (chosen.isEmpty())
        return;

    const auto file = chosen.getReference (0);
    workspace.stopPlayback();

    // Set when there was no selected group and an empty one was added to receive the tracks, so
    // every path that imports nothing can remove it again.
    bool createdTarget = false;

    if (workspace.getSelectedGroup() == nullptr)
    {
        workspace.addEmptyGroup (true, true);
        createdTarget = true;
    }

    auto source = workspace.getGroupFromTBG (file);
    // Read after the possible addEmptyGroup, so it is the new group in that case; being weak, it
    // reads null once that group is deleted.
    juce::WeakReference<Group> target = workspace.getSelectedGroup();

    // A file that loads but is not a concrete group counts as a failure. The note gives the
    // group's own reason, or else tells a missing file from one that is not a group file.
    if (source == nullptr || ! source->isGroupConcrete())
    {
        const auto reason = source != nullptr ? source->getOpenFailureReason()
                                              : juce::String (TamberonPaths::isFile (file) ? "it is not a group file" : "it is missing");
        workspace.addPendingNote ("The group file " + file.getFullPathName() + " could not be opened: " + reason + ".");
        workspace.showPendingReports();
        source.reset();
    }

    if (source == nullptr || target == nullptr)
    {
        // Undoes the empty group created above by removing the group at index 0.
        if (createdTarget && workspace.getNumberOfGroups() > 0)
            workspace.removeGroup (0);

        return;
    }

    juce::Array<bool> selection;
    // Without a picker the result is 0, which counts as cancelled.
    const int result = trackPicker != nullptr ? trackPicker (source.get(), selection) : 0;

    // Only a result of 1 imports, moving the temporary group into importConfirmed; on any other
    // result it is destroyed with source when this method returns.
    if (result == 1)
    {
        if (importConfirmed != nullptr)
            importConfirmed (std::move (source), target, selection);
    }
    else if (createdTarget && workspace.getNumberOfGroups() > 0)
    {
        workspace.removeGroup (0);
    }

    // The group file's folder is remembered even when the picker was cancelled or the file could
    // not be used.
    if (TamberonPaths::isFolder (file.getParentDirectory()))
        workspace.setLastViewedImportFolder (file.getParentDirectory().getFullPathName().unquoted());
}

// Returns 0 without showing anything when no dialog could be made or its content is not a track
// picker; otherwise it returns the modal loop's result.
int TamberonCommandHandlers::runTrackPickerDialog (juce::WeakReference<Group> source, juce::Array<bool>& selection)
{
    auto dialog = FileBrowserTrackImportComponent::createDialog (source);

    if (dialog == nullptr)
        return 0;

    // Whatever is modal now (a menu, a pop-up) gives way to the picker.
    for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
            modal->exitModalState (0);

    TamberonDesktopWindows::belongToWindowBelow (*dialog);
    auto* picker = dynamic_cast<FileBrowserTrackImportComponent*> (dialog->getContentComponent());

    if (picker == nullptr)
        return 0;

   #if JUCE_MODAL_LOOPS_PERMITTED
    // With modal loops the call blocks here until the dialog closes. Without them the result is 0,
    // which importFromGroupFile treats as cancelled.
    dialog->enterModalState (true);
    const TamberonFieldFocus focus (picker->getTable());   // the list takes the keys once the window has them
    const int result = dialog->runModalLoop();
   #else
    const int result = 0;
   #endif

    // The selection is copied even after a cancel; importFromGroupFile uses it only when the
    // result is 1.
    selection = picker->getSelection();

    return result;
}

//==============================================================================
bool TamberonCommandHandlers::openResourceDocument (const juce::String& resourcePath)
{
    // The file is checked before the starter runs, so a missing document never launches anything.
    const auto file = GetResourceFile (resourcePath);

    // Told now when nothing could be started, or later (however late) when the program fails.
    auto couldNotOpen = [dialogs = juce::WeakReference<TamberonDialogs> (&workspace.getDialogs()), file] (const juce::String& reason)
    {
        // Always logged; the weak reference turns the alert into a no-op when the dialogs are
        // destroyed before a late failure arrives.
        std::cerr << "Could not open " << file.getFullPathName() << ": " << reason << std::endl;

        if (dialogs != nullptr)
            dialogs->showMessage ("Warning", "The document " + file.getFullPathName() + " could not be opened ("
                                                 + reason + "). Please open it yourself.");
    };

    // Three outcomes: a missing file, the starter's own result, or no starter. Every failure
    // message becomes the reason passed to couldNotOpen.
    const auto result = ! TamberonPaths::isFile (file) ? juce::Result::fail ("it is missing")
                      : starter != nullptr ? starter (TamberonProcessStarter::openCommand (file.getFullPathName()), couldNotOpen)
                                           : juce::Result::fail ("no program starter");

    if (result.wasOk())
        return true;

    // An immediate failure is reported here; a later one reaches couldNotOpen through the starter.
    couldNotOpen (result.getErrorMessage());
    return false;
}

bool TamberonCommandHandlers::openHelpPage (const juce::String& section)
{
    const auto address = getHelpPageAddress (section);

    // Says what could not be opened, why, and where the user finds it without the program.
    auto noBrowser = [dialogs = juce::WeakReference<TamberonDialogs> (&workspace.getDialogs()), address] (const juce::String& reason)
    {
        std::cerr << "Could not open the help page " << address << ": " << reason << std::endl;

        if (dialogs != nullptr)
            dialogs->showMessage ("Warning", getNoBrowserMessage (address, reason));
    };

    // Unlike openResourceDocument, nothing is checked before starting, since the address is handed
    // to the opener as it is.
    const auto result = starter != nullptr ? starter (TamberonProcessStarter::openCommand (address), noBrowser)
                                           : juce::Result::fail ("no program starter");

    if (result.wasOk())
        return true;

    noBrowser (result.getErrorMessage());
    return false;
}

void TamberonCommandHandlers::helpMenuItemChosen (int item)
{
    // Items 2 and 5 both open the product section; any other number is ignored.
    switch (item)
    {
        case 1: openResourceDocument ("./Resources/tamberonManual.pdf"); break;
        case 2: openHelpPage ("product"); break;
        case 3: openHelpPage ("updates"); break;
        case 4: openHelpPage ("contact"); break;
        case 5: openHelpPage ("product"); break;
        default: break;
    }
}

juce::String TamberonCommandHandlers::getNoBrowserMessage (const juce::String& address, const juce::String& reason)
{
    return "No suitable browser found. The help page " + address + " could not be opened (" + reason
           + "). Please open it in a web browser yourself, or install one and make it the desktop's default "
             "(xdg-settings set default-web-browser).";
}

juce::String TamberonCommandHandlers::getHelpPageAddress (const juce::String& section)
{
    // The resource file as a URL with the section as fragment; for example, "updates" gives an
    // address ending in tamberonHelp.html#updates.
    return juce::URL (GetResourceFile ("./Resources/tamberonHelp.html")).toString (false) + "#" + section;
}

//==============================================================================
juce::String TamberonCommandHandlers::getRevision()
{
    const juce::String revision (TAMBERON_GIT_REVISION);
    // Accepts exactly seven characters, all lowercase hex digits. For example, "1a2b3c4" passes,
    // while "1A2B3C4" or an eight-character value falls back to zeros.
    return revision.length() == 7 && revision.containsOnly ("0123456789abcdef") ? revision : juce::String ("0000000");
}

juce::String TamberonCommandHandlers::getAboutMessage()
{
    // version is the class's compile-time constant, so the text changes only with a rebuild.
    return juce::String ("\n Version: ") + version + " (rev. " + getRevision() + ")\n \n"
           "Tamberon reduces microphone bleed in multitrack drum recordings.\n"
           "Built with JUCE, FFTW, OpenBLAS and libsndfile.";
}

void TamberonCommandHandlers::showAbout()
{
    workspace.getDialogs().showMessage ("About tamberon", getAboutMessage());
}
