#include "Shell/TamberonApplication.h"

#include "Shell/MainAppWindow.h"
#include "Shell/TamberonInstanceChannel.h"
#include "Shell/TamberonQuitSignals.h"

/** Repeats a quit request once no dialog or progress window is open any more. */
struct TamberonApplication::WaitingQuit : public juce::Timer
{
    explicit WaitingQuit (TamberonApplication& a) : app (a) {}

    void timerCallback() override
    {
        if (TamberonMainComponent::isShowingDialog())
            return;

        stopTimer();
        app.systemRequestedQuit();
    }

    TamberonApplication& app;
};

TamberonApplication::TamberonApplication() : waitingQuit (std::make_unique<WaitingQuit> (*this)) {}

TamberonApplication::~TamberonApplication()
{
    waitingQuit.reset();
    mainWindow.reset();
}

void TamberonApplication::initialise (const juce::String& commandLine)
{
    // A running instance takes the command line, with every path made absolute here, and this start
    // ends before it touches the scratch folder.
    instanceChannel = std::make_unique<TamberonInstanceChannel> (TamberonInstanceChannel::getDefaultFolder());
    const auto handOver = TamberonInstanceChannel::makeHandOverCommandLine (getCommandLineParameterArray(),
                                                                           juce::File::getCurrentWorkingDirectory());

    switch (instanceChannel->claim (handOver))
    {
        case TamberonInstanceChannel::Claim::handedOver:
            instanceChannel.reset();
            setApplicationReturnValue (0);
            quit();
            return;

        case TamberonInstanceChannel::Claim::instanceNotAnswering:
            instanceChannel.reset();
            setApplicationReturnValue (1);
            quit();
            return;

        case TamberonInstanceChannel::Claim::becameInstance:
        case TamberonInstanceChannel::Claim::noChannel:
            break;
    }

    instanceChannel->onCommandLine = [this] (const juce::String& line) { anotherInstanceStarted (line); };

    quitSignals = std::make_unique<TamberonQuitSignals>();
    quitSignals->onQuitRequest = [this] { systemRequestedQuit(); };

    openMainWindow ({});

    // The channel's folder may lie in the scratch folder, which the window has just made sure of.
    if (! instanceChannel->isListening())
        instanceChannel->claim (handOver);

    mainWindow->anotherInstanceStartedWith (commandLine);
}

void TamberonApplication::openMainWindow (TamberonMainComponent::Options options)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainAppWindow> (std::move (options));
}

void TamberonApplication::shutdown()
{
    waitingQuit->stopTimer();
    instanceChannel.reset();
    quitSignals.reset();
    mainWindow.reset();
}

void TamberonApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    if (mainWindow != nullptr)
        mainWindow->anotherInstanceStartedWith (commandLine);
}

void TamberonApplication::systemRequestedQuit()
{
    // A second request while the first one's save prompts are open waits for their answer.
    if (quitInProgress)
        return;

    if (TamberonMainComponent::isShowingDialog())
    {
        if (! waitingQuit->isTimerRunning())
            waitingQuit->startTimer (100);

        return;
    }

    waitingQuit->stopTimer();   // handled now

    const juce::ScopedValueSetter<bool> inProgress (quitInProgress, true);

    if (mainWindow == nullptr || mainWindow->clearWorkspace())
        endRun();
}

bool TamberonApplication::isQuitWaiting() const noexcept
{
    return waitingQuit->isTimerRunning();
}
