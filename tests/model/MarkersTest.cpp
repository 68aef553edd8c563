/*
 * Tests the markers of a selected track through the model. The fixture stores the markers and
 * selects the track, then each test acts at the playhead or drags. A drag is held in markerDrag
 * until finishMarkerDrag() ends it.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class Markers : public OperationsFixture
{
protected:
    // Returns a copy taken before the test acts, so later edits show in model->markers() but not
    // in it.
    Track makeModelWithMarkers (std::vector<std::pair<int, double>> numbered)
    {
        auto store = makeStore();
        auto track = addTrack (*store, "Marked", 30.0);
        store->updateTrack (track.id,
                            [&numbered] (Track& t)
                            {
                                for (auto [number, time] : numbered)
                                {
                                    Marker marker;
                                    marker.number = number;
                                    marker.time = time;
                                    t.markers.push_back (marker);
                                }
                            });
        makeModel (std::move (store));
        model->selectTrack (track.id, false);
        return storedTrack (track.id);
    }
};

TEST_F (Markers, newMarkersNumberOneAboveTheHighest)
{
    const auto track = makeModelWithMarkers ({{1, 1.0}, {2, 2.0}, {5, 3.0}});
    model->seek (4.0);
    model->addMarkerAtPlayhead();
    ASSERT_EQ (model->markers().back().number, 6);
    EXPECT_NEAR (model->markers().back().time, 4.0, 0.01);

    // With 6 gone the highest is 5 again, so the number is reused.
    model->deleteMarker (model->markers().back());
    model->addMarkerAtPlayhead();
    EXPECT_EQ (model->markers().back().number, 6);
}

TEST_F (Markers, theNearestMarkerGoesAndATieTakesTheFirstStored)
{
    const auto track = makeModelWithMarkers ({{1, 20.0}, {2, 10.0}});
    // 15 lies 5 s from both markers; number 1 at 20 s is stored first, so it goes.
    model->seek (15.0);
    model->deleteMarkerNearestPlayhead();
    ASSERT_EQ (model->markers().size(), 1u);
    EXPECT_EQ (model->markers().front().number, 2);

    // No marker has number 7, so the playhead must stay at 15.
    model->jumpToMarker (7);
    EXPECT_NEAR (model->position, 15.0, 0.01);
    model->jumpToMarker (2);
    EXPECT_NEAR (model->position, 10.0, 0.01);
}

TEST_F (Markers, aDragStaysWithinTheTrackAndAFinishedDragOfADeletedMarkerWritesNothing)
{
    const auto track = makeModelWithMarkers ({{1, 5.0}});
    const auto marker = track.markers.front();

    observer.states = 0;
    model->dragMarker (marker.id, 99.0);
    ASSERT_TRUE (model->markerDrag.has_value());
    EXPECT_NEAR (model->markerDrag->time, 30.0, 0.01);
    model->dragMarker (marker.id, -3.0);
    EXPECT_EQ (model->markerDrag->time, 0.0);
    model->finishMarkerDrag();
    EXPECT_EQ (model->markers().front().time, 0.0);

    model->dragMarker (marker.id, 12.0);
    // The marker vanishes mid-drag; finishing must end the drag without bringing it back.
    model->clearMarkers();
    model->finishMarkerDrag();
    EXPECT_TRUE (model->markers().empty());
    EXPECT_FALSE (model->markerDrag.has_value());
    // The six model calls since the reset must give five stateChanged calls in all.
    EXPECT_EQ (observer.states, 5);
}
} // namespace tarnwick::test
