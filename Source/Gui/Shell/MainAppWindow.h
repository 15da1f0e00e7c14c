#pragma once

#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Shell/TamberonMainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's one top-level window: fixed size, the window manager's own title bar, the menu bar
    drawn inside the window above the main component. Every time the window is made or destroyed it
    empties the scratch folder of the leftover scratch files of earlier runs. */
class MainAppWindow : public juce::DocumentWindow
{
public:
    explicit MainAppWindow (TamberonMainComponent::Options options = {});
    ~MainAppWindow() override;

    /** Height of the menu bar inside the window; the window is that much taller than its content. */
    static constexpr int menuBarHeight = 24;

    /** Closes every group with its save prompts and quits; ignored while a dialog or a progress
        window is open. */
    void closeButtonPressed() override;

    /** Closes every group with its save prompt; false when the user cancelled. */
    bool clearWorkspace();

    /** Hands a command line (from the start or from a later start) to the main component. */
    void anotherInstanceStartedWith (const juce::String& commandLine);

    TamberonMainComponent& getMainComponent() noexcept   { return *mainComponent; }

    /** Empties the scratch folder (see TamberonScratchFolder). */
    static void cleanupDirectories();

private:
    TamberonLookAndFeel_WindowsMenuBar menuLookAndFeel;
    TamberonMainComponent* mainComponent = nullptr;   // owned as the content component

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAppWindow)
};
