/*
 * Implements a buffered writer over a raw POSIX descriptor that reports every failed or short
 * write. The constructors open or duplicate a descriptor, then positionAtEnd sets position,
 * bufferStart and furthestEnd to the file's end. write fills the buffer, and writeBuffer seeks to
 * bufferStart and writes the whole buffer through writeFully; setPosition, truncate, sync and
 * finish all empty the buffer first. Between calls, position equals bufferStart plus
 * bytesInBuffer, and after the first failure every later write is refused.
 */
#include "Storage/CheckedFileOutputStream.h"

#include "Util/TamberonPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Opens path for writing. A file that is there is opened as it is, through its links (an in-place
        write reaches the file a link leads to); a missing one is created exclusively and never through a
        link, so that a link put at the name of a file yet to be made (one leading into another folder)
        is never followed. A descriptor, or -1 with errno. */
    int openForWriting (const char* path)
    {
        // Without O_CREAT, a link that leads nowhere also gives ENOENT, so it reaches the
        // exclusive create below, where O_EXCL fails with EEXIST.
        const int existing = ::open (path, O_WRONLY | O_CLOEXEC);

        if (existing >= 0 || errno != ENOENT)
            return existing;

        const int made = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (made >= 0 || errno != EEXIST)
            return made;

        // Something took the name meanwhile: a file is opened as it is; a link that leads nowhere fails.
        return ::open (path, O_WRONLY | O_CLOEXEC);
    }
}

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& fileToWrite, size_t bufferSizeToUse)
    : file (fileToWrite), bufferSize (juce::jmax ((size_t) 16, bufferSizeToUse))
{
    open (O_WRONLY | O_CREAT | O_CLOEXEC, {});
}

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& fileToWrite, const Existing& existing,
                                                  size_t bufferSizeToUse)
    : file (fileToWrite), bufferSize (juce::jmax ((size_t) 16, bufferSizeToUse))
{
    open (O_WRONLY | O_CLOEXEC, existing.identity);
}

void CheckedFileOutputStream::open (int flags, const FileIdentity& expected)
{
    buffer.malloc (bufferSize);
    // Only the O_CREAT bit picks the path here: openForWriting uses its own flags, and an Existing
    // open never creates a file.
    fd = (flags & O_CREAT) != 0 ? openForWriting (TamberonPaths::systemPath (file).c_str())
                                : ::open (TamberonPaths::systemPath (file).c_str(), flags);

    if (fd < 0)
    {
        // Only an Existing open that finds nothing counts as moved or deleted; errno is left for
        // the message that positionAtEnd builds.
        movedOrDeleted = (flags & O_CREAT) == 0 && errno == ENOENT;
    }
    else if (expected.isValid() && FileIdentity::ofDescriptor (fd) != expected)
    {
        // The descriptor's own file is compared: whatever happens to the path afterwards, every write
        // goes into the file that was checked.
        ::close (fd);
        fd = -1;
        movedOrDeleted = true;
        fail ("cannot open " + file.getFullPathName() + ": another file is at its place");
        return;
    }

    positionAtEnd();
}

CheckedFileOutputStream::CheckedFileOutputStream (int descriptor, const juce::File& fileToWrite, size_t bufferSizeToUse)
    : file (fileToWrite), bufferSize (juce::jmax ((size_t) 16, bufferSizeToUse))
{
    buffer.malloc (bufferSize);
    // A duplicate, so closing the stream leaves the caller's descriptor open; the two share one
    // file offset.
    fd = descriptor >= 0 ? ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0) : -1;

    if (descriptor < 0)
        errno = EBADF;

    positionAtEnd();
}

void CheckedFileOutputStream::positionAtEnd()
{
    if (fd < 0)
    {
        failWithSystemError ("cannot open");
        return;
    }

    const auto end = ::lseek (fd, 0, SEEK_END);

    if (end < 0)
    {
        failWithSystemError ("cannot position in");
        ::close (fd);
        fd = -1;
        return;
    }

    // Bytes already in the file count as written, so finish later requires the file to be at least
    // this long; for a 500-byte file, all three values start at 500.
    position = bufferStart = furthestEnd = (juce::int64) end;
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    if (fd < 0)
        return;

    // The sync is skipped only when finish (false) handed it on and nothing was buffered since;
    // otherwise finish syncs.
    if (bytesInBuffer > 0 || (unsynced && ! syncLeftToLaterWrite))
        finish();

    ::close (fd);
}

