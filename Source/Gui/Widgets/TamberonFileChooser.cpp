#include "Widgets/TamberonFileChooser.h"

#include "LookAndFeel/TamberonFonts.h"
#include "Widgets/TamberonDesktopWindows.h"
#include "Widgets/TamberonFieldFocus.h"
#include "LookAndFeel/TamberonLookAndFeel_WindowsMenuBar.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

namespace
{
    TamberonFileChooser* running = nullptr;

    int browserFlags (TamberonFileChooser::Kind kind, bool multiple)
    {
        using F = juce::FileBrowserComponent;
        using K = TamberonFileChooser::Kind;

        switch (kind)
        {
            case K::openFiles:           return F::openMode | F::canSelectFiles | (multiple ? F::canSelectMultipleItems : 0);
            case K::openFilesAndFolders: return F::openMode | F::canSelectFiles | F::canSelectDirectories
                                                | (multiple ? F::canSelectMultipleItems : 0);
            // Files are listed (greyed) but never chosen: see the chooser's selection handling.
            case K::chooseFolder:        return F::openMode | F::canSelectFiles | F::canSelectDirectories;
            case K::saveFile:            return F::saveMode | F::canSelectFiles;
        }

        return F::openMode | F::canSelectFiles;
    }

    juce::String confirmText (TamberonFileChooser::Kind kind)
    {
        using K = TamberonFileChooser::Kind;
        return kind == K::saveFile ? "Save" : kind == K::chooseFolder ? "Choose" : "Open";
    }

    juce::String nameBoxLabel (TamberonFileChooser::Kind kind, bool multiple)
    {
        using K = TamberonFileChooser::Kind;

        if (kind == K::chooseFolder)
            return "Folder name:";

        return multiple ? "Selected:" : "File name:";
    }

