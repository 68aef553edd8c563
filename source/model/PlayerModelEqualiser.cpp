/*
 * Keeps the current track's equaliser bands in step between the store and the engine, and holds
 * the scroll position of the key strip within its range. A band edit goes to the store first, then
 * to the engine if the track is loaded, and then schedules a new loop analysis.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
std::vector<EqBand> PlayerModel::eqBands() const
{
    if (currentTrackId)
        if (const auto* track = store->findTrack (*currentTrackId))
            return track->eqBands;

    // Also reached when the current id names a track the store no longer finds.
    return defaultEqBands();
}

void PlayerModel::resetEq()
{
    if (!currentTrack())
        return;

    store->updateTrack (*currentTrackId, [] (Track& track) { track.eqBands = defaultEqBands(); });

    if (isCurrentTrackLoaded())
        engine.setEqBands (defaultEqBands());

    scheduleLoopAnalysis();
}

void PlayerModel::setEqBand (const EqBand& band)
{
    if (!currentTrack())
        return;

    auto bands = eqBands();

    for (auto& existing : bands)
    {
        if (existing.id == band.id)
        {
            // The new band is clamped before it is stored, so the store and the engine get the
            // same limited values.
            existing = band.clamped();
            break;
        }
    }

    store->updateTrack (*currentTrackId, [bands] (Track& track) { track.eqBands = bands; });

    if (isCurrentTrackLoaded())
        engine.setEqBands (bands);

    scheduleLoopAnalysis();
}

//==============================================================================
void PlayerModel::scrollKeyStrip (double deltaPixels)
{
    setKeyStripScroll (keyStripScroll - deltaPixels);
}

void PlayerModel::setKeyStripScroll (double x)
{
    // NaN needs its own test: it fails the comparison with zero, and std::min would then return
    // the maximum.
    const auto clamped = x < 0.0 || std::isnan (x) ? 0.0 : std::min (keyStripMaxScroll, x);

    if (clamped == keyStripScroll)
        return;

    keyStripScroll = clamped;
    notifyState();
}

void PlayerModel::setKeyStripExtent (double contentWidth, double viewWidth)
{
    keyStripMaxScroll = std::max (contentWidth - viewWidth, 0.0);
    // Applied again because the range may have shrunk: content of 1200 in a view of 800 allows
    // 400, so a scroll of 500 drops to 400.
    setKeyStripScroll (keyStripScroll);
}

} // namespace tarnwick
