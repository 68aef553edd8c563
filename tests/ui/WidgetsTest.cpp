/*
 * Drives the widgets without a window, by calling their mouse handlers directly and rendering them
 * into images whose pixels are compared with Theme colours. Handlers change a widget's state, and
 * the next render must show it, so the order of calls within a test matters and states build up
 * unless they are undone. Probe points are chosen to hit one part only, such as fill, text or
 * edge. The later tests cover plain functions for progress and text height, where the expected
 * numbers are worked out by hand.
 */
#include <gtest/gtest.h>

#include "ui/Rendering.h"
#include "ui/Widgets.h"

namespace tarnwick
{
using test::near;
using test::pixel;

TEST (FlatButtons, clickOnlyWhenALeftPressIsReleasedInside)
{
    SmallButton button ("OK");
    // The size decides what counts as inside: with a width of 40, the release at x = 60 further
    // down is outside.
    button.setSize (40, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    test::click (button, {10, 10}, {12, 10});
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.isPressed());

    test::click (button, {10, 10}, {60, 10});
    EXPECT_EQ (clicks, 1) << "released outside";
    EXPECT_FALSE (button.isPressed());

    button.mouseDown (test::mouseAt (button, 10, 10, test::rightButton));
    EXPECT_FALSE (button.isPressed()) << "a right press is ignored";
    button.mouseUp (test::mouseAt (button, 10, 10, test::rightButton));
    EXPECT_EQ (clicks, 1);

    button.mouseDown (test::mouseAt (button, 10, 10));
    button.mouseExit (test::mouseAt (button, 50, 10, {}));
    EXPECT_FALSE (button.isPressed());
    EXPECT_FALSE (button.isHovered());
    // The release lands inside the button, so only the press dropped by mouseExit explains why no
    // click follows.
    button.mouseUp (test::mouseAt (button, 10, 10));
    EXPECT_EQ (clicks, 1) << "leaving the button drops the press";
}

TEST (FlatButtons, fillShowsHoverPressedAndActiveStates)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        PillButton pill ("Loop");
        // Renders afresh at each call, so it sees the current state. The point (6, 12) lies on the
        // fill, left of the text.
        auto centreFill = [&] { return test::render (pill, 60, 24).getPixelAt (6, 12); };

        EXPECT_TRUE (near (centreFill(), Theme::surface()));
        test::saveArtefact (test::render (pill, 60, 24), "pill-rest");
        pill.mouseEnter (test::mouseAt (pill, 5, 5, {}));
        EXPECT_TRUE (near (centreFill(), Theme::surfaceHover()));
        // The pointer has not left, so the pill is now both hovered and active, and after the
        // press below all three at once. The checks therefore also prove the precedence: pressed
        // over active over hovered.
        pill.setActive (true);
        EXPECT_TRUE (near (centreFill(), Theme::surfaceActive()));
        test::saveArtefact (test::render (pill, 60, 24), "pill-active");
        pill.mouseDown (test::mouseAt (pill, 5, 5));
        EXPECT_TRUE (near (centreFill(), Theme::surfacePressed()));
        test::saveArtefact (test::render (pill, 60, 24), "pill-pressed");

        // The text turns muted ink: the darkest (light scheme) or brightest pixel shows it.
        pill.mouseUp (test::mouseAt (pill, 100, 100));
        // Active must be switched off here, since it was set above and would still colour the fill
        // behind the text.
        pill.setActive (false);
        pill.setMuted (true);
        auto image = test::render (pill, 60, 24);
        int muted = 0, inked = 0;
        for (int y = 4; y < 20; ++y)
            for (int x = 10; x < 50; ++x)
            {
                // The two tolerances differ on purpose. Muted pixels may be off by 24 because thin
                // text is blended with the fill, while full ink must match within 3, so that a
                // blended muted pixel is not counted as ink.
                muted += near (image.getPixelAt (x, y), Theme::mutedInk(), 24) ? 1 : 0;
                inked += near (image.getPixelAt (x, y), Theme::ink(), 3) ? 1 : 0;
            }
        EXPECT_GT (muted, 5);
        EXPECT_EQ (inked, 0);
        test::saveArtefact (image, "pill-muted");
    }
}

