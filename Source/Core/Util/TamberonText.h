#pragma once

#include <juce_core/juce_core.h>

/** Reading text that comes from outside. */
struct TamberonText
{
    /** Text from outside (a file's path, description or metadata): UTF-8 when the bytes are valid
        UTF-8, otherwise each byte taken as a Latin-1 character, so that no byte makes the text
        unreadable. Stops at a zero byte. (The framework's UTF-8 decoder must never see invalid bytes:
        it can read past their end.) */
    static juce::String fromBytes (const char* bytes, size_t numBytes);
};
