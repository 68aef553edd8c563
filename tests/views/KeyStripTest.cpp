/*
 * Checks the scrolling piano strip: its key layout, hit testing, scrolling, the tone of a held key
 * and the heat drawn on the keys. Mouse and wheel events go into the strip, and the results are
 * read from the scroll position and tone level in the model, from the level heard and from
 * rendered pixels. Scroll values are content pixels hidden to the left, so a point x in the strip
 * is x plus the scroll on the keys. A press starts a tone on the key under it, and a drag either
 * changes its level or turns into scrolling and ends it.
 */
#include "views/KeyStrip.h"
#include "views/KeyboardFixture.h"

namespace tarnwick::test
{
namespace
{
class KeyStripTest : public KeyboardFixture
{
protected:
    void SetUp() override
    {
        KeyboardFixture::SetUp();
        strip = std::make_unique<KeyStrip> (*model);
        strip->setSize (400, 74);
    }

    void TearDown() override
    {
        // The strip is built on *model and goes first. Its destructor also ends a tone that is
        // still held.
        strip.reset();
        KeyboardFixture::TearDown();
    }

    // Remembers the point because dragBy and release build their events from it. Call this before
    // either of them.
    void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        pressPoint = {x, y};
        strip->mouseDown (mouseAt (*strip, x, y, mods));
    }

    /** A drag step to the press point plus the offset, as the framework reports it. */
    void dragBy (float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The offset counts from the press and not from the previous step, so two calls do not add
        // up.
        strip->mouseDrag (dragEvent (*strip, pressPoint, pressPoint + juce::Point<float> (dx, dy), mods));
    }

    void release() { strip->mouseUp (mouseAt (*strip, pressPoint.x, pressPoint.y, {})); }

    // Leaves the scroll limits to the strip. The pointer's position is fixed, as the tests vary
    // the deltas alone.
    void wheel (float deltaX, float deltaY, bool smooth)
    {
        juce::MouseWheelDetails details{};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        strip->mouseWheelMove (mouseAt (*strip, 10, 10, {}), details);
    }

    std::unique_ptr<KeyStrip> strip;
    juce::Point<float> pressPoint;
};

TEST_F (KeyStripTest, laysOut84KeysFromC1ToB7On1274Pixels)
{
    const auto keys = KeyStrip::layoutKeys();
    // Seven octaves of 12 notes give 84 keys. The 49 white ones are 26 px wide and side by side,
    // which makes 1274 px.
    ASSERT_EQ (keys.size(), 84u);
    EXPECT_FLOAT_EQ (KeyStrip::contentWidth, 1274.0f);

    std::set<int> notes;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        notes.insert (keys[i].note);
        EXPECT_EQ (keys[i].isBlack, i >= 49) << "white keys first";
        const auto pitchClass = keys[i].note % 12;
        EXPECT_EQ (keys[i].isBlack, pitchClass == 1 || pitchClass == 3 || pitchClass == 6 ||
                                        pitchClass == 8 || pitchClass == 10)
            << keys[i].note;
    }
    EXPECT_EQ (notes.size(), 84u);
    EXPECT_EQ (*notes.begin(), 24);
    EXPECT_EQ (*notes.rbegin(), 107);

    struct Expected
    {
        size_t index;
        int note;
        float x, width, height;
        const char* label;
    };
    // A black key is centred on the seam between two white ones: 26 − 16.64 / 2 = 17.68 for note
    // 25. F♯1 follows the fourth white key, so it starts at 104 − 8.32 = 95.68. The label is given
    // to the Cs and is empty on the other keys listed.
    for (const auto& e :
         {Expected{0, 24, 0.0f, 26.0f, 74.0f, "C1"}, Expected{1, 26, 26.0f, 26.0f, 74.0f, ""},
          Expected{7, 36, 182.0f, 26.0f, 74.0f, "C2"}, Expected{42, 96, 1092.0f, 26.0f, 74.0f, "C7"},
          Expected{48, 107, 1248.0f, 26.0f, 74.0f, ""}, Expected{49, 25, 17.68f, 16.64f, 46.0f, ""},
          Expected{50, 27, 43.68f, 16.64f, 46.0f, ""}, Expected{51, 30, 95.68f, 16.64f, 46.0f, ""},
          Expected{83, 106, 1239.68f, 16.64f, 46.0f, ""}})
    {
        const auto& key = keys[e.index];
        EXPECT_EQ (key.note, e.note) << e.index;
        EXPECT_NEAR (key.x, e.x, 0.001f) << e.index;
        EXPECT_FLOAT_EQ (key.y, 0.0f);
        EXPECT_FLOAT_EQ (key.width, e.width) << e.index;
        EXPECT_FLOAT_EQ (key.height, e.height) << e.index;
        EXPECT_EQ (key.label, e.label) << e.index;
    }
}

