/*
 * Switches the model between the player and the notes viewer, which share one engine and the same
 * speed, mono and selection fields. Opening saves the player's state in viewerSnapshot and puts
 * the viewer's own speed and mono in place; closing keeps those for next time and restores the
 * snapshot. openNoteInPlayer closes the viewer first and then plays a note in its track.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
void PlayerModel::setNotesViewerOpen (bool open)
{
    if (open == notesViewerOpen)
        return;

    if (open)
    {
        if (playing)
            pause();

        // Has to run before speed and monoSum take the viewer's values, or those would be stored
        // as the track's settings.
        storeTrackSettings();
        viewerSnapshot = ViewerSnapshot{currentTrackId, selectedTrackIds, trackSelectionAnchor,
                                        currentNoteId,  selectedNoteIds,  zoomStart,
                                        zoomLength};
        notesViewerOpen = true;

        speed = notesViewerSpeed;
        monoSum = notesViewerMonoSum;
        engine.setSpeed (speed);
        engine.setMonoSum (monoSum);
        sendChangeMessage();
        return;
    }

    if (playing)
    {
        engine.pause();
        playing = false;
    }

    // Read before the restore below, which puts other values into the same two fields.
    notesViewerSpeed = speed;
    notesViewerMonoSum = monoSum;
    notesViewerOpen = false;

    const auto snapshot = viewerSnapshot.value_or (ViewerSnapshot{});
    viewerSnapshot.reset();

    restoringFromNotesViewer = true;

    if (snapshot.currentTrackId && store->findTrack (*snapshot.currentTrackId) != nullptr)
    {
        selectTrack (*snapshot.currentTrackId, false);
        // Set after selectTrack, so that the snapshot has the last word over whatever selecting
        // the track does to selection and zoom.
        selectedTrackIds = snapshot.selectedTrackIds;
        trackSelectionAnchor = snapshot.trackSelectionAnchor;
        currentNoteId = snapshot.currentNoteId;
        selectedNoteIds = snapshot.selectedNoteIds;
        zoomStart = snapshot.zoomStart;
        zoomLength = snapshot.zoomLength;
        notifyState();
    }
    else
    {
        unloadCurrentTrack();
        selectedTrackIds.clear();
        speed = 1.0;
        monoSum = false;
    }

    // The engine leaves the viewer's speed and mono behind too, also when the
    // restored track could not be loaded and handed them nothing.
    engine.setSpeed (speed);
    engine.setMonoSum (monoSum);

    restoringFromNotesViewer = false;
    sendChangeMessage();
}

void PlayerModel::setNotesViewerArrangement (int value)
{
    if (value == notesViewerArrangement)
        return;

    notesViewerArrangement = value;
    sendChangeMessage();
}

void PlayerModel::openNoteInPlayer (const juce::Uuid& trackId, const Lick& note)
{
    // Closing selects the track from the snapshot, so it has to come before the wanted track is
    // selected.
    setNotesViewerOpen (false);

    if (currentTrackId != trackId)
        selectTrack (trackId, false);

    if (currentTrackId != trackId)
        return;

    if (const auto* track = store->findTrack (trackId))
        for (const auto& candidate : track->licks)
            if (candidate.id == note.id)
            {
                // Played from a copy, so the note does not depend on the store's vector while
                // playNote changes the model.
                playNote (Lick (candidate));
                return;
            }
}

} // namespace tarnwick
