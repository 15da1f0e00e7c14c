#pragma once

#include "System/TamberonProcessStarter.h"
#include "Workspace/TamberonWorkspace.h"

#include <functional>
#include <memory>

/** The handlers of the commands that ask for files or folders, open the documents and show the About
    box: open group files, import files, folders and tracks of a group file, the quick-start guide and
    the manual, the help page's sections, and About.

    Documents and pages are opened with "xdg-open" and one argument through the program's one process
    starter (TamberonProcessStarter: an argument list that no shell sees, no descriptor inherited, a
    missing xdg-open noticed at once and a failing one whenever it ends, without the window waiting).
    The starter is injectable, so tests see the argument list without launching anything. Everything
    reaches the user through the workspace's dialogs. */
class TamberonCommandHandlers
{
public:
    using Starter = TamberonProcessStarter::Starter;

    /** Shows the track picker for a temporary group; returns 1 when the user confirmed, and fills
        selection with one flag per track of the group. */
    using TrackPicker = std::function<int (juce::WeakReference<Group> source, juce::Array<bool>& selection)>;

    /** Takes over the temporary group after the picker was confirmed and imports the ticked tracks
        into target. */
    using ImportConfirmed = std::function<void (std::unique_ptr<Group> source, juce::WeakReference<Group> target,
                                                const juce::Array<bool>& selection)>;

    /** Playback stops (through the workspace) before files are imported. */
    explicit TamberonCommandHandlers (TamberonWorkspace& workspace, Starter starter = TamberonProcessStarter::start);

    void setStarter (Starter starterToUse)                    { starter = std::move (starterToUse); }
    void setTrackPicker (TrackPicker picker)                  { trackPicker = std::move (picker); }
    void setImportConfirmed (ImportConfirmed confirmed)       { importConfirmed = std::move (confirmed); }

    //==============================================================================
    /** "Open": opens the chosen group files one after another and remembers the last one's folder. */
    void openGroups();
    /** "Import Track(s)": chosen audio files join the selected group (or a new one). */
    void importFiles();
    /** "Import Folder(s)": as importFiles, with folders allowed. */
    void importFolders();
    /** "Import From Group File": tracks picked from a group file are copied into the selected group. */
    void importFromGroupFile();

    /** Opens a resource document ("./Resources/tamberonManual.pdf") with the desktop's default
        application; a "Warning" naming the file and the reason when it is missing or nothing could be
        started (false), or later, when the program that was started fails. */
    bool openResourceDocument (const juce::String& resourcePath);
    /** Opens a section ("product", "updates", "contact") of the help page in the browser; the alert
        "No suitable browser found." with the page's address, the reason and what to do when none
        could be started (false), or later, when the program that was started fails. */
    bool openHelpPage (const juce::String& section);
    /** The help menu of the main window's help button: 1 the manual, 2 product, 3 updates, 4 and 5 the
        help page's contact and product sections; anything else does nothing. */
    void helpMenuItemChosen (int item);

    /** "About tamberon" with the version and revision. */
    void showAbout();

    //==============================================================================
    /** The About box's text. */
    static juce::String getAboutMessage();
    /** The build's seven-character git revision ("0000000" when it was built outside git). */
    static juce::String getRevision();
    /** The address of a section of the help page in the resources. */
    static juce::String getHelpPageAddress (const juce::String& section);
    /** The warning when no browser could show the help page at the address, for the reason given. */
    static juce::String getNoBrowserMessage (const juce::String& address, const juce::String& reason);

    static constexpr const char* version = "2.1.0";

private:
    void importPaths (const juce::Array<juce::File>& chosen, bool folders);
    static int runTrackPickerDialog (juce::WeakReference<Group> source, juce::Array<bool>& selection);

    TamberonWorkspace& workspace;
    Starter starter;
    TrackPicker trackPicker;
    ImportConfirmed importConfirmed;
};
