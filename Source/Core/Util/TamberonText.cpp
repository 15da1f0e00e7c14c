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

juce::String TamberonText::fromBytes (const char* bytes, size_t numBytes, size_t maxUTF8Bytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const auto length = end != nullptr ? (size_t) (end - bytes) : numBytes;

    if (length == 0)
        return {};

    if (isValidUTF8 (bytes, length))
    {
        if (length > maxUTF8Bytes)
        {
            // Back to the start of the character that crosses the limit.
            auto cut = maxUTF8Bytes;
            while (cut > 0 && (bytes[cut] & 0xc0) == 0x80)
                --cut;

            return fromBytes (bytes, cut);
        }

        if (length <= (size_t) std::numeric_limits<int>::max())
        {
            // A terminated copy: the framework's string is built from a zero-terminated buffer.
            std::vector<char> terminated (length + 1, 0);
            std::copy_n (bytes, length, terminated.begin());
            return juce::String::fromUTF8 (terminated.data(), (int) length);
        }
    }

    juce::String result;
    result.preallocateBytes (std::min (length, maxUTF8Bytes) * 2);
    size_t encoded = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = (juce::juce_wchar) (unsigned char) bytes[i];
        encoded += c < 0x80 ? 1 : 2;

        if (encoded > maxUTF8Bytes)
            break;

        result += c;
    }

    return result;
}

std::string TamberonText::toUTF8 (const juce::String& text, size_t maxBytes)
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

        if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            c = 0xfffd;

        if (bytes.size() + juce::CharPointer_UTF8::getBytesRequiredFor (c) > maxBytes)
            break;

        appendUTF8 (bytes, c);
    }

    return bytes;
}

juce::String TamberonText::asStored (const juce::String& text, size_t maxBytes)
{
    const auto bytes = toUTF8 (text, maxBytes);
    return fromBytes (bytes.data(), bytes.size());
}
