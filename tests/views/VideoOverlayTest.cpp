/*
 * Checks the video overlay, up to the last test, with a scripted decoder: a test sets the
 * decoder's state, aspect ratio and picture through a shared log, moves the overlay's clock by
 * hand and calls the timer callbacks directly. setSource makes a decoder, the test changes its
 * log, and the picture's next timer callback lets the overlay see the change. Decoders close on
 * another thread, so checks of their end have to wait. Placement is converted between pixels and
 * the fractions in the model's videoFrame. The last test sends a real clip along the whole path.
 */
#include "views/VideoOverlay.h"
#include "model/ModelFixture.h"
#include "support/MediaFixtures.h"
#include "ui/Rendering.h"
#include "views/KeyboardFixture.h"

#include <thread>

namespace tarnwick::test
{
namespace
{
/** What a stand-in decoder was asked and how it is to answer, shared with the test. */
struct SourceLog
{
    // The gate starts open, so a decoder closes at once unless a test resets the gate. It is a
    // manual-reset event: one signal stays in force for later waits too.
    SourceLog() { closeGate.signal(); }

    std::atomic<int> state{VideoFrames::loading};
    std::atomic<double> aspect{16.0 / 9.0};
    std::vector<double> requests;
    juce::Image frame;
    int serial = 0;
    /** Closing waits here, as a decoder whose thread is stuck in a read would. */
    juce::WaitableEvent closeGate{true};
    std::atomic<bool> closed{false};
    std::atomic<bool> closedOnMessageThread{false};
};

// A decoder that answers from the log and records the times it is asked for. It shares ownership
// of the log, because its destructor may still be running on another thread after the overlay is
// gone.
class StandInFrames : public VideoFrames
{
public:
    explicit StandInFrames (std::shared_ptr<SourceLog> logToUse) : log (std::move (logToUse)) {}

    ~StandInFrames() override
    {
        log->closeGate.wait();
        // Set before closed, because the tests wait for closed and then read this flag; the other
        // way round they could read it too early.
        log->closedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        log->closed = true;
    }

    int getState() const override { return log->state; }
    double getAspectRatio() const override { return log->aspect; }
    void requestTime (double seconds) override { log->requests.push_back (seconds); }
    juce::Image getLatestFrame (int& serial) override
    {
        serial = log->serial;
        return log->frame;
    }

private:
    std::shared_ptr<SourceLog> log;
};

class VideoOverlayTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel (makeStore());
        overlay = std::make_unique<VideoOverlay> (*model);
        overlay->setSourceFactory (
            [this] (const juce::String& path)
            {
                made.push_back (path);
                logs.push_back (std::make_shared<SourceLog>());
                return std::make_unique<StandInFrames> (logs.back());
            });
        overlay->setClock ([this] { return nowMs; });
        parent.setSize (500, 300);
        parent.addChildComponent (*overlay);
    }

    void TearDown() override
    {
        for (auto& log : logs)
            log->closeGate.signal();
        overlay.reset();
        ModelFixture::TearDown();
    }

    /** A source that has become ready, with the given aspect ratio. */
    SourceLog& readySource (double aspect = 16.0 / 9.0, const juce::String& path = "/videos/clip.mp4")
    {
        overlay->setSource (path);
        auto& log = *logs.back();
        log.aspect = aspect;
        log.state = VideoFrames::ready;
        // Setting the state changes nothing by itself. In this callback the picture polls the
        // decoder, and the overlay turns ready and takes the aspect ratio.
        overlay->getPicture().timerCallback();
        return log;
    }

    // Polls every 2 ms for up to 10 s of real time. It runs no message loop meanwhile, so it suits
    // only conditions that another thread fulfils, such as the end of a closing decoder.
    static bool waitFor (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    juce::Component parent;
    std::unique_ptr<VideoOverlay> overlay;
    std::vector<juce::String> made;
    std::vector<std::shared_ptr<SourceLog>> logs;
    double nowMs = 1000.0;
    SchemeRestorer schemeRestorer;
};

// Gives the index of the one selected chip, -1 for none and -2 for several. With chips 0 and 1
// selected it goes from -1 to 0 and then to -2, which matches no index a test expects.
int selectedChip (VideoOverlay& overlay)
{
    int selected = -1;
    for (int i = 0; i < 3; ++i)
        if (overlay.getSizeChip (i).isSelected())
            selected = selected == -1 ? i : -2;
    return selected;
}

TEST_F (VideoOverlayTest, placesItselfFromTheStoredFractionsAndStoresWhatTheSizesBecome)
{
    EXPECT_EQ (overlay->getComponentID(), "video-overlay");
    // The height follows from the width: the picture is 2 px narrower than the frame, and 36 px
    // are added to its height. For 180 px that is 178 × 9 / 16 = 100.1, rounded to 100, plus 36 =
    // 136.
    overlay->applyPlacement();
    // The default 0.34 of 500 px is raised to 180 px; in the bottom right corner.
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (320, 164, 180, 136));

