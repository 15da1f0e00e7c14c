#pragma once

#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Shell/TamberonMainComponent.h"
#include "Shell/TamberonXEventWatch.h"
#include "Storage/TamberonScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The program's one top-level window: fixed size, the window manager's own title bar, the menu bar
    drawn inside the window above the main component. On a screen whose free area is smaller than
    the window, the window is drawn smaller as a whole (its own scale factor), so that all of it shows;
    its content keeps its 1280 by 760 layout. Every time the window is made or destroyed it empties
    the scratch folder of the leftover scratch files of earlier runs, as the folder's owner
    (TamberonScratchFolder::Lock); while another instance owns the folder it leaves it alone. */
class MainAppWindow : public juce::DocumentWindow
{
public:
    /** scratchOwnership: the application's lock on the scratch folder; without one the window tries
        to take the lock itself and holds it while it exists. */
    explicit MainAppWindow (TamberonMainComponent::Options options = {},
                            std::shared_ptr<TamberonScratchFolder::Lock> scratchOwnership = {});
    ~MainAppWindow() override;

    /** Height of the menu bar inside the window; the window is that much taller than its content. */
    static constexpr int menuBarHeight = 24;

    /** Closes every group with its save prompts and quits; ignored while a dialog or a progress
        window is open. */
    void closeButtonPressed() override;

    /** Closes every group with its save prompt; false when the user cancelled. */
    bool clearWorkspace();

    /** Hands a command line in the framework's joined form to the main component. */
    void anotherInstanceStartedWith (const juce::String& commandLine);

    /** Hands absolute paths (from the program's own arguments or from a later start) to the main
        component, which imports them as a drop would. */
    void importPaths (const juce::StringArray& paths);

    TamberonMainComponent& getMainComponent() noexcept   { return *mainComponent; }

    /** Empties the scratch folder when this process owns it (see TamberonScratchFolder). At the start
        it also deals with what earlier runs left and says on standard error what it put right (an
        export that a kill stopped halfway); at the end it removes the records of the files it removed. */
    void cleanupDirectories (bool atStart);

    /** The scale at which a window of the given size, with room for the desktop's title bar and
        frame around it, fits the work area whole: 1 when it fits as it is, never above 1 nor below
        minimumScale. */
    static float scaleToFit (juce::Point<int> windowSize, juce::Rectangle<int> workArea);
    static constexpr float minimumScale = 0.5f;
    /** Room kept for the desktop's title bar and frame, which lie outside the window's own size. */
    static constexpr int frameWidth = 8, frameHeight = 40;

    /** Brought in front of an open dialog (by the desktop or the user), the window puts the dialog
        in front again: a dialog never hides behind the window it blocks. A modal drawn inside the
        window (a list's menu) comes to the front with the window itself. */
    void broughtToFront() override;

    /** The window's own scale (1 unless the screen is too small), times the desktop's. */
    float getDesktopScaleFactor() const override;
    float getFitScale() const noexcept   { return fitScale; }

private:
    /** True while the modal in front lives in a window of its own and blocks this one. */
    bool isBlockedByADialogOfItsOwn() const;

    /** Centres the window, as it is drawn, in the work area of the main screen. */
    void centreOnScreen (juce::Rectangle<int> workArea);

    float fitScale = 1.0f;
    bool bringingDialogsForward = false;
    std::shared_ptr<TamberonScratchFolder::Lock> scratchLock;
    TamberonLookAndFeel_WindowsMenuBar menuLookAndFeel;
    TamberonMainComponent* mainComponent = nullptr;   // owned as the content component
    TamberonXEventWatch xEventWatch;   // input that Xlib read aside still reaches this window and its dialogs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainAppWindow)
};
