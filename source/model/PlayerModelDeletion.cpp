/*
 * Deletes tracks and notes in two steps: a request stores what is to go and announces it, and a
 * commit carries it out. A committed track deletion then passes through two lists. It is held
 * while it can be undone, then waits until a save covers it, and only after that are its files
 * handed to the store for removal. Undoing takes it off the first list, so its files are never
 * handed over.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
void PlayerModel::requestDeleteTracks (const std::set<juce::Uuid>& ids)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::set<juce::Uuid> existing;
    for (const auto& id : ids)
        if (store->findTrack (id) != nullptr)
            existing.insert (id);

    // When the store knows none of the ids, an earlier pending request stays as it was and no
    // message is sent.
    if (existing.empty())
        return;

    pendingDeleteTracks = std::move (existing);
    sendChangeMessage();
}

void PlayerModel::commitDeleteTracks()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!pendingDeleteTracks)
        return;

    // Taken out and cleared before anything is deleted, so a second commit finds nothing pending
    // and returns.
    const auto ids = std::move (*pendingDeleteTracks);
    pendingDeleteTracks.reset();

    for (const auto& id : ids)
        selectedTrackIds.erase (id);
    if (trackSelectionAnchor && ids.count (*trackSelectionAnchor) > 0)
        trackSelectionAnchor.reset();

    // This has to come before removeTracks, while the store still holds the track being unloaded.
    if (currentTrackId && ids.count (*currentTrackId) > 0)
        unloadCurrentTrack();

    const auto removal = store->removeTracks (ids);

    std::vector<Track> removedTracks;
    for (const auto& removed : removal.removed)
        removedTracks.push_back (removed.track);

    const auto label = removedTracks.size() == 1
                           ? "delete of \"" + removedTracks.front().title + "\""
                           : "delete of " + juce::String ((int)removedTracks.size()) + " tracks";

    // While the entry can be undone its tracks' files stay in use, also for the
    // entries below it that might share them.
    const auto serial = ++nextDeletionSerial;
    // The edit serial is read after removeTracks, so a save that reaches it includes the removal.
    // The deletion is listed before pushUndo, so whatever that call sets off already sees these
    // files as held.
    deletionsOnUndoStack.push_back ({serial, store->editSerial(), removedTracks});

    pushUndo (
        label,
        [this, removal, serial]
        {
            // The entry is found by its serial because its position shifts as others leave the
            // list. It must go, or its files would later be disposed of although the tracks are
            // back.
            std::erase_if (deletionsOnUndoStack,
                           [serial] (const HeldDeletion& held) { return held.serial == serial; });
            store->restoreTracks (removal);
            rescanMissingMedia();
        },
        [this, serial] { disposeOfDeletedTracks (serial); });

    rescanMissingMedia();
    sendChangeMessage();
}

void PlayerModel::disposeOfDeletedTracks (int deletionSerial)
{
    // A deletion that was undone is no longer listed, so a call for it ends here.
    const auto held =
        std::find_if (deletionsOnUndoStack.begin(), deletionsOnUndoStack.end(),
                      [deletionSerial] (const HeldDeletion& h) { return h.serial == deletionSerial; });
    if (held == deletionsOnUndoStack.end())
        return;

    // The deletion can no longer be undone; its files go once a save without its
    // tracks reached the disk, since until then "library.json" still names them.
    deletionsAwaitingSave.push_back (std::move (*held));
    deletionsOnUndoStack.erase (held);
    // Tried at once, since the last save may already cover this deletion.
    disposeOfSavedDeletions();
}

void PlayerModel::disposeOfSavedDeletions()
{
    const auto saved = store->savedEditSerial();
    std::vector<HeldDeletion> due;

    for (auto it = deletionsAwaitingSave.begin(); it != deletionsAwaitingSave.end();)
    {
        // A deletion made at edit 12 stays while the last save is at 11, and is due once a save
        // has reached 12 or more.
        if (it->editSerial <= saved)
        {
            due.push_back (std::move (*it));
            it = deletionsAwaitingSave.erase (it);
        }
        else
        {
            ++it;
        }
    }

    if (due.empty())
        return;

    // Built after the due deletions left their list, from those that can still be undone, so a
    // file shared with one of them is kept for now.
    std::set<juce::String> mediaInUse, videosInUse;
    for (const auto& other : deletionsOnUndoStack)
        for (const auto& track : other.tracks)
        {
            mediaInUse.insert (track.fileName);
            if (track.videoFileName.isNotEmpty())
                videosInUse.insert (track.videoFileName);
        }

    // The store spares files that tracks of the library still use; a track a
    // newer undo entry can bring back needs its files just as much.
    std::vector<Track> disposable;
    for (auto& deletion : due)
        for (auto& track : deletion.tracks)
    {
        if (mediaInUse.count (track.fileName) > 0)
            continue;
        // Only the video is shared, so its name is blanked and the audio file can still go.
        if (videosInUse.count (track.videoFileName) > 0)
            track.videoFileName = {};
        disposable.push_back (std::move (track));
    }

    if (!disposable.empty())
        store->deleteUnusedFiles (disposable);
}

void PlayerModel::requestDeleteNote (const Lick& note)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The note's own track, whichever track is current when the user confirms.
    const auto holds = [&note] (const Track& track)
    {
        return std::any_of (track.licks.begin(), track.licks.end(),
                            [&note] (const Lick& lick) { return lick.id == note.id; });
    };

    pendingDeleteNoteTrack.reset();

    // The current track is tried first and wins if several tracks hold a lick with this id. When
    // none does, the pending track stays empty and the commit deletes no note.
    if (const auto* current = currentTrackId ? store->findTrack (*currentTrackId) : nullptr;
        current != nullptr && holds (*current))
        pendingDeleteNoteTrack = current->id;
    else
        for (const auto& track : store->document().tracks)
            if (holds (track))
            {
                pendingDeleteNoteTrack = track.id;
                break;
            }

    pendingDeleteNote = note;
    sendChangeMessage();
}

void PlayerModel::commitDeleteNote()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!pendingDeleteNote)
        return;

    const auto note = std::move (*pendingDeleteNote);
    const auto trackId = pendingDeleteNoteTrack;
    pendingDeleteNote.reset();
    pendingDeleteNoteTrack.reset();

    currentNoteId.reset();

    if (trackId)
        deleteNoteOfTrack (*trackId, note);

    sendChangeMessage();
}

} // namespace tarnwick
