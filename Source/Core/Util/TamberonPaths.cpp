#include "Util/TamberonPaths.h"

#include "Util/TamberonRuntimeProperties.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <limits.h>
#include <unistd.h>

namespace
{
    juce::File overriddenBundleContents;
    juce::CriticalSection bundleContentsLock;

    juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
    {
        const juce::String value (std::getenv (variable));

        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
    }
}

juce::File TamberonPaths::fileFromPath (const juce::String& path, const juce::File& folder)
{
    const auto cleaned = path.trim().unquoted();

    if (cleaned.isEmpty())
        return {};

    return folder.getChildFile (cleaned);
}

juce::File TamberonPaths::getApplicationSupportFolder()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("Tamberon");
}

juce::File TamberonPaths::getScratchFolder()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("Tamberon");
}

juce::File TamberonPaths::getAnalysisOutputFolder()
{
    auto& properties = TamberonRuntimeProperties::getInstance();

    if (properties.useDefaultTempFileLocation || ! juce::File::isAbsolutePath (properties.tempFileLocation))
        return getScratchFolder();

    return juce::File (properties.tempFileLocation).getChildFile ("Tamberon");
}

bool TamberonPaths::isInScratchOrAnalysisOutputFolder (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    for (auto& kept : { getScratchFolder(), getAnalysisOutputFolder() })
        if (folder == kept || isSameFile (folder, kept))
            return true;

    return false;
}

juce::File TamberonPaths::getExecutableFile()
{
    // The framework would resolve the name the program was started by against the current working
    // folder, which is wrong once the name was relative and the working folder has changed.
    static const juce::File executable = []
    {
        char path[PATH_MAX + 1] = {};
        const auto length = ::readlink ("/proc/self/exe", path, PATH_MAX);

        if (length > 0 && length <= PATH_MAX)
            return juce::File (juce::String::fromUTF8 (path, (int) length));

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }();

    return executable;
}

juce::File TamberonPaths::getBundleContentsFolder()
{
    {
        const juce::ScopedLock sl (bundleContentsLock);

        if (overriddenBundleContents != juce::File())
            return overriddenBundleContents;
    }

    return getExecutableFile().getParentDirectory().getParentDirectory();
}

void TamberonPaths::setBundleContentsFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (bundleContentsLock);
    overriddenBundleContents = folder;
}

juce::File GetResourceFile (const juce::String& relativePath)
{
    return TamberonPaths::getBundleContentsFolder().getChildFile (relativePath);
}

bool TamberonPaths::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    std::error_code error;
    const bool same = std::filesystem::equivalent (std::filesystem::path (a.getFullPathName().toStdString()),
                                                   std::filesystem::path (b.getFullPathName().toStdString()),
                                                   error);
    return ! error && same;
}
