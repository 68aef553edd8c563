/*
 * Draws the canvas into images of known size and compares chosen pixels with the theme's colours,
 * so each check names a place and what must be on top there. The tests write the state straight
 * into the model, render, and read pixels or the canvas's cached paths; mouse input plays no part.
 * At 400 px for 10 s a second is 40 px, and many times are picked to fall on x.5, where a line
 * covers one whole pixel column. The last tests look at cost instead: when paths are rebuilt and
 * which areas are repainted.
 */
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
namespace
{
// The small default tolerance leaves room for rounding when translucent colours are blended.
bool shows (const juce::Image& image, int x, int y, juce::Colour colour, int tolerance = 3)
{
    return near (image.getPixelAt (x, y), colour, tolerance);
}

// Works out the colour expected where something translucent lies on a plain ground. The given
// alpha replaces the colour's own one and is not multiplied with it.
juce::Colour over (juce::Colour background, juce::Colour colour, float alpha)
{
    return background.overlaidWith (colour.withAlpha (alpha));
}
} // namespace

using WaveformCanvasDrawing = WaveformFixture;

TEST_F (WaveformCanvasDrawing, drawsPyramidColumnsAndASampleCurveBelowHalfASamplePerPixel)
{
    SchemeRestorer restore;
    selectStoredTrack (10.0);
    model->waveform = alternatingPyramid (10.0);

    struct Case
    {
        double zoomLength; // 0: the whole track; samples per pixel = length × 1000 / 400
        bool curve;
        std::optional<float> dotRadius;
    };
    // The switch to a curve needs less than half a sample per pixel, so exactly 0.5 stays with
    // columns. Dots need more room still: none at 2.5 px per sample, but at 4 px they have a
    // radius of 4 × 0.12 + 1.5 = 1.98 px.
    const Case cases[] = {
        {0.0, false, std::nullopt},   // 25 samples per pixel
        {0.2, false, std::nullopt},   // exactly 0.5: still columns
        {0.16, true, std::nullopt},   // 0.4: 2.5 px per sample, too close for dots
        {0.1, true, 4 * 0.12f + 1.5f} // 0.25: 4 px per sample
    };

    for (const auto& c : cases)
    {
        zoomTo (2.0, c.zoomLength);
        const auto image = render (*canvas, 400, 200);
        const auto& paths = canvas->getCachedPaths();
        ASSERT_TRUE (paths.has_value()) << c.zoomLength;
        EXPECT_EQ (paths->isSampleCurve, c.curve) << c.zoomLength;
        EXPECT_EQ (paths->dots.has_value(), c.dotRadius.has_value()) << c.zoomLength;

        const auto waveform = WaveformColours::waveform();
        // The two zooms between the extremes are judged by the kind of path alone; pixels are read
        // only for the whole track and for the zoom with dots.
        if (c.zoomLength == 0.0)
        {
            // ±0.5 at an amplitude of 98 px about the centre 100: from 51 to 149.
            EXPECT_TRUE (shows (image, 200, 100, waveform)) << c.zoomLength;
            EXPECT_TRUE (shows (image, 200, 55, waveform)) << c.zoomLength;
            EXPECT_TRUE (shows (image, 200, 45, Theme::window())) << c.zoomLength;
            EXPECT_TRUE (shows (image, 200, 155, Theme::window())) << c.zoomLength;
        }
        else if (c.dotRadius)
        {
            // Sample 2010 (+0.5) lies at x = 40, sample 2011 (−0.5) at x = 44.
            EXPECT_TRUE (shows (image, 40, 51, waveform)) << c.zoomLength;
            EXPECT_TRUE (shows (image, 44, 149, waveform)) << c.zoomLength;
            EXPECT_TRUE (shows (image, 42, 20, Theme::window())) << c.zoomLength;
            // Two rows of dots, one at each extreme: their bounds are 2r taller than the swing.
            const auto bounds = paths->dots->getBounds();
            // The swing between the two rows of dot centres is 98 × 16383 / 32767 × 2, about 98
            // px. Bounds of about 102 px leave 4 px, half of which is the radius.
            EXPECT_NEAR ((bounds.getHeight() - 98.0f * 16383.0f / 32767.0f * 2.0f) / 2.0f, *c.dotRadius,
                         0.01f);
        }
    }
}

