/*
 * Keeps the A–B loop and the selection being dragged. Most edits change loopA, loopB or
 * loopEnabled first and then call applyLoop, which passes the result to the engine, the stored
 * settings and the listeners. A drag is held apart from the loop until finishSelectionDrag copies
 * it over. Where that moves the playhead, the seek follows applyLoop, so a loaded engine already
 * has the new loop.
 */
#include "model/PlayerModel.h"

#include <limits>

namespace tarnwick
{
namespace
{
/** A loop computed as B − A in floating point may miss the minimum by a rounding error. */
constexpr double loopTolerance = 1e-9;
} // namespace

// A missing end fails. If the minimum were 0.1, A at 0.2 and B at 0.3 would differ by
// 0.09999999999999998, which the tolerance still accepts.
bool PlayerModel::isLoopLongEnough (std::optional<double> a, std::optional<double> b)
{
    return a.has_value() && b.has_value() && *b - *a >= loopMinimum - loopTolerance;
}

bool PlayerModel::isLoopValid() const
{
    return isLoopLongEnough (loopA, loopB);
}

void PlayerModel::applyLoop()
{
    scheduleLoopAnalysis();

    if (isCurrentTrackLoaded())
    {
        handLoopToEngine();
        // Read back because taking the loop may move the engine's playhead; notifyPosition then
        // reports the current place.
        position = engine.getPosition();
    }

    notifyPosition();
    storeTrackSettings();
    sendChangeMessage();
}

void PlayerModel::clearLoop()
{
    selectionDragStart.reset();
    selectionDragEnd.reset();
    selectionDragActive = false;
    currentNoteId.reset();
    loopA.reset();
    loopB.reset();
    loopEnabled = false;
    applyLoop();
    notifyState();
}

void PlayerModel::updateSelectionDrag (double a, double b)
{
    // The change message goes out once per drag, at its first step; later steps only call
    // notifyState.
    if (!selectionDragActive)
    {
        selectionDragActive = true;
        sendChangeMessage();
    }

    // A drag may run backwards: from 5 to 3 gives start 3 and end 5.
    selectionDragStart = std::min (a, b);
    selectionDragEnd = std::max (a, b);
    notifyState();
}

void PlayerModel::finishSelectionDrag (bool newSelection)
{
    // Taken before anything changes, since applyLoop overwrites position and the old loop is
    // needed to judge whether the playhead must move.
    const auto oldA = loopA;
    const auto playhead = position;
    const auto wasInside = loopA && loopB && playhead >= *loopA && playhead < *loopB;

    if (selectionDragStart && selectionDragEnd)
    {
        loopA = selectionDragStart;
        loopB = selectionDragEnd;
    }

    selectionDragStart.reset();
    selectionDragEnd.reset();
    selectionDragActive = false;

    if (newSelection)
    {
        currentNoteId.reset();

        if (isLoopValid())
            loopEnabled = true;

        if (loopEnabled && loopA && loopB)
            setPlayStart (*loopA);

        applyLoop();

        if (loopEnabled && loopA)
            seek (*loopA);
    }
    else
    {
        applyLoop();

        if (loopEnabled && loopA && loopB)
        {
            // An adjusted loop disturbs playback only when it must. With a loop of 10 to 20 and
            // the playhead at 18, pulling B to 15 seeks to 10; with the playhead at 12 nothing
            // jumps.
            if (oldA != loopA)
            {
                setPlayStart (*loopA);
                seek (*loopA);
            }
            else if (wasInside && (playhead < *loopA || playhead >= *loopB))
            {
                seek (*loopA);
            }
        }
    }

    notifyState();
}

void PlayerModel::nudgeNearestLoopEdge (double deltaSeconds)
{
    if (!loopA || !loopB || !std::isfinite (deltaSeconds))
        return;

    // Without a known duration the upper limit is the largest double, as a limit of 0 would squash
    // both ends to 0.
    const auto length = duration() > 0.0 ? duration() : std::numeric_limits<double>::max();
    auto a = std::clamp (*loopA, 0.0, length);
    auto b = std::clamp (*loopB, 0.0, length);
    const auto oldA = *loopA;

    // Both ends stay inside [0, duration] and at least the loop minimum apart; on a
    // track shorter than the minimum they only stay inside it.
    if (std::abs (position - *loopB) >= std::abs (position - *loopA))
    {
        // The inner max keeps the clamp's upper bound from falling below its lower one. When B
        // lies closer to 0 than the minimum, A lands on 0 and B is pushed out instead.
        a = std::clamp (a + deltaSeconds, 0.0, std::max (0.0, b - loopMinimum));

        if (b - a < loopMinimum)
            b = std::min (length, a + loopMinimum);

        // Play start follows A only if it sat exactly on the old A; one placed elsewhere stays.
        if (playStart && *playStart == oldA && loopEnabled)
            setPlayStart (a);
    }
    else
    {
        b = std::clamp (b + deltaSeconds, std::min (length, a + loopMinimum), length);

        if (b - a < loopMinimum)
            a = std::max (0.0, b - loopMinimum);
    }

    loopA = a;
    loopB = b;
    applyLoop();
}

void PlayerModel::toggleLoop()
{
    if (!isLoopValid())
        return;

    loopEnabled = !loopEnabled;
    applyLoop();
}

// Sets the flag alone; the engine and stored settings learn of it at the next applyLoop.
void PlayerModel::enableLoopIfValid()
{
    if (isLoopValid())
        loopEnabled = true;
}

void PlayerModel::setLoopStartHere()
{
    loopA = position;

    // With a loop of 10 to 20 and the playhead at 25, A becomes 25 and B is dropped, leaving
    // looping off until a new end is set.
    if (loopB && *loopA >= *loopB)
    {
        loopB.reset();
        loopEnabled = false;
    }

    if (isLoopValid())
        loopEnabled = true;

    if (loopEnabled && loopA && loopB)
        setPlayStart (*loopA);

    applyLoop();
}

void PlayerModel::setLoopEndHere()
{
    loopB = position;

    if (loopA)
    {
        if (*loopA >= *loopB)
        {
            loopA.reset();
            loopEnabled = false;
        }
        else if (isLoopValid())
        {
            loopEnabled = true;
        }
    }

    if (loopEnabled && loopA && loopB)
        setPlayStart (*loopA);

    applyLoop();
}

void PlayerModel::seekToLoopStart()
{
    if (loopA)
        seek (*loopA);
}

void PlayerModel::seekToLoopStartAndPlay()
{
    if (!loopA)
        return;

    seek (*loopA);

    // Guarded because the toggle would pause a track that is already playing.
    if (!playing)
        togglePlayPause();
}

void PlayerModel::setPlayStartToLoopStart()
{
    if (loopEnabled && loopA && loopB)
        setPlayStart (*loopA);
}

} // namespace tarnwick
