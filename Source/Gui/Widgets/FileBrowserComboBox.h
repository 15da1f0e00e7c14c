#pragma once

#include "Widgets/TamberonComboBox.h"
#include "Drums/DrumType.h"

/** The drum-type drop-down of a track row. Its item ids are the DrumType values themselves, in the
    order the workspace sorts tracks by, so a choice goes to the group model without translation. */
class FileBrowserComboBox : public TamberonComboBox
{
public:
    FileBrowserComboBox();
    ~FileBrowserComboBox() override;

    /** The DrumType of the selection; anything that is not a close-mic or overhead type (nothing
        selected included) is DrumType::other. */
    DrumType getSelectedIdToDrumType() const;

    /** The row (among the non-deleted tracks) of the track-list row that holds this combo. */
    int row = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserComboBox)
};