TEST_F (WaveformCanvasDrawing, drawsOverviewColumnsUntilThePyramidArrives)
{
    selectStoredTrack (10.0);
    PeakOverview overview;
    overview.minima.assign (PeakOverview::columnCount, 0.0f);
    overview.maxima.assign (PeakOverview::columnCount, 0.0f);
    // Fills only the first half of the columns, the first 5 s, which is the left 200 px of the
    // image. The rest stays at zero.
    for (int j = 0; j < PeakOverview::columnCount / 2; ++j)
    {
        overview.minima[(size_t)j] = -0.8f;
        overview.maxima[(size_t)j] = 0.8f;
    }
    model->peakOverview = overview;

    auto image = render (*canvas, 400, 200);
    // The loud half reaches 0.8 × 98 = 78.4 px either way, from about 21.6 to 178.4, so row 30 is
    // covered and row 20 is not.
    ASSERT_TRUE (canvas->getCachedPaths().has_value());
    const auto waveform = WaveformColours::waveform();
    // The loud first half swings to ±0.8 × 98 about the centre 100.
    EXPECT_TRUE (shows (image, 100, 30, waveform));
    EXPECT_TRUE (shows (image, 100, 20, Theme::window()));
    // The silent half is a band of 1 px at the centre.
    EXPECT_TRUE (shows (image, 300, 100, waveform));
    EXPECT_TRUE (shows (image, 300, 98, Theme::window()));
    EXPECT_TRUE (shows (image, 300, 102, Theme::window()));

    // The pyramid, silent before 7 s, replaces the overview at once.
    model->waveform = alternatingPyramid (10.0, 7.0);
    // Nothing tells the canvas to drop its paths; the render itself has to notice the new data.
    // Here x = 100 is 2.5 s, silent in the pyramid but loud in the overview, and x = 350 is 8.75
    // s, the other way round.
    image = render (*canvas, 400, 200);
    EXPECT_TRUE (shows (image, 100, 30, Theme::window()));
    EXPECT_TRUE (shows (image, 350, 60, waveform));
}

TEST_F (WaveformCanvasDrawing, withoutWaveformDataDrawsACentreLineAndOnLowCanvasesNoWaveform)
{
    selectStoredTrack (10.0);
    model->position = 2.0125; // x = 80.5

    auto image = render (*canvas, 400, 201);
    EXPECT_FALSE (canvas->getCachedPaths().has_value());
    EXPECT_TRUE (shows (image, 200, 100, Theme::window().overlaidWith (WaveformColours::emptyLine())));
    EXPECT_TRUE (shows (image, 200, 98, Theme::window()));

    model->waveform = alternatingPyramid (10.0);
    // Now there is data, but on 4 px of height the waveform must be left out, while the playhead
    // is still drawn over the full height.
    image = render (*canvas, 400, 4);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_TRUE (shows (image, 200, y, Theme::window())) << y;
        EXPECT_TRUE (shows (image, 80, y, WaveformColours::playhead())) << y;
    }
}

TEST_F (WaveformCanvasDrawing, layersAtKnownPositionsInBothSchemes)
{
    SchemeRestorer restore;
    selectStoredTrack (10.0);
    model->waveform = alternatingPyramid (10.0);
    // From 2 s to 6 s over 400 px: x = (t − 2) × 100; times at x.5 fill whole pixels.
    zoomTo (2.0, 4.0);
    setLoop (3.005, 4.005);                      // 100.5 … 200.5
    setNotes ({note (4.505, 5.505, "riff", 4)}); // 250.5 … 350.5, green
    setMarkers ({marker (5.805, 1)});            // 380.5
    model->position = 2.505;                     // 50.5
    model->playStart = 3.205;                    // 120.5, inside the loop

    // Everything about colour is asked for again inside the loop, after the scheme is set, because
    // the theme's colours change with it.
    for (const auto dark : bothSchemes)
    {
        Theme::setDark (dark);
        const auto image = render (*canvas, 400, 200);
        saveArtefact (image, "waveform-canvas-layers");
        const auto window = Theme::window();

        // Row 20 is above the waveform, which spans 51 to 149, and so shows the fills; row 100
        // goes through it and shows what lies over or under it.
        EXPECT_TRUE (shows (image, 150, 20, WaveformColours::loopRegion()));
        EXPECT_TRUE (shows (image, 150, 100, WaveformColours::loopWaveform()));
        EXPECT_TRUE (shows (image, 70, 100, WaveformColours::waveform()));
        EXPECT_TRUE (shows (image, 70, 20, window));
        EXPECT_TRUE (shows (image, 300, 30, over (window, Theme::noteFill (4), 0.38f)));
        EXPECT_TRUE (shows (image, 300, 100, WaveformColours::waveform()))
            << "the waveform lies over the notes";
        // The marker's line is translucent, so the colour expected is a blend with the waveform
        // beneath and not the line's own.
        EXPECT_TRUE (shows (image, 380, 100,
                            WaveformColours::waveform().overlaidWith (WaveformColours::markerLine())));
        EXPECT_TRUE (shows (image, 375, 10, WaveformColours::markerTab()));
        EXPECT_TRUE (shows (image, 100, 100, WaveformColours::loopEdge()))
            << "the edge lies over the waveform";
        EXPECT_TRUE (shows (image, 103, 1, WaveformColours::loopEdge())) << "corner flag";
        EXPECT_TRUE (shows (image, 116, 10, WaveformColours::loopEdge())) << "play sign of the badge";
        EXPECT_TRUE (shows (image, 113, 10, Theme::surface())) << "badge";
        // The cue line at 120.5 falls inside the loop on purpose, so that this pixel settles which
        // of the two is drawn later.
        EXPECT_TRUE (shows (image, 120, 20, WaveformColours::cue())) << "the cue line lies over the loop";
        EXPECT_TRUE (shows (image, 122, 2, WaveformColours::cue())) << "cue flag";
        EXPECT_TRUE (shows (image, 50, 20, WaveformColours::playhead()));
        EXPECT_TRUE (shows (image, 50, 100, WaveformColours::playhead()));
        // The area is 48 pixels at the foot of the note. More than a third of them must differ
        // from the plain fill, which shows that a badge is there without fixing its shape.
        EXPECT_GT (pixelsUnlike (image, {252, 188, 6, 8}, over (window, Theme::noteFill (4), 0.38f)), 16)
            << "note badge";
        // Thin text rarely has a pixel of the pure colour, so this asks only how near the closest
        // pixel comes to it.
        EXPECT_LT (closestDistance (image, {257, 0, 30, 14}, Theme::paletteInk (4)), 40) << "note label";
    }
}

