// libFuzzer target for the readers of yt-dlp's output: the bytes are decoded as
// the run decodes them, each line read for progress and phase, and the whole
// cleaned and classified. The text that comes out must be well-formed and free
// of control characters other than tabs and line feeds. Built and run by scripts/fuzz.

#include "platform/Utf8Text.h"
#include "webimport/ToolRunner.h"
#include "webimport/YtDlp.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

using namespace tarnwick;

namespace
{
void expectPlainText (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    if (!juce::CharPointer_UTF8::isValidString (raw, (int)std::strlen (raw)))
        std::abort();

    for (auto c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c < 0xa0))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const auto text = decodeOutput (bytes);
    expectPlainText (text);

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (const auto percent = parseDownloadPercent (line); percent && !(*percent >= 0.0 && *percent <= 1.0))
            std::abort();
        ytDlpPhaseForLine (line);
    }

    const auto cleaned = cleanToolOutput (text, 200);
    if (cleaned.length() > 200)
        std::abort();
    expectPlainText (cleaned);

    const auto failure = classifyYtDlpFailure (text, 1);
    expectPlainText (failure.detail);
    return 0;
}
