#pragma once

#include <juce_core/juce_core.h>

/** Naming the cause of a write that could not be finished. */
struct TamberonWriteFailure
{
    /** The system's reason why a write into file failed ("No space left on device", "File too
        large", "Permission denied"): systemError when the stream had one (see
        CheckedFileOutputStream::getSystemError), otherwise what the file tells afterwards: it reached
        the file-size limit of the process, or its volume is full; otherwise empty. */
    static juce::String reason (const juce::File& file, const juce::String& systemError = {});

    /** A known reason in brackets for a message (" (Permission denied)"), or the usual guess
        (" (is the disk full?)") when none is known. */
    static juce::String inBrackets (const juce::String& knownReason);
};
