/*
 * These tests work the notes viewer's canvas by calling its mouse, timer and paint functions
 * directly. The camera ties them together: a layout point appears at its position times the zoom
 * plus the pan, and both clicks and painting depend on that. Animation is stepped through
 * timerCallback(), so a test calls settle() before it reads resting values. Card images are made
 * while painting, and only once the zoom has been quiet for a while, hence the real sleeps before
 * some renders. Tests that play notes add a track with a media file before they open the viewer.
 */
#include "notes/NotesViewer.h"

#include "notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace tarnwick::test
{
namespace
{
/** A mouse event that pressed at `down` and is now at `now`. */
juce::MouseEvent dragEvent (juce::Component& component, juce::Point<float> down, juce::Point<float> now,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto time = juce::Time::getCurrentTime();
    // The press and the present moment share one time, and the click count is 1. The last argument
    // marks the event as dragged as soon as the two points differ.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, time, down, time, 1, down != now);
}

// Counts over all cards, including those outside the view, so it also shows whether images were
// released.
int cardsWithImages (const NotesViewer& viewer)
{
    int count = 0;
    for (const auto& card : viewer.getCards())
        count += card.image.isValid() ? 1 : 0;
    return count;
}
} // namespace

class NotesViewerCanvasTest : public NotesFixture
{
protected:
    /** A viewer on the library, open and shown, its canvas 800 × 600. */
    void openViewerOn (const std::vector<Track>& tracks)
    {
        makeModelWith (tracks);
        openViewer();
    }

    // Separate from openViewerOn() so that a test can first add playable tracks to the model. The
    // order matters: the canvas gets its size before the cards are laid out and framed, since
    // framing depends on that size.
    void openViewer()
    {
        viewer = std::make_unique<NotesViewer> (*model);
        viewer->setBounds (0, 0, 1000, 760);
        model->setNotesViewerOpen (true);
        viewer->setVisible (true);
        // Replaces the bounds that the viewer's own layout gave the canvas. The camera numbers
        // expected below hold for exactly 800 by 600.
        canvas().setBounds (1, 52, 800, 600);
        viewer->refresh();
        viewer->frameAll (false);
        settle();
    }

    NotesViewer::Canvas& canvas() { return viewer->getCanvas(); }

    /** Runs the animation until it rests. */
    void settle()
    {
        // The limit of 400 steps keeps a test from hanging if the animation never rests. Images
        // still waiting to be made also count as animating.
        for (int i = 0; i < 400 && viewer->isAnimating(); ++i)
            viewer->timerCallback();
    }

    // Refers to the viewer's own card, so its values follow the animation. The order of the cards
    // is not fixed: tests with several notes that need a particular one look for it by name.
    const NotesViewer::Card& card (size_t index) const { return viewer->getCards().at (index); }

    // A point in the upper left part of the card, 30 percent across and 20 percent down. A click
    // there lands on the card itself and not on its play button or progress bar.
    juce::Point<float> middleOfName (const NotesViewer::Card& c)
    {
        const auto r = canvas().screenBounds (c);
        return {r.getX() + r.getWidth() * 0.3f, r.getY() + r.getHeight() * 0.2f};
    }

    juce::Point<float> playZoneCentre (const NotesViewer::Card& c)
    {
        return canvas().playButtonZone (c).getCentre();
    }

    void TearDown() override
    {
        // The viewer was built on the model and has to go before the base class tears down.
        viewer.reset();
        NotesFixture::TearDown();
    }

    std::unique_ptr<NotesViewer> viewer;
};

TEST_F (NotesViewerCanvasTest, framingCentresASmallSectionAtTheLargestFramingZoom)
{
    openViewerOn ({makeTrack ("Tune", {}, {}, {makeNote ("riff", 1, 2, {"blues"})})});
    ASSERT_EQ (viewer->getSections().size(), 1u);
    ASSERT_EQ (viewer->getSections()[0].getBounds(), juce::Rectangle<float> (0, 0, 232, 128));

    const auto camera = viewer->getCamera();
    // At zoom 1.25 the section measures 290 by 160, so centring leaves (800 - 290) / 2 = 255 to
    // the left and (600 - 160) / 2 = 220 above.
    EXPECT_FLOAT_EQ (camera.zoom, 1.25f);
    EXPECT_FLOAT_EQ (camera.panX, 255.0f);
    EXPECT_FLOAT_EQ (camera.panY, 220.0f);
    for (bool dark : {false, true})
    {
        Theme::setDark (dark);
        render (canvas(), 800, 600);
        saveArtefact (render (canvas(), 800, 600), "notes-viewer-one-section");
    }
    Theme::setDark (false);

    // Moves the camera away from the framed position, so that the animated framing has some way to
    // travel.
    viewer->setCamera (2.0f, 0.0f, 0.0f);
    viewer->frameAll (true);
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, 2.0f) << "an animated frame moves the targets only";
    EXPECT_FLOAT_EQ (viewer->getCamera().targetZoom, 1.25f);
    EXPECT_TRUE (viewer->isAnimating());
    settle();
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, 1.25f);
    EXPECT_FLOAT_EQ (viewer->getCamera().panX, 255.0f);
}

