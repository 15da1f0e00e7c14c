#pragma once

#include "LookAndFeel/TamberonChooserLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The program's one file and folder chooser: the framework's own file browser inside its chooser
    dialog box (never the desktop's chooser, which would run without blocking the window behind it
    and may change the process's working folder), skinned with the program's palette.

    The dialog shows its question as a title with a line of instructions, the folder it shows in a
    path box, the list of that folder and a name box. A path typed into the path box (absolute, with
    "~", or relative to the folder shown) is taken with Return: a folder is opened (or chosen, where
    folders can be chosen), a file is chosen (in a save chooser: saved to). The chooser opens in the
    nearest existing folder of the one it is given, or in the home folder, never in the working
    folder; a typed path that names nothing is refused with a word. Folder choosers list the files
    greyed. Folder and save choosers offer "New Folder"; a folder chooser also takes the name of a
    folder that is not there yet and offers to make it. Escape cancels from any part of the chooser.
    Message thread only. */
class TamberonFileChooser
{
public:
    enum class Kind
    {
        openFiles,             ///< existing files that match the patterns
        openFilesAndFolders,   ///< existing files that match the patterns, and folders
        chooseFolder,          ///< one folder
        saveFile               ///< a file name to save to (which may exist)
    };

    /** start: the folder to open in, or for a save chooser the file whose name the name box holds.
        patterns: for example "*.wav;*.aiff"; empty for every file. */
    TamberonFileChooser (Kind kind, const juce::String& title, const juce::File& start,
                         const juce::String& patterns = {}, bool allowMultiple = false);
    ~TamberonFileChooser();

    /** Shows the chooser modally in front of the active window and returns what was chosen; empty
        when the user cancelled. */
    juce::Array<juce::File> run();

    /** The chooser that is running now (the innermost one), or null. */
    static TamberonFileChooser* getRunning() noexcept;

    /** The existing folder a chooser given this start opens in: the start itself when it is a
        folder, else its nearest existing parent folder, else the home folder. */
    static juce::File getStartFolder (const juce::File& start);

    /** The instructions under the title for a kind of chooser. */
    static juce::String getInstructions (Kind kind, bool allowMultiple);

    /** The key that presses "New Folder" (Ctrl+Shift+N). */
    static juce::KeyPress newFolderKey();

    /** Ends a running chooser as its "Cancel" button does. */
    void cancel();

    //==============================================================================
    // The parts, for tests and screenshots.
    juce::ResizableWindow& getWindow() noexcept;
    juce::FileBrowserComponent& getBrowser() noexcept;
    /** The box that shows the folder and takes typed paths. */
    juce::TextEditor& getPathBox() noexcept;
    /** The framework's name box under the list. */
    juce::TextEditor& getNameBox() noexcept;
    /** The box the instructions tell the user to type into, which has the keys from the start: the
        name box of a save chooser, else the path box. */
    juce::TextEditor& getTypingBox() noexcept;
    /** The button that answers the question ("Open", "Choose" or "Save"). */
    juce::Button& getConfirmButton() noexcept;
    /** "New Folder" (shown in folder and save choosers). */
    juce::Button& getNewFolderButton() noexcept;
    Kind getKind() const noexcept   { return kind; }

    /** Sizes the window as run() would show it, without showing it. */
    void layOut();

    /** The "New Folder" prompt while it is open (its name box is named newFolderNameId), else null. */
    juce::AlertWindow* getNewFolderPrompt() const noexcept   { return newFolderPrompt; }
    static constexpr const char* newFolderNameId = "Folder Name";

private:
    class Browser;
    class Dialog;

    void pathTyped();
    /** The confirm button: a folder chooser offers to make a folder that is not there yet. */
    void confirm();
    void accept (const juce::Array<juce::File>& files);
    /** A save chooser's answer (Return in the name box, or Save): a folder is gone into, a file in a
        folder that exists is chosen, a file in a folder that does not exist is refused with a word
        and the chooser stays open with the text kept. */
    void saveTo (const juce::File& target);
    juce::Array<juce::File> getBrowserSelection() const;

    /** True for a folder that is not there yet and could be made: its parent is a folder and its name
        is a legal one. */
    bool isNewFolderName (const juce::File& folder) const;
    /** Asks whether to make the folder and makes it; true when it is there afterwards. */
    bool offerToMake (const juce::File& folder);
    /** Makes the folder (and says why not when it cannot); true when it was made. */
    bool makeFolder (const juce::File& folder);
    /** "New Folder": asks for a name, makes the folder in the folder shown and selects it. */
    void makeNewFolder();
    /** An alert in the chooser's colours, in front of it; the code of the button pressed. */
    int ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons);

    const Kind kind;
    const bool multiple;
    TamberonChooserLookAndFeel look;
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<Dialog> dialog;
    juce::Array<juce::File> typedChoice;
    TamberonFileChooser* outerRunning = nullptr;
    juce::AlertWindow* newFolderPrompt = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamberonFileChooser)
};
