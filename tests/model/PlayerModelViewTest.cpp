/*
 * Checks the arithmetic of the visible time window and of the A/B loop on a model whose current
 * track lasts 100 s. Most tests write position, zoomStart, zoomLength, loopA or loopB straight
 * into the model, call one operation and compare the result with numbers worked out by hand. The
 * window tests cover zooming, panning, following the playhead and the reset on selection. The loop
 * tests cover nudging, dragging and setting an end at the playhead, with 0.05 s as the shortest
 * loop that counts.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
/** A current track of 100 s whose media file is missing: the model then works on
    its stored duration, which is all the view window needs. */
class PlayerModelView : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        track = addTrack (*store, "Hundred", 0.0, 100.0);
        makeModel (std::move (store));
        model->selectTrack (track.id, false);
        // The numbers in the tests are worked out from 100 s, so a wrong duration stops the test
        // here rather than failing later in a puzzling way.
        ASSERT_DOUBLE_EQ (model->duration(), 100.0);
    }

    Track track;
};

TEST_F (PlayerModelView, sliderZoomFollowsAPowerLawCentredOnThePlayheadAndInvertsExactly)
{
    model->position = 50.0;
    // The length runs from the whole 100 s down to 0.002 s as a power of the slider: 100 * (0.002
    // / 100)^0.5 = 0.44721. Centred on 50, the window starts at 50 - 0.22361 = 49.7764.
    model->setZoomFromSlider (0.5);

    EXPECT_TRUE (model->isZoomed());
    EXPECT_NEAR (model->viewLength(), 0.44721, 1e-5);
    EXPECT_NEAR (model->viewStart(), 49.7764, 1e-4);
    EXPECT_NEAR (model->zoomSliderValue(), 0.5, 1e-12);

    // The same law would give about 95.8 s here, but so slight a zoom counts as none, and the
    // slider reads exactly 0 again.
    model->setZoomFromSlider (0.004);
    EXPECT_FALSE (model->isZoomed());
    EXPECT_DOUBLE_EQ (model->zoomSliderValue(), 0.0);
}

TEST_F (PlayerModelView, zoomStepsStopAtTheMinimumSpanAndAtTheWholeContent)
{
    // Far more steps than are needed, so the length comes to rest on its lower limit of 0.002 s.
    for (int i = 0; i < 60; ++i)
        model->zoomViewBySteps (1);

    EXPECT_DOUBLE_EQ (model->viewLength(), 0.002);

    model->zoomStart = 0.0;
    model->zoomLength = 90.0;
    // One step out from 90 s ends at the full 100 s and clears the zoom, instead of leaving a
    // window longer than the track.
    model->zoomViewBySteps (-1);
    EXPECT_FALSE (model->isZoomed());
    EXPECT_DOUBLE_EQ (model->viewLength(), 100.0);
}

TEST_F (PlayerModelView, amountsThatWouldInvertTheWindowAndZeroWidthsAreIgnored)
{
    model->zoomStart = 20.0;
    model->zoomLength = 10.0;
    // Clears what was counted during set-up, so the 0 expected below shows that the ignored calls
    // told the views nothing.
    observer.states = 0;

    model->zoomView (-1.0, 0.5);
    model->zoomView (-3.0, 0.5);
    model->zoomView (std::nan (""), 0.5);
    model->panView (100.0, 0.0);

    EXPECT_DOUBLE_EQ (model->zoomLength, 10.0);
    EXPECT_DOUBLE_EQ (model->viewStart(), 20.0);
    EXPECT_EQ (observer.states, 0);

    model->panView (50.0, 100.0); // half a window to the right shows earlier audio
    // 50 out of a width of 100 is half of the 10 s window, so the start moves 5 s earlier, from 20
    // to 15. With a width of 0, as above, that ratio has no usable value.
    EXPECT_DOUBLE_EQ (model->viewStart(), 15.0);
}

TEST_F (PlayerModelView, zoomToLoopAddsMarginsCutAtTheContentAndTogglesBack)
{
    model->loopA = 0.0;
    model->loopB = 4.0;
    model->toggleZoomToLoop();

    // A margin before A would begin below 0 and is cut there. The one after B stays, which makes
    // the window 0 to 5 for a loop of 0 to 4.
    EXPECT_DOUBLE_EQ (model->viewStart(), 0.0);
    EXPECT_DOUBLE_EQ (model->viewLength(), 5.0);

    model->toggleZoomToLoop();
    EXPECT_FALSE (model->isZoomed());

    model->loopB = 0.04; // too short to zoom to
    model->toggleZoomToLoop();
    EXPECT_FALSE (model->isZoomed());
}

TEST_F (PlayerModelView, thePlayheadLeavingTheWindowMakesItJumpTo15PercentIn)
{
    model->zoomStart = 10.0;
    model->zoomLength = 10.0;

    model->position = 20.0; // on the edge: still inside
    model->followPlayhead();
    EXPECT_DOUBLE_EQ (model->viewStart(), 10.0);

    // Half a second past the end of the 10 to 20 window. The new start puts the playhead 15
    // percent of 10 s in: 20.5 - 1.5 = 19.
    model->position = 20.5;
    model->followPlayhead();
    EXPECT_DOUBLE_EQ (model->viewStart(), 19.0);
}

TEST_F (PlayerModelView, selectingATrackShowsItWhole)
{
    model->zoomStart = 10.0;
    model->zoomLength = 10.0;
    // The track is already the current one, and choosing it again must still drop the zoom.
    model->selectTrack (track.id, false);
    EXPECT_FALSE (model->isZoomed());
}

