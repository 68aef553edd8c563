/*
 * Exercises the model's note operations on a library with one track: adding, editing, deleting,
 * clearing, moving and playing notes, and undoing such changes. The tests start from
 * makeModelWithNotes, which stores the notes before the model is built and then selects the track.
 * Adding and editing go through a prompt that is requested, filled in and committed. Results are
 * read back with storedTrack, because the track a test holds is a copy that does not follow later
 * changes.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
namespace
{
Lick makeNote (const juce::String& name, double a, double b, std::vector<juce::String> tags = {})
{
    Lick note;
    note.name = name;
    note.a = a;
    note.b = b;
    note.tags = std::move (tags);
    return note;
}
} // namespace

class Notes : public OperationsFixture
{
protected:
    Track makeModelWithNotes (std::vector<Lick> notes)
    {
        auto store = makeStore();
        auto track = addTrack (*store, "Tune", 10.0);
        // The notes are written to the store before there is a model, so they leave nothing on its
        // undo stack.
        store->updateTrack (track.id, [&notes] (Track& t) { t.licks = notes; });
        makeModel (std::move (store));
        model->selectTrack (track.id, false);
        // The copy from addTrack predates the notes, so the track is read again to get them with
        // their ids.
        return storedTrack (track.id);
    }

    std::vector<juce::String> noteNames (const juce::Uuid& trackId) const
    {
        std::vector<juce::String> names;
        for (const auto& note : model->store->findTrack (trackId)->licks)
            names.push_back (note.name);
        return names;
    }
};

TEST_F (Notes, addingProposesTheNextNumberAndSavesTheLoopInEitherOrder)
{
    const auto track =
        makeModelWithNotes ({makeNote ("a", 1, 2), makeNote ("b", 3, 4), makeNote ("c", 5, 6)});

    // This loop is only 0.049 s long, too short for a note, so the request opens no prompt.
    model->loopA = 7.0;
    model->loopB = 7.049;
    EXPECT_FALSE (model->canAddNote());
    model->requestAddNote();
    EXPECT_FALSE (model->notePrompt.has_value());

    model->loopA = 7.5;
    model->loopB = 8.5;
    model->requestAddNote();
    ASSERT_TRUE (model->notePrompt.has_value());
    // The number comes from the count of notes, not from their names: a, b and c make three, so
    // the next is 4.
    EXPECT_EQ (model->notePrompt->name, "note 4");

    // The ends may be swapped while the sheet is open.
    std::swap (model->loopA, model->loopB);

    model->notePrompt->name = "  riff ";
    // The text is split at commas, and each piece loses its blanks and leading "#". Empty pieces
    // are dropped, and "blues" repeats "Blues" apart from case, so the first spelling stays and
    // two tags remain.
    model->notePrompt->tagsText = "#Blues, blues, , ii-V ";
    model->commitNotePrompt();

    const auto added = storedTrack (track.id).licks.back();
    EXPECT_EQ (added.name, "riff");
    // The loop ran from 8.5 back to 7.5 at the commit, yet the smaller end is stored as the start.
    EXPECT_EQ (added.a, 7.5);
    EXPECT_EQ (added.b, 8.5);
    EXPECT_EQ (added.tags, (std::vector<juce::String>{"Blues", "ii-V"}));
    EXPECT_TRUE (model->undoStack.empty()) << "adding a note is not an undoable edit";
}

TEST_F (Notes, anEditIsUndoableOnlyWhenSomethingChangedCaseIncluded)
{
    const auto track = makeModelWithNotes ({makeNote ("solo", 1, 2, {"Blues"})});
    const auto note = track.licks.front();

    model->requestEditNote (note);
    ASSERT_TRUE (model->notePrompt.has_value());
    EXPECT_EQ (model->notePrompt->tagsText, "Blues");
    // Committing the prompt untouched leaves no undo step.
    model->commitNotePrompt();
    EXPECT_TRUE (model->undoStack.empty());

    model->requestEditNote (note);
    // Only the case differs here. That counts as an edit, although case is ignored when repeated
    // tags are dropped from one text.
    model->notePrompt->tagsText = "blues";
    model->commitNotePrompt();
    ASSERT_EQ (model->undoStack.size(), 1u);
    EXPECT_EQ (model->undoStack.back().label, "edit of note \"solo\"");
    EXPECT_EQ (storedTrack (track.id).licks.front().tags, (std::vector<juce::String>{"blues"}));

    model->undo();
    EXPECT_EQ (storedTrack (track.id).licks.front().tags, (std::vector<juce::String>{"Blues"}));

    model->requestEditNote (note);
    // A name of blanks alone closes the prompt and keeps the old name.
    model->notePrompt->name = "   ";
    model->commitNotePrompt();
    EXPECT_FALSE (model->notePrompt.has_value());
    EXPECT_EQ (storedTrack (track.id).licks.front().name, "solo");
}

TEST_F (Notes, undoingAClearBringsTheNotesBackAndKeepsNotesAddedSince)
{
    const auto track = makeModelWithNotes ({makeNote ("one", 1, 2), makeNote ("two", 3, 4)});
    model->store->createNoteGroup (track.id, "Pair", {track.licks[0].id, track.licks[1].id});

    model->clearNotes();
    EXPECT_TRUE (storedTrack (track.id).licks.empty());

    // This note is added between the clear and its undo. Adding leaves no undo step, so the undo
    // below still reverses the clear.
    model->loopA = 5.0;
    model->loopB = 6.0;
    model->requestAddNote();
    model->notePrompt->name = "later";
    model->commitNotePrompt();

    model->undo();
    EXPECT_EQ (noteNames (track.id), (std::vector<juce::String>{"one", "two", "later"}));
    const auto rows = model->noteListEntries();
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows.front().kind, 0) << "the cleared notes are back in their group";
}

TEST_F (Notes, aDeletedNoteReturnsLastAndInNoGroup)
{
    const auto track = makeModelWithNotes ({makeNote ("one", 1, 2, {"x"}), makeNote ("two", 3, 4)});
    const auto one = track.licks[0];
    // The group holds this one note, so deleting the note removes the group as well.
    model->store->createNoteGroup (track.id, "Solo", {one.id});
    model->selectedNoteIds = {one.id};

    model->deleteNote (one);
    EXPECT_TRUE (model->selectedNoteIds.empty());
    EXPECT_TRUE (storedTrack (track.id).noteGroups.empty());

    // Undo appends the note, so "two" alone becomes "two", "one". The group that went with it is
    // not made again.
    model->undo();
    const auto back = storedTrack (track.id).licks.back();
    EXPECT_EQ (back, one);
    EXPECT_TRUE (storedTrack (track.id).noteGroups.empty());
}

TEST_F (Notes, movingANoteToTheLoopNeedsADifferentLongEnoughLoop)
{
    const auto track = makeModelWithNotes ({makeNote ("one", 1, 2)});
    const auto note = track.licks[0];

    // The loop equals the note's own passage, so there is nothing to move and no undo step is
    // recorded.
    model->loopA = 1.0;
    model->loopB = 2.0;
    EXPECT_FALSE (model->canSetNoteLoopFromLoop (note));
    model->setNoteLoopFromLoop (note);
    EXPECT_TRUE (model->undoStack.empty());

    model->loopA = 1.5;
    model->loopB = 2.5;
    model->setNoteLoopFromLoop (note);
    EXPECT_EQ (storedTrack (track.id).licks[0].a, 1.5);
    EXPECT_EQ (model->currentNoteId, note.id);

    model->undo();
    EXPECT_EQ (storedTrack (track.id).licks[0].a, 1.0);
    EXPECT_EQ (storedTrack (track.id).licks[0].b, 2.0);
}

TEST_F (Notes, playingANoteLoopsItsPassageAndClearAllEmptiesTheTrack)
{
    const auto track = makeModelWithNotes ({makeNote ("one", 1, 2)});
    // Gives clearAll a marker to remove besides the note.
    model->addMarkerAtPlayhead();

    model->playNote (track.licks[0]);
    EXPECT_EQ (model->currentNoteId, track.licks[0].id);
    EXPECT_EQ (model->loopA, 1.0);
    EXPECT_EQ (model->loopB, 2.0);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_NEAR (model->position, 1.0, 0.01);

    model->clearAll();
    EXPECT_TRUE (storedTrack (track.id).licks.empty());
    EXPECT_TRUE (storedTrack (track.id).markers.empty());
    // The loop and the current note id go too, as the id would otherwise name a note that no
    // longer exists.
    EXPECT_FALSE (model->loopA.has_value());
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_FALSE (model->currentNoteId.has_value());
}
} // namespace tarnwick::test
