// The command vocabulary: the 31 registered commands in order with their names, descriptions,
// keys (Ctrl for the command modifier) and the extra keys.
#include "Shell/TamberonCommandTable.h"

#include <gtest/gtest.h>

namespace
{
    // Joins the text description of each key press with ", ", so a command with no default keys
    // gives an empty string and matches a row whose keys are "".
    juce::String keyText (const std::vector<juce::KeyPress>& keys)
    {
        juce::StringArray texts;
        for (auto& k : keys)
            texts.add (k.getTextDescription());
        return texts.joinIntoString (", ");
    }
}

TEST (CommandTable, TheThirtyOneCommandsInRegistrationOrderWithNamesAndKeys)
{
    // The array's order is the order getAllCommands must return. Names repeat across ids (33 and
    // 36 are both "Import Track(s)"), so only the id tells such rows apart.
    struct Row { int id; const char* name; const char* description; const char* keys; };
    const Row expected[] = {
        { 16, "New Group", "Opens an empty track", "ctrl + N" },
        { 17, "Open Group(s)", "Opens a tbg file", "ctrl + O" },
        { 18, "Save Group", "Save Track", "ctrl + S" },
        { 19, "Save Group as...", "Save Group as...", "ctrl + shift + S" },
        { 20, "Save All Groups", "Save All Groups", "" },
        { 22, "Settings", "Settings", "" },
        { 33, "Import Track(s)", "Import Track(s)", "" },
        { 34, "Import Folder(s)", "Import Folder(s)", "" },
        { 35, "Import Track(s) from TBG", "Import Track(s) from TBG", "" },
        { 36, "Import Track(s)", "Import Track(s)", "ctrl + I" },
        { 37, "Import Folder(s)", "Import Folder(s)", "ctrl + F" },
        { 38, "Import Track(s) from TBG", "Import Track(s) from TBG", "ctrl + D" },
        { 49, "Analyze Group", "Analyze Group", "ctrl + P" },
        { 50, "Analyze Group(s)", "Analyze Group(s)", "ctrl + shift + P" },
        { 65, "Export Track", "Export Track", "" },
        { 66, "Export Group", "Export Group", "" },
        { 67, "Export All Groups", "Export All Groups", "ctrl + shift + X" },
        { 68, "Export Track", "Export Track", "ctrl + E" },
        { 69, "Export Group", "Export Group", "ctrl + X" },
        { 70, "Export All Groups", "Export All Groups", "ctrl + shift + X" },
        { 81, "QuickStartGuide", "QuickStartGuide", "" },
        { 82, "Documentation", "Documentation", "" },
        { 83, "Online Help", "Online Help", "" },
        { 84, "About Tamberon", "About Tamberon", "" },
        { 23, "Quit", "Quit", "ctrl + Q" },
        { 97, "PlayStop", "PlayStop", "" },
        { 98, "Warnings", "Warnings", "" },
        { 99, "Files dropped", "Files dropped", "" },
        { 100, "Close selected Group", "Close selected Group", "" },
        { 101, "Toggle Fullscreen", "Toggle Fullscreen", "" },
        { 102, "Toggle AB setup", "Toggle AB setup", "" },
    };

    // Stops here on a wrong count, so the loop below never indexes past either array.
    const auto ids = TamberonCommandTable::getAllCommands();
    ASSERT_EQ (ids.size(), 31);

    for (int i = 0; i < 31; ++i)
    {
        const auto& row = expected[i];
        // The position is streamed into the message because ids repeat names, and the index is
        // what shows where the order went wrong.
        EXPECT_EQ (ids[i], row.id) << "position " << i;

        // The info starts with row.id, so the commandID check below only confirms that
        // fillCommandInfo leaves it at that id.
        juce::ApplicationCommandInfo info (row.id);
        ASSERT_TRUE (TamberonCommandTable::fillCommandInfo (row.id, info)) << row.id;
        EXPECT_EQ (info.commandID, row.id);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        // Every registered command is expected in the one category "General" with no flags set.
        EXPECT_EQ (info.categoryName, "General");
        EXPECT_EQ (info.flags, 0);

        // Copied into a vector because keyText takes one; the order of the default keys is kept,
        // so the joined text depends on it.
        std::vector<juce::KeyPress> keys (info.defaultKeypresses.begin(), info.defaultKeypresses.end());
        EXPECT_EQ (keyText (keys), row.keys) << row.id;
    }
}

TEST (CommandTable, UnknownIdentifiersAreNotRegisteredAndSetNothing)
{
    // Each id sits next to a registered one (21 after 20, 24 after 23, 39 after 38, 71 after 70,
    // 85 after 84, 103 after 102), plus 0 and 113.
    for (int id : { 0, 21, 24, 39, 71, 85, 103, 113 })
    {
        // Starts at 7, not at the id asked for, so a failing fillCommandInfo that wrote anything
        // into the info would show.
        juce::ApplicationCommandInfo info (7);
        EXPECT_FALSE (TamberonCommandTable::fillCommandInfo (id, info));
        EXPECT_EQ (info.commandID, 7);
        EXPECT_TRUE (info.shortName.isEmpty());
        EXPECT_EQ (TamberonCommandTable::find (id), nullptr);
    }
}

TEST (CommandTable, MenuNames)
{
    // The menu bar's names are compared in order, so reordering the menus fails this test.
    EXPECT_EQ (TamberonCommandTable::getMenuBarNames(), juce::StringArray ({ "File", "Import", "Analyze", "Export", "Help" }));
}