TEST_F (WaveformCanvasDrawing, aSelectionBeingDraggedIsFaintWithoutFlagsOrBadge)
{
    selectStoredTrack (10.0);
    // Silent until 9 s, which is x = 360, so that the selection's fill at row 60 is seen without a
    // waveform over it.
    model->waveform = alternatingPyramid (10.0, 9.0);
    model->selectionDragActive = true;
    model->selectionDragStart = 1.0125; // 40.5
    model->selectionDragEnd = 3.0125;   // 120.5

    const auto image = render (*canvas, 400, 200);
    // Only the fill is toned down during a drag: the two edges checked below keep their full
    // colour.
    const auto faint = over (Theme::window(), WaveformColours::loopRegion(), 0.35f);
    EXPECT_TRUE (shows (image, 80, 60, faint));
    EXPECT_TRUE (shows (image, 44, 2, faint)) << "no corner flag";
    EXPECT_TRUE (shows (image, 57, 10, faint)) << "no badge";
    EXPECT_TRUE (shows (image, 40, 60, WaveformColours::loopEdge()));
    EXPECT_TRUE (shows (image, 120, 60, WaveformColours::loopEdge()));
}

TEST_F (WaveformCanvasDrawing, aLoopNarrowerThan25PixelsHasFlagsButNoBadge)
{
    selectStoredTrack (10.0);
    // The loop is 24 px wide, just under the limit. A badge would start 10 px after A, at 50, so
    // the pixel at 54 would be on it.
    setLoop (1.0, 1.6); // 40 … 64 px

    const auto image = render (*canvas, 400, 200);
    // Both flags point into the loop, one to the right of A at 40 and the other to the left of B
    // at 64.
    EXPECT_TRUE (shows (image, 42, 1, WaveformColours::loopEdge()));
    EXPECT_TRUE (shows (image, 61, 1, WaveformColours::loopEdge()));
    EXPECT_TRUE (shows (image, 54, 10, WaveformColours::loopRegion())) << "no badge";
}

TEST_F (WaveformCanvasDrawing, noteLabelsFitTheirRegionsOrAreLeftOut)
{
    selectStoredTrack (10.0);
    // 40 px per second; each region starts on a pixel boundary.
    struct Case
    {
        double a, b;
        juce::String name;
        bool labelled;
    };
    // At 40 px per second the first region is 26 px wide, and with room for 14 px of text it gets
    // no label. The second has 4 px more, which is enough for the same name.
    const Case cases[] = {
        {1.0, 1.65, "ab", false},                       // 26 px: room 14
        {1.0, 1.75, "ab", true},                        // 30 px
        {1.0, 2.5, "a name far too long for it", true}, // cut to whole characters and "…"
    };

    for (const auto& c : cases)
    {
        setNotes ({note (c.a, c.b, c.name, 6)});
        const auto image = render (*canvas, 400, 200);
        const auto x0 = (int)(c.a * 40.0), x1 = (int)(c.b * 40.0);
        const auto ink = Theme::paletteInk (6);
        // Looks only at the top 14 rows inside the region. A distance below 60 counts as text,
        // since softened letters hardly reach the exact ink.
        const auto closest = closestDistance (image, {x0 + 6, 0, x1 - x0 - 6, 14}, ink);
        EXPECT_EQ (closest < 60, c.labelled) << c.name << " " << closest;
        // From the region's right end to the edge of the image nothing may come near the ink,
        // which is what catches a long name that was not cut.
        EXPECT_GE (closestDistance (image, {x1, 0, 400 - x1, 14}, ink), 60) << c.name << " spills over";
    }
}

