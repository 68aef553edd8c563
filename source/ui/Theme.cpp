/*
 * Holds the interface's shared look: one light/dark flag, colours worked out from it, tag and
 * swatch images, card drawing and the fonts. Colours are computed afresh at each call, so a change
 * of flag shows only once callers ask again. Tag images and fonts are instead built on first use
 * and kept in function-local statics, which later calls share without any locking. A tag passes
 * from the decoded PNG to a doubled base image, then to a tinted copy per palette index. Fonts
 * load on the first request and can be released and loaded again.
 */
#include "ui/Theme.h"

#include "TarnwickAssets.h"
#include "ui/InterfaceTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <utility>

namespace tarnwick::Theme
{
namespace
{
bool darkScheme = false;

// These values carry no alpha byte, unlike the band colours below; paletteColour adds it.
constexpr std::array<std::uint32_t, 8> paletteValues{0xe2483c, 0xef8a31, 0xe9b424, 0x59a14f,
                                                     0x19a79a, 0x3585d4, 0x8560c9, 0x9a6b4b};
constexpr std::array<std::uint32_t, 5> bandValues{0xff7fb77e, 0xff9b8fcb, 0xffe07a6e, 0xffe9b14c, 0xff6fb3b8};

constexpr std::uint32_t darkText = 0xff171717;
constexpr std::uint32_t lightText = 0xffeef1f5;

struct Fonts
{
    // Set before loading starts, so a face that fails to load is not tried again on every font
    // request.
    bool loaded = false;
    juce::Typeface::Ptr regular, medium, bold;
    juce::String interfaceFaceName;
    // Keyed by exact height and style, so heights that differ by a tiny fraction take separate
    // entries.
    std::map<std::pair<float, int>, juce::Font> made;
};

constexpr size_t largestFontCache = 64;

Fonts& fonts()
{
    static Fonts state;
    return state;
}

struct TagImages
{
    bool baseMade = false;
    juce::Image base;
    // Keyed by palette index. The tint doesn't depend on the light/dark flag, so switching scheme
    // needs no clearing here.
    std::map<int, juce::Image> tinted;
};

TagImages& tagImages()
{
    static TagImages images;
    return images;
}

juce::Typeface::Ptr typefaceFrom (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
}

// Gives null when the primary face can't be made, which font() later answers with the framework's
// default font.
juce::Typeface::Ptr interfaceFace (const char* data, int size, const juce::Typeface::Ptr& symbols)
{
    auto primary = typefaceFrom (data, size);
    if (primary == nullptr)
        return nullptr;
    return new InterfaceTypeface (primary, symbols);
}
} // namespace

void setDark (bool dark) noexcept
{
    darkScheme = dark;
}
bool isDark() noexcept
{
    return darkScheme;
}

std::optional<std::uint32_t> paletteRgb (int index) noexcept
{
    // Indices count from 1: index 1 reads element 0, while 0 and 9 give no colour.
    if (index < 1 || index > 8)
        return std::nullopt;
    return paletteValues[(size_t)index - 1];
}

std::optional<juce::Colour> paletteColour (int index) noexcept
{
    if (auto rgb = paletteRgb (index))
        return juce::Colour (0xff000000u | *rgb);
    return std::nullopt;
}

juce::Colour adjustSaturationBrightness (juce::Colour colour, float saturationFactor,
                                         float brightnessFactor) noexcept
{
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f;
    colour.getHSB (hue, saturation, brightness);
    // Hue and alpha pass through unchanged. The clamp matters for bright colours: palette 1 has
    // brightness 226/255, about 0.89, and a factor of 1.18 would take it to about 1.05, so it
    // stops at 1.
    return juce::Colour (hue, juce::jlimit (0.0f, 1.0f, saturation * saturationFactor),
                         juce::jlimit (0.0f, 1.0f, brightness * brightnessFactor), colour.getFloatAlpha());
}

juce::Colour noteFill (int index) noexcept
{
    if (auto colour = paletteColour (index))
        return adjustSaturationBrightness (*colour, 0.82f, 1.18f);
    return uncolouredNote();
}

juce::Colour paletteInk (int index) noexcept
{
    // Ink must stand out from the scheme's background, so it is paler and brighter in dark, deeper
    // and darker in light. For palette 1 the light scheme lowers brightness from about 0.89 to
    // 0.55.
    if (auto colour = paletteColour (index))
        return isDark() ? adjustSaturationBrightness (*colour, 0.55f, 1.3f).withAlpha (1.0f)
                        : adjustSaturationBrightness (*colour, 1.15f, 0.62f).withAlpha (1.0f);
    return choose (0xb8890e, 0xf5dfae);
}

juce::Colour eqBandColour (int bandId) noexcept
{
    // Ids count from 1 and are clamped, so 0 takes the first colour and 6 the fifth.
    return juce::Colour (bandValues[(size_t)juce::jlimit (0, 4, bandId - 1)]);
}

juce::Colour accentRed (double level) noexcept
{
    // Level moves only the opacity, from 0.75 to 1; 0.5 gives 0.875.
    return choose (0xc8402f, 0xf2705c).withAlpha ((float)(0.75 + 0.25 * juce::jlimit (0.0, 1.0, level)));
}

juce::Colour accentRedWeighted (double level) noexcept
{
    // A much wider opacity range than accentRed, from 0.16 to 0.88, so a level of 0.5 gives 0.52.
    return choose (0xc8402f, 0xf2705c).withAlpha ((float)(0.16 + 0.72 * juce::jlimit (0.0, 1.0, level)));
}

double linearChannel (std::uint8_t channel) noexcept
{
    // Undoes the sRGB curve, since luminance weights apply to linear light. Channel 10 (about
    // 0.0392) still takes the straight segment; 11 takes the power curve.
    auto x = channel / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
}

double relativeLuminance (juce::Colour colour) noexcept
{
    return 0.2126 * linearChannel (colour.getRed()) + 0.7152 * linearChannel (colour.getGreen()) +
           0.0722 * linearChannel (colour.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b) noexcept
{
    auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // The order of the arguments doesn't matter. Adding 0.05 keeps the divisor above zero for
    // black; black against white gives 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour contrastingText (juce::Colour background) noexcept
{
    auto opaque = background.withAlpha ((juce::uint8)0xff);
    auto dark = juce::Colour (darkText), light = juce::Colour (lightText);
    // A tie goes to the dark text.
    return contrastRatio (dark, opaque) >= contrastRatio (light, opaque) ? dark : light;
}

juce::Colour textOnSwatch (juce::Colour swatch) noexcept
{
    auto opaque = swatch.withAlpha ((juce::uint8)0xff);
    // Moves the text 30% of the way towards the swatch to soften it. The swatch is made opaque
    // first, because blending would otherwise carry its transparency into the text.
    return contrastingText (opaque).interpolatedWith (opaque, 0.3f);
}

juce::Image tagImage()
{
    auto& images = tagImages();

    if (!images.baseMade)
    {
        // Marked before decoding, so an unreadable PNG is tried once and later calls return the
        // same invalid image.
        images.baseMade = true;
        auto png = juce::ImageFileFormat::loadFrom (TarnwickAssets::mnemonictag_png,
                                                    (size_t)TarnwickAssets::mnemonictag_pngSize);
        if (png.isValid())
        {
            // Each source pixel becomes a crisp 2 × 2 block. Copied by hand: the
            // renderer's stretched draw softens the right and bottom edges.
            juce::Image base (juce::Image::ARGB, png.getWidth() * 2, png.getHeight() * 2, true);
            {
                const juce::Image::BitmapData source (png, juce::Image::BitmapData::readOnly);
                juce::Image::BitmapData target (base, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < base.getHeight(); ++y)
                    for (int x = 0; x < base.getWidth(); ++x)
                        target.setPixelColour (x, y, source.getPixelColour (x / 2, y / 2));
            }
            images.base = base;
        }
    }

    // Image copies share their pixels, so callers must not draw into the result.
    return images.base;
}

juce::Image tintedTagImage (int index)
{
    auto base = tagImage();
    if (!base.isValid())
        return {};

    auto palette = paletteColour (index);
    // Leaving before the cache lookup keeps unknown indices out of the map, which therefore never
    // exceeds eight entries.
    if (!palette)
        return base;

    auto& cache = tagImages().tinted;
    if (auto found = cache.find (index); found != cache.end())
        return found->second;

    // Only the hue and saturation of this colour are used; brightness comes from each source
    // pixel, which keeps the tag's shading.
    auto tint = adjustSaturationBrightness (*palette, 1.5f, 1.0f);
    auto hue = tint.getHue(), saturation = tint.getSaturation();

    juce::Image tinted (juce::Image::ARGB, base.getWidth(), base.getHeight(), true);
    {
        const juce::Image::BitmapData source (base, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (tinted, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < base.getHeight(); ++y)
        {
            for (int x = 0; x < base.getWidth(); ++x)
            {
                auto pixel = source.getPixelColour (x, y);
                // The new image starts fully transparent, so skipped pixels stay clear.
                if (pixel.getAlpha() == 0)
                    continue;

                auto r = pixel.getFloatRed(), gr = pixel.getFloatGreen(), b = pixel.getFloatBlue();
                // Perceived brightness; the weights add up to 1, so white gives 1.
                auto u = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
                // Highlight amount: 0 up to a brightness of 0.5, rising to 1 at 0.9.
                auto k = juce::jlimit (0.0f, 1.0f, (u - 0.5f) / 0.4f);
                // Highlights lose saturation and gain brightness so that they still look glossy.
                // With u = 0.7, k is 0.5: saturation is multiplied by 0.775 and brightness becomes
                // 0.7 + 0.25 × 0.3 = 0.775.
                target.setPixelColour (x, y,
                                       juce::Colour (hue, saturation * (1.0f - 0.45f * k),
                                                     juce::jlimit (0.0f, 1.0f, u + 0.5f * k * (1.0f - u)),
                                                     pixel.getAlpha()));
            }
        }
    }

    cache[index] = tinted;
    return tinted;
}

void drawTag (juce::Graphics& g, float x, float y, int index)
{
    auto image = tintedTagImage (index);
    if (!image.isValid())
        return;

    // Avoids smoothing, which would blur the hard pixel blocks. The setting stays in force on g
    // after the call.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, {x, y, 12.0f, 12.0f}, juce::RectanglePlacement::stretchToFit);
}

juce::Image swatchImage (int index, bool selected, std::optional<juce::Colour> colour)
{
    juce::Image image (juce::Image::ARGB, 18, 18, true);
    juce::Graphics g (image);

    juce::Path outline;
    // The half-pixel inset makes the one-pixel stroke cover whole pixels at the image's edge.
    outline.addRoundedRectangle (0.5f, 0.5f, 17.0f, 17.0f, 3.0f);

    // A valid palette index wins over the colour passed in, which is only a fallback.
    auto fill = paletteColour (index);
    if (!fill)
        fill = colour;

    if (fill)
    {
        g.setColour (*fill);
        g.fillPath (outline);
    }

    g.setColour (juce::Colour::fromFloatRGBA (0.45f, 0.45f, 0.45f, 0.55f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    // The slash marks "no colour" and belongs to index 0 alone; another unknown index without a
    // colour shows just the empty outline.
    if (index == 0 && !colour)
    {
        g.setColour (juce::Colour::fromFloatRGBA (0.45f, 0.45f, 0.45f, 0.7f));
        g.drawLine (2.5f, 15.5f, 15.5f, 2.5f, 1.0f);
    }

    if (selected)
    {
        juce::Path tick;
        tick.startNewSubPath (3.5f, 9.0f);
        tick.lineTo (8.5f, 14.5f);
        tick.lineTo (15.0f, 3.5f);
        g.setColour (juce::Colour::fromFloatRGBA (0.1f, 0.1f, 0.1f, 0.85f));
        g.strokePath (
            tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, float cornerRadius)
{
    // A rounded stroke is centred on its path, so it is inset by half a pixel to stay inside the
    // area. Sizes stop at zero for areas narrower than a pixel. The square branch uses the full
    // area because drawRect draws inward.
    auto outline = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                           juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                           juce::jmax (area.getHeight() - 1.0f, 0.0f));
    if (cornerRadius > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (area, cornerRadius);
        g.setColour (border());
        g.drawRoundedRectangle (outline, cornerRadius, 1.0f);
    }
    else
    {
        g.setColour (fill);
        g.fillRect (area);
        g.setColour (border());
        g.drawRect (area, 1.0f);
    }
}

std::unique_ptr<juce::Drawable> logoDrawable()
{
    auto text =
        juce::String::fromUTF8 (TarnwickAssets::tarnwickglyph_svg, TarnwickAssets::tarnwickglyph_svgSize);
    auto xml = juce::XmlDocument::parse (text);
    if (xml == nullptr)
        return nullptr;

    auto drawable = juce::Drawable::createFromSVG (*xml);
    // The scheme's colour is fixed into the drawable here, so a new one must be requested after
    // the scheme changes. Null is returned if the SVG can't be parsed.
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, choose (0x171717, 0xd8dee9));
    return drawable;
}

void loadFonts()
{
    auto& state = fonts();
    if (state.loaded)
        return;
    state.loaded = true;

    // The regular and medium faces share this symbol face; bold has its own.
    auto symbols = typefaceFrom (TarnwickAssets::DejaVuSansMono_ttf, TarnwickAssets::DejaVuSansMono_ttfSize);
    auto boldSymbols =
        typefaceFrom (TarnwickAssets::DejaVuSansMonoBold_ttf, TarnwickAssets::DejaVuSansMonoBold_ttfSize);

    state.regular = interfaceFace (TarnwickAssets::JetBrainsMonoRegular_ttf,
                                   TarnwickAssets::JetBrainsMonoRegular_ttfSize, symbols);
    state.medium = interfaceFace (TarnwickAssets::JetBrainsMonoMedium_ttf,
                                  TarnwickAssets::JetBrainsMonoMedium_ttfSize, symbols);
    state.bold = interfaceFace (TarnwickAssets::JetBrainsMonoBold_ttf,
                                TarnwickAssets::JetBrainsMonoBold_ttfSize, boldSymbols);

    auto installed = juce::Font::findAllTypefaceNames();
    // Listed in order of preference, and the first one installed wins. font() then uses it in
    // place of the embedded faces.
    for (auto* preferred : {"Lucida Grande", "Lucida Sans Unicode", "Lucida Sans"})
    {
        if (installed.contains (preferred, false))
        {
            state.interfaceFaceName = preferred;
            break;
        }
    }
}

void releaseFonts()
{
    auto& state = fonts();
    // The cached fonts hold references to the typefaces, so they must go too for the faces to be
    // freed. Clearing loaded lets the next font() call load everything again.
    state.made.clear();
    state.regular = nullptr;
    state.medium = nullptr;
    state.bold = nullptr;
    state.loaded = false;
}

juce::Font font (float height, int style)
{
    loadFonts();
    auto& state = fonts();

    auto key = std::make_pair (height, style);
    if (auto found = state.made.find (key); found != state.made.end())
        return found->second;

    juce::Font made;
    // An installed face offers only plain and bold here, so style 1 looks plain; the embedded
    // faces distinguish all three styles.
    if (state.interfaceFaceName.isNotEmpty())
    {
        made =
            juce::Font (state.interfaceFaceName, height, style == 2 ? juce::Font::bold : juce::Font::plain);
    }
    else
    {
        auto& typeface = style == 2 ? state.bold : style == 1 ? state.medium : state.regular;
        made = typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
    }

    // The interface uses a dozen sizes; a zoom or an animation can ask for a new
    // height every frame, so the cache starts afresh rather than growing for ever.
    if (state.made.size() >= largestFontCache)
        state.made.clear();

    // Added after any clearing, so the new font survives: the 65th distinct request empties the
    // cache and leaves one entry.
    state.made.emplace (key, made);
    return made;
}

size_t cachedFontCount()
{
    // Reads the count without loading fonts; it never exceeds 64.
    return fonts().made.size();
}
} // namespace tarnwick::Theme