    /** The places the "Places" menu offers, with the names it shows. */
    std::vector<std::pair<juce::String, juce::File>> places (const juce::File& startFolder)
    {
        std::vector<std::pair<juce::String, juce::File>> list;
        auto add = [&list] (const juce::String& name, const juce::File& folder)
        {
            for (auto& entry : list)
                if (entry.second == folder)
                    return;

            if (TamberonPaths::isFolder (folder))
                list.emplace_back (name, folder);
        };

        add ("Home", juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        add ("Desktop", juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
        add ("Documents", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
        add ("Music", juce::File::getSpecialLocation (juce::File::userMusicDirectory));
        add ("Where this chooser started (" + startFolder.getFileName() + ")", startFolder);
        add ("File system (/)", juce::File ("/"));
        return list;
    }
}

//==============================================================================
/** The framework's chooser dialog box with a title bar of the desktop, a close button that cancels,
    and, in a folder chooser, double clicks on (greyed) files that do nothing. */
class TamberonFileChooser::Dialog : public juce::FileChooserDialogBox
{
public:
    Dialog (TamberonFileChooser& ownerToUse, const juce::String& title, const juce::String& instructions,
            juce::FileBrowserComponent& browserToShow)
        : juce::FileChooserDialogBox (title, instructions, browserToShow, false, TamberonChooserLookAndFeel::Palette::window),
          owner (ownerToUse)
    {
        // Brought to the front before the chooser is modal, the window would also be taken by a
        // dialog that is modal then (Settings, whose Browse opens this chooser) as an attempt to get
        // past it: that dialog would raise itself, and the chooser would show up behind it.
        TamberonDesktopWindows::useDesktopTitleBar (*this);
        setResizeLimits (480, 360, 1600, 1200);
    }

    void userTriedToCloseWindow() override   { owner.cancel(); }

    /** Escape cancels from wherever the keys are (the list, a button): the boxes cancel themselves. */
    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            owner.cancel();
            return true;
        }

        return juce::FileChooserDialogBox::keyPressed (key);
    }

    /** The framework's box enables the confirm button only for something that exists, and offers New
        Folder only when saving. A folder chooser offers it too, and takes the name of a folder that
        is not there yet (its confirm button then offers to make it). */
    void selectionChanged() override;

    juce::TextButton* findButton (const juce::String& text) const
    {
        if (auto* content = getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                    return button;

        return nullptr;
    }

    juce::TextButton* confirmButton = nullptr;

private:
    void fileDoubleClicked (const juce::File& file) override
    {
        // The framework's box answers a double click on a file (or Return in the name box) as its
        // confirm button; a folder chooser's files cannot be chosen, a name of a folder not there yet
        // is offered to be made.
        if (owner.kind == Kind::chooseFolder && TamberonPaths::isFile (file))
            return;

        if (confirmButton != nullptr)
            confirmButton->triggerClick();
    }

    TamberonFileChooser& owner;
};

//==============================================================================
/** A text box whose text takes the box's text colour whenever its look changes: the framework colours
    text as it is typed or set, so text set before the chooser's look arrived would keep the colour
    of the look before (dark on the chooser's dark box). */
class ChooserTextBox : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    void lookAndFeelChanged() override
    {
        juce::TextEditor::lookAndFeelChanged();
        applyColourToAllText (findColour (juce::TextEditor::textColourId), false);
    }

    void colourChanged() override
    {
        juce::TextEditor::colourChanged();
        applyColourToAllText (findColour (juce::TextEditor::textColourId), false);
    }
};

//==============================================================================
/** The framework's browser, with the chooser's path box, its label and the "Places" menu added as
    children, and a listener that keeps the path box on the folder shown. The browser itself is not
    derived from: its scanning thread calls it as the list's file filter from the moment it is made. */
class TamberonFileChooser::Browser : private juce::FileBrowserListener
{
public:
    Browser (TamberonFileChooser& ownerToUse, int flags, const juce::File& start, const juce::FileFilter* filterToUse)
        : component (flags, start, filterToUse, nullptr), owner (ownerToUse), startFolder (component.getRoot())
    {
        folderLabel.setComponentID (TamberonChooserLookAndFeel::folderLabelId);
        folderLabel.setJustificationType (juce::Justification::centredRight);
        component.addAndMakeVisible (folderLabel);

        pathBox.setComponentID (TamberonChooserLookAndFeel::pathBoxId);
        pathBox.setMultiLine (false);
        pathBox.setSelectAllWhenFocused (true);
        pathBox.setFont (TamberonFonts::font (14.0f));
        pathBox.setIndents (8, 6);
        pathBox.setEscapeAndReturnKeysConsumed (true);
        pathBox.setTitle ("Folder");
        pathBox.setTooltip ("Type a folder or file (a path, \"~/...\" or a name in this folder) and press Return");
        pathBox.onReturnKey = [this] { owner.pathTyped(); };
        pathBox.onEscapeKey = [this] { owner.cancel(); };
        pathBox.setText (component.getRoot().getFullPathName(), false);
        component.addAndMakeVisible (pathBox);

        placesButton.setComponentID (TamberonChooserLookAndFeel::placesButtonId);
        placesButton.setTooltip ("Go to a usual folder");
        placesButton.onClick = [this] { showPlaces(); };
        component.addAndMakeVisible (placesButton);

        if (auto* nameBox = findNameBox())
        {
            nameBox->setFont (TamberonFonts::font (14.0f));
            nameBox->applyFontToAllText (TamberonFonts::font (14.0f));
            nameBox->setIndents (8, 6);
            nameBox->onEscapeKey = [this] { owner.cancel(); };

            // A save chooser takes a name or a path with one Return, as its Save button does (the
            // framework's box would only go into the path's folder).
            if (owner.kind == Kind::saveFile)
                nameBox->onReturnKey = [this] { owner.saveTo (owner.browser->component.getSelectedFile (0)); };
        }

        component.addListener (this);
    }

    ~Browser() override
    {
        component.removeListener (this);
    }

    juce::TextEditor* findNameBox() const
    {
        for (auto* child : component.getChildren())
            if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor != &pathBox)
                return editor;

        return nullptr;
    }

