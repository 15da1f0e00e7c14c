/*
 * Resolves paths with the system's realpath so that canonical and sameFile can compare them,
 * asking the file system when both files exist and comparing canonical strings otherwise;
 * documentsFolder picks a folder that exists.
 */
#include "Workspace/TamberonWorkspacePaths.h"

#include "Storage/SafeFileTransfer.h"
#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <climits>
#include <cstdlib>

namespace WorkspacePaths
{
    namespace
    {
        juce::String realPath (const juce::String& path)
        {
            // Zero-filled and sized to what realpath may write, PATH_MAX bytes.
            char buffer[PATH_MAX + 1] = {};

            // realpath fails when the path or any folder on it does not exist; the result is then
            // empty.
            if (::realpath (TamberonPaths::systemPath (path).c_str(), buffer) != nullptr)
                return TamberonText::fromSystem (buffer);

            return {};
        }
    }

    juce::String canonical (const juce::String& path)
    {
        const auto full = TamberonPaths::fileFromPath (path).getFullPathName();

        if (full.isEmpty())
            return {};

        if (auto resolved = realPath (full); resolved.isNotEmpty())
            return resolved;

        const juce::File file (full);

        // For a file not yet written, only its folder is resolved and the name is kept as given.
        if (auto folder = realPath (file.getParentDirectory().getFullPathName()); folder.isNotEmpty())
            return juce::File (folder).getChildFile (file.getFileName()).getFullPathName();

        // With the folder missing too, the absolute path comes back unresolved.
        return full;
    }

    bool sameFile (const juce::String& a, const juce::String& b)
    {
        const auto fullA = TamberonPaths::fileFromPath (a).getFullPathName();
        const auto fullB = TamberonPaths::fileFromPath (b).getFullPathName();

        if (fullA.isEmpty() || fullB.isEmpty())
            return false;

        const juce::File fileA (fullA), fileB (fullB);

        if (TamberonPaths::exists (fileA) && TamberonPaths::exists (fileB))
            return TamberonPaths::isSameFile (fileA, fileB);

        // When either file is missing, the resolved path strings decide instead.
        return canonical (fullA) == canonical (fullB);
    }

    juce::File documentsFolder()
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

        if (TamberonPaths::isFolder (documents))
            return documents;

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}
