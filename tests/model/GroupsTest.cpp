/*
 * Checks how track groups and note groups are named, renamed and emptied. A request fills a name
 * prompt with a suggestion, the test may change the text as the sheet would, and the commit reads
 * the prompt and clears it, whether or not anything was changed. Taking members out goes straight
 * to the stored data, and a group that has none left is removed with them.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class Groups : public OperationsFixture
{
protected:
    // Returns copies of the tracks in library order. The store itself moves into the model, so
    // these copies are how a test knows the ids afterwards.
    std::vector<Track> makeModelWithTracks (int count)
    {
        auto store = makeStore();
        std::vector<Track> tracks;
        for (int i = 0; i < count; ++i)
            tracks.push_back (addTrack (*store, "T" + juce::String (i), 0.0, 1.0));
        makeModel (std::move (store));
        return tracks;
    }

    // Reads the live document on each call, so a check after a commit or an undo sees the new
    // state.
    const std::vector<ItemGroup>& groups() const { return model->store->document().groups; }
};

TEST_F (Groups, aNewGroupTakesTheSelectionAndARenameIsTrimmedAndUndoable)
{
    const auto t = makeModelWithTracks (3);
    const juce::Uuid stranger;

    model->requestNewTrackGroup ({});
    EXPECT_FALSE (model->trackGroupNamePrompt.has_value());

    // A default juce::Uuid is a fresh random id, so the stranger matches no track in the library.
    model->selectedTrackIds = {t[0].id, t[2].id, stranger};
    model->requestNewTrackGroup (model->selectedTrackIds);
    ASSERT_TRUE (model->trackGroupNamePrompt.has_value());
    EXPECT_EQ (model->trackGroupNamePrompt->name, "Group 1");
    model->commitTrackGroupName();

    ASSERT_EQ (groups().size(), 1u);
    EXPECT_EQ (groups()[0].name, "Group 1");
    EXPECT_EQ (model->selectedTrackIds, (std::set<juce::Uuid>{t[0].id, t[2].id})) << "the stranger drops out";
    EXPECT_TRUE (model->undoStack.empty()) << "a new group is no undoable edit";

    model->requestRenameTrackGroup (groups()[0]);
    // A name of nothing but spaces is empty once trimmed: the prompt closes, the old name stays
    // and no undo entry is made.
    model->trackGroupNamePrompt->name = "   ";
    model->commitTrackGroupName();
    EXPECT_FALSE (model->trackGroupNamePrompt.has_value());
    EXPECT_TRUE (model->undoStack.empty());

    model->requestRenameTrackGroup (groups()[0]);
    model->trackGroupNamePrompt->name = "  Ballads ";
    model->commitTrackGroupName();
    EXPECT_EQ (groups()[0].name, "Ballads");
    EXPECT_EQ (model->undoStack.back().label, "rename of group \"Group 1\"");

    model->undo();
    EXPECT_EQ (groups()[0].name, "Group 1");
}

TEST_F (Groups, takingTracksOutRemovesEveryGroupLeftEmpty)
{
    const auto t = makeModelWithTracks (3);
    model->store->createGroup ("A", {t[0].id, t[1].id});
    model->store->createGroup ("B", {t[2].id});
    // Planted directly in the document, since this group has to be empty before the removal
    // starts.
    model->store->updateDocument ([] (LibraryDocument& d)
                                  { d.groups.push_back (ItemGroup (juce::Uuid(), "Empty", {})); });

    // B loses its only member and "Empty" never had one, so both go; A keeps t[0].
    model->removeTracksFromGroups ({t[1].id, t[2].id});

    ASSERT_EQ (groups().size(), 1u);
    EXPECT_EQ (groups()[0].name, "A");
    EXPECT_EQ (groups()[0].members, (std::vector<juce::Uuid>{t[0].id}));
}

TEST_F (Groups, noteGroupsAreNamedFromTheirOwnTrackAndANameWithoutATrackStillClosesTheSheet)
{
    auto store = makeStore();
    auto other = addTrack (*store, "Other", 0.0, 5.0);
    auto track = addTrack (*store, "Mine", 0.0, 5.0);
    Lick a, b, c;
    a.a = 1;
    b.a = 2;
    c.a = 3;
    store->updateTrack (track.id, [&] (Track& t) { t.licks = {a, b, c}; });
    // The other track already has two groups. Counting those as well would suggest "Group 3"
    // instead of "Group 1".
    store->updateTrack (other.id, [] (Track& t) { t.noteGroups = {ItemGroup(), ItemGroup()}; });
    makeModel (std::move (store));
    model->selectTrack (track.id, false);

    model->requestNewNoteGroup ({a.id, b.id, c.id});
    ASSERT_TRUE (model->noteGroupNamePrompt.has_value());
    EXPECT_EQ (model->noteGroupNamePrompt->name, "Group 1");
    model->commitNoteGroupName();
    ASSERT_EQ (storedTrack (track.id).noteGroups.size(), 1u);

    // Two of three members leave, so the group lives on with c alone until the next call takes
    // that one too.
    model->removeNotesFromGroups ({a.id, b.id});
    ASSERT_EQ (storedTrack (track.id).noteGroups.size(), 1u);
    model->removeNotesFromGroups ({c.id});
    EXPECT_TRUE (storedTrack (track.id).noteGroups.empty());

    // No current track: the sheet's Save closes it and changes nothing.
    model->requestRenameNoteGroup (ItemGroup (juce::Uuid(), "Old", {}));
    model->unloadCurrentTrack();
    model->noteGroupNamePrompt->name = "New";
    model->commitNoteGroupName();
    EXPECT_FALSE (model->noteGroupNamePrompt.has_value());
    EXPECT_FALSE (model->hasPendingPrompt());
}
} // namespace tarnwick::test
