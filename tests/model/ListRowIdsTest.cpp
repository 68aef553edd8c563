/*
 * Checks that building the model's note and track lists twice gives equal results. That holds only
 * if the id fields a row does not use are null: juce::Uuid() makes a random id, so one left at its
 * default would differ on each build.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class ListRowIds : public OperationsFixture
{
};

TEST_F (ListRowIds, unusedFieldsHoldNilIdsSoEqualDocumentsGiveEqualLists)
{
    auto store = makeStore();
    auto track = addTrack (*store, "Rows", 0.0, 10.0);
    Lick grouped, loose;
    grouped.a = 1.0;
    loose.a = 2.0;
    store->updateTrack (track.id, [&] (Track& t) { t.licks = {grouped, loose}; });
    store->createNoteGroup (track.id, "G", {grouped.id});
    store->createGroup ("Tracks", {track.id});
    addTrack (*store, "Loose", 0.0, 5.0);
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    const auto notes = model->noteListEntries();
    // The rows are the header of G, its one note, then the loose note, so each index below picks a
    // different kind.
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes, model->noteListEntries());
    EXPECT_TRUE (notes[0].note.id.isNull()) << "a header row holds no note";
    EXPECT_TRUE (notes[1].group.id.isNull()) << "a note row holds no group";
    EXPECT_TRUE (notes[2].groupId.isNull()) << "an ungrouped note names no group";

    const auto tracks = model->trackListEntries();
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_EQ (tracks, model->trackListEntries());
    EXPECT_TRUE (tracks[0].track.id.isNull());
    EXPECT_TRUE (tracks[1].group.id.isNull());
    EXPECT_TRUE (tracks[2].groupId.isNull());
}
} // namespace tarnwick::test
