#include "Shell/MainAppWindow.h"

#include "Shell/TamberonMainComponent.h"
#include "Model/GroupFileCheck.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Util/TamberonPaths.h"

#include <iostream>

MainAppWindow::MainAppWindow (TamberonMainComponent::Options options,
                              std::shared_ptr<TamberonScratchFolder::Lock> scratchOwnership)
    : juce::DocumentWindow (juce::JUCEApplicationBase::getInstance() != nullptr
                                ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
                                : juce::String ("tamberon"),
                            juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            false),
      scratchLock (std::move (scratchOwnership))
{
    if (scratchLock == nullptr)
    {
        scratchLock = std::make_shared<TamberonScratchFolder::Lock> (TamberonPaths::getScratchFolder());

        if (! scratchLock->tryAcquire())
            std::cerr << "tamberon: the scratch folder " << scratchLock->getFolder().getFullPathName()
                      << " belongs to another running instance or cannot be made; it is left as it is" << std::endl;
    }

    setOpaque (true);
    setWantsKeyboardFocus (false);

    mainComponent = new TamberonMainComponent (*this, std::move (options));
    setContentOwned (mainComponent, true);

    // The menus are drawn inside the window: the window grows by the bar so that the content keeps
    // its size and every widget its place.
    setMenuBar (mainComponent, menuBarHeight);
    // Asked for before the window is on the desktop: the framework makes a window on the desktop
    // again for a new title bar and brings it to the front, which would show it at once, where it was
    // made (the screen's corner), before it could be placed.
    setUsingNativeTitleBar (true);
    juce::LookAndFeel::getDefaultLookAndFeel().setUsingNativeAlertWindows (true);
    setLookAndFeel (&menuLookAndFeel);

    setResizable (false, false);

    // The scale is known before the window takes its size, so that the desktop window is made at
    // the size it is drawn at.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto workArea = display != nullptr ? display->userArea : juce::Rectangle<int>();

    if (! workArea.isEmpty())
        fitScale = scaleToFit ({ TamberonMainComponent::contentWidth, TamberonMainComponent::contentHeight + menuBarHeight },
                               workArea);

    setContentComponentSize (TamberonMainComponent::contentWidth, TamberonMainComponent::contentHeight);

    // Made on the desktop at its size and scale, and placed before it is shown, as the dialogs are:
    // a window manager frames it where it was asked to be, and never at the screen's corner.
    addToDesktop();

    if (workArea.isEmpty())
        centreWithSize (getWidth(), getHeight());
    else if (! TamberonDesktopWindows::centreOnScreen (*this, workArea))
        centreOnScreen (workArea);

    setVisible (true);
    mainComponent->grabKeyboardFocus();   // the command keys reach the main component's key map

    cleanupDirectories (true);
}

MainAppWindow::~MainAppWindow()
{
    cleanupDirectories (false);
    setMenuBar (nullptr);
    clearContentComponent();
    mainComponent = nullptr;
    setLookAndFeel (nullptr);
}

float MainAppWindow::scaleToFit (juce::Point<int> windowSize, juce::Rectangle<int> workArea)
{
    if (windowSize.x <= 0 || windowSize.y <= 0)
        return 1.0f;

    const auto across = (float) (workArea.getWidth() - frameWidth) / (float) windowSize.x;
    const auto down = (float) (workArea.getHeight() - frameHeight) / (float) windowSize.y;
    return juce::jlimit (minimumScale, 1.0f, juce::jmin (across, down));
}

float MainAppWindow::getDesktopScaleFactor() const
{
    return fitScale * juce::DocumentWindow::getDesktopScaleFactor();
}

void MainAppWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();

    // Bringing the dialogs forward raises their windows, which the framework reports back as a
    // window brought to front: this window's own report, for a modal drawn inside it, would land
    // here again. Such a modal (a list's right-click menu) is in front with the window already.
    if (bringingDialogsForward || ! isBlockedByADialogOfItsOwn())
        return;

    const juce::ScopedValueSetter<bool> once (bringingDialogsForward, true);
    juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (false);
}

bool MainAppWindow::isBlockedByADialogOfItsOwn() const
{
    if (! isCurrentlyBlockedByAnotherModalComponent())
        return false;

    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->getTopLevelComponent() != this;
}

void MainAppWindow::centreOnScreen (juce::Rectangle<int> workArea)
{
    // The window's position is in its own scaled units: the centre is found on the screen, where
    // the window takes its size times its scale, with room for the title bar above it.
    const auto scale = fitScale;
    const auto drawnWidth = (float) getWidth() * scale;
    const auto drawnHeight = (float) getHeight() * scale;
    auto x = (float) workArea.getCentreX() - drawnWidth / 2.0f;
    auto y = (float) workArea.getCentreY() - drawnHeight / 2.0f + (float) frameHeight / 2.0f;

    x = juce::jmax ((float) workArea.getX(), x);
    y = juce::jmax ((float) workArea.getY(), y);
    setTopLeftPosition (juce::roundToInt (x / scale), juce::roundToInt (y / scale));
}

void MainAppWindow::closeButtonPressed()
{
    // The window manager's close button reaches the window even while a dialog or a progress window
    // in front of it blocks everything else; such a click is ignored like the others (a running job
    // may be using a group that closing would destroy).
    if (TamberonMainComponent::isShowingDialog())
        return;

    if (mainComponent->clearWorkspace())
        mainComponent->quitApp();
}

bool MainAppWindow::clearWorkspace()
{
    return mainComponent->clearWorkspace();
}

void MainAppWindow::anotherInstanceStartedWith (const juce::String& commandLine)
{
    mainComponent->processCommandLineArgs (commandLine);
}

void MainAppWindow::importPaths (const juce::StringArray& paths)
{
    mainComponent->importPaths (paths);
}

void MainAppWindow::cleanupDirectories (bool atStart)
{
    if (scratchLock == nullptr || ! scratchLock->isHeld())
        return;

    if (! atStart)
    {
        TamberonScratchFolder::cleanUpAtEnd (*scratchLock, GroupFileCheck::isGroupFile, TamberonPaths::getAnalysisOutputFolder(),
                                             GroupFileCheck::holdsTracks);
        return;
    }

    // The groups an earlier run left unsaved stay, and are listed again.
    juce::StringArray notes;
    juce::Array<juce::File> unsavedGroups;
    TamberonScratchFolder::cleanUp (*scratchLock, GroupFileCheck::isGroupFile, TamberonPaths::getAnalysisOutputFolder(), &notes,
                                    GroupFileCheck::holdsTracks, &unsavedGroups);

    for (auto& note : notes)
        std::cerr << "tamberon: " << note << std::endl;

    mainComponent->reopenUnsavedGroups (unsavedGroups, notes);
}
