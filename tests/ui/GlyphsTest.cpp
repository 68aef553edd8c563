/*
 * Draws glyphs in black into small transparent images and judges them by single pixels or by the
 * amount of ink. The helpers below do the drawing and counting for the pixel tests, while the
 * arrow test looks at path coordinates without drawing anything. Glyphs are designed in a box of
 * 24 units that drawGlyph scales into the bounds it is given, so expected pixels are worked out
 * from box units. The last test runs through all 28 kinds in both schemes and saves a sheet of
 * them.
 */
#include <gtest/gtest.h>

#include "ui/Glyphs.h"
#include "ui/Rendering.h"

namespace tarnwick
{
namespace
{
juce::Image drawn (int kind, juce::Rectangle<float> bounds, float strokeScale = 1.0f, int width = 96,
                   int height = 96)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawGlyph (g, kind, bounds, juce::Colours::black, strokeScale);
    return image;
}

// Smoothed edges are partly transparent; a pixel counts as ink from alpha 129 up, roughly when
// more than half of it is covered.
bool inked (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() > 0x80;
}

// Counts by subtraction, and more strictly than inked(): pixelsUnlike allows a difference of 8, so
// an edge pixel below alpha 247 is not ink. A blank 96 × 96 image gives 9216 − 9216 = 0.
int inkedCount (const juce::Image& image)
{
    return image.getWidth() * image.getHeight() -
           test::pixelsUnlike (image, image.getBounds(), juce::Colours::black);
}

const juce::Rectangle<float> box96{0.0f, 0.0f, 96.0f, 96.0f};
} // namespace

TEST (Glyphs, kindsOutsideTheTableAndEmptyBoundsDrawNothing)
{
    // Valid kinds run from 0 to 27, so 28 and -1 are the nearest values outside. The Link check at
    // the end proves that the zeros don't come from a helper that draws nothing.
    EXPECT_EQ (inkedCount (drawn (28, box96)), 0);
    EXPECT_EQ (inkedCount (drawn (-1, box96)), 0);
    EXPECT_EQ (inkedCount (drawn ((int)GlyphKind::Play, {})), 0);
    EXPECT_TRUE (buildGlyphShape (40).fill.isEmpty());
    EXPECT_GT (inkedCount (drawn ((int)GlyphKind::Link, box96)), 100);
}

TEST (Glyphs, theBoxIsCentredInWideBounds)
{
    // Stop fills (5, 5)–(19, 19) of the box; at 48 × 24 the box starts at x = 12.
    auto image = drawn ((int)GlyphKind::Stop, {0.0f, 0.0f, 48.0f, 24.0f}, 1.0f, 48, 24);
    // The square covers x from 12 + 5 = 17 up to, but not including, 12 + 19 = 31. Were the box at
    // the left edge, column 16 would be inked and column 30 empty.
    EXPECT_FALSE (inked (image, 16, 12));
    EXPECT_TRUE (inked (image, 17, 12));
    EXPECT_TRUE (inked (image, 30, 12));
    EXPECT_FALSE (inked (image, 31, 12));
    EXPECT_FALSE (inked (image, 24, 4));
    EXPECT_TRUE (inked (image, 24, 5));
}

TEST (Glyphs, strokeScaleThinsStrokesAndLeavesFills)
{
    auto full = inkedCount (drawn ((int)GlyphKind::Search, box96, 1.0f));
    auto half = inkedCount (drawn ((int)GlyphKind::Search, box96, 0.5f));
    // The stroke keeps its length, so half the width leaves about half the ink; the tolerance
    // absorbs the uncounted edge pixels.
    EXPECT_NEAR ((double)half / full, 0.5, 0.08);

    EXPECT_EQ (inkedCount (drawn ((int)GlyphKind::Play, box96, 0.5f)),
               inkedCount (drawn ((int)GlyphKind::Play, box96, 1.0f)));
}