TEST (FlatButtons, idealWidthsFollowTheirFonts)
{
    PillButton pill ("Mono");
    // The text width is cut to a whole number before the padding is added: a text of 24.8 pixels
    // would give 24 + 26 = 50. The pill measures in style 2 and pads by 26, the small button in
    // style 1 and by 16.
    EXPECT_EQ (pill.getIdealWidth(), (int)Theme::font (10.0f, 2).getStringWidthFloat ("Mono") + 26);
    SmallButton small ("100");
    EXPECT_EQ (small.getIdealWidth(), (int)Theme::font (10.0f, 1).getStringWidthFloat ("100") + 16);
    // A fixed width replaces the measured one entirely, with no padding added to it.
    small.setFixedWidth (80);
    EXPECT_EQ (small.getIdealWidth(), 80);
}

TEST (FlatButtons, iconButtonDimsItsGlyphWhenHoveredAndPressed)
{
    IconButton button (GlyphKind::Stop, 24.0f);
    button.setCustomColour (juce::Colour (0xff3585d4));
    // The alpha can be read back only because this render has nothing opaque behind the glyph.
    auto centre = [&] { return test::render (button, 24, 24, false).getPixelAt (12, 12); };

    EXPECT_EQ (centre().getARGB(), 0xff3585d4u);
    button.mouseEnter (test::mouseAt (button, 5, 5, {}));
    // 0xd9 is 217 / 255, or 85 % of full opacity. The press below lowers it to 0x99, which is 60
    // %, although the button is still hovered.
    EXPECT_EQ (centre().getAlpha(), 0xd9);
    button.mouseDown (test::mouseAt (button, 5, 5));
    EXPECT_EQ (centre().getAlpha(), 0x99);
}

TEST (FlatButtons, transportCircleFillsAndIcons)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        TransportCircle play (GlyphKind::Play, 38, 14.0f);
        // No setSize was called: the circle takes its size from the constructor's second argument.
        EXPECT_EQ (play.getWidth(), 38);
        // In the checks below, (8, 19) lies on the fill left of the icon and (19, 19) on the icon
        // itself.
        auto at = [&] (int x, int y) { return test::render (play, 38, 38).getPixelAt (x, y); };

        EXPECT_TRUE (near (at (8, 19), Theme::surface()));
        EXPECT_TRUE (near (at (0, 0), Theme::window())) << "outside the circle";
        test::saveArtefact (test::render (play, 38, 38), "transport-play");

        play.setCustomFill (juce::Colour (0xff2b2a26));
        play.setCustomIconColour (juce::Colour (0xfff4f2eb));
        play.mouseEnter (test::mouseAt (play, 5, 5, {}));
        EXPECT_TRUE (near (at (8, 19), juce::Colour (0xff2b2a26))) << "a custom fill beats hover";
        EXPECT_TRUE (near (at (19, 19), juce::Colour (0xfff4f2eb)));
        play.mouseDown (test::mouseAt (play, 5, 5));
        EXPECT_TRUE (near (at (8, 19), Theme::surfacePressed())) << "pressed wins";
        // Pressing overrides both custom colours. The icon returns to the ink as well, so that it
        // is not left in a colour chosen for the custom fill.
        EXPECT_TRUE (near (at (19, 19), Theme::ink()));

        TransportCircle back (GlyphKind::ArrowAnticlockwise, 30, 11.0f);
        back.setCaption ("5");
        auto captioned = test::render (back, 30, 30);
        // The caption sits below the icon, inside the circle's lower half.
        EXPECT_GT (test::pixelsUnlike (captioned, {12, 18, 6, 7}, Theme::surface()), 3);
        test::saveArtefact (captioned, "transport-back-captioned");

        TransportLetterCircle eq ("EQ");
        eq.setActive (true);
        auto letters = test::render (eq, 30, 30);
        // (5, 15) is beside the letters, so it shows the bare fill, and the count below then finds
        // the letters as pixels that differ from it.
        EXPECT_TRUE (near (letters.getPixelAt (5, 15), Theme::surfaceActive()));
        EXPECT_GT (test::pixelsUnlike (letters, {8, 10, 14, 10}, Theme::surfaceActive()), 10);
        test::saveArtefact (letters, "letter-circle-active");
    }
}

