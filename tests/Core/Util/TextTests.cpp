// Text from outside: which bytes count as UTF-8, how every byte string is read without loss, and the
// bytes a text goes back as.
#include <gtest/gtest.h>

#include "Util/TamberonText.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** Reads the bytes from a buffer of exactly their size, without a terminator after them: a read
        past their end is an overflow that the address sanitizer reports. */
    juce::String read (const std::string& bytes, size_t maxBytes = std::string::npos)
    {
        // Any non-empty input gets exactly bytes.size() bytes with no terminator, so fromBytes
        // must stop at the given length rather than at a zero byte; an empty input still gets a
        // one-byte buffer.
        auto exact = std::make_unique<char[]> (bytes.size() + (bytes.empty() ? 1 : 0));
        std::memcpy (exact.get(), bytes.data(), bytes.size());
        // maxBytes defaults to std::string::npos, which means no limit.
        return TamberonText::fromBytes (exact.get(), bytes.size(), maxBytes);
    }

    // Decodes a literal's bytes as UTF-8, giving the characters the interface is expected to show.
    juce::String utf8 (const char* bytes)   { return juce::String (juce::CharPointer_UTF8 (bytes)); }

    // U+FFFD, the replacement character shown once for each byte that is not part of valid UTF-8.
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
}

TEST (TamberonText, OnlyWellFormedUTF8CountsAsUTF8)
{
    // valid tells whether the bytes are well-formed UTF-8.
    struct Case { const char* name; std::string bytes; bool valid; };

    // The valid cases reach the edges: U+10FFFF as F4 8F BF BF and the code points just below and
    // above the surrogates. The invalid ones cover overlong forms of every length, surrogate
    // halves ED A0 80 to ED BF BF, values past U+10FFFF, the lead byte F5, a lone continuation
    // byte, sequences cut short and a lead byte followed by ASCII.
    const std::vector<Case> cases = {
        { "empty", "", true },
        { "ASCII", "Kick In.wav", true },
        { "two bytes", "\xc3\xa4", true },
        { "three bytes", "\xe2\x98\x83", true },
        { "four bytes", "\xf0\x9f\xa5\x81", true },
        { "last code point", "\xf4\x8f\xbf\xbf", true },
        { "last before the surrogates", "\xed\x9f\xbf", true },
        { "first after the surrogates", "\xee\x80\x80", true },
        { "overlong two bytes", "\xc0\x90", false },
        { "overlong two bytes, C1", "\xc1\xbf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "overlong three bytes, highest", "\xe0\x9f\xbf", false },
        { "overlong four bytes", "\xf0\x80\x80\xaf", false },
        { "overlong four bytes, highest", "\xf0\x8f\xbf\xbf", false },
        { "surrogate half", "\xed\xa0\x80", false },
        { "last surrogate half", "\xed\xbf\xbf", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte F5", "\xf5\x80\x80\x80", false },
        { "byte FF", "a\xff", false },
        { "lone continuation byte", "a\x80z", false },
        { "cut after the lead", "ab\xc3", false },
        { "cut inside three bytes", "\xe2\x98", false },
        { "lead followed by ASCII", "\xc3\x28", false },
        { "Latin-1", "Caf\xe9", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Size is passed explicitly, so the empty case is checked with length zero rather than
        // through a terminator.
        EXPECT_EQ (TamberonText::isValidUTF8 (c.bytes.data(), c.bytes.size()), c.valid);
    }
}

TEST (TamberonText, EveryByteStringReadsBackAsItsExactBytes)
{
    // shown: what the interface shows (U+FFFD for each byte that is not UTF-8).
    struct Case { const char* name; std::string bytes; juce::String shown; };

    // Each byte that is not UTF-8 shows as its own U+FFFD: overlong C0 80 gives two, surrogate
    // half ED A0 80 gives three, F4 90 80 80 gives four, and a sequence cut after E2 82 gives two.
    // A zero byte is shown as U+FFFD too.
    const std::vector<Case> cases = {
        { "ASCII path", "/music/Kick In.wav", "/music/Kick In.wav" },
        { "UTF-8 path", "/home/j\xc3\xbcrgen/Snare \xe2\x98\x83.wav", utf8 ("/home/j\xc3\xbcrgen/Snare \xe2\x98\x83.wav") },
        { "Windows-1252 euro", "/music/Drums \x80 2024/Kick.wav", "/music/Drums " + replacement + " 2024/Kick.wav" },
        { "Latin-1 letter", "Caf\xe9 Kick.wav", "Caf" + replacement + " Kick.wav" },
        { "Latin-1 letter before a dot", "Kick\xe9.wav", "Kick" + replacement + ".wav" },
        { "overlong zero", "G\xc0\x80up-1", "G" + replacement + replacement + "up-1" },
        { "overlong slash", "a\xc0\xaf" "b", "a" + replacement + replacement + "b" },
        { "overlong three bytes", "\xe0\x80\xaf", replacement + replacement + replacement },
        { "sequence cut at the end", "Kick.\xe2\x82", "Kick." + replacement + replacement },
        { "sequence cut inside", "Kick.\xe2\x82v", "Kick." + replacement + replacement + "v" },
        { "four-byte lead at the end", "x\xf0", "x" + replacement },
        { "surrogate half", "a\xed\xa0\x80z", "a" + replacement + replacement + replacement + "z" },
        { "the bytes of an escaped byte", "a\xed\xb2\x80z", "a" + replacement + replacement + replacement + "z" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement },
        { "zero byte inside", std::string ("De\0scr", 6), "De" + replacement + "scr" },
        { "zero byte at the end", std::string ("abc\0", 4), "abc" + replacement },
        { "only continuation bytes", "\x80\x80\x80", replacement + replacement + replacement },
        { "byte FF", "\xff", replacement },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = read (c.bytes);

        EXPECT_EQ (TamberonText::toBytes (text), c.bytes);
        EXPECT_EQ (TamberonText::forDisplay (text), c.shown);
        // Escaped bytes are present exactly when the input is not valid UTF-8 or holds a zero
        // byte, so a zero byte is escaped even though it is valid UTF-8.
        EXPECT_EQ (TamberonText::holdsEscapedBytes (text), ! TamberonText::isValidUTF8 (c.bytes.data(), c.bytes.size())
                                                               || c.bytes.find ('\0') != std::string::npos);
        // With no limit, asStored returns the text unchanged.
        EXPECT_EQ (TamberonText::asStored (text), text);

        // The framework copies bytes of a known length as they are (a dropped file's path): read
        // from there, they are the same text.
        const auto raw = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());

        // Cases holding a zero byte are left out of this comparison.
        if (c.bytes.find ('\0') == std::string::npos)
        {
            EXPECT_EQ (TamberonText::fromFrameworkBytes (raw), text);
        }

        // Framework operations on the text never leave it, and keep its characters.
        EXPECT_EQ (TamberonText::toBytes (text + "/x.wav"), c.bytes + "/x.wav");
        // A full-length substring must keep the escaped bytes as they are, just as concatenation
        // does above.
        EXPECT_EQ (TamberonText::toBytes (text.substring (0, text.length())), c.bytes);
    }

    // A null pointer reads as the empty string.
    EXPECT_EQ (TamberonText::fromSystem (nullptr), juce::String());
    // The lone byte E9, which is not UTF-8, comes back as that same single byte.
    EXPECT_EQ (TamberonText::toBytes (TamberonText::fromSystem ("/tmp/\xe9")), "/tmp/\xe9");
}

TEST (TamberonText, ALimitCutsOnACharacterBoundaryAndCountsEveryByteOnce)
{
    // kept is the byte prefix left after applying maxBytes.
    struct Case { const char* name; std::string bytes; size_t maxBytes; std::string kept; };

    // A limit never splits a character: with limit 4, "\xc3\xa4" (2 bytes) fits but the 3-byte
    // snowman would end at byte 5, so only 2 bytes are kept. Each invalid byte counts as exactly
    // one byte, so 8192 bytes of E9 fit a limit of 8192.
    const std::vector<Case> cases = {
        { "UTF-8 within the limit", "\xc3\xa4\xe2\x98\x83", 5, "\xc3\xa4\xe2\x98\x83" },
        { "UTF-8 cut before a character", "\xc3\xa4\xe2\x98\x83", 4, "\xc3\xa4" },
        { "UTF-8 cut to nothing", "\xe2\x98\x83", 2, "" },
        { "Latin-1 takes one byte each", std::string (8192, '\xe9'), 8192, std::string (8192, '\xe9') },
        { "Latin-1 cut by bytes", "a\xe9\xe9", 2, "a\xe9" },
        { "an invalid byte before a character", "\x80\xc3\xa4", 2, "\x80" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = read (c.bytes, c.maxBytes);
        EXPECT_EQ (TamberonText::toBytes (text), c.kept);
        // Limiting on output with toBytes must keep the same bytes as limiting on input with
        // fromBytes.
        EXPECT_EQ (TamberonText::toBytes (read (c.bytes), c.maxBytes), c.kept);
    }
}

TEST (TamberonText, ATypedTextIsWrittenAsUTF8)
{
    // A text the user typed holds characters only; a surrogate half that stands for no byte, or a
    // value beyond Unicode, cannot be written as UTF-8 and becomes U+FFFD.
    juce::String halves;
    // 0xD800 is a lone high surrogate, a character that encodes no byte.
    halves << "a" << juce::String::charToString ((juce::juce_wchar) 0xd800) << "z";
    juce::String beyond;
    // 0x110000 is one past the last Unicode code point.
    beyond << "a" << juce::String::charToString ((juce::juce_wchar) 0x110000) << "z";

    struct Case { const char* name; juce::String text; std::string expected; };

    const std::vector<Case> cases = {
        { "typed text", utf8 ("Gr\xc3\xbcppe \xe2\x98\x83"), "Gr\xc3\xbcppe \xe2\x98\x83" },
        { "shown replacement characters typed back", "G" + replacement + "up", "G\xef\xbf\xbdup" },
        { "surrogate half", halves, "a\xef\xbf\xbdz" },
        { "beyond Unicode", beyond, "a\xef\xbf\xbdz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = TamberonText::toBytes (c.text);
        EXPECT_EQ (bytes, c.expected);
        // Whatever the input characters, toBytes always produces valid UTF-8.
        EXPECT_TRUE (TamberonText::isValidUTF8 (bytes.data(), bytes.size()));
        // A typed text shown for display carries no escaped bytes.
        EXPECT_FALSE (TamberonText::holdsEscapedBytes (TamberonText::forDisplay (c.text)));
    }

    const auto snowmen = utf8 ("\xe2\x98\x83\xe2\x98\x83\xe2\x98\x83");
    // Each snowman is 3 bytes: with limit 8 two fit (6 bytes) and a third would make 9, so 6 bytes
    // are kept; limit 2 is below one snowman, so nothing is kept.
    EXPECT_EQ (TamberonText::toBytes (snowmen, 8), "\xe2\x98\x83\xe2\x98\x83");
    EXPECT_EQ (TamberonText::toBytes (snowmen, 2), "");
    // asStored applies the same boundary rule, so a 7-byte limit keeps two snowmen (6 bytes).
    EXPECT_EQ (TamberonText::asStored (snowmen, 7), utf8 ("\xe2\x98\x83\xe2\x98\x83"));
}
