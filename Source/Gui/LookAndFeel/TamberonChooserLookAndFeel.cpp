/*
 * LookAndFeel for the file chooser. The constructor sets the fixed palette on the framework's
 * colour IDs. The header text, the file rows with their drawn folder and document icons, and the
 * text editor frames are drawn here. layoutFileBrowserComponent places the framework's children
 * and the extra path box, label and places button, each looked up by ID and placed only when
 * present. With listFilesGreyed, files, but never folders, draw greyed and show no selection.
 */
#include "LookAndFeel/TamberonChooserLookAndFeel.h"

#include "LookAndFeel/TamberonFonts.h"

const juce::Colour TamberonChooserLookAndFeel::Palette::window    { 0xff161617 };
const juce::Colour TamberonChooserLookAndFeel::Palette::panel     { 0xff1b1b1c };
const juce::Colour TamberonChooserLookAndFeel::Palette::well      { 0xff0e0e0f };
const juce::Colour TamberonChooserLookAndFeel::Palette::row       { 0xff1f1f20 };
const juce::Colour TamberonChooserLookAndFeel::Palette::selection { 0xff1d5f78 };
const juce::Colour TamberonChooserLookAndFeel::Palette::hairline  { 0xff3a3a3a };
const juce::Colour TamberonChooserLookAndFeel::Palette::label     { 0xffb2b2b2 };
const juce::Colour TamberonChooserLookAndFeel::Palette::text      { 0xffd6d6d6 };
const juce::Colour TamberonChooserLookAndFeel::Palette::greyed    { 0xff7c7c7e };
const juce::Colour TamberonChooserLookAndFeel::Palette::accent    { 0xff4fc6f1 };

namespace
{
    /** A folder: a tab on the left of a rounded body. */
    juce::Path folderShape (juce::Rectangle<float> r)
    {
        juce::Path p;
        // The tab is 45% of the width and 30% of the height at the top left. The body starts 18%
        // down, so the two overlap. For 16 x 12: the tab is 7.2 x 3.6 and the body starts at 2.16.
        const auto tab = r.withHeight (r.getHeight() * 0.3f).withWidth (r.getWidth() * 0.45f);
        p.addRoundedRectangle (tab, 1.5f);
        p.addRoundedRectangle (r.withTrimmedTop (r.getHeight() * 0.18f), 2.0f);
        return p;
    }

    /** A sheet with a folded corner. */
    juce::Path documentShape (juce::Rectangle<float> r)
    {
        // The fold cuts the top right corner diagonally. For a width of 11 it runs 4.18 along each
        // edge.
        const float fold = r.getWidth() * 0.38f;
        juce::Path p;
        p.startNewSubPath (r.getX(), r.getY());
        p.lineTo (r.getRight() - fold, r.getY());
        p.lineTo (r.getRight(), r.getY() + fold);
        p.lineTo (r.getRight(), r.getBottom());
        p.lineTo (r.getX(), r.getBottom());
        p.closeSubPath();
        return p;
    }
}

// filesGreyed is read by every row draw.
TamberonChooserLookAndFeel::TamberonChooserLookAndFeel (bool listFilesGreyed) : filesGreyed (listFilesGreyed)
{
    using P = Palette;

    setColour (juce::ResizableWindow::backgroundColourId, P::window);
    setColour (juce::FileChooserDialogBox::titleTextColourId, P::text);

    setColour (juce::Label::textColourId, P::label);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    setColour (juce::TextEditor::backgroundColourId, P::well);
    setColour (juce::TextEditor::textColourId, P::text);
    setColour (juce::TextEditor::highlightColourId, P::selection);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::outlineColourId, P::hairline);
    setColour (juce::TextEditor::focusedOutlineColourId, P::accent);
    setColour (juce::CaretComponent::caretColourId, P::accent);

    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, P::well);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, P::text);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, P::well);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, P::text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, P::label);

    setColour (juce::ListBox::backgroundColourId, P::panel);
    setColour (juce::ListBox::outlineColourId, P::hairline);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, P::selection);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, P::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, juce::Colours::white);

    setColour (juce::TextButton::textColourOffId, P::text);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

//==============================================================================
juce::AttributedString TamberonChooserLookAndFeel::createFileChooserHeaderText (const juce::String& title,
                                                                                const juce::String& instructions)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    // Title at size 16 in the text colour. The instructions follow on a new line at 13 in the
    // label colour, only when they are not empty.
    s.append (title, TamberonFonts::font (16.0f, true), Palette::text);

    if (instructions.isNotEmpty())
        s.append ("\n" + instructions, TamberonFonts::font (13.0f), Palette::label);

    s.setLineSpacing (3.0f);
    return s;
}

void TamberonChooserLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                                     const juce::String& filename, juce::Image*,
                                                     const juce::String& fileSizeDescription,
                                                     const juce::String& fileTimeDescription, bool isDirectory,
                                                     bool isItemSelected, int itemIndex,
                                                     juce::DirectoryContentsDisplayComponent&)
{
    using P = Palette;
    // Only files are greyed, never folders, so folders stay usable for navigation.
    const bool greyed = filesGreyed && ! isDirectory;

    // Alternate stripes: odd rows use the row colour, even rows the panel colour.
    g.fillAll ((itemIndex % 2) != 0 ? P::row : P::panel);

    // A selected row, unless greyed, gets the selection fill and a 3-pixel accent bar on its left.
    if (isItemSelected && ! greyed)
    {
        g.setColour (P::selection);
        g.fillRect (0, 0, width, height);
        g.setColour (P::accent);
        g.fillRect (0, 0, 3, height);
    }

    // 16 pixels wide at x 10, with 5-pixel margins above and below; a 30-pixel row gives a
    // 20-pixel-high area.
    const auto iconArea = juce::Rectangle<float> (10.0f, 5.0f, 16.0f, (float) height - 10.0f);

    if (isDirectory)
    {
        // Folders are filled, white when selected; documents are outlined.
        g.setColour (isItemSelected ? juce::Colours::white : P::accent);
        g.fillPath (folderShape (iconArea.withSizeKeepingCentre (16.0f, 12.0f)));
    }
    else
    {
        g.setColour (greyed ? P::greyed : P::label);
        g.strokePath (documentShape (iconArea.withSizeKeepingCentre (11.0f, 14.0f)), juce::PathStrokeType (1.2f));
    }

    const int x = 36;
    const auto textColour = greyed ? P::greyed : isItemSelected ? juce::Colours::white : P::text;
    g.setFont (TamberonFonts::font (13.0f));

    // Folders, and any row narrower than 420, show the name only, across width - 44.
    if (isDirectory || width < 420)
    {
        g.setColour (textColour);
        g.drawFittedText (filename, x, 0, width - x - 8, height, juce::Justification::centredLeft, 1);
        return;
    }

    const int dateWidth = 130, sizeWidth = 80;
    // For width 600: the name gets 600 - 36 - 130 - 80 - 16 = 338. The size sits at x 382 to 462,
    // and the date at x 462 to 592.
    const int nameWidth = width - x - dateWidth - sizeWidth - 16;

    g.setColour (textColour);
    g.drawFittedText (filename, x, 0, nameWidth, height, juce::Justification::centredLeft, 1);

    g.setColour (greyed ? P::greyed : isItemSelected ? juce::Colours::white : P::label);
    g.setFont (TamberonFonts::font (12.0f));
    g.drawFittedText (fileSizeDescription, x + nameWidth + 8, 0, sizeWidth, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, width - dateWidth - 8, 0, dateWidth, height, juce::Justification::centredRight, 1);
}

juce::Button* TamberonChooserLookAndFeel::createFileBrowserGoUpButton()
{
    return new juce::TextButton ("Up", "Go up to the folder above");
}

void TamberonChooserLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                             juce::DirectoryContentsDisplayComponent* list,
                                                             juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                                             juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // 12-pixel margins at the sides, 4 at the top and bottom.
    auto area = browser.getLocalBounds().reduced (12, 4);
    const int labelWidth = 92, gap = 8;

    // The framework's path combo box is replaced by the path box, which takes typed paths.
    if (currentPathBox != nullptr)
    {
        currentPathBox->setVisible (false);
        // Hidden and given empty bounds, so it takes no space.
        currentPathBox->setBounds ({});
    }

    // Top line, from the right: the Up button (56) and the places button (84), each followed by a
    // 6-pixel gap. The folder label takes 92 on the left, and the path box gets what is left.
    auto folderLine = area.removeFromTop (lineHeight);
    area.removeFromTop (gap);

    if (goUpButton != nullptr)
    {
        goUpButton->setBounds (folderLine.removeFromRight (56));
        folderLine.removeFromRight (6);
    }

    if (auto* places = browser.findChildWithID (placesButtonId))
    {
        places->setBounds (folderLine.removeFromRight (84));
        folderLine.removeFromRight (6);
    }

    if (auto* label = browser.findChildWithID (folderLabelId))
        label->setBounds (folderLine.removeFromLeft (labelWidth));

    if (auto* pathBox = browser.findChildWithID (pathBoxId))
        pathBox->setBounds (folderLine);

    // The bottom line holds the file-name box, indented by the label width; the list fills what
    // remains between the two lines.
    auto nameLine = area.removeFromBottom (lineHeight);
    area.removeFromBottom (gap);

    if (filenameBox != nullptr)
        filenameBox->setBounds (nameLine.withTrimmedLeft (labelWidth));

    // The list is given through its display interface, so it is cast to reach its Component; if
    // the cast fails, the list is not placed.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (area);
}

void TamberonChooserLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The background has rounded 3-pixel corners; drawTextEditorOutline draws the frame
    // separately.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 3.0f);
}

void TamberonChooserLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An editor counts as focused when it or a child holds focus and it is not read-only; a
    // focused editor gets the accent outline at 1.5 pixels.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The half-pixel inset keeps the stroke inside the editor's bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 3.0f, focused ? 1.5f : 1.0f);
}

juce::Font TamberonChooserLookAndFeel::getLabelFont (juce::Label&)
{
    // Labels and text buttons both use size 13.
    return TamberonFonts::font (13.0f);
}

juce::Font TamberonChooserLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return TamberonFonts::font (13.0f);
}
