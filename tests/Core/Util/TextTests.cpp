// Text from outside: which bytes count as UTF-8, how the rest is read, and the bytes a file holds for a text.
#include <gtest/gtest.h>

#include "Util/TamberonText.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    juce::String fromLatin1 (const std::string& bytes)
    {
        juce::String text;
        for (auto b : bytes)
            text += (juce::juce_wchar) (unsigned char) b;
        return text;
    }

    juce::String read (const std::string& bytes, size_t maxBytes = std::string::npos)
    {
        return TamberonText::fromBytes (bytes.data(), bytes.size(), maxBytes);
    }
}

TEST (TamberonText, OnlyWellFormedUTF8CountsAsUTF8)
{
    struct Case { const char* name; std::string bytes; bool valid; };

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
        EXPECT_EQ (TamberonText::isValidUTF8 (c.bytes.data(), c.bytes.size()), c.valid);

        // Valid bytes read as UTF-8, anything else as Latin-1; the text reads back from its own bytes.
        const auto text = read (c.bytes);
        EXPECT_EQ (text, c.valid ? juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()) : fromLatin1 (c.bytes));

        const auto stored = TamberonText::toUTF8 (text);
        EXPECT_TRUE (TamberonText::isValidUTF8 (stored.data(), stored.size()));
        EXPECT_EQ (stored.size(), (size_t) text.getNumBytesAsUTF8());
        EXPECT_EQ (read (stored), text);
        EXPECT_EQ (TamberonText::toUTF8 (read (stored)), stored);
        EXPECT_EQ (TamberonText::asStored (text), text);

        if (c.valid)
        {
            EXPECT_EQ (stored, c.bytes);
        }
    }
}

TEST (TamberonText, ReadingStopsAtAZeroByteAndCutsOnACharacterBoundary)
{
    struct Case { const char* name; std::string bytes; size_t maxBytes; juce::String expected; };

    const std::vector<Case> cases = {
        { "zero byte", std::string ("ab\0cd", 5), std::string::npos, "ab" },
        { "UTF-8 within the limit", "\xc3\xa4\xe2\x98\x83", 5, juce::CharPointer_UTF8 ("\xc3\xa4\xe2\x98\x83") },
        { "UTF-8 cut before a character", "\xc3\xa4\xe2\x98\x83", 4, juce::CharPointer_UTF8 ("\xc3\xa4") },
        { "UTF-8 cut to nothing", "\xe2\x98\x83", 2, "" },
        { "Latin-1 counted as UTF-8", "\xe9\xe9\xe9", 5, juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9") },
        { "Latin-1 within the limit", "a\xe9", 3, juce::CharPointer_UTF8 ("a\xc3\xa9") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = read (c.bytes, c.maxBytes);
        EXPECT_EQ (text, c.expected);
        EXPECT_LE ((size_t) text.getNumBytesAsUTF8(), c.maxBytes);
    }
}

TEST (TamberonText, TheBytesOfATextAreValidAndExactlyCounted)
{
    // Strings built from bytes that were never checked hold them as they came (the framework copies
    // bytes of a given length unchecked) and count them by their decoded characters, not by the bytes
    // they hold.
    auto raw = [] (const char* bytes) { return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes)); };
    struct Case { const char* name; juce::String text; std::string expected; };

    const std::vector<Case> cases = {
        { "overlong form held raw", raw ("Drums-\xc0\x90-24.wav"), "Drums-\x10-24.wav" },
        { "surrogate half held raw", raw ("a\xed\xa0\x80z"), "a\xef\xbf\xbdz" },
        { "above U+10FFFF held raw", raw ("a\xf7\xbf\xbf\xbfz"), "a\xef\xbf\xbdz" },
        { "cut sequence held raw", raw ("ab\xe2\x98"), "ab\xc2\x98" },
        { "valid text", raw ("Gr\xc3\xbcppe \xe2\x98\x83"), "Gr\xc3\xbcppe \xe2\x98\x83" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = TamberonText::toUTF8 (c.text);
        EXPECT_EQ (bytes, c.expected);
        EXPECT_EQ (TamberonText::toUTF8 (read (bytes)), bytes);
        EXPECT_EQ (TamberonText::asStored (c.text), read (c.expected));
    }

    // A cut keeps whole characters.
    const juce::String snowmen (juce::CharPointer_UTF8 ("\xe2\x98\x83\xe2\x98\x83\xe2\x98\x83"));
    EXPECT_EQ (TamberonText::toUTF8 (snowmen, 8), "\xe2\x98\x83\xe2\x98\x83");
    EXPECT_EQ (TamberonText::toUTF8 (snowmen, 2), "");
}
