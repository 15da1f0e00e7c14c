#pragma once

#include "Util/TamberonMessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class TamberonProgressWorker;

/** One button of an alert: its text, the code the alert answers when it is pressed, and up to two
    keys that press it. */
struct TamberonAlertButton
{
    juce::String text;
    int code = 0;
    juce::KeyPress key1 {}, key2 {};
};

/** Everything through which the workspace and the widgets reach the user: alerts, file and folder
    choosers, the modal progress windows of the long jobs and the warning pop-ups.

    The application uses the real implementation (TamberonAlertDialogs: the program's alert box, its
    file chooser and the progress-window workers); tests script the answers. */
class TamberonDialogs
{
public:
    TamberonDialogs() = default;
    virtual ~TamberonDialogs()   { masterReference.clear(); }

    // A copy is another object: weak references stay with the object they were taken from.
    TamberonDialogs (const TamberonDialogs&) {}
    TamberonDialogs& operator= (const TamberonDialogs&)   { return *this; }

    /** Runs the program's alert box (no icon) modally with the given buttons and returns the code of
        the button pressed. */
    virtual int ask (const juce::String& title, const juce::String& message,
                     const std::vector<TamberonAlertButton>& buttons) = 0;

    /** The files (and, with foldersToo, folders) chosen in an open dialog; empty when cancelled.
        patterns: for example "*.wav;*.aiff;*.caf;*.aif". */
    virtual juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                                       const juce::String& patterns, bool allowMultiple,
                                                       bool foldersToo) = 0;

    /** A folder chosen in a directory-only chooser; a default File when cancelled. */
    virtual juce::File chooseFolder (const juce::String& title, const juce::File& initialFolder) = 0;

    /** A file to save to; a default File when cancelled. initialFile: the folder to start in and the
        name the chooser's name box starts with. The caller adds a missing extension and asks about
        overwriting itself. */
    virtual juce::File chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                         const juce::String& patterns) = 0;

    /** Runs the worker's job behind its modal progress window; returns false when the user cancelled
        (what the framework's runThread returns). */
    virtual bool runWorker (TamberonProgressWorker& worker) = 0;

    /** Shows the warnings collected in the warning registry, one alert per kind, and empties the
        registry; returns the kinds whose "Don't show this warning again." box was ticked. */
    virtual juce::Array<TamberonMessageBox::MessageType>
        showWarnings (const juce::Array<TamberonMessageBox::MessageType>& suppressedKinds) = 0;

    //==============================================================================
    /** The buttons of the program's alert box for one to three texts: one button answers 0 (Return
        and Escape); two answer 1 (Return and its first letter) and 0 (Escape and its first letter,
        unless the first has it); three answer 1, 2 (their first letters) and 0 (Escape). */
    static std::vector<TamberonAlertButton> standardButtons (const juce::StringArray& texts)
    {
        std::vector<TamberonAlertButton> buttons;
        auto letter = [&texts] (int i) {
            return texts[i].isEmpty() ? juce::KeyPress() : juce::KeyPress ((int) texts[i].toLowerCase()[0]);
        };
        auto second = [&] { return letter (0) == letter (1) ? juce::KeyPress() : letter (1); };

        if (texts.size() == 1)
            buttons.push_back ({ texts[0], 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey) });
        else if (texts.size() == 2)
        {
            buttons.push_back ({ texts[0], 1, juce::KeyPress (juce::KeyPress::returnKey), letter (0) });
            buttons.push_back ({ texts[1], 0, juce::KeyPress (juce::KeyPress::escapeKey), second() });
        }
        else if (texts.size() == 3)
        {
            buttons.push_back ({ texts[0], 1, letter (0), {} });
            buttons.push_back ({ texts[1], 2, second(), {} });
            buttons.push_back ({ texts[2], 0, juce::KeyPress (juce::KeyPress::escapeKey), {} });
        }
        return buttons;
    }

    /** An alert with one button (default "OK"). */
    void showMessage (const juce::String& title, const juce::String& message, const juce::String& button = "OK")
    {
        ask (title, message, standardButtons ({ button }));
    }

private:
    // Something told later (a started program that failed) reaches the dialogs only while they exist.
    friend class juce::WeakReference<TamberonDialogs>;
    juce::WeakReference<TamberonDialogs>::Master masterReference;
};