TEST_F (KeyStripTest, namesNotesWithTheirOctave)
{
    // The octave is note / 12 − 1, so 60 is C4 and 0 is C-1. Spelling is mixed, with sharps for C♯
    // and flats for E♭ and B♭.
    for (const auto& [note, name] : std::vector<std::pair<int, const char*>>{{60, "C4"},
                                                                             {61, "C♯4"},
                                                                             {63, "E♭4"},
                                                                             {70, "B♭4"},
                                                                             {24, "C1"},
                                                                             {107, "B7"},
                                                                             {69, "A4"},
                                                                             {0, "C-1"}})
        EXPECT_EQ (noteName (note), juce::String::fromUTF8 (name)) << note;
}

TEST_F (KeyStripTest, findsBlackKeysFirstAndFollowsTheScroll)
{
    model->keyStripScroll = 0.0;
    model->keyStripScrollMax = 874.0;

    struct Probe
    {
        float x, y;
        std::optional<int> note;
    };
    // Key 25 covers x 17.68 to 34.32 down to y 46 and lies over the white keys, so (20, 10) finds
    // it and (20, 50) finds 24. Left and top edges belong to a key, right and bottom edges do not:
    // x 26 is already note 26, and y 74 is outside.
    for (const auto& probe : {Probe{20.0f, 10.0f, 25}, Probe{20.0f, 50.0f, 24}, Probe{10.0f, 10.0f, 24},
                              Probe{17.68f, 45.9f, 25}, Probe{17.0f, 45.9f, 24}, Probe{26.0f, 60.0f, 26},
                              Probe{20.0f, 74.0f, std::nullopt}, Probe{20.0f, -1.0f, std::nullopt}})
    {
        const auto key = strip->keyAt ({probe.x, probe.y});
        EXPECT_EQ (key ? std::optional<int> (key->note) : std::nullopt, probe.note)
            << probe.x << ", " << probe.y;
    }

    // The last key spans 1248 to 1274 on the content. With a scroll of 1148, x 110 is 1258 and
    // hits it, while x 126 is 1274, just past its end.
    model->keyStripScroll = 1248.0 - 100.0;
    EXPECT_EQ (strip->keyAt ({110.0f, 60.0f})->note, 107);
    EXPECT_FALSE (strip->keyAt ({126.0f, 60.0f})) << "right of the last key";
}

TEST_F (KeyStripTest, layoutHandsTheModelItsExtentAndCentresOnMiddleCOnce)
{
    // Middle C is the 22nd white key, so its centre is 21 × 26 + 13 = 559. Half the 400 px width
    // less than that is the 359 expected below.
    EXPECT_DOUBLE_EQ (KeyStrip::pitchToX (60.0), 559.0);
    EXPECT_DOUBLE_EQ (KeyStrip::pitchToX (24.0), 13.0);

    strip->setSize (400, 74);
    // JUCE calls resized() when the size changes, and 400 × 74 is already set, so the repeated
    // layout is asked for directly.
    strip->resized();
    EXPECT_DOUBLE_EQ (model->keyStripScrollMax, 874.0);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 359.0) << "C4 in the middle";

    model->setKeyStripScroll (100.0);
    strip->setSize (500, 74);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 100.0) << "centred only at the first layout";
    EXPECT_DOUBLE_EQ (model->keyStripScrollMax, 774.0);

    strip->setSize (1400, 74);
    // 1274 − 1400 is negative, so the limit is held at 0. The old scroll of 100 is then pulled
    // back, and the wheel has no room to move it.
    EXPECT_DOUBLE_EQ (model->keyStripScrollMax, 0.0);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 0.0) << "a strip wider than the keys does not scroll";
    wheel (0.0f, -0.2f, false);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 0.0);
}

TEST_F (KeyStripTest, theModelsCentringRequestBringsThePitchToTheMiddleOnceLaidOut)
{
    // Destroyed before its successor is made. A plain assignment would build the second strip
    // while the first still existed on the same model.
    strip.reset();
    strip = std::make_unique<KeyStrip> (*model);
    model->setKeyStripScroll (0.0);
    model->centreKeyStripOn (80.0);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 0.0) << "no middle before the first layout";

    strip->setSize (400, 74);
    model->centreKeyStripOn (61.5);
    EXPECT_NEAR (model->keyStripScroll, KeyStrip::pitchToX (61.5) - 200.0, 1e-9);
    model->centreKeyStripOn (107.0);
    // Centring on 107 would need 1261 − 200 = 1061, which is beyond the limit of 1274 − 400.
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 874.0) << "held at the end of the keys";
}

