/*
 * Checks what passes between a stored track, the model's own playback state and the engine when a
 * track is selected, left or unloaded. Selecting first stores the position in the track being
 * left, then takes over the new track's settings and tries to load its file. The library copy read
 * by storedTrack is compared with the model's fields to see which side a write has reached. Two of
 * the fixture's tracks have audio, while the third has just a stored length, so it can show what
 * happens when nothing can be loaded.
 */
#include "model/ModelFixture.h"

namespace tarnwick::test
{
class PlayerModelSelection : public ModelFixture
{
protected:
    void SetUp() override
    {
        auto store = makeStore();
        first = addTrack (*store, "First", 3.0);
        second = addTrack (*store, "Second", 2.0);
        missing = addTrack (*store, "Missing", 0.0, 40.0);

        // The settings differ from a neutral state, so a value that selecting failed to copy would
        // show up. The position 1.0 lies inside the loop from 0.5 to 1.5.
        store->updateTrack (first.id,
                            [] (Track& t)
                            {
                                t.speed = 0.7;
                                t.semitones = -2;
                                t.cents = 30;
                                t.loopA = 0.5;
                                t.loopB = 1.5;
                                t.loopEnabled = true;
                                t.monoSum = true;
                                t.channelBlend = -0.5;
                                t.lastPosition = 1.0;
                            });
        // 12 s lies beyond the 3 s of the first track, so this position cannot come from that
        // track's audio by chance.
        store->updateTrack (missing.id, [] (Track& t) { t.lastPosition = 12.0; });

        makeModel (std::move (store));
    }

    Track first, second, missing;
};

TEST_F (PlayerModelSelection, selectingCopiesTheTracksStateAndClearsTheNotesAndTheZoom)
{
    // These ids belong to no note. They stand for a selection left over from an earlier track,
    // which must not survive the switch.
    model->selectedNoteIds = {juce::Uuid()};
    model->currentNoteId = juce::Uuid();
    model->zoomLength = 1.0;

    model->selectTrack (first.id, false);

    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (first.id));
    EXPECT_EQ (model->selectedTrackIds, std::set<juce::Uuid>{first.id});
    EXPECT_EQ (model->trackSelectionAnchor, std::optional<juce::Uuid> (first.id));
    EXPECT_TRUE (model->selectedNoteIds.empty());
    EXPECT_FALSE (model->currentNoteId.has_value());
    EXPECT_DOUBLE_EQ (model->zoomLength, 0.0);

    EXPECT_DOUBLE_EQ (model->speed, 0.7);
    EXPECT_EQ (model->semitones, -2);
    EXPECT_EQ (model->cents, 30);
    EXPECT_TRUE (model->loopEnabled);
    EXPECT_TRUE (model->monoSum);
    EXPECT_DOUBLE_EQ (model->channelBlend, -0.5);
    EXPECT_NEAR (model->position, 1.0, 1e-6);
    // The length comes from the loaded file here, hence the tolerance. Without a loaded file
    // duration() falls back to the length stored in the track.
    EXPECT_NEAR (model->duration(), 3.0, 1e-3);
    EXPECT_EQ (model->store->document().selectedTrackID, std::optional<juce::Uuid> (first.id));
    EXPECT_GE (observer.positions, 1);
}

TEST_F (PlayerModelSelection, leavingATrackWritesItsPositionIntoItAlone)
{
    model->selectTrack (first.id, false);
    model->seek (2.5);
    // Selecting the second track is what writes 2.5 into the first. The write must happen while
    // the first is still current, or the position would end up in the wrong track.
    model->selectTrack (second.id, false);

    EXPECT_NEAR (storedTrack (first.id).lastPosition, 2.5, 1e-3);
    EXPECT_DOUBLE_EQ (storedTrack (second.id).lastPosition, 0.0);

    // storePosition writes to the current track, by now the second, and takes the given value
    // without a seek.
    model->storePosition (5.0);
    EXPECT_DOUBLE_EQ (storedTrack (second.id).lastPosition, 5.0);
}

TEST_F (PlayerModelSelection, aTrackWithoutItsFileNeverBorrowsThePreviousFile)
{
    model->selectTrack (first.id, false);
    // The engine must hold the first file at this point, or the checks below could not tell
    // whether the next track borrows it.
    ASSERT_TRUE (model->isCurrentTrackLoaded());

    // Playback is asked for, yet the engine still could play the previous file. The request must
    // therefore be dropped when the new track has no file.
    model->selectTrack (missing.id, true);

    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (missing.id));
    EXPECT_FALSE (model->isCurrentTrackLoaded());
    EXPECT_FALSE (model->playing);
    EXPECT_FALSE (model->engine.isPlaying());
    EXPECT_DOUBLE_EQ (model->duration(), 40.0); // its own stored length, not the engine's 3 s
    EXPECT_DOUBLE_EQ (model->position, 12.0);
    EXPECT_EQ (model->waveform, nullptr);

    // With no file loaded a seek has no effect, so the position the track was left at is kept.
    model->seek (1.0);
    EXPECT_DOUBLE_EQ (model->position, 12.0);

    model->togglePlayPause(); // reselects it and stays paused
    EXPECT_FALSE (model->engine.isPlaying());

    // Pausing stores a position as well. It must not replace the 12 s with a position of the
    // engine, which has nothing of this track.
    model->pause();
    EXPECT_DOUBLE_EQ (storedTrack (missing.id).lastPosition, 12.0);
}

