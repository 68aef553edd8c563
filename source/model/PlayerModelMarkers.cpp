/*
 * Adds, removes, moves and seeks to the current track's markers. Lasting changes go through
 * store->updateTrack, whose callback edits the track's own list. A drag is different: dragMarker
 * keeps the new time in markerDrag, and the store sees it only when finishMarkerDrag calls
 * moveMarker.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
namespace
{
double clampedToLength (double seconds, double length)
{
    // Written as a negated test because every comparison with a NaN is false. On a 60 second
    // track, -2 becomes 0 and 70 becomes 60.
    if (!(seconds > 0.0)) // also a NaN
        return 0.0;
    return std::min (seconds, length);
}
} // namespace

void PlayerModel::addMarkerAtPlayhead()
{
    if (!currentTrackId || !isCurrentTrackLoaded())
        return;

    store->updateTrack (*currentTrackId,
                        [time = position] (Track& t)
                        {
                            // One above the highest in use, so gaps are not filled: markers 1 and
                            // 3 are followed by 4. An empty list starts at 1.
                            int highest = 0;
                            for (const auto& marker : t.markers)
                                highest = std::max (highest, marker.number);

                            Marker marker;
                            marker.number = highest + 1;
                            marker.time = time;
                            t.markers.push_back (marker);
                        });
}

void PlayerModel::deleteMarker (const Marker& marker)
{
    deleteMarker (marker.id);
}

void PlayerModel::deleteMarker (const juce::Uuid& markerId)
{
    if (!currentTrackId)
        return;

    store->updateTrack (
        *currentTrackId, [&markerId] (Track& t)
        { std::erase_if (t.markers.edit(), [&markerId] (const Marker& m) { return m.id == markerId; }); });
}

void PlayerModel::deleteMarkerNearestPlayhead()
{
    const auto track = currentTrack();
    if (!track || track->markers.empty())
        return;

    const auto* nearest = &track->markers.front();
    // The strict comparison keeps the earlier entry on a tie: at 10, with markers at 8 and 12, the
    // one listed first goes.
    for (const auto& marker : track->markers)
        if (std::abs (marker.time - position) < std::abs (nearest->time - position))
            nearest = &marker;

    deleteMarker (*nearest);
}

void PlayerModel::clearMarkers()
{
    if (currentTrackId)
        store->updateTrack (*currentTrackId, [] (Track& t) { t.markers.clear(); });
}

void PlayerModel::jumpToMarker (int number)
{
    const auto track = currentTrack();
    if (!track)
        return;

    // Looks for the marker's own number, not its place in the list. The first match wins, and an
    // unknown number does nothing.
    for (const auto& marker : track->markers)
        if (marker.number == number)
        {
            seek (marker.time);
            return;
        }
}

void PlayerModel::moveMarker (const juce::Uuid& markerId, double seconds)
{
    if (!currentTrackId)
        return;

    store->updateTrack (*currentTrackId,
                        [&markerId, time = clampedToLength (seconds, duration())] (Track& t)
                        {
                            for (auto& marker : t.markers)
                                if (marker.id == markerId)
                                    marker.time = time;
                        });
}

// Leaves the stored marker untouched, so a drag does not update the library at each step.
void PlayerModel::dragMarker (const juce::Uuid& markerId, double seconds)
{
    markerDrag = MarkerDrag{markerId, clampedToLength (seconds, duration())};
    notifyState();
}

void PlayerModel::finishMarkerDrag()
{
    if (!markerDrag)
        return;

    const auto drag = *markerDrag;
    // Cleared before the move, so whatever the store update sets off no longer finds a drag in
    // progress.
    markerDrag.reset();

    if (currentTrackId)
        moveMarker (drag.markerId, drag.time);

    notifyState();
}

} // namespace tarnwick
