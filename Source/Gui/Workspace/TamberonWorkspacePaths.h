#pragma once

#include <juce_core/juce_core.h>

/** Path rules of the workspace. */
namespace WorkspacePaths
{
    /** The path unquoted and made absolute against the working directory (as a Group resolves its
        file name); empty for an empty path. */
    juce::String absolute (const juce::String& path);

    /** The absolute path with links resolved and the case as the file system has it, for deciding
        whether two paths name the same file; for a file that does not exist, its absolute path with
        its folder resolved. Empty for an empty path. */
    juce::String canonical (const juce::String& path);

    /** The user's Documents folder, or the home folder when there is none. */
    juce::File documentsFolder();
}
