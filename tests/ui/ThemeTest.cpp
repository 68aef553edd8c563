/*
 * Pins the exact colours, images and fonts that the static Theme functions hand out, mostly as
 * literal ARGB values read back from colours or rendered pixels. Theme keeps one light or dark
 * flag for the whole process, so tests that switch it first declare a SchemeRestorer, while the
 * others read light values without setting anything. Label numbers run through most of the tests:
 * 1 to 8 have a palette colour, while 0 and 9 stand for labels without one. Images and fonts are
 * also checked for identity, because Theme is expected to reuse what it has already made.
 */
#include <gtest/gtest.h>

#include "ui/Rendering.h"
#include "ui/Theme.h"

namespace tarnwick
{
using test::pixel;

TEST (Theme, colourRolesFollowTheFlagAtEveryCall)
{
    // Declared ahead of setDark because the flag is static and would otherwise still be dark when
    // the next test reads its light values.
    test::SchemeRestorer restore;
    EXPECT_FALSE (Theme::isDark());
    EXPECT_EQ (Theme::window().getARGB(), 0xffe7e4dau);
    EXPECT_EQ (Theme::ink().getARGB(), 0xff171717u);
    EXPECT_EQ (Theme::uncolouredNote().getARGB(), 0xffffe75cu);
    // The argument is clamped: 2.0 gives the fully opaque red, and -1.0 further down gives the
    // lowest alpha, 0.75, rather than something fainter.
    EXPECT_EQ (Theme::accentRed (2.0).getARGB(), 0xffc8402fu);
    Theme::setDark (true);
    EXPECT_TRUE (Theme::isDark());
    EXPECT_EQ (Theme::window().getARGB(), 0xff2e3841u);
    EXPECT_EQ (Theme::ink().getARGB(), 0xffd8dee9u);
    EXPECT_EQ (Theme::fillInk().getARGB(), 0xffd8dee9u);
    EXPECT_EQ (Theme::uncolouredNote().getARGB(), 0xffe5c07bu);
    EXPECT_EQ (Theme::accentRed (-1.0).getARGB(), juce::Colour (0xfff2705c).withAlpha (0.75f).getARGB());
    EXPECT_EQ (Theme::accentRedWeighted (1.0).getARGB(),
               juce::Colour (0xfff2705c).withAlpha (0.88f).getARGB());
}

TEST (Theme, buttonFillPrefersPressedThenActiveThenHover)
{
    // The arguments are active, hovered and pressed, in that order. Each call drops the state that
    // won before it, so a changed precedence fails on the line where two states compete.
    EXPECT_EQ (Theme::buttonFill (true, true, true), Theme::surfacePressed());
    EXPECT_EQ (Theme::buttonFill (true, true, false), Theme::surfaceActive());
    EXPECT_EQ (Theme::buttonFill (false, true, false), Theme::surfaceHover());
    EXPECT_EQ (Theme::buttonFill (false, false, false), Theme::surface());
}

TEST (Theme, paletteAndBandColoursCoverTheirRangesOnly)
{
    // Labels outside 1 to 8 give an empty optional, so callers must test the result before they
    // dereference it. The dereferences below are valid only because 1 and 8 are the two ends of
    // the range.
    EXPECT_FALSE (Theme::paletteColour (0).has_value());
    EXPECT_FALSE (Theme::paletteColour (9).has_value());
    EXPECT_EQ (Theme::paletteColour (1)->getARGB(), 0xffe2483cu);
    EXPECT_EQ (Theme::paletteColour (8)->getARGB(), 0xff9a6b4bu);
    EXPECT_STREQ (Theme::paletteNames[5], "teal");

    // Bands are clamped instead of refused: 0 takes the colour of band 1, and 7 that of band 5.
    EXPECT_EQ (Theme::eqBandColour (0), Theme::eqBandColour (1));
    EXPECT_EQ (Theme::eqBandColour (1).getARGB(), 0xff7fb77eu);
    EXPECT_EQ (Theme::eqBandColour (7), Theme::eqBandColour (5));
    EXPECT_EQ (Theme::eqBandColour (5).getARGB(), 0xff6fb3b8u);

    // Label 0 has no palette colour, so the fill falls back to the yellow that uncolouredNote
    // gives in the light scheme.
    EXPECT_EQ (Theme::noteFill (0).getARGB(), 0xffffe75cu);
}

TEST (Theme, derivedPaletteColoursScaleSaturationAndBrightness)
{
    test::SchemeRestorer restore;
    auto red = *Theme::paletteColour (1);
    auto fill = Theme::noteFill (1);
    EXPECT_NEAR (fill.getSaturation(), red.getSaturation() * 0.82f, 0.01f);
    // The cap matters for this red: its brightness is 226 / 255 = 0.886, and 0.886 * 1.18 = 1.046
    // would leave the valid range. The tolerance of 0.01 absorbs the rounding to 8-bit channels.
    EXPECT_NEAR (fill.getBrightness(), juce::jmin (1.0f, red.getBrightness() * 1.18f), 0.01f);

    auto lightInk = Theme::paletteInk (1);
    // On light paper the ink is a darker version of the label, here 0.886 * 0.62 = 0.549. In the
    // dark scheme it is the saturation that drops, from 0.735 to about 0.404.
    EXPECT_NEAR (lightInk.getBrightness(), red.getBrightness() * 0.62f, 0.01f);
    EXPECT_EQ (Theme::paletteInk (0).getARGB(), 0xffb8890eu);
    Theme::setDark (true);
    EXPECT_NEAR (Theme::paletteInk (1).getSaturation(), red.getSaturation() * 0.55f, 0.01f);
    // Label 12 is out of range and gets a fixed ink instead of failing, as label 0 does above.
    EXPECT_EQ (Theme::paletteInk (12).getARGB(), 0xfff5dfaeu);
}

TEST (Theme, contrastFollowsTheAccessibilityFormula)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so black and white
    // give 1.05 / 0.05 = 21 and equal colours give 1.
    EXPECT_NEAR (Theme::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1e-9);
    EXPECT_NEAR (Theme::contrastRatio (juce::Colours::white, juce::Colours::white), 1.0, 1e-9);
    // 10 is the last 8-bit value on the straight part of the sRGB curve: 10 / 255 = 0.0392 is
    // divided by 12.92, while 11 / 255 = 0.0431 already needs the power formula.
    EXPECT_NEAR (Theme::linearChannel (10), 10.0 / 255.0 / 12.92, 1e-12);
    EXPECT_EQ (Theme::contrastingText (juce::Colours::white).getARGB(), 0xff171717u);
    EXPECT_EQ (Theme::contrastingText (juce::Colours::black).getARGB(), 0xffeef1f5u);
    // Transparency is ignored: a see-through black is still black.
    EXPECT_EQ (Theme::contrastingText (juce::Colour (0x10000000)).getARGB(), 0xffeef1f5u);
    // The text is the contrasting ink moved 30 % towards the swatch: on white, a channel of 23
    // becomes about 23 + 0.3 * 232 = 93.
    EXPECT_EQ (Theme::textOnSwatch (juce::Colours::white),
               juce::Colour (0xff171717).interpolatedWith (juce::Colours::white, 0.3f));
}