TEST_F (WaveformCanvasDrawing, aLoopedNotesLabelStartsAfterTheLoopBadge)
{
    selectStoredTrack (10.0);
    // 40 px per second: the note and the loop run from 40 to 200 px, the badge from 50 to 65.
    setNotes ({note (1.0, 5.0, "lick", 2)});
    setLoop (1.0, 5.0);

    const auto ink = Theme::paletteInk (2);
    auto image = render (*canvas, 400, 200);
    EXPECT_GE (closestDistance (image, {44, 0, 6, 14}, ink), 60) << "the label runs under the badge";
    EXPECT_LT (closestDistance (image, {68, 0, 40, 14}, ink), 60) << "no label after the badge";
    EXPECT_TRUE (near (image.getPixelAt (53, 10), Theme::surface(), 3)) << "the badge is drawn";

    // Without the badge (loop off) the label stands where it always does.
    model->loopEnabled = false;
    image = render (*canvas, 400, 200);
    // The columns that had to be free of ink before now hold the label. This confirms that the
    // first check looked in the right place and that the badge really pushed the text aside.
    EXPECT_LT (closestDistance (image, {44, 0, 8, 14}, ink), 60);
}

TEST_F (WaveformCanvasDrawing, cueLineHidesNearThePlayheadAndWhenStopPausesInPlace)
{
    selectStoredTrack (10.0);
    model->playStart = 5.0125; // 200.5

    struct Case
    {
        double position;
        bool pausesInPlace;
        bool shown;
    };
    // The cue stands at 200.5. A playhead at 5.0 s is at x = 200, half a pixel away, and hides it;
    // at 5.05 s it is at 202, 1.5 px away, and the cue is back. The last case is far away but
    // still without a cue, as a stop would not return there.
    const Case cases[] = {{2.0, false, true}, {5.0, false, false}, {5.05, false, true}, {2.0, true, false}};
    for (const auto& c : cases)
    {
        model->position = c.position;
        model->stopPausesInPlace = c.pausesInPlace;
        const auto image = render (*canvas, 400, 200);
        EXPECT_EQ (shows (image, 200, 150, WaveformColours::cue()), c.shown) << c.position;
    }
}

TEST_F (WaveformCanvasDrawing, aDraggedMarkerShowsAtItsDragTime)
{
    selectStoredTrack (10.0);
    setMarkers ({marker (2.0125, 3)}); // 80.5
    const auto id = model->markers().front().id;
    // The drag state is set by hand, while the stored marker stays at 2.0125 s. The tab must
    // therefore follow the drag and leave nothing behind at the stored time.
    model->markerDrag = PlayerModel::MarkerDrag{id, 5.0125}; // 200.5

    const auto image = render (*canvas, 400, 200);
    EXPECT_TRUE (shows (image, 195, 10, WaveformColours::markerTab()));
    EXPECT_TRUE (shows (image, 75, 10, Theme::window()));
}

