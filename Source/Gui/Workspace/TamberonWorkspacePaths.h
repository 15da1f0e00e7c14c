#pragma once

#include <juce_core/juce_core.h>

/** Path rules of the workspace. */
namespace WorkspacePaths
{
    /** The path made absolute (TamberonPaths::fileFromPath) with links resolved and the case as the
        file system has it, for deciding whether two paths name the same file; for a file that does not
        exist, its absolute path with its folder resolved. Empty for an empty path. */
    juce::String canonical (const juce::String& path);

    /** True when both paths name the same file: for existing files the same device and inode (links,
        hard links and other spellings of one name on a volume that ignores case), otherwise the same
        canonical path. False when either is empty. */
    bool sameFile (const juce::String& a, const juce::String& b);

    /** The user's Documents folder, or the home folder when there is none. */
    juce::File documentsFolder();
}