TEST_F (KeyStripTest, theWheelScrollsByTheLargerAxis)
{
    strip->resized();
    struct Case
    {
        float deltaX, deltaY;
        bool smooth;
        double moved; // towards higher notes
    };
    // A negative delta moves towards higher notes. Smooth deltas count 512 px per unit, and a
    // stepped notch of 50/256 moves 300 px. When both axes are equal the vertical one is used:
    // (0.1, −0.1) gives +51.2 and not −51.2.
    for (const auto& c : {Case{0.0f, 0.0f, false, 0.0}, Case{0.0f, -50.0f / 256.0f, false, 300.0},
                          Case{0.0f, 50.0f / 256.0f, false, -300.0}, Case{-0.1f, 0.05f, true, 51.2},
                          Case{0.1f, -0.1f, true, 51.2}, Case{0.0f, -0.01f, true, 5.12}})
    {
        // Starting at 400 leaves room for 300 px either way between 0 and 874, so the limits do
        // not distort the result.
        model->setKeyStripScroll (400.0);
        wheel (c.deltaX, c.deltaY, c.smooth);
        EXPECT_NEAR (model->keyStripScroll - 400.0, c.moved, 1.0e-3) << c.deltaX << ", " << c.deltaY;
    }
}

TEST_F (KeyStripTest, aHeldKeySoundsUntilReleasedAndItsLevelFollowsAnUpwardDrag)
{
    model->setKeyStripScroll (0.0);
    EXPECT_LT (heardLevel(), silentLevel);

    press (10.0f, 60.0f);
    EXPECT_EQ (strip->getHeldNote(), 24);
    EXPECT_NEAR (model->tonePlayer.getFrequency(), 440.0 * std::pow (2.0, (24 - 69) / 12.0), 1.0e-9);
    EXPECT_NEAR (heardLevel(), 0.18f, 0.01f);

    // The level starts at 0.6, and 44 / 220 adds 0.2. The next step is again measured from the
    // press: 0.6 − 1 is below the floor and gives 0.08. The 3 px sideways are too few to turn the
    // drag into a scroll.
    dragBy (3.0f, -44.0f);
    EXPECT_NEAR (model->toneLevel(), 0.8, 1.0e-9) << "220 px upwards add 1";
    dragBy (0.0f, 220.0f);
    EXPECT_NEAR (model->toneLevel(), 0.08, 1.0e-9) << "never below 0.08";

    release();
    EXPECT_FALSE (strip->getHeldNote());
    EXPECT_LT (heardLevel(), silentLevel);
}

TEST_F (KeyStripTest, aSidewaysDragOfMoreThanSixPixelsScrollsAndStopsTheTone)
{
    strip->resized();
    model->setKeyStripScroll (300.0);

    press (100.0f, 60.0f);
    ASSERT_TRUE (strip->getHeldNote());
    dragBy (6.0f, 2.0f);
    EXPECT_TRUE (strip->getHeldNote()) << "6 px is still a held key";
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 300.0);

    // The step that crosses the limit ends the tone and becomes the new origin, so the scroll does
    // not jump by the 7 px already covered. The next step goes from +7 to −50, which is 57 px to
    // the left and gives 357.
    dragBy (7.0f, 2.0f);
    EXPECT_FALSE (strip->getHeldNote());
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 300.0);
    EXPECT_LT (heardLevel(), silentLevel);

    dragBy (-50.0f, 30.0f);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 357.0) << "the keys follow the pointer";
    release();

    // Below the keys nothing sounds, but the drag still scrolls.
    strip->setSize (400, 90);
    press (100.0f, 80.0f);
    EXPECT_FALSE (strip->getHeldNote());
    dragBy (20.0f, 0.0f);
    // The first step crossed the limit at 20 and the second adds 20 px to the right: 357 − 20 =
    // 337.
    dragBy (40.0f, 0.0f);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 337.0);
    release();
    EXPECT_LT (heardLevel(), silentLevel);
}

