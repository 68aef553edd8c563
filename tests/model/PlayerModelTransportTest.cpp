/*
 * Checks playing, pausing, seeking and reaching the end, what is saved on the way, and how times
 * are written. play() renders audio through the test card and then calls the model's timer by
 * hand, and that tick is where the model notices a new position or a stop. What the engine or the
 * store does later is awaited by running the message loop. Much of this concerns the position,
 * which is held by the engine, the model and the stored track and must end up in the right track.
 */
#include "model/ModelFixture.h"

#include "library/LibraryJson.h"

#include "engine/AudioOutput.h"
#include "support/TestAudioDevice.h"

namespace tarnwick::test
{
/** Plays through the test sound card: the audio advances only as far as the test renders. */
class PlayerModelTransport : public ModelFixture
{
protected:
    void SetUp() override
    {
        // The card has to be installed before a model opens the output, or playback would look for
        // a real device.
        deviceType = &TestAudioDeviceType::install (AudioOutput::instance().deviceManager);

        auto store = makeStore (0.2);
        track = addTrack (*store, "Ten", 10.0);
        // A file of 4 s whose last 2 s are silent, for the test of the ignored end silence.
        quiet = addTrack (*store, "Quiet end", 4.0, 0.0, 0.0, 2.0);
        makeModel (std::move (store));
        model->selectTrack (track.id, false);
    }

    /** Renders about the given time of audio and lets the model's timer see it. */
    void play (double seconds)
    {
        // There is no device until something opens the output, so playback must have been started
        // before this is called. The assertion leaves this helper but not the test that called it.
        auto* device = deviceType->currentDevice();
        ASSERT_NE (device, nullptr);
        // Blocks have 512 samples at 44100 Hz and the count is cut to a whole number: 0.5 s gives
        // 43 blocks, or about 0.499 s. fillAhead runs in the callback so that the engine has audio
        // ready for the card.
        device->render ((int)(seconds * 44100.0 / 512.0), [this] { model->engine.fillAhead (0.5); });
        model->timerCallback();
    }

