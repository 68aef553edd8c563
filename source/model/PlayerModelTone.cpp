/*
 * Passes tone requests on to the tone player, dropping new notes while a recording runs, and
 * decides whether the current track and loop qualify for loop analysis.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
void PlayerModel::playTone (int midiNote)
{
    // The recorder captures everything the computer plays, the tone included.
    if (recorder.isRecording())
        return;

    tonePlayer.playNote (midiNote);
}

void PlayerModel::setToneLevel (double level)
{
    tonePlayer.setLevel (level);
}

void PlayerModel::silenceTone()
{
    tonePlayer.silence();
}

double PlayerModel::toneLevel() const
{
    return tonePlayer.getLevel();
}

bool PlayerModel::isLoopAnalysisWanted() const
{
    // The id is tested before the store lookup below dereferences it.
    if (!heatmapEnabled || !keyboardVisible || !currentTrackId)
        return false;

    const auto* track = store->findTrack (*currentTrackId);
    return track != nullptr && store->hasMediaFile (*track) && isLoopLongEnough (loopA, loopB);
}
} // namespace tarnwick
