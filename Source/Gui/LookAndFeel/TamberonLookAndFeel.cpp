/*
 * Draws the program's widgets from images loaded once in the constructor, and sets the framework
 * colours and default face to match. Most painting goes through drawImageWithEdgesPreserved, which
 * stretches only the middle of an image so its ends keep their shape. Scroll bars instead place
 * end caps and tile a middle image between them. Combo boxes are painted only when they are
 * TamberonComboBox, whose hovered flag picks both the image and the text colour. Tooltips size
 * themselves from their text and split a file path over two lines.
 */
#include "LookAndFeel/TamberonLookAndFeel.h"

#include "LookAndFeel/TamberonAlertBox.h"
#include "LookAndFeel/TamberonFonts.h"
#include "Util/TamberonPaths.h"
#include "Widgets/TamberonComboBox.h"
#include "Workspace/TamberonDialogs.h"

#include <memory>

namespace
{
    // GetResourceFile resolves the relative path. ImageCache returns an invalid image when the
    // file cannot be read, and every drawing helper skips invalid images.
    juce::Image load (const char* relativePath)
    {
        return juce::ImageCache::getFromFile (GetResourceFile (relativePath));
    }

    /** Draws the image into the area with the placement, unless it is null. */
    void place (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, juce::RectanglePlacement placement)
    {
        if (image.isValid() && ! area.isEmpty())
            g.drawImage (image, area.toFloat(), placement);
    }

    /** Fills the area with the image tiled from the component's origin. */
    void tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
    {
        if (image.isValid() && ! area.isEmpty())
        {
            // The fill is anchored at 0,0 of the context, not at the area's corner, so successive
            // tiles of the track and thumb middles share one grid with the component.
            g.setTiledImageFill (image, 0, 0, 1.0f);
            g.fillRect (area);
        }
    }
}

// Each image is read here once; the paint methods only read these members and never load.
TamberonLookAndFeel::TamberonLookAndFeel()
    : comboHover (load ("./Resources/combobox/comboboxHover.png")),
      comboNormal (load ("./Resources/combobox/comboboxNormal.png")),
      listTop (load ("./Resources/combobox/comboboxActiveTop.png")),
      topItemSelected (load ("./Resources/combobox/comboboxActiveTopSelectedItem.png")),
      topItem (load ("./Resources/combobox/comboboxActiveTopItem.png")),
      midItemSelected (load ("./Resources/combobox/comboboxActiveMidSelectedItem.png")),
      midItem (load ("./Resources/combobox/comboboxActiveMidItem.png")),
      listBottom (load ("./Resources/combobox/comboboxActiveBottom.png")),
      bottomItemSelected (load ("./Resources/combobox/comboboxActiveBottomSelectedItem.png")),
      bottomItem (load ("./Resources/combobox/comboboxActiveBottomItem.png")),
      tooltipArrow (load ("./Resources/tooltip/tooltipArrow.png")),
      tooltipNW (load ("./Resources/tooltip/tooltipCornerNW.png")),
      tooltipNE (load ("./Resources/tooltip/tooltipCornerNE.png")),
      tooltipSW (load ("./Resources/tooltip/tooltipCornerSW.png")),
      tooltipSE (load ("./Resources/tooltip/tooltipCornerSE.png")),
      hTrackLeft (load ("./Resources/scrollbar/scrollbarHorizontalPathLeft.png")),
      hTrackMid (load ("./Resources/scrollbar/scrollbarHorizontalPathMid.png")),
      hTrackRight (load ("./Resources/scrollbar/scrollbarHorizontalPathRight.png")),
      hThumbLeft (load ("./Resources/scrollbar/scrollbarHorizontalSelectorLeft.png")),
      hThumbMid (load ("./Resources/scrollbar/scrollbarHorizontalSelectorMid.png")),
      hThumbRight (load ("./Resources/scrollbar/scrollbarHorizontalSelectorRight.png")),
      vTrackTop (load ("./Resources/scrollbar/scrollbarVerticalPathTop.png")),
      vTrackMid (load ("./Resources/scrollbar/scrollbarVerticalPathMid.png")),
      vTrackBottom (load ("./Resources/scrollbar/scrollbarVerticalPathBottom.png")),
      vThumbTop (load ("./Resources/scrollbar/scrollbarVerticalSelectorTop.png")),
      vThumbMid (load ("./Resources/scrollbar/scrollbarVerticalSelectorMid.png")),
      vThumbBottom (load ("./Resources/scrollbar/scrollbarVerticalSelectorBottom.png")),
      progressEmpty (load ("./Resources/progressBar/progressBarEmpty.png")),
      progressFilled (load ("./Resources/progressBar/progressBarFilled.png")),
      alertBackground (load ("./Resources/popUp/popUpBase.png")),
      buttonNormal (load ("./Resources/button/buttonNormal.png")),
      buttonHover (load ("./Resources/button/buttonHover.png")),
      abANormal (load ("./Resources/abSwitch/abSwitchANormal.png")),
      abAHover (load ("./Resources/abSwitch/abSwitchAHover.png")),
      abBNormal (load ("./Resources/abSwitch/abSwitchBNormal.png")),
      abBHover (load ("./Resources/abSwitch/abSwitchBHover.png")),
      abDisabled (load ("./Resources/abSwitch/abSwitchDisabled.png"))
{
    // Transparent backgrounds leave all surface colour to the images for progress bars, combo
    // boxes, pop-up menus and alerts; the text colours set here are for text drawn over those
    // images.
    setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::textColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffd0d0d0));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, juce::Colours::whitesmoke);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, juce::Colours::whitesmoke);

    // Every font the framework asks for through this look-and-feel is DejaVu Sans when installed.
    if (auto face = TamberonFonts::getTypeface (false))
        setDefaultSansSerifTypeface (face);
}