    TestAudioDeviceType* deviceType = nullptr;
    Track track, quiet;
};

TEST_F (PlayerModelTransport, pausingReturnsToWherePlaybackStartedOrToTheLoopStart)
{
    model->seek (2.0);
    model->togglePlayPause();
    ASSERT_TRUE (model->playing);
    EXPECT_EQ (model->playStart, std::optional<double> (2.0));

    play (0.5);
    // The playhead may lag behind the rendered audio, so the bound is below the full 2.5.
    EXPECT_GT (model->position, 2.3);

    model->togglePlayPause();
    EXPECT_FALSE (model->playing);
    EXPECT_NEAR (model->position, 2.0, 1e-6);
    EXPECT_NEAR (storedTrack (track.id).lastPosition, 2.0, 1e-6);

    // A play start before an enabled loop returns to the loop's start.
    model->loopA = 3.0;
    model->loopB = 5.0;
    model->loopEnabled = true;
    // The three fields were set directly, and applyLoop is what makes them take effect in
    // playback.
    model->applyLoop();
    model->togglePlayPause();
    play (0.2);
    model->togglePlayPause();
    // Playback began at 2.0, where the last pause had returned to, and the loop starts at 3.0. The
    // pause therefore goes to 3.0.
    EXPECT_NEAR (model->position, 3.0, 1e-6);
}

TEST_F (PlayerModelTransport, pausingInPlaceLeavesThePlayheadWhereItStopped)
{
    model->setStopPausesInPlace (true);
    model->togglePlayPause();
    play (0.5);
    const auto reached = model->position;
    model->togglePlayPause();

    EXPECT_GT (reached, 0.3);
    // The engine may move on a little between the last tick and the pause, hence the tolerance.
    EXPECT_NEAR (model->position, reached, 0.05);
}

TEST_F (PlayerModelTransport, sixtyTicksWriteThePositionWhichIsSavedAtPauseOrOnceAMinute)
{
    model->togglePlayPause();
    const auto libraryFile = root().getChildFile ("library.json");
    // Starting playback leads to a save. Waiting for it here keeps it from being taken for one of
    // the saves looked for below.
    ASSERT_TRUE (runUntil ([&] { return libraryFile.existsAsFile(); }, 5000));

    play (0.3); // the first tick
    const auto before = storedTrack (track.id).lastPosition;

    for (int tick = 2; tick < 60; ++tick)
        model->timerCallback();

    // play() made the first tick and the loop made ticks 2 to 59, so the write is still one tick
    // away.
    EXPECT_EQ (storedTrack (track.id).lastPosition, before);

    // The position alone schedules no save and sends no change message.
    ASSERT_TRUE (model->store->waitForSaves());
    libraryFile.deleteFile();
    flushChanges();
    model->timerCallback();
    EXPECT_NEAR (storedTrack (track.id).lastPosition, model->position, 1e-9);
    EXPECT_GT (model->position, 0.2);
    EXPECT_EQ (flushChanges(), 0);
    // Gives a save that was scheduled by mistake the time to show itself.
    runMessageLoop (600);
    EXPECT_FALSE (libraryFile.exists()) << "no save for a position alone";

    // A minute of playing saves it once.
    for (int tick = 0; tick < 59 * 60; ++tick)
        model->timerCallback();
    // The loop adds 3540 ticks to the 60 before it. That makes 3600, so the save comes with the
    // sixtieth write of the position.
    ASSERT_TRUE (runUntil ([&] { return libraryFile.existsAsFile(); }, 5000));
    ASSERT_TRUE (model->store->waitForSaves());

    // Pausing saves where it stopped.
    libraryFile.deleteFile();
    model->togglePlayPause();
    ASSERT_TRUE (runUntil ([&] { return libraryFile.existsAsFile(); }, 5000));
    ASSERT_TRUE (model->store->waitForSaves());
    // The file is read back to show that the position reached the disk and not just the store in
    // memory. The track was added first, so it is at index 0.
    const auto saved = parseLibraryJson (libraryFile.loadFileAsString());
    ASSERT_TRUE (saved.has_value());
    EXPECT_NEAR (saved->tracks[0].lastPosition, model->position, 1e-9);
}

TEST_F (PlayerModelTransport, theEndOfTheTrackReturnsToTheStartWhichTheTrackRemembers)
{
    model->seek (9.8);
    model->togglePlayPause();
    // 0.2 s of the track are left and about 0.5 s are rendered, so playback runs past the end.
    play (0.5);
    // The engine reports the end by a message, so the model learns of it when the message loop
    // runs.
    ASSERT_TRUE (runUntil ([this] { return !model->playing; }, 3000));

    EXPECT_DOUBLE_EQ (model->position, 0.0);
    EXPECT_DOUBLE_EQ (storedTrack (track.id).lastPosition, 0.0);
}

TEST_F (PlayerModelTransport, withTheEndSilenceIgnoredPlaybackStopsAtTheLastSound)
{
    model->store->updateTrack (quiet.id, [] (Track& t) { t.trimEndSilence = true; });
    model->selectTrack (quiet.id, false);
    // The last sound is found from the overview, so contentEnd() is of use once that has arrived.
    ASSERT_TRUE (runUntil ([this] { return model->peakOverview.has_value(); }));

    const auto end = model->contentEnd();
    EXPECT_GT (end, 1.9);
    EXPECT_LT (end, 2.5);

    model->seek (end - 0.2);
    model->togglePlayPause();
    // The tick inside play() sees that the end of the sound has been passed and stops there. The
    // file itself has almost 2 s left, so the engine would not report an end yet.
    play (0.5);

    EXPECT_FALSE (model->playing);
    EXPECT_DOUBLE_EQ (model->position, 0.0);
    EXPECT_DOUBLE_EQ (storedTrack (quiet.id).lastPosition, 0.0);
}

TEST_F (PlayerModelTransport, anEndHeardAfterSwitchingToATrackWithoutItsFileChangesNothing)
{
    const auto missing = addTrack (*model->store, "Missing", 0.0, 40.0);
    model->store->updateTrack (missing.id, [] (Track& t) { t.lastPosition = 12.0; });

    model->seek (9.9);
    model->togglePlayPause();
    // 40 blocks are about 0.46 s, more than the 0.1 s left. Rendering here without play() keeps
    // the model's timer out of it, and checkEndReached leaves the end message waiting.
    deviceType->currentDevice()->render (40,
                                         [this]
                                         {
                                             model->engine.fillAhead (0.5);
                                             model->engine.checkEndReached();
                                         });

    model->selectTrack (missing.id, false); // before the engine's end message is delivered
    // The message about the first track arrives while another one is current. Acting on it would
    // set that track's 12 s back to 0.
    runMessageLoop (100);

    EXPECT_DOUBLE_EQ (model->position, 12.0);
    EXPECT_DOUBLE_EQ (storedTrack (missing.id).lastPosition, 12.0);
}

TEST_F (PlayerModelTransport, whenTheEngineStopsByItselfTheNextTickSaysSoOnce)
{
    model->togglePlayPause();
    play (0.1);
    ASSERT_TRUE (model->playing);

    // Stops the engine without telling the model, which believes it is playing until the next tick
    // compares the two. The second tick finds them in agreement and sends nothing.
    model->engine.pause();
    flushChanges();
    model->timerCallback();
    model->timerCallback();

    EXPECT_FALSE (model->playing);
    EXPECT_EQ (flushChanges(), 1);
}

TEST_F (PlayerModelTransport, selectingTheCurrentTrackAgainReloadsItAndPlaysOnlyWhenAsked)
{
    model->selectTrack (track.id, 257);
    EXPECT_TRUE (model->playing);
    play (0.3);

    model->selectTrack (track.id, 256); // leaving it stores the position it reached
    EXPECT_FALSE (model->playing);
    EXPECT_FALSE (model->engine.isPlaying());
    EXPECT_GT (model->position, 0.2);
    // The reload opens at the position that was just stored, so the two agree exactly.
    EXPECT_DOUBLE_EQ (model->position, storedTrack (track.id).lastPosition);
}

TEST_F (PlayerModelTransport, seeksAreClampedToTheTrack)
{
    model->seek (-1.0);
    EXPECT_DOUBLE_EQ (model->position, 0.0);
    model->seek (model->duration() + 5.0);
    EXPECT_NEAR (model->position, model->duration(), 1e-9);
    // Comparisons with NaN are false, so a plain clamp might let it through. It has to end at 0
    // like a seek before the start.
    model->seek (std::nan (""));
    EXPECT_DOUBLE_EQ (model->position, 0.0);
}

TEST_F (PlayerModelTransport, playWithNothingLoadedPlaysTheFirstListedTrackOrNothing)
{
    model->unloadCurrentTrack();

    // The search decides which track counts as the first listed. With no match there is nothing to
    // start, and pressing play must leave the model without a current track.
    model->setTrackSearchText ("no such title");
    model->togglePlayPause();
    EXPECT_FALSE (model->currentTrackId.has_value());

    model->setTrackSearchText ("quiet");
    model->togglePlayPause();
    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (quiet.id));
    EXPECT_TRUE (model->playing);
}

