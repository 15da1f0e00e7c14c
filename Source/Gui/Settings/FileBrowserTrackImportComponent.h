#pragma once

#include "Model/Group.h"
#include "Settings/FileBrowserTrackImportComponentInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The track picker: lists the non-deleted tracks of a source group, in its display order, each with a
    check box, its file name and its drum type, and ends with "Cancel" and "Import". The dialog that
    shows it ends with 1 ("Import") or 0 ("Cancel", Escape); getSelection() then tells which tracks were
    ticked, one flag per track of the source group.

    By keys: the arrow keys move a marked row through the list (the first row is marked at the start,
    a clicked row becomes the marked one), Space ticks or unticks the marked row, and Return does what
    "Import" does, with the ticks as they are. */
class FileBrowserTrackImportComponent : public juce::Component,
                                        public juce::TableListBoxModel,
                                        public juce::Button::Listener,
                                        public FileBrowserTrackImportComponentInterface
{
public:
    explicit FileBrowserTrackImportComponent (juce::WeakReference<Group> source);
    ~FileBrowserTrackImportComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    int getColumnAutoSizeWidth (int columnId) override;

    void returnKeyPressed (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key) override;

    void buttonClicked (juce::Button* button) override;

    juce::Array<bool> getSelection() const override;
    void toggleSelection (int row) override;

    /** The path a row shows: a track of a source with two or more channels gets "_L" or "_R" before
        the extension of its file name. */
    static juce::String getDisplayPath (const Track& track);

    juce::TableListBox& getTable() noexcept     { return table; }
    juce::Button& getCancelButton() noexcept    { return *cancelButton; }
    juce::Button& getImportButton() noexcept    { return *importButton; }

    /** Ticks or unticks the marked row (Space). */
    void toggleMarkedRow();

    /** The dialog whose modal state "Cancel" (0) and "Import" (1) end; null until the caller sets it. */
    juce::Component* parentDialog = nullptr;

    static constexpr int pickerWidth = 285;
    static constexpr int pickerHeight = 411;

    /** The dialog window that shows a picker for the source group, titled "Import From Group (" plus
        the group file's name plus ")"; the picker is told its dialog. The caller runs and deletes it. */
    static std::unique_ptr<juce::DialogWindow> createDialog (juce::WeakReference<Group> source,
                                                             juce::Component* centreAround = nullptr);

private:
    juce::Array<bool> selection;
    juce::WeakReference<Group> sourceGroup;
    juce::TableListBox table;
    std::unique_ptr<juce::TextButton> cancelButton, importButton;
    juce::Image emptyImage, normalImage, topImage, bottomImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserTrackImportComponent)
};