TEST (LineSlider, valuesAreClampedAndOnlyChangesNotify)
{
    LineSlider slider (0.0, 10.0);
    slider.setSize (111, 16); // a rail of 100 pixels from x = 5.5
    std::vector<double> changes;
    slider.onChange = [&] (double v) { changes.push_back (v); };

    // 12.0 is clamped to 10.0 and reported once. The second 12.0 clamps to the value already held
    // and stays silent, and 3.0 changes the value but is told not to notify.
    slider.setValue (12.0, true);
    EXPECT_EQ (slider.getValue(), 10.0);
    slider.setValue (12.0, true);
    slider.setValue (3.0, false);
    EXPECT_EQ (changes, std::vector<double>{10.0});

    // The position is (55.5 - 5.5) / 100 = 0.5 of the rail, which gives 5.0. Together with the
    // clamped 0.0 below, this brings the reported changes to three.
    slider.setValueFromX (55.5f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 5.0);
    slider.setValueFromX (-40.0f);
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (changes.size(), 3u);

    // The first limit may be the larger one. Clamping has to sort the two ends, and -5.0 then
    // stops at -1.0.
    LineSlider reversed (1.0, -1.0);
    reversed.setValue (-5.0, false);
    EXPECT_EQ (reversed.getValue(), -1.0);
}

TEST (LineSlider, pressJumpsDragFollowsAndBothAreBracketed)
{
    LineSlider slider (25.0, 200.0);
    slider.setSize (186, 16); // a rail of 175 pixels: one pixel is one percent
    std::vector<juce::String> events;
    slider.onDragChange = [&] (bool dragging) { events.push_back (dragging ? "start" : "end"); };
    slider.onChange = [&] (double v) { events.push_back (juce::String (v, 1)); };
    slider.onDoubleClick = [&] { events.push_back ("double"); };

    // The rail starts at x = 5.5, so 80.5 is 75 pixels along it and gives 25 + 75 = 100. The drag
    // to 117.9 gives 25 + 112.4 = 137.4.
    slider.mouseDown (test::mouseAt (slider, 80.5f, 8));
    slider.mouseDrag (test::mouseAt (slider, 117.9f, 8));
    slider.mouseUp (test::mouseAt (slider, 117.9f, 8));
    // A right press must leave no trace in the list: neither a start nor a value.
    slider.mouseDown (test::mouseAt (slider, 30, 8, test::rightButton));
    slider.mouseDoubleClick (test::mouseAt (slider, 30, 8));

    // The start comes before the first value and the end after the last, so a listener can treat
    // all changes in between as one gesture. The release adds no value of its own, as the position
    // has not changed since the drag.
    EXPECT_EQ (events, (std::vector<juce::String>{"start", "100.0", "137.4", "end", "double"}));

    LineSlider narrow (0.0, 1.0);
    // The thumb's margins take 11 pixels, so this width leaves a rail of length zero. Turning x
    // into a value would divide by that length, so the press must leave the value alone.
    narrow.setSize (11, 16);
    narrow.mouseDown (test::mouseAt (narrow, 8, 8));
    EXPECT_EQ (narrow.getValue(), 0.0) << "no rail, no value";
    auto image = test::render (narrow, 11, 16);
    EXPECT_TRUE (near (image.getPixelAt (5, 8), Theme::ink())) << "the thumb's dot at x = 0";
}

TEST (LineSlider, railTakesItsColourWhenPainted)
{
    test::SchemeRestorer restore;
    LineSlider slider (0.0, 1.0); // made in the light scheme
    slider.setValue (0.5, false);
    // The scheme changes after construction, so a colour stored by the constructor would show up
    // as the light ink.
    Theme::setDark (true);

    auto image = test::render (slider, 111, 16);
    // The rail is translucent, with an alpha of 0x59 or about 35 %, so the expected pixel is the
    // ink blended over the window colour.
    auto rail = Theme::window().overlaidWith (Theme::ink().withAlpha ((juce::uint8)0x59));
    EXPECT_TRUE (near (image.getPixelAt (90, 7), rail)) << "the rail in the dark scheme's ink";
    EXPECT_TRUE (near (image.getPixelAt (20, 7), Theme::fillInk()));
    // With a rail of 100 pixels from 5.5, the value 0.5 puts the thumb's centre at x = 55.5. Pixel
    // 52 is on its body, 20 on the filled part and 90 on the bare rail.
    EXPECT_TRUE (near (image.getPixelAt (52, 8), Theme::surface())) << "the thumb";
    EXPECT_TRUE (near (image.getPixelAt (55, 8), Theme::ink(), 24)) << "the centre dot";
    test::saveArtefact (image, "line-slider-half");
    Theme::setDark (false);
    test::saveArtefact (test::render (slider, 111, 16), "line-slider-half");

    slider.setTrackColour (juce::Colour (0xffe2483c));
    image = test::render (slider, 111, 16);
    // A custom track colour is given opaque but is painted with the same alpha of 0x59.
    EXPECT_TRUE (near (image.getPixelAt (90, 7), Theme::window().overlaidWith (juce::Colour (0x59e2483c))));

    // Both limits are equal, so the thumb's position would be 0 / 0. It must come out as the left
    // end, not as an undefined coordinate.
    LineSlider flat (3.0, 3.0);
    flat.setValue (3.0, false);
    EXPECT_TRUE (near (test::render (flat, 60, 16).getPixelAt (5, 8), Theme::ink()))
        << "thumb at the left end";
}

