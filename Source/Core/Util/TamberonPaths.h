#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Where the application keeps its files on this system, and where its resources lie. */
struct TamberonPaths
{
    /** The file a path names, as every path from outside is read (typed, dropped, passed on, stored
        with a group): white space trimmed at both ends, surrounding quotes removed, and a relative
        path taken in folder, the folder it was given in (by default the working folder now).
        File() for a path that is empty after that. */
    static juce::File fileFromPath (const juce::String& path, const juce::File& folder = getWorkingFolder());

    /** Every byte string from the system enters through TamberonText::fromBytes, never through the
        framework's readers, which decode such bytes unsized (they read past a cut sequence and stop
        at a 0x80), and every path leaves through systemPath, which gives its bytes back exactly. */

    /** The bytes the system takes for the file's path (TamberonText::toBytes). A path that holds a
        zero byte (one stored in a group file by another program) names no file: "" then. */
    static std::string systemPath (const juce::File& file);
    static std::string systemPath (const juce::String& path);

    /** The file an absolute path from the system names (from realpath, readlink, a folder's entry
        joined to its folder); File() for a relative or empty one. */
    static juce::File fileFromSystemPath (const char* bytes, size_t numBytes);

    /** The working folder, read with getcwd (File() when it cannot be read); the one the program
        was started in once keepWorkingFolder() has kept it. */
    static juce::File getWorkingFolder();

    /** Keeps the working folder the program was started in, and when its path is not valid UTF-8
        makes "/" the process's working folder: the framework reads the working folder without a
        size (its font scan does, and so does every relative name it is given). Called by main()
        first. */
    static void keepWorkingFolder();

    /** An environment variable's value, as the program was started with it; empty when it is not set. */
    static juce::String getEnvironmentVariable (const char* name);

    /** Keeps the environment as the program was started with it, for getEnvironmentVariable and the
        programs it starts (getStartEnvironment), and leaves the framework, which reads some variables
        without a size (HOME, XDG_DATA_HOME for its fonts), only values that are valid UTF-8: a byte of
        a value that is not UTF-8 is '?' in the process's own environment. Called by main() first. */
    static void keepEnvironment();

    /** The environment for a program the program starts: the one it was started with. */
    static char* const* getStartEnvironment();

    /** The user's home folder: $HOME when it is absolute, else the password database's entry. */
    static juce::File getHomeFolder();

    /** Keeps the arguments main() got, before the framework sees them. */
    static void setCommandLineArguments (int argc, const char* const* argv);
    /** The arguments the program was started with (without its own name), each one whole. */
    static juce::StringArray getCommandLineArguments();

    /** The framework's file operations, on the path's exact bytes (the framework's own take the
        bytes of the characters the path shows, and so miss a name that is not UTF-8). The same
        results as File::exists, existsAsFile, isDirectory, isSymbolicLink, getSize,
        getLastModificationTime, createDirectory (with its missing parents) and deleteFile. */
    static bool exists (const juce::File& file);
    static bool isFile (const juce::File& file);
    static bool isFolder (const juce::File& file);
    static bool isLink (const juce::File& file);
    static juce::int64 sizeOf (const juce::File& file);
    static juce::Time modificationTime (const juce::File& file);
    static juce::Result createFolder (const juce::File& folder);
    static bool deleteFile (const juce::File& file);
    /** As File::loadFileAsData and loadFileAsString. */
    static bool loadFileAsData (const juce::File& file, juce::MemoryBlock& destination);
    static juce::String loadFileAsString (const juce::File& file);

    /** The file of that name in the folder, the name taken whole (the framework's getChildFile reads
        a leading '~' as a home folder and "../" as a step up). */
    static juce::File childOf (const juce::File& folder, const juce::String& name);

    /** The names in a folder (without "." and ".."), each as its bytes are; empty when the folder
        cannot be read. */
    static juce::StringArray namesInFolder (const juce::File& folder);

    /** True when both paths name the same existing file (the same device and inode: links, hard links
        and other spellings of one name on a volume that ignores case all count), or are the same path. */
    static bool isSameFile (const juce::File& a, const juce::File& b);

    /** Folder of the settings file: $XDG_CONFIG_HOME/Tamberon (default ~/.config/Tamberon). */
    static juce::File getApplicationSupportFolder();
    /** The scratch folder: $XDG_DATA_HOME/Tamberon (default ~/.local/share/Tamberon). New groups' backing
        files, analysis outputs (default location) and the audio device file live here. */
    static juce::File getScratchFolder();
    /** Where the analysis writes its output files, following TamberonRuntimeProperties. */
    static juce::File getAnalysisOutputFolder();
    /** True when file lies directly in the scratch folder or the analysis output folder (compared by
        device and inode), whose files the program deletes: no group is ever saved there. */
    static bool isInScratchOrAnalysisOutputFolder (const juce::File& file);

    /** The running program's file, as the kernel names it (/proc/self/exe, links resolved), so that
        neither the name it was started by nor a change of the working folder can mislead it. */
    static juce::File getExecutableFile();

    /** The folder that relative resource paths ("./Resources/...") resolve against: the parent of the
        running executable's folder, unless overridden (tests point it at a fixture tree). */
    static juce::File getBundleContentsFolder();
    static void setBundleContentsFolderOverride (const juce::File& folder);   // File() clears it
};

/** Resolves a relative path such as "./Resources/fileBrowser/x.png" against the bundle's contents folder. */
juce::File GetResourceFile (const juce::String& relativePath);
