#pragma once

#include <juce_core/juce_core.h>

/** Where the application keeps its files on this system, and where its resources lie. */
struct TamberonPaths
{
    /** The file a path names, as every path from outside is read (typed, dropped, passed on, stored
        with a group): white space trimmed at both ends, surrounding quotes removed, and a relative
        path taken in folder, the folder it was given in (by default the working folder now).
        File() for a path that is empty after that. */
    static juce::File fileFromPath (const juce::String& path,
                                    const juce::File& folder = juce::File::getCurrentWorkingDirectory());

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
