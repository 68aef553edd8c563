#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

/** The look every painting routine shares: one process-wide light/dark flag,
    the colour roles of both schemes, the palette of colour labels, contrast
    functions, the colour tag and swatches, cards, the logo and the fonts.

    Every function reads the flag when it is called and nothing caches a
    colour, so a theme switch shows at the next repaint. Message thread only. */
namespace tarnwick::Theme
{
/** Stores the scheme; true is dark. The player model calls it at start-up and
    whenever its dark-mode setting changes. */
void setDark (bool dark) noexcept;
bool isDark() noexcept;

/** The opaque colour of the current scheme. */
inline juce::Colour choose (std::uint32_t lightRgb, std::uint32_t darkRgb) noexcept
{
    return juce::Colour (0xff000000u | ((isDark() ? darkRgb : lightRgb) & 0x00ffffffu));
}

/** A colour from the low 24 bits of rgb and the given alpha. */
inline juce::Colour fromRgb (std::uint32_t rgb, float alpha) noexcept
{
    return juce::Colour (0xff000000u | (rgb & 0x00ffffffu)).withAlpha (alpha);
}

// Colour roles.
inline juce::Colour window() noexcept { return choose (0xe7e4da, 0x2e3841); }
inline juce::Colour surface() noexcept { return choose (0xf4f2eb, 0x3b4754); }
inline juce::Colour surfaceHover() noexcept { return choose (0xeae7dc, 0x45525f); }
inline juce::Colour surfacePressed() noexcept { return choose (0xd8d4c5, 0x55636f); }
inline juce::Colour surfaceActive() noexcept { return choose (0xb7c3e2, 0x46586e); }
inline juce::Colour border() noexcept { return choose (0xc2bfb2, 0x4a5867); }
inline juce::Colour ink() noexcept { return choose (0x171717, 0xd8dee9); }
inline juce::Colour mutedInk() noexcept { return choose (0x6e6c64, 0x8a98a8); }
inline juce::Colour fillInk() noexcept { return choose (0x2b2a26, 0xd8dee9); }
inline juce::Colour uncolouredNote() noexcept { return choose (0xffe75c, 0xe5c07b); }

/** A button's background: pressed wins, then active, then hover. */
inline juce::Colour buttonFill (bool active, bool hover, bool pressed) noexcept
{
    if (pressed)
        return surfacePressed();
    if (active)
        return surfaceActive();
    if (hover)
        return surfaceHover();
    return surface();
}
} // namespace tarnwick::Theme