TamberonLookAndFeel::~TamberonLookAndFeel() = default;

//==============================================================================
void TamberonLookAndFeel::drawImageWithEdgesPreserved (juce::Graphics& g, const juce::Image& image, int x, int y,
                                                       int w, int h, int left, int right)
{
    // The caller's left and right widths serve as both source and destination widths of the end
    // strips.
    if (! image.isValid() || w <= 0 || h <= 0)
        return;

    const int iw = image.getWidth(), ih = image.getHeight();

    // Example: a 100-px-wide image drawn to w = 300 with left = right = 20 copies source 0..20 to
    // x..x+20. It stretches source 20..80 (60 px) over 260 px from x+20, then copies source
    // 80..100 to x+280..x+300.
    g.drawImage (image, x, y, left, h, 0, 0, left, ih);

    // When w < left + right (say w = 30 with 20 + 20), the middle is skipped and the two end
    // strips overlap by 10 pixels.
    if (w - left - right > 0 && iw - left - right > 0)
        g.drawImage (image, x + left, y, w - left - right, h, left, 0, iw - left - right, ih);

    g.drawImage (image, x + w - right, y, right, h, iw - right, 0, right, ih);
}

//==============================================================================
bool TamberonLookAndFeel::areScrollbarButtonsVisible()   { return false; }
int TamberonLookAndFeel::getDefaultScrollbarWidth()      { return 12; }

int TamberonLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // The framework keeps the thumb at least this long along the bar.
    return bar.isVertical() ? 12 : 16;
}

// Cap sizes come from the images themselves: with 6-px top and bottom caps and height 200, the
// track middle is tiled from y+6 to y+194. The thumb is drawn the same way over
// thumbStart..thumbStart+thumbSize; when thumbSize is below the two thumb caps together, the
// middle area is empty and tile draws nothing.
void TamberonLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStart, int thumbSize, bool, bool)
{
    // Caps are scaled into their box keeping their proportions and pushed to its left edge rather
    // than stretched to the bar's width.
    const juce::RectanglePlacement xLeft (juce::RectanglePlacement::xLeft);

    if (isScrollbarVertical)
    {
        const int top = vTrackTop.getHeight(), bottom = vTrackBottom.getHeight();
        place (g, vTrackTop, { x, y, width, top }, xLeft);
        tile (g, vTrackMid, { x, y + top, width, height - top - bottom });
        place (g, vTrackBottom, { x, y + height - bottom, width, bottom }, xLeft);

        const int thumbTop = vThumbTop.getHeight(), thumbBottom = vThumbBottom.getHeight();
        place (g, vThumbTop, { x, thumbStart, width, thumbTop }, xLeft);
        tile (g, vThumbMid, { x, thumbStart + thumbTop, width, thumbSize - thumbBottom - thumbTop });
        place (g, vThumbBottom, { x, thumbStart + thumbSize - thumbBottom, width, thumbBottom }, xLeft);
    }
    else
    {
        // The horizontal bar mirrors the vertical one, with cap widths instead of heights.
        const int left = hTrackLeft.getWidth(), right = hTrackRight.getWidth();
        place (g, hTrackLeft, { x, y, left, height }, xLeft);
        tile (g, hTrackMid, { x + left, y, width - right - left, height });
        place (g, hTrackRight, { x + width - right, y, right, height }, xLeft);

        const int thumbLeft = hThumbLeft.getWidth(), thumbRight = hThumbRight.getWidth();
        place (g, hThumbLeft, { thumbStart, y, thumbLeft, height }, xLeft);
        tile (g, hThumbMid, { thumbStart + thumbLeft, y, thumbSize - thumbRight - thumbLeft, height });
        place (g, hThumbRight, { thumbStart + thumbSize - thumbRight, y, thumbRight, height }, xLeft);
    }
}

