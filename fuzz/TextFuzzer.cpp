// Fuzzes the one conversion by which every byte string from outside enters the program (arguments,
// the working folder, names in folders, paths and texts in group files): it reads exactly the bytes
// it is given, never past them, and gives them back exactly; what the user sees holds no escaped
// byte; a limit cuts on a character's end; the framework's operations on the text stay inside it.
#include "FuzzSupport.h"

#include "Util/TamberonPaths.h"
#include "Util/TamberonText.h"

#include <cstring>
#include <memory>
#include <string>

using FuzzSupport::check;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // An exact copy without a terminator: a read past its end is an overflow the sanitizer reports.
    auto exact = std::make_unique<char[]> (size + 1);
    std::memcpy (exact.get(), data, size);
    const std::string bytes (exact.get(), size);

    const auto text = TamberonText::fromBytes (exact.get(), size);
    check (TamberonText::toBytes (text) == bytes, "the text gives back exactly its bytes");
    check (TamberonText::fromBytes (TamberonText::toBytes (text)) == text, "reading its bytes again gives the same text");

    const auto shown = TamberonText::forDisplay (text);
    check (! TamberonText::holdsEscapedBytes (shown), "the shown text holds no escaped byte");
    check (shown.length() == text.length(), "the shown text leaves nothing out");

    const auto shownBytes = TamberonText::toBytes (shown);
    check (TamberonText::isValidUTF8 (shownBytes.data(), shownBytes.size()), "the shown text is valid UTF-8");
    check (TamberonText::holdsEscapedBytes (text) == (shown != text), "only escaped bytes are shown otherwise");

    // A limit keeps a start of the bytes that ends on a character's end, at most three bytes short.
    const size_t limit = size > 0 ? (size_t) data[0] % (size + 1) : 0;
    const auto kept = TamberonText::toBytes (TamberonText::fromBytes (exact.get(), size, limit));
    check (kept.size() <= limit && kept.size() + 3 >= std::min (limit, size) && bytes.compare (0, kept.size(), kept) == 0,
           "a limit keeps a start of the bytes");
    check (TamberonText::toBytes (text, limit) == kept, "the limit cuts the same on the way out");

    // The framework's own operations on the text keep the bytes (a path joined and taken apart).
    const auto path = "/fuzz/" + text + "/x.wav";
    check (TamberonText::toBytes (path.upToLastOccurrenceOf ("/", false, false).fromFirstOccurrenceOf ("/fuzz/", false, false))
               == bytes,
           "the path's parts give back the bytes");

    // A copy the framework made of the bytes unchecked reads as the same text.
    if (size > 0 && size < (size_t) 1 << 30 && std::memchr (data, 0, size) == nullptr)
        check (TamberonText::fromFrameworkBytes (juce::String::fromUTF8 (exact.get(), (int) size)) == text,
               "the framework's unchecked copy reads as the same text");

    // A path that holds a zero byte names no file.
    if (std::memchr (data, 0, size) != nullptr)
        check (TamberonPaths::systemPath (juce::String ("/") + text).empty(), "a path with a zero byte names no file");

    return 0;
}
