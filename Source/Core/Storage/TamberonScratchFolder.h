#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The scratch folder: the backing files of new groups and the analysis outputs live there under
    generated names, next to the audio device file and whatever the user put there.

    The folder belongs to one running instance at a time: the owner holds an exclusive lock (flock)
    on the file "instance.lock" inside it for as long as it runs, and only the owner empties it. The
    lock file also carries a note from the owner (how a later start reaches it).

    Emptying deletes only this program's files: regular files of this user directly inside whose
    names are generated scratch names (twelve letters from 'a' to 'y', no extension) and which either
    this process made (remember()) or pass the caller's check of their content (the program's: a group
    file, empty or with a tail that passes every check of the group-file reader); and the leftovers
    that an earlier run recorded (LeftoverRecords: a partial analysis output, a temporary file beside a
    user's file) when they are still the files it made. The groups an earlier run left unsaved (a
    crash, a kill, a power loss) are never deleted: a start lists them again. Symbolic links are never followed or removed, and everything else stays: the audio device
    file and other ".config" files, sub-folders, a user's own file that happens to have a name of
    twelve letters.

    A chosen temporary-files location gets a private folder of the program's own ("Tamberon" inside
    it): a real folder (no link) of this user that no one else may enter, checked on every use, and
    emptied like the scratch folder. */
struct TamberonScratchFolder
{
    /** Length of the generated names of scratch files. */
    static constexpr int nameLength = 12;

    /** True for a name that the program generates for scratch files. */
    static bool isScratchFileName (const juce::String& name);

    /** Makes sure the folder exists (mode 0700 when made). A plain file (or a link that leads to no
        folder) where the folder belongs is renamed with a suffix, not deleted. False when the folder
        could not be made. */
    static bool prepare (const juce::File& folder);

    /** The name a plain file in the folder's place is renamed to (the first free of
        "<name>.moved-aside", "<name>.moved-aside-2", ...). */
    static juce::File getMovedAsideName (const juce::File& folder);

    /** The lock file inside the folder. */
    static juce::File getLockFile (const juce::File& folder);

    /** Makes the private folder of a chosen temporary-files location ready (the location is made when
        missing, the folder with mode 0700) and checks it: a real folder, not a link, that belongs to
        this user and that no one else may write into. One that others may only read or search (as
        earlier versions made it) is made 0700. The failure says why the folder cannot be used. */
    static juce::Result preparePrivateFolder (const juce::File& folder);

    /** A scratch file made by the program: its name, device and inode. */
    struct NewFile
    {
        juce::File file;      // File() when none could be made
        juce::uint64 device = 0, inode = 0;
        juce::String error;   // why not, with the system's reason

        /** True when file's name still leads, without a link, to this very file. */
        bool isStillThere() const;
    };

    /** Makes a new, empty file with a fresh generated name in folder: created exclusively
        (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600) through the folder's own descriptor, remembered,
        and recorded as a scratch file so that a later start removes it when a crash leaves it
        behind. The scratch folder is prepared first (prepare()); any other folder must pass the
        checks of preparePrivateFolder, made on the descriptor the file is created through. */
    static NewFile createScratchFile (const juce::File& folder);

    //==============================================================================
    /** Ownership of one scratch folder: an exclusive flock on its lock file, held until the object
        is destroyed (or the process ends). Each object opens the file itself, so two objects in one
        process exclude each other as two processes do. The descriptor is not inherited by programs
        the process starts. */
    class Lock
    {
    public:
        explicit Lock (const juce::File& folder);
        ~Lock();

        /** Prepares the folder and takes the lock without waiting; true when it is held now (also
            when it was already held by this object). False when another owner holds it or the lock
            file cannot be opened (it is a symbolic link, the folder cannot be made, ...). */
        bool tryAcquire();

        bool isHeld() const noexcept   { return fd >= 0; }

        /** True when the last tryAcquire() failed because another owner holds the lock (rather than
            because the folder or the lock file cannot be used). */
        bool isHeldElsewhere() const noexcept   { return heldElsewhere; }
        const juce::File& getFolder() const noexcept   { return folder; }

        /** Replaces the note in the lock file; only the owner writes it. */
        bool writeNote (const juce::String& note);

        /** The note the current owner of the folder left, read without taking the lock; empty when
            there is none or the file cannot be read. */
        static juce::String readNote (const juce::File& folder);

    private:
        juce::File folder;
        int fd = -1;
        bool heldElsewhere = false;

        JUCE_DECLARE_NON_COPYABLE (Lock)
    };

    //==============================================================================
    /** Records a scratch file that this process made, so that emptying the folder deletes it even
        when it holds no complete group file yet (an analysis output cut off by a crash of the
        process's own run is not known to a later run). Thread-safe. */
    static void remember (const juce::File& scratchFile);

    /** True when remember() recorded this path. */
    static bool isRemembered (const juce::File& file);

    /** Tells a file that the program wrote into a scratch folder (by what it holds) from a user's own
        file that merely has a scratch name. The program passes GroupFileCheck::isGroupFile. */
    using ContentCheck = std::function<bool (const juce::File& file)>;

    /** Deletes this program's files from the owned folder and, when given and private, from the
        analysis output folder of a chosen temporary-files location (see the class comment), and the
        leftovers an earlier run recorded. A file with a scratch name that this process did not make
        goes only when isProgramFile says it holds what the program writes there. Files that cannot be
        deleted are left in place. A line for each set of replacements that an earlier run left undone
        (an export) and that was put right, and for each recorded file that was made anew since and is
        left as it is, is added to notes when given. False when the lock is not held: only the owner
        empties the folders.

        A file of an earlier run that isUnsavedGroup accepts (a group file that holds tracks: a group
        the run never saved) stays, and is added to unsavedGroups for the start to list again; one
        that a save had moved beside a user's file and not yet renamed into its place is moved back
        first. Only files that hold no group (an empty one, a cut analysis output) go. */
    static bool cleanUp (const Lock& ownership, const ContentCheck& isProgramFile,
                         const juce::File& analysisOutputFolder = {}, juce::StringArray* notes = nullptr,
                         const ContentCheck& isUnsavedGroup = nullptr, juce::Array<juce::File>* unsavedGroups = nullptr);

    /** Empties the folders as cleanUp() does at the end of a run, once every job has ended, and removes
        the records of this run's files that are gone (those it removed or renamed to a user's name).
        Leftovers of earlier runs are left to the next start, and so is a group file of an earlier run
        that isUnsavedGroup accepts and that this run did not list. False when the lock is not held. */
    static bool cleanUpAtEnd (const Lock& ownership, const ContentCheck& isProgramFile,
                              const juce::File& analysisOutputFolder = {}, const ContentCheck& isUnsavedGroup = nullptr);
};
