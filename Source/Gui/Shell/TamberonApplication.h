#pragma once

#include "Shell/TamberonMainComponent.h"
#include "Storage/TamberonScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainAppWindow;
class TamberonInstanceChannel;
class TamberonLoopWaker;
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

    /** Becomes the instance (owner of the scratch folder) or hands the program's arguments to the
        running one and ends; the instance opens the window and imports its own arguments, each one
        whole, made absolute against the starting folder. */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Closes every group with its save prompts and quits unless the user cancelled. The window's
        close button, the Quit command and SIGTERM, SIGINT and SIGHUP all end here.
        While a dialog or a progress window is open, or files handed over wait for their import, the
        request waits: a running job may be using a group that closing would destroy, and handed-over
        files are imported (and then asked about) rather than lost. */
    void systemRequestedQuit() override;

    /** True while a request waits for an open dialog or progress window to close. */
    bool isQuitWaiting() const noexcept;

    /** Takes the paths that a later start handed over: they are imported on a later turn of the
        message loop, once the window exists. False while a quit is under way: the later start then
        tries again (and becomes the instance itself once this one has ended). */
    bool takeHandOver (const juce::StringArray& paths);

    /** True while handed-over paths wait for the window. */
    bool hasWaitingHandOvers() const noexcept   { return ! waitingHandOvers.isEmpty(); }

    MainAppWindow* getMainWindow() const noexcept   { return mainWindow.get(); }

protected:
    /** Opens the main window with the given options (the application's: the program's own dialogs
        and the system's audio drivers), as the owner of the scratch folder when this application
        has claimed it. Handed-over paths that waited for the window follow on a later turn. */
    void openMainWindow (TamberonMainComponent::Options options);

    /** Ends the run once every group is closed: the framework's quit, which stops the message loop,
        and a wake-up of the loop so that it ends at once. */
    virtual void endRun();

    /** Tells the user that this start could not hand its files to the running instance. */
    virtual void showStartRefusal (const juce::String& reason, const juce::StringArray& paths);

private:
    struct WaitingQuit;
    struct HandOverDelivery;

    bool mustQuitWait() const;
    void deliverHandOvers();

    std::unique_ptr<TamberonInstanceChannel> instanceChannel;
    std::shared_ptr<TamberonScratchFolder::Lock> scratchLock;
    std::unique_ptr<TamberonQuitSignals> quitSignals;
    std::unique_ptr<TamberonLoopWaker> loopWaker;
    std::unique_ptr<MainAppWindow> mainWindow;
    std::unique_ptr<WaitingQuit> waitingQuit;
    std::unique_ptr<HandOverDelivery> handOverDelivery;
    juce::Array<juce::StringArray> waitingHandOvers;
    bool quitInProgress = false;
    bool quitDecided = false;

    JUCE_DECLARE_NON_COPYABLE (TamberonApplication)
};
