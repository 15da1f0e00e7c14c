#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TamberonTabbedComponent;

/** The "Settings" dialog window around the tabbed pages. Escape and the close button cancel as the
    pages' "Cancel" does (whichever page shows, also while a field has the keys); Return presses the
    "Save" of the page that shows, unless the component with the keys takes Return itself. */
class TamberonSettingsWindow : public juce::DialogWindow
{
public:
    /** Owns the content; scale is the desktop scale of the component it opens over. */
    TamberonSettingsWindow (std::unique_ptr<TamberonTabbedComponent> content, float scale);
    ~TamberonSettingsWindow() override;

    void closeButtonPressed() override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    bool escapeKeyPressed() override;

private:
    void cancelAndClose();

    TamberonTabbedComponent& tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonSettingsWindow)
};
