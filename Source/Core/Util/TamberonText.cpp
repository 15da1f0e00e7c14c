/*
 * Moves outside byte strings into texts and back without losing a byte. leadOf gives each UTF-8
 * lead byte its follower count and the allowed range of its first follower, and isValidUTF8 and
 * fromBytes walk bytes with it. fromBytes keeps each valid sequence and turns every other byte,
 * and every zero byte, into escapedByteBase plus that byte. toBytes reverses this through
 * appendUTF8, and forDisplay, holdsEscapedBytes and asStored all work on the same escapes.
 */
#include "Util/TamberonText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    /** The number of bytes that follow a lead byte, and the range its first follower must lie in
        (which rules out overlong forms, surrogate halves and values above U+10FFFF); 0 followers
        for a byte that cannot begin a character. */
    struct Lead
    {
        int followers = 0;
        unsigned char low = 0x80, high = 0xbf;
    };

    // For example, 0xe0 needs a first follower of at least 0xa0, because lower ones would be
    // overlong; 0xc0, 0xc1 and 0xf5 upward get no followers.
    Lead leadOf (unsigned char byte) noexcept
    {
        if (byte >= 0xc2 && byte <= 0xdf)   return { 1, 0x80, 0xbf };
        if (byte == 0xe0)                   return { 2, 0xa0, 0xbf };
        if (byte == 0xed)                   return { 2, 0x80, 0x9f };
        if (byte >= 0xe1 && byte <= 0xef)   return { 2, 0x80, 0xbf };
        if (byte == 0xf0)                   return { 3, 0x90, 0xbf };
        if (byte >= 0xf1 && byte <= 0xf3)   return { 3, 0x80, 0xbf };
        if (byte == 0xf4)                   return { 3, 0x80, 0x8f };
        return {};
    }

    // Encodes surrogate halves too, with no check: U+DC80 becomes ED B2 80, which is how an
    // escaped byte is held.
    void appendUTF8 (std::string& bytes, juce::juce_wchar c)
    {
        const auto u = (juce::uint32) c;
        auto add = [&bytes] (juce::uint32 byte) { bytes += (char) (unsigned char) byte; };

        if (u < 0x80)
        {
            add (u);
        }
        else if (u < 0x800)
        {
            add (0xc0 | (u >> 6));
            add (0x80 | (u & 0x3f));
        }
        else if (u < 0x10000)
        {
            add (0xe0 | (u >> 12));
            add (0x80 | ((u >> 6) & 0x3f));
            add (0x80 | (u & 0x3f));
        }
        else
        {
            add (0xf0 | (u >> 18));
            add (0x80 | ((u >> 12) & 0x3f));
            add (0x80 | ((u >> 6) & 0x3f));
            add (0x80 | (u & 0x3f));
        }
    }
}

bool TamberonText::isValidUTF8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < numBytes;)
    {
        if (b[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto lead = leadOf (b[i]);

        // numBytes - i - 1 counts the bytes after the lead and cannot wrap because i < numBytes;
        // the first follower is checked against its range, the rest only for the 10xxxxxx pattern.
        if (lead.followers == 0 || numBytes - i - 1 < (size_t) lead.followers
            || b[i + 1] < lead.low || b[i + 1] > lead.high)
            return false;

        for (int k = 2; k <= lead.followers; ++k)
            if ((b[i + (size_t) k] & 0xc0) != 0x80)
                return false;

        i += 1 + (size_t) lead.followers;
    }

    return true;
}

juce::String TamberonText::fromBytes (const char* bytes, size_t numBytes, size_t maxBytes)
{
    if (bytes == nullptr || numBytes == 0 || maxBytes == 0)
        return {};

    const auto* b = reinterpret_cast<const unsigned char*> (bytes);

    // The characters' own UTF-8, with each escaped byte as the three bytes of its code point: the
    // framework copies that unchecked and decodes it as written.
    std::string held;
    held.reserve (std::min (numBytes, maxBytes) + 16);
    // counted is measured in input bytes, which is exactly what toBytes gives back, so maxBytes
    // cuts by stored size.
    size_t counted = 0;

    for (size_t i = 0; i < numBytes;)
    {
        size_t length = 1;

        if (b[i] >= 0x80)
        {
            const auto lead = leadOf (b[i]);

            if (lead.followers > 0 && numBytes - i - 1 >= (size_t) lead.followers
                && b[i + 1] >= lead.low && b[i + 1] <= lead.high)
            {
                length = 1 + (size_t) lead.followers;

                // A later follower that breaks the pattern escapes only the lead byte; the bytes
                // after it are then read again as characters of their own.
                for (int k = 2; k <= lead.followers; ++k)
                    if ((b[i + (size_t) k] & 0xc0) != 0x80)
                        length = 1;
            }
        }

        if (counted + length > maxBytes)
            break;

        // A zero byte is escaped too (as U+DC00), so it cannot end the framework's text early;
        // "A\xE9" gives 'A' and U+DCE9.
        if (length > 1 || (b[i] != 0 && b[i] < 0x80))
            held.append (bytes + i, length);
        else
            appendUTF8 (held, escapedByteBase + b[i]);

        counted += length;
        i += length;
    }

    // The result is also empty when the first character alone exceeds maxBytes; a size beyond
    // int's range cannot be passed to fromUTF8.
    if (held.empty() || held.size() > (size_t) std::numeric_limits<int>::max())
        return {};

    return juce::String::fromUTF8 (held.data(), (int) held.size());
}

juce::String TamberonText::fromSystem (const char* bytes)
{
    // strlen ends the bytes at the first zero, so no zero byte reaches fromBytes by this route.
    return bytes != nullptr ? fromBytes (bytes, std::strlen (bytes)) : juce::String();
}

std::string TamberonText::toBytes (const juce::String& text, size_t maxBytes)
{
    std::string bytes;
    bytes.reserve (std::min ((size_t) text.getNumBytesAsUTF8(), maxBytes));

    // The framework's own walk stops at any byte that cannot continue a character, so it never
    // leaves the text, whatever bytes the text holds.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        if (c == 0)
            break;

        // This test must come before the surrogate test below, which would otherwise turn every
        // escaped byte into U+FFFD.
        if (c >= escapedByteBase && c <= escapedByteBase + 0xff)
        {
            if (bytes.size() + 1 > maxBytes)
                break;

            bytes += (char) (unsigned char) (c - escapedByteBase);
            continue;
        }

        if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            c = 0xfffd;

        // Checked before appending, so the result never exceeds maxBytes and never ends inside a
        // character.
        if (bytes.size() + juce::CharPointer_UTF8::getBytesRequiredFor (c) > maxBytes)
            break;

        appendUTF8 (bytes, c);
    }

    return bytes;
}

bool TamberonText::holdsEscapedBytes (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c >= escapedByteBase && c <= escapedByteBase + 0xff)
            return true;
    }

    return false;
}

juce::String TamberonText::forDisplay (const juce::String& text)
{
    if (! holdsEscapedBytes (text))
        return text;

    juce::String shown;
    shown.preallocateBytes ((size_t) text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        shown += (c >= escapedByteBase && c <= escapedByteBase + 0xff) ? (juce::juce_wchar) 0xfffd : c;
    }

    return shown;
}

juce::String TamberonText::fromFrameworkBytes (const juce::String& text)
{
    // toRawUTF8 hands over the framework's bytes up to the first zero, and fromBytes then checks
    // them itself.
    return fromSystem (text.toRawUTF8());
}

juce::String TamberonText::asStored (const juce::String& text, size_t maxBytes)
{
    return fromBytes (toBytes (text, maxBytes));
}