TEST_F (NotesViewerCanvasTest, framingALargeLibraryStopsAtHalfSize)
{
    std::vector<Track> tracks;
    for (int t = 0; t < 60; ++t)
    {
        std::vector<Lick> notes;
        for (int n = 0; n < 20; ++n)
            notes.push_back (makeNote ("n", n, n + 1.0));
        tracks.push_back (makeTrack ("Track " + juce::String (t), {}, {}, notes));
    }
    openViewerOn (tracks);
    // With 1200 notes in the library, framing gives 0.5, the same lower limit that zoomAbout()
    // keeps to.
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, 0.5f);
}

TEST_F (NotesViewerCanvasTest, zoomKeepsThePointUnderTheMouseAndItsLimits)
{
    openViewerOn ({makeTrack ("Tune", {}, {}, {makeNote ("riff", 1, 2)})});
    // Under this camera the mouse at (300, 200) points at layout (200, 150). Doubling the zoom has
    // to move both pans to -100 to keep that point in place: 300 - 200 * 2 and 200 - 150 * 2.
    viewer->setCamera (1.0f, 100.0f, 50.0f);
    viewer->frameAll (true); // an animation under way, which the zoom cuts short

    const juce::Point<float> mouse (300.0f, 200.0f);
    canvas().zoomAbout (mouse, 2.0f);
    auto camera = viewer->getCamera();
    EXPECT_FLOAT_EQ (camera.zoom, 2.0f);
    EXPECT_FLOAT_EQ ((mouse.x - camera.panX) / camera.zoom, 200.0f)
        << "the layout point under the mouse stays";
    EXPECT_FLOAT_EQ ((mouse.y - camera.panY) / camera.zoom, 150.0f);
    // The targets must follow the zoom. Otherwise the next timer step would pull the view back
    // towards the framing begun above.
    EXPECT_EQ (camera.targetZoom, camera.zoom);
    EXPECT_EQ (camera.targetPanX, camera.panX);

    // From 2 the factor would give 20, which is held at 4. From there 0.01 would give 0.04, held
    // at 0.5.
    canvas().zoomAbout (mouse, 10.0f);
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, 4.0f);
    canvas().zoomAbout (mouse, 0.01f);
    EXPECT_FLOAT_EQ (viewer->getCamera().zoom, 0.5f);

    // A wheel notch of X11 zooms by 1.12 to the power 5; a trackpad pans.
    juce::MouseWheelDetails notch{0.0f, 50.0f / 256.0f, false, false, false};
    // The zoom starts from its lower limit and becomes about 0.88, far enough from both limits
    // that no clamping hides the factor.
    canvas().mouseWheelMove (mouseAt (canvas(), 300, 200, {}), notch);
    EXPECT_NEAR (viewer->getCamera().zoom, 0.5f * std::pow (1.12f, 5.0f), 1.0e-4f);
    const auto panBefore = viewer->getCamera().panX;
    // The fourth field marks the movement as smooth, which tells a trackpad from a wheel. A delta
    // of 0.01 pans by 5.12 pixels, so a delta of 1 stands for 512.
    juce::MouseWheelDetails swipe{0.01f, 0.0f, false, true, false};
    canvas().mouseWheelMove (mouseAt (canvas(), 300, 200, {}), swipe);
    EXPECT_NEAR (viewer->getCamera().panX, panBefore + 5.12f, 1.0e-3f);
    // The pinch factor multiplies the present zoom: about 0.88 * 1.5 = 1.32.
    canvas().mouseMagnify (mouseAt (canvas(), 300, 200, {}), 1.5f);
    EXPECT_NEAR (viewer->getCamera().zoom, 0.5f * std::pow (1.12f, 5.0f) * 1.5f, 1.0e-4f);
}

