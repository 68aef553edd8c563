/*
 * Starts a track playing on a test sound card, then begins an operation that cannot share the
 * sound with it. Each test checks at which moment playback stops and what is left as it was: the
 * current track, or the settings stored with it. Recording is pointed at a server that does not
 * exist, so its failure path runs on any machine.
 */
#include "model/OperationsFixture.h"

#include "engine/AudioOutput.h"
#include "support/TestAudioDevice.h"

namespace tarnwick::test
{
/** Operations that meet a playing track, on the test sound card. */
class PlayingDuringOperations : public OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        // Has to come before selectTrack starts playback, because the device manager belongs to
        // the shared AudioOutput.
        TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
        auto store = makeStore();
        track = addTrack (*store, "Playing", 10.0);
        // A sound server that is not there: recording cannot start.
        auto options = fastOptions();
        options.recorder.server = "unix:" + folder.child ("no-server").getFullPathName();
        makeModel (std::move (store), options);
        model->selectTrack (track.id, true);
        ASSERT_TRUE (model->playing);
    }

    Track track;
};

TEST_F (PlayingDuringOperations, anImportPausesWhenItsSheetOpensNotWhenItStarts)
{
    model->importFiles ({userWav ("new.wav", 0.5).getFullPathName()}, {}, {});
    // The import has only begun, so the music goes on until the review arrives through the message
    // loop.
    EXPECT_TRUE (model->playing);

    ASSERT_TRUE (runUntil ([this] { return model->importReview.has_value(); }, 30000));
    EXPECT_FALSE (model->playing);
    EXPECT_EQ (model->currentTrackId, track.id);
}

TEST_F (PlayingDuringOperations, openingTheNotesViewerPausesAndStoresTheTracksSettings)
{
    model->setSpeed (0.7);
    model->setNotesViewerOpen (true);

    EXPECT_FALSE (model->playing);
    // The speed belongs to the track and is written to the library before the engine goes back to
    // 1.0 for the viewer.
    EXPECT_EQ (storedTrack (track.id).speed, 0.7);
    EXPECT_EQ (model->engine.getSpeed(), 1.0) << "the viewer plays at its own speed";
}

TEST_F (PlayingDuringOperations, startingARecordingStopsPlaybackEvenWhenTheRecorderFails)
{
    EXPECT_TRUE (model->startRecording().isNotEmpty());
    EXPECT_FALSE (model->playing);
    EXPECT_EQ (model->currentTrackId, track.id);
}
} // namespace tarnwick::test
