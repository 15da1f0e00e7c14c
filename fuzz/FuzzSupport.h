#pragma once

// Shared by the fuzz targets: a scratch folder of the fuzzing process's own, and a check that ends
// the run (so libFuzzer keeps the input) when a property of the code under test does not hold.
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace FuzzSupport
{
    /** Ends the process with a message when condition is false: libFuzzer reports the input as a
        crash and saves it. */
    inline void check (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "fuzz check failed: %s\n", what);
            std::abort();
        }
    }

    /** A folder of this process alone, made once under $TMPDIR (or /tmp); HOME and the XDG folders
        point into it, so scratch group files never land in the user's folders. */
    inline const juce::File& scratchFolder()
    {
        static const juce::File folder = []
        {
            const char* tmp = std::getenv ("TMPDIR");
            std::string path = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tamberon-fuzz-XXXXXX";

            if (::mkdtemp (path.data()) == nullptr)
            {
                std::perror ("mkdtemp");
                std::abort();
            }

            const juce::File made { juce::String (path) };
            setenv ("HOME", path.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", made.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", made.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
            std::atexit ([] { juce::File (juce::String (std::getenv ("HOME"))).deleteRecursively(); });
            return made;
        }();

        return folder;
    }

    /** Writes the input to a file in the scratch folder (the same name every time) and returns it. */
    inline juce::File writeInput (const std::uint8_t* data, size_t size, const juce::String& name)
    {
        const auto file = scratchFolder().getChildFile (name);

        // replaceWithData deletes the file for no bytes; an empty input is an empty file.
        check (size == 0 ? (file.deleteFile() && file.create().wasOk()) : file.replaceWithData (data, size),
               "the input can be written to the scratch folder");
        check (file.existsAsFile() && file.getSize() == (juce::int64) size, "the scratch file holds the input");
        return file;
    }
}
