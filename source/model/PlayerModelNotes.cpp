/*
 * Adds, edits, deletes, colours and loops over the notes kept in a track's licks. Adding and
 * editing go through notePrompt: a request fills it, and commitNotePrompt takes it out, checks it
 * and writes the result through the store. Edits, deletions and clearing push an undo step before
 * the store changes, while the old values can still be read. The undo steps hold ids and copies
 * rather than pointers into a track, and look the note up again when they run. Selection, anchor
 * and current note are kept in step with what is removed.
 */
#include "model/PlayerModel.h"

namespace tarnwick
{
namespace
{
// The pointer leads into the track's own vector, so it holds only until licks grows, shrinks or is
// replaced. Null means the note is gone, which the undo steps and store updates treat as nothing
// to do.
Lick* findNote (Track& track, const juce::Uuid& noteId)
{
    const auto found = std::find_if (track.licks.begin(), track.licks.end(),
                                     [&noteId] (const Lick& note) { return note.id == noteId; });
    return found == track.licks.end() ? nullptr : &*found;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

// The same condition requestAddNote checks again for itself, so a request made while this is false
// opens no prompt.
bool PlayerModel::canAddNote() const
{
    return currentTrackId.has_value() && isLoopLongEnough (loopA, loopB);
}

void PlayerModel::requestAddNote()
{
    const auto track = currentTrack();
    if (!track || !isLoopLongEnough (loopA, loopB))
        return;

    if (playing)
        pause();

    // The empty id marks the prompt as one for a new note, which is how commitNotePrompt tells the
    // two cases apart. With three notes in the track the suggested name is "note 4"; after a
    // deletion a number can come up twice, as notes are told apart by id and not by name.
    notePrompt = NotePrompt{std::nullopt, "note " + juce::String ((int)track->licks.size() + 1), {}};
    sendChangeMessage();
}

void PlayerModel::requestEditNote (const Lick& note)
{
    if (playing)
        pause();

    juce::StringArray tags;
    for (const auto& tag : note.tags)
        tags.add (tag);

    // The tags become one editable text here and go back through parseTags on commit, so the
    // separator has to be one that parseTags splits at.
    notePrompt = NotePrompt{note.id, note.name, tags.joinIntoString (", ")};
    sendChangeMessage();
}

void PlayerModel::commitNotePrompt()
{
    if (!notePrompt)
    {
        sendChangeMessage();
        return;
    }

    // The prompt is taken out and closed before anything is checked, so each early return below
    // leaves it closed. A name of nothing but spaces therefore discards the entry instead of
    // asking again.
    const auto prompt = std::move (*notePrompt);
    notePrompt.reset();
    sendChangeMessage();

    if (!currentTrackId)
        return;

    const auto name = prompt.name.trim();
    if (name.isEmpty())
        return;

    const auto tags = parseTags (prompt.tagsText);
    const auto trackId = *currentTrackId;

    if (prompt.noteId)
    {
        auto track = currentTrack();
        if (!track)
            return;

        // Name and tags are compared after trimming and parsing, so confirming an edit without a
        // real change leaves no undo step behind.
        const auto* note = findNote (*track, *prompt.noteId);
        if (note == nullptr || (note->name == name && note->tags == tags))
            return;

        const auto noteId = note->id;
        // The init captures copy the old name and tags as the lambda is made, which is why this
        // has to come before the update below overwrites them.
        pushUndo ("edit of note " + quoted (note->name),
                  [this, trackId, noteId, oldName = note->name, oldTags = note->tags]
                  {
                      store->updateTrack (trackId,
                                          [&] (Track& t)
                                          {
                                              if (auto* n = findNote (t, noteId))
                                              {
                                                  n->name = oldName;
                                                  n->tags = oldTags;
                                              }
                                          });
                  },
                  {});

        store->updateTrack (trackId,
                            [&] (Track& t)
                            {
                                if (auto* n = findNote (t, noteId))
                                {
                                    n->name = name;
                                    n->tags = tags;
                                }
                            });
        return;
    }

    // The loop is read at commit time, not when the prompt was opened, so it may have been cleared
    // in between.
    if (!loopA || !loopB)
        return;

    Lick note;
    note.name = name;
    // The loop ends may have been set in either order: with loopA at 12 and loopB at 8 the note
    // runs from 8 to 12.
    note.a = std::min (*loopA, *loopB);
    note.b = std::max (*loopA, *loopB);
    note.colorLabel = 0;
    note.tags = tags;
    store->updateTrack (trackId, [&note] (Track& t) { t.licks.push_back (note); });
}

void PlayerModel::deleteNote (const Lick& note)
{
    if (currentTrackId)
        deleteNoteOfTrack (*currentTrackId, note);
}

// Takes the track's id so that a note can also be deleted from a track that is not the current
// one. The current track's deleteNote ends up here too.
void PlayerModel::deleteNoteOfTrack (const juce::Uuid& trackId, const Lick& note)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* track = store->findTrack (trackId);

    // Nothing removed, nothing to undo: an undo must never add a note twice.
    if (track == nullptr || std::none_of (track->licks.begin(), track->licks.end(),
                                          [&note] (const Lick& lick) { return lick.id == note.id; }))
        return;

    // A full copy from the store, not the caller's note, which may be out of date. It has to be
    // made before the removal, as the undo step puts back exactly this.
    const auto stored = *std::find_if (track->licks.begin(), track->licks.end(),
                                       [&note] (const Lick& lick) { return lick.id == note.id; });

    // Undo appends the note: deleting B from A, B, C and undoing gives A, C, B. The check by id
    // keeps it from being added beside one already there.
    pushUndo ("deleted note " + quoted (stored.name),
              [this, trackId, stored]
              {
                  store->updateTrack (trackId,
                                      [&stored] (Track& t)
                                      {
                                          if (findNote (t, stored.id) == nullptr)
                                              t.licks.push_back (stored);
                                      });
              },
              {});

    // A deleted id left in the selection would still be handed out by noteIdsForAction, and one
    // left as anchor would be the start of a range that can no longer be found.
    selectedNoteIds.erase (note.id);
    if (noteSelectionAnchor == note.id)
        noteSelectionAnchor.reset();
    if (currentNoteId == note.id)
        currentNoteId.reset();

    store->removeLick (trackId, note.id);
}

void PlayerModel::clearNotes()
{
    const auto track = currentTrack();
    if (!track || track->licks.empty())
        return;

    const auto trackId = track->id;
    pushUndo ("cleared notes",
              [this, trackId, cleared = track->licks]
              {
                  // Notes made after the clear stay; the cleared ones come back ahead of them.
                  store->updateTrack (trackId,
                                      [&cleared] (Track& t)
                                      {
                                          // With A and B cleared and C made since, undo gives A,
                                          // B, C. Were A back already, only B would be put in
                                          // front.
                                          std::vector<Lick> restored;
                                          for (const auto& note : cleared)
                                              if (findNote (t, note.id) == nullptr)
                                                  restored.push_back (note);
                                          t.licks.insert (t.licks.begin(), restored.begin(), restored.end());
                                      });
              },
              {});

    // The cleared notes can be neither selected nor current any more.
    selectedNoteIds.clear();
    noteSelectionAnchor.reset();
    currentNoteId.reset();

    store->updateTrack (trackId, [] (Track& t) { t.licks.clear(); });
}

void PlayerModel::clearAll()
{
    clearNotes();
    clearMarkers();
    clearLoop();
}

// The length check has to come first and be false for an unset end, since the comparison after it
// dereferences both. A loop equal to the note's own range also gives false, as there would be
// nothing to change.
bool PlayerModel::canSetNoteLoopFromLoop (const Lick& note) const
{
    return isLoopLongEnough (loopA, loopB) && (*loopA != note.a || *loopB != note.b);
}

void PlayerModel::setNoteLoopFromLoop (const Lick& note)
{
    if (!currentTrackId || !canSetNoteLoopFromLoop (note))
        return;

    const auto trackId = *currentTrackId;
    const auto noteId = note.id;

    // The undo step puts the note's ends back but leaves the player's loop and the current note as
    // they are.
    pushUndo ("loop change of note " + quoted (note.name),
              [this, trackId, noteId, oldA = note.a, oldB = note.b]
              {
                  store->updateTrack (trackId,
                                      [&] (Track& t)
                                      {
                                          if (auto* n = findNote (t, noteId))
                                          {
                                              n->a = oldA;
                                              n->b = oldB;
                                          }
                                      });
              },
              {});

    store->updateTrack (trackId,
                        [&, a = *loopA, b = *loopB] (Track& t)
                        {
                            if (auto* n = findNote (t, noteId))
                            {
                                n->a = a;
                                n->b = b;
                            }
                        });

    // The note's range now equals the loop, so it becomes the current note.
    currentNoteId = noteId;
    sendChangeMessage();
}

// applyLoop takes no arguments, so both ends and the enabled flag have to be set before it is
// called. Playback is not started here; playNote adds that.
void PlayerModel::loopOverNote (const Lick& note)
{
    currentNoteId = note.id;
    loopA = note.a;
    loopB = note.b;
    loopEnabled = true;
    setPlayStart (note.a);
    applyLoop();
    seek (note.a);
}

void PlayerModel::playNote (const Lick& note)
{
    loopOverNote (note);

    // togglePlayPause would pause a player that is already running, so it is called only when
    // stopped.
    if (!playing)
        togglePlayPause();

    sendChangeMessage();
}

// Works on the current track alone and pushes no undo step; an id not found there is ignored.
void PlayerModel::setNoteColorLabel (int colour, const juce::Uuid& noteId)
{
    if (!currentTrackId)
        return;

    store->updateTrack (*currentTrackId,
                        [&] (Track& t)
                        {
                            if (auto* n = findNote (t, noteId))
                                n->colorLabel = colour;
                        });
}

// Each id is a store update of its own, and ids that are not in the current track are passed over.
void PlayerModel::setNotesColorLabel (int colour, const std::set<juce::Uuid>& noteIds)
{
    for (const auto& id : noteIds)
        setNoteColorLabel (colour, id);
}

} // namespace tarnwick
