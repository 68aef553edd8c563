#include "model/PlayerModel.h"

#include "model/ModelMaths.h"

#include <limits>

namespace tarnwick
{
using model::clampedOr;

void PlayerModel::selectTrack (const juce::Uuid& id, int flags)
{
    selectTrack (id, (flags & 1) != 0);
}

void PlayerModel::selectTrack (const juce::Uuid& id, bool play)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* found = store->findTrack (id);

    if (found == nullptr)
        return;

    const auto keptSpeed = speed;
    const auto keptMonoSum = monoSum;

    storePosition();

    // Copied after the position went back, so that reselecting the current track
    // keeps the place its playhead had reached.
    const Track track = *store->findTrack (id);

    currentTrackId = id;
    selectedTrackIds = {id};
    trackSelectionAnchor = id;
    currentNoteId.reset();
    selectedNoteIds.clear();
    noteSelectionAnchor.reset();

    if (!notesViewerOpen && !restoringFromNotesViewer)
        store->updateDocument ([id] (LibraryDocument& document) { document.selectedTrackID = id; });

    // The file may hold anything; the model keeps the ranges its setters keep.
    speed = clampedOr (track.speed, 0.25, 2.0, 1.0);
    semitones = model::clampedSemitones (track.semitones);
    cents = model::clampedCents (track.cents);
    loopA = track.loopA;
    loopB = track.loopB;
    loopEnabled = track.loopEnabled;
    clampLoopTo (track.duration);
    monoSum = track.monoSum;
    channelBlend = clampedOr (track.channelBlend, -1.0, 1.0, 0.0);

    // The notes viewer plays every track with its own speed and mono setting.
    if (notesViewerOpen)
    {
        speed = keptSpeed;
        monoSum = keptMonoSum;
    }

    position = std::isfinite (track.lastPosition) ? std::max (0.0, track.lastPosition) : 0.0;
    if (track.duration > 0.0)
        position = std::min (position, track.duration);
    notifyPosition();

    playStart.reset();
    videoDismissed = false;
    peakOverview.reset();
    zoomStart = 0.0;
    zoomLength = 0.0;
    ++trackGeneration;
    notifyState();

    const auto media = store->mediaFileFor (track);

    if (!media.existsAsFile() || !engine.load (media, position))
    {
        // Whatever the engine held belongs to another track: it must not play, nor
        // lend its length or position to this one.
        engine.pause();
        loadedTrackId.reset();
        playing = false;
        waveform.reset();
        ++analysisGeneration;
        analysedProfile.reset();
        displayedProfile.reset();
        sendChangeMessage();
        return;
    }

    loadedTrackId = id;
    clampLoopTo (engine.getDuration());
    applySettingsToEngine (track);

    if (outputOpenedAhead)
        engine.openOutputAhead();

    if (play)
    {
        engine.play();
        if (options.timerIntervalMs > 0 && !isTimerRunning())
            startTimer (options.timerIntervalMs);
    }

    if (const auto loaded = engine.getPosition(); loaded != position)
    {
        position = loaded;
        notifyPosition();
    }

    playing = engine.isPlaying();
    if (playing)
        playStart = position;

    if (auto overview = readPeakOverview (store->peaksFileFor (id)))
    {
        peakOverview = std::move (*overview);
        ++peakOverviewSerial;
    }
    else
    {
        startPeaksJob (track);
    }

    if (track.trimStartSilence && !play && contentStart() > position)
    {
        engine.seek (contentStart());
        position = engine.getPosition();
        notifyPosition();
    }

    startWaveformJob (track);
    scheduleLoopAnalysis();
    sendChangeMessage();
}

void PlayerModel::applySettingsToEngine (const Track& track)
{
    engine.setSpeed (speed);
    engine.setPitchCents (model::enginePitchCents (semitones, cents));
    engine.setMonoSum (monoSum);
    engine.setChannelBlend (channelBlend);
    handLoopToEngine();
    engine.setEqBands (track.eqBands);
    engine.setVolume (clampedOr (volume, 0.0, 1.0, 0.0));
}

namespace
{
/** The end held within [0, length] (any length when that is not known); no end
    for a value that is not a number. */
std::optional<double> endWithin (std::optional<double> end, double length)
{
    if (!end || !std::isfinite (*end))
        return std::nullopt;

    const auto limit = length > 0.0 && std::isfinite (length) ? length : std::numeric_limits<double>::max();
    return std::clamp (*end, 0.0, limit);
}
} // namespace

void PlayerModel::clampLoopTo (double length)
{
    // The file may hold any number: ends are kept within the track, and a loop
    // that is then too short to play is no loop at all.
    loopA = endWithin (loopA, length);
    loopB = endWithin (loopB, length);

    if (loopA && loopB && !isLoopLongEnough (loopA, loopB))
    {
        loopA.reset();
        loopB.reset();
        loopEnabled = false;
    }
}

void PlayerModel::handLoopToEngine()
{
    // Whatever set the loop (a note read from the file included), the engine only
    // ever sees ends within its file.
    const auto a = endWithin (loopA, engine.getDuration());
    auto b = endWithin (loopB, engine.getDuration());

    // A loop the model counts as long enough may fall a rounding error short of the
    // minimum in the engine's exact test; its end is moved by that error so both agree.
    if (a && b && isLoopLongEnough (a, b))
        b = std::max (*b, *a + loopMinimum);

    engine.setLoop (a, b, loopEnabled);
}

bool PlayerModel::isCurrentTrackLoaded() const
{
    return currentTrackId.has_value() && loadedTrackId == currentTrackId && engine.isLoaded();
}

void PlayerModel::unloadCurrentTrack()
{
    engine.pause();
    loadedTrackId.reset();
    playing = false;
    currentTrackId.reset();
    currentNoteId.reset();
    selectedNoteIds.clear();
    noteSelectionAnchor.reset();
    playStart.reset();
    loopA.reset();
    loopB.reset();
    loopEnabled = false;
    peakOverview.reset();
    waveform.reset();
    analysedProfile.reset();
    displayedProfile.reset();
    ++trackGeneration;
    ++peaksGeneration;
    ++analysisGeneration;

    position = 0.0;
    notifyPosition();
    notifyState();
}

void PlayerModel::storePosition (std::optional<double> seconds)
{
    // Pause, stop, a change of track and shut-down: the position is saved soon,
    // with whatever else waits.
    writePositionQuietly (seconds);
    positionWritesSinceSave = 0;

    if (store->hasUnsavedChanges() && !store->isSavingBlocked())
        store->scheduleSave();
}

void PlayerModel::writePositionQuietly (std::optional<double> seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!currentTrackId || notesViewerOpen || restoringFromNotesViewer)
        return;

    store->setLastPosition (*currentTrackId, seconds.value_or (position));
}

void PlayerModel::storeTrackSettings()
{
    if (!currentTrackId || notesViewerOpen || restoringFromNotesViewer)
        return;

    store->updateTrack (*currentTrackId,
                        [s = speed, st = semitones, c = cents, a = loopA, b = loopB, on = loopEnabled,
                         p = position, mono = monoSum, blend = channelBlend] (Track& track)
                        {
                            track.speed = s;
                            track.semitones = st;
                            track.cents = c;
                            track.loopA = a;
                            track.loopB = b;
                            track.loopEnabled = on;
                            track.lastPosition = p;
                            track.monoSum = mono;
                            track.channelBlend = blend;
                        });
}

void PlayerModel::storePositionAndSave()
{
    writePositionQuietly();
    store->saveNow();
}

} // namespace tarnwick