//==============================================================================
TEST_F (PlayerModelView, nudgingKeepsTheLoopInsideTheTrackAndAtLeastTheMinimumLong)
{
    struct Case
    {
        double a, b, playhead, delta, expectedA, expectedB;
    };

    // The end nearer to the playhead moves by delta and is then held to the track and to 0.05 s
    // from the other end. In the third row A would go to 10.1, right onto B, so it stops at 10.1 -
    // 0.05 = 10.05. In the sixth, B cannot lie 0.05 after 99.98 without passing 100, so B stays at
    // 100 and A gives way to 99.95.
    const Case cases[] = {
        {0.05, 5.0, 0.0, -0.1, 0.0, 5.0},          // A below 0 stops at 0
        {10.0, 99.95, 99.0, 0.1, 10.0, 100.0},     // B past the end stops at the end
        {10.0, 10.1, 9.0, 0.1, 10.05, 10.1},       // A towards B stops 0.05 before it
        {10.0, 12.0, 11.0, 0.1, 10.1, 12.0},       // a tie moves A
        {10.0, 10.1, 11.0, -0.1, 10.0, 10.05},     // B towards A stops 0.05 after it
        {99.98, 100.0, 100.0, -0.1, 99.95, 100.0}, // a loop too short at the end grows inside the track
        {0.0, 0.02, 0.0, 0.1, 0.0, 0.05},          // a loop too short at the start grows inside the track
    };

    for (const auto& c : cases)
    {
        model->loopA = c.a;
        model->loopB = c.b;
        model->position = c.playhead;
        model->nudgeNearestLoopEdge (c.delta);

        // Both ends are dereferenced below, which is undefined for an empty optional, so this has
        // to stop the test and not merely record a failure.
        ASSERT_TRUE (model->loopA && model->loopB);
        EXPECT_NEAR (*model->loopA, c.expectedA, 1e-9) << c.a << " " << c.b;
        EXPECT_NEAR (*model->loopB, c.expectedB, 1e-9) << c.a << " " << c.b;
        EXPECT_GE (*model->loopA, 0.0);
        EXPECT_LE (*model->loopB, 100.0);
        EXPECT_TRUE (model->isLoopValid());
    }
}

TEST_F (PlayerModelView, aLoopOfTheMinimumComputedInFloatingPointIsValid)
{
    // In doubles 1.15 - 1.1 comes out just under 0.05, so a plain comparison would refuse a loop
    // that a nudge had just cut to the minimum. The check allows for that rounding, yet still
    // refuses 0.049 s.
    EXPECT_LT (1.15 - 1.1, 0.05);
    EXPECT_TRUE (PlayerModel::isLoopLongEnough (1.1, 1.15));
    EXPECT_FALSE (PlayerModel::isLoopLongEnough (1.1, 1.149));
    EXPECT_FALSE (PlayerModel::isLoopLongEnough (std::nullopt, 1.15));
}

TEST_F (PlayerModelView, dragsBecomeTheLoopAndOnlyLongOnesSwitchItOn)
{
    model->currentNoteId = juce::Uuid();
    // Dragged backwards, from 5.03 to 5.0: the ends are put in order, so the start is 5.0.
    model->updateSelectionDrag (5.03, 5.0);
    EXPECT_TRUE (model->selectionDragActive);
    EXPECT_DOUBLE_EQ (*model->selectionDragStart, 5.0);

    model->finishSelectionDrag (true);
    EXPECT_FALSE (model->selectionDragActive);
    EXPECT_DOUBLE_EQ (*model->loopB, 5.03);
    // 0.03 s is below the minimum: the ends are kept, but looping stays off. The drag also lets go
    // of the current note.
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_FALSE (model->currentNoteId.has_value());

    model->updateSelectionDrag (5.0, 8.0);
    model->finishSelectionDrag (true);
    EXPECT_TRUE (model->loopEnabled);

    // Read back from the library, which shows that finishing a drag also stores the loop with its
    // track.
    const auto stored = storedTrack (track.id);
    EXPECT_EQ (stored.loopA, std::optional<double> (5.0));
    EXPECT_EQ (stored.loopB, std::optional<double> (8.0));
    EXPECT_TRUE (stored.loopEnabled);
}

TEST_F (PlayerModelView, settingAnEndHereOnTheWrongSideOfTheOtherClearsTheOther)
{
    model->loopA = 10.0;
    model->loopB = 20.0;
    model->loopEnabled = true;

    model->position = 20.0;
    model->setLoopStartHere();
    // A lands exactly on B. An empty loop is as wrong as a reversed one, so B goes and looping is
    // switched off.
    EXPECT_DOUBLE_EQ (*model->loopA, 20.0);
    EXPECT_FALSE (model->loopB.has_value());
    EXPECT_FALSE (model->loopEnabled);

    model->position = 20.03;
    model->setLoopEndHere(); // too short: the switch stays as it was
    EXPECT_FALSE (model->loopEnabled);

    // Now B falls before A at 20, the mirror of the first case, and it is A that is cleared.
    model->position = 15.0;
    model->setLoopEndHere();
    EXPECT_FALSE (model->loopA.has_value());

    model->toggleLoop(); // only B set: nothing to switch
    EXPECT_FALSE (model->loopEnabled);
}

} // namespace tarnwick::test
