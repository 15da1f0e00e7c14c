#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A message that, when the message thread delivers it, invokes a command asynchronously through
    the command manager: the command runs on a later turn of the message loop, after the menu that
    posted the message has closed. The poster creates it on the heap, calls post() and keeps no
    pointer; the message manager deletes it after delivery. A message whose command manager is gone
    by then does nothing. */
template <juce::CommandID commandToInvoke>
class TamberonCommandMessage : public juce::CallbackMessage
{
public:
    explicit TamberonCommandMessage (std::weak_ptr<juce::ApplicationCommandManager> manager)
        : commandManager (std::move (manager))
    {
    }

    void messageCallback() override
    {
        if (auto manager = commandManager.lock())
            manager->invokeDirectly (commandToInvoke, true);
    }

    static constexpr juce::CommandID command = commandToInvoke;

private:
    std::weak_ptr<juce::ApplicationCommandManager> commandManager;
};

/** Posted by the Import menu's "Import Track(s)": invokes the file import (36). */
using TamberonImportTrackMessage = TamberonCommandMessage<36>;
/** Posted by the Import menu's "Import Folder(s)": invokes the folder import (37). */
using TamberonImportFolderMessage = TamberonCommandMessage<37>;
/** Posted by the Import menu's "Import Track(s) from TBG": invokes the import from a group file (38). */
using TamberonImportFromTBGMessage = TamberonCommandMessage<38>;
/** Posted by the Export menu's "Export Track": invokes the track export (68). */
using TamberonExportTrackMessage = TamberonCommandMessage<68>;
/** Posted by the Export menu's "Export Group": invokes the group export (69). */
using TamberonExportGroupMessage = TamberonCommandMessage<69>;
/** Posted by the Export menu's "Export All Groups": invokes the export of every group (70). */
using TamberonExportAllGroupsMessage = TamberonCommandMessage<70>;
