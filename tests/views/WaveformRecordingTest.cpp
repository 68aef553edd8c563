/*
 * Follows one recording from silence through sound to its cancel, and compares the banner and the
 * canvas with the recorder's state at each stage. The sound is real: a tone is played into the
 * test's own device and recorded from there, so the test waits for conditions instead of counting
 * on timing. Without a sound server it is skipped.
 */
#include "support/TestSoundServer.h"
#include "views/WaveformFixture.h"
#include "views/WaveformPanel.h"

namespace tarnwick::test
{
/** The panel while the system's audio is recorded from a playback device of
    the test's own on the test sound server. */
class WaveformRecording : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Skipping here leaves out the test body, but GoogleTest still calls TearDown(), which
        // must therefore cope with a panel that was not made.
        if (testSoundServer().isEmpty())
            GTEST_SKIP() << "no test sound server (scripts/test-services sets PULSE_SERVER)";
        ASSERT_TRUE (sink.isValid());

        auto store = makeStore();
        track = addTrack (*store, "Before", 0.0, 30.0);
        auto options = fastOptions();
        // The recorder has to be pointed at the test's device before the model is built from these
        // options.
        options.recorder = sink.recorderOptions();
        makeModel (std::move (store), options);
        model->selectTrack (track.id, false);
        model->waveform = alternatingPyramid (30.0);

        panel = std::make_unique<WaveformPanel> (*model);
        panel->setSize (1000, 700);
        panel->refresh();
    }

    void TearDown() override
    {
        panel.reset();
        ModelFixture::TearDown();
    }

    juce::Image renderCanvas() { return render (panel->getCanvas(), 400, 200); }

    TestSink sink;
    Track track;
    // Filled by getHistory() while the test waits for levels.
    std::vector<float> minima, maxima;
    std::unique_ptr<WaveformPanel> panel;
};

TEST_F (WaveformRecording, theBannerAndTheLiveViewFollowTheRecorder)
{
    SchemeRestorer restore;
    auto& banner = panel->getBanner();
    EXPECT_FALSE (banner.isVisible());
    // Shows that the canvas does paint a waveform, which gives the later count of 0 its meaning.
    EXPECT_GT (pixelsUnlike (renderCanvas(), {0, 0, 400, 200}, Theme::window()), 1000)
        << "the track's waveform";

    ASSERT_EQ (model->startRecording(), "");
    panel->refresh();
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getBounds(), panel->getCanvas().getBounds().withSizeKeepingCentre (320, 86));
    EXPECT_EQ (panel->getTitleLabel().getText(), "TarnWick") << "no track is current while recording";

    // Before any sound: a hollow ring, "Waiting for audio…" and nothing on the canvas.
    auto image = render (banner, 320, 86);
    saveArtefact (image, "recording-banner-waiting");
    EXPECT_EQ (pixelsUnlike (renderCanvas(), {0, 0, 400, 200}, Theme::window()), 0);
    EXPECT_LT (closestDistance (image, {16, 30, 200, 14}, Theme::mutedInk()), 40) << "the hint line";
    // The ring fills a 10 pixel box at (18, 17), so its centre is (23, 22).
    const auto ringCentre = image.getPixelAt (18 + 5, (44 - 10) / 2 + 5);
    EXPECT_FALSE (near (ringCentre, juce::Colour (200, 64, 47), 60)) << "the ring is hollow";

    const auto tone = folder.child ("tone.wav");
    ASSERT_TRUE (writeTone (tone, 1.5));
    ASSERT_TRUE (sink.play (tone));
    // Sound must be heard first, then ten levels gathered, so that the canvas has something to
    // draw.
    ASSERT_TRUE (runUntil ([this] { return model->recorder.hasHeardAudio(); }));
    ASSERT_TRUE (runUntil ([this] { return model->recorder.getHistory (minima, maxima, 10) >= 10; }));

    for (const auto dark : bothSchemes)
    {
        Theme::setDark (dark);
        image = render (banner, 320, 86);
        saveArtefact (image, "recording-banner-recording");
        EXPECT_GE (closestDistance (image, {16, 30, 200, 14}, Theme::mutedInk()), 40) << "no hint line";
        // The dot is filled in the pulsing coral.
        const auto dot = image.getPixelAt (18 + 5, (44 - 10) / 2 + 5);
        // Red is compared with blue because the pulsing changes the exact shade.
        EXPECT_GT (dot.getRed(), dot.getBlue() + 40);

        const auto canvas = renderCanvas();
        saveArtefact (canvas, "waveform-canvas-recording");
        // The last 20 of 400 columns, where new levels come in.
        EXPECT_GT (pixelsUnlike (canvas, {380, 0, 20, 200}, Theme::window()), 10)
            << "the newest levels on the right";
    }

    // The recorder stops with the click itself, while the banner needs the refresh to disappear.
    click (banner.getCancelButton(), {5.0f, 5.0f}, {5.0f, 5.0f});
    EXPECT_FALSE (model->recorder.isRecording());
    panel->refresh();
    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (model->currentTrackId, track.id) << "a cancel goes back to the track before";
}
} // namespace tarnwick::test
