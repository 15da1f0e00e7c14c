#pragma once

#include "Workspace/TamberonDialogs.h"

/** The dialog interface as the application shows it: the program's alert box made by the default
    look-and-feel (no icon, run modally, then deleted), the program's file chooser
    (TamberonFileChooser, never the desktop's), the workers' progress windows and the warning
    pop-ups. Message thread only. */
class TamberonAlertDialogs : public TamberonDialogs
{
public:
    int ask (const juce::String& title, const juce::String& message,
             const std::vector<TamberonAlertButton>& buttons) override;

    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                               const juce::String& patterns, bool allowMultiple,
                                               bool foldersToo) override;

    juce::File chooseFolder (const juce::String& title, const juce::File& initialFolder) override;

    juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                 const juce::String& patterns) override;

    bool runWorker (TamberonProgressWorker& worker) override;

    juce::Array<TamberonMessageBox::MessageType>
        showWarnings (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds) override;

    /** The alert window that ask() runs, made but not shown (for tests and screenshots). */
    static std::unique_ptr<juce::AlertWindow> createAlert (const juce::String& title, const juce::String& message,
                                                           const std::vector<TamberonAlertButton>& buttons);
};
