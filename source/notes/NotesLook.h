#pragma once

#include "ui/Theme.h"

namespace tarnwick::NotesLook
{
/** The accent of the notes views: the playing card's outline, the current
    row's bar and the back-to-player button's outline. */
inline juce::Colour accent() noexcept
{
    return Theme::choose (0x2e3f8e, 0x4a6fa5);
}

/** The line under every row of the notes panel. */
inline juce::Colour rowSeparator() noexcept
{
    return Theme::border().withAlpha ((juce::uint8)0x73);
}

/** A text written in UTF-8 in the source: JUCE reads plain literals as Latin-1. */
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace tarnwick::NotesLook