TEST_F (WaveformCanvasDrawing, pathsAreBuiltOnlyWhenTheirKeyChanges)
{
    SchemeRestorer restore;
    selectStoredTrack (10.0);
    PeakOverview overview;
    overview.minima.assign (PeakOverview::columnCount, -0.5f);
    overview.maxima.assign (PeakOverview::columnCount, 0.5f);
    model->peakOverview = overview;

    render (*canvas, 400, 200);
    EXPECT_EQ (canvas->getPathBuildCount(), 1);

    // Colours, clips and overlays change nothing in the paths.
    setLoop (1.0, 2.0);
    setNotes ({note (3.0, 4.0, "n")});
    model->position = 6.0;
    Theme::setDark (true);
    render (*canvas, 400, 200);
    EXPECT_EQ (canvas->getPathBuildCount(), 1);

    // The changes build on each other, and each alters one thing: the third keeps the length of 3
    // s from the second and moves only the start, so it counts as a pure scroll.
    const std::function<void()> changes[] = {
        [&] { model->waveform = alternatingPyramid (10.0); }, // the pyramid arrives
        [&] { zoomTo (2.0, 3.0); },                           // zoom
        [&] { zoomTo (2.5, 3.0); },                           // scroll
        [&] { canvas->setSize (300, 200); },                  // resize
        [&] { selectStoredTrack (10.0, "Other"); },           // another track
    };
    int expected = 1;
    for (const auto& change : changes)
    {
        change();
        // Painted directly, without passing a size for the canvas, so that the 300 px width from
        // the resize case stays in force.
        juce::Image image (juce::Image::ARGB, 400, 200, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        canvas->paintEntireComponent (g, true);
        EXPECT_EQ (canvas->getPathBuildCount(), ++expected);
        // The second paint follows with nothing changed, so it has to use the paths just built.
        canvas->paintEntireComponent (g, true);
        EXPECT_EQ (canvas->getPathBuildCount(), expected);
    }
}

TEST_F (WaveformCanvasDrawing, liveViewShowsTheNewestLevelsOnePer2PixelsFromTheRight)
{
    // Ten entries of 2 px each take up the right 20 px of the image, so the oldest starts at x =
    // 80 and entry 3 at x = 86.
    std::vector<float> minima (10, -0.5f), maxima (10, 0.5f);
    minima[3] = maxima[3] = 0.0f; // silence still shows a 1-px band

    juce::Image image (juce::Image::ARGB, 100, 101, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // The image starts out transparent, and the bars are blended over what is there, so the
        // ground is needed for the expected colours to match.
        g.fillAll (Theme::window());
        WaveformCanvas::paintLiveLevels (g, minima, maxima, 10, 100, 101);
    }
    const auto bars = Theme::window().overlaidWith (WaveformColours::liveBars());
    // Entry j at x = 100 − 20 + 2j; centre 50.5, amplitude 48.5.
    for (int j : {0, 5, 9})
    {
        // A level of 0.5 reaches 0.5 × 48.5 = 24.25 px from the centre, from about 26 to 75, so
        // row 40 is inside the bar and row 20 above it.
        EXPECT_TRUE (shows (image, 80 + 2 * j, 40, bars)) << j;
        EXPECT_TRUE (shows (image, 80 + 2 * j, 20, Theme::window())) << j;
    }
    EXPECT_TRUE (shows (image, 86, 50, bars));
    EXPECT_TRUE (shows (image, 86, 48, Theme::window()));
    // With fewer levels than would fill the width, the left part must stay untouched.
    EXPECT_EQ (pixelsUnlike (image, {0, 0, 79, 101}, Theme::window()), 0);
}

namespace
{
/** Records the areas a component asks to repaint. */
struct RepaintAreas : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    bool whole = false;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return whole = true; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
};
} // namespace

TEST_F (WaveformCanvasDrawing, aMovingPlayheadRepaintsOnlyWhereItWasAndWhereItIs)
{
    selectStoredTrack (10.0);
    model->waveform = alternatingPyramid (10.0);
    model->position = 2.0125; // 80.5
    // Renders once with the playhead at 80.5, so the canvas has an old place to clear when the
    // position changes.
    render (*canvas, 400, 200);

    auto* recorder = new RepaintAreas();
    // JUCE drops repaint requests of a component that is not visible, and then nothing would be
    // recorded.
    canvas->setVisible (true);
    canvas->setCachedComponentImage (recorder); // the canvas owns it
    // Installing the recorder makes the canvas ask for a full repaint of its own, so the record is
    // emptied before the step under test.
    recorder->whole = false;
    recorder->areas.clear();
    model->position = 5.0125; // 200.5
    canvas->positionChanged (model->position);

    EXPECT_FALSE (recorder->whole);
    // Three columns, 79 to 81, surround the old line at 80.5, and likewise 199 to 201 the new one;
    // the stretch between them must not be asked for.
    EXPECT_TRUE (recorder->areas.containsRectangle ({79, 0, 3, 200}));
    EXPECT_TRUE (recorder->areas.containsRectangle ({199, 0, 3, 200}));
    EXPECT_FALSE (recorder->areas.intersectsRectangle ({100, 0, 80, 200}));
    // Taking the recorder out deletes it, so the pointer must not be used after this line.
    canvas->setCachedComponentImage (nullptr);

    const auto image = render (*canvas, 400, 200);
    EXPECT_TRUE (shows (image, 200, 20, WaveformColours::playhead()));
    EXPECT_TRUE (shows (image, 80, 20, Theme::window()));
}
} // namespace tarnwick::test
