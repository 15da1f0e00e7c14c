/*
 * Holds the command layer's single static table of entries and answers every lookup from it.
 * Identifiers, names, descriptions and default keys all come from the same entries, so
 * getAllCommands, find and fillCommandInfo agree with one another. The table is built on the first
 * call to getEntries and lives for the rest of the program. addExtraKeys binds keys that are not
 * in the table, and getMenuBarNames gives the top-level menu names.
 */
#include "Shell/TamberonCommandTable.h"

namespace
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    // Uses the command modifier, which JUCE maps to Cmd on macOS and Ctrl elsewhere; the lowercase
    // letter is the key code, and 0 means no text character.
    KeyPress ctrl (char letter)        { return KeyPress (letter, ModifierKeys::commandModifier, 0); }
    KeyPress ctrlShift (char letter)   { return KeyPress (letter, ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0); }
}

const std::vector<TamberonCommandTable::Entry>& TamberonCommandTable::getEntries()
{
    using namespace TamberonCommandIDs;

    // A function-local static, initialised once on first use, so the returned reference and any
    // Entry pointer from find stay valid for the program's life. The order here is the
    // registration order. The Menu entries share their partners' names and, except for Export All
    // Groups, leave the keys to those partners.
    static const std::vector<Entry> entries {
        { newGroup,            "New Group",                "Opens an empty track",       { ctrl ('n') } },
        { openGroups,          "Open Group(s)",            "Opens a tbg file",           { ctrl ('o') } },
        { saveGroup,           "Save Group",               "Save Track",                 { ctrl ('s') } },
        { saveGroupAs,         "Save Group as...",         "Save Group as...",           { ctrlShift ('s') } },
        { saveAllGroups,       "Save All Groups",          "Save All Groups",            {} },
        { settings,            "Settings",                 "Settings",                   {} },
        { importTracksMenu,    "Import Track(s)",          "Import Track(s)",            {} },
        { importFoldersMenu,   "Import Folder(s)",         "Import Folder(s)",           {} },
        { importFromTBGMenu,   "Import Track(s) from TBG", "Import Track(s) from TBG",   {} },
        { importTracks,        "Import Track(s)",          "Import Track(s)",            { ctrl ('i') } },
        { importFolders,       "Import Folder(s)",         "Import Folder(s)",           { ctrl ('f') } },
        { importFromTBG,       "Import Track(s) from TBG", "Import Track(s) from TBG",   { ctrl ('d') } },
        { analyzeGroup,        "Analyze Group",            "Analyze Group",              { ctrl ('p') } },
        { analyzeAllGroups,    "Analyze Group(s)",         "Analyze Group(s)",           { ctrlShift ('p') } },
        { exportTrackMenu,     "Export Track",             "Export Track",               {} },
        { exportGroupMenu,     "Export Group",             "Export Group",               {} },
        { exportAllGroupsMenu, "Export All Groups",        "Export All Groups",          { ctrlShift ('x') } },
        { exportTrack,         "Export Track",             "Export Track",               { ctrl ('e') } },
        { exportGroup,         "Export Group",             "Export Group",               { ctrl ('x') } },
        { exportAllGroups,     "Export All Groups",        "Export All Groups",          { ctrlShift ('x') } },
        { quickStartGuide,     "QuickStartGuide",          "QuickStartGuide",            {} },
        { documentation,       "Documentation",            "Documentation",              {} },
        { onlineHelp,          "Online Help",              "Online Help",                {} },
        { about,               "About Tamberon",           "About Tamberon",             {} },
        { quit,                "Quit",                     "Quit",                       { ctrl ('q') } },
        { playStop,            "PlayStop",                 "PlayStop",                   {} },
        { warnings,            "Warnings",                 "Warnings",                   {} },
        { filesDropped,        "Files dropped",            "Files dropped",              {} },
        { closeSelectedGroup,  "Close selected Group",     "Close selected Group",       {} },
        { toggleFullscreen,    "Toggle Fullscreen",        "Toggle Fullscreen",          {} },
        { toggleABSetup,       "Toggle AB setup",          "Toggle AB setup",            {} },
    };

    return entries;
}

// A linear search over the table: the first entry with the id wins, and nullptr comes back when
// none matches.
const TamberonCommandTable::Entry* TamberonCommandTable::find (juce::CommandID id)
{
    for (auto& entry : getEntries())
        if (entry.id == id)
            return &entry;

    return nullptr;
}

juce::Array<juce::CommandID> TamberonCommandTable::getAllCommands()
{
    juce::Array<juce::CommandID> ids;

    // Keeps the table's order, so the command manager registers commands in the order they are
    // listed above.
    for (auto& entry : getEntries())
        ids.add (entry.id);

    return ids;
}

bool TamberonCommandTable::fillCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    auto* entry = find (id);

    if (entry == nullptr)
        return false;

    // Category "General" and flags 0 for every command; the entry's string literals become the
    // info's name and description.
    info.setInfo (entry->shortName, entry->description, "General", 0);

    // Each default key is split into key code and modifiers; an entry with an empty key list gets
    // no default.
    for (auto& key : entry->defaultKeys)
        info.addDefaultKeypress (key.getKeyCode(), key.getModifiers());

    return true;
}

void TamberonCommandTable::addExtraKeys (juce::KeyPressMappingSet& keys)
{
    // These keys are bound in the mapping set itself rather than listed as defaults in the table,
    // so fillCommandInfo never reports them.
    keys.addKeyPress (TamberonCommandIDs::playStop, KeyPress (KeyPress::spaceKey));
    keys.addKeyPress (TamberonCommandIDs::closeSelectedGroup, ctrl ('w'));
    keys.addKeyPress (TamberonCommandIDs::toggleFullscreen, KeyPress (KeyPress::escapeKey));
}

juce::StringArray TamberonCommandTable::getMenuBarNames()
{
    // Five names, in the order returned here.
    return { "File", "Import", "Analyze", "Export", "Help" };
}