TEST_F (NotesViewerCanvasTest, animationMovesAndFadesCardsThenStops)
{
    openViewerOn ({makeTrack ("Tune", {}, {}, {makeNote ("riff", 1, 2, {"blues"})})});
    EXPECT_FALSE (viewer->isAnimating());
    EXPECT_EQ (card (0).alpha, 1.0f);

    model->store->updateTrack (model->store->document().tracks[0].id,
                               [] (Track& t) { t.licks.push_back (makeNote ("new", 3, 4, {"blues"})); });
    viewer->refresh();
    ASSERT_EQ (viewer->getCards().size(), 2u);
    // Taken after refresh(), which adds the card. The search further down has to leave the cards
    // where they are in the list for this reference to keep naming the same one.
    const auto& added = card (1).note.name == "new" ? card (1) : card (0);
    EXPECT_EQ (added.alpha, 0.0f);
    EXPECT_TRUE (viewer->isAnimating());
    viewer->timerCallback();
    EXPECT_FLOAT_EQ (added.alpha, 0.25f);
    settle();
    // These comparisons are exact on purpose: the animation has to land on its targets, not merely
    // come near them.
    EXPECT_EQ (added.alpha, 1.0f);
    EXPECT_EQ (added.x, added.targetX);
    EXPECT_FALSE (viewer->isAnimating());

    // The search fades what it does not match, without moving anything.
    viewer->getSearchField().setText ("riff", true);
    deliverMessages();
    settle();
    EXPECT_FLOAT_EQ (added.alpha, NotesViewer::dimmedAlpha);
    EXPECT_EQ (added.x, added.targetX);
    viewer->getSearchField().setText ({}, true);
    deliverMessages();
    settle();
    EXPECT_EQ (added.alpha, 1.0f);
}

TEST_F (NotesViewerCanvasTest, cardImagesAreMadeAtMostSixtyAPaintAndNotWhileZooming)
{
    std::vector<Lick> notes;
    for (int n = 0; n < 100; ++n)
        notes.push_back (makeNote ("n" + juce::String (n), n, n + 1.0, {"blues"}));
    openViewerOn ({makeTrack ("Tune", {}, {}, notes)});
    // Read before the zoom changes, so the time measured after the paint is an upper bound. If it
    // is still below the quiet time, the paint surely fell within it; on a slow machine the check
    // is left out.
    const auto zoomedAt = juce::Time::getMillisecondCounterHiRes();
    viewer->setCamera (0.5f, 10.0f, 10.0f);
    render (canvas(), 800, 600);
    if (juce::Time::getMillisecondCounterHiRes() - zoomedAt < NotesViewer::zoomQuietMs)
    {
        EXPECT_EQ (cardsWithImages (*viewer), 0) << "within 140 ms of a zoom change";
        EXPECT_TRUE (viewer->hasImagesPending());
    }

    int onCanvas = 0;
    for (const auto& c : viewer->getCards())
        onCanvas += canvas().screenBounds (c).intersects (juce::Rectangle<float> (800.0f, 600.0f)) ? 1 : 0;
    // More cards than one paint may serve must be in view, or the limit would never be reached.
    ASSERT_GT (onCanvas, NotesViewer::imagesPerPaint);

    // Longer than the quiet time of 140 ms after a zoom change.
    juce::Thread::sleep (160);
    for (int paint = 0; paint < 3; ++paint)
    {
        const auto before = cardsWithImages (*viewer);
        render (canvas(), 800, 600);
        // The first paint makes 60 images and the second the rest. With 100 notes at most 40 are
        // left by then, so the third paint must add none.
        EXPECT_EQ (cardsWithImages (*viewer) - before,
                   juce::jmin (NotesViewer::imagesPerPaint, onCanvas - before))
            << "paint " << paint;
    }
    EXPECT_EQ (cardsWithImages (*viewer), onCanvas) << "only cards that are painted get images";

    // Far outside the view, images go; above zoom 1.6 cards are drawn directly.
    viewer->setCamera (0.5f, 100000.0f, 0.0f);
    juce::Thread::sleep (160);
    render (canvas(), 800, 600);
    EXPECT_EQ (cardsWithImages (*viewer), 0);

    viewer->setCamera (2.0f, 0.0f, 0.0f);
    juce::Thread::sleep (160);
    render (canvas(), 800, 600);
    EXPECT_EQ (cardsWithImages (*viewer), 0);
}

