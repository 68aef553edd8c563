/*
 * Checks that the notes viewer only borrows the player. Opening it sets the current track, speed
 * and position aside; closing it puts them back, or resets model and engine if no track was
 * current. The viewer keeps its own speed from one opening to the next.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class NotesViewerState : public OperationsFixture
{
};

TEST_F (NotesViewerState, closingRestoresThePlayerAndKeepsTheViewersOwnSpeed)
{
    auto store = makeStore();
    const auto mine = addTrack (*store, "Mine", 20.0);
    const auto other = addTrack (*store, "Other", 20.0);
    makeModel (std::move (store));
    model->selectTrack (mine.id, false);
    model->setSpeed (0.7);
    model->seek (3.0);

    model->setNotesViewerOpen (true);
    // Opening stores the track's 0.7 before the player changes to the viewer's speed, which starts
    // at 1.0.
    EXPECT_EQ (storedTrack (mine.id).speed, 0.7);
    EXPECT_EQ (model->speed, 1.0);

    // Opening it again must not remember the state anew, or closing would restore the viewer's 1.0
    // instead of 0.7.
    model->setNotesViewerOpen (true);
    model->selectTrack (other.id, false);
    model->setSpeed (0.5);
    model->seek (8.0);
    model->setNotesViewerOpen (false);

    EXPECT_EQ (model->currentTrackId, mine.id);
    EXPECT_EQ (model->speed, 0.7);
    EXPECT_NEAR (model->position, 3.0, 0.01);
    EXPECT_EQ (model->notesViewerSpeed, 0.5);
    EXPECT_EQ (storedTrack (other.id).speed, 1.0) << "the viewer writes nothing back";
    EXPECT_EQ (model->store->document().selectedTrackID, mine.id);
    EXPECT_FALSE (model->noteSelectionAnchor.has_value());

    model->setNotesViewerOpen (true);
    EXPECT_EQ (model->speed, 0.5);
}

TEST_F (NotesViewerState, closingWithoutAPreviousTrackResetsTheEngineToo)
{
    auto store = makeStore();
    const auto other = addTrack (*store, "Other", 5.0);
    makeModel (std::move (store));

    model->setNotesViewerOpen (true);
    model->selectTrack (other.id, false);
    model->setSpeed (0.5);
    model->setMonoSum (true);
    model->setNotesViewerOpen (false);

    EXPECT_FALSE (model->currentTrackId.has_value());
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_EQ (model->speed, 1.0);
    EXPECT_FALSE (model->monoSum);
    // The model's fields could be reset while the engine kept its old settings, so both are
    // checked.
    EXPECT_EQ (model->engine.getSpeed(), 1.0);
    EXPECT_FALSE (model->engine.isMonoSum());
}
} // namespace tarnwick::test
