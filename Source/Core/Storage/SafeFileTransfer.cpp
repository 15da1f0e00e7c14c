/*
 * Puts whole files in place so that a destination is only ever replaced by a complete copy, and
 * reads through TamberonFileInputStream so that names that are not UTF-8 are found. copyFile
 * drives the work: copyBlocks moves the bytes into a FileReplacement's temporary file, an optional
 * finish step may complete that file, and commit renames it over the destination.
 * replaceFileWithData takes the same path for bytes held in memory, and savePropertiesIfNeeded
 * uses it to save a settings file. onSameFileSystem compares device numbers, so a caller can tell
 * whether a rename can reach a destination.
 */
#include "Storage/SafeFileTransfer.h"

#include "Storage/CheckedFileOutputStream.h"
#include "Storage/FileReplacement.h"
#include "Storage/TamberonFileInputStream.h"
#include "Util/TamberonPaths.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SafeFileTransfer::Result SafeFileTransfer::copyBlocks (juce::InputStream& in, juce::int64 total,
                                                       juce::OutputStream& out,
                                                       const TamberonJobContext& context, bool cancellable)
{
    // A negative length fails at once. A length of 0 skips the loop and returns done without
    // setting any progress.
    if (total < 0)
        return Result::failed;

    std::vector<char> buffer ((size_t) copyBlockSize, 0);
    juce::int64 remaining = total;

    while (remaining > 0)
    {
        // For example, a total of 5242880 bytes is read as 2097152, 2097152 and then 1048576
        // bytes, and the progress goes 0.4, 0.8 and 1.0.
        const int wanted = (int) juce::jmin<juce::int64> (remaining, copyBlockSize);
        const int got = in.read (buffer.data(), wanted);

        // A read of 0 also covers a read error in TamberonFileInputStream, which returns 0 after
        // setting its status.
        if (got <= 0)
            return Result::failed;   // the source ended before its length: never wait for more

        if (! out.write (buffer.data(), (size_t) got))
            return Result::failed;

        remaining -= got;

        if (total > 0)
            context.setProgress ((double) (total - remaining) / (double) total);

        // The exit request is tested only after a block has been written, so a copy always moves
        // at least one block before it can be cancelled.
        if (cancellable && context.threadShouldExit())
            return Result::cancelled;
    }

    return Result::done;
}

SafeFileTransfer::Result SafeFileTransfer::copyFile (const juce::File& source, const juce::File& destination,
                                                     const TamberonJobContext& context, bool cancellable,
                                                     const FinishCopy& finish, juce::String* systemError)
{
    const auto failWith = [systemError] (const juce::String& reason)
    {
        if (systemError != nullptr)
            *systemError = reason;

        return Result::failed;
    };

    // These early failures leave systemError untouched, since no system call failed.
    if (! TamberonPaths::isFile (source) || TamberonPaths::isFolder (destination))
        return Result::failed;

    TamberonFileInputStream in (source);

    if (in.failedToOpen())
        return Result::failed;

    // The temporary file goes with the replacement on every path that does not end in the commit.
    FileReplacement replacement (destination);

    if (! replacement.isOpen())
        return failWith (replacement.getSystemError());

    Result result = Result::failed;

    {
        // The stream lives only in this block, so it is gone before finish and commit touch the
        // temporary file.
        auto out = replacement.createOutputStream();
        result = copyBlocks (in, in.getTotalLength(), *out, context, cancellable);

        // Every byte, the last piece's included, must be in the copy before it may replace anything;
        // the commit syncs it.
        if (result == Result::done && ! out->finish (false))
            result = Result::failed;

        // A cancel passes this point without reading a system error, so systemError stays empty
        // for it, and it returns just below.
        if (result == Result::failed)
            return failWith (out->getSystemError());
    }

    if (result != Result::done)
        return result;

    // reattach runs only when finish said yes; its purpose is described in the header: following a
    // writer that renamed a new file over the temporary copy.
    if (finish != nullptr && ! (finish (replacement.getTemporaryFile()) && replacement.reattach()))
        return Result::failed;

    return replacement.commit() ? Result::done : failWith (replacement.getSystemError());
}

bool SafeFileTransfer::replaceFileWithData (const juce::File& file, const void* data, size_t numBytes)
{
    // An empty File, a folder in the file's place, or a parent folder that cannot be made gives
    // false before any temporary file exists.
    if (file == juce::File() || TamberonPaths::isFolder (file) || ! TamberonPaths::createFolder (file.getParentDirectory()))
        return false;

    FileReplacement replacement (file);
    return replacement.replaceWith (data, numBytes);
}

bool SafeFileTransfer::savePropertiesIfNeeded (juce::PropertiesFile& settings)
{
    // The lock is held from the check to setNeedsToBeSaved, so no change can land between building
    // the text and marking it saved and then be lost.
    const juce::ScopedLock lock (settings.getLock());

    if (! settings.needsToBeSaved())
        return true;

    if (! settings.isValidFile())
        return false;

    // The framework's own layout: one VALUE element per key, a value that is XML stored as a child.
    juce::XmlElement document ("PROPERTIES");
    auto& properties = settings.getAllProperties();

    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", properties.getAllKeys()[i]);

        // A value such as "<x/>" is stored as a child element, and a value such as "42" that does
        // not parse as XML is kept in the val attribute.
        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", properties.getAllValues()[i]);
    }

    const auto text = document.toString();

    if (! replaceFileWithData (settings.getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    settings.setNeedsToBeSaved (false);
    return true;
}

bool SafeFileTransfer::onSameFileSystem (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    // stat follows links. a is checked itself but only b's parent folder is checked, so b need not
    // exist yet. A failure of either stat gives false.
    return ::stat (TamberonPaths::systemPath (a).c_str(), &sa) == 0
           && ::stat (TamberonPaths::systemPath (b.getParentDirectory()).c_str(), &sb) == 0
           && sa.st_dev == sb.st_dev;
}

