/*
 * Drives the model's track and note selection directly, without any view: shift-click ranges,
 * toggles, steps to a neighbour, and the choice of ids an action applies to. Each test fills a
 * store first and then hands it to the model, so later changes go through model->store. A range
 * runs from the anchor over the visible rows, so groups and the search text decide which ids it
 * takes in. Selection, anchor and current item are separate state, and the tests check that a
 * gesture moves only the ones it should.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class TrackAndNoteSelection : public OperationsFixture
{
protected:
    std::vector<Track> makeModelWithTracks (const std::vector<juce::String>& titles)
    {
        auto store = makeStore();
        std::vector<Track> tracks;
        for (const auto& title : titles)
            tracks.push_back (addTrack (*store, title, 0.0, 30.0));
        // The move leaves the local store empty, so all tracks must be added before this. The
        // returned tracks are copies from that time: take ids from them, but read changing fields
        // from the model's store.
        makeModel (std::move (store));
        return tracks;
    }
};

TEST_F (TrackAndNoteSelection, aRangeFromATrackListedInTwoGroupsStartsAtItsFirstRow)
{
    const auto t = makeModelWithTracks ({"Shared", "A", "B", "C"});
    model->store->updateDocument (
        [&] (LibraryDocument& d)
        {
            d.groups = {ItemGroup (juce::Uuid(), "One", {t[0].id, t[1].id}),
                        ItemGroup (juce::Uuid(), "Two", {t[2].id, t[0].id})};
        });
    // Rows: One: Shared, A; Two: Shared, B; then C.
    ASSERT_EQ (model->visibleTrackIds(),
               (std::vector<juce::Uuid>{t[0].id, t[1].id, t[0].id, t[2].id, t[3].id}));

    model->trackSelectionAnchor = t[1].id;
    model->extendTrackSelection (t[0].id);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{t[0].id, t[1].id}));

    // Shared has rows 0 and 2, and C is row 4. A range from row 0 takes in A at row 1; one from
    // row 2 would give Shared, B and C without A.
    model->trackSelectionAnchor = t[0].id;
    model->extendTrackSelection (t[3].id);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{t[0].id, t[1].id, t[2].id, t[3].id}));
    EXPECT_EQ (model->trackSelectionAnchor, t[0].id);
    EXPECT_FALSE (model->currentTrackId.has_value()) << "a range selects, it does not load";
}

TEST_F (TrackAndNoteSelection, anAnchorHiddenByTheSearchMakesAShiftClickAPlainClick)
{
    const auto t = makeModelWithTracks ({"Alpha", "Beta", "Gamma"});
    // The first toggle selects Alpha and the second clears it again, leaving an anchor that is not
    // itself selected.
    model->toggleTrackSelected (t[0].id);
    model->toggleTrackSelected (t[0].id);
    EXPECT_TRUE (model->selectedTrackIds.empty());
    EXPECT_EQ (model->trackSelectionAnchor, t[0].id) << "a toggle off keeps the anchor";

    // "a" occurs in all three titles, so the anchor's row is still visible and the range covers
    // the whole list.
    model->setTrackSearchText ("a");
    model->extendTrackSelection (t[2].id);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{t[0].id, t[1].id, t[2].id}));

    // Now only Gamma is visible and the anchor Alpha has no row to start from. The click replaces
    // the three selected ids and also makes Gamma current, which a range does not do.
    model->setTrackSearchText ("gam");
    model->extendTrackSelection (t[2].id);
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{t[2].id}));
    EXPECT_EQ (model->currentTrackId, t[2].id);

    // Gamma is outside this selection, so an action on it takes Gamma alone; Beta is inside, so it
    // brings Alpha along. The search still hides both, yet neither is dropped.
    model->selectedTrackIds = {t[0].id, t[1].id};
    EXPECT_EQ (model->trackIdsForAction (t[2].id), (std::set<juce::Uuid>{t[2].id}));
    EXPECT_EQ (model->trackIdsForActionInOrder (t[1].id), (std::vector<juce::Uuid>{t[0].id, t[1].id}));
}

TEST_F (TrackAndNoteSelection, steppingThroughTracksStopsAtTheEndsAndStartsAtZero)
{
    auto store = makeStore();
    std::vector<Track> t;
    for (auto title : {"One", "Two", "Three"})
        t.push_back (addTrack (*store, title, 15.0));
    makeModel (std::move (store));

    // Nothing has been selected yet, so a step back lands on the last track.
    model->selectAdjacentTrack (-1);
    EXPECT_EQ (model->currentTrackId, t[2].id);
    model->selectAdjacentTrack (1);
    EXPECT_EQ (model->currentTrackId, t[2].id) << "no wrap-around";

    // With 12.0 stored as the last position, a step that resumed the track would show 12.0 here
    // instead of 0.0.
    model->store->updateTrack (t[1].id, [] (Track& track) { track.lastPosition = 12.0; });
    model->selectAdjacentTrack (-1);
    EXPECT_EQ (model->currentTrackId, t[1].id);
    EXPECT_EQ (model->position, 0.0);
}

TEST_F (TrackAndNoteSelection, steppingThroughNotesFollowsTheirStoredOrderAndClamps)
{
    auto store = makeStore();
    auto track = addTrack (*store, "Notes", 0.0, 30.0);
    Lick late, early;
    late.a = 10;
    late.b = 12;
    early.a = 1;
    early.b = 2;
    // The later note is stored first, so stepping by time would reach the other note first and
    // fail below.
    store->updateTrack (track.id, [&] (Track& t) { t.licks = {late, early}; });
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    model->selectAdjacentNote (1);
    EXPECT_EQ (model->currentNoteId, late.id) << "no loop matches: +1 goes to the first stored note";
    model->selectAdjacentNote (1);
    EXPECT_EQ (model->currentNoteId, early.id);
    model->selectAdjacentNote (1);
    EXPECT_EQ (model->currentNoteId, early.id);
    EXPECT_EQ (model->loopA, 1.0);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_TRUE (model->selectedNoteIds.empty());

    // A shift-click with neither anchor nor current note picks the one note, playing nothing.
    model->currentNoteId.reset();
    model->extendNoteSelection (late.id);
    EXPECT_EQ (model->selectedNoteIds, (std::set<juce::Uuid>{late.id}));
    EXPECT_EQ (model->noteSelectionAnchor, late.id);
    // The shift-click before set the anchor on the late note, so this one has a range to extend.
    model->extendNoteSelection (early.id);
    EXPECT_EQ (model->selectedNoteIds, (std::set<juce::Uuid>{late.id, early.id}));
    EXPECT_FALSE (model->isNotePlaying (track.id, early.id));
}
} // namespace tarnwick::test
