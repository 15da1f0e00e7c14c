#include "Settings/TamberonSettingsWindow.h"

#include "Settings/TamberonTabbedComponent.h"
#include "Widgets/TamberonDesktopWindows.h"

TamberonSettingsWindow::TamberonSettingsWindow (std::unique_ptr<TamberonTabbedComponent> content, float scale)
    : juce::DialogWindow ("Settings", juce::Colours::black, true, true, scale), tabs (*content)
{
    setContentOwned (content.release(), true);
    setResizable (false, false);
    TamberonDesktopWindows::useDesktopTitleBar (*this);
}

TamberonSettingsWindow::~TamberonSettingsWindow() = default;

void TamberonSettingsWindow::cancelAndClose()
{
    tabs.cancelWhenClosed();
    setVisible (false);
}

void TamberonSettingsWindow::closeButtonPressed()
{
    cancelAndClose();
}

void TamberonSettingsWindow::visibilityChanged()
{
    juce::DialogWindow::visibilityChanged();

    // Closed by any page's "Save" or "Cancel", Escape or the close button: what the audio page still
    // has on its way must not change the device that the dialog leaves.
    if (! isVisible())
        tabs.closed();
}

bool TamberonSettingsWindow::escapeKeyPressed()
{
    cancelAndClose();
    return true;
}

bool TamberonSettingsWindow::keyPressed (const juce::KeyPress& key)
{
    // Only keys that no child took come here: Return then means the page's default button.
    if (key == juce::KeyPress::returnKey)
    {
        if (auto* save = tabs.getSaveButtonOfCurrentPage())
            save->triggerClick();

        return true;
    }

    return juce::DialogWindow::keyPressed (key);
}