    juce::FileBrowserComponent component;
    juce::Label folderLabel { {}, "Folder:" };
    ChooserTextBox pathBox { "path" };
    juce::TextButton placesButton { "Places" };

private:
    void selectionChanged() override
    {
        // A folder chooser lists its files for orientation only: a click on one leaves the folder
        // shown as the choice.
        if (owner.kind != Kind::chooseFolder || inSelectionChange)
            return;

        const auto highlighted = component.getHighlightedFile();

        if (highlighted != juce::File() && ! TamberonPaths::isFolder (highlighted))
        {
            const juce::ScopedValueSetter<bool> guard (inSelectionChange, true);
            component.deselectAllFiles();
            component.setFileName ({});
        }
    }

    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}

    void browserRootChanged (const juce::File& newRoot) override
    {
        pathBox.setText (newRoot.getFullPathName(), false);
    }

    void showPlaces()
    {
        const auto list = places (startFolder);
        juce::PopupMenu menu;
        menu.setLookAndFeel (&menuLook);

        for (size_t i = 0; i < list.size(); ++i)
            menu.addItem ((int) i + 1, list[i].first + "  " + list[i].second.getFullPathName());

        juce::Component::SafePointer<juce::FileBrowserComponent> safeBrowser (&component);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&placesButton).withStandardItemHeight (24),
                            [safeBrowser, list] (int chosen)
                            {
                                if (safeBrowser != nullptr && chosen > 0 && chosen <= (int) list.size())
                                    safeBrowser->setRoot (list[(size_t) chosen - 1].second);
                            });
    }

    TamberonFileChooser& owner;
    const juce::File startFolder;
    TamberonLookAndFeel_WindowsMenuBar menuLook;
    bool inSelectionChange = false;
};

//==============================================================================
void TamberonFileChooser::Dialog::selectionChanged()
{
    if (owner.browser == nullptr)
        return;

    auto& browserComponent = owner.browser->component;

    if (confirmButton != nullptr)
        confirmButton->setEnabled (browserComponent.currentFileIsValid()
                                   || (owner.kind == Kind::chooseFolder && owner.isNewFolderName (browserComponent.getSelectedFile (0))));

    if (auto* newFolder = findButton ("New Folder"))
        newFolder->setVisible ((owner.kind == Kind::chooseFolder || owner.kind == Kind::saveFile)
                               && TamberonPaths::isFolder (browserComponent.getRoot()));
}

//==============================================================================
TamberonFileChooser::TamberonFileChooser (Kind kindToUse, const juce::String& title, const juce::File& start,
                                          const juce::String& patterns, bool allowMultiple)
    : kind (kindToUse),
      multiple (allowMultiple && (kindToUse == Kind::openFiles || kindToUse == Kind::openFilesAndFolders)),
      look (kindToUse == Kind::chooseFolder)
{
    const auto folder = getStartFolder (start);
    auto initial = folder;

    // A save chooser's name box starts with the name of the file it is given.
    if (kind == Kind::saveFile && start != juce::File() && ! TamberonPaths::isFolder (start) && start.getFileName().isNotEmpty())
        initial = folder.getChildFile (start.getFileName());

    const auto pattern = kind == Kind::chooseFolder || patterns.trim().isEmpty() ? juce::String ("*") : patterns;
    filter = std::make_unique<juce::WildcardFileFilter> (pattern, "*", "Files");

    browser = std::make_unique<Browser> (*this, browserFlags (kind, multiple), initial, filter.get());
    browser->component.setFilenameBoxLabel (nameBoxLabel (kind, multiple));
    browser->component.setLookAndFeel (&look);

    const auto shownTitle = TamberonText::forDisplay (title);   // it may name a file in any bytes
    dialog = std::make_unique<Dialog> (*this, shownTitle, getInstructions (kind, multiple), browser->component);
    dialog->setLookAndFeel (&look);
    dialog->setName (shownTitle);

    // The framework names its confirm button after the browser's mode; this chooser names it
    // after the question.
    dialog->confirmButton = dialog->findButton (browser->component.isSaveMode() ? "Save" : "Open");

    if (dialog->confirmButton != nullptr)
    {
        dialog->confirmButton->setButtonText (confirmText (kind));
        dialog->confirmButton->onClick = [this] { confirm(); };
    }

    if (auto* newFolder = dialog->findButton ("New Folder"))
    {
        newFolder->onClick = [this] { makeNewFolder(); };
        newFolder->addShortcut (newFolderKey());
        newFolder->setTooltip ("Make a folder in the folder shown (Ctrl+Shift+N)");
    }

    dialog->selectionChanged();

    // The window gives the keys to the box that the instructions name from its first moment on.
    TamberonFieldFocus::makeDefaultControl (getTypingBox());
}