TEST (Theme, tagImageIsTheTwelvePixelTagDoubled)
{
    auto tag = Theme::tagImage();
    ASSERT_TRUE (tag.isValid());
    ASSERT_EQ (tag.getWidth(), 24);
    ASSERT_EQ (tag.getHeight(), 24);

    // One character stands for a block of two by two image pixels, and a dot for a transparent
    // one. Pixel (23, 3), for instance, is looked up as rows[1][11].
    const char* rows[] = {"BBBBBBBBBB..", "BYYYYYYYfYB.", "BYYYYYYYfYYB", "BYlllllYlllB",
                          "BYYYYYYYYYYB", "BYlllllllYYB", "BYYYYYYYYYYB", "BYlllllllYYB",
                          "BYYYYYYYYYYB", "BYllllllYlYB", "BYYYYYYYYYYB", "BBBBBBBBBBBB"};
    auto expected = [] (char c) -> juce::uint32
    {
        switch (c)
        {
            case 'B':
                return 0xff3f260d;
            case 'Y':
                return 0xffffe75c;
            case 'l':
                return 0xff8c7f32;
            case 'f':
                return 0xffb9a742;
            default:
                return 0;
        }
    };

    // Mismatches are counted and checked once, so a wrong image gives one failure instead of up to
    // 576.
    int wrong = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            auto want = expected (rows[y / 2][x / 2]);
            auto got = pixel (tag, x, y);
            // For a transparent pixel only the alpha is compared, since its colour channels carry
            // no meaning.
            if ((want == 0 && (got >> 24) != 0) || (want != 0 && got != want))
                ++wrong;
        }
    EXPECT_EQ (wrong, 0);
}

