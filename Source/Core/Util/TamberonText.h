#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <string>

/** Reading text that comes from outside, and writing text as files hold it. */
struct TamberonText
{
    /** True when the bytes are UTF-8 as it is defined today: no overlong form (C0 90 for a
        character that takes one byte), no surrogate half, nothing above U+10FFFF, no sequence cut
        short. A zero byte counts as a character. */
    static bool isValidUTF8 (const char* bytes, size_t numBytes) noexcept;

    /** Text from outside (a file's path, description or metadata): UTF-8 when the bytes are valid
        UTF-8 (isValidUTF8), otherwise each byte taken as a Latin-1 character, so that no byte makes
        the text unreadable. Stops at a zero byte. (The framework's UTF-8 decoder must never see
        invalid bytes: it can read past their end, and it counts an overlong form as the shorter
        one, so a text held with such bytes is not the text its count describes.) The result is cut,
        on a character boundary, to the longest start whose UTF-8 takes at most maxUTF8Bytes: the
        text can then be written back as read. */
    static juce::String fromBytes (const char* bytes, size_t numBytes,
                                   size_t maxUTF8Bytes = std::numeric_limits<size_t>::max());

    /** The text's characters as valid UTF-8: exactly the bytes a file holds for it, and the count a
        file writes beside them. A character that UTF-8 cannot carry (a surrogate half, a value above
        U+10FFFF, as a String built from invalid bytes may hold) becomes U+FFFD. Cut, on a character
        boundary, to the longest start of at most maxBytes. Reading the bytes back with fromBytes
        gives the text again (after the cut and the replacements). */
    static std::string toUTF8 (const juce::String& text, size_t maxBytes = std::numeric_limits<size_t>::max());

    /** The text as it reads back from a file that holds toUTF8 (text, maxBytes): the same text for
        every text that fromBytes gave. */
    static juce::String asStored (const juce::String& text, size_t maxBytes = std::numeric_limits<size_t>::max());
};
