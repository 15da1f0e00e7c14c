/*
 * Implements the dialog interface with real windows. Alerts are built from the default
 * look-and-feel and run in a modal loop. File and folder choices go through TamberonFileChooser,
 * workers run behind their own modal progress windows, and warnings are passed to
 * TamberonWarningPopUps. Each call blocks the message thread until the user answers and then
 * returns that answer.
 */
#include "Workspace/TamberonAlertDialogs.h"

#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonFileChooser.h"
#include "Widgets/TamberonWarningPopUps.h"
#include "Workers/TamberonProgressWorker.h"

std::unique_ptr<juce::AlertWindow> TamberonAlertDialogs::createAlert (const juce::String& title, const juce::String& message,
                                                                      const std::vector<TamberonAlertButton>& buttons)
{
    // No button texts and a count of zero give a window with no buttons; the caller's buttons are
    // added below.
    std::unique_ptr<juce::AlertWindow> alert (juce::LookAndFeel::getDefaultLookAndFeel()
                                                  .createAlertWindow (title, message, {}, {}, {},
                                                                      juce::MessageBoxIconType::NoIcon, 0, nullptr));

    // Buttons keep the vector's order. With standardButtons ({ "Yes", "No" }), "Yes" answers 1 on
    // Return or y, and "No" answers 0 on Escape or n.
    for (auto& button : buttons)
        alert->addButton (button.text, button.code, button.key1, button.key2);

    return alert;
}

int TamberonAlertDialogs::ask (const juce::String& title, const juce::String& message,
                               const std::vector<TamberonAlertButton>& buttons)
{
    auto alert = createAlert (title, message, buttons);
    TamberonDesktopWindows::belongToWindowBelow (*alert);
    // runModalLoop returns the code of the pressed button. The unique_ptr then deletes the window
    // when ask returns.
    return alert->runModalLoop();
}

juce::Array<juce::File> TamberonAlertDialogs::chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                                                 const juce::String& patterns, bool allowMultiple,
                                                                 bool foldersToo)
{
    using Kind = TamberonFileChooser::Kind;
    // foldersToo picks the chooser kind that also accepts folders.
    TamberonFileChooser chooser (foldersToo ? Kind::openFilesAndFolders : Kind::openFiles, title, initialFolder,
                                 patterns, allowMultiple);
    return chooser.run();
}

juce::File TamberonAlertDialogs::chooseFolder (const juce::String& title, const juce::File& initialFolder)
{
    TamberonFileChooser chooser (TamberonFileChooser::Kind::chooseFolder, title, initialFolder);
    // When run() returns an empty array, juce::Array's [0] gives a default juce::File, which is
    // the cancelled answer.
    return chooser.run()[0];
}

juce::File TamberonAlertDialogs::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                   const juce::String& patterns)
{
    // The caller adds a missing extension and then asks about replacing a file itself, so the chooser
    // does not ask.
    TamberonFileChooser chooser (TamberonFileChooser::Kind::saveFile, title, initialFile, patterns);
    return chooser.run()[0];
}

bool TamberonAlertDialogs::runWorker (TamberonProgressWorker& worker)
{
    // Blocks until the thread ends. Returns false when the user cancelled.
    return worker.runThread (juce::Thread::Priority::normal);
}

juce::Array<TamberonMessageBox::MessageType>
    TamberonAlertDialogs::showWarnings (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds)
{
    return TamberonWarningPopUps::showPopUps (suppressedKinds);
}
