/*
 * Builds the track picker: a one-column TableListBox whose model is this component, with one
 * FileBrowserTrackImportCustomComponent per row that calls back into toggleSelection. Rows follow
 * the group's viewable order, while the selection flags are kept per track index;
 * getTrackIndexFromFileBrowserIndex maps one to the other on every read and toggle. createDialog
 * wraps the picker in a DialogWindow and sets parentDialog, and only after that do Cancel and
 * Import end the modal state with 0 or 1. Keys go through keyPressed, and through returnKeyPressed
 * while the table has them.
 */
#include "Settings/FileBrowserTrackImportComponent.h"

#include "Util/TamberonFileNames.h"
#include "Util/TamberonText.h"
#include "Settings/FileBrowserTrackImportCustomComponent.h"
#include "Settings/TamberonSettingsPage.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonFieldFocus.h"

using namespace TamberonSettingsPage;

// sourceGroup is weak, and each use checks it for null, so a group that is gone gives zero rows,
// empty cells and toggles that do nothing.
FileBrowserTrackImportComponent::FileBrowserTrackImportComponent (juce::WeakReference<Group> source)
    : sourceGroup (source)
{
    setWantsKeyboardFocus (true);

    emptyImage = loadImage ("./Resources/fileBrowser/fileBrowserChannelEmpty.png");
    normalImage = loadImage ("./Resources/fileBrowser/fileBrowserChannelNormal.png");
    topImage = loadImage ("./Resources/fileBrowser/fileBrowserChannelTop.png");
    bottomImage = loadImage ("./Resources/fileBrowser/fileBrowserChannelBottom.png");

    // A single column with ID 1, held at pickerWidth by equal minimum and maximum widths;
    // refreshComponentForCell builds rows only for this ID.
    table.getHeader().addColumn ("Tracks", 1, pickerWidth, pickerWidth, pickerWidth,
                                 juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                                     | juce::TableHeaderComponent::appearsOnColumnMenu);
    table.setHeaderHeight (0);
    table.setModel (this);
    table.getViewport()->setScrollBarsShown (true, false);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::grey);
    table.setOutlineThickness (0);
    // 42 pixels holds the row's children: the check box at y 9 with height 28, and the combo at y
    // 7 with height 30.
    table.setRowHeight (42);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    cancelButton = std::make_unique<juce::TextButton> ("Cancel");
    importButton = std::make_unique<juce::TextButton> ("Import");
    addAndMakeVisible (*cancelButton);
    addAndMakeVisible (*importButton);

    addAndMakeVisible (table);
    cancelButton->addListener (this);
    importButton->addListener (this);

    // Sized by the count of all tracks, not just the viewable ones, so flags stay addressed by
    // track index even when some tracks have no row; every flag starts unticked.
    selection.insertMultiple (0, false, sourceGroup != nullptr ? sourceGroup->getNumberOfTracks() : 0);

    // The keys start on the first row (see createDialog for where the keyboard focus goes).
    table.updateContent();
    // updateContent runs first so that the table knows the row count before row 0 is marked.
    if (getNumRows() > 0)
        table.selectRow (0);

    setSize (pickerWidth, pickerHeight);
}

FileBrowserTrackImportComponent::~FileBrowserTrackImportComponent()
{
    // The model is detached before the table member is destroyed, so the table makes no callbacks
    // into this half-destroyed component.
    table.setModel (nullptr);
}

void FileBrowserTrackImportComponent::paint (juce::Graphics& g)
{
    g.drawImageAt (topImage, 0, 0);

    if (emptyImage.isValid())
    {
        g.setTiledImageFill (emptyImage, 0, 0, 1.0f);
        // The tiled fill starts under the top image and runs over part of the bottom area, so the
        // bottom image is drawn afterwards to cover that overlap.
        g.fillRect (0, topImage.getHeight(), getWidth(), getHeight() - bottomImage.getHeight());
    }

    g.drawImageAt (bottomImage, 0, getHeight() - bottomImage.getHeight());
}

void FileBrowserTrackImportComponent::resized()
{
    // The table leaves 50 pixels at the bottom. The buttons sit 40 pixels up and are 30 pixels
    // high; at width 285, Import starts at x 185.
    table.setBounds (0, 0, getWidth(), getHeight() - 50);
    cancelButton->setBounds (30, getHeight() - 40, 70, 30);
    importButton->setBounds (getWidth() - 100, getHeight() - 40, 70, 30);
}

//==============================================================================
int FileBrowserTrackImportComponent::getNumRows()
{
    return sourceGroup != nullptr ? sourceGroup->getNumberOfViewableTracks() : 0;
}

void FileBrowserTrackImportComponent::paintRowBackground (juce::Graphics& g, int, int width, int height, bool rowIsSelected)
{
    if (normalImage.isValid())
        g.drawImage (normalImage, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));

    // The row that Space ticks: the ticks themselves show only in the check boxes.
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0xff4fc6f1));
        // The outline is inset 2.5 pixels so that the 1.5-pixel stroke stays inside the row.
        g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (2.5f), 3.0f, 1.5f);
    }
}

