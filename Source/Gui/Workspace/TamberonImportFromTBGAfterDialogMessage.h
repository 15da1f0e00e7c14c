#pragma once

#include "Model/Group.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TamberonWorkspace;

/** Posted when the user confirmed the track picker: copies the ticked tracks of a temporary group,
    read from a group file, into a group of the workspace on a later turn of the message loop, then
    deletes the temporary group. The message owns the temporary group from the moment it is made;
    the group goes with the message even when the message is never delivered. When the workspace or
    the target group is gone by delivery, nothing is copied. */
class TamberonImportFromTBGAfterDialogMessage : public juce::CallbackMessage
{
public:
    TamberonImportFromTBGAfterDialogMessage (TamberonWorkspace& workspace, std::unique_ptr<Group> source,
                                             juce::WeakReference<Group> target, juce::Array<bool> selection);
    ~TamberonImportFromTBGAfterDialogMessage() override;

    void messageCallback() override;

    /** The temporary group while it exists. */
    juce::WeakReference<Group> getSource() const   { return source; }

private:
    juce::WeakReference<TamberonWorkspace> workspace;
    std::unique_ptr<Group> ownedSource;
    juce::WeakReference<Group> source;
    juce::WeakReference<Group> target;
    juce::Array<bool> selection;

    JUCE_DECLARE_NON_COPYABLE (TamberonImportFromTBGAfterDialogMessage)
};
