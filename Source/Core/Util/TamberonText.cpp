#include "Util/TamberonText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

juce::String TamberonText::fromBytes (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const auto length = end != nullptr ? (size_t) (end - bytes) : numBytes;

    if (length == 0)
        return {};

    if (length <= (size_t) std::numeric_limits<int>::max() - 4)
    {
        // Zeros after the text keep the decoder inside the buffer whatever the bytes are.
        std::vector<char> terminated (length + 4, 0);
        std::copy_n (bytes, length, terminated.begin());

        if (juce::CharPointer_UTF8::isValidString (terminated.data(), (int) length))
            return juce::String::fromUTF8 (terminated.data(), (int) length);
    }

    juce::String result;
    result.preallocateBytes (length * 2);

    for (size_t i = 0; i < length; ++i)
        result += (juce::juce_wchar) (unsigned char) bytes[i];

    return result;
}
