#include "Shell/MainAppWindow.h"

#include "Shell/TamberonMainComponent.h"
#include "Util/TamberonUtilities.h"

#include <iostream>

MainAppWindow::MainAppWindow (TamberonMainComponent::Options options,
                              std::shared_ptr<TamberonScratchFolder::Lock> scratchOwnership)
    : juce::DocumentWindow (juce::JUCEApplicationBase::getInstance() != nullptr
                                ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
                                : juce::String ("tamberon"),
                            juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true),
      scratchLock (std::move (scratchOwnership))
{
    if (scratchLock == nullptr)
    {
        scratchLock = std::make_shared<TamberonScratchFolder::Lock> (TamberonUtilities::getScratchFolder());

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
    setUsingNativeTitleBar (true);
    juce::LookAndFeel::getDefaultLookAndFeel().setUsingNativeAlertWindows (true);
    setLookAndFeel (&menuLookAndFeel);

    setResizable (false, false);
    setContentComponentSize (TamberonMainComponent::contentWidth, TamberonMainComponent::contentHeight);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    mainComponent->grabKeyboardFocus();   // the command keys reach the main component's key map

    cleanupDirectories();
}

MainAppWindow::~MainAppWindow()
{
    cleanupDirectories();
    setMenuBar (nullptr);
    clearContentComponent();
    mainComponent = nullptr;
    setLookAndFeel (nullptr);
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

void MainAppWindow::cleanupDirectories()
{
    if (scratchLock != nullptr && scratchLock->isHeld())
        TamberonScratchFolder::cleanUp (*scratchLock);
}
