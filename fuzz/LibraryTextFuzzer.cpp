// libFuzzer target for the library text reader: every input is read by both
// parsers, which must agree; a readable one is written, read again and written
// again, giving the same document and the same text. Built and run by
// scripts/fuzz.

#include "library/LibraryJson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    const auto fast = readLibraryText (text);
    const auto reference = readLibraryText (text, LibraryJsonParser::reference);

    if (fast.document.has_value() != reference.document.has_value() || fast.error != reference.error)
        std::abort();

    const auto fastAlone = readLibraryText (text, LibraryJsonParser::fastOnly);

    if (!fastAlone.fastParserFailed && (fastAlone.document.has_value() != reference.document.has_value() ||
                                        fastAlone.error != reference.error))
        std::abort();

    if (!fast.document)
        return 0;

    const auto written = dumpLibraryJsonText (*fast.document);
    const auto again = readLibraryText (written);

    if (!again.document || !(*again.document == *fast.document) ||
        dumpLibraryJsonText (*again.document) != written)
        std::abort();

    return 0;
}