TamberonFileChooser::~TamberonFileChooser()
{
    if (dialog != nullptr)
        dialog->setLookAndFeel (nullptr);

    dialog.reset();

    if (browser != nullptr)
        browser->component.setLookAndFeel (nullptr);

    browser.reset();
}

//==============================================================================
juce::File TamberonFileChooser::getStartFolder (const juce::File& start)
{
    for (auto folder = start; folder != juce::File(); folder = folder.getParentDirectory())
    {
        if (TamberonPaths::isFolder (folder))
            return folder;

        if (folder.getParentDirectory() == folder)
            break;
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::String TamberonFileChooser::getInstructions (Kind kind, bool allowMultiple)
{
    const juce::String typing = "Or type a path into the Folder box and press Return.";
    const juce::String newFolder = "New Folder (Ctrl+Shift+N) makes a folder in the folder shown.";

    switch (kind)
    {
        case Kind::openFiles:
            return juce::String (allowMultiple ? "Select one or more files (Ctrl or Shift + click for several) and press Open. "
                                               : "Select a file and press Open. ")
                   + typing;
        case Kind::openFilesAndFolders:
            return "Select files or folders (Ctrl or Shift + click for several) and press Open; "
                   "with nothing selected, Open takes the folder shown. " + typing;
        case Kind::chooseFolder:
            return "Double-click a folder to go into it. Choose takes the folder selected in the list, "
                   "or else the folder shown. Files are listed greyed. " + typing + " " + newFolder;
        case Kind::saveFile:
            return "Type a name (or a path) into the File name box and press Return or Save. " + newFolder;
    }

    return {};
}

juce::KeyPress TamberonFileChooser::newFolderKey()
{
    return juce::KeyPress ('n', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
}

TamberonFileChooser* TamberonFileChooser::getRunning() noexcept
{
    return running;
}

juce::ResizableWindow& TamberonFileChooser::getWindow() noexcept      { return *dialog; }
juce::FileBrowserComponent& TamberonFileChooser::getBrowser() noexcept { return browser->component; }
juce::TextEditor& TamberonFileChooser::getPathBox() noexcept           { return browser->pathBox; }

juce::TextEditor& TamberonFileChooser::getNameBox() noexcept
{
    auto* box = browser->findNameBox();
    jassert (box != nullptr);
    return *box;
}

juce::TextEditor& TamberonFileChooser::getTypingBox() noexcept
{
    return kind == Kind::saveFile ? getNameBox() : browser->pathBox;
}

juce::Button& TamberonFileChooser::getNewFolderButton() noexcept
{
    auto* button = dialog->findButton ("New Folder");
    jassert (button != nullptr);
    return *button;
}

juce::Button& TamberonFileChooser::getConfirmButton() noexcept
{
    jassert (dialog->confirmButton != nullptr);
    return *dialog->confirmButton;
}

//==============================================================================
void TamberonFileChooser::layOut()
{
    // As large as is comfortable, but never larger than the screen's free area.
    auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                    ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                    : juce::Rectangle<int> (0, 0, 1024, 768);

    // Over the window it belongs to, on that window's screen.
    auto* below = TamberonDesktopWindows::findWindowBelow (*dialog);

    if (below != nullptr)
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (below->getScreenBounds()))
            area = display->userArea;

    const int width = juce::jmin (780, area.getWidth() - 40);
    const int height = juce::jmin (560, area.getHeight() - 60);
    dialog->centreAroundComponent (below, width, height);
}

juce::Array<juce::File> TamberonFileChooser::run()
{
    typedChoice.clear();
    layOut();

    outerRunning = running;
    running = this;

    TamberonDesktopWindows::belongToWindowBelow (*dialog);
    dialog->enterModalState (true);

    // Typing starts in the box that the instructions name, as soon as the window has the keys.
    const TamberonFieldFocus focus (getTypingBox());

   #if JUCE_MODAL_LOOPS_PERMITTED
    const int result = dialog->runModalLoop();
   #else
    const int result = 0;
   #endif

    dialog->setVisible (false);
    running = outerRunning;

    if (result == 0)
        return {};

    return typedChoice.isEmpty() ? getBrowserSelection() : typedChoice;
}

juce::Array<juce::File> TamberonFileChooser::getBrowserSelection() const
{
    juce::Array<juce::File> files;

    for (int i = 0; i < browser->component.getNumSelectedFiles(); ++i)
    {
        auto file = browser->component.getSelectedFile (i);

        if (kind == Kind::chooseFolder && ! TamberonPaths::isFolder (file))
            file = browser->component.getRoot();

        if (file != juce::File())
            files.addIfNotAlreadyThere (file);
    }

    return files;
}

void TamberonFileChooser::cancel()
{
    if (dialog->isCurrentlyModal (false))
        dialog->exitModalState (0);

    dialog->setVisible (false);
}

void TamberonFileChooser::accept (const juce::Array<juce::File>& files)
{
    typedChoice = files;

    if (dialog->isCurrentlyModal (false))
        dialog->exitModalState (1);
}

void TamberonFileChooser::pathTyped()
{
    auto& pathBox = browser->pathBox;
    const auto text = pathBox.getText().trim().unquoted();

    if (text.isEmpty())
    {
        pathBox.setText (browser->component.getRoot().getFullPathName(), false);
        return;
    }

    // Absolute paths and "~/..." stand as they are; anything else names something in the folder shown.
    const auto target = browser->component.getRoot().getChildFile (text);

    if (TamberonPaths::isFolder (target))
    {
        if (kind == Kind::chooseFolder || kind == Kind::openFilesAndFolders)
            accept ({ target });
        else
            browser->component.setRoot (target);

        return;
    }

    if (kind == Kind::saveFile && TamberonPaths::isFolder (target.getParentDirectory()))
        return accept ({ target });

    if (TamberonPaths::isFile (target) && kind != Kind::chooseFolder)
        return accept ({ target });

    // A folder chooser may choose a folder that is not there yet: it offers to make it.
    if (kind == Kind::chooseFolder && isNewFolderName (target))
    {
        if (offerToMake (target))
            accept ({ target });

        return;
    }

    // A file that a folder chooser cannot take: its folder is shown.
    if (TamberonPaths::isFile (target))
    {
        browser->component.setRoot (target.getParentDirectory());
        pathBox.selectAll();
        return;
    }

    // Nothing there: the path stays in the box, for the user to mend, and a word says so.
    ask ("Warning", "There is no folder or file " + target.getFullPathName() + ". The nearest folder that is there is "
                        + getStartFolder (target).getFullPathName() + ".",
         { "OK" });

    pathBox.setText (text, false);
    pathBox.selectAll();
}

//==============================================================================
bool TamberonFileChooser::isNewFolderName (const juce::File& folder) const
{
    return folder != juce::File() && ! TamberonPaths::exists (folder) && TamberonPaths::isFolder (folder.getParentDirectory())
           && folder.getFileName() == juce::File::createLegalFileName (folder.getFileName());
}

void TamberonFileChooser::confirm()
{
    if (kind == Kind::chooseFolder)
    {
        const auto chosen = browser->component.getSelectedFile (0);

        if (isNewFolderName (chosen))
        {
            if (offerToMake (chosen))
                accept ({ chosen });

            return;
        }
    }

    if (kind == Kind::saveFile)
        return saveTo (browser->component.getSelectedFile (0));

    if (dialog->isCurrentlyModal (false))
        dialog->exitModalState (1);
}

void TamberonFileChooser::saveTo (const juce::File& target)
{
    auto& nameBox = getNameBox();

    if (nameBox.getText().trim().isEmpty() || target == juce::File())
        return;

    // A folder is gone into, for a name to be typed there.
    if (TamberonPaths::isFolder (target))
    {
        browser->component.setRoot (target);
        nameBox.clear();
        return;
    }

    const auto folder = target.getParentDirectory();

    if (TamberonPaths::isFolder (folder))
        return accept ({ target });

    // Nothing is saved into a folder that is not there: the chooser stays open with the text as
    // typed, for the user to mend.
    const auto typed = nameBox.getText();
    ask ("Warning", "The folder " + folder.getFullPathName() + " does not exist, so " + target.getFileName()
                        + " cannot be saved there. The nearest folder that is there is " + getStartFolder (folder).getFullPathName()
                        + ". Type a path in a folder that exists, or make the folder first with New Folder.",
         { "OK" });

    nameBox.setText (typed, false);
    nameBox.grabKeyboardFocus();
}

int TamberonFileChooser::ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons)
{
    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (title, message, buttons[0], buttons[1], buttons[2],
                                                                      juce::MessageBoxIconType::NoIcon, buttons.size(), nullptr));
    TamberonDesktopWindows::belongToWindowBelow (*alert);

   #if JUCE_MODAL_LOOPS_PERMITTED
    return alert->runModalLoop();
   #else
    return 0;
   #endif
}

