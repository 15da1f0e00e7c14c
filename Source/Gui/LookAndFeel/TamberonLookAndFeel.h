#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application-wide skin: scroll bars, text buttons, the A/B toggle, alert and progress windows,
    the system's combo boxes and their pop-up lists, and tooltips, all drawn from the generated images
    in Resources (a missing image draws nothing). Menus of the menu bar and the context menus use
    TamberonLookAndFeel_WindowsMenuBar instead. */
class TamberonLookAndFeel : public juce::LookAndFeel_V2
{
public:
    TamberonLookAndFeel();
    ~TamberonLookAndFeel() override;

    bool areScrollbarButtonsVisible() override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** A button's text on one line: a text too long for the button is set smaller (down to
        minimumButtonTextHeight) and then narrower, never broken onto a second line. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    /** The font a button's text is drawn in, at its largest. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** The font a button's text of the given width in pixels is drawn in (see drawButtonText). */
    juce::Font getFittedButtonFont (juce::TextButton&, int textWidth);
    static constexpr float minimumButtonTextHeight = 11.0f;

    /** A new TamberonAlertBox without icon that the caller owns; one to three buttons get the standard
        return codes and keys (TamberonDialogs::standardButtons), any other count none. Safe to call
        from a worker thread: it then holds the message-manager lock while it builds the window. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    /** The text on a progress bar: the whole percent, truncated ("99%" at 0.999). */
    static juce::String getProgressText (double progress);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** The size of a tip: its laid-out width + 44, and 41 pixels high for a path (a tip holding "/",
        drawn on two lines) or 27 otherwise. */
    void getTooltipSize (const juce::String& tipText, int& width, int& height);
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Draws the image stretched to w x h in three slices: the left and right strips keep their
        widths (so rounded ends keep their shape), only the middle strip is stretched in width. */
    void drawImageWithEdgesPreserved (juce::Graphics&, const juce::Image&, int x, int y, int w, int h,
                                      int left, int right);

private:
    juce::Image comboHover, comboNormal;
    juce::Image listTop, topItemSelected, topItem, midItemSelected, midItem, listBottom, bottomItemSelected, bottomItem;
    juce::Image tooltipArrow, tooltipNW, tooltipNE, tooltipSW, tooltipSE;
    juce::Image hTrackLeft, hTrackMid, hTrackRight, hThumbLeft, hThumbMid, hThumbRight;
    juce::Image vTrackTop, vTrackMid, vTrackBottom, vThumbTop, vThumbMid, vThumbBottom;
    juce::Image progressEmpty, progressFilled;
    juce::Image alertBackground;
    juce::Image buttonNormal, buttonHover;
    juce::Image abANormal, abAHover, abBNormal, abBHover, abDisabled;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonLookAndFeel)
};