TEST (Labels, textColourJustificationAndPassThroughClicks)
{
    InkLabel label ("100%", 10.0f, 2);
    EXPECT_TRUE (test::letsClicksThrough (label));
    EXPECT_NEAR (label.getTextWidth(), Theme::font (10.0f, 2).getStringWidthFloat ("100%"), 0.01f);

    label.setJustification (juce::Justification::centredRight);
    auto image = test::render (label, 80, 16);
    // Not one pixel of the left half may differ from the background, which rules out text that is
    // centred or left-aligned.
    EXPECT_EQ (test::pixelsUnlike (image, {0, 0, 40, 16}, Theme::window()), 0) << "right-aligned";
    EXPECT_GT (test::pixelsUnlike (image, {50, 0, 30, 16}, Theme::window()), 10);

    label.setCustomColour (juce::Colour (0xffe2483c));
    image = test::render (label, 80, 16);
    int red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 50; x < 80; ++x)
            red += near (image.getPixelAt (x, y), juce::Colour (0xffe2483c), 4) ? 1 : 0;
    // Antialiasing leaves only a few pixels in the full colour, so a small count of close matches
    // is enough.
    EXPECT_GT (red, 3);

    Glyph glyph (GlyphKind::Stop, 10.0f, 1.0f);
    EXPECT_TRUE (test::letsClicksThrough (glyph));
    auto icon = test::render (glyph, 20, 20);
    // A glyph of size 10 centred in 20 by 20 pixels covers about 5 to 15, so (10, 10) is on it and
    // x = 2 is not.
    EXPECT_TRUE (near (icon.getPixelAt (10, 10), Theme::ink()));
    EXPECT_TRUE (near (icon.getPixelAt (2, 10), Theme::window()));
}

TEST (ProgressBar, fillsAtLeastASquareAndAtMostTheBar)
{
    auto bar = [] (double fraction)
    {
        juce::Image image (juce::Image::ARGB, 100, 10, true);
        juce::Graphics g (image);
        drawProgressBar (g, {0.0f, 0.0f, 100.0f, 10.0f}, fraction, 0.0f);
        return image;
    };
    // The sheen can brighten any part of the filled run, so probe by darkness.
    auto filled = [] (const juce::Image& image, int x)
    { return image.getPixelAt (x, 5).getBrightness() < 0.5f; };

    auto empty = bar (0.0);
    // Even at zero the run is as wide as the bar is high, 10 pixels here, so x = 8 is filled and x
    // = 11 is not.
    EXPECT_TRUE (filled (empty, 8));
    EXPECT_FALSE (filled (empty, 11));
    EXPECT_TRUE (near (empty.getPixelAt (50, 5), Theme::border().withAlpha ((juce::uint8)0x99)));

    auto over = bar (2.0);
    // A fraction of 2.0 is limited to the full bar.
    EXPECT_TRUE (filled (over, 98));
    auto half = bar (0.5);
    EXPECT_TRUE (filled (half, 48));
    EXPECT_FALSE (filled (half, 52));
}