TEST_F (PlayerModelTransport, theEnginePlaysNothingOnceTheCurrentTrackIsGone)
{
    model->togglePlayPause();
    play (0.2);
    const auto positionBefore = storedTrack (track.id).lastPosition;

    model->unloadCurrentTrack();
    EXPECT_FALSE (model->engine.isPlaying());

    model->togglePlayPause(); // Space with no track current and no search: the first track again
    EXPECT_EQ (model->currentTrackId, std::optional<juce::Uuid> (track.id));
    // Neither unloading the track nor starting it again has changed its stored position.
    EXPECT_EQ (storedTrack (track.id).lastPosition, positionBefore);
}

TEST_F (PlayerModelTransport, theOutputOpensForTheKeyboardAloneAndTheRestoredLoopIsAnalysedAtStartUp)
{
    auto& output = AudioOutput::instance().deviceManager;
    EXPECT_EQ (output.getCurrentAudioDevice(), nullptr); // nothing opened before playback

    model->store->updateTrack (track.id,
                               [] (Track& t)
                               {
                                   t.loopA = 1.0;
                                   t.loopB = 2.0;
                               });
    model->store->updateDocument (
        [this] (LibraryDocument& d)
        {
            d.keyboardVisible = true;
            d.selectedTrackID = track.id;
        });
    // The next model reads the library from disk, so the changes must be written before this one
    // is shut down.
    model->store->saveNow();
    TearDown();

    makeModel (makeStore (0.2));
    // Nothing has been played in this model. The visible keyboard is enough to open the output,
    // since its tones need it.
    EXPECT_NE (output.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (model->keyboardVisible);
    EXPECT_EQ (model->loopB, std::optional<double> (2.0));

    // The analysis finishes after start-up, so its result is awaited. Its range must be that of
    // the restored loop.
    ASSERT_TRUE (runUntil ([this] { return model->analysedProfile.has_value(); }));
    EXPECT_DOUBLE_EQ (model->analysedProfile->startSeconds, 1.0);
    EXPECT_DOUBLE_EQ (model->analysedProfile->endSeconds, 2.0);
    EXPECT_TRUE (model->displayedProfile.has_value());

    // With the heat map off nothing is analysed.
    model->setHeatmapEnabled (false);
    model->store->saveNow();
    TearDown();
    makeModel (makeStore (0.2));
    // Gives an analysis started by mistake the time to deliver a result.
    runMessageLoop (300);
    EXPECT_FALSE (model->analysedProfile.has_value());
}

//==============================================================================
TEST (PlayerModelTimeTexts, everyDoubleGivesAText)
{
    struct Case
    {
        double seconds;
        const char* whole;
        const char* tenths;
    };

    // Times are cut, not rounded: 59.99 gives "0:59.9" and does not become a minute. Minutes run
    // on without hours, so 4503 s is 75 minutes and 3 s. Negative and non-finite values are
    // written as zero.
    const Case cases[] = {
        {0.0, "0:00", "0:00.0"},
        {59.99, "0:59", "0:59.9"},
        {3599.96, "59:59", "59:59.9"},
        {3600.0, "60:00", "60:00.0"},
        {4503.0, "75:03", "75:03.0"},
        {1.0e12, "16666666666:40", "16666666666:40.0"},
        {-1.0, "0:00", "0:00.0"},
        {std::nan (""), "0:00", "0:00.0"},
        {std::numeric_limits<double>::infinity(), "0:00", "0:00.0"},
        {-std::numeric_limits<double>::infinity(), "0:00", "0:00.0"},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PlayerModel::formatTime (c.seconds), c.whole) << c.seconds;
        EXPECT_EQ (PlayerModel::formatTimeTenths (c.seconds), c.tenths) << c.seconds;
    }

    // This value is far beyond the range of a 64-bit integer. The digits are left open, and what
    // counts is that a text of the usual form comes back.
    EXPECT_TRUE (PlayerModel::formatTime (std::numeric_limits<double>::max()).contains (":"));
}

} // namespace tarnwick::test
