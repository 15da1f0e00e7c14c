#pragma once

#include "Shell/TamberonMainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainAppWindow;
class TamberonInstanceChannel;
class TamberonQuitSignals;

/** The application object: makes the main window, hands command lines to it, keeps the program to
    one running instance per user, and decides whether a quit request is honoured. */
class TamberonApplication : public juce::JUCEApplication
{
public:
    TamberonApplication();
    ~TamberonApplication() override;

    const juce::String getApplicationName() override      { return "tamberon"; }
    const juce::String getApplicationVersion() override   { return "1.5.0"; }

    /** The framework's single-instance lock is machine-wide and hands over no command line on this
        system; the application keeps one instance per user through TamberonInstanceChannel instead. */
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Closes every group with its save prompts and quits unless the user cancelled. The window's
        close button, the Quit command and SIGTERM, SIGINT and SIGHUP all end here.
        While a dialog or a progress window is open, the request waits until it has closed: a running
        job may be using a group that closing would destroy. */
    void systemRequestedQuit() override;

    /** True while a request waits for an open dialog or progress window to close. */
    bool isQuitWaiting() const noexcept;

    MainAppWindow* getMainWindow() const noexcept   { return mainWindow.get(); }

protected:
    /** Opens the main window with the given options (the application's: the program's own dialogs
        and the system's audio drivers). */
    void openMainWindow (TamberonMainComponent::Options options);

    /** Ends the run once every group is closed: the framework's quit, which stops the message loop. */
    virtual void endRun()   { quit(); }

private:
    struct WaitingQuit;

    std::unique_ptr<TamberonInstanceChannel> instanceChannel;
    std::unique_ptr<TamberonQuitSignals> quitSignals;
    std::unique_ptr<MainAppWindow> mainWindow;
    std::unique_ptr<WaitingQuit> waitingQuit;
    bool quitInProgress = false;

    JUCE_DECLARE_NON_COPYABLE (TamberonApplication)
};
