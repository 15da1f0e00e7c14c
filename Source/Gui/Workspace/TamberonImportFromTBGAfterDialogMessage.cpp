/*
 * Carries out a confirmed import one turn of the message loop later. The constructor takes
 * ownership of the temporary group and holds weak references to the workspace, the group and the
 * target. The callback copies the selected tracks only while all three are still alive, and then
 * deletes the temporary group whether or not anything was copied.
 */
#include "Workspace/TamberonImportFromTBGAfterDialogMessage.h"

#include "Workspace/TamberonWorkspace.h"

TamberonImportFromTBGAfterDialogMessage::TamberonImportFromTBGAfterDialogMessage (TamberonWorkspace& workspaceToUse,
                                                                                  std::unique_ptr<Group> sourceGroup,
                                                                                  juce::WeakReference<Group> targetGroup,
                                                                                  juce::Array<bool> tracksToImport)
    : workspace (&workspaceToUse),
      ownedSource (std::move (sourceGroup)),
      source (ownedSource.get()),
      target (std::move (targetGroup)),
      selection (std::move (tracksToImport))
{
}

TamberonImportFromTBGAfterDialogMessage::~TamberonImportFromTBGAfterDialogMessage() = default;

void TamberonImportFromTBGAfterDialogMessage::messageCallback()
{
    if (auto* w = workspace.get())
        if (source != nullptr && target != nullptr)
            w->addTracksFromGroup (source, target, selection);

    // The temporary group goes as soon as the message is delivered, not only when the message
    // itself is deleted.
    ownedSource.reset();
    source = nullptr;
}
