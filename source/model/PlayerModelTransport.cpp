/*
 * Drives playback and keeps the model's position, playing flag and play start in step with the
 * engine. Seeks go through seek(), which reads the engine's position back and lets the view
 * follow; pausing and reaching the end also store the position. The silence trimming flags live on
 * the stored track, and together with the peak overview they give the content range that the view
 * is built on. Two formatters turn seconds into text.
 */
#include "model/PlayerModel.h"

#include "model/ModelMaths.h"

namespace tarnwick
{
namespace
{
/** Where a pause or a return to the play start goes: the play start, or A when the
    play start lies outside an enabled loop. */
double returnTarget (double playStart, const std::optional<double>& a, const std::optional<double>& b,
                     bool loopEnabled)
{
    // A is inside the loop and B outside: with a loop from 10 to 20, a play start of 5 or 20 gives
    // 10, while 12 stays 12.
    if (loopEnabled && a && b && *b > *a && (playStart < *a || playStart >= *b))
        return *a;

    return playStart;
}
} // namespace

void PlayerModel::togglePlayPause()
{
    if (!isCurrentTrackLoaded())
    {
        // With nothing loaded, the current track is tried again, or else the first one in the
        // filtered list; selectTrack() loads it and starts it.
        auto id = currentTrackId;

        if (!id)
            if (const auto listed = filteredTrackIds(); !listed.empty())
                id = listed.front();

        if (id)
            selectTrack (*id, true);

        return;
    }

    if (engine.isPlaying())
    {
        engine.pause();
        playing = engine.isPlaying();

        // The seek comes before storePosition() below, so the saved position is the one returned
        // to, not the one where the pause fell.
        if (!playing && !stopPausesInPlace && playStart)
            seek (returnTarget (*playStart, loopA, loopB, loopEnabled));
    }
    else
    {
        engine.play();
        playing = engine.isPlaying();
        if (playing && options.timerIntervalMs > 0 && !isTimerRunning())
            startTimer (options.timerIntervalMs);

        if (playing)
            playStart = position;
    }

    if (!playing)
        storePosition();

    sendChangeMessage();
}

void PlayerModel::pause()
{
    // Unlike togglePlayPause(), this leaves the playhead where it stopped, whatever
    // stopPausesInPlace says.
    engine.pause();
    playing = false;
    storePosition();
    sendChangeMessage();
}

void PlayerModel::stopAndRewind()
{
    // Pausing first stores the place where playback stopped; the seek that follows does not store
    // anything.
    if (playing)
        pause();

    if (isCurrentTrackLoaded())
        seek (loopEnabled && loopA ? *loopA : 0.0);
}

void PlayerModel::seek (double seconds)
{
    if (!isCurrentTrackLoaded())
        return;

    // Written so that a NaN goes to the start.
    const auto t = seconds > 0.0 ? std::min (duration(), seconds) : 0.0;

    engine.seek (t);
    // The position is read back from the engine instead of being taken as t, so the model shows
    // where the engine really is.
    position = engine.getPosition();
    notifyPosition();
    playing = engine.isPlaying();
    followPlayhead();
}

void PlayerModel::seekRelative (double deltaSeconds)
{
    seek (position + deltaSeconds);
}

void PlayerModel::setPlayStart (double seconds)
{
    if (isCurrentTrackLoaded())
        playStart = seconds > 0.0 ? std::min (seconds, duration()) : 0.0;
}

void PlayerModel::returnToPlayStart()
{
    if (playStart)
        seek (returnTarget (*playStart, loopA, loopB, loopEnabled));
}

void PlayerModel::handlePlaybackEnd()
{
    playing = false;

    const auto start = contentStart();
    // The start is passed explicitly because position still holds the end at this point. It is
    // stored even when the track is no longer loaded.
    storePosition (start);

    if (isCurrentTrackLoaded())
    {
        engine.seek (start);
        position = start;
        notifyPosition();
        followPlayhead();
    }

    sendChangeMessage();
}

//==============================================================================
double PlayerModel::duration() const
{
    // The engine's own length counts once the file is loaded; until then the length kept in the
    // library stands in.
    if (isCurrentTrackLoaded())
        return engine.getDuration();

    if (currentTrackId)
        if (const auto* track = store->findTrack (*currentTrackId))
            return track->duration;

    return 0.0;
}

bool PlayerModel::isTrimStartSilence() const
{
    if (currentTrackId)
        if (const auto* track = store->findTrack (*currentTrackId))
            return track->trimStartSilence;

    return false;
}

bool PlayerModel::isTrimEndSilence() const
{
    if (currentTrackId)
        if (const auto* track = store->findTrack (*currentTrackId))
            return track->trimEndSilence;

    return false;
}

double PlayerModel::contentStart() const
{
    // Until the peak overview has arrived there is nothing to measure silence on, so the content
    // begins at zero even with trimming on.
    if (peakOverview && isTrimStartSilence())
        return trimmedRange().first;

    return 0.0;
}

double PlayerModel::contentEnd() const
{
    if (peakOverview && isTrimEndSilence())
        return trimmedRange().second;

    return duration();
}

std::pair<double, double> PlayerModel::trimmedRange() const
{
    const auto d = duration();

    if (!peakOverview)
        return {0.0, d};

    auto& cache = contentRangeCache;

    // The bounds hold for one track, one overview and one length. The serial tells a newly read
    // overview from an earlier one of the same track, and the length can change when the engine's
    // value replaces the stored one.
    if (cache.valid && cache.trackId == currentTrackId && cache.overviewSerial == peakOverviewSerial &&
        cache.duration == d)
        return {cache.start, cache.end};

    const auto bounds = findSoundBounds (*peakOverview, d);
    cache = {currentTrackId, peakOverviewSerial, d, bounds.start, bounds.end, true};
    return {bounds.start, bounds.end};
}

void PlayerModel::setTrimStartSilence (bool on)
{
    if (!currentTrack())
        return;

    store->updateTrack (*currentTrackId, [on] (Track& track) { track.trimStartSilence = on; });

    // The flag must be in the store by now, since contentStart() reads it from there. A playing
    // track is not moved, and neither is a playhead already past the silence.
    if (on && !playing && contentStart() > position)
        seek (contentStart());

    notifyState();
    sendChangeMessage();
}

void PlayerModel::setTrimEndSilence (bool on)
{
    if (!currentTrack())
        return;

    store->updateTrack (*currentTrackId, [on] (Track& track) { track.trimEndSilence = on; });
    notifyState();
    sendChangeMessage();
}

//==============================================================================
juce::String PlayerModel::formatTime (double seconds)
{
    if (!std::isfinite (seconds) || seconds < 0.0)
        return "0:00";

    // Worked in doubles so that no value, however large, overflows an integer.
    const auto whole = std::floor (seconds);
    // For 125.7 the whole part is 125, which leaves 5 seconds and 2 minutes, shown as "2:05".
    const auto secondsOfMinute = std::fmod (whole, 60.0);
    const auto minutes = (whole - secondsOfMinute) / 60.0;

    return juce::String::formatted ("%.0f:%02d", minutes, (int)secondsOfMinute);
}

juce::String PlayerModel::formatTimeTenths (double seconds)
{
    if (!std::isfinite (seconds) || seconds < 0.0)
        return "0:00.0";

    const auto whole = std::floor (seconds);
    const auto secondsOfMinute = std::fmod (whole, 60.0);
    const auto minutes = (whole - secondsOfMinute) / 60.0;
    // Tenths are cut off, not rounded, so 59.97 shows as "0:59.9" and never as a tenth digit of
    // 10.
    const auto tenths = std::clamp ((int)((seconds - whole) * 10.0), 0, 9);

    return juce::String::formatted ("%.0f:%02d.%d", minutes, (int)secondsOfMinute, tenths);
}

} // namespace tarnwick
