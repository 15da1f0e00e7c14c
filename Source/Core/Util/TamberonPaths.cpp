/*
 * Converts between the framework's File objects and the exact byte paths the POSIX calls need. It
 * also keeps what the process was started with (working folder, environment and arguments) before
 * the framework reads them. keepWorkingFolder, keepEnvironment and setCommandLineArguments fill
 * function-local statics, which getWorkingFolder, getEnvironmentVariable, getStartEnvironment,
 * getCommandLineArguments and getExecutableFile read later. Until the first two run, getcwd and
 * the live environment are read instead. The file queries pass systemPath to stat, access, mkdir
 * and readdir, and the per-user folders come from XDG variables, HOME and
 * TamberonRuntimeProperties.
 */
#include "Util/TamberonPaths.h"

#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonRuntimeProperties.h"
#include "Util/TamberonText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // A default File() means no override is set; any other value replaces the folder derived from
    // the executable. It is read and written only under bundleContentsLock.
    juce::File overriddenBundleContents;
    juce::CriticalSection bundleContentsLock;

    /** The environment as the program was started with it ("NAME=value"), when keepEnvironment() kept it. */
    struct KeptEnvironment
    {
        std::vector<std::string> entries;
        // These point into the strings in entries and end with a nullptr, in the array shape an
        // exec call takes. They are filled only once entries is complete, because growing entries
        // can move the strings' bytes.
        std::vector<char*> pointers;
    };

    KeptEnvironment& keptEnvironment()
    {
        static KeptEnvironment kept;
        return kept;
    }

    /** The arguments as main() got them, the program's name first. */
    std::vector<std::string>& commandLine()
    {
        static std::vector<std::string> arguments;
        return arguments;
    }

    /** The folder an XDG variable names, with whatever bytes it holds; below the home folder when
        the variable is unset or not absolute. */
    juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
    {
        const auto value = TamberonPaths::getEnvironmentVariable (variable);

        // Only an absolute value counts: an empty or relative value falls back, so
        // XDG_CONFIG_HOME=cfg gives $HOME/.config.
        if (value.startsWithChar ('/'))
            return juce::File (value);

        return TamberonPaths::getHomeFolder().getChildFile (fallbackBelowHome);
    }
}

std::string TamberonPaths::systemPath (const juce::File& file)
{
    return systemPath (file.getFullPathName());
}

std::string TamberonPaths::systemPath (const juce::String& path)
{
    auto bytes = TamberonText::toBytes (path);

    // A zero byte would cut the C string the system calls receive. Callers treat "" as naming no
    // file.
    if (bytes.find ('\0') != std::string::npos)
        return {};

    return bytes;
}

juce::File TamberonPaths::fileFromSystemPath (const char* bytes, size_t numBytes)
{
    // Only absolute paths are accepted, so a relative readlink result or argv[0] gives File() and
    // is never resolved against the working folder.
    if (bytes == nullptr || numBytes == 0 || bytes[0] != '/')
        return {};

    return juce::File (TamberonText::fromBytes (bytes, numBytes));
}

namespace
{
    /** The working folder's path as getcwd gives it; empty when it cannot be read. */
    std::string currentWorkingFolder()
    {
        std::vector<char> buffer (4096);

        while (::getcwd (buffer.data(), buffer.size()) == nullptr)
        {
            // Only ERANGE (buffer too small) is retried, doubling from 4096 bytes up to 1 MiB. Any
            // other error, such as a deleted working folder, gives "".
            if (errno != ERANGE || buffer.size() >= ((size_t) 1 << 20))
                return {};

            buffer.resize (buffer.size() * 2);
        }

        return buffer.data();
    }

    std::optional<std::string>& keptWorkingFolder()
    {
        static std::optional<std::string> kept;
        return kept;
    }
}

juce::File TamberonPaths::getWorkingFolder()
{
    // Once kept, the start folder is reported even after keepWorkingFolder has moved the process
    // to "/"; an empty path becomes File().
    const auto path = keptWorkingFolder().has_value() ? *keptWorkingFolder() : currentWorkingFolder();
    return fileFromSystemPath (path.data(), path.size());
}

void TamberonPaths::keepWorkingFolder()
{
    keptWorkingFolder() = currentWorkingFolder();
    const auto& path = *keptWorkingFolder();

    // The chdir runs only for a path that is not valid UTF-8. If it fails, the failure is only
    // printed to stderr and the process stays where it was.
    if (! TamberonText::isValidUTF8 (path.data(), path.size()) && ::chdir ("/") != 0)
        std::perror ("tamberon: cannot leave the working folder");
}