TEST (Theme, tintedTagsTakeThePaletteHueAndAreMadeOnce)
{
    auto base = Theme::tagImage();
    // Comparing two juce::Image objects compares the pixel data they share, not the pixels
    // themselves. Equality here therefore shows that labels without a colour return the base image
    // itself, and that label 6 is tinted once and then reused.
    EXPECT_EQ (Theme::tintedTagImage (0), base);
    EXPECT_EQ (Theme::tintedTagImage (9), base);

    auto blue = Theme::tintedTagImage (6);
    EXPECT_EQ (Theme::tintedTagImage (6), blue);
    EXPECT_NE (blue, base);

    // Tinting must keep the cut corner clear: column 22 falls in the last character of the first
    // row, a dot.
    EXPECT_EQ (pixel (blue, 22, 0) >> 24, 0u);
    auto body = blue.getPixelAt (4, 4);
    EXPECT_NEAR (body.getHue(), Theme::paletteColour (6)->getHue(), 0.01f);
    // The light body becomes lighter than the dark outline.
    EXPECT_GT (body.getBrightness(), blue.getPixelAt (0, 0).getBrightness() + 0.3f);

    juce::Image drawn (juce::Image::ARGB, 14, 14, true);
    {
        // The inner scope ends the Graphics object before the pixels are read. The doubled image
        // is drawn at 12 by 12 units, so with the offset of 1 the pixel (3, 3) shows the tag's own
        // pixel (2, 2), which is body yellow.
        juce::Graphics g (drawn);
        Theme::drawTag (g, 1.0f, 1.0f, 0);
    }
    EXPECT_EQ (pixel (drawn, 1, 1), 0xff3f260du);
    EXPECT_EQ (pixel (drawn, 3, 3), 0xffffe75cu);
    EXPECT_EQ (pixel (drawn, 12, 1) >> 24, 0u);
    EXPECT_EQ (pixel (drawn, 0, 0) >> 24, 0u);
}

TEST (Theme, swatchesMarkEmptyAndSelectedLabels)
{
    auto empty = Theme::swatchImage (0, false, std::nullopt);
    ASSERT_EQ (empty.getWidth(), 18);
    EXPECT_EQ (pixel (empty, 4, 4) >> 24, 0u) << "no fill";
    // The diagonal runs from bottom left to top right, where x + y is about 17. That is why (4, 4)
    // above can be expected empty.
    EXPECT_GT (pixel (empty, 8, 9) >> 24, 0x40u) << "the diagonal of an empty label";
    EXPECT_GT (pixel (empty, 0, 9) >> 24, 0x40u) << "the outline";

    auto chosen = Theme::swatchImage (0, true, juce::Colour (0xff3585d4));
    EXPECT_EQ (pixel (chosen, 13, 13), 0xff3585d4u) << "the given colour, no diagonal";
    EXPECT_LT (chosen.getPixelAt (8, 13).getBrightness(), 0.3f) << "the check mark";

    auto gold = Theme::swatchImage (3, false, juce::Colours::white);
    EXPECT_EQ (pixel (gold, 9, 9), 0xffe9b424u) << "a palette label wins over the given colour";

    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        juce::Image sheet (juce::Image::ARGB, 10 * 22, 3 * 22, true);
        juce::Graphics g (sheet);
        g.fillAll (Theme::window());
        for (int i = 0; i <= 9; ++i)
        {
            // This loop asserts nothing and only produces a sheet to look at. It runs from 0 to 9
            // so that both labels without a palette colour are drawn too.
            g.drawImageAt (Theme::swatchImage (i, i == 2, std::nullopt), i * 22 + 2, 2);
            Theme::drawTag (g, (float)(i * 22 + 5), 27.0f, i);
        }
        Theme::drawCard (g, {2.0f, 44.0f, 60.0f, 20.0f}, Theme::surface(), 6.0f);
        Theme::drawCard (g, {70.0f, 44.0f, 60.0f, 20.0f}, Theme::surface(), 0.0f);
        test::saveArtefact (sheet, "theme-swatches-tags-cards");
    }
}

