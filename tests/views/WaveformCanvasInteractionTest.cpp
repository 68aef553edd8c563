/*
 * Drives the canvas's mouse handlers with hand-made JUCE events and then reads the model and
 * canvas to see what each gesture did to the loop, markers, view and playhead. The fixture's
 * helpers share two fields: a press stores where and with which buttons it happened, and later
 * drags and releases repeat both, so a press has to come first. Pointer positions are in pixels
 * and results in seconds; with the whole 10 s in view, 100 px is 1 s, and the tests that zoom have
 * their own scale.
 */
#include "engine/AudioOutput.h"
#include "support/TestAudioDevice.h"
#include "ui/Cursors.h"
#include "views/WaveformFixture.h"

namespace tarnwick::test
{
/** A loaded track of 10 s on a canvas 1000 px wide: 100 px per second. The
    output is the test sound card, installed before the first model of the
    process looks for devices, so that the gestures that play can play. */
class WaveformCanvasGestures : public WaveformFixture
{
protected:
    // The order matters: the test device type goes in before the base set-up, the track is
    // selected there, and only the last line gives the canvas the width on which the 100 px per
    // second of the tests rest.
    void SetUp() override
    {
        TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
        WaveformFixture::SetUp();
        track = selectLoadedTrack (10.0);
        canvas->setSize (1000, 200);
    }

    // Builds an event whose press position is the stored `down`, so distances from the start of a
    // drag come out right. The last argument says the mouse has not been dragged, even for a drag,
    // so a handler asking JUCE for that flag would get no.
    juce::MouseEvent event (float x, float y, juce::ModifierKeys mods, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 canvas.get(), canvas.get(), now, down, now, clicks, false);
    }

    void press (float x, float y = 100.0f, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Both fields must be set before the event is built, because `event` reads `down` for the
        // press position.
        down = {x, y};
        held = mods;
        canvas->mouseDown (event (x, y, mods));
    }

    void dragTo (float x, float y = 100.0f) { canvas->mouseDrag (event (x, y, held)); }

    /** As the framework does, the release carries the buttons that were down. */
    void release (float x, float y = 100.0f) { canvas->mouseUp (event (x, y, held)); }

    // A press and a release with no drag between them, so the pointer has not moved at all from
    // the canvas's point of view.
    void clickAt (float x, float y = 100.0f, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (x, y, mods);
        release (x, y);
    }

    // Moves the pointer with no button down; the event still carries the `down` of the last press,
    // or the origin if there was none.
    void hover (float x, float y) { canvas->mouseMove (event (x, y, {})); }

    /** Selects a loop by dragging across it, as a user would. */
    void dragLoop (float fromX, float toX)
    {
        // The first drag goes 10 px towards the target, which is past the 4 px that still count as
        // a click; the second sets the far end. Works in both directions.
        press (fromX);
        dragTo (fromX + (toX > fromX ? 10.0f : -10.0f));
        dragTo (toX);
        release (toX);
    }

    Track track;
    juce::Point<float> down;
    // Outlives the release, so a `dragTo` after it still reports the old buttons.
    juce::ModifierKeys held;
};

TEST_F (WaveformCanvasGestures, aPressMovingAtMostFourPixelsIsAClickAndFurtherASelection)
{
    struct Case
    {
        float dx;
        bool selects;
    };
    // The 4.4 px case is a click although it is more than 4: the limit holds for the distance in
    // whole pixels, as JUCE rounds it, and a bare comparison of the fraction with 4 would fail
    // here.
    const Case cases[] = {{4.0f, false}, {-4.0f, false}, {4.4f, false}, {5.0f, true}, {-5.0f, true}};

    for (const auto& c : cases)
    {
        // Without this the loop of 3.00 to 3.05 s from the fourth case would still be there in the
        // fifth, and its press at 300 px would land on edge A instead of starting a selection.
        model->clearLoop();
        press (300.0f);
        dragTo (300.0f + c.dx);
        release (300.0f + c.dx);

        if (c.selects)
        {
            ASSERT_TRUE (model->loopA && model->loopB) << c.dx;
            // The ends are sorted whichever way the drag went: with dx = -5 the pointer stops at
            // 2.95 s, so A is 2.95 and B is the pressed 3.0.
            EXPECT_NEAR (*model->loopA, std::min (3.0, 3.0 + c.dx / 100.0), 1e-6) << c.dx;
            EXPECT_NEAR (*model->loopB, std::max (3.0, 3.0 + c.dx / 100.0), 1e-6) << c.dx;
            EXPECT_TRUE (model->loopEnabled) << "a selection of 0.05 s is a loop";
            EXPECT_NEAR (model->position, *model->loopA, 0.001) << "the playhead goes to A";
        }
        else
        {
            EXPECT_FALSE (model->loopA.has_value()) << c.dx;
            // Seeks to where the button came up, not where it went down: a dx of 4.4 gives 3.044
            // s, and the tolerance is tight enough to tell that from 3.0.
            EXPECT_NEAR (model->position, 3.0 + c.dx / 100.0, 0.001) << "seeks to the release";
        }
        EXPECT_EQ (canvas->getDragMode(), WaveformCanvas::DragMode::None);
    }
}