juce::String TamberonPaths::getEnvironmentVariable (const char* name)
{
    const auto& kept = keptEnvironment().entries;

    // Before keepEnvironment has run, or when the start environment was empty, the live
    // environment is read.
    if (kept.empty())
        return TamberonText::fromSystem (std::getenv (name));

    const auto prefix = std::string (name) + "=";

    // The first matching entry wins. The "=" in the prefix stops a lookup of HOME from matching
    // HOMEDIR=....
    for (const auto& entry : kept)
        if (entry.compare (0, prefix.size(), prefix) == 0)
            return TamberonText::fromBytes (entry.data() + prefix.size(), entry.size() - prefix.size());

    return {};
}

void TamberonPaths::keepEnvironment()
{
    auto& kept = keptEnvironment();
    kept.entries.clear();

    // environ may itself be null, which the loop treats as an empty environment.
    for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        kept.entries.emplace_back (*entry);

    kept.pointers.clear();

    for (auto& entry : kept.entries)
        kept.pointers.push_back (entry.data());

    // The trailing nullptr ends the array, as exec-style calls expect.
    kept.pointers.push_back (nullptr);

    for (const auto& entry : kept.entries)
    {
        const auto equals = entry.find ('=');

        // An entry without "=" or with an empty name stays in entries but is never rewritten.
        if (equals == std::string::npos || equals == 0)
            continue;

        auto value = entry.substr (equals + 1);

        // For an invalid value, only the process's own copy changes; entries keeps the original
        // bytes for getEnvironmentVariable and child programs.
        if (TamberonText::isValidUTF8 (value.data(), value.size()))
            continue;

        // Every byte of 0x80 or above becomes '?', so three ASCII bytes followed by one 0xE9 byte
        // give those three bytes and a '?'.
        for (auto& byte : value)
            if ((unsigned char) byte >= 0x80)
                byte = '?';

        ::setenv (entry.substr (0, equals).c_str(), value.c_str(), 1);
    }
}

char* const* TamberonPaths::getStartEnvironment()
{
    const auto& kept = keptEnvironment();
    // Before keepEnvironment has run, or with an empty start environment, the live environ is
    // passed on.
    return kept.entries.empty() ? environ : kept.pointers.data();
}

juce::File TamberonPaths::getHomeFolder()
{
    const auto home = getEnvironmentVariable ("HOME");

    // A relative or empty HOME falls through to the password database; with neither available, "/"
    // is used.
    if (home.startsWithChar ('/'))
        return juce::File (home);

    if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return fileFromSystemPath (entry->pw_dir, std::strlen (entry->pw_dir));

    return juce::File ("/");
}

void TamberonPaths::setCommandLineArguments (int argc, const char* const* argv)
{
    commandLine().clear();

    // Copying stops at the first null argv entry, even when argc is larger.
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        commandLine().emplace_back (argv[i]);
}

juce::StringArray TamberonPaths::getCommandLineArguments()
{
    juce::StringArray arguments;

    // Index 0, the program's name, is skipped; each argument is decoded from its exact bytes.
    for (size_t i = 1; i < commandLine().size(); ++i)
        arguments.add (TamberonText::fromBytes (commandLine()[i]));

    return arguments;
}

namespace
{
    bool statOf (const juce::File& file, struct stat& info)
    {
        const auto path = TamberonPaths::systemPath (file);
        // An empty path, which comes from a zero byte, counts as a failed stat.
        return ! path.empty() && ::stat (path.c_str(), &info) == 0;
    }
}

bool TamberonPaths::exists (const juce::File& file)
{
    const auto path = systemPath (file);
    return ! path.empty() && ::access (path.c_str(), F_OK) == 0;
}

bool TamberonPaths::isFile (const juce::File& file)
{
    // Anything that exists and is not a folder counts, so pipes, sockets and devices are files
    // here too.
    return exists (file) && ! isFolder (file);
}

bool TamberonPaths::isFolder (const juce::File& file)
{
    struct stat info;
    return statOf (file, info) && S_ISDIR (info.st_mode);
}