TEST (Glyphs, evenOddFillsCutHolesAndOutlinesStayOpen)
{
    // At 96 pixels a box unit is 4 pixels: the centre of the box is (48, 48).
    auto filledEye = drawn ((int)GlyphKind::EyeFilled, box96);
    EXPECT_FALSE (inked (filledEye, 48, 48)) << "the pupil is a hole";
    EXPECT_TRUE (inked (filledEye, 28, 48));

    auto eye = drawn ((int)GlyphKind::Eye, box96);
    EXPECT_FALSE (inked (eye, 28, 48)) << "only outlined";
    EXPECT_TRUE (inked (eye, 48, 35)) << "the pupil's ring";

    auto deleted = drawn ((int)GlyphKind::Delete, box96);
    EXPECT_FALSE (inked (deleted, 40, 40)) << "the cross is cut out";
    // By the even-odd rule, a point inside the body and both bars is covered three times and would
    // be filled again, so bars that merely overlap would fail here.
    EXPECT_FALSE (inked (deleted, 48, 48)) << "also where its bars cross";
    EXPECT_TRUE (inked (deleted, 48, 24));
    EXPECT_TRUE (inked (deleted, 20, 48));
}

TEST (Glyphs, arrowHeadsSitOnTheArcEnds)
{
    GlyphShape shape;
    juce::Path stroke;
    // A quarter arc from twelve to three o'clock about (12, 12), radius 8: it ends at (20, 12).
    addArcArrow (stroke, shape, 12.0f, 12.0f, 8.0f, 0.0f, juce::MathConstants<float>::halfPi, 4.0f, 2.0f);
    EXPECT_NEAR (stroke.getCurrentPosition().x, 20.0f, 0.01f);
    EXPECT_NEAR (stroke.getCurrentPosition().y, 12.0f, 0.01f);
    // Travelling clockwise, at three o'clock the arc heads down: the tip is below the end.
    auto head = shape.fill.getBounds();
    // The head is centred on the arc's end: 12 ± 2 along the direction of travel and 20 ± 2 across
    // it.
    EXPECT_NEAR (head.getBottom(), 14.0f, 0.01f);
    EXPECT_NEAR (head.getY(), 10.0f, 0.01f);
    EXPECT_NEAR (head.getX(), 18.0f, 0.01f);
    EXPECT_NEAR (head.getRight(), 22.0f, 0.01f);
}

TEST (Glyphs, shapesAreBuiltOnceAndEveryKindDrawsInBothSchemes)
{
    // Compares addresses, not contents: the same object must come back.
    EXPECT_EQ (&glyphShape ((int)GlyphKind::Loop), &glyphShape ((int)GlyphKind::Loop));
    EXPECT_EQ (GlyphKind::ListDown, GlyphKind::ListAdd);

    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        // Seven columns by four rows of 52-pixel cells hold the 28 kinds; the extra 24 pixels take
        // a strip of 12-pixel glyphs, which at 13 pixels apart fill exactly 28 × 13 = 7 × 52 =
        // 364.
        juce::Image sheet (juce::Image::ARGB, 7 * 52, 4 * 52 + 24, true);
        juce::Graphics g (sheet);
        g.fillAll (Theme::window());
        for (int kind = 0; kind < 28; ++kind)
        {
            auto cell =
                juce::Rectangle<float> ((float)(kind % 7) * 52 + 2, (float)(kind / 7) * 52 + 2, 48, 48);
            drawGlyph (g, kind, cell, Theme::ink(), 1.0f);
            EXPECT_GT (test::pixelsUnlike (sheet, cell.toNearestInt(), Theme::window()), 40)
                << "kind " << kind;
        }
        // The small sizes are drawn for the saved sheet alone; no check looks at them.
        for (int kind = 0; kind < 28; ++kind)
            drawGlyph (g, kind, {(float)kind * 13, 4 * 52.0f + 6, 12, 12}, Theme::ink(), 1.0f);
        test::saveArtefact (sheet, "glyphs");
    }
}
} // namespace tarnwick