TEST_F (WaveformCanvasGestures, aClickOutsideAnEnabledLoopClearsItAndInsideKeepsIt)
{
    // Loops 2 to 4 s, so 300 px is inside and 700 px outside. Both clicks seek; only the outer one
    // also drops the loop.
    dragLoop (200.0f, 400.0f);
    ASSERT_TRUE (model->loopEnabled);

    clickAt (300.0f);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_NEAR (model->position, 3.0, 0.001);

    clickAt (700.0f);
    EXPECT_FALSE (model->loopA.has_value());
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_NEAR (model->position, 7.0, 0.001);
}

TEST_F (WaveformCanvasGestures, edgeDragsKeepTheShortestLoopAndStayOnTheTrack)
{
    struct Case
    {
        const char* what;
        double a, b;
        std::pair<double, double> zoom; // start and length; 0 length: the whole track
        float pressX, dragX;
        double expectedA, expectedB;
    };
    // Two limits meet in the last two cases, and the track's ends win over the shortest length.
    // For A, 0.03 - 0.05 would be -0.02, so it stays at 0 and the loop stays shorter than 0.05 s.
    // For B, 9.97 + 0.05 would be 10.02, so it stops at 10. In the fifth case the press at 3 px is
    // exactly on B, yet A is the edge that must be caught.
    const Case cases[] = {
        {"A follows the pointer", 2.0, 4.0, {0.0, 0.0}, 200.0f, 150.0f, 1.5, 4.0},
        {"B follows the pointer", 2.0, 4.0, {0.0, 0.0}, 400.0f, 600.0f, 2.0, 6.0},
        {"A stops 0.05 s before B", 2.0, 4.0, {0.0, 0.0}, 200.0f, 900.0f, 3.95, 4.0},
        {"B stops 0.05 s after A", 2.0, 4.0, {0.0, 0.0}, 400.0f, 50.0f, 2.0, 2.05},
        {"A never goes below 0", 0.0, 0.03, {0.0, 0.0}, 3.0f, -50.0f, 0.0, 0.03},
        // 1000 px per second from 9 s: A and B lie 20 px apart.
        {"B never goes beyond the end", 9.97, 9.99, {9.0, 1.0}, 990.0f, 900.0f, 9.97, 10.0},
    };

    for (const auto& c : cases)
    {
        // Loop and zoom are both set anew for each case; a zoom length of 0 brings back the whole
        // track after a zoomed one.
        setLoop (c.a, c.b);
        zoomTo (c.zoom.first, c.zoom.second);
        press (c.pressX);
        dragTo (c.dragX);

        // Read while the button is still down: the range shown during the drag has to be the very
        // one that the release then stores in the model.
        const auto range = canvas->displayedRange();
        ASSERT_TRUE (range.a && range.b) << c.what;
        EXPECT_NEAR (*range.a, c.expectedA, 1e-6) << c.what;
        EXPECT_NEAR (*range.b, c.expectedB, 1e-6) << c.what;

        release (c.dragX);
        ASSERT_TRUE (model->loopA && model->loopB) << c.what;
        EXPECT_NEAR (*model->loopA, c.expectedA, 1e-6) << c.what;
        EXPECT_NEAR (*model->loopB, c.expectedB, 1e-6) << c.what;
        EXPECT_FALSE (model->selectionDragActive) << c.what;
    }
}