bool TamberonPaths::isLink (const juce::File& file)
{
    const auto path = systemPath (file);
    struct stat info;
    // lstat looks at the link itself, so a dangling link is still a link even though exists() is
    // false for it.
    return ! path.empty() && ::lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::int64 TamberonPaths::sizeOf (const juce::File& file)
{
    struct stat info;
    // Returns 0 when the file cannot be stat'ed.
    return statOf (file, info) ? (juce::int64) info.st_size : 0;
}

juce::Time TamberonPaths::modificationTime (const juce::File& file)
{
    struct stat info;

    if (! statOf (file, info))
        return {};

    // Whole seconds only: st_mtime is in seconds and is multiplied by 1000 for juce::Time's
    // milliseconds. A failure gives Time(), the epoch.
    return juce::Time ((juce::int64) info.st_mtime * 1000);
}

juce::Result TamberonPaths::createFolder (const juce::File& folder)
{
    if (isFolder (folder))
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();

    // The root is its own parent, so reaching it without finding a folder ends the recursion with
    // a failure.
    if (parent == folder)
        return juce::Result::fail ("Cannot create the folder");

    if (const auto made = createFolder (parent); made.failed())
        return made;

    const auto path = systemPath (folder);

    if (path.empty())
        return juce::Result::fail (std::strerror (ENOENT));

    // EEXIST is accepted only when a folder now stands there, for example one made by another
    // process between the check and mkdir. A file of that name still fails.
    if (::mkdir (path.c_str(), 0777) != 0 && ! (errno == EEXIST && isFolder (folder)))
        return juce::Result::fail (std::strerror (errno));

    return juce::Result::ok();
}

bool TamberonPaths::deleteFile (const juce::File& file)
{
    // Nothing to delete counts as success. A dangling link, which exists() misses, is still
    // removed.
    if (! exists (file) && ! isLink (file))
        return true;

    const auto path = systemPath (file);

    // rmdir removes only empty folders, so a non-empty folder returns false.
    if (isFolder (file))
        return ::rmdir (path.c_str()) == 0;

    return ::remove (path.c_str()) == 0;
}

bool TamberonPaths::loadFileAsData (const juce::File& file, juce::MemoryBlock& destination)
{
    const auto stream = TamberonFileInputStream::open (file);

    if (stream == nullptr)
        return false;

    // destination is emptied only after the file has opened, so a failed open leaves it untouched.
    destination.reset();
    stream->readIntoMemoryBlock (destination);
    return stream->getStatus().wasOk();
}

juce::String TamberonPaths::loadFileAsString (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable file gives the same empty string as an empty file.
    return loadFileAsData (file, bytes) ? bytes.toString() : juce::String();
}

juce::File TamberonPaths::childOf (const juce::File& folder, const juce::String& name)
{
    // Trailing slashes are trimmed so the join never doubles them; for "/" the trim leaves "" and
    // the result is "/name".
    return juce::File (folder.getFullPathName().trimCharactersAtEnd ("/") + "/" + name);
}

juce::StringArray TamberonPaths::namesInFolder (const juce::File& folder)
{
    juce::StringArray names;
    const auto path = systemPath (folder);

    if (path.empty())
        return names;

    if (auto* stream = ::opendir (path.c_str()))
    {
        while (const auto* entry = ::readdir (stream))
        {
            const auto* name = entry->d_name;

            if (std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0)
                names.add (TamberonText::fromBytes (name, ::strnlen (name, sizeof (entry->d_name))));
        }

        ::closedir (stream);
    }

    return names;
}

juce::File TamberonPaths::fileFromPath (const juce::String& path, const juce::File& folder)
{
    // For example, '  "song.wav" ' becomes song.wav and is then resolved in folder; an absolute
    // path ignores folder.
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

    // Both the default flag and a stored location that is not absolute fall back to the scratch
    // folder. Otherwise a Tamberon folder inside the chosen location is used.
    if (properties.useDefaultTempFileLocation || ! juce::File::isAbsolutePath (properties.tempFileLocation))
        return getScratchFolder();

    return juce::File (properties.tempFileLocation).getChildFile ("Tamberon");
}

bool TamberonPaths::isInScratchOrAnalysisOutputFolder (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    // Only the parent folder is compared, so a file in a subfolder of either folder is not
    // matched. isSameFile also matches links and other spellings of the same folder.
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
        // Runs once, on the first call, and the result is cached. The argv[0] fallback therefore
        // sees only arguments set before that call.
        char path[PATH_MAX + 1] = {};
        // readlink writes no terminating zero, so the returned length bounds the bytes; -1 or 0
        // falls back to argv[0].
        const auto length = ::readlink ("/proc/self/exe", path, PATH_MAX);

        if (length > 0 && length <= PATH_MAX)
            return fileFromSystemPath (path, (size_t) length);

        // Without /proc the name it was started by, when that is absolute.
        const auto& arguments = commandLine();
        return ! arguments.empty() ? fileFromSystemPath (arguments[0].data(), arguments[0].size()) : juce::File();
    }();

    return executable;
}

juce::File TamberonPaths::getBundleContentsFolder()
{
    {
        const juce::ScopedLock sl (bundleContentsLock);

        // The lock is released before the executable's folders are derived; getExecutableFile's
        // cached value needs no lock.
        if (overriddenBundleContents != juce::File())
            return overriddenBundleContents;
    }

    // For /opt/app/bin/tamberon this gives /opt/app.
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
    // Equal paths match even when no such file exists.
    if (a == b)
        return true;

    std::error_code error;
    const bool same = std::filesystem::equivalent (std::filesystem::path (systemPath (a)),
                                                   std::filesystem::path (systemPath (b)),
                                                   error);
    // An error, such as a missing file or an empty systemPath, gives false whatever equivalent
    // reported.
    return ! error && same;
}
