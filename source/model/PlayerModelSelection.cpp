/*
 * Handles which tracks and notes are selected, and steps or plays through them. Selection is a set
 * of ids plus an anchor from which a range is extended, and it is separate from the current track
 * or note, which is what the player works on. Actions ask for the ids they apply to, so a click
 * inside a selection reaches all of it and one outside reaches a single item. Tracks and notes
 * follow the same scheme, with small differences in fallback and stepping.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
// Gives the ids from one end to the other, both included, whichever comes first. With the order A,
// B, C, D, going from D to B gives i = 3 and j = 1, so positions 1 to 3 are taken: B, C and D. An
// unset anchor, or an end not in the list, gives nullopt and leaves the choice to the caller.
std::optional<std::set<juce::Uuid>> PlayerModel::rangeBetween (const std::vector<juce::Uuid>& order,
                                                               std::optional<juce::Uuid> from,
                                                               const juce::Uuid& to)
{
    // A track listed under two groups appears twice; the range runs from its first
    // appearance, whichever row the anchor was clicked on.
    const auto indexOf = [&order] (const juce::Uuid& id)
    {
        const auto found = std::find (order.begin(), order.end(), id);
        return found == order.end() ? -1 : (int)std::distance (order.begin(), found);
    };

    const auto i = from ? indexOf (*from) : -1;
    const auto j = indexOf (to);

    if (i < 0 || j < 0)
        return std::nullopt;

    return std::set<juce::Uuid> (order.begin() + std::min (i, j), order.begin() + std::max (i, j) + 1);
}

void PlayerModel::selectSingleTrack (const juce::Uuid& id)
{
    selectedTrackIds = {id};
    trackSelectionAnchor = id;
    selectTrack (id, false);
}

void PlayerModel::toggleTrackSelected (const juce::Uuid& id)
{
    // erase returns how many ids it removed, so 0 means the track was not selected and is added
    // now. Only adding moves the anchor; the current track stays as it is either way.
    if (selectedTrackIds.erase (id) == 0)
    {
        selectedTrackIds.insert (id);
        trackSelectionAnchor = id;
    }
    sendChangeMessage();
}

// The anchor stays put when a range is found, so a further extension starts from the same track
// and replaces the earlier range. If either end is not visible, this becomes a plain single
// selection.
void PlayerModel::extendTrackSelection (const juce::Uuid& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto from = trackSelectionAnchor ? trackSelectionAnchor : currentTrackId;

    if (auto range = rangeBetween (visibleTrackIds(), from, id))
    {
        selectedTrackIds = std::move (*range);
        sendChangeMessage();
        return;
    }

    selectSingleTrack (id);
}

std::set<juce::Uuid> PlayerModel::trackIdsForAction (const juce::Uuid& id) const
{
    if (selectedTrackIds.count (id) > 0)
        return selectedTrackIds;
    return {id};
}

// The set is sorted by id, which means nothing to the user, so the library's order is used. Ids no
// longer in the library drop out.
std::vector<juce::Uuid> PlayerModel::trackIdsForActionInOrder (const juce::Uuid& id) const
{
    const auto ids = trackIdsForAction (id);
    std::vector<juce::Uuid> ordered;
    for (const auto& track : store->document().tracks)
        if (ids.count (track.id) > 0)
            ordered.push_back (track.id);
    return ordered;
}

void PlayerModel::selectAdjacentTrack (int delta)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto list = filteredTrackIds();
    if (list.empty())
        return;

    const auto n = (int)list.size();
    // Start for when no track is current or the current one is filtered out: forwards begins at
    // the first, backwards at the last. Otherwise the step is counted from the current track, and
    // one past either end does nothing: at position 4 of 5 tracks, +1 gives 5 and returns.
    int target = delta > 0 ? 0 : n - 1;

    if (currentTrackId)
    {
        const auto found = std::find (list.begin(), list.end(), *currentTrackId);
        if (found != list.end())
        {
            target = (int)std::distance (list.begin(), found) + delta;
            if (target < 0 || target >= n)
                return;
        }
    }

    selectTrack (list[(size_t)target], false);
    seek (0.0);
}

void PlayerModel::playTrack (const juce::Uuid& id)
{
    // A track already playing is left alone; a paused one still goes through selectTrack.
    if (currentTrackId == id && playing)
        return;
    selectTrack (id, true);
}

void PlayerModel::selectTrackIfNotCurrent (const juce::Uuid& id)
{
    if (currentTrackId != id)
        selectTrack (id, false);
}

void PlayerModel::selectSingleNote (const Lick& note)
{
    selectedNoteIds = {note.id};
    noteSelectionAnchor = note.id;
    playNote (note);
}

void PlayerModel::toggleNoteSelected (const juce::Uuid& id)
{
    if (selectedNoteIds.erase (id) == 0)
    {
        selectedNoteIds.insert (id);
        noteSelectionAnchor = id;
    }
    sendChangeMessage();
}

// Keeps the anchor when a range is found, as with tracks. Otherwise the note is selected alone and
// becomes the anchor, without being played as selectSingleNote would do.
void PlayerModel::extendNoteSelection (const juce::Uuid& id)
{
    const auto from = noteSelectionAnchor ? noteSelectionAnchor : currentNoteId;

    if (auto range = rangeBetween (visibleNoteIds(), from, id))
    {
        selectedNoteIds = std::move (*range);
    }
    else
    {
        selectedNoteIds = {id};
        noteSelectionAnchor = id;
    }
    sendChangeMessage();
}

void PlayerModel::extendNoteSelection (const Lick& note)
{
    extendNoteSelection (note.id);
}

std::set<juce::Uuid> PlayerModel::noteIdsForAction (const juce::Uuid& id) const
{
    if (selectedNoteIds.count (id) > 0)
        return selectedNoteIds;
    return {id};
}

void PlayerModel::selectAdjacentNote (int delta)
{
    const auto track = currentTrack();
    if (!track || track->licks.empty())
        return;

    const auto& notes = track->licks;
    const auto n = (int)notes.size();
    int target = delta > 0 ? 0 : n - 1;

    // The position comes from the note whose ends match the loop exactly, not from currentNoteId.
    // Unlike tracks, the step is held at the ends: at the last of 4 notes, +1 gives 4, limited to
    // 3, so the same note is looped again.
    if (loopA && loopB)
    {
        const auto found =
            std::find_if (notes.begin(), notes.end(),
                          [this] (const Lick& note) { return note.a == *loopA && note.b == *loopB; });
        if (found != notes.end())
            target = juce::jlimit (0, n - 1, (int)std::distance (notes.begin(), found) + delta);
    }

    loopOverNote (notes[(size_t)target]);
}

void PlayerModel::playNoteOfTrack (const juce::Uuid& trackId, const juce::Uuid& noteId)
{
    if (currentTrackId != trackId)
        selectTrack (trackId, false);

    // Selecting may not have made the track current, and then the note must not be played over
    // another one.
    if (currentTrackId != trackId)
        return;

    if (const auto* track = store->findTrack (trackId))
    {
        const auto found = std::find_if (track->licks.begin(), track->licks.end(),
                                         [&noteId] (const Lick& note) { return note.id == noteId; });
        if (found != track->licks.end())
            playNote (Lick (*found));
    }
}

bool PlayerModel::isNotePlaying (const juce::Uuid& trackId, const juce::Uuid& noteId) const
{
    // The loop has to be on as well: with it off, playback is not held to the note even if that is
    // still current.
    return playing && loopEnabled && currentTrackId == trackId && currentNoteId == noteId;
}

} // namespace tarnwick