TEST (ProgressSmoothing, easesTowardReportsAndFollowsDrops)
{
    SmoothedProgress state;
    // A negative report is handed back unchanged and must not move the state, so the next real
    // report still starts from 0.
    EXPECT_EQ (smoothProgress (state, -1.0), -1.0);
    EXPECT_EQ (state.shown, 0.0);

    EXPECT_NEAR (smoothProgress (state, 0.5), 0.06, 1e-12) << "12 % of the gap";
    // A drop counts only once it is more than 0.05 below what is shown: this
    // early 0.3 is not one, so the target stays 0.5 and the bar keeps easing up.
    EXPECT_NEAR (smoothProgress (state, 0.3), 0.06 + 0.44 * 0.12, 1e-12);

    for (int i = 0; i < 200; ++i)
        smoothProgress (state, 0.5);
    // Each call is one step that alters the state, and 200 of them bring the bar close to 0.5.
    // Only then is 0.3 more than 0.05 below what is shown.
    EXPECT_NEAR (state.shown, 0.5, 0.01);
    auto dropped = smoothProgress (state, 0.3);
    EXPECT_NEAR (dropped, 0.3 + 0.06 * 0.006, 1e-9) << "a real drop starts again from the report";
    EXPECT_EQ (state.target, 0.3);

    SmoothedProgress creeping{0.6, 0.6};
    // With no gap left, the bar still creeps: each step adds 0.006 of the distance to a point 0.06
    // beyond the target, here 0.00036.
    EXPECT_NEAR (smoothProgress (creeping, 0.6), 0.6 + 0.06 * 0.006, 1e-12);
    SmoothedProgress nearlyDone{0.98, 0.98};
    EXPECT_LE (smoothProgress (nearlyDone, 0.98), 0.985);

    SmoothedProgress finishing{0.9, 0.9};
    auto done = smoothProgress (finishing, 1.0);
    // A report of 1.0 is eased twice in one step: 0.9 first moves by 12 % of the gap to 0.912,
    // then by a quarter of the remaining 0.088 to 0.934.
    EXPECT_NEAR (done, (0.9 + 0.1 * 0.12) + (1.0 - (0.9 + 0.1 * 0.12)) * 0.25, 1e-12);
    for (int i = 0; i < 100; ++i)
        done = smoothProgress (finishing, 1.0);
    EXPECT_NEAR (done, 1.0, 1e-6);
}

TEST (TextHeights, emptyLinesAtEitherEndCountOneLineEach)
{
    auto line = textBlockHeight (200.0f, "X");
    EXPECT_GT (line, 10.0f);
    // An empty text has no height at all, not one line, so empty lines must be counted separately
    // from the laid out block.
    EXPECT_EQ (textBlockHeight (200.0f, ""), 0.0f);
    // The sum is rounded up once, not line by line: with a line of 13.2, three lines give 40 and
    // not 42.
    EXPECT_EQ (measureTextHeight ("\n\n\n", 200.0f), (int)std::ceil (3 * line));
    // The two leading breaks and the trailing one count as three lines, on top of the height of
    // the block that holds the word and its own break.
    EXPECT_EQ (measureTextHeight ("\n\nword\n", 200.0f),
               (int)std::ceil (3 * line + textBlockHeight (200.0f, "word\n")));
    auto wrapped = measureTextHeight ("a long sentence that has to wrap onto several lines here", 60.0f);
    EXPECT_GE (wrapped, (int)(3 * line));
}
} // namespace tarnwick

#include "ui/ReadoutBubble.h"

namespace tarnwick
{
TEST (ReadoutBubble, showsItsTextAndRunsItsDoubleClickAction)
{
    for (bool dark : {false, true})
    {
        test::SchemeRestorer restore;
        Theme::setDark (dark);
        ReadoutBubble bubble;
        bubble.setText ("-3 st");
        auto image = test::render (bubble, 54, 22);
        test::saveArtefact (image, "readout-bubble");
        EXPECT_TRUE (near (image.getPixelAt (4, 11), Theme::surface()));
        EXPECT_TRUE (near (image.getPixelAt (27, 0), Theme::border(), 40));
        // Small text may have no pixel in the pure ink colour, so the closest pixel in the text
        // area has to come within 30 of it.
        EXPECT_LT (test::closestDistance (image, {10, 5, 34, 12}, Theme::ink()), 30);
    }

    ReadoutBubble bubble;
    bubble.mouseDoubleClick (test::mouseAt (bubble, 5, 5)); // nothing set: nothing happens
    int resets = 0;
    bubble.onDoubleClick = [&] { ++resets; };
    bubble.mouseDoubleClick (test::mouseAt (bubble, 5, 5));
    EXPECT_EQ (resets, 1);
}

TEST (ReadoutBubble, sameTextTwiceRepaintsOnce)
{
    ReadoutBubble bubble;
    bubble.setSize (54, 22);
    // Installed after setSize, so that nothing caused by the sizing is counted. The first setText
    // then accounts for the single repaint, and the second finds the same text and asks for none.
    auto& counter = test::RepaintCounter::install (bubble);
    bubble.setText (juce::String::fromUTF8 ("+5¢"));
    bubble.setText (juce::String::fromUTF8 ("+5¢"));
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (bubble.getText(), juce::String::fromUTF8 ("+5¢"));
}
} // namespace tarnwick