TEST_F (PlayerModelSelection, aFileTheEngineCannotOpenLeavesTheTrackUnloaded)
{
    model->selectTrack (first.id, false);

    // The file now exists under the track's name but holds no audio. A check for existence would
    // pass, so it is the failed opening that must leave the track unloaded with its stored length
    // and position.
    media (missing.fileName).replaceWithText ("not audio");
    model->selectTrack (missing.id, false);

    EXPECT_FALSE (model->isCurrentTrackLoaded());
    EXPECT_DOUBLE_EQ (model->duration(), 40.0);
    EXPECT_DOUBLE_EQ (model->position, 12.0);
}

TEST_F (PlayerModelSelection, unloadingTheCurrentTrackForgetsItsFileLoopAndHeatMap)
{
    model->selectTrack (first.id, false);
    // Empty profiles are enough here, since the checks ask whether a profile is present and not
    // what it holds.
    model->analysedProfile = PitchProfile{};
    model->displayedProfile = PitchProfile{};

    model->unloadCurrentTrack();

    EXPECT_FALSE (model->currentTrackId.has_value());
    EXPECT_FALSE (model->isCurrentTrackLoaded());
    EXPECT_FALSE (model->loopA.has_value());
    EXPECT_FALSE (model->loopEnabled);
    EXPECT_FALSE (model->displayedProfile.has_value());
    EXPECT_FALSE (model->peakOverview.has_value());
    EXPECT_DOUBLE_EQ (model->position, 0.0);
    EXPECT_DOUBLE_EQ (model->duration(), 0.0);
    // The observer has to hear of the return to 0 too, or a view would go on showing the old
    // position.
    EXPECT_DOUBLE_EQ (observer.lastPosition, 0.0);
}

TEST_F (PlayerModelSelection, withTheNotesViewerOpenTheViewersSpeedAndMonoStay)
{
    // While this flag is set, speed and mono belong to the viewer. The first track's 0.7 and mono
    // sum would otherwise replace the values set below.
    model->notesViewerOpen = true;
    model->speed = 1.5;
    model->monoSum = false;

    model->selectTrack (first.id, false);

    EXPECT_DOUBLE_EQ (model->speed, 1.5);
    EXPECT_FALSE (model->monoSum);
    // A track opened for the viewer is not remembered in the document as the selected one.
    EXPECT_FALSE (model->store->document().selectedTrackID.has_value());

    model->setSpeed (0.5);
    EXPECT_DOUBLE_EQ (storedTrack (first.id).speed, 0.7); // the viewer's settings never reach a track
}

TEST_F (PlayerModelSelection, aTrackThatStartsWithSilenceOpensAtItsFirstSoundWhenItsOverviewIsAtHand)
{
    // The file is 4 s long and starts with 2 s of silence, so its first sound is near 2 s.
    auto silentStart = addTrack (*model->store, "Quiet start", 4.0, 0.0, 2.0);
    model->store->updateTrack (silentStart.id, [] (Track& t) { t.trimStartSilence = true; });

    // Without an overview file it opens at 0; the overview arriving later does not move it.
    model->selectTrack (silentStart.id, false);
    EXPECT_DOUBLE_EQ (model->position, 0.0);
    // The overview is made after the selection returns, so the test has to wait for it. Leaving
    // the position at 0 then keeps a late result from moving a playhead already in use.
    ASSERT_TRUE (runUntil ([this] { return model->peakOverview.has_value(); }));
    EXPECT_DOUBLE_EQ (model->position, 0.0);
    EXPECT_TRUE (model->store->peaksFileFor (silentStart.id).existsAsFile());

    // Going to another track and back opens the file anew, this time with an overview file on
    // disk.
    model->selectTrack (second.id, false);
    model->selectTrack (silentStart.id, false);
    EXPECT_TRUE (model->peakOverview.has_value()); // read at once from its file
    // The bounds leave room around 2 s, because the start is read from an overview and not from
    // single samples.
    EXPECT_GT (model->position, 1.5);
    EXPECT_LT (model->position, 2.1);
    EXPECT_DOUBLE_EQ (model->position, model->contentStart());
}

TEST_F (PlayerModelSelection, theTrimmedRangeFollowsTheTrackNotTheMemoryOfItsOverview)
{
    auto early = addTrack (*model->store, "Early sound", 4.0, 0.0, 0.0);
    auto late = addTrack (*model->store, "Late sound", 4.0, 0.0, 3.0);

    // Selecting each track once and waiting creates its overview file, which the loop below
    // depends on.
    for (const auto& t : {early, late})
    {
        model->store->updateTrack (t.id, [] (Track& x) { x.trimStartSilence = true; });
        model->selectTrack (t.id, false);
        ASSERT_TRUE (runUntil ([this] { return model->peakOverview.has_value(); }));
    }

    // Both overview files exist now; switching back and forth must give each its own range.
    for (int i = 0; i < 3; ++i)
    {
        // Sound starts near 0 in one track and near 3 s in the other. A range kept from the
        // previous track would fall on the wrong side of these bounds.
        model->selectTrack (early.id, false);
        EXPECT_LT (model->contentStart(), 0.5);
        model->selectTrack (late.id, false);
        EXPECT_GT (model->contentStart(), 2.5);
    }
}

} // namespace tarnwick::test
