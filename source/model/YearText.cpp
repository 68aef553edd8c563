/*
 * Gathers the digits of the trimmed text into a number from left to right and gives up as soon as
 * it passes the largest year.
 */
#include "model/YearText.h"

namespace tarnwick
{
std::optional<int> parseYearText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    constexpr juce::int64 largestYear = 9999;
    juce::int64 value = 0;
    for (auto p = trimmed.getCharPointer(); !p.isEmpty(); ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > largestYear)
            return std::nullopt; // stopping here keeps the value far from overflowing
    }

    // Text such as "0" or "000" passes the digit test and ends here.
    if (value < 1)
        return std::nullopt;
    return static_cast<int> (value);
}

} // namespace tarnwick
