#pragma once

#include "Util/TamberonJobContext.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Moving and copying whole files so that a destination is only ever replaced by a complete file.

    A copy goes into a hidden temporary file beside the destination and is renamed over the destination
    (rename(2), atomic within a file system) only once it is complete (FileReplacement: created
    exclusively, written through its own descriptor, the replaced file's mode kept, symbolic links
    followed to the file they lead to); on failure or cancel the temporary file is removed and the
    destination is left as it was. A move is a rename(2); across file systems it becomes such a copy
    followed by the removal of the source. */
struct SafeFileTransfer
{
    enum class Result
    {
        done,
        failed,
        cancelled
    };

    /** Bytes moved per read and write of a copy. */
    static constexpr int copyBlockSize = 2097152;

    /** Called with the complete temporary copy before it replaces the destination; false fails the copy. */
    using FinishCopy = std::function<bool (const juce::File& temporaryCopy)>;

    /** Copies total bytes from in to out in blocks of copyBlockSize, setting the progress after each block.
        A read that ends before total bytes (a short read), or a failed write, fails the copy. When
        cancellable, the context's exit request is tested after each block and cancels the copy. */
    static Result copyBlocks (juce::InputStream& in, juce::int64 total, juce::OutputStream& out,
                              const TamberonJobContext& context, bool cancellable);

    /** Copies source to destination through a temporary file beside the destination, which replaces
        the destination only once every byte is in it and synced (a short last write fails the copy).
        finish (when given) may complete and check the temporary copy before the rename; a writer that
        puts a new file in the temporary copy's place (a rewrite renamed over it) is followed.
        systemError (when given) receives the system's reason for a failed creation, write or rename
        ("Permission denied", "No space left on device"); it stays empty when there was none (a cancel,
        a short source, a finish that said no). */
    static Result copyFile (const juce::File& source, const juce::File& destination,
                            const TamberonJobContext& context, bool cancellable,
                            const FinishCopy& finish = nullptr, juce::String* systemError = nullptr);

    /** Puts data in file through a temporary file beside it, which replaces the file only once every
        byte is in it and synced; on failure the file stays as it was. False when anything failed. */
    static bool replaceFileWithData (const juce::File& file, const void* data, size_t numBytes);

    /** Saves a settings file in the framework's XML form with replaceFileWithData when it has unsaved
        changes, and marks it saved then. A file that could not be read when it was opened is never
        written over. True when the file on disk holds the settings. (The framework's own saving
        takes a short last write for success; the program's settings file saves only through this.) */
    static bool savePropertiesIfNeeded (juce::PropertiesFile& settings);

    /** True when an existing file or folder a and the folder that would hold b lie on one file system,
        so that a rename from a to b can succeed. */
    static bool onSameFileSystem (const juce::File& a, const juce::File& b);

};
