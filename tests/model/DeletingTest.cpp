/*
 * Checks what deleting tracks and notes leaves behind: which media files stay on disk, what undo
 * can bring back and which requests are accepted. Each test fills a store, moves it into the model
 * and from then on works through the model. A deletion takes two calls, a request that sets a
 * pending value and a commit that acts on it.
 */
#include "model/OperationsFixture.h"

namespace tarnwick::test
{
class Deleting : public OperationsFixture
{
protected:
    void pushFillerEntries (int count)
    {
        for (int i = 0; i < count; ++i)
            model->pushUndo ("filler", {}, {});
    }
};

TEST_F (Deleting, aMediaFileNeededByANewerUndoEntryOutlivesTheOlderEntry)
{
    auto store = makeStore();
    auto first = addTrack (*store, "Shared", 1.0);
    // A second track on the same media file, as two imports of one file in "Media" give.
    Track second (juce::Uuid(), first.fileName, "Shared again", {}, {}, std::nullopt, 1.0);
    store->updateDocument ([&second] (LibraryDocument& d) { d.tracks.push_back (second); });
    const auto own = addTrack (*store, "Own", 1.0);
    makeModel (std::move (store));

    model->requestDeleteTracks ({first.id});
    model->commitDeleteTracks();
    EXPECT_EQ (model->undoStack.back().label, "delete of \"Shared\"");
    model->requestDeleteTracks ({second.id});
    model->commitDeleteTracks();
    model->requestDeleteTracks ({own.id});
    model->commitDeleteTracks();

    // The first deletion falls off the stack while the second can still be undone.
    pushFillerEntries (PlayerModel::maxUndoEntries - 3 + 1);
    // Three deletions and maxUndoEntries - 3 + 1 fillers make one entry more than the stack holds,
    // so just the oldest deletion has dropped out. With a limit of 10 that is 3 + 8 = 11.
    EXPECT_TRUE (media (first.fileName).existsAsFile());

    // Then the second one falls off too: nothing needs the file any more.
    pushFillerEntries (1);
    EXPECT_FALSE (media (first.fileName).exists());
    EXPECT_TRUE (media (own.fileName).existsAsFile()) << "the newest deletion can still be undone";

    for (int i = 0; i < PlayerModel::maxUndoEntries; ++i)
        model->undo();
    // Of the three deletions only the newest was still on the stack, so a full round of undos
    // lists one track again.
    ASSERT_EQ (model->store->document().tracks.size(), 1u);
    EXPECT_EQ (model->store->document().tracks[0].id, own.id);
}

TEST_F (Deleting, requestsKeepOnlyExistingTracksAndANoteConfirmationClearsTheCurrentNote)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Notes", 2.0);
    Lick one, two;
    one.name = "one";
    one.a = 0.1;
    one.b = 0.5;
    two.name = "two";
    two.a = 0.6;
    two.b = 0.9;
    store->updateTrack (track.id, [&] (Track& t) { t.licks = {one, two}; });
    makeModel (std::move (store));

    model->requestDeleteTracks ({juce::Uuid()});
    EXPECT_FALSE (model->pendingDeleteTracks.has_value());

    model->selectTrack (track.id, false);
    model->currentNoteId = two.id;
    // The note deleted is not the current one, yet the commit clears currentNoteId all the same.
    model->requestDeleteNote (one);
    model->commitDeleteNote();

    EXPECT_FALSE (model->pendingDeleteNote.has_value());
    EXPECT_FALSE (model->currentNoteId.has_value());
    ASSERT_EQ (storedTrack (track.id).licks.size(), 1u);
    EXPECT_EQ (model->undoStack.back().label, "deleted note \"one\"");
}
} // namespace tarnwick::test