TEST (Theme, cardsHaveRoundOrSquareCornersByRadius)
{
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        Theme::drawCard (g, {0.0f, 0.0f, 30.0f, 20.0f}, juce::Colours::white, 0.0f);
        Theme::drawCard (g, {30.0f, 0.0f, 30.0f, 20.0f}, juce::Colours::white, 6.0f);
    }
    EXPECT_EQ (pixel (image, 0, 0), Theme::border().getARGB());
    EXPECT_EQ (pixel (image, 15, 10), 0xffffffffu);
    EXPECT_EQ (pixel (image, 30, 0) >> 24, 0u) << "a rounded corner leaves the corner empty";
    // x = 45 is the middle of the second card's top edge, well away from its rounded corners. The
    // wide tolerance allows for an edge blended by antialiasing.
    EXPECT_TRUE (test::near (image.getPixelAt (45, 0), Theme::border(), 40));
}

TEST (Theme, logoIsDrawnInTheInkOfTheSchemeItWasMadeIn)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        // Fetched after setDark in each round, because the ink is expected to match the scheme in
        // force at this call.
        auto logo = Theme::logoDrawable();
        ASSERT_NE (logo, nullptr);

        juce::Image image (juce::Image::ARGB, 150, 120, true);
        {
            juce::Graphics g (image);
            g.fillAll (Theme::window());
            logo->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        EXPECT_EQ (pixel (image, 75, 70), Theme::ink().getARGB());
        EXPECT_EQ (pixel (image, 5, 5), Theme::window().getARGB());
        test::saveArtefact (image, "theme-logo");
    }
}

TEST (Theme, fontsAreTheEmbeddedFacesMadeOncePerHeightAndStyle)
{
    // No Lucida family is installed here, so the embedded faces are used.
    auto medium = Theme::font (10.0f, 1);
    EXPECT_EQ (medium.getTypefaceName(), "JetBrains Mono");
    EXPECT_EQ (medium.getTypefaceStyle(), "Medium");
    EXPECT_FLOAT_EQ (medium.getHeight(), 10.0f);
    EXPECT_EQ (Theme::font (16.0f, 2).getTypefaceStyle(), "Bold");
    EXPECT_EQ (Theme::font (11.0f, 0).getTypefaceStyle(), "Regular");
    // Styles 1 and 2 pick Medium and Bold, and an unknown style such as 7 falls back to Regular.
    EXPECT_EQ (Theme::font (11.0f, 7).getTypefaceStyle(), "Regular");

    EXPECT_EQ (Theme::font (10.0f, 1).getTypefacePtr(), medium.getTypefacePtr());
    auto width = Theme::font (10.0f, 0).getStringWidthFloat ("100%");
    EXPECT_NEAR (width, 4 * Theme::font (10.0f, 0).getStringWidthFloat ("0"), 0.01f) << "monospaced";
    // Guards the check above, which would also hold if both widths were zero.
    EXPECT_GT (width, 15.0f);

    Theme::releaseFonts();
    EXPECT_EQ (Theme::font (10.0f, 1).getTypefaceStyle(), "Medium") << "fonts load again after release";
}
TEST (Theme, fontsAskedAtEveryHeightOfAZoomKeepABoundedCache)
{
    // The heights run from 8.00 to 57.99 without repeating, so no request can reuse an earlier
    // height. A cache that never dropped entries would grow far beyond the limit, yet each font
    // must still have exactly the height asked for.
    for (int step = 0; step < 5000; ++step)
        EXPECT_FLOAT_EQ (Theme::font (8.0f + (float)step * 0.01f, step % 3).getHeight(),
                         8.0f + (float)step * 0.01f);

    EXPECT_LE (Theme::cachedFontCount(), 64u);
}
} // namespace tarnwick
