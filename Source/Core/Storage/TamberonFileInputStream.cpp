/*
 * Reads a file through a raw descriptor that is opened by the path's system bytes. Each read is a
 * pread at the stream's own position, so setPosition only moves a counter. getTotalLength asks
 * fstat each time, so the length always follows the file's current size. An open or read failure
 * is kept in status as the system's message, and read then returns 0.
 */
#include "Storage/TamberonFileInputStream.h"

#include "Util/TamberonPaths.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::Result systemFailure (int error)
    {
        return juce::Result::fail (juce::String (std::strerror (error)));
    }
}

TamberonFileInputStream::TamberonFileInputStream (const juce::File& fileToRead)
    : file (fileToRead)
{
    const auto path = TamberonPaths::systemPath (file);

    if (path.empty())
    {
        // An empty system path is reported as ENOENT rather than opening an empty name.
        status = systemFailure (ENOENT);
        return;
    }

    // The open is retried when a signal interrupted it; any other failure ends in status.
    do
        fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        status = systemFailure (errno);
}

TamberonFileInputStream::~TamberonFileInputStream()
{
    if (fd >= 0)
        ::close (fd);
}

std::unique_ptr<TamberonFileInputStream> TamberonFileInputStream::open (const juce::File& fileToRead)
{
    auto stream = std::make_unique<TamberonFileInputStream> (fileToRead);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

juce::int64 TamberonFileInputStream::getTotalLength()
{
    struct stat info;
    // A closed stream, or a failed fstat, reports a length of 0.
    return fd >= 0 && ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : 0;
}

int TamberonFileInputStream::read (void* destination, int maxBytesToRead)
{
    if (fd < 0 || maxBytesToRead <= 0)
        return 0;

    ssize_t got;

    // pread leaves the descriptor's file offset alone, so only the position member decides where
    // reading happens.
    do
        got = ::pread (fd, destination, (size_t) maxBytesToRead, (off_t) position);
    while (got < 0 && errno == EINTR);

    if (got < 0)
    {
        status = systemFailure (errno);
        return 0;
    }

    position += got;
    return (int) got;
}

bool TamberonFileInputStream::isExhausted()
{
    return position >= getTotalLength();
}

bool TamberonFileInputStream::setPosition (juce::int64 newPosition)
{
    // A position past the end is accepted; reads there return 0.
    if (fd < 0 || newPosition < 0)
        return false;

    position = newPosition;
    return true;
}
