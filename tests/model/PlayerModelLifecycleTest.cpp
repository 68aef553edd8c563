/*
 * Tests PlayerModel from its construction to its destruction: what it takes over from the stored
 * document, how it finds tracks with missing media, which prompts count as pending, and what
 * happens to jobs still running when it goes. A test prepares the library in the store and then
 * moves the store into makeModel, because the model takes up the selection and its values while it
 * is built. After that the store belongs to the model.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
using PlayerModelLifecycle = ModelFixture;

TEST_F (PlayerModelLifecycle, reselectsTheLastSelectedTrackPausedAtItsPosition)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Last", 2.0);
    store->updateTrack (track.id, [] (Track& t) { t.lastPosition = 1.25; });
    store->updateDocument ([&track] (LibraryDocument& d) { d.selectedTrackID = track.id; });

    makeModel (std::move (store));

    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (track.id));
    EXPECT_TRUE (model->isCurrentTrackLoaded());
    EXPECT_FALSE (model->playing);
    EXPECT_NEAR (model->position, 1.25, 1e-6);
}

TEST_F (PlayerModelLifecycle, aSelectedTrackIdThatNamesNoTrackIsIgnored)
{
    auto store = makeStore();
    addTrack (*store, "Other", 0.0, 10.0);
    // A default juce::Uuid is a new random id, so it matches no track in the library.
    store->updateDocument ([] (LibraryDocument& d) { d.selectedTrackID = juce::Uuid(); });

    makeModel (std::move (store));
    EXPECT_FALSE (model->currentTrackId.has_value());
    EXPECT_FALSE (model->currentTrack().has_value());
}

TEST_F (PlayerModelLifecycle, documentValuesAreClampedOnTheWayIn)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Wild", 2.0);
    store->updateTrack (track.id,
                        [] (Track& t)
                        {
                            // These values lie outside their ranges and end at the nearest limit:
                            // speed 9 becomes 2, 40 semitones become 12 and -500 cents become
                            // -100.
                            t.speed = 9.0;
                            t.semitones = 40;
                            t.cents = -500;
                            // NaN compares false with every number, so a plain clamp would let it
                            // through; the model has to fall back to 0.
                            t.channelBlend = std::nan ("");
                            t.lastPosition = 1.0e9;
                        });
    store->updateDocument (
        [&track] (LibraryDocument& d)
        {
            d.volume = 7.0;
            d.selectedTrackID = track.id;
        });

    makeModel (std::move (store));

    EXPECT_DOUBLE_EQ (model->volume, 1.0);
    EXPECT_DOUBLE_EQ (model->speed, 2.0);
    EXPECT_EQ (model->semitones, 12);
    EXPECT_EQ (model->cents, -100);
    EXPECT_DOUBLE_EQ (model->channelBlend, 0.0);
    // The model must show the position the engine really took, not the huge one from the document.
    EXPECT_DOUBLE_EQ (model->position, model->engine.getPosition());
    EXPECT_LE (model->position, model->duration());
}

TEST_F (PlayerModelLifecycle, aMediaFileReplacedByAFolderCountsAsMissing)
{
    auto store = makeStore();
    const auto present = addTrack (*store, "Present", 0.5);
    const auto folderTrack = addTrack (*store, "Folder", 0.0, 3.0);
    // Something exists at the media path, but it is a folder, so a check for mere existence would
    // not be enough.
    media (folderTrack.fileName).createDirectory();

    makeModel (std::move (store));
    model->rescanMissingMedia();
    EXPECT_EQ (model->tracksWithMissingMedia, std::set<juce::Uuid>{folderTrack.id});

    media (present.fileName).deleteFile();
    // Clears earlier changes from the count. The next look alters the set and reports one change,
    // and a further look with the same result reports none.
    flushChanges();
    model->rescanMissingMedia();
    EXPECT_EQ (model->tracksWithMissingMedia.size(), 2u);
    EXPECT_EQ (flushChanges(), 1);

    model->rescanMissingMedia();
    EXPECT_EQ (flushChanges(), 0);
}

TEST_F (PlayerModelLifecycle, theLookForMissingMediaOnThePoolMarksTracksUnlessALaterLookTookOver)
{
    auto store = makeStore();
    const auto present = addTrack (*store, "Present", 0.5);
    // This track is made without a media file, so it is the one the look has to find.
    const auto missing = addTrack (*store, "Missing", 0.0, 3.0);
    makeModel (std::move (store));

    model->rescanMissingMediaInBackground();
    // The message loop has not run since the call, so a result from the pool cannot have been
    // delivered yet.
    EXPECT_TRUE (model->tracksWithMissingMedia.empty()) << "the look is not made on the message thread";
    EXPECT_TRUE (runUntil ([this] { return !model->tracksWithMissingMedia.empty(); }));
    EXPECT_EQ (model->tracksWithMissingMedia, std::set<juce::Uuid>{missing.id});

    // A look on the pool that ends before a later one on the message thread,
    // but is delivered after it, does not undo it.
    model->rescanMissingMediaInBackground();
    // The sleep lets the pool finish while the file of "Present" still exists. Its result names
    // only "Missing" and would shrink the newer set of two if it were applied.
    juce::Thread::sleep (300);
    media (present.fileName).deleteFile();
    model->rescanMissingMedia();
    runMessageLoop (200);
    EXPECT_EQ (model->tracksWithMissingMedia, (std::set<juce::Uuid>{present.id, missing.id}));
}

TEST_F (PlayerModelLifecycle, pendingPromptsAreTheSheetRecordsOnly)
{
    makeModel (makeStore());
    EXPECT_FALSE (model->hasPendingPrompt());

    // These are states of the window and the player, not questions waiting for an answer.
    model->cheatSheetVisible = true;
    model->infoMessage = juce::String ("notice");
    model->busy = true;
    EXPECT_FALSE (model->hasPendingPrompt());

    model->noteGroupNamePrompt = PlayerModel::GroupNamePrompt{};
    EXPECT_TRUE (model->hasPendingPrompt());
    // Cleared so that the link tool prompt alone accounts for the next answer.
    model->noteGroupNamePrompt.reset();

    model->linkToolPrompt = PlayerModel::LinkToolPrompt{};
    EXPECT_TRUE (model->hasPendingPrompt());
}

TEST_F (PlayerModelLifecycle, deletingTheModelWhileJobsRunDropsTheirResults)
{
    auto store = makeStore();
    const auto track = addTrack (*store, "Long", 30.0);
    makeModel (std::move (store));

    model->selectTrack (track.id, false); // starts the overview and pyramid jobs
    const auto started = juce::Time::getMillisecondCounter();
    // The fixture's tear-down is called early to destroy the model in the middle of its jobs, and
    // has to return within 5 s.
    TearDown();

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
    runMessageLoop (50); // deliveries still queued find no model
}

} // namespace tarnwick::test
