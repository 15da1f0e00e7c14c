/*
 * Draws one row of the track picker and reports its clicks. The row paints the track's display
 * name, with a disabled combo for the drum type and a check box beside it. A click on the box, or
 * anywhere else on the row through mouseDown, reaches buttonClicked, which asks the picker to
 * invert the flag for the row number. The picker calls updateData after each content update, so
 * the box and isTicked follow the picker's flags rather than the row's own clicks.
 */
#include "Settings/FileBrowserTrackImportCustomComponent.h"

#include "Settings/FileBrowserTrackImportComponentInterface.h"
#include "Util/TamberonFileNames.h"
#include "Util/TamberonText.h"

FileBrowserTrackImportCustomComponent::FileBrowserTrackImportCustomComponent (FileBrowserTrackImportComponentInterface& pickerToUse)
    : picker (pickerToUse)
{
    // The combo is disabled and lets clicks through, so a press over it falls to the row's
    // mouseDown and ticks the row.
    drumTypeCombo.setEnabled (false);
    drumTypeCombo.setInterceptsMouseClicks (false, false);
    checkBox.addListener (this);

    addAndMakeVisible (drumTypeCombo);
    addAndMakeVisible (checkBox);
}

FileBrowserTrackImportCustomComponent::~FileBrowserTrackImportCustomComponent()
{
    checkBox.removeListener (this);
}

void FileBrowserTrackImportCustomComponent::updateData (const juce::String& newPath, int newRow, DrumType type,
                                                        bool selected, juce::WeakReference<Track> newTrack)
{
    path = newPath;
    row = newRow;
    // The combo item ID is the DrumType value itself.
    drumTypeCombo.setSelectedId ((int) type, juce::sendNotificationAsync);

    // The box is ticked only when there is a track. isTicked keeps the flag as given, and the text
    // colour follows it.
    checkBox.setToggleState (newTrack != nullptr && selected, juce::dontSendNotification);
    isTicked = selected;
    track = newTrack;
    repaint();
}

juce::String FileBrowserTrackImportCustomComponent::getDisplayName() const
{
    return TamberonText::forDisplay (TamberonFileNames::nameOf (path));
}

void FileBrowserTrackImportCustomComponent::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.setColour (isTicked ? juce::Colours::white : juce::Colour (0xffd6d6d6));
    // The name goes between the box, which ends at x 33, and the combo, which starts at x 176. It
    // is cut with an ellipsis when it is longer than 130 pixels.
    g.drawText (getDisplayName(), 40, 0, 130, getHeight(), juce::Justification::centredLeft, true);
}

void FileBrowserTrackImportCustomComponent::resized()
{
    checkBox.setBounds (5, 9, 28, 28);
    drumTypeCombo.setBounds (176, 7, 95, 30);
}

void FileBrowserTrackImportCustomComponent::mouseEnter (const juce::MouseEvent&)
{
    checkBox.highlighted = true;
    checkBox.repaint();
}

void FileBrowserTrackImportCustomComponent::mouseExit (const juce::MouseEvent&)
{
    checkBox.highlighted = false;
    checkBox.repaint();
}

void FileBrowserTrackImportCustomComponent::mouseDown (const juce::MouseEvent&)
{
    // The synchronous notification runs buttonClicked before mouseDown returns.
    checkBox.setToggleState (! checkBox.getToggleState(), juce::sendNotificationSync);
}

void FileBrowserTrackImportCustomComponent::buttonClicked (juce::Button* button)
{
    // The row number is passed, and the picker maps it to a track index; a row without a track
    // asks for nothing.
    if (button == &checkBox && track != nullptr)
        picker.toggleSelection (row);
}

juce::String FileBrowserTrackImportCustomComponent::getTooltip()
{
    // The full path of the source file: the row shows its name only.
    return track != nullptr ? track->getFilename() : getDisplayName();
}
