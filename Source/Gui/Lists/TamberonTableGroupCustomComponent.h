#pragma once

#include "Lists/TamberonTableRowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FileBrowserGroupComponent;
class TamberonFieldFocus;

/** One row of the group list: the group's description, a close button and an in-place rename editor.
    Selects groups with the mouse, starts drags of the selected rows and offers "Rename", "Duplicate"
    and "Close" in its context menu. The table owns the widget and reuses it for whatever row it shows;
    the list rewrites description, selected and row on every refresh. */
class TamberonTableGroupCustomComponent : public TamberonTableRowComponent,
                                          public juce::Button::Listener,
                                          public juce::TextEditor::Listener,
                                          public juce::TooltipClient
{
public:
    enum MenuItems
    {
        renameItem = 1,
        duplicateItem = 2,
        closeItem = 3
    };

    TamberonTableGroupCustomComponent (FileBrowserGroupComponent& owner, juce::String description);
    ~TamberonTableGroupCustomComponent() override;

    /** Does nothing while the rename editor is open. */
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    juce::String getTooltip() override;

    /** The row's context menu and what its items do. */
    juce::PopupMenu createMenu() const override;
    void menuItemChosen (int itemId) override;

    /** Opens the rename editor with the description, all of it selected, once the window holds the
        keys. Return or a click elsewhere gives the group the typed name (an empty one changes
        nothing); Escape closes the editor and keeps the old name. */
    void startRenaming();

    juce::String description;
    FileBrowserGroupComponent& owner;
    juce::ImageButton closeButton;
    juce::TextEditor renameEditor;
    bool renaming = false;

private:
    void selectAlone() override;
    int rangeStartWithoutSelection() const override;
    void endRenaming (bool keepText);

    std::unique_ptr<TamberonFieldFocus> renameFocus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonTableGroupCustomComponent)
};