TEST_F (NotesViewerCanvasTest, aCachedCardLooksLikeOneDrawnDirectly)
{
    openViewerOn ({makeTrack ("Tune", "Bird", {}, {makeNote ("riff", 1, 2, {"blues"}, 5)})});
    viewer->setCamera (1.0f, 20.0f, 20.0f);
    juce::Thread::sleep (160);
    // Calls paintCard() itself, on a software image filled with the window colour, and so bypasses
    // the stored images. The canvas then paints the same card by way of its image for comparison.
    const auto direct = [&]
    {
        juce::Image image (juce::Image::ARGB, 800, 600, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (Theme::window());
        canvas().paintCard (g, card (0), canvas().screenBounds (card (0)), 1.0f);
        return image;
    }();
    const auto cached = render (canvas(), 800, 600);
    ASSERT_EQ (cardsWithImages (*viewer), 1);

    // Leaves out 10 pixels on each side, because the edges and what lies behind them may differ
    // between the two ways of painting.
    const auto r = canvas().screenBounds (card (0)).toNearestInt().reduced (10);
    int differing = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            differing += near (direct.getPixelAt (x, y), cached.getPixelAt (x, y), 24) ? 0 : 1;
    // Scaled text and lines may differ slightly, so each pixel has a tolerance of 24 and fewer
    // than one in a hundred may exceed it.
    EXPECT_LT (differing, r.getWidth() * r.getHeight() / 100);
}

TEST_F (NotesViewerCanvasTest, aKeyZoomStretchesStaleImagesToTheirCardsAndRemakesThemOnceQuiet)
{
    openViewerOn ({makeTrack ("Tune", "Bird", {}, {makeNote ("riff", 1, 2, {"blues"}, 5)})});
    viewer->setCamera (1.0f, 20.0f, 20.0f);
    juce::Thread::sleep (160);
    render (canvas(), 800, 600);
    ASSERT_EQ (cardsWithImages (*viewer), 1);
    // The viewer has to be at rest here, so that the animation seen after the zoom can only come
    // from the zoom.
    settle();
    ASSERT_FALSE (viewer->isAnimating());

    // The + key, with the pointer still: nothing else repaints afterwards.
    canvas().zoomAbout ({400.0f, 300.0f}, 1.25f);
    const auto zoomed = render (canvas(), 800, 600);
    const auto r = canvas().screenBounds (card (0));
    ASSERT_FLOAT_EQ (card (0).imageZoom, 1.0f) << "no image is made while zooming";

    // The old image covers the card's new rectangle, not the smaller old one.
    const auto backdrop = Theme::window().overlaidWith (Theme::surface().withAlpha ((juce::uint8)140));
    // Drawn at its old size from the card's top left corner, the image would reach 1 / 1.25 = 80
    // percent of the new width. This point lies in the fifth that would stay bare.
    const auto nearRightEdge = juce::Point<int> ((int)r.getRight() - 12, (int)r.getCentreY() - 20);
    EXPECT_FALSE (near (zoomed.getPixelAt (nearRightEdge.x, nearRightEdge.y), backdrop, 3))
        << "the card ends early";

    EXPECT_TRUE (viewer->isAnimating()) << "pending images wait for the quiet time on the timer";
    juce::Thread::sleep (160);
    // Stands in for the timer after the quiet time has passed. The paint that follows is allowed
    // to make images again and does so at the new zoom.
    viewer->timerCallback();
    render (canvas(), 800, 600);
    EXPECT_FLOAT_EQ (card (0).imageZoom, 1.25f);
    settle();
    EXPECT_FALSE (viewer->isAnimating());
}

TEST_F (NotesViewerCanvasTest, clickPlaysDragPansAndThePlayButtonPauses)
{
    // Starts with an empty library, because the notes have to belong to a track with a media file
    // for playback to start.
    makeModelWith ({});
    const auto track = addPlayableTrack ("Tune", {makeNote ("riff", 1, 3), makeNote ("lick", 5, 7)});
    openViewer();
    auto& c = canvas();
    const auto& riff = card (0).note.name == "riff" ? card (0) : card (1);
    const auto at = middleOfName (riff);

    // A drag whose length rounds to 3 px is still a click.
    c.mouseDown (dragEvent (c, at, at));
    // The drag is about 3.03 pixels long, just over 3 before rounding.
    c.mouseDrag (dragEvent (c, at, at + juce::Point<float> (3.0f, 0.4f)));
    c.mouseUp (dragEvent (c, at, at + juce::Point<float> (3.0f, 0.4f)));
    EXPECT_EQ (model->currentTrackId, track.id);
    EXPECT_EQ (model->currentNoteId, riff.note.id);
    EXPECT_TRUE (model->playing);
    EXPECT_TRUE (model->isNotePlaying (track.id, riff.note.id));

    // A release without a press before it is enough, since the click takes effect when the button
    // goes up.
    c.mouseUp (mouseAt (c, playZoneCentre (riff).x, playZoneCentre (riff).y));
    EXPECT_FALSE (model->playing) << "the playing note's play button pauses";

    // Four pixels pan and play nothing.
    const auto pan = viewer->getCamera().panX;
    // Leaves no current note, so the check after the drag can tell whether the drag started one.
    model->clearLoop();
    c.mouseDown (dragEvent (c, at, at));
    c.mouseDrag (dragEvent (c, at, at + juce::Point<float> (4.0f, 0.0f)));
    c.mouseUp (dragEvent (c, at, at + juce::Point<float> (4.0f, 0.0f)));
    // The pan covers the full distance from the press, including the pixels that were needed to
    // tell a drag from a click.
    EXPECT_FLOAT_EQ (viewer->getCamera().panX, pan + 4.0f);
    EXPECT_FALSE (model->currentNoteId.has_value());

    // The middle button pans from the first pixel.
    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);
    c.mouseDown (dragEvent (c, at, at, middle));
    EXPECT_TRUE (c.isPanning());
    c.mouseDrag (dragEvent (c, at, at + juce::Point<float> (1.0f, 2.0f), middle));
    c.mouseUp (dragEvent (c, at, at + juce::Point<float> (1.0f, 2.0f), middle));
    // One more pixel on top of the four from the first drag.
    EXPECT_FLOAT_EQ (viewer->getCamera().panX, pan + 5.0f);
    EXPECT_FALSE (model->currentNoteId.has_value());
}

