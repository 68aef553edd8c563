// libFuzzer target for the link classifier and the UTF-8 decoder under it. The
// text reaches the classifier as the clipboard hands it over: decoded by the
// framework without a check. The decoder's answer must be well-formed and decode to itself.
// Built and run by scripts/fuzz.

#include "platform/Utf8Text.h"
#include "webimport/LinkClassifier.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    bool wellFormed = false;
    const auto decoded = platform::decodeUtf8 (bytes, &wellFormed);
    const std::string again (decoded.toRawUTF8());
    if (!juce::CharPointer_UTF8::isValidString (again.data(), (int)again.size()))
        std::abort();
    if (wellFormed && bytes.find ('\0') == std::string::npos && again != bytes)
        std::abort();
    bool againWellFormed = false;
    if (platform::decodeUtf8 (again, &againWellFormed) != decoded || !againWellFormed)
        std::abort();

    // As the clipboard hands text over: decoded by the framework without a check
    // (which may read a few bytes past the end: the padding is there for that).
    const auto padded = bytes + std::string (4, '\0');
    const auto unchecked = juce::String::fromUTF8 (padded.data(), (int)bytes.size());
    const auto link = classifyLink (unchecked);

    if (link.kind != LinkKind::NotALink &&
        !(link.url.startsWithIgnoreCase ("http://") || link.url.startsWithIgnoreCase ("https://")))
        std::abort();

    return 0;
}
