#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The system's combo box: it remembers whether the mouse is over it, and the look-and-feel draws its
    hover or normal skin from that (plain framework combo boxes get no skin). */
class TamberonComboBox : public juce::ComboBox
{
public:
    TamberonComboBox();
    ~TamberonComboBox() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** True while the mouse is over the box. */
    bool hovered = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonComboBox)
};
