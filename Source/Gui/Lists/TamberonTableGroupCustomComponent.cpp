/*
 * The group list's row widget: it paints the group's description, closes the group from its close
 * button or menu, duplicates it, and renames it in place. Mouse selection and dragging come from
 * TamberonTableRowComponent, which calls back selectAlone and rangeStartWithoutSelection so that
 * selection goes through the workspace's own selected group rather than the table. Renaming takes
 * two steps: startRenaming waits for keyboard focus through a TamberonFieldFocus before it shows
 * the editor and sets renaming. endRenaming runs from Return, Escape or lost focus, and clears
 * that flag first. While renaming is set, paint draws no text and mouseDrag starts no drag.
 */
#include "Lists/TamberonTableGroupCustomComponent.h"

#include "Lists/FileBrowserGroupComponent.h"
#include "Widgets/TamberonFieldFocus.h"
#include "Widgets/TamberonFocusKeeper.h"
#include "Workspace/TamberonWorkspace.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cmath>

namespace
{
    // Loads each state image through the image cache and applies it at full opacity with no
    // overlay. The button is not resized now, but its images rescale with its size and keep their
    // proportions. A hit-test alpha threshold of 0 lets a click on any pixel, transparent ones
    // included, count.
    void setButtonImages (juce::ImageButton& button, const char* normal, const char* over, const char* down)
    {
        auto load = [] (const char* path) { return juce::ImageCache::getFromFile (GetResourceFile (path)); };
        button.setImages (false, true, true,
                          load (normal), 1.0f, juce::Colours::transparentBlack,
                          load (over), 1.0f, juce::Colours::transparentBlack,
                          load (down), 1.0f, juce::Colours::transparentBlack, 0.0f);
    }
}

TamberonTableGroupCustomComponent::TamberonTableGroupCustomComponent (FileBrowserGroupComponent& ownerList,
                                                                      juce::String groupDescription)
    : TamberonTableRowComponent (ownerList), description (std::move (groupDescription)), owner (ownerList)
{
    // Hover and down share one image, so a pressed close button looks like a hovered one.
    setButtonImages (closeButton, "./Resources/fileBrowser/fileBrowserTrackCloseNormal.png",
                     "./Resources/fileBrowser/fileBrowserTrackCloseHover.png",
                     "./Resources/fileBrowser/fileBrowserTrackCloseHover.png");
    // A click on the close button does not take the keyboard focus.
    closeButton.setWantsKeyboardFocus (false);
    closeButton.setEnabled (true);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    // Single line, so Return ends the edit through textEditorReturnKeyPressed instead of inserting
    // a new line.
    renameEditor.setMultiLine (false, true);
    // The editor is see-through; paint draws nothing while renaming, so the old text does not show
    // under it.
    renameEditor.setOpaque (false);
    renameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    renameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (120, 120, 120));
    renameEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    renameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    renameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (40, 40, 40));
    renameEditor.addListener (this);
    // Added hidden; only the focus callback in startRenaming shows it.
    addChildComponent (renameEditor);

    setWantsKeyboardFocus (true);
}

TamberonTableGroupCustomComponent::~TamberonTableGroupCustomComponent()
{
    renameEditor.removeListener (this);
    closeButton.removeListener (this);
}

//==============================================================================
void TamberonTableGroupCustomComponent::resized()
{
    closeButton.setBounds (96, 13, 16, 18);
    // Centres a 12-pixel band and starts 6 pixels above it. For a height of 44: (44 - 12) * 0.5 =
    // 16, ceil gives 16, minus 6 gives y = 10 and an editor height of 10 + 12 = 22. For 45: 16.5
    // rounds up to 17, giving y = 11 and height 23.
    const auto y = (int) std::ceil ((getHeight() - 12) * 0.5) - 6;
    renameEditor.setBounds (9, y, 90, y + 12);
}

void TamberonTableGroupCustomComponent::paint (juce::Graphics& g)
{
    if (renaming)
        return;

    // The text ends before the close button, so its ellipsis stays readable.
    paintRowText (g, description, 15, 79);
}

juce::String TamberonTableGroupCustomComponent::getTooltip()
{
    // The user's group file behind the group; before it has one, the whole description (the row may
    // cut it short).
    if (auto group = owner.getWorkspace().getGroup (row))
    {
        // A group whose name is random shows getTBGOriginFilename, any other shows getFilename; an
        // empty result falls through to the description.
        const auto file = group->isNameRandom() ? group->getTBGOriginFilename() : group->getFilename();

        if (file.isNotEmpty())
            return file;
    }

    return description;
}

//==============================================================================
void TamberonTableGroupCustomComponent::selectAlone()
{
    // A plain click selects through the workspace, which holds the selected group, rather than
    // through the table.
    owner.getWorkspace().selectGroup (row, false);
}

int TamberonTableGroupCustomComponent::rangeStartWithoutSelection() const
{
    // With no table row selected, a Shift range starts from the workspace's selected group index.
    return owner.getWorkspace().getSelectedGroupIndex();
}