bool CheckedFileOutputStream::fail (const juce::String& what)
{
    // Only the first message is kept, but the shared record is set on every failure.
    if (! failed)
        status = juce::Result::fail (what);

    failed = true;
    *failureRecord = true;
    return false;
}

bool CheckedFileOutputStream::failWithSystemError (const juce::String& what)
{
    const juce::String reason (std::strerror (errno));

    if (! failed)
    {
        systemError = reason;
        *systemErrorRecord = reason;
    }

    return fail (what + " " + file.getFullPathName() + ": " + reason);
}

bool CheckedFileOutputStream::writeFully (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        // A short write is not an error: for 100 bytes with 60 written, the loop runs once more
        // for the remaining 40.
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return failWithSystemError ("cannot write");
        }

        if (written == 0)
            return fail ("cannot write " + file.getFullPathName() + ": nothing was written");

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool CheckedFileOutputStream::writeBuffer()
{
    if (bytesInBuffer == 0)
        return isOk();

    const auto count = bytesInBuffer;
    // The count is cleared before the check, so a failed stream drops its buffered bytes and later
    // calls see an empty buffer.
    bytesInBuffer = 0;

    if (! isOk())
        return false;

    // setPosition moves bufferStart without seeking, and a shared descriptor may have moved the
    // offset, so each flush seeks first.
    if (::lseek (fd, (off_t) bufferStart, SEEK_SET) != (off_t) bufferStart)
        return failWithSystemError ("cannot position in");

    if (! writeFully (buffer.get(), count))
        return false;

    furthestEnd = juce::jmax (furthestEnd, bufferStart + (juce::int64) count);
    bufferStart += (juce::int64) count;
    unsynced = true;
    syncLeftToLaterWrite = false;
    return true;
}

void CheckedFileOutputStream::flush()
{
    writeBuffer();
}

bool CheckedFileOutputStream::finish (bool sync)
{
    if (! writeBuffer())
        return false;

    if (sync)
    {
        if (! this->sync())
            return false;
    }
    else
    {
        // Records a pending sync so the destructor leaves it to a later write; the next
        // writeBuffer, truncate or sync clears it.
        syncLeftToLaterWrite = unsynced;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return failWithSystemError ("cannot read the size of");

    // Catches a file cut short after its bytes were written, for instance by another holder of the
    // file.
    if ((juce::int64) info.st_size < furthestEnd)
        return fail (file.getFullPathName() + " is shorter than what was written to it");

    return isOk();
}

bool CheckedFileOutputStream::sync()
{
    if (! writeBuffer())
        return false;

    if (::fsync (fd) != 0)
        return failWithSystemError ("cannot sync");

    unsynced = false;
    syncLeftToLaterWrite = false;
    return true;
}

bool CheckedFileOutputStream::truncate()
{
    if (! writeBuffer())
        return false;

    if (::ftruncate (fd, (off_t) position) != 0)
        return failWithSystemError ("cannot cut");

    furthestEnd = position;
    unsynced = true;
    syncLeftToLaterWrite = false;
    return true;
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    // A negative position is refused without failing the stream.
    if (newPosition < 0)
        return false;

    if (newPosition == position)
        return isOk();

    if (! writeBuffer())
        return false;

    position = bufferStart = newPosition;
    return true;
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    if (! isOk())
        return false;

    // With a 16-byte buffer holding 10 bytes: a 4-byte write is buffered; a 10-byte write empties
    // the buffer first and is then buffered; a 20-byte write empties the buffer and goes straight
    // to the file.
    if (bytesInBuffer + numBytes > bufferSize)
    {
        if (! writeBuffer())
            return false;

        if (numBytes > bufferSize)
        {
            // Larger than the buffer: straight to the file.
            if (::lseek (fd, (off_t) position, SEEK_SET) != (off_t) position)
                return failWithSystemError ("cannot position in");

            if (! writeFully (static_cast<const char*> (data), numBytes))
                return false;

            position += (juce::int64) numBytes;
            bufferStart = position;
            furthestEnd = juce::jmax (furthestEnd, position);
            unsynced = true;
            syncLeftToLaterWrite = false;
            return true;
        }
    }

    // The bytes fit here: either they fit beside the buffered ones, or the buffer was just emptied
    // and numBytes is at most bufferSize.
    std::memcpy (buffer.get() + bytesInBuffer, data, numBytes);
    bytesInBuffer += numBytes;
    position += (juce::int64) numBytes;
    return true;
}
