/*
 * Turns a failed write into a readable cause: the stream's own error first, otherwise what the
 * file and its volume show afterwards, and wraps a known reason or the usual guess in brackets for
 * a message.
 */
#include "Storage/TamberonWriteFailure.h"

#include "Util/TamberonPaths.h"

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

juce::String TamberonWriteFailure::reason (const juce::File& file, const juce::String& systemError)
{
    if (systemError.isNotEmpty())
        return systemError;

    rlimit limit {};

    // A file at or past the process's soft size limit explains the failure as too large.
    if (getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
         && TamberonPaths::sizeOf (file) >= (juce::int64) limit.rlim_cur)
        return std::strerror (EFBIG);

    if (file.getBytesFreeOnVolume() < (1 << 16))
        return std::strerror (ENOSPC);

    return {};
}

juce::String TamberonWriteFailure::inBrackets (const juce::String& knownReason)
{
    return " (" + (knownReason.isNotEmpty() ? knownReason : juce::String ("is the disk full?")) + ")";
}