//==============================================================================
void TamberonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool isMouseOver, bool isButtonDown)
{
    // The hover image shows only while the mouse is over the button and not pressed, so a pressed
    // button shows the normal image; both use 20-px end strips.
    drawImageWithEdgesPreserved (g, isMouseOver && ! isButtonDown ? buttonHover : buttonNormal, 0, 0,
                                 button.getWidth(), button.getHeight(), 20, 20);
}

void TamberonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool)
{
    const bool on = button.getToggleState();
    // Disabled wins over hover and state; otherwise the toggle state picks B when on and A when
    // off.
    const juce::Image& image = ! button.isEnabled() ? abDisabled
                             : isMouseOver ? (on ? abBHover : abAHover)
                             : (on ? abBNormal : abANormal);

    if (image.isValid())
        g.drawImage (image, 0, 0, button.getWidth(), button.getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

juce::Font TamberonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Example: a 20-px button gets 12-px text; any button 25 px or taller gets the 15-px cap.
    return TamberonFonts::font (juce::jmin (15.0f, (float) buttonHeight * 0.6f));
}

juce::Font TamberonLookAndFeel::getFittedButtonFont (juce::TextButton& button, int textWidth)
{
    auto font = getTextButtonFont (button, button.getHeight());

    // Shrinks in half-pixel steps until the text fits: text that fits only at 13.2 goes 15, 14.5,
    // 14, 13.5, 13 and stops at 13. The jmax stops the last step at minimumButtonTextHeight, which
    // also ends the loop when the text still does not fit.
    while (font.getHeight() > minimumButtonTextHeight && font.getStringWidthFloat (button.getButtonText()) > (float) textWidth)
        font = font.withHeight (juce::jmax (minimumButtonTextHeight, font.getHeight() - 0.5f));

    return font;
}

void TamberonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Example: a 24-px button gets yIndent min(4, 7) = 4 and sideIndent min(8, 24/4+2 = 8) = 8,
    // leaving width − 16 for the text.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int sideIndent = juce::jmin (8, button.getHeight() / 4 + 2);
    const int textWidth = button.getWidth() - 2 * sideIndent;

    // A button no wider than its two side indents draws no text.
    if (textWidth <= 0)
        return;

    g.setFont (getFittedButtonFont (button, textWidth));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // With one line and a 0.75 minimum horizontal scale, text the font loop could not fit is
    // squeezed to as little as three quarters width before drawFittedText truncates it.
    g.drawFittedText (button.getButtonText(), sideIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                      juce::Justification::centred, 1, 0.75f);
}

//==============================================================================
juce::AlertWindow* TamberonLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                           const juce::String& button1, const juce::String& button2,
                                                           const juce::String& button3, juce::MessageBoxIconType iconType,
                                                           int numButtons, juce::Component* associatedComponent)
{
    // A worker thread may ask for an alert: it waits here until the message thread is free. On the
    // message thread itself no lock is needed (and taking it would wait for ourselves).
    std::unique_ptr<juce::MessageManagerLock> lock;

    if (! juce::MessageManager::existsAndIsCurrentThread())
        lock = std::make_unique<juce::MessageManagerLock>();

    // The lock, if taken, is held until the function returns, so the box and its buttons are built
    // under it.
    auto* box = new TamberonAlertBox (title, message, iconType, associatedComponent);
    // Not opaque, so the transparent parts of the background image are not filled by the
    // framework.
    box->setOpaque (false);
    box->setAlwaysOnTop (false);

    juce::StringArray texts;

    // Only the first numButtons texts are kept: numButtons = 2 keeps button1 and button2. A count
    // of 0 or above 3 passes an empty list on.
    if (numButtons >= 1 && numButtons <= 3)
        for (auto& text : { button1, button2, button3 })
            if (texts.size() < numButtons)
                texts.add (text);

    // Each entry supplies the button's text, return code and two shortcut keys.
    for (auto& b : TamberonDialogs::standardButtons (texts))
        box->addButton (b.text, b.code, b.key1, b.key2);

    return box;
}

void TamberonLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                        juce::TextLayout& textLayout)
{
    // An alert is a window of its own; without a compositor it is opaque (see the pop-up background).
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (juce::Colour (0xff18181a));

    // The background image goes over any fallback fill, with 20-px end strips left unstretched.
    drawImageWithEdgesPreserved (g, alertBackground, 0, 0, alert.getWidth(), alert.getHeight(), 20, 20);
    textLayout.draw (g, textArea.toFloat());
}

//==============================================================================
void TamberonLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress,
                                           const juce::String&)
{
    // An indeterminate bar (negative progress) stays blank.
    if (progress < 0.0 || progress > 1.0)
        return;

    // The empty image spans the full width; the filled one spans the progress fraction but never
    // less than 20 px, the width of its two 10-px caps. At 0.05 on a 200-px bar, 10 px is raised
    // to 20.
    drawImageWithEdgesPreserved (g, progressEmpty, 0, 0, width, height, 10, 10);
    drawImageWithEdgesPreserved (g, progressFilled, 0, 0, juce::jmax (20, juce::roundToInt (width * progress)), height, 10, 10);

    g.setColour (juce::Colours::white);
    g.drawFittedText (getProgressText (progress), 0, 0, width, height,
                      juce::Justification::centred, 1, 0.7f);
}

juce::String TamberonLookAndFeel::getProgressText (double progress)
{
    // The int cast truncates, so 1.0 gives "100%" and 0.5 gives "50%".
    return juce::String ((int) (progress * 100.0)) + "%";
}

//==============================================================================
void TamberonLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Without a compositor the framework makes pop-up windows opaque, and whatever the caps and items
    // leave transparent (rounded corners, the 2-px margins) would show undefined pixels: give the
    // window the list's colour first.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (juce::Colour (0xff262628));

    // Only the top and bottom caps are drawn here; the items paint everything between them.
    drawImageWithEdgesPreserved (g, listTop, 0, 0, width, listTop.getHeight(), 20, 20);
    drawImageWithEdgesPreserved (g, listBottom, 0, height - listBottom.getHeight(), width, listBottom.getHeight(), 20, 20);
}

void TamberonLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool,
                                             bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                             const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const int w = area.getWidth(), h = area.getHeight();
    const auto lower = text.toLowerCase();
    // Items whose text is "kick" or "other" in any letter case take the top and bottom item
    // images; every other item takes the middle ones.
    const bool top = lower == "kick", bottom = lower == "other";

    g.setFont (TamberonFonts::font (12.0f));

    const juce::Image* image = nullptr;
    juce::Colour colour (0xffb3b3b3);

    // A highlighted or ticked item uses the selected image. Ticked text turns white, while an item
    // that is only highlighted keeps the unselected grey.
    if (isHighlighted || isTicked)
    {
        image = top ? &topItemSelected : bottom ? &bottomItemSelected : &midItemSelected;
        colour = isTicked ? juce::Colour (0xffffffff) : juce::Colour (0xffb3b3b3);
    }
    else if (isSeparator)
        image = &midItem;
    else
        image = top ? &topItem : bottom ? &bottomItem : &midItem;

    drawImageWithEdgesPreserved (g, *image, 0, 0, w, h, 20, 20);

    // Text is inset by 7% of the width on each side: a 100-px item draws text between x = 7 and x
    // = 93.
    const juce::Rectangle<int> textArea ((int) (0.07 * w), 0, (int) (w - 0.14 * w), h);
    g.setColour (colour);

    // A separator gets a centred dash, and the grey set here stays in force for the text drawn
    // next.
    if (isSeparator)
    {
        g.setColour (juce::Colour (0xffb3b3b3));
        g.drawText ("-", textArea, juce::Justification::centred, true);
    }

    // The item reads as the closed box shows it ("OH", "HiHat").
    g.drawText (text, textArea, juce::Justification::centred, true);
}

void TamberonLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    // 25 px when the menu passes a standard item height, 35 when it passes 0; the width is 95% of
    // that, so 23 or 33.
    idealHeight = standardMenuItemHeight != 0 ? 25 : 35;
    idealWidth = idealHeight * 95 / 100;
}

//==============================================================================
void TamberonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                        juce::ComboBox& box)
{
    // Any other combo box gets no background from this method, since the image choice needs
    // TamberonComboBox's hovered flag.
    auto* combo = dynamic_cast<TamberonComboBox*> (&box);

    if (combo == nullptr)
        return;

    // The hover state drives both the image and the text colour set on the box, so the label
    // follows the image.
    if (combo->hovered)
    {
        drawImageWithEdgesPreserved (g, comboHover, 0, 0, width, height, 20, 40);
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    }
    else
    {
        drawImageWithEdgesPreserved (g, comboNormal, 0, 0, width, height, 20, 40);
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd0d0d0));
    }
}

juce::Font TamberonLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return TamberonFonts::font (12.0f);
}

juce::Label* TamberonLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label ({}, {});
    label->setFont (TamberonFonts::font (12.0f));
    return label;
}

void TamberonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label takes the middle 80% of the box: a 100 x 30 box places it at 10,3 with size 80 x
    // 24.
    label.setBounds (box.getLocalBounds().toFloat()
                         .getProportion (juce::Rectangle<float> (0.1f, 0.1f, 0.8f, 0.8f))
                         .toNearestInt());
}

//==============================================================================
void TamberonLookAndFeel::getTooltipSize (const juce::String& tipText, int& width, int& height)
{
    juce::AttributedString s;
    s.append (tipText, juce::Font());

    juce::TextLayout layout;
    // Width is measured in the framework's default font, with lines no wider than 800 px; the
    // height depends only on whether the text holds "/".
    layout.createLayout (s, 800.0f);

    width = (int) (layout.getWidth() + 44.0f);
    height = tipText.contains ("/") ? 41 : 27;
}

juce::Rectangle<int> TamberonLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int>)
{
    int w = 0, h = 0;
    getTooltipSize (tipText, w, h);
    // The tip is centred horizontally on the pointer, with its top edge at the pointer's height.
    return { screenPos.x - w / 2, screenPos.y, w, h };
}

void TamberonLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The arrow is centred on the top edge, and the body starts below it at the arrow's height.
    const int ah = tooltipArrow.getHeight();

    if (tooltipArrow.isValid())
        g.drawImageAt (tooltipArrow, width / 2 - tooltipArrow.getWidth() / 2, 0);

    g.setColour (juce::Colour (0xffb3b3b3));
    // The body is three rectangles: a full-width middle, plus top and bottom strips inset by 3 px,
    // leaving 3 x 3 corners for the corner images. Width 100, height 27 and a 6-px arrow give
    // strips at y 6..9 and 24..27 (x 3..97) and the middle at y 9..24.
    g.fillRect (3, ah, width - 6, 3);
    g.fillRect (0, ah + 3, width, height - 6 - ah);
    g.fillRect (3, height - 3, width - 6, 3);

    for (auto [image, x, y] : { std::tuple<const juce::Image*, int, int> { &tooltipNW, 0, ah },
                                { &tooltipNE, width - 3, ah },
                                { &tooltipSW, 0, height - 3 },
                                { &tooltipSE, width - 3, height - 3 } })
        if (image->isValid())
            g.drawImageAt (*image, x, y);

    g.setColour (juce::Colour (0xff333333));

    // Only text starting with "/" becomes a file. It is split into the parent folder above and the
    // file name below only when TamberonPaths::isFile accepts it; any other text is drawn once in
    // the upper band.
    const juce::File file (text.startsWith ("/") ? juce::File (text) : juce::File());

    if (text.contains ("/") && file != juce::File() && TamberonPaths::isFile (file))
    {
        g.drawText (file.getParentDirectory().getFullPathName(), juce::Rectangle<int> (0, 8, width, 16),
                    juce::Justification::centred, false);
        g.drawText (file.getFileName(), juce::Rectangle<int> (0, 17, width, 27), juce::Justification::centred, false);
    }
    else
        g.drawText (text, juce::Rectangle<int> (0, 8, width, 16), juce::Justification::centred, false);
}