    struct Case
    {
        int index;
        juce::Rectangle<int> bounds;
        double storedWidth;
        int chip;
    };
    // The stored shares are 200 / 500 = 0.4 and 275 / 500 = 0.55. Index 0 is raised to the 180 px
    // minimum, so 180 / 500 = 0.36 is stored, which is no preset, and no chip is selected. It has
    // to come last, because the larger canvas below starts from that 0.36.
    for (const auto& c : {Case{1, {300, 153, 200, 147}, 0.4, 1}, Case{2, {225, 110, 275, 190}, 0.55, 2},
                          Case{0, {320, 164, 180, 136}, 0.36, -1}})
    {
        overlay->setSizeIndex (c.index);
        EXPECT_EQ (overlay->getBounds(), c.bounds) << c.index;
        EXPECT_NEAR (model->videoFrame.w, c.storedWidth, 1.0e-9) << c.index;
        EXPECT_DOUBLE_EQ (model->videoFrame.x, 1.0);
        EXPECT_DOUBLE_EQ (model->videoFrame.y, 1.0);
        EXPECT_EQ (selectedChip (*overlay), c.chip) << c.index;
        EXPECT_EQ (overlay->sizeIndex(), c.chip);
        EXPECT_EQ (model->store->document().videoFrame, model->videoFrame);
    }

    // A larger canvas keeps the frame's share of it.
    parent.setSize (1000, 600);
    overlay->applyPlacement();
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (640, 363, 360, 237));

    // x and y are shares of the free space, not of the canvas: 600 - 237 leaves 363 px to move in,
    // so a top of 100 is stored as 100 / 363.
    overlay->setTopLeftPosition (0, 100);
    overlay->storePlacement();
    EXPECT_DOUBLE_EQ (model->videoFrame.x, 0.0);
    EXPECT_NEAR (model->videoFrame.y, 100.0 / 363.0, 1.0e-9);

    // The 180 px minimum is wider than this 150 px parent. With no free width to divide by, x is
    // stored as 1.0, and the width share stops at 1.0 instead of 180 / 150 = 1.2.
    parent.setSize (150, 300);
    overlay->applyPlacement();
    overlay->storePlacement();
    EXPECT_EQ (overlay->getWidth(), 180);
    EXPECT_DOUBLE_EQ (model->videoFrame.x, 1.0) << "a frame as wide as its parent";
    EXPECT_DOUBLE_EQ (model->videoFrame.w, 1.0);

    // Without a parent nothing is placed or stored.
    const auto before = model->videoFrame;
    parent.removeChildComponent (overlay.get());
    overlay->setBounds (1, 2, 300, 200);
    overlay->applyPlacement();
    overlay->storePlacement();
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (1, 2, 300, 200));
    EXPECT_EQ (model->videoFrame, before);
    EXPECT_EQ (overlay->sizeIndex(), -1);
}