TEST_F (NotesViewerCanvasTest, pressOnTheProgressBarScrubsAlongTheSameCard)
{
    makeModelWith ({});
    // Two tags put the note into two sections, so the same note has a second card. It lasts from 2
    // to 6 seconds, which makes a quarter of the bar one second.
    const auto track = addPlayableTrack ("Tune", {makeNote ("riff", 2, 6, {"a", "b"})});
    openViewer();
    auto& c = canvas();
    const auto& first = card (0);
    const auto bar = c.progressBarZone (first);
    // In layout units the bar begins 50 from the card's left edge and is 68 narrower than the
    // card, so it ends 18 before the right edge. Both distances grow with the zoom.
    const auto barLeft = c.screenBounds (first).getX() + 50.0f * viewer->getCamera().zoom;
    const auto barWidth = c.screenBounds (first).getWidth() - 68.0f * viewer->getCamera().zoom;

    const juce::Point<float> quarter (barLeft + barWidth * 0.25f, bar.getCentreY());
    c.mouseDown (dragEvent (c, quarter, quarter));
    EXPECT_TRUE (c.isScrubbing());
    EXPECT_EQ (model->currentNoteId, first.note.id) << "a press starts the note";
    // A quarter of the way: 2 + 0.25 * 4 = 3 seconds.
    EXPECT_NEAR (model->position, 3.0, 0.01);

    // Dragging down onto the other section's card still scrubs the pressed one.
    const juce::Point<float> half (barLeft + barWidth * 0.5f, bar.getCentreY() + 300.0f);
    c.mouseDrag (dragEvent (c, quarter, half));
    // Half way: 2 + 0.5 * 4 = 4 seconds. Only the horizontal position counts; the 300 pixels
    // downwards change nothing.
    EXPECT_NEAR (model->position, 4.0, 0.01);
    // Scrubbing moves the position, while playback still starts from the note's own beginning.
    EXPECT_EQ (model->playStart, 2.0);
    c.mouseUp (dragEvent (c, quarter, half));
    EXPECT_FALSE (c.isScrubbing());
    EXPECT_EQ (model->currentTrackId, track.id);
}

