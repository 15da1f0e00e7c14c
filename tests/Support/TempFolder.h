#pragma once

// Temporary folders for tests. Each one is created atomically (mkdtemp) with a unique name inside the
// test process's own temporary home, so tests running at the same time never pick the same folder.
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TestSupport
{
    /** Creates a new, empty folder named prefix-XXXXXX inside parent (by default the test home, which
        the test main makes for this process alone and removes at the end). Throws when it cannot, which
        fails the running test. */
    inline juce::File makeTempFolder (const juce::String& prefix = "test", const juce::File& parent = {})
    {
        const auto where = parent == juce::File() ? juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                  : parent;
        std::string path = where.getChildFile (prefix.replaceCharacter ('/', '-') + "-XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot create a temporary folder " + path + ": " + std::strerror (errno));

        return juce::File (juce::String (path));
    }

    /** size pseudo-random bytes from a seed, to fill test files with. */
    inline juce::MemoryBlock randomBytes (size_t size, int seed)
    {
        juce::MemoryBlock block (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);

        return block;
    }

    /** A unique temporary folder, removed with everything in it when the object goes. */
    struct TempFolder
    {
        explicit TempFolder (const juce::String& prefix = "test", const juce::File& parent = {})
            : folder (makeTempFolder (prefix, parent)) {}

        ~TempFolder()   { folder.deleteRecursively(); }

        TempFolder (const TempFolder&) = delete;
        TempFolder& operator= (const TempFolder&) = delete;

        juce::File file (const juce::String& name) const    { return folder.getChildFile (name); }

        const juce::File folder;
    };
}
