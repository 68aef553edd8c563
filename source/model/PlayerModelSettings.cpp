/*
 * Changes the playback settings and the view options, and saves each where it belongs. Speed,
 * pitch, balance and mono go to the engine and are stored with the track; volume and the view
 * options are written to the library document. The setters update the field first, since the
 * helpers called afterwards take no arguments and work from the model's state. Most end with a
 * change message, and many return early when nothing changed, which saves a needless write and
 * redraw.
 */
#include "model/PlayerModel.h"

#include "model/ModelMaths.h"

namespace tarnwick
{
using model::clampedOr;

namespace
{
constexpr double minimumSpeed = 0.25;
constexpr double maximumSpeed = 2.0;
constexpr double speedStepsPerUnit = 20.0; // steps of 0.05
// On the balance scale from -1 to 1, so the centre can be hit without aiming exactly.
constexpr double balanceDeadZone = 0.08;
} // namespace

void PlayerModel::setSpeed (double ratio)
{
    speed = clampedOr (ratio, minimumSpeed, maximumSpeed, speed);
    engine.setSpeed (speed);
    storeTrackSettings();
    sendChangeMessage();
}

// For 0.73 and one step up: 0.73 × 20 = 14.6, rounded to 15, plus 1 is 16, and 16 / 20 = 0.80. The
// result may lie outside the range, such as 2.05 from 2.0; setSpeed deals with that.
void PlayerModel::stepSpeed (int steps)
{
    // From the nearest multiple of a step, so that 0.73 steps up to 0.80, not 0.78.
    setSpeed ((std::round (speed * speedStepsPerUnit) + steps) / speedStepsPerUnit);
}

void PlayerModel::resetSpeed()
{
    setSpeed (1.0);
}

void PlayerModel::setSemitones (int value)
{
    setPitch (value, cents);
}

void PlayerModel::setCents (int value)
{
    setPitch (semitones, value);
}

void PlayerModel::resetPitch()
{
    setPitch (0, 0);
}

// Semitones and cents are set together, so a reset is applied once and not in two halves. The
// comparison uses the limited values: asking for more at the limit changes nothing and so is
// neither stored nor announced.
void PlayerModel::setPitch (int newSemitones, int newCents)
{
    const auto keptSemitones = model::clampedSemitones (newSemitones);
    const auto keptCents = model::clampedCents (newCents);

    if (keptSemitones == semitones && keptCents == cents)
        return;

    semitones = keptSemitones;
    cents = keptCents;
    applyPitch();
}

// Expects semitones and cents to hold their new values already, as the engine, the choice of
// analysis and the stored settings all follow from them.
void PlayerModel::applyPitch()
{
    engine.setPitchCents (model::enginePitchCents (semitones, cents));
    selectAnalysisForPitch();
    storeTrackSettings();
    sendChangeMessage();
}

void PlayerModel::setChannelBlend (double balance)
{
    auto value = clampedOr (balance, -1.0, 1.0, 0.0);

    // A balance of 0.05 becomes exactly 0, while 0.08 itself is kept because the comparison is
    // strict.
    if (std::abs (value) < balanceDeadZone)
        value = 0.0;

    channelBlend = value;
    engine.setChannelBlend (value);
    storeTrackSettings();
    sendChangeMessage();
}

void PlayerModel::setMonoSum (bool on)
{
    monoSum = on;
    engine.setMonoSum (on);
    storeTrackSettings();
    sendChangeMessage();
}

void PlayerModel::resetPlaybackSettings()
{
    setSpeed (1.0);
    setPitch (0, 0);
    setMonoSum (false);
    setChannelBlend (0.0);

    // Only switches the loop off; its two ends stay, so it can be switched on again.
    if (loopEnabled && isLoopValid())
    {
        loopEnabled = false;
        applyLoop();
    }
}

// Belongs to the library and not to a track, so it stays the same from one track to the next. No
// change message is sent from here.
void PlayerModel::setVolume (double value)
{
    volume = clampedOr (value, 0.0, 1.0, volume);
    engine.setVolume (volume);
    store->updateDocument ([v = volume] (LibraryDocument& document) { document.volume = v; });
}

//==============================================================================
void PlayerModel::setDarkMode (bool on)
{
    if (on == darkMode)
        return;

    darkMode = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.darkMode = on; });
    sendChangeMessage();
}

void PlayerModel::setNotesPanelVisible (bool on)
{
    if (on == notesPanelVisible)
        return;

    notesPanelVisible = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.notesPanelVisible = on; });
    sendChangeMessage();
}

void PlayerModel::setEqPanelVisible (bool on)
{
    if (on == eqPanelVisible)
        return;

    eqPanelVisible = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.eqPanelVisible = on; });
    sendChangeMessage();
}

void PlayerModel::setKeyboardVisible (bool on)
{
    if (on == keyboardVisible)
        return;

    // Set before scheduleLoopAnalysis, which is not told of the change and can learn of it only
    // from the model. The tone player is started and stopped along with the keyboard.
    keyboardVisible = on;

    if (on)
        tonePlayer.start();
    else
        tonePlayer.stop();

    store->updateDocument ([on] (LibraryDocument& document) { document.keyboardVisible = on; });
    scheduleLoopAnalysis();
    sendChangeMessage();
}

void PlayerModel::setHeatmapEnabled (bool on)
{
    if (on == heatmapEnabled)
        return;

    heatmapEnabled = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.heatmapEnabled = on; });

    // Off, this makes a pending or running analysis stale and clears both profiles.
    scheduleLoopAnalysis();
    sendChangeMessage();
}

void PlayerModel::setVideoVisible (bool on)
{
    if (on == videoVisible)
        return;

    videoVisible = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.videoVisible = on; });
    sendChangeMessage();
}

void PlayerModel::setStopPausesInPlace (bool on)
{
    if (on == stopPausesInPlace)
        return;

    stopPausesInPlace = on;
    store->updateDocument ([on] (LibraryDocument& document) { document.stopPausesInPlace = on; });
    sendChangeMessage();
}

// Saved with the library but not announced, so listeners do not hear of a new layout from here.
void PlayerModel::setVideoFrame (const VideoFrameLayout& frame)
{
    if (frame == videoFrame)
        return;

    videoFrame = frame;
    store->updateDocument ([frame] (LibraryDocument& document) { document.videoFrame = frame; });
}

// The search texts for tracks and notes live in the model alone and are not written to the
// library.
void PlayerModel::setTrackSearchText (const juce::String& text)
{
    if (text == trackSearchText)
        return;

    trackSearchText = text;
    sendChangeMessage();
}

void PlayerModel::setNoteSearchText (const juce::String& text)
{
    if (text == noteSearchText)
        return;

    noteSearchText = text;
    sendChangeMessage();
}

// Const for its callers, yet it refreshes the currentVideo cache, which has no lock and so belongs
// to the message thread. Without a current track the cache is left as it was.
bool PlayerModel::currentTrackHasVideo() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* track = currentTrackId ? store->findTrack (*currentTrackId) : nullptr;

    if (track == nullptr)
    return false;

    // Asked at every change message: the disk is asked only when the track or
    // its video changes, and again at every rescan of the media.
    if (!currentVideo.known || currentVideo.trackId != track->id ||
        currentVideo.fileName != track->videoFileName)
        currentVideo = {true, track->id, track->videoFileName, store->hasVideoFile (*track)};

    return currentVideo.present;
}

} // namespace tarnwick