TEST_F (VideoOverlayTest, theConstrainerKeepsTheFrameLegalWithTheHeightOfItsWidth)
{
    auto check = [this] (juce::Rectangle<int> proposed, juce::Rectangle<int> limits)
    {
        overlay->getConstrainer().checkBounds (proposed, {}, limits, false, false, false, true);
        return proposed;
    };
    const juce::Rectangle<int> canvas (0, 0, 500, 300);
    EXPECT_EQ (check ({10, 10, 100, 50}, canvas), juce::Rectangle<int> (10, 10, 180, 136));
    EXPECT_EQ (check ({10, 10, 400, 50}, canvas), juce::Rectangle<int> (10, 10, 300, 204))
        << "0.6 of the width";
    EXPECT_EQ (check ({450, 280, 200, 9}, canvas), juce::Rectangle<int> (300, 153, 200, 147));
    EXPECT_EQ (check ({-40, -5, 200, 9}, canvas), juce::Rectangle<int> (0, 0, 200, 147));

    // A square picture in a low, wide canvas: as wide as the height allows.
    readySource (1.0);
    EXPECT_DOUBLE_EQ (overlay->getAspectRatio(), 1.0);
    // The canvas height of 300 less 36 leaves a picture 264 px high and, being square, 264 px
    // wide; plus 2 that makes 266. This is below both the proposed 550 and the limit of 0.6 × 1000
    // = 600.
    EXPECT_EQ (check ({0, 0, 550, 9}, {0, 0, 1000, 300}), juce::Rectangle<int> (0, 0, 266, 300));
    // A tall picture never makes the frame narrower than 180 px, even when it cannot fit.
    EXPECT_EQ (check ({0, 0, 250, 9}, {0, 0, 1000, 150}), juce::Rectangle<int> (0, 0, 180, 214));
}

