#pragma once

#include "Workspace/TamberonDialogs.h"
#include "Workers/TamberonProgressWorker.h"

#include <deque>
#include <functional>

/** The dialog interface of the workspace, answered from scripts instead of a person. Every call is
    recorded; answers are taken from the front of their queue, and a call whose queue is empty gets
    the cancelling answer (code 0, nothing chosen, a cancelled worker). */
class ScriptedDialogs : public TamberonDialogs
{
public:
    struct Question
    {
        juce::String title, message;
        juce::StringArray buttons;
    };

    // Scripted answers.
    std::deque<int> answers;                          // codes for ask()
    std::deque<juce::Array<juce::File>> filesToOpen;  // for chooseFilesToOpen()
    std::deque<juce::File> folders;                   // for chooseFolder()
    std::deque<juce::File> filesToSave;               // for chooseFileToSave()
    std::deque<bool> cancelWorkers;                   // true: the worker is cancelled before it runs
    std::deque<bool> cancelWorkersAtTheEnd;           // true: the worker runs to its end, and the window then
                                                      // reports a cancel (pressed as the job finished)
    juce::Array<TamberonMessageBox::MessageType> kindsToTick;   // ticked under the warning alerts

    /** Runs once inside the next ask(), after the question is recorded and before it is answered:
        what the message loop of an open alert delivers meanwhile (a second click on the window's
        close button, a quit signal). */
    std::function<void()> whileNextQuestionIsOpen;
    /** The same for the next file chooser for saving (a file dropped while it is open, ...). */
    std::function<void()> whileNextSaveChooserIsOpen;
    /** Runs before every worker's job (a test looks at what the job starts from). */
    std::function<void (TamberonProgressWorker&)> beforeEachWorker;

    // What was asked.
    std::vector<Question> questions;
    juce::StringArray chooserTitles;
    std::vector<juce::File> chooserStarts;           // the folder (or, to save, the file) each chooser started at
    juce::StringArray chooserPatterns;
    juce::Array<bool> chooserFoldersToo;             // per open chooser: whether it also takes folders
    juce::StringArray workerTitles;
    std::vector<juce::Array<TamberonMessageBox::MessageType>> warningsShown;   // kinds per showWarnings call

    /** One warning alert that showWarnings would show: its kind and the texts listed under it. */
    struct WarningAlert
    {
        TamberonMessageBox::MessageType kind;
        juce::StringArray texts;
    };

    std::vector<WarningAlert> warningAlerts;   // every alert of every showWarnings call, in order

    int ask (const juce::String& title, const juce::String& message,
             const std::vector<TamberonAlertButton>& buttons) override
    {
        Question q { title, message, {} };
        for (auto& b : buttons)
            q.buttons.add (b.text);
        questions.push_back (q);

        if (auto meanwhile = std::exchange (whileNextQuestionIsOpen, nullptr))
            meanwhile();

        return pop (answers, 0);
    }

    juce::Array<juce::File> chooseFilesToOpen (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                               bool, bool foldersToo) override
    {
        chooserTitles.add (title);
        chooserStarts.push_back (start);
        chooserPatterns.add (patterns);
        chooserFoldersToo.add (foldersToo);
        return pop (filesToOpen, juce::Array<juce::File>());
    }

    juce::File chooseFolder (const juce::String& title, const juce::File& start) override
    {
        chooserTitles.add (title);
        chooserStarts.push_back (start);
        chooserPatterns.add ({});
        return pop (folders, juce::File());
    }

    juce::File chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& patterns) override
    {
        chooserTitles.add (title);
        chooserStarts.push_back (start);
        chooserPatterns.add (patterns);

        if (auto meanwhile = std::exchange (whileNextSaveChooserIsOpen, nullptr))
            meanwhile();

        return pop (filesToSave, juce::File());
    }

    /** Runs the worker's job on the calling thread (no window), unless a cancel is scripted. */
    bool runWorker (TamberonProgressWorker& worker) override
    {
        workerTitles.add (worker.getTitle());
        if (pop (cancelWorkers, false))
            return false;
        if (beforeEachWorker != nullptr)
            beforeEachWorker (worker);
        worker.run();
        return ! pop (cancelWorkersAtTheEnd, false);
    }

    juce::Array<TamberonMessageBox::MessageType>
        showWarnings (const juce::Array<TamberonMessageBox::MessageType>& suppressed) override
    {
        juce::Array<TamberonMessageBox::MessageType> shown, ticked;
        const auto batch = TamberonMessageBox::takeMessages();

        for (int k = 0; k < TamberonMessageBox::numMessageTypes; ++k)
        {
            auto kind = (TamberonMessageBox::MessageType) k;
            const auto texts = batch.getTexts (kind);
            if (texts.isEmpty())
                continue;
            const bool suppressible = TamberonMessageBox::isSuppressible (kind);
            if (suppressible && suppressed.contains (kind))
                continue;
            shown.add (kind);
            warningAlerts.push_back ({ kind, texts });
            if (suppressible && kindsToTick.contains (kind))
                ticked.add (kind);
        }
        warningsShown.push_back (shown);
        return ticked;
    }

private:
    template <typename T>
    static T pop (std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        auto value = queue.front();
        queue.pop_front();
        return value;
    }
};