TEST_F (WaveformCanvasGestures, movingTheLoopKeepsItsLengthAndStopsAtTheEnds)
{
    // The press at 250 px takes hold of the loop of 2 to 3 s in its middle, so A stays 0.5 s
    // before the pointer unless an end of the track stops it.
    dragLoop (200.0f, 300.0f);

    press (250.0f);
    dragTo (253.0f);
    EXPECT_FALSE (model->selectionDragActive) << "within 4 px nothing moves yet";

    // The pointer at -1 s would put A at -1.5 s. The whole loop is held at 0 instead of being cut,
    // so B is at 1.
    dragTo (-100.0f);
    EXPECT_NEAR (*model->selectionDragStart, 0.0, 1e-9);
    EXPECT_NEAR (*model->selectionDragEnd, 1.0, 1e-9);

    dragTo (1500.0f);
    EXPECT_NEAR (*model->selectionDragStart, 9.0, 1e-9);
    EXPECT_NEAR (*model->selectionDragEnd, 10.0, 1e-9);

    // The overshoots before must leave no trace: 6.5 s less the 0.5 s grip is 6.0. Adding up the
    // moves from the clamped place at 9 s would give 0.5 instead.
    dragTo (650.0f);
    release (650.0f);
    EXPECT_NEAR (*model->loopA, 6.0, 1e-6);
    EXPECT_NEAR (*model->loopB, 7.0, 1e-6);
    EXPECT_NEAR (model->position, 6.0, 0.001) << "a moved A takes the playhead along";
}