TEST_F (KeyStripTest, middleButtonPansAndRightButtonDoesNothing)
{
    strip->resized();
    model->setKeyStripScroll (300.0);

    press (100.0f, 60.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (strip->getHeldNote());

    press (100.0f, 60.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_FALSE (strip->getHeldNote());
    // The middle button has no dead zone: the full 30 px count at once. With the left button this
    // first step would have left the scroll at 300.
    dragBy (-30.0f, 0.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 330.0);
    dragBy (-40.0f, 0.0f, juce::ModifierKeys::middleButtonModifier);
    EXPECT_DOUBLE_EQ (model->keyStripScroll, 340.0);
    release();
    EXPECT_LT (heardLevel(), silentLevel);
}

TEST_F (KeyStripTest, aStripDeletedWhileAKeyIsHeldEndsTheTone)
{
    press (10.0f, 60.0f);
    // Makes sure a tone is sounding, since silence after the deletion would otherwise prove
    // nothing.
    EXPECT_GT (heardLevel(), soundingLevel);
    strip.reset();
    EXPECT_LT (heardLevel(), silentLevel);
}

TEST_F (KeyStripTest, keysShowTheHeatOfTheirPitchWithAClampedAlphaAndAGrowingDot)
{
    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        strip->setSize (364, 74); // C4 … B5
        // Scrolls past the 21 white keys below C4, so C4 starts at x 0. The width of 364 px then
        // shows 14 white keys.
        model->setKeyStripScroll (26.0 * 21);
        // Set inside the loop because the end of each pass turns the map off again.
        model->heatmapEnabled = true;
        // C4 strong, D4 at half, E4 at the threshold, F4 above 1, C♯4 on a black key.
        model->displayedProfile = profileOf ({{60, 1.0}, {62, 0.5}, {64, 0.001}, {65, 1.6}, {61, 0.8}});
        const auto image = render (*strip, 364, 74, false);
        saveArtefact (image, "key-strip-heat");

        // Rebuilds the expected colour: the weighted red at 85 % of its alpha, laid over the key's
        // own colour. F4 has a strength of 1.6 but is compared with strength 1, since the weight
        // stops growing there.
        const auto overlayOf = [] (double heat, juce::Colour base)
        {
            const auto overlay = Theme::accentRedWeighted (heat);
            return base.overlaidWith (overlay.withAlpha (
                (juce::uint8)std::min (255, juce::roundToInt (overlay.getAlpha() * 0.85))));
        };
        // Keys C4, D4, E4 and F4 from x 0, 26, 52 and 78, below the black keys and clear of the dots.
        EXPECT_TRUE (near (image.getPixelAt (4, 62), overlayOf (1.0, Theme::surface()), 3));
        EXPECT_TRUE (near (image.getPixelAt (30, 65), overlayOf (0.5, Theme::surface()), 3));
        EXPECT_TRUE (near (image.getPixelAt (56, 65), Theme::surface(), 2)) << "0.001 draws no heat";
        EXPECT_TRUE (near (image.getPixelAt (82, 65), overlayOf (1.0, Theme::surface()), 3))
            << "clamped alpha";
        EXPECT_EQ (juce::roundToInt (Theme::accentRedWeighted (1.6).getAlpha() * 0.85), 190);

        // Dots end 15 px above a white key's bottom; strength 1 gives 13 px, 1.6 gives 18.4 px.
        const auto dot = Theme::accentRed (1.0);
        // The bottom of a white key's dot is at 74 − 15 = 59. At strength 1 it reaches up to 46,
        // so y 52 is inside and y 44 is not. At 1.6 it reaches up to about 40.6, so y 42 is inside
        // that larger dot alone.
        EXPECT_TRUE (near (image.getPixelAt (13, 52), dot, 3));
        EXPECT_FALSE (near (image.getPixelAt (13, 44), dot, 30)) << "above the 13 px dot";
        EXPECT_TRUE (near (image.getPixelAt (91, 42), dot, 3)) << "the larger dot of strength 1.6";
        EXPECT_TRUE (near (image.getPixelAt (26, 35),
                           overlayOf (0.8, Theme::ink()).overlaidWith (Theme::accentRed (0.8)), 3))
            << "C#4's dot, 5 px above its black key's bottom";

        model->heatmapEnabled = false;
        // The flag was written straight to the model's field, so the strip is told to redraw
        // before the second image is taken.
        strip->repaint();
        const auto off = render (*strip, 364, 74, false);
        EXPECT_TRUE (near (off.getPixelAt (4, 60), Theme::surface(), 2)) << "no heat while the map is off";
    }
}
} // namespace
} // namespace tarnwick::test
