/*
 * Pins down the swatch row built by Menus: which swatch a point hits, what a release reports, when
 * hovering repaints, and how the row is sized and drawn. The first test fixes the geometry that
 * the others rely on when they choose their x positions. Mouse events go straight to the row's
 * handlers.
 */
#include <gtest/gtest.h>

#include "sidebar/Menus.h"
#include "ui/Rendering.h"

namespace tarnwick::test
{
TEST (Menus, swatchHitTestDividesBySwatchPitch)
{
    struct Case
    {
        int x, y, expected;
    };
    // The results fit (x - 10) / 22 in integer division, which truncates toward zero: x = -11
    // gives -21 / 22 = 0, while -12 gives -1. At x = 208 the quotient is 9, past the last swatch,
    // 8. A y equal to the height of 26 still hits.
    const Case cases[] = {
        {-11, 10, 0}, {5, 10, 0}, {31, 10, 0}, {32, 10, 1}, {53, 10, 1}, {54, 10, 2},
        {207, 10, 8}, {208, 10, -1}, {-12, 10, -1}, {100, -1, -1}, {100, 27, -1}, {100, 26, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Menus::swatchIndexAt (c.x, c.y, 26), c.expected) << c.x << "," << c.y;
}

TEST (Menus, pickingTheCurrentColourClearsIt)
{
    struct Case
    {
        int current;
        float x;
        int picked; // −1: nothing reported
    };
    // With 5 current, a release on swatch 5 reports 0, while one on swatch 3 reports 3.
    const Case cases[] = {
        {0, 5.0f, 0}, {5, 10.0f + 22.0f * 5.0f + 2.0f, 0}, {5, 10.0f + 22.0f * 3.0f + 2.0f, 3},
        {2, 207.0f, 8}, {2, 208.0f, -1},
    };
    for (const auto& c : cases)
    {
        int reported = -1;
        auto row = Menus::makeSwatchRow (c.current, std::nullopt, [&reported] (int label) { reported = label; });
        row->setSize (218, 26);
        row->mouseUp (mouseAt (*row, c.x, 10.0f));
        EXPECT_EQ (reported, c.picked) << "current " << c.current << " at " << c.x;
    }
}

TEST (Menus, releaseOutsideTheRowPicksNothing)
{
    int calls = 0;
    auto row = Menus::makeSwatchRow (1, std::nullopt, [&calls] (int) { ++calls; });
    row->setSize (218, 26);
    row->mouseUp (mouseAt (*row, 50.0f, 27.0f));
    row->mouseUp (mouseAt (*row, 50.0f, -1.0f));
    EXPECT_EQ (calls, 0);
}

TEST (Menus, hoverRingRepaintsOnlyWhenTheSwatchChanges)
{
    auto row = Menus::makeSwatchRow (0, std::nullopt, {});
    row->setSize (218, 26);
    auto& repaints = RepaintCounter::install (*row);
    // x = 40 and x = 45 both fall on swatch 1, so the second move adds no repaint. x = 60 is
    // swatch 2, and leaving the row clears the ring, which costs one more.
    row->mouseMove (mouseAt (*row, 40.0f, 10.0f, {}));
    row->mouseMove (mouseAt (*row, 45.0f, 10.0f, {}));
    EXPECT_EQ (repaints.count, 1);
    row->mouseMove (mouseAt (*row, 60.0f, 10.0f, {}));
    EXPECT_EQ (repaints.count, 2);
    row->mouseExit (mouseAt (*row, 60.0f, 30.0f, {}));
    EXPECT_EQ (repaints.count, 3);
}

TEST (Menus, rowIsTheIdealSizeAndDrawsTheNoneSwatchInItsColour)
{
    auto row = Menus::makeSwatchRow (0, juce::Colour (0xffffe75c), {});
    int w = 0, h = 0;
    row->getIdealSize (w, h);
    // Nine swatches at a pitch of 22 take 198 pixels, and 10 on either side make 218.
    EXPECT_EQ (w, 218);
    EXPECT_EQ (h, 26);

    auto image = render (*row, 218, 26);
    EXPECT_LE (closestDistance (image, {14, 6, 4, 4}, juce::Colour (0xffffe75c)), 8);

    auto plain = Menus::makeSwatchRow (3, std::nullopt, {});
    auto plainImage = render (*plain, 218, 26);
    EXPECT_GT (closestDistance (plainImage, {14, 6, 4, 4}, juce::Colour (0xffffe75c)), 40);
}
} // namespace tarnwick::test
