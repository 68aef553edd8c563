#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tarnwick
{
/** The year a user typed into the track information: the text trimmed, then
    only digits (leading zeros allowed). Anything else, and any value outside
    1 to 9999, gives no year; a run of many digits never overflows. */
std::optional<int> parseYearText (const juce::String& text);

} // namespace tarnwick
