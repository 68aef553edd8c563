#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

/** The look every painting routine shares: one process-wide light/dark flag,
    the colour roles of both schemes, the palette of colour labels, contrast
    functions, the colour tag and swatches, cards, the logo and the fonts.

    Every function reads the flag when it is called and nothing caches a
    colour, so a theme switch shows at the next repaint. Message thread only. */
namespace tarnwick::Theme
{
/** Stores the scheme; true is dark. The main component calls it when it is made
    and whenever the model's dark-mode setting changes. */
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

// Colour roles, one light and one dark value each.
// clang-format off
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
// clang-format on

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

// Palette of colour labels: 1 to 8; 0 is "no colour".
/** The names of the colour labels, indexed by label; entry 0 (no colour) is empty. */
inline constexpr std::array<const char*, 9> paletteNames{"",     "red",  "orange", "gold", "green",
                                                         "teal", "blue", "violet", "brown"};

std::optional<std::uint32_t> paletteRgb (int index) noexcept;
std::optional<juce::Colour> paletteColour (int index) noexcept;

/** Multiplies the HSB saturation and brightness, each clamped to 0–1; hue and
    alpha stay. */
juce::Colour adjustSaturationBrightness (juce::Colour colour, float saturationFactor,
                                         float brightnessFactor) noexcept;

/** Fill of a note, note group or region of the label; uncolouredNote outside 1–8. */
juce::Colour noteFill (int index) noexcept;
/** The label's colour tuned for text and strokes on this scheme's background. */
juce::Colour paletteInk (int index) noexcept;
/** The equaliser band's colour; ids below 1 and above 5 take the nearest band's. */
juce::Colour eqBandColour (int bandId) noexcept;

juce::Colour accentRed (double level) noexcept;
juce::Colour accentRedWeighted (double level) noexcept;

// Contrast after WCAG 2.0.
double linearChannel (std::uint8_t channel) noexcept;
double relativeLuminance (juce::Colour colour) noexcept;
double contrastRatio (juce::Colour a, juce::Colour b) noexcept;
/** 0xff171717 or 0xffeef1f5, whichever contrasts more with the opaque
    background; a tie goes to the dark text. */
juce::Colour contrastingText (juce::Colour background) noexcept;
/** contrastingText blended 30 % toward the swatch. */
juce::Colour textOnSwatch (juce::Colour swatch) noexcept;

// Colour tag, swatches and cards.
/** The 24 × 24 yellow tag, made once; invalid when its image cannot be decoded. */
juce::Image tagImage();
/** The tag in the label's hue (made once per label); the yellow tag outside 1–8. */
juce::Image tintedTagImage (int index);
/** Draws the label's tag into the 12 × 12 square at (x, y). */
void drawTag (juce::Graphics& g, float x, float y, int index);
/** A new 18 × 18 swatch of the label, or of colour for label 0; menus only. */
juce::Image swatchImage (int index, bool selected, std::optional<juce::Colour> colour);
/** Fills the area, rounded by cornerRadius when above 0, and outlines it 1 pixel
    in the border colour. */
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, float cornerRadius);

/** The logo in the current scheme's ink; null when its artwork cannot be read.
    The colour is fixed when the drawable is made. */
std::unique_ptr<juce::Drawable> logoDrawable();

// Fonts.
/** Makes the three embedded faces and picks the interface face; does its work once. */
void loadFonts();
void releaseFonts();
/** The font every text is drawn with; style 0 regular, 1 medium, 2 bold.
    Fonts are made once per height and style, a bounded number of them kept. */
juce::Font font (float height, int style);
/** How many fonts the cache holds now. */
size_t cachedFontCount();
} // namespace tarnwick::Theme