TEST_F (NotesViewerCanvasTest, doubleClickOpensTheNoteInThePlayer)
{
    makeModelWith ({});
    addPlayableTrack ("Tune", {makeNote ("riff", 1, 3)});
    openViewer();
    auto& c = canvas();
    // A copy of the id, so the check at the end does not depend on the cards once the viewer has
    // closed.
    const auto noteId = card (0).note.id;

    c.mouseDoubleClick (
        mouseAt (c, c.progressBarZone (card (0)).getCentreX(), c.progressBarZone (card (0)).getCentreY()));
    EXPECT_TRUE (model->notesViewerOpen) << "not on the progress bar";

    const auto at = middleOfName (card (0));
    c.mouseDoubleClick (mouseAt (c, at.x, at.y, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (model->notesViewerOpen);
    EXPECT_TRUE (model->notesPanelVisible);
    EXPECT_EQ (model->currentNoteId, noteId);
}

TEST_F (NotesViewerCanvasTest, theHoverAndItsTooltipStayWithAStillPointerAsTheViewZooms)
{
    openViewerOn ({makeTrack ("Tune", {}, {},
                              {makeNote ("riff", 1, 2), makeNote ("lick", 3, 4), makeNote ("run", 5, 6)})});
    settle();
    auto& c = canvas();
    const auto at = middleOfName (card (0));
    c.mouseMove (mouseAt (c, at.x, at.y, {}));
    ASSERT_EQ (c.getHoverKey(), NotesViewer::cardKey (card (0)));

    // The + and - keys zoom about the middle of the canvas, the pointer stays put.
    for (const auto factor : {1.25f, 1.25f, 1.25f, 0.8f, 0.8f, 0.8f, 0.8f})
    {
        c.zoomAbout (c.getLocalBounds().getCentre().toFloat(), factor);
        // Asks afresh what lies at the pointer after each zoom and expects the remembered hover to
        // agree, including when there is no card.
        const auto* under = c.cardAt (at);
        EXPECT_EQ (c.getHoverKey(), under != nullptr ? NotesViewer::cardKey (*under) : juce::String()) << factor;
        EXPECT_EQ (c.getTooltip().isEmpty(), under == nullptr) << factor;
    }

    // Leaving has to forget the pointer's position as well as the hover, or the next zoom would
    // find a card there again.
    c.mouseExit (mouseAt (c, at.x, at.y, {}));
    c.zoomAbout (c.getLocalBounds().getCentre().toFloat(), 1.25f);
    EXPECT_EQ (c.getHoverKey(), "") << "a pointer gone from the canvas hovers nothing";
}

TEST_F (NotesViewerCanvasTest, dimmedCardsAndEmptyCanvasDoNotReact)
{
    openViewerOn ({makeTrack ("Tune", {}, {}, {makeNote ("riff", 1, 2.5, {"bebop", "blues"})})});
    auto& c = canvas();
    const auto at = middleOfName (card (0));

    c.mouseMove (mouseAt (c, at.x, at.y, {}));
    // Start and end with tenths of a second, then the tags, then what a click does: 2.5 becomes
    // 0:02.5.
    EXPECT_EQ (c.getTooltip(),
               juce::String::fromUTF8 (
                   "0:01.0 \xe2\x86\x92 0:02.5\nbebop, blues\nClick to play, double-click to open"));
    EXPECT_EQ (c.getHoverKey(), NotesViewer::cardKey (card (0)));
    c.mouseExit (mouseAt (c, at.x, at.y, {}));
    EXPECT_EQ (c.getHoverKey(), "");

    viewer->getSearchField().setText ("nothing like it", true);
    deliverMessages();
    // The card is still drawn, faintly, but is no longer found under the pointer. The test does
    // not wait for the fade to finish before it expects this.
    EXPECT_EQ (c.cardAt (at), nullptr);
    c.mouseMove (mouseAt (c, at.x, at.y, {}));
    EXPECT_EQ (c.getTooltip(), "");
    c.mouseUp (mouseAt (c, at.x, at.y));
    EXPECT_FALSE (model->currentNoteId.has_value());

    // This corner is empty canvas. A right click there must not bring up a prompt.
    EXPECT_EQ (c.cardAt ({2.0f, 2.0f}), nullptr);
    c.mouseDown (mouseAt (c, 2.0f, 2.0f, rightButton));
    c.mouseUp (mouseAt (c, 2.0f, 2.0f, rightButton));
    EXPECT_FALSE (model->hasPendingPrompt());
}

TEST_F (NotesViewerCanvasTest, cardMenuActsOnTheCardsTrack)
{
    makeModelWith ({makeTrack ("Other", {}, {}, {})});
    const auto track = addPlayableTrack ("Tune", {makeNote ("riff", 1, 3, {}, 2)});
    openViewer();
    // The menu is built but not shown, so its items can be read and their actions called one by
    // one.
    const auto menu = canvas().buildCardMenu (card (0));

    std::vector<juce::String> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem().isSeparator ? "-" : it.getItem().text);
    const auto dots = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // The first item has no text because it is the row of colour swatches, a component of its own.
    EXPECT_EQ (items, (std::vector<juce::String>{"", "-", "Play", "Open in Player", "-", "Edit Note" + dots,
                                                 "Edit Track Info" + dots, "Save as New Track" + dots, "-",
                                                 "Delete" + dots}));

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto* swatches = it.getItem().customComponent.get())
        {
            // The component gets its size by hand, as no menu has laid it out.
            swatches->setSize (218, 26);
            // The swatches are 22 wide from x 12, so x = 12 + 154 + 4 = 170 falls on number 7,
            // counted from 0. The note had colour 2 before, so the stored 7 must come from this
            // click.
            swatches->mouseUp (mouseAt (*swatches, 12.0f + 22.0f * 7.0f + 4.0f, 10.0f));
        }
    EXPECT_EQ (model->currentTrackId, track.id) << "the card's track became current";
    EXPECT_EQ (storedTrack (track.id).licks[0].colorLabel, 7);

    // Deleting only raises a prompt here. The prompt has to name the card's note.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Delete" + dots)
            it.getItem().action();
    ASSERT_TRUE (model->deleteNotePrompt.has_value());
    EXPECT_EQ (model->deleteNotePrompt->id, card (0).note.id);

    model->playNoteOfTrack (track.id, card (0).note.id);
    // Built anew, because an item's text is settled when the menu is made.
    const auto playingMenu = canvas().buildCardMenu (card (0));
    juce::PopupMenu::MenuItemIterator it (playingMenu);
    // Three steps: the swatches, the separator, then the item that read "Play" in the first menu.
    it.next();
    it.next();
    it.next();
    EXPECT_EQ (it.getItem().text, "Stop");
}

TEST_F (NotesViewerCanvasTest, withoutNotesTheCanvasShowsItsHint)
{
    openViewerOn ({makeTrack ("Tune", {}, {}, {})});
    EXPECT_TRUE (viewer->getCards().empty());
    const auto image = render (canvas(), 800, 600);
    // The hint is looked for in an area about the middle of the canvas, by the pixel nearest to
    // its ink colour.
    EXPECT_LT (closestDistance (image, {190, 270, 420, 60}, Theme::mutedInk()), 40);
    // The top 200 rows must show the bare window colour, so no section or card is painted there.
    EXPECT_EQ (pixelsUnlike (image, {0, 0, 800, 200}, Theme::window()), 0);
}
} // namespace tarnwick::test
