#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The identifiers of the application's commands. The menu entries of the Import and Export menus
    (the "...Menu" identifiers) only post a message that later invokes their partner, which does the
    work and carries the key. */
namespace TamberonCommandIDs
{
    enum : juce::CommandID
    {
        newGroup = 16,
        openGroups = 17,
        saveGroup = 18,
        saveGroupAs = 19,
        saveAllGroups = 20,
        settings = 22,
        quit = 23,
        importTracksMenu = 33,
        importFoldersMenu = 34,
        importFromTBGMenu = 35,
        importTracks = 36,
        importFolders = 37,
        importFromTBG = 38,
        analyzeGroup = 49,
        analyzeAllGroups = 50,
        exportTrackMenu = 65,
        exportGroupMenu = 66,
        exportAllGroupsMenu = 67,
        exportTrack = 68,
        exportGroup = 69,
        exportAllGroups = 70,
        quickStartGuide = 81,
        documentation = 82,
        onlineHelp = 83,
        about = 84,
        playStop = 97,
        warnings = 98,
        filesDropped = 99,
        closeSelectedGroup = 100,
        toggleFullscreen = 101,
        toggleABSetup = 102
    };

    /** First item id of the "Recent Files" submenu: entry i of the recent-files list is 113 + i. */
    constexpr int firstRecentFileItem = 113;
}

/** The vocabulary of the command layer: every registered command with its name, description and
    default keys, in registration order, and the extra keys that the main component adds. Ctrl stands
    for the command modifier. */
struct TamberonCommandTable
{
    struct Entry
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        std::vector<juce::KeyPress> defaultKeys;
    };

    /** The 31 registered commands in the order getAllCommands lists them. */
    static const std::vector<Entry>& getEntries();

    /** The entry of a command; nullptr for an identifier that is not registered. */
    static const Entry* find (juce::CommandID id);

    /** The registered identifiers in order. */
    static juce::Array<juce::CommandID> getAllCommands();

    /** Fills info from the table (category "General", no flags); false, and nothing set, for an
        identifier that is not registered. */
    static bool fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info);

    /** Keys added beside the defaults: Space plays or stops, Ctrl+W closes the selected group,
        Escape is bound to the full-screen toggle (which does nothing). */
    static void addExtraKeys (juce::KeyPressMappingSet& keys);

    /** The names of the menu bar's menus. */
    static juce::StringArray getMenuBarNames();
};