bool TamberonFileChooser::offerToMake (const juce::File& folder)
{
    if (ask ("New Folder", "There is no folder " + folder.getFileName() + " in " + folder.getParentDirectory().getFullPathName()
                               + ". Would you like to make it?",
             { "Make Folder", "Cancel" }) != 1)
        return false;

    return makeFolder (folder);
}

bool TamberonFileChooser::makeFolder (const juce::File& folder)
{
    const auto made = TamberonPaths::createFolder (folder);

    if (made.failed())
    {
        ask ("New Folder", "The folder " + folder.getFullPathName() + " could not be made: " + made.getErrorMessage() + ".", { "OK" });
        return false;
    }

    browser->component.refresh();
    return true;
}

void TamberonFileChooser::makeNewFolder()
{
    const auto parent = browser->component.getRoot();

    if (! TamberonPaths::isFolder (parent))
        return;

    // Drawn in the chooser's colours; its name box has the keys as soon as its window has them.
    std::unique_ptr<juce::AlertWindow> prompt (look.createAlertWindow ("New Folder", "Type a name for the new folder in "
                                                                           + parent.getFullPathName() + " and press Return.",
                                                                       {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, nullptr));
    prompt->setLookAndFeel (&look);
    prompt->addTextEditor (newFolderNameId, {}, "Folder name:", false);
    prompt->addButton ("Make Folder", 1, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto& field = *prompt->getTextEditor (newFolderNameId);
    field.setFont (TamberonFonts::font (14.0f));
    field.setIndents (8, 6);
    field.setTitle ("Folder name");
    TamberonFieldFocus::makeDefaultControl (field);
    TamberonDesktopWindows::belongToWindowBelow (*prompt);
    newFolderPrompt = prompt.get();

   #if JUCE_MODAL_LOOPS_PERMITTED
    const TamberonFieldFocus focus (field);
    const int result = prompt->runModalLoop();
   #else
    const int result = 0;
   #endif

    newFolderPrompt = nullptr;
    const auto typed = field.getText().trim();
    prompt->setLookAndFeel (nullptr);
    prompt.reset();

    if (result != 1)
        return;

    const auto name = juce::File::createLegalFileName (typed);

    if (name.isEmpty())
    {
        ask ("New Folder", "No folder was made: the name was empty.", { "OK" });
        return;
    }

    const auto folder = parent.getChildFile (name);

    if (TamberonPaths::isFile (folder))
    {
        ask ("New Folder", "No folder was made: there is a file named " + name + " in " + parent.getFullPathName() + ".", { "OK" });
        return;
    }

    if (! TamberonPaths::isFolder (folder) && ! makeFolder (folder))
        return;

    // A folder chooser shows the new folder selected (Choose takes it); a save chooser goes into it.
    if (kind == Kind::saveFile)
    {
        browser->component.setRoot (folder);
        return;
    }

    if (auto* list = browser->component.getDisplayComponent())
        list->setSelectedFile (folder);
}