juce::Component* FileBrowserTrackImportComponent::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                                           juce::Component* existing)
{
    if (columnId != 1)
    {
        // The model must delete any component it does not hand back; other column IDs get no
        // component at all.
        delete existing;
        return nullptr;
    }

    // An existing row of the right type is reused and only refilled; anything else is replaced.
    auto* row = dynamic_cast<FileBrowserTrackImportCustomComponent*> (existing);

    if (row == nullptr)
    {
        delete existing;
        row = new FileBrowserTrackImportCustomComponent (*this);
    }

    const auto index = sourceGroup != nullptr ? sourceGroup->getTrackIndexFromFileBrowserIndex (rowNumber) : -1;
    auto track = sourceGroup != nullptr ? sourceGroup->getTrackAtIndex (index) : nullptr;

    // The tick comes from selection[index], which reads false for an index out of range, not from
    // the table's marked row. An empty row gets isRowSelected, but its box stays unticked because
    // updateData ticks only with a track.
    if (track != nullptr)
        row->updateData (getDisplayPath (*track), rowNumber, sourceGroup->getDrumTypeForTrack (index),
                         selection[index], track);
    else
        row->updateData ({}, rowNumber, DrumType::other, isRowSelected, nullptr);

    return row;
}

int FileBrowserTrackImportComponent::getColumnAutoSizeWidth (int)
{
    // The same fixed width is given for any column ID.
    return 135;
}

juce::String FileBrowserTrackImportComponent::getDisplayPath (const Track& track)
{
    return TamberonFileNames::withChannelSuffix (track.getFilename(), track.getSourceChannels(), track.getChannel());
}

//==============================================================================
void FileBrowserTrackImportComponent::returnKeyPressed (int)
{
    // The list takes Return while a row is marked; it imports as the button does.
    importButton->triggerClick();
}

bool FileBrowserTrackImportComponent::keyPressed (const juce::KeyPress& key)
{
    // Return and Space are handled here while the component itself has focus. Other keys return
    // false and go on to the parents, so Escape still reaches the dialog.
    if (key == juce::KeyPress (juce::KeyPress::returnKey))
    {
        importButton->triggerClick();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        toggleMarkedRow();
        return true;
    }

    return false;
}

void FileBrowserTrackImportComponent::toggleMarkedRow()
{
    const auto row = table.getSelectedRow();

    // With no marked row, Space does nothing.
    if (row < 0)
        return;

    toggleSelection (row);
    table.updateContent();   // the row's check box and text show the new tick
}

void FileBrowserTrackImportComponent::buttonClicked (juce::Button* button)
{
    // Until createDialog sets parentDialog, the buttons do nothing.
    if (parentDialog == nullptr)
        return;

    if (button == cancelButton.get())
        parentDialog->exitModalState (0);
    else if (button == importButton.get())
        parentDialog->exitModalState (1);
}

juce::Array<bool> FileBrowserTrackImportComponent::getSelection() const
{
    // Returns a copy, so later toggles do not change a selection the caller already holds.
    return selection;
}

void FileBrowserTrackImportComponent::toggleSelection (int row)
{
    if (sourceGroup == nullptr)
        return;

    const auto index = sourceGroup->getTrackIndexFromFileBrowserIndex (row);

    // An index outside the flags, such as -1 for an unmapped row, is ignored, so no write goes
    // past the end of selection.
    if (! juce::isPositiveAndBelow (index, selection.size()))
        return;

    selection.set (index, ! selection[index]);

    // A row ticked with the mouse becomes the one the keys go on from.
    if (! table.isRowSelected (row))
        table.selectRow (row);
}

//==============================================================================
std::unique_ptr<juce::DialogWindow> FileBrowserTrackImportComponent::createDialog (juce::WeakReference<Group> source,
                                                                                   juce::Component* centreAround)
{
    auto picker = std::make_unique<FileBrowserTrackImportComponent> (source);
    // A raw pointer is kept because ownership moves to options.content below, which makes the
    // dialog delete the picker with itself.
    auto* pickerPointer = picker.get();

    // With no group, the title ends in empty brackets.
    const auto name = source != nullptr ? TamberonFileNames::nameOf (source->getFilename()) : juce::String();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Import From Group (" + TamberonText::forDisplay (name) + ")";
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;   // given below, without showing the window
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = centreAround;
    options.content.setOwned (picker.release());

    std::unique_ptr<juce::DialogWindow> dialog (options.create());
    TamberonDesktopWindows::useDesktopTitleBar (*dialog);

    // The window was sized around the picker before it switched to the native title bar; give the
    // picker its own size again.
    dialog->setContentComponentSize (pickerWidth, pickerHeight);
    // The size changed after the title bar switch, so the dialog is centred again; with a null
    // centreAround it is centred on the screen.
    dialog->centreAroundComponent (centreAround, dialog->getWidth(), dialog->getHeight());
    // This must be set before the caller runs the dialog, or Cancel and Import would be ignored.
    pickerPointer->parentDialog = dialog.get();

    // The list takes the keys when the window gets them: arrows, Space and Return work at once.
    TamberonFieldFocus::makeDefaultControl (pickerPointer->table);
    // The caller owns the window and the picker inside it.
    return dialog;
}