TEST_F (WaveformCanvasGestures, altDragInsideTheLoopSelectsAfresh)
{
    // The loop of 2 to 5 s surrounds the press at 300 px, where a drag without Alt would move it.
    dragLoop (200.0f, 500.0f);

    press (300.0f, 100.0f,
           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (canvas->getDragMode(), WaveformCanvas::DragMode::PendingClick);
    dragTo (320.0f);
    dragTo (350.0f);
    release (350.0f);

    // A is the pressed point at 3.0 s, not the 320 px where the drag had already passed the click
    // distance.
    EXPECT_NEAR (*model->loopA, 3.0, 1e-6);
    EXPECT_NEAR (*model->loopB, 3.5, 1e-6);
}

TEST_F (WaveformCanvasGestures, aDraggedMarkerIsStoredAtTheRelease)
{
    model->seek (5.0);
    model->addMarkerAtPlayhead();
    // Moves the playhead away from the marker, so that a seek to the old or the new marker time
    // would show in the last check.
    model->seek (1.0);

    press (503.0f, 6.0f);
    EXPECT_EQ (canvas->getDragMode(), WaveformCanvas::DragMode::DraggingMarker);
    // The marker takes the pointer's time, without keeping the 3 px between the press and its
    // line: 620 px gives 6.2 s, not 6.17. The drag also goes on when the pointer leaves the strip
    // at the top.
    dragTo (620.0f, 40.0f);
    ASSERT_TRUE (model->markerDrag.has_value());
    EXPECT_NEAR (model->markerDrag->time, 6.2, 1e-6);
    EXPECT_NEAR (model->markers().front().time, 5.0, 1e-6) << "stored only at the release";

    release (620.0f, 40.0f);
    EXPECT_FALSE (model->markerDrag.has_value());
    EXPECT_NEAR (model->markers().front().time, 6.2, 1e-6);
    EXPECT_NEAR (model->position, 1.0, 0.001) << "moving a marker does not seek";
}

TEST_F (WaveformCanvasGestures, markerClicksSeekOrDelete)
{
    struct Case
    {
        const char* what;
        bool hovered;
        float x, y;
        juce::ModifierKeys mods;
        bool deleted;
        double seekedTo; // when not deleted
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shiftLeft =
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The plain click is 2 px left of the marker's line and still has to land on 5.0 s, not on
    // 4.98. Away from the marker, as in the last case, 515 px is simply 5.15 s.
    const Case cases[] = {
        {"a plain click seeks to the marker", false, 498.0f, 6.0f, left, false, 5.0},
        {"a shift-click deletes", false, 498.0f, 6.0f, shiftLeft, true, 0.0},
        {"the drawn delete button deletes", true, 515.0f, 7.0f, left, true, 0.0},
        // The button is drawn only for the hovered marker: a marker that slid under a
        // still pointer shows none, and the click is an ordinary click there.
        {"an undrawn delete button does nothing", false, 515.0f, 7.0f, left, false, 5.15},
    };

    for (const auto& c : cases)
    {
        // A fresh marker for each case, since some of them delete it; the exit event then ends the
        // hover that an earlier case may have left.
        setMarkers ({marker (5.0, 1)});
        model->seek (1.0);
        canvas->mouseExit (event (0.0f, 0.0f, {}));
        if (c.hovered)
        {
            // The pointer first goes over the marker itself, because the button counts only while
            // its marker is hovered; the assertion then checks that the hover survives the way to
            // the button.
            hover (500.0f, 6.0f);
            hover (c.x, c.y);
            ASSERT_TRUE (canvas->getHoveredMarker().has_value()) << c.what;
        }

        clickAt (c.x, c.y, c.mods);
        EXPECT_EQ (model->markers().empty(), c.deleted) << c.what;
        if (!c.deleted)
        {
            EXPECT_NEAR (model->position, c.seekedTo, 0.001) << c.what;
        }
        // Only binding when the marker was deleted: the canvas must not go on hovering a marker
        // that is gone.
        EXPECT_FALSE (canvas->getHoveredMarker().has_value() && c.deleted) << c.what;
    }
}

TEST_F (WaveformCanvasGestures, theHoveredMarkersDeleteButtonIsACrossOfTwoStrokes)
{
    setMarkers ({marker (5.0, 1)});
    hover (500.0f, 6.0f);
    ASSERT_TRUE (canvas->getHoveredMarker().has_value());
    const auto image = test::render (*canvas, canvas->getWidth(), canvas->getHeight());
    test::saveArtefact (image.getClippedImage ({490, 0, 40, 16}), "marker-delete-button");

    // The button's centre is (515, 7): ink along both diagonals, the surface
    // between the arms, where a font's bold "×" fills in.
    const auto inked = [&] (float dx, float dy)
    {
        // A pixel's centre lies half a pixel after its index, hence 514.5 and 6.5 for the centre
        // (515, 7). A d of 1.5 on both axes reads pixel (516, 8).
        const auto pixel = image.getPixelAt (juce::roundToInt (514.5f + dx), juce::roundToInt (6.5f + dy));
        // The wide tolerance lets the softened edges of the strokes count as ink.
        return test::near (pixel, Theme::ink(), 90);
    };
    for (const auto d : {-1.5f, 1.5f})
    {
        EXPECT_TRUE (inked (d, d)) << d;
        EXPECT_TRUE (inked (d, -d)) << d;
    }
    for (const auto d : {-2.5f, 2.5f})
    {
        EXPECT_FALSE (inked (d, 0.0f)) << d;
        EXPECT_FALSE (inked (0.0f, d)) << d;
    }
}

TEST_F (WaveformCanvasGestures, hoverMarksMarkersAndNoteBadgesAndSetsTheCursor)
{
    setMarkers ({marker (5.0, 1)});
    setNotes ({note (7.0, 8.0, "lick")});
    setLoop (2.0, 4.0);

    struct Case
    {
        float x, y;
        bool marker, note;
        juce::MouseCursor cursor;
    };
    // The loop covers 200 to 400 px. Near the top a point 10 px beyond B still resizes, while
    // halfway down a point 10 px inside B already shows the hand for moving.
    const Case cases[] = {
        {505.0f, 10.0f, true, false, juce::MouseCursor::PointingHandCursor},
        {700.0f, 190.0f, false, true, juce::MouseCursor::PointingHandCursor},
        {215.0f, 10.0f, false, false, juce::MouseCursor::PointingHandCursor}, // loop badge
        {410.0f, 10.0f, false, false, juce::MouseCursor::LeftRightResizeCursor},
        {390.0f, 100.0f, false, false, draggingHandCursor()}, // 10 px inside B
        {405.0f, 100.0f, false, false, juce::MouseCursor::LeftRightResizeCursor},
        {600.0f, 100.0f, false, false, juce::MouseCursor::NormalCursor},
    };
    // No exit event between the cases, so each one also checks that the highlight of the one
    // before goes away.
    for (const auto& c : cases)
    {
        hover (c.x, c.y);
        EXPECT_EQ (canvas->getHoveredMarker().has_value(), c.marker) << c.x << "," << c.y;
        EXPECT_EQ (canvas->getHoveredNote().has_value(), c.note) << c.x << "," << c.y;
        EXPECT_TRUE (canvas->getMouseCursor() == c.cursor) << c.x << "," << c.y;
    }
}

TEST_F (WaveformCanvasGestures, aNoteBadgePlaysTheNoteAndOpensTheNotesPanel)
{
    setNotes ({note (7.0, 8.0, "lick")});
    clickAt (702.0f, 192.0f);

    // One click does three things: it makes the note current, loops its 7 to 8 s and opens the
    // panel.
    EXPECT_EQ (model->currentNoteId, canvas->currentNotes().front().id);
    EXPECT_NEAR (*model->loopA, 7.0, 1e-9);
    EXPECT_NEAR (*model->loopB, 8.0, 1e-9);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_TRUE (model->notesPanelVisible);
}

TEST_F (WaveformCanvasGestures, aNoteBadgeOnALoopEdgeIsStillAClickNotAnEdgeDrag)
{
    // A note made from the loop, or looped from its row, has its badge on edge A.
    setNotes ({note (7.0, 8.0, "lick")});
    setLoop (7.0, 8.0);
    // Closed first, so that finding it open later proves the click was taken as one on the badge.
    model->setNotesPanelVisible (false);

    // Both targets are in reach here: edge A is 3 px away and the badge is under the pointer. The
    // badge has to win.
    press (703.0f, 192.0f);
    EXPECT_EQ (canvas->getDragMode(), WaveformCanvas::DragMode::PendingClick);
    release (703.0f, 192.0f);

    EXPECT_EQ (model->currentNoteId, canvas->currentNotes().front().id);
    EXPECT_TRUE (model->notesPanelVisible);
    EXPECT_NEAR (*model->loopA, 7.0, 1e-9);

    // Above the badge the edge is still caught.
    press (701.0f, 100.0f);
    EXPECT_EQ (canvas->getDragMode(), WaveformCanvas::DragMode::DraggingStart);
    release (701.0f, 100.0f);
}

TEST_F (WaveformCanvasGestures, doubleClickZoomsToTheLoopButNotOnAMarkerOrBadge)
{
    setMarkers ({marker (8.0, 1)});
    setLoop (2.0, 4.0);

    // Calls only the double-click handler, without the clicks that come before it in real use. A
    // full click at 600 px, outside the loop, would clear it first.
    canvas->mouseDoubleClick (event (800.0f, 5.0f, juce::ModifierKeys::leftButtonModifier, 2));
    canvas->mouseDoubleClick (event (215.0f, 10.0f, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (model->isZoomed());

    canvas->mouseDoubleClick (event (600.0f, 100.0f, juce::ModifierKeys::leftButtonModifier, 2));
    // The loop of 2 s is shown with 0.5 s on either side, from 1.5 to 4.5 s; the next double-click
    // goes back to the whole track.
    EXPECT_NEAR (model->viewStart(), 1.5, 1e-9);
    EXPECT_NEAR (model->viewLength(), 3.0, 1e-9);

    canvas->mouseDoubleClick (event (600.0f, 100.0f, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_FALSE (model->isZoomed());
}

TEST_F (WaveformCanvasGestures, theWheelZoomsAboutThePointerAndScrollsSideways)
{
    // The new length is the old one divided by the zoom factor, and the start is 3 s less a
    // quarter of it. One notch: 4 / 1.5 = 2.667 s, starting at 2.333. Sideways, 0.2 × 256 = 51.2
    // px of 1000 is 0.205 s of the 4 s view, so the start goes back to 1.795, and the deltaY given
    // with it does not zoom.
    struct Case
    {
        const char* what;
        bool smooth;
        float deltaX, deltaY;
        double length, start;
    };
    // Zoomed to 2 … 6 s; the pointer at 250 px is a quarter in: 3 s stays put.
    const Case cases[] = {
        {"a notch of 0.1 zooms by 1.28, held to 0.5", false, 0.0f, 0.1f, 4.0 / 1.5, 3.0 - 4.0 / 1.5 / 4.0},
        {"a smooth step of 0.1 zooms by 0.31", true, 0.0f, 0.1f, 4.0 / (1.0 + 0.006 * 0.1 * 512.0),
         3.0 - 4.0 / (1.0 + 0.006 * 0.1 * 512.0) / 4.0},
        {"a notch back zooms out", false, 0.0f, -0.1f, 4.0 / 0.5, 3.0 - 8.0 / 4.0},
        {"sideways scrolls", false, 0.2f, 0.1f, 4.0, 2.0 - 4.0 * 0.2 * 256.0 / 1000.0},
    };

    for (const auto& c : cases)
    {
        zoomTo (2.0, 4.0);
        juce::MouseWheelDetails wheel{};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        wheel.isSmooth = c.smooth;
        canvas->mouseWheelMove (event (250.0f, 100.0f, {}), wheel);
        EXPECT_NEAR (model->viewLength(), c.length, 1e-6) << c.what;
        EXPECT_NEAR (model->viewStart(), c.start, 1e-6) << c.what;
    }

    zoomTo (2.0, 4.0);
    // At 500 px the pointer is in the middle, on 4 s. Twice the scale leaves 2 s around it, from 3
    // to 5.
    canvas->mouseMagnify (event (500.0f, 100.0f, {}), 2.0f);
    EXPECT_NEAR (model->viewLength(), 2.0, 1e-6);
    EXPECT_NEAR (model->viewStart(), 3.0, 1e-6);
}

TEST_F (WaveformCanvasGestures, theMiddleButtonPansAZoomedView)
{
    zoomTo (2.0, 2.0);
    press (500.0f, 100.0f, juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier));
    // With 2 s on 1000 px, 100 px is 0.2 s. The picture follows the hand, so dragging right brings
    // the view's start back from 2.0 to 1.8.
    dragTo (600.0f);
    EXPECT_NEAR (model->viewStart(), 1.8, 1e-9);
    dragTo (550.0f);
    EXPECT_NEAR (model->viewStart(), 1.9, 1e-9);
    release (550.0f);
    EXPECT_NEAR (model->position, 0.0, 1e-9) << "a pan is no click";

    // This drag still carries the middle button, so only the canvas's own record of the ended
    // gesture can make it ignore the move.
    dragTo (700.0f);
    EXPECT_NEAR (model->viewStart(), 1.9, 1e-9) << "the pan ended with the release";
}

TEST_F (WaveformCanvasGestures, theLoopBadgePlaysFromAAndStopsAndRewinds)
{
    dragLoop (200.0f, 500.0f);
    // Past the loop's end, so that a position of 2.0 after the click can only come from a jump to
    // A.
    model->seek (8.0);

    clickAt (218.0f, 10.0f);
    EXPECT_TRUE (model->playing);
    EXPECT_NEAR (model->position, 2.0, 0.01);

    model->seek (3.0);
    clickAt (218.0f, 10.0f);
    EXPECT_FALSE (model->playing);
    EXPECT_NEAR (model->position, 2.0, 0.01);
}

TEST_F (WaveformCanvasGestures, aClickWhilePlayingMovesThePlayStart)
{
    model->togglePlayPause();
    ASSERT_TRUE (model->playing);

    clickAt (600.0f);
    ASSERT_TRUE (model->playStart.has_value());
    EXPECT_NEAR (*model->playStart, 6.0, 0.001);

    // The seek moves the playhead but leaves the play start alone, which is why the stop goes back
    // to 6 s and not to 9.
    model->seek (9.0);
    model->togglePlayPause();
    EXPECT_NEAR (model->position, 6.0, 0.01) << "a stop returns to the clicked place";
}
} // namespace tarnwick::test