void TamberonTableGroupCustomComponent::mouseDrag (const juce::MouseEvent& event)
{
    // While its name is being edited, the row cannot be dragged away.
    if (! renaming)
        TamberonTableRowComponent::mouseDrag (event);
}

void TamberonTableGroupCustomComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    // Only a left double click renames; other buttons do nothing here.
    if (event.mods.isLeftButtonDown())
        startRenaming();
}

//==============================================================================
juce::PopupMenu TamberonTableGroupCustomComponent::createMenu() const
{
    // The item ids are the MenuItems values that menuItemChosen compares against.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&owner.getMenuLook());
    menu.addItem (renameItem, "Rename");
    menu.addItem (duplicateItem, "Duplicate");
    menu.addItem (closeItem, "Close");
    return menu;
}

// Reached from the base class's menu callback only while this widget still exists. A dismissed
// menu gives 0, which matches no item and does nothing.
void TamberonTableGroupCustomComponent::menuItemChosen (int itemId)
{
    auto& workspace = owner.getWorkspace();

    if (itemId == renameItem)
    {
        startRenaming();
    }
    else if (itemId == duplicateItem)
    {
        // The row is checked against the current group count, because the workspace can have
        // changed while the menu was open; an out-of-range row does nothing.
        if (! juce::isPositiveAndBelow (row, workspace.getNumberOfGroups()))
            return;

        if (auto group = workspace.getGroup (row); group != nullptr)
        {
            // Read before duplicating so that the warning can name the source group.
            const auto description = group->getDescription();

            // The copy goes in at -1. A null copy shows a warning only when the workspace gives a
            // failure text; otherwise nothing is shown.
            if (auto copy = workspace.duplicateGroup (group, "Duplicating Group"); copy != nullptr)
                workspace.addGroup (copy, -1);
            else if (workspace.getDuplicateFailure().isNotEmpty())
                workspace.getDialogs().showMessage ("Warning", "The group " + description + " could not be duplicated: "
                                                                   + workspace.getDuplicateFailure() + ".");
        }
    }
    else if (itemId == closeItem)
    {
        // The save prompt may run the message loop, in which this widget can be reused or deleted.
        workspace.checkAndremoveGroup (row, false);
    }
}

void TamberonTableGroupCustomComponent::buttonClicked (juce::Button* button)
{
    // The same close as the menu's Close item.
    if (button == &closeButton)
        owner.getWorkspace().checkAndremoveGroup (row, false);
}

//==============================================================================
void TamberonTableGroupCustomComponent::startRenaming()
{
    // The field opens once the window holds the keys (a menu that has just closed, or the click
    // that brought the window to the front, may not have handed them back yet): what the user sees
    // open takes the keys at once.
    juce::Component::SafePointer<TamberonTableGroupCustomComponent> safeThis (this);
    // The helper lives in renameFocus until endRenaming resets it. The SafePointer turns the
    // callback into a no-op if the row is deleted before focus arrives.
    renameFocus = std::make_unique<TamberonFieldFocus> (renameEditor, [safeThis]
    {
        if (safeThis == nullptr)
            return;

        // The editor shows the display form of the description, and endRenaming compares against
        // that same form to decide whether anything changed.
        safeThis->renameEditor.setText (TamberonText::forDisplay (safeThis->description), juce::sendNotification);
        safeThis->renaming = true;
        safeThis->renameEditor.setVisible (true);
        // Everything is selected, so the first keystroke replaces the whole name.
        safeThis->renameEditor.selectAll();
        safeThis->repaint();
    });
}

void TamberonTableGroupCustomComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    endRenaming (true);
}

void TamberonTableGroupCustomComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    endRenaming (false);
}

void TamberonTableGroupCustomComponent::textEditorFocusLost (juce::TextEditor&)
{
    // A click elsewhere keeps what was typed.
    endRenaming (true);
}

void TamberonTableGroupCustomComponent::endRenaming (bool keepText)
{
    // Hiding the editor takes its focus away, which calls back here once more.
    if (! renaming)
        return;

    // Cleared before anything else, so the focus-lost call that hiding the editor causes returns
    // at once.
    renaming = false;
    renameFocus.reset();
    // Read before the editor is hidden, while the typed text is sure to still be there.
    const auto text = renameEditor.getText();
    renameEditor.setVisible (false);

    // The description as read stays as it is, its bytes included, until the text is changed.
    if (keepText && text.isNotEmpty() && text != TamberonText::forDisplay (description))
    {
        // For example, Return on an unchanged "Kit A", or on an emptied field, leaves the
        // description alone and sends no rename.
        description = text;
        // The rename reaches the owner list by row index.
        owner.propagateMessageRenameTrack (row, text);
    }

    // The list refreshes even after Escape, and rewrites every row widget's data from the
    // workspace.
    owner.refreshAll();
    repaint();
    // The keyboard focus goes back through TamberonFocusKeeper once the editor is gone.
    TamberonFocusKeeper::returnFocus();
}
