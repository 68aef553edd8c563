/*
 * Checks the overlay announcing a file drop by its state, its place among sibling components and
 * its painted pixels. show() makes it visible and sets the count behind the title, and hide()
 * takes it away. The paint test renders it into an image and compares pixels with colours from
 * Theme, so its coordinates depend on the overlay's layout.
 */
#include <gtest/gtest.h>

#include "app/DropOverlay.h"
#include "ui/Rendering.h"

namespace tarnwick
{
using test::near;

TEST (DropOverlay, saysHowManyFilesADropWillAdd)
{
    DropOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.titleText(), "Drop to add to your library");

    // A count of one keeps the general title; a number appears for three.
    overlay.show (1);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.titleText(), "Drop to add to your library");
    overlay.show (3);
    EXPECT_EQ (overlay.getCount(), 3);
    EXPECT_EQ (overlay.titleText(), "Drop to add 3 files");
    overlay.hide();
    EXPECT_FALSE (overlay.isVisible());
}

TEST (DropOverlay, clicksReachTheComponentsBeneath)
{
    juce::Component window;
    window.setSize (400, 300);
    window.setVisible (true);
    juce::Component beneath;
    window.addAndMakeVisible (beneath);
    beneath.setBounds (100, 100, 50, 50);
    DropOverlay overlay;
    window.addChildComponent (overlay);
    overlay.setBounds (window.getLocalBounds());

    overlay.show (2);
    EXPECT_EQ (window.getIndexOfChildComponent (&overlay), window.getNumChildComponents() - 1) << "in front";
    EXPECT_TRUE (test::letsClicksThrough (overlay));
    EXPECT_EQ (window.getComponentAt (120, 120), &beneath);
    EXPECT_FALSE (overlay.hasKeyboardFocus (false));
}

TEST (DropOverlay, veilCardAndTextsFollowTheSchemeAtEachPaint)
{
    test::SchemeRestorer restore;
    DropOverlay overlay;
    overlay.show (3);

    // One overlay is painted under both schemes, so colours stored when it was made would fail in
    // one of them.
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        auto image = test::render (overlay, 600, 400, false);
        test::saveArtefact (image, "drop-overlay");

        auto veil = Theme::window().withAlpha ((juce::uint8)0xe0);
        EXPECT_TRUE (near (image.getPixelAt (5, 5), veil)) << "the veil outside the card";
        EXPECT_TRUE (near (image.getPixelAt (60, 60),
                           veil.overlaidWith (Theme::surfaceHover().withAlpha ((juce::uint8)0x99))))
            << "the card";

        // The dashed outline runs along the card's left edge: some of it is drawn, some not.
        int dashed = 0;
        for (int y = 60; y < 340; ++y)
            dashed += test::closestDistance (image, {21, y, 2, 1}, Theme::mutedInk()) < 30 ? 1 : 0;
        // Of the 280 rows probed, a solid line would count 280 and a missing one 0, so it takes
        // both limits to prove dashes.
        EXPECT_GT (dashed, 100);
        EXPECT_LT (dashed, 240);

        // Block of 90 centred in the card: icon at the top, title 48 below, subtitle 70 below.
        auto top = 20 + (360 - 90) / 2;
        // top is 20 + 270 / 2 = 155, so the title is sought from y 203 and the subtitle from y
        // 225; x 282 centres an icon 36 wide in 600.
        EXPECT_LT (test::closestDistance (image, {282, top, 36, 36}, Theme::ink()), 30) << "the icon";
        EXPECT_LT (test::closestDistance (image, {150, top + 48, 300, 22}, Theme::ink()), 30) << "the title";
        EXPECT_LT (test::closestDistance (image, {200, top + 70, 200, 16}, Theme::mutedInk()), 30)
            << "the subtitle";
        EXPECT_GT (test::closestDistance (image, {200, top + 70, 200, 16}, Theme::ink()), 40);
    }

    // Below 40 × 40 the card has no size left.
    Theme::setDark (false);
    // A margin of 20 on each side is more than the 30 available, so even near the corner only the
    // veil shows.
    auto tiny = test::render (overlay, 30, 30, false);
    EXPECT_TRUE (near (tiny.getPixelAt (28, 28), Theme::window().withAlpha ((juce::uint8)0xe0)));
}
} // namespace tarnwick
