#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <string>

/** Text that comes from outside as bytes (a file's path, a name in a folder, an argument, an
    environment variable, a group file's description or metadata) and the bytes it goes back as.

    Every such byte string enters the program through fromBytes, which reads exactly the bytes it is
    given and never past them, and leaves it through toBytes, which gives those bytes back exactly.
    Valid UTF-8 becomes the characters it encodes; each byte that is not part of valid UTF-8 (a
    Latin-1 letter, a lone 0x80, an overlong form, a sequence cut short) and each zero byte becomes
    one of the 256 code points U+DC00 to U+DCFF (escapedByteBase + the byte). Those are surrogate
    halves, which no valid UTF-8 encodes, so they can never be confused with a character the bytes
    really held, and toBytes turns each back into its byte. A path keeps its exact bytes that way
    from where it comes in to every file operation and every file that stores it.

    The framework must never decode such bytes itself: its unsized UTF-8 decoding reads past the end
    of a cut sequence, and it takes 0x80 or an overlong zero for the end of the text. */
struct TamberonText
{
    static constexpr juce::juce_wchar escapedByteBase = 0xdc00;

    /** True when the bytes are UTF-8 as it is defined today: no overlong form (C0 90 for a
        character that takes one byte), no surrogate half, nothing above U+10FFFF, no sequence cut
        short. A zero byte counts as a character. */
    static bool isValidUTF8 (const char* bytes, size_t numBytes) noexcept;

    /** The text the bytes hold, as described above: never reads beyond numBytes, never stops early.
        Cut, on a character boundary, to the longest start whose bytes (toBytes) take at most
        maxBytes. */
    static juce::String fromBytes (const char* bytes, size_t numBytes,
                                   size_t maxBytes = std::numeric_limits<size_t>::max());
    static juce::String fromBytes (const std::string& bytes)   { return fromBytes (bytes.data(), bytes.size()); }

    /** The text of a zero-terminated byte string from the system (an argument, an environment
        variable, a name in a folder); an empty text for nullptr. */
    static juce::String fromSystem (const char* bytes);

    /** The bytes of a text that fromBytes gave: exactly the bytes it was read from. A character
        the user typed becomes its UTF-8; a surrogate half that stands for no byte, or a value above
        U+10FFFF, becomes U+FFFD. Cut, on a character boundary, to the longest start of at most
        maxBytes. */
    static std::string toBytes (const juce::String& text, size_t maxBytes = std::numeric_limits<size_t>::max());

    /** The text to show the user: every byte that was not valid UTF-8 shown as U+FFFD, nothing
        left out or cut. */
    static juce::String forDisplay (const juce::String& text);

    /** True when the text holds a byte that is not valid UTF-8 (a name that needs forDisplay). */
    static bool holdsEscapedBytes (const juce::String& text);

    /** A text the framework built by copying outside bytes of a known length unchecked (a dropped
        file's path, a text it read from an X property): its bytes taken as they are, through
        fromBytes. Only for such texts, never for one that fromBytes gave. */
    static juce::String fromFrameworkBytes (const juce::String& text);

    /** The text as it reads back from a file that holds toBytes (text, maxBytes). */
    static juce::String asStored (const juce::String& text, size_t maxBytes = std::numeric_limits<size_t>::max());
};
