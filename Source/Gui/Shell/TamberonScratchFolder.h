#pragma once

#include <juce_core/juce_core.h>

/** Keeps the scratch folder clean: the backing files of new groups and the analysis outputs live
    there under generated names and are left behind by a crashed run.

    Emptying it deletes only regular files directly inside whose names are generated scratch names
    (twelve letters from 'a' to 'y', no extension). Symbolic links are never followed or removed,
    and everything else stays: the audio device file and other ".config" files, sub-folders and files
    the user put there. */
struct TamberonScratchFolder
{
    /** Length of the generated names of scratch files. */
    static constexpr int nameLength = 12;

    /** True for a name that the program generates for scratch files. */
    static bool isScratchFileName (const juce::String& name);

    /** Empties the folder of scratch files, creating it when it is missing. A plain file (or a link
        that leads to no folder) where the folder belongs is renamed with a suffix, not deleted, and
        the folder is created. Returns false when the folder could not be made; files that cannot
        be deleted are left in place. */
    static bool cleanUp (const juce::File& folder);

    /** The name a plain file in the folder's place is renamed to (the first free of
        "<name>.moved-aside", "<name>.moved-aside-2", ...). */
    static juce::File getMovedAsideName (const juce::File& folder);
};
