#include "Shell/TamberonApplication.h"

#include "LookAndFeel/TamberonLookAndFeel.h"
#include "Shell/MainAppWindow.h"
#include "System/TamberonInstanceChannel.h"
#include "Shell/TamberonLoopWaker.h"
#include "Shell/TamberonQuitSignals.h"
#include "Util/TamberonPaths.h"
#include "Workspace/TamberonAlertDialogs.h"

#include <iostream>

/** Repeats a quit request once nothing makes it wait any more. */
struct TamberonApplication::WaitingQuit : public juce::Timer
{
    explicit WaitingQuit (TamberonApplication& a) : app (a) {}

    void timerCallback() override
    {
        if (app.mustQuitWait())
            return;

        stopTimer();
        app.systemRequestedQuit();
    }

    TamberonApplication& app;
};

/** Hands the paths that later starts handed over to the window on a later turn of the loop. */
struct TamberonApplication::HandOverDelivery : public juce::AsyncUpdater
{
    explicit HandOverDelivery (TamberonApplication& a) : app (a) {}
    void handleAsyncUpdate() override   { app.deliverHandOvers(); }

    TamberonApplication& app;
};

TamberonApplication::TamberonApplication()
    : waitingQuit (std::make_unique<WaitingQuit> (*this)),
      handOverDelivery (std::make_unique<HandOverDelivery> (*this))
{
}

TamberonApplication::~TamberonApplication()
{
    waitingQuit.reset();
    handOverDelivery.reset();
    mainWindow.reset();
}

void TamberonApplication::initialise (const juce::String&)
{
    // The arguments as the program got them, each one whole: the framework's joined command line
    // cannot tell a quote in a file name from a quote around one.
    const auto paths = TamberonInstanceChannel::makeAbsolutePaths (TamberonPaths::getCommandLineArguments(),
                                                                   TamberonPaths::getWorkingFolder());

    instanceChannel = std::make_unique<TamberonInstanceChannel> (TamberonInstanceChannel::getDefaultFolder(),
                                                                 TamberonPaths::getScratchFolder());
    instanceChannel->onHandOver = [this] (const juce::StringArray& handedOver) { return takeHandOver (handedOver); };

    // A start that does not become the instance ends before it touches the scratch folder.
    switch (instanceChannel->claim (paths))
    {
        case TamberonInstanceChannel::Claim::handedOver:
            instanceChannel.reset();
            setApplicationReturnValue (0);
            quit();
            return;

        case TamberonInstanceChannel::Claim::refused:
        {
            const auto reason = instanceChannel->getRefusalReason();
            instanceChannel.reset();
            std::cerr << "tamberon: " << reason << std::endl;
            showStartRefusal (reason, paths);
            setApplicationReturnValue (1);
            quit();
            return;
        }

        case TamberonInstanceChannel::Claim::becameInstance:
            break;
    }

    scratchLock = instanceChannel->getScratchOwnership();

    quitSignals = std::make_unique<TamberonQuitSignals>();
    quitSignals->onQuitRequest = [this] { systemRequestedQuit(); };
    loopWaker = std::make_unique<TamberonLoopWaker>();

    openMainWindow ({});
    mainWindow->importPaths (paths);
}

void TamberonApplication::openMainWindow (TamberonMainComponent::Options options)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainAppWindow> (std::move (options), scratchLock);
    handOverDelivery->triggerAsyncUpdate();
}

void TamberonApplication::shutdown()
{
    waitingQuit->stopTimer();
    handOverDelivery->cancelPendingUpdate();
    instanceChannel.reset();
    quitSignals.reset();
    mainWindow.reset();
    loopWaker.reset();
}

void TamberonApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    takeHandOver (TamberonMainComponent::parseCommandLine (commandLine, TamberonPaths::getWorkingFolder()));
}

bool TamberonApplication::takeHandOver (const juce::StringArray& paths)
{
    if (quitInProgress || quitDecided)
        return false;

    waitingHandOvers.add (paths);
    handOverDelivery->triggerAsyncUpdate();
    return true;
}

void TamberonApplication::deliverHandOvers()
{
    // While the window is being made (its start-up alerts run modal loops), the paths wait.
    if (mainWindow == nullptr)
        return;

    while (! waitingHandOvers.isEmpty())
        mainWindow->importPaths (waitingHandOvers.removeAndReturn (0));
}

bool TamberonApplication::mustQuitWait() const
{
    return TamberonMainComponent::isShowingDialog() || hasWaitingHandOvers()
            || (mainWindow != nullptr && mainWindow->getMainComponent().hasPendingImports());
}

void TamberonApplication::systemRequestedQuit()
{
    // A second request while the first one's save prompts are open waits for their answer.
    if (quitInProgress || quitDecided)
        return;

    if (mustQuitWait())
    {
        if (! waitingQuit->isTimerRunning())
            waitingQuit->startTimer (100);

        return;
    }

    waitingQuit->stopTimer();   // handled now

    {
        const juce::ScopedValueSetter<bool> inProgress (quitInProgress, true);

        if (mainWindow != nullptr && ! mainWindow->clearWorkspace())
            return;
    }

    // Later starts now wait for this process to end and then become the instance themselves.
    quitDecided = true;

    if (instanceChannel != nullptr)
        instanceChannel->stopListening();

    endRun();
}

void TamberonApplication::endRun()
{
    quit();

    if (loopWaker != nullptr)
        loopWaker->wake();
}

bool TamberonApplication::isQuitWaiting() const noexcept
{
    return waitingQuit->isTimerRunning();
}

void TamberonApplication::showStartRefusal (const juce::String& reason, const juce::StringArray& paths)
{
    // Without a display (a terminal without X) the line on standard error is all there is.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::StringArray names;

    for (auto& path : paths)
        names.add (juce::File (path).getFileName());

    constexpr int listed = 5;
    auto message = reason;

    if (! names.isEmpty())
    {
        message << "\n\nNot opened: " << names.joinIntoString (", ", 0, listed);

        if (names.size() > listed)
            message << " and " << (names.size() - listed) << " more";

        message << ".";
    }

    TamberonLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    TamberonAlertDialogs().ask ("Warning", message, TamberonDialogs::standardButtons ({ "OK" }));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
