#include "model/PlayerModel.h"

namespace tarnwick
{
void PlayerModel::requestDeleteTracks (const std::set<juce::Uuid>& ids)
{
    std::set<juce::Uuid> existing;
    for (const auto& id : ids)
        if (store->findTrack (id) != nullptr)
            existing.insert (id);

    if (existing.empty())
        return;

    pendingDeleteTracks = std::move (existing);
    sendChangeMessage();
}

void PlayerModel::commitDeleteTracks()
{
    if (!pendingDeleteTracks)
        return;

    const auto ids = std::move (*pendingDeleteTracks);
    pendingDeleteTracks.reset();

    for (const auto& id : ids)
        selectedTrackIds.erase (id);
    if (trackSelectionAnchor && ids.count (*trackSelectionAnchor) > 0)
        trackSelectionAnchor.reset();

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
    deletionsOnUndoStack.push_back ({serial, removedTracks});

    pushUndo (
        label,
        [this, removal, serial]
        {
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
    const auto held =
        std::find_if (deletionsOnUndoStack.begin(), deletionsOnUndoStack.end(),
                      [deletionSerial] (const HeldDeletion& h) { return h.serial == deletionSerial; });
    if (held == deletionsOnUndoStack.end())
        return;

    auto tracks = std::move (held->tracks);
    deletionsOnUndoStack.erase (held);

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
    for (auto& track : tracks)
    {
        if (mediaInUse.count (track.fileName) > 0)
            continue;
        if (videosInUse.count (track.videoFileName) > 0)
            track.videoFileName = {};
        disposable.push_back (std::move (track));
    }

    if (!disposable.empty())
        store->deleteUnusedFiles (disposable);
}

void PlayerModel::requestDeleteNote (const Lick& note)
{
    pendingDeleteNote = note;
    sendChangeMessage();
}

void PlayerModel::commitDeleteNote()
{
    if (!pendingDeleteNote)
        return;

    const auto note = std::move (*pendingDeleteNote);
    pendingDeleteNote.reset();

    currentNoteId.reset();
    deleteNote (note);
    sendChangeMessage();
}

} // namespace tarnwick