TEST_F (VideoOverlayTest, loadsTheSourceOnceAndTakesItsShapeWhenItIsReady)
{
    overlay->setSource ({});
    overlay->setSource (folder.get().getFullPathName());
    EXPECT_TRUE (made.empty()) << "no decoder for no path or for a folder";
    EXPECT_EQ (overlay->getSource(), nullptr);

    overlay->setSource ("/videos/clip.mp4");
    ASSERT_EQ (made.size(), 1u);
    EXPECT_NE (overlay->getSource(), nullptr);
    EXPECT_FALSE (overlay->isReady());
    EXPECT_TRUE (overlay->getPicture().isTimerRunning());
    overlay->setSource ("/videos/clip.mp4");
    EXPECT_EQ (made.size(), 1u) << "the same path while loading";

    overlay->applyPlacement();
    logs[0]->aspect = 4.0 / 3.0;
    overlay->getPicture().timerCallback();
    EXPECT_FALSE (overlay->isReady()) << "still loading";
    logs[0]->state = VideoFrames::ready;
    overlay->getPicture().timerCallback();
    EXPECT_TRUE (overlay->isReady());
    EXPECT_DOUBLE_EQ (overlay->getAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ (overlay->getHeight(), 134 + 36) << "re-placed at the picture's shape";
    overlay->setSource ("/videos/clip.mp4");
    EXPECT_EQ (made.size(), 1u) << "the same path when ready";

    // A new file starts afresh; an aspect ratio of 0 leaves the last one.
    overlay->setSource ("/videos/other.mp4");
    ASSERT_EQ (made.size(), 2u);
    EXPECT_TRUE (waitFor ([&] { return logs[0]->closed.load(); }));
    EXPECT_FALSE (overlay->isReady());
    logs[1]->aspect = 0.0;
    logs[1]->state = VideoFrames::ready;
    overlay->getPicture().timerCallback();
    EXPECT_DOUBLE_EQ (overlay->getAspectRatio(), 4.0 / 3.0);

    overlay->setSource ({});
    EXPECT_EQ (overlay->getSource(), nullptr);
    EXPECT_FALSE (overlay->getPicture().isTimerRunning());
}

TEST_F (VideoOverlayTest, aFailedLoadIsDismissedAndTriedAgainOnlyAfterTheModelClearsThat)
{
    overlay->setSource ("/videos/broken.mp4");
    // Empties the queue of messages sent so far, so the count taken after the failure includes
    // only what came with the failure.
    flushChanges();
    logs[0]->state = VideoFrames::failed;
    overlay->getPicture().timerCallback();
    EXPECT_TRUE (overlay->hasFailed());
    EXPECT_EQ (overlay->getSource(), nullptr);
    EXPECT_TRUE (model->videoDismissed);
    EXPECT_GE (flushChanges(), 1) << "the panel hides the overlay at its next refresh";
    EXPECT_FALSE (overlay->getPicture().isTimerRunning());

    overlay->setSource ("/videos/broken.mp4");
    EXPECT_EQ (made.size(), 1u) << "not again while the failure stands";

    model->videoDismissed = false; // as a track selection does
    overlay->setSource ("/videos/broken.mp4");
    EXPECT_EQ (made.size(), 2u);
    EXPECT_FALSE (overlay->hasFailed());
}

TEST_F (VideoOverlayTest, aLoadThatTakesLongerThanTwentySecondsWhileShownIsGivenUp)
{
    overlay->setSource ("/videos/slow.mp4");
    overlay->setVisible (true);
    EXPECT_TRUE (overlay->isTimerRunning());

    // The clock stands still unless the test moves it, so it reads 21000 here against 1000 at the
    // start. The limit is passed only at more than 20000 ms, hence the extra 1 ms below.
    nowMs += 20000.0;
    overlay->timerCallback();
    EXPECT_FALSE (overlay->hasFailed()) << "20 s exactly";
    EXPECT_NE (overlay->getSource(), nullptr);

    nowMs += 1.0;
    overlay->timerCallback();
    EXPECT_TRUE (overlay->hasFailed());
    EXPECT_TRUE (model->videoDismissed);
    EXPECT_EQ (overlay->getSource(), nullptr);

    overlay->setVisible (false);
    EXPECT_FALSE (overlay->isTimerRunning());
}

TEST_F (VideoOverlayTest, framesAreAskedForAtThePlayersPositionWhileShownAndReady)
{
    overlay->setSource ("/videos/clip.mp4");
    auto& log = *logs.back();
    model->position = 1.5;
    overlay->positionChanged (1.5);
    EXPECT_TRUE (log.requests.empty()) << "not before it is ready";

    log.state = VideoFrames::ready;
    overlay->getPicture().timerCallback();
    EXPECT_TRUE (log.requests.empty()) << "not while hidden";

    overlay->setVisible (true);
    EXPECT_EQ (log.requests, std::vector<double>{1.5}) << "at once when shown";

    model->position = 2.25;
    overlay->positionChanged (2.25);
    model->position = 2.5;
    overlay->timerCallback();
    EXPECT_EQ (log.requests, (std::vector<double>{1.5, 2.25, 2.5})) << "and for a paused player every 250 ms";

    overlay->setVisible (false);
    overlay->positionChanged (3.0);
    EXPECT_EQ (log.requests.size(), 3u);

    // A new picture repaints the picture, once.
    overlay->setVisible (true);
    auto& counter = RepaintCounter::install (overlay->getPicture());
    // One callback first, so that anything still due from showing the overlay is already in the
    // count. After that, serial 7 is new to the first callback and known to the second, which
    // makes one repaint.
    overlay->getPicture().timerCallback();
    const auto before = counter.count;
    log.serial = 7;
    log.frame = juce::Image (juce::Image::RGB, 16, 9, true);
    overlay->getPicture().timerCallback();
    overlay->getPicture().timerCallback();
    EXPECT_EQ (counter.count, before + 1);
    overlay->getPicture().setCachedComponentImage (nullptr);
}

TEST_F (VideoOverlayTest, replacingOrClosingASourceNeverWaitsForItsDecoder)
{
    overlay->setSource ("/videos/stuck.mp4");
    auto stuck = logs.back();
    // From here this decoder blocks in its destructor. The test holds its own shared pointer to
    // the log, so it can watch the decoder after the overlay has dropped it.
    stuck->closeGate.reset();

    // Should the overlay wait after all, this lets it go on after a while, and the test fails.
    juce::WaitableEvent testDone;
    std::thread watchdog (
        [stuck, &testDone]
        {
            testDone.wait (5000);
            stuck->closeGate.signal();
        });

    overlay->setSource ("/videos/next.mp4");
    EXPECT_FALSE (stuck->closed) << "replaced without waiting for the old decoder";
    auto next = logs.back();
    next->closeGate.reset();
    overlay.reset();
    EXPECT_FALSE (next->closed) << "closed without waiting";

    stuck->closeGate.signal();
    next->closeGate.signal();
    EXPECT_TRUE (waitFor ([&] { return stuck->closed && next->closed; }));
    EXPECT_FALSE (stuck->closedOnMessageThread);
    EXPECT_FALSE (next->closedOnMessageThread);
    testDone.signal();
    watchdog.join();
}

TEST_F (VideoOverlayTest, laysOutTheTitleStripChipsGripAndPicture)
{
    overlay->setSize (300, 200);
    // The title strip is filled from the right edge: the button ends 4 px before it, at 300 - 4 -
    // 14 = 282, the large chip comes after a gap of 5 px, and the chips stand 17 px apart, 16 px
    // wide with 1 px between.
    EXPECT_EQ (overlay->getHideButton().getBounds(), juce::Rectangle<int> (282, 4, 14, 14));
    EXPECT_EQ (overlay->getSizeChip (2).getBounds(), juce::Rectangle<int> (261, 4, 16, 14));
    EXPECT_EQ (overlay->getSizeChip (1).getBounds(), juce::Rectangle<int> (244, 4, 16, 14));
    EXPECT_EQ (overlay->getSizeChip (0).getBounds(), juce::Rectangle<int> (227, 4, 16, 14));
    EXPECT_EQ (overlay->getGrip().getBounds(), juce::Rectangle<int> (279, 185, 20, 14));
    // The picture starts below a border of 1 px and a strip of 20 px and ends 15 px above the
    // bottom: 200 - 21 - 15 = 164. The same 21 + 15 are the 36 px that placement adds to the
    // picture's height.
    EXPECT_EQ (overlay->getPicture().getBounds(), juce::Rectangle<int> (1, 21, 298, 164));
    EXPECT_TRUE (letsClicksThrough (overlay->getPicture()));
    EXPECT_EQ (overlay->getHideButton().getTooltip(), "Hide the video (V)");
    EXPECT_EQ (overlay->getSizeChip (0).getTooltip(), "Small picture");
    EXPECT_EQ (overlay->getSizeChip (2).getTooltip(), "Large picture");
}

TEST_F (VideoOverlayTest, isMovedByItsTitleStripResizedByItsGripAndSizedByChipsAndDoubleClicks)
{
    overlay->applyPlacement(); // (320, 164, 180, 136)

    overlay->mouseDown (mouseAt (*overlay, 50, 10, rightButton));
    overlay->mouseDrag (dragEvent (*overlay, {50, 10}, {-100, -50}, rightButton));
    EXPECT_EQ (overlay->getPosition(), juce::Point<int> (320, 164)) << "the right button moves nothing";

    overlay->mouseDown (mouseAt (*overlay, 50, 10));
    overlay->mouseDrag (dragEvent (*overlay, {50, 10}, {-150, -60}));
    EXPECT_EQ (overlay->getPosition(), juce::Point<int> (120, 94));
    overlay->mouseDrag (dragEvent (*overlay, {50, 10}, {-1000, 1000}));
    EXPECT_EQ (overlay->getPosition(), juce::Point<int> (0, 164)) << "kept inside the canvas";
    overlay->mouseUp (mouseAt (*overlay, 50, 10, {}));
    EXPECT_DOUBLE_EQ (model->videoFrame.x, 0.0);
    EXPECT_DOUBLE_EQ (model->videoFrame.y, 1.0);

    overlay->mouseDoubleClick (mouseAt (*overlay, 50, 40, {}, 2));
    EXPECT_EQ (overlay->getWidth(), 180) << "below the title strip";

    // On this canvas S is raised to 180 px, the width the frame has: the next is M.
    for (const auto expected : {0.4, 0.55, 0.36, 0.4, 0.55})
    {
        overlay->mouseDoubleClick (mouseAt (*overlay, 50, 10, {}, 2));
        EXPECT_NEAR (model->videoFrame.w, expected, 1.0e-9);
    }

    // A frame of no preset size becomes S.
    parent.setSize (1000, 600);
    // 300 of 1000 px is 0.3, which is none of 0.25, 0.4 or 0.55, so the cycle starts again with S,
    // a quarter of the canvas and here above the minimum.
    overlay->setSize (300, overlay->heightForWidth (300));
    overlay->mouseDoubleClick (mouseAt (*overlay, 50, 10, {}, 2));
    EXPECT_EQ (overlay->getWidth(), 250);
    parent.setSize (500, 300);
    overlay->applyPlacement();

    click (overlay->getSizeChip (2), {8, 7}, {8, 7});
    EXPECT_EQ (overlay->getWidth(), 275);

    // setSize alone stores nothing; letting go of the grip does, with 250 / 500 = 0.5.
    overlay->setSize (250, overlay->heightForWidth (250));
    overlay->getGrip().mouseUp (mouseAt (overlay->getGrip(), 5, 5, {}));
    EXPECT_DOUBLE_EQ (model->videoFrame.w, 0.5) << "the end of a resize is stored";

    model->videoVisible = true;
    click (overlay->getHideButton(), {7, 7}, {7, 7});
    EXPECT_FALSE (model->videoVisible);
}

TEST_F (VideoOverlayTest, theHideButtonTakesItsColourWhenItPaints)
{
    overlay->setSize (300, 200);
    const juce::Rectangle<int> hide (282, 4, 14, 14);
    Theme::setDark (false);
    const auto lightMuted = Theme::mutedInk();
    const auto light = render (*overlay, 300, 200);
    saveArtefact (light, "video-overlay-empty");

    Theme::setDark (true); // no refresh in between
    const auto darkMuted = Theme::mutedInk();
    const auto dark = render (*overlay, 300, 200);
    saveArtefact (dark, "video-overlay-empty");

    EXPECT_LT (closestDistance (light, hide, lightMuted), 30);
    EXPECT_LT (closestDistance (dark, hide, darkMuted), 30);
    EXPECT_LT (closestDistance (dark, hide, darkMuted), closestDistance (dark, hide, lightMuted))
        << "the dark scheme's muted ink, not the one of the scheme the overlay was made in";
}

/** A clip whose grey level tells the whole second it shows: 16 + 18 × second on the video scale. */
juce::File secondsClip (const juce::File& output, double seconds)
{
    // Key frames may lie up to 50 frames apart, or 2 s at 25 frames a second, so a time asked for
    // can fall well after one. Second 4 has the grey 16 + 18 × 4 = 88; up to second 12, at 232,
    // the greys stay within the video range.
    const bool made = runFfmpeg (
        {"-f", "lavfi", "-i",
         "color=c=black:s=320x180:r=25:d=" + juce::String (seconds) +
             ",geq=lum='16+18*floor(T)':cb=128:cr=128",
         "-f", "lavfi", "-i", "sine=frequency=440:duration=" + juce::String (seconds), "-c:v", "libx264",
         "-preset", "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
        output);
    return made ? output : juce::File();
}

int secondShown (juce::Colour pixel)
{
    // Undoes the clip's formula: video grey spans 219 steps, RGB 255. Second 2 is 36 steps above
    // black and shows as about 42, and 42 × 219 / 255 / 18 gives 2.0. Rounding absorbs coding
    // errors of up to about 10 grey levels.
    return juce::roundToInt (pixel.getGreen() * 219.0 / 255.0 / 18.0);
}

TEST_F (VideoOverlayTest, showsThePictureOfARealClipAtThePlayersPosition)
{
    const auto clip = secondsClip (folder.child ("seconds.mp4"), 5.0);
    if (clip == juce::File())
        GTEST_SKIP() << "the ffmpeg command makes this clip";

    overlay->setSourceFactory ([] (const juce::String& path)
                               { return VideoFrames::create (juce::File (path)); });
    overlay->setClock ([] { return juce::Time::getMillisecondCounterHiRes(); });
    overlay->setVisible (true);
    overlay->setSource (clip.getFullPathName());
    ASSERT_TRUE (runUntil ([this] { return overlay->isReady(); }));
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (320, 164, 180, 136));

    auto pictureAt = [this] (double seconds)
    {
        model->position = seconds;
        overlay->positionChanged (seconds);
        int serial = 0;
        // The result of runUntil is not checked here: if the right second does not arrive in time,
        // the comparison after rendering fails. Pixel (160, 90) is the middle of the 320 × 180
        // clip.
        runUntil (
            [&]
            {
                const auto frame = overlay->getSource()->getLatestFrame (serial);
                return frame.isValid() && secondShown (frame.getPixelAt (160, 90)) == (int)seconds;
            });
        return render (*overlay, overlay->getWidth(), overlay->getHeight());
    };

    for (const auto dark : {false, true})
    {
        Theme::setDark (dark);
        // The times go back and then forward, so both directions of seeking are covered. The casts
        // cut 2.5 to second 2 and 4.2 to second 4.
        for (const auto seconds : {2.5, 0.5, 4.2})
        {
            const auto image = pictureAt (seconds);
            const auto centre = overlay->getPicture().getBounds().getCentre();
            EXPECT_EQ (secondShown (image.getPixelAt (centre.x, centre.y)), (int)seconds) << seconds;
            if (seconds == 2.5)
                saveArtefact (image, "video-overlay");
        }
    }

    overlay->setSource ({});
    EXPECT_EQ (overlay->getSource(), nullptr);
}
} // namespace
} // namespace tarnwick::test
