#pragma once

#include "LookAndFeel/TamberonLookAndFeel.h"

/** The skin of the file and folder chooser: the program's buttons and scroll bars, with the parts
    that the generated images do not cover drawn in the palette: a dark panel, a bold title with a
    line that says what to do, readable labels, text boxes in the deepest colour with light text and
    an accent outline while typing, and the list in panel colours with an accent selection. Folder
    choosers list files greyed (they cannot be chosen) so that the user sees where they are. */
class TamberonChooserLookAndFeel : public TamberonLookAndFeel
{
public:
    explicit TamberonChooserLookAndFeel (bool listFilesGreyed);

    /** Colours of the chooser, shared with its window and tests. */
    struct Palette
    {
        static const juce::Colour window, panel, well, row, selection, hairline, label, text, greyed, accent;
    };

    /** The lines of a file row that the list shows: its name, and for a file its size and date. */
    static constexpr int rowHeight = 24;

    juce::AttributedString createFileChooserHeaderText (const juce::String& title, const juce::String& instructions) override;

    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    juce::Button* createFileBrowserGoUpButton() override;

    /** Lays the browser out in rows: the folder line (label, path box, "Places" and "Up"), the list,
        and the name line (label and name box). The browser's own path combo box is not used. */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Component ids of the browser's extra children that the layout places. */
    static constexpr const char* folderLabelId = "folderLabel";
    static constexpr const char* pathBoxId = "pathBox";
    static constexpr const char* placesButtonId = "placesButton";

    /** Height of the text boxes and of the buttons beside them. */
    static constexpr int lineHeight = 28;

private:
    bool filesGreyed;
};
