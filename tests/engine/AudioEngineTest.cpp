/*
 * Plays small generated files through an AudioEngine on a test device and compares what the device
 * received with what the file held. The tests drive the steps themselves: the ring is filled, a
 * block is rendered, the end is checked for, and the message loop is run where a callback should
 * arrive. Ramps show which source frame a sample came from; sines show frequency and level once
 * the sound is stretched. The output is the shared AudioOutput, so a test device is installed
 * there before an engine is made.
 */
#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "engine/TonePlayer.h"
#include "support/AllocationCounter.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** An engine on a test device; the test renders block by block and keeps the
    ring filled itself, so nothing depends on the producer's timing. */
class EngineTest : public ::testing::Test
{
protected:
    // A derived fixture passes deviceRate to run the device at another rate than the files, which
    // write() makes at 44100 Hz unless told otherwise.
    explicit EngineTest (double deviceRate = rate)
        : deviceType (
              TestAudioDeviceType::install (AudioOutput::instance().deviceManager, deviceRate, blockSize))
    {
        engine.onPlaybackFinished = [this] { ++finishedCount; };
        engine.onDeviceChanged = [this] { ++deviceChangedCount; };
    }

    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used here. A
    // second call with the same name writes over the first file, so a test that loads one file
    // after another gives the second its own name.
    juce::File write (const juce::AudioBuffer<float>& audio, double sampleRate = rate,
                      const char* name = "a.wav")
    {
        auto file = folder.child (name);
        EXPECT_TRUE (writeWav (file, audio, sampleRate));
        return file;
    }

    // Looked up afresh on each call, because a change of the default device puts another in its
    // place; a reference kept across such a change would be stale.
    TestAudioDevice& device()
    {
        auto* d = deviceType.currentDevice();
        EXPECT_NE (d, nullptr);
        return *d;
    }

    // The end check only posts a message. finishedCount changes later, when a test runs the
    // message loop.
    void fill()
    {
        engine.fillAhead (0.5);
        engine.checkEndReached();
    }

    juce::AudioBuffer<float> render (int numBlocks)
    {
        return device().render (numBlocks, [this] { fill(); });
    }

    /** Renders until the end message has arrived; returns the frames rendered
        before the end was heard, or -1 when it never came. */
    int renderToEnd (int maxBlocks)
    {
        // The count is in whole blocks: an end noticed after the block with index 3 gives 1536
        // frames. finishedCount is not reset here, so if an end was counted before the call, the
        // loop returns 0 after its first block.
        for (int block = 0; block < maxBlocks; ++block)
        {
            fill();
            device().renderBlock();
            engine.checkEndReached();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (finishedCount > 0)
                return block * blockSize;
        }

        return -1;
    }

    // The order of these members matters: the test device is installed before engine is
    // constructed, and engine is destroyed before folder, where its file lies.
    TemporaryFolder folder;
    TestAudioDeviceType& deviceType;
    AudioEngine engine;
    int finishedCount = 0;
    int deviceChangedCount = 0;
};

/** Source frame i of channel 0 holds i / 2^20, so an output sample tells which
    frame it came from, exactly, in the direct path. */
juce::AudioBuffer<float> rampAudio (int frames)
{
    // Dividing by a power of two keeps every frame number exact in a float. The second channel is
    // negated so that swapped channels show. Three seconds reach only 132300 / 1048576, about
    // 0.126, so the limiter stays out of it.
    return makeAudio (2, frames,
                      [] (int c, int i) { return (float)i / 1048576.0f * (c == 0 ? 1.0f : -1.0f); });
}
} // namespace

TEST_F (EngineTest, directPathIsBitExact)
{
    // Below the limiter's threshold, which is the only stage that may change
    // what the file holds.
    juce::Random random (7);
    const auto source =
        makeAudio (2, 44100, [&] (int, int) { return (random.nextFloat() * 2.0f - 1.0f) * 0.88f; });
    ASSERT_TRUE (engine.load (write (source), 0.0));
    engine.play();
    ASSERT_TRUE (engine.isPlaying());

    const auto out = render (40);

    // Exact equality from frame 0 also shows that a start at the beginning of a file has no fade
    // in, unlike a start inside it. The 40 blocks are 20480 of the 44100 frames, so the end plays
    // no part.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), source.getSample (c, i)) << "channel " << c << " frame " << i;

    EXPECT_NEAR (engine.getPosition(), 40.0 * blockSize / rate, 1.0e-9);
}

TEST_F (EngineTest, pitchUpAnOctaveDoublesTheFrequency)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 3 * 44100, 440.0, rate)), 0.0));
    engine.setPitchCents (1200);
    engine.play();

    const auto out = render (200);
    // The first 30000 frames are left out so that the start of stretching does not count. The 200
    // blocks give 102400 frames, so the 40000 measured lie well inside them.
    const auto steady = out.getReadPointer (0, 30000);
    EXPECT_NEAR (measureFrequency (steady, 40000, rate), 880.0, 880.0 * 0.005);
    EXPECT_GT (rms (steady, 40000), 0.2);
    EXPECT_NEAR (measureFrequency (out.getReadPointer (1, 30000), 40000, rate), 880.0, 880.0 * 0.005);
}

TEST_F (EngineTest, halfSpeedDoublesTheDurationWithoutChangingThePitch)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 44100, 440.0, rate)), 0.0));
    engine.setSpeed (0.5);
    engine.play();

    const auto heard = renderToEnd (1000);
    ASSERT_GE (heard, 0) << "the end was never heard";
    // 44100 source frames at half speed are 88200 of output, or 172.3 blocks. The end can only be
    // noticed at a block's edge, hence the tolerance of one block.
    EXPECT_NEAR (heard, 2 * 44100, blockSize);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_DOUBLE_EQ (engine.getPosition(), 1.0);
}

TEST_F (EngineTest, stretchedPositionFollowsTheSource)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 4 * 44100, 440.0, rate)), 1.0));
    engine.setSpeed (0.75);
    engine.setPitchCents (-500);
    engine.play();
    render (172); // two seconds of output: 1.5 s of source

    // 172 blocks are 88064 frames, about 1.997 s; at 0.75 that is 1.498 s of source, so the
    // position should be near 2.498. Pitch must not enter into it, which is why it is changed as
    // well.
    EXPECT_NEAR (engine.getPosition(), 1.0 + 172.0 * blockSize / rate * 0.75, 0.002);
}

// Speed as a factor and pitch in cents, shared by the loop tests and the end tests.
struct LoopCase
{
    double speed;
    double pitch;
};

// GoogleTest finds this by its name and argument type and uses it to describe a failing case;
// without it the raw bytes would be printed.
void PrintTo (const LoopCase& c, std::ostream* out)
{
    *out << "speed " << c.speed << ", " << c.pitch << " cents";
}

class EngineLoopTest : public EngineTest, public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P (EngineLoopTest, wrapsFromBToAAndReportsTheJump)
{
    ASSERT_TRUE (engine.load (write (rampAudio (3 * 44100)), 0.0));
    engine.setSpeed (GetParam().speed);
    engine.setPitchCents (GetParam().pitch);
    engine.setLoop (1.0, 1.5, true);
    ASSERT_TRUE (engine.isLoopActive());
    engine.seek (1.2);
    engine.play();

    std::vector<double> positions;
    // How far the source moves in one block: 512 / 44100 is about 0.0116 s at speed 1, and half of
    // that at speed 0.5.
    const auto step = blockSize / rate * GetParam().speed;

    for (int i = 0; i < 250; ++i) // about three passes at speed 1
    {
        fill();
        device().renderBlock();
        positions.push_back (engine.getPosition());
    }

    int wraps = 0;

    for (size_t i = 1; i < positions.size(); ++i)
    {
        ASSERT_GE (positions[i], 1.0 - 1.0e-9);
        // The range is half open: a position at B itself must already be reported as A.
        ASSERT_LT (positions[i], 1.5);

        // With no seek after the start, going back can only be a wrap. The exact landing place is
        // the old position plus a step less the loop's 0.5 s: from 1.495 at speed 1, about 1.0066.
        if (positions[i] < positions[i - 1])
        {
            ++wraps;
            // From just before B to just after A: one block of travel at most.
            EXPECT_NEAR (positions[i - 1] + step - 0.5, positions[i], step + 1.0e-6);
        }
        else
        {
            EXPECT_NEAR (positions[i] - positions[i - 1], step, 0.002);
        }
    }

    // Half speed is the tightest case: 250 blocks travel about 1.45 s, of which 0.3 s lead to the
    // first wrap and each further one takes 0.5 s, so three are due.
    EXPECT_GE (wraps, 2);
}

INSTANTIATE_TEST_SUITE_P (Speeds, EngineLoopTest,
                          ::testing::Values (LoopCase{1.0, 0.0}, LoopCase{0.5, 0.0}, LoopCase{1.25, 700.0}));

TEST_F (EngineTest, directLoopJoinsBToAWithoutAGapOrRepeat)
{
    ASSERT_TRUE (engine.load (write (rampAudio (3 * 44100)), 0.0));
    engine.setLoop (1.0, 1.05, true);
    engine.seek (1.0);
    engine.play();

    const auto out = render (20);
    // The loop is 2205 frames, 0.05 s, the shortest that still plays. The 20 blocks are 10240
    // frames, so the join is heard four times.
    const auto a = 44100, b = 44100 + 2205;
    const auto fade = (int)std::lround (OutputRenderer::spliceFadeSeconds * rate);

    // Past each wrap, A fades in over what follows B: frame a + k of the loop
    // carries a + k and b + k in the crossfade's proportions. Playing starts
    // with a fade in as well, since it starts inside the file.
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        // Frame 2204 is the last of the first pass and comes from the source alone. Frame 2205
        // gives k = 0 and is the first one mixed; once k reaches fade, w is 1 and the part from
        // after B drops out.
        const auto k = i % (b - a);
        const auto w = i >= b - a && k < fade ? OutputRenderer::crossfadeWeight (k, fade) : 1.0f;
        const auto start =
            std::min (1.0f, (float)(i + 1) / (float)(OutputRenderer::spliceFadeSeconds * rate));
        const auto expected = start * ((float)(a + k) * w + (float)(b + k) * (1.0f - w)) / 1048576.0f;
        ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-6f) << "frame " << i;
    }
}

TEST_F (EngineTest, positionOutsideTheLoopPlaysOnToTheEnd)
{
    ASSERT_TRUE (engine.load (write (rampAudio (44100)), 0.0));
    engine.setLoop (0.2, 0.4, true);
    // 0.5 s lies behind B, so playback never crosses B from inside and the active loop must not
    // pull it back. The remaining half second is about 43 blocks, well under the 200 allowed.
    engine.seek (0.5);
    engine.play();

    EXPECT_GE (renderToEnd (200), 0);
    EXPECT_EQ (finishedCount, 1);
}

class EngineEndTest : public EngineTest, public ::testing::WithParamInterface<LoopCase>
{
};

TEST_P (EngineEndTest, reportsTheEndOnceWhenHeard)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 22050, 440.0, rate)), 0.0));
    engine.setSpeed (GetParam().speed);
    engine.setPitchCents (GetParam().pitch);
    engine.play();

    // Real time: the engine's own producer fills the ring.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    // Neither fillAhead nor checkEndReached is called here, so the engine has to keep the ring
    // filled and notice the end by itself.
    while (finishedCount == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        device().renderBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    // Time for a second, wrong message to arrive before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (finishedCount, 1);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_DOUBLE_EQ (engine.getPosition(), 0.5);

    // Playing on from the end ends again at once.
    engine.play();
    // finishedCount is already 1, so renderToEnd returns after one block. It is the count of 2
    // below that shows the new end, and that it came within that block.
    EXPECT_GE (renderToEnd (50), 0);
    EXPECT_EQ (finishedCount, 2);
}

INSTANTIATE_TEST_SUITE_P (Speeds, EngineEndTest,
                          ::testing::Values (LoopCase{1.0, 0.0}, LoopCase{1.5, 300.0}));

TEST_F (EngineTest, speedChangeJustBeforeTheEndStillEnds)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 44100, 440.0, rate)), 0.8));
    engine.play();
    render (4); // the end of the file is already queued

    engine.setSpeed (0.75);
    EXPECT_TRUE (engine.isPlaying());
    // 0.2 s less the 4 blocks heard, at 0.75, is about 0.24 s: 21 blocks.
    const auto heard = renderToEnd (200);
    ASSERT_GE (heard, 0) << "playback stalled";
    // The formula gives 6772 / 0.75, about 9029 frames. The 2646 frames of old sound kept after a
    // speed change still play at speed 1, which takes off 882 frames; the three blocks of
    // tolerance cover this and the block edges.
    EXPECT_NEAR (heard, (0.2 * rate - 4 * blockSize) / 0.75, 3 * blockSize);
}

TEST_F (EngineTest, endMessageOfAReplacedFileIsDropped)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 4410, 440.0, rate)), 0.0));
    engine.play();
    // 4410 frames are 8.6 blocks, so 12 go past the end. The message loop is not run, so the end
    // message is still waiting when the next file is loaded.
    render (12);
    engine.checkEndReached(); // posts the end message

    ASSERT_TRUE (engine.load (write (makeSine (2, 44100, 440.0, rate), rate, "b.wav"), 0.0));
    engine.play();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // The dispatch has delivered the old message by now. Had it been taken as the new file's end,
    // the count would be 1.
    EXPECT_EQ (finishedCount, 0);
    EXPECT_TRUE (engine.isPlaying());
}

TEST_F (EngineTest, endMessageOfADestroyedEngineIsDropped)
{
    auto file = write (makeSine (2, 4410, 440.0, rate));
    int calls = 0;
    {
        // The inner scope destroys the engine while its end message is still queued; calls lives
        // outside it, so a late callback could be counted.
        AudioEngine shortLived;
        shortLived.onPlaybackFinished = [&] { ++calls; };
        ASSERT_TRUE (shortLived.load (file, 0.0));
        shortLived.play();
        // Fills shortLived itself, since the fixture's render() would fill the other engine.
        device().render (12, [&] { shortLived.fillAhead (0.5); });
        shortLived.checkEndReached();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 0);
}

TEST_F (EngineTest, speedChangeWhilePlayingKeepsSixtyMillisecondsOfTheOldSound)
{
    ASSERT_TRUE (engine.load (write (rampAudio (3 * 44100)), 0.0));
    engine.play();
    render (10);

    // Up to half a second of sound at the old speed is queued by now, so the change has to replace
    // what lies beyond the part that is kept.
    engine.setSpeed (0.5);
    const auto out = render (8);

    // The kept 60 ms (2646 frames) still come straight from the source.
    for (int i = 0; i < 2646; ++i)
        ASSERT_EQ (out.getSample (0, i), (float)(10 * blockSize + i) / 1048576.0f) << "frame " << i;

    // In source frames: 5120 before the change, 2646 kept at full speed, then 1450 at half speed,
    // which makes 8491, or 0.1925 s. Had the whole queue been played out at the old speed, it
    // would be 9216, or 0.209 s.
    EXPECT_NEAR (engine.getPosition(), (10.0 * blockSize + 2646 + (8.0 * blockSize - 2646) * 0.5) / rate,
                 0.002);
}

// A positive balance mixes right into the left output, a negative one mixes left into the right
// output, and the other output stays as it was. Mono then gives both outputs the average of the
// two rows: a balance of 0.5 has the rows {0.5, 0.5} and {0, 1}, so both become {0.25, 0.75}.
struct MatrixCase
{
    bool mono;
    double blend;
    // m01 is the share of the right input in the left output, m10 that of the left input in the
    // right output.
    OutputRenderer::Matrix expected;
};

void PrintTo (const MatrixCase& c, std::ostream* out)
{
    *out << (c.mono ? "mono" : "stereo") << ", balance " << c.blend;
}

class EngineMatrixTest : public EngineTest, public ::testing::WithParamInterface<MatrixCase>
{
};

TEST_P (EngineMatrixTest, mixesLeftAndRightAsTheBalanceAndMonoSay)
{
    const auto& c = GetParam();
    ASSERT_TRUE (
        engine.load (write (makeAudio (2, 44100, [] (int ch, int) { return ch == 0 ? 0.2f : 0.6f; })), 0.0));
    engine.setMonoSum (c.mono);
    engine.setChannelBlend (c.blend);

    const auto m = engine.getChannelMatrix();
    EXPECT_DOUBLE_EQ (m.m00, c.expected.m00);
    EXPECT_DOUBLE_EQ (m.m01, c.expected.m01);
    EXPECT_DOUBLE_EQ (m.m10, c.expected.m10);
    EXPECT_DOUBLE_EQ (m.m11, c.expected.m11);

    engine.play();
    const auto out = render (4);
    // The unequal inputs make a swapped or missing term show. With balance 0.07 the left output is
    // 0.93 * 0.2 + 0.07 * 0.6 = 0.228, while the right stays at 0.6.
    EXPECT_NEAR (out.getSample (0, 1000), c.expected.m00 * 0.2 + c.expected.m01 * 0.6, 1.0e-6);
    EXPECT_NEAR (out.getSample (1, 1000), c.expected.m10 * 0.2 + c.expected.m11 * 0.6, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EngineMatrixTest,
    ::testing::Values (MatrixCase{false, 0.0, {1, 0, 0, 1}}, MatrixCase{false, 0.07, {0.93, 0.07, 0, 1}},
                       MatrixCase{false, 1.0, {0, 1, 0, 1}}, MatrixCase{false, -0.5, {1, 0, 0.5, 0.5}},
                       MatrixCase{false, -1.0, {1, 0, 1, 0}}, MatrixCase{true, 0.0, {0.5, 0.5, 0.5, 0.5}},
                       MatrixCase{true, 0.5, {0.25, 0.75, 0.25, 0.75}}));

TEST_F (EngineTest, monoFileReachesBothOutputs)
{
    ASSERT_TRUE (engine.load (write (makeSine (1, 44100, 440.0, rate)), 0.0));
    engine.play();
    const auto out = render (4);

    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));

    // Two silent outputs would be equal as well, so the level is checked too.
    EXPECT_GT (rms (out.getReadPointer (0), out.getNumSamples()), 0.3);
}

TEST_F (EngineTest, settingsAreClampedToTheirRanges)
{
    // NaN compares false with every number, so a plain clamp may let it through. Each setter must
    // turn it into the low end of its range.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        // Each case pairs a setter with the getter that reads back the same setting. The cases
        // share one engine, so each one relies only on the value it has just set.
        std::function<void (double)> set;
        std::function<double()> get;
        double input, expected;
    };

    const std::vector<Case> cases{
        {[&] (double v) { engine.setSpeed (v); }, [&] { return engine.getSpeed(); }, 0.1, 0.25},
        {[&] (double v) { engine.setSpeed (v); }, [&] { return engine.getSpeed(); }, 3.0, 2.0},
        {[&] (double v) { engine.setSpeed (v); }, [&] { return engine.getSpeed(); }, nan, 0.25},
        {[&] (double v) { engine.setSpeed (v); }, [&] { return engine.getSpeed(); }, 0.7, 0.7},
        {[&] (double v) { engine.setPitchCents (v); }, [&] { return engine.getPitchCents(); }, 3000, 2400},
        {[&] (double v) { engine.setPitchCents (v); }, [&] { return engine.getPitchCents(); }, -3000, -2400},
        {[&] (double v) { engine.setPitchCents (v); }, [&] { return engine.getPitchCents(); }, nan, -2400},
        {[&] (double v) { engine.setChannelBlend (v); }, [&] { return engine.getChannelBlend(); }, 0.07,
         0.07},
        {[&] (double v) { engine.setChannelBlend (v); }, [&] { return engine.getChannelBlend(); }, 2.0, 1.0},
        {[&] (double v) { engine.setChannelBlend (v); }, [&] { return engine.getChannelBlend(); }, nan, -1.0},
        {[&] (double v) { engine.setVolume (v); }, [&] { return (double)engine.getVolume(); }, 1.5, 1.0},
        {[&] (double v) { engine.setVolume (v); }, [&] { return (double)engine.getVolume(); }, -1.0, 0.0},
        {[&] (double v) { engine.setVolume (v); }, [&] { return (double)engine.getVolume(); }, nan, 0.0},
    };

    for (const auto& c : cases)
    {
        c.set (c.input);
        EXPECT_DOUBLE_EQ (c.get(), c.expected) << "input " << c.input;
    }
}

TEST_F (EngineTest, loadClampsTheStartAndForgetsTheLoop)
{
    const auto file = write (makeSine (2, 44100, 440.0, rate));
    ASSERT_TRUE (engine.load (file, 0.0));
    // 0.049 s, just under the shortest length; the 0.1 s loop set next is accepted.
    engine.setLoop (0.2, 0.249, true);
    EXPECT_FALSE (engine.isLoopActive()) << "a loop under 0.05 s never plays";
    engine.setLoop (0.2, 0.3, true);
    EXPECT_TRUE (engine.isLoopActive());

    // Loading the same file again counts as a new load, so the loop goes. The start of 5 s is cut
    // to the file's length of 1 s.
    ASSERT_TRUE (engine.load (file, 5.0));
    EXPECT_FALSE (engine.isLoopActive());
    EXPECT_DOUBLE_EQ (engine.getPosition(), 1.0);
    ASSERT_TRUE (engine.load (file, -2.0));
    EXPECT_DOUBLE_EQ (engine.getPosition(), 0.0);

    EXPECT_FALSE (engine.load (folder.child ("missing.wav"), 0.0));
    EXPECT_TRUE (engine.isLoaded()) << "the previous file stays";
    EXPECT_DOUBLE_EQ (engine.getDuration(), 1.0);
}

TEST_F (EngineTest, failedLoadLeavesThePreviousFilePausedAndPlayable)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 3 * 44100, 440.0, rate)), 0.0));
    engine.play();
    folder.child ("broken.wav").replaceWithText ("not audio");
    EXPECT_FALSE (engine.load (folder.child ("broken.wav"), 0.0));
    // The failed load has stopped playback even though the old file stays loaded, so play must be
    // called again.
    EXPECT_FALSE (engine.isPlaying());

    // Its own producer still fills the ring beyond what play queues (0.25 s).
    engine.play();
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    // The ring is not filled from here, so getting to 0.6 s depends on the producer thread. A
    // block is 11.6 ms of sound but the loop sleeps for 2 ms, so the device may find the ring
    // empty; only the position counts.
    while (engine.getPosition() < 0.6 && juce::Time::getMillisecondCounter() < deadline)
    {
        device().renderBlock();
        juce::Thread::sleep (2);
    }

    EXPECT_GE (engine.getPosition(), 0.6);
}

TEST_F (EngineTest, volumeScalesTheOutput)
{
    ASSERT_TRUE (engine.load (write (makeAudio (2, 44100, [] (int, int) { return 0.5f; })), 0.0));
    // Set before play, so there is nothing to glide from: a glide of some 20 ms would last 882
    // frames and still be under way at frame 700.
    engine.setVolume (0.25);
    engine.play();
    EXPECT_FLOAT_EQ (render (2).getSample (0, 700), 0.125f);
}

TEST_F (EngineTest, consumesTheRingWhenTheFirstOutputIsNull)
{
    ASSERT_TRUE (engine.load (write (rampAudio (44100)), 0.0));
    engine.play();
    // The device hands over a null pointer for the left channel. The position and the right
    // channel must move on as if both were there.
    device().setOutputChannelNull (0, true);

    const auto out = render (10);
    EXPECT_NEAR (engine.getPosition(), 10.0 * blockSize / rate, 1.0e-9);
    EXPECT_EQ (out.getSample (1, 5 * blockSize), -(float)(5 * blockSize) / 1048576.0f);
}

TEST_F (EngineTest, deviceChangeResumesOnTheNewDefaultKeepingTheQueue)
{
    ASSERT_TRUE (engine.load (write (rampAudio (3 * 44100)), 0.0));
    engine.play();
    // Opening the device on the first play sends a change message of its own.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GE (deviceChangedCount, 1);
    EXPECT_TRUE (engine.isPlaying());
    render (10);

    // Taken after the messages of the first opening have been delivered, so that a later rise
    // comes from the switch.
    const auto before = deviceChangedCount;
    deviceType.setDevices ({"Test Output", "Headphones"}, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (device().getName(), "Headphones");
    EXPECT_GT (deviceChangedCount, before);
    EXPECT_TRUE (engine.isPlaying());

    // The queued audio carries on from where it was, faded in on the new device.
    const auto out = render (1);
    const auto fade = (int)std::lround (OutputRenderer::spliceFadeSeconds * rate);
    // Without the fade in, the first sample would be 5120 / 1048576, about 0.0049.
    EXPECT_LT (std::abs (out.getSample (0, 0)), 0.001f);

    for (int i = fade; i < blockSize; ++i)
        ASSERT_EQ (out.getSample (0, i), (float)(10 * blockSize + i) / 1048576.0f) << "frame " << i;
}

TEST_F (EngineTest, restLetsTheDeviceGoAndTheNextPlaySoundsAsIfItHadStayed)
{
    auto dispatch = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    const auto file = write (rampAudio (3 * 44100));

    // The same play, pause and play again, with a rest too long to be reached
    // and with one that lets the device go.
    auto playPauseAndPlay = [&] (double restSeconds, bool expectLetGo)
    {
        AudioEngine player;
        // 100 s cannot run out during the test, while 0.1 s is over well within the 300 ms
        // dispatched below.
        player.setOutputRestSeconds (restSeconds);
        EXPECT_TRUE (player.load (file, 0.0));
        auto renderPlayer = [&] (int blocks)
        { return deviceType.currentDevice()->render (blocks, [&] { player.fillAhead (0.5); }); };

        player.play();
        renderPlayer (10);
        // Longer than the short rest, so a rest counted while playing would already have closed
        // the device.
        dispatch (300);
        EXPECT_NE (deviceType.currentDevice(), nullptr) << "a device is kept while playing";

        player.pause();
        renderPlayer (2); // the fade out
        const auto pausedAt = player.getPosition();
        dispatch (300);
        // The device may still be closing when the dispatch returns, so the test waits before
        // looking whether it is there.
        AudioOutput::instance().waitUntilSettled();
        EXPECT_EQ (deviceType.currentDevice() == nullptr, expectLetGo) << "rest " << restSeconds;
        EXPECT_EQ (player.getPosition(), pausedAt);

        player.play();
        AudioOutput::instance().waitUntilSettled();
        EXPECT_NE (deviceType.currentDevice(), nullptr) << "play opens the device again";
        auto out = renderPlayer (4);
        // Four blocks are rendered and more than three must have moved the position, which leaves
        // room for less than one block lost in starting again.
        EXPECT_GT (player.getPosition(), pausedAt + 3.0 * blockSize / rate);
        player.pause();
        return out;
    };

    const auto kept = playPauseAndPlay (100.0, false);
    const auto letGo = playPauseAndPlay (0.1, true);
    // One opening in the first run, whose device is still open when the second begins, and one
    // after the second run's rest.
    EXPECT_EQ (deviceType.openAttempts ("Test Output"), 2);

    for (int i = 0; i < kept.getNumSamples(); ++i)
        ASSERT_EQ (letGo.getSample (0, i), kept.getSample (0, i)) << "frame " << i;

    // Rules out that the two runs agree because both are silent.
    EXPECT_GT (letGo.getMagnitude (0, 0, letGo.getNumSamples()), 0.001f);
}

TEST_F (EngineTest, anOutputOpenedAheadIsPlayedAtOnceOrLetGoWhenNothingPlays)
{
    auto dispatch = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    const auto file = write (rampAudio (3 * 44100));

    AudioEngine player;
    player.openOutputAhead();
    EXPECT_FALSE (AudioOutput::instance().isOpenNow()) << "nothing to play, nothing opened";

    ASSERT_TRUE (player.load (file, 0.0));
    player.openOutputAhead();
    AudioOutput::instance().waitUntilSettled();
    ASSERT_NE (deviceType.currentDevice(), nullptr) << "opened before any play";

    player.play();
    const auto out = deviceType.currentDevice()->render (6, [&] { player.fillAhead (0.5); });
    // The count stays at 1 only if play used the device that was opened ahead instead of opening
    // it again.
    EXPECT_EQ (deviceType.openAttempts ("Test Output"), 1) << "the play found it open";
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.001f);
    EXPECT_GT (player.getPosition(), 3.0 * blockSize / rate);
    player.pause();

    // Opened ahead and never played: let go at rest like any other.
    AudioEngine idle;
    idle.setOutputRestSeconds (0.1);
    // From here on AudioOutput is asked whether a device is open, because deviceType still refers
    // to the type installed before.
    TestAudioDeviceType::install (AudioOutput::instance().deviceManager);
    ASSERT_TRUE (idle.load (file, 0.0));
    idle.openOutputAhead();
    AudioOutput::instance().waitUntilSettled();
    ASSERT_TRUE (AudioOutput::instance().isOpenNow());
    dispatch (400);
    AudioOutput::instance().waitUntilSettled();
    EXPECT_FALSE (AudioOutput::instance().isOpenNow());
}

struct AllocationCase
{
    double speed, pitch, deviceRate;
};

void PrintTo (const AllocationCase& c, std::ostream* out)
{
    *out << "speed " << c.speed << ", " << c.pitch << " cents on a " << c.deviceRate << " Hz device";
}

class EngineAllocationTest : public EngineTest, public ::testing::WithParamInterface<AllocationCase>
{
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so it can already be read
    // here. At 48000 Hz the 44100 Hz file must also be converted.
    EngineAllocationTest() : EngineTest (GetParam().deviceRate) {}
};

// An allocation can wait for a lock held by another thread, which the device thread cannot afford.
// The cases and the settings below bring stretching, rate conversion, mixing, equaliser, limiter
// and a tone into the counted calls.
TEST_P (EngineAllocationTest, renderedBlocksAllocateNothing)
{
    ASSERT_TRUE (engine.load (write (makeSine (2, 3 * 44100, 440.0, rate)), 0.0));
    engine.setSpeed (GetParam().speed);
    engine.setPitchCents (GetParam().pitch);
    engine.setMonoSum (true);
    // Boosted past full scale, so the limiter works too.
    auto bands = defaultEqBands();
    for (auto& band : bands)
        band.gain = 6.0;
    engine.setEqBands (bands);
    engine.play();

    TonePlayer tone (engine);
    tone.playNote (69);
    // What is set up once at the start of playback is done in these blocks, before counting
    // begins.
    render (4);

    int allocations = 0;

    for (int i = 0; i < 60; ++i)
    {
        // A crossfaded seek and a gain ramp on the way.
        if (i == 20)
            engine.seek (0.5);
        if (i == 40)
            engine.setVolume (0.5);

        // Filling comes before the counter is made, so what it allocates is not held against the
        // block being rendered.
        fill();
        AllocationCounter counter;
        device().renderBlock();
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
    // A device that played nothing would allocate nothing either, so the last block must hold
    // sound.
    EXPECT_GT (rms (device().lastBlock().getReadPointer (0), blockSize), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Settings, EngineAllocationTest,
                          ::testing::Values (AllocationCase{1.0, 0.0, 44100.0},
                                             AllocationCase{0.5, 700.0, 44100.0},
                                             AllocationCase{1.0, 0.0, 48000.0},
                                             AllocationCase{0.8, 300.0, 48000.0}));

/** The standard window sounds better and is used wherever it keeps well ahead
    of real time; only the costliest settings at high rates take the short
    one, and a change of setting can move between them while playing. */
TEST (EngineWindow, theShortWindowOnlyWhereTheStandardOneCannotKeepUp)
{
    struct Case
    {
        double fileRate, deviceRate, speed, cents;
        bool shortWindow;
    };

    TemporaryFolder folder;

    for (const auto& c : {Case{44100, 44100, 2.0, 700, false}, Case{44100, 44100, 2.0, 2400, false},
                          Case{96000, 96000, 0.5, 0, false}, Case{96000, 96000, 2.0, 700, true},
                          Case{96000, 96000, 2.0, 2400, true}, Case{96000, 96000, 2.0, -1200, false},
                          Case{96000, 48000, 2.0, 700, false}})
    {
        // Installed anew for each case, since the device rate differs. The engine lives inside the
        // loop body, so it is gone before the next case replaces its device type.
        auto& type = TestAudioDeviceType::install (AudioOutput::instance().deviceManager, c.deviceRate, 512);
        const auto file = folder.child (juce::String (c.fileRate) + ".wav");
        ASSERT_TRUE (writeWav (file, makeSine (2, (int)c.fileRate, 440.0, c.fileRate), c.fileRate));

        AudioEngine engine;
        ASSERT_TRUE (engine.load (file, 0.0));
        // Playing starts at the plain settings, so the change below meets an engine already at
        // work.
        engine.play();
        engine.setSpeed (c.speed);
        engine.setPitchCents (c.cents);
        engine.fillAhead (0.1); // the producer takes the change
        // Playback runs at the lower of the two rates. A 96000 Hz file on a 48000 Hz device is
        // therefore worked on at 48000 and keeps the standard window at settings that need the
        // short one at 96000.
        EXPECT_EQ (engine.getPlaybackRate(), std::min (c.fileRate, c.deviceRate));
        EXPECT_EQ (engine.usesShortWindow(), c.shortWindow)
            << c.fileRate << " Hz on " << c.deviceRate << " Hz, speed " << c.speed << ", " << c.cents
            << " cents";

        // Still sounding after the change of window.
        const auto out = type.currentDevice()->render (40, [&] { engine.fillAhead (0.5); });
        // The first 20 of the 40 blocks are skipped, so that the change itself does not decide the
        // level.
        EXPECT_GT (rms (out.getReadPointer (0, 10240), 10240), 0.1);
    }
}

/** A new default device at a lower rate than a file's: the engine goes on from
    where it was, now stretching at the new device's rate. */
TEST (EngineDevices, aNewDeviceAtALowerRateIsFollowedFromWhereItWas)
{
    auto& type = TestAudioDeviceType::install (AudioOutput::instance().deviceManager, 96000, 512);
    TemporaryFolder folder;
    const auto file = folder.child ("high.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 4 * 96000, 440.0, 96000.0), 96000.0));

    AudioEngine engine;
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.setSpeed (0.8);
    engine.play();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // 150 blocks at 96000 Hz are 0.8 s of output, or 0.64 s of source at speed 0.8.
    type.currentDevice()->render (150, [&] { engine.fillAhead (0.5); });
    EXPECT_EQ (engine.getPlaybackRate(), 96000.0);
    const auto before = engine.getPosition();

    // The rate is set before the devices change, because the engine opens the new default in
    // answer to that change.
    type.defaultSampleRate = 48000;
    type.setDevices ({"Test Output", "Headphones"}, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (type.currentDevice()->getName(), "Headphones");
    EXPECT_EQ (engine.getPlaybackRate(), 48000.0);
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_NEAR (engine.getPosition(), before, 0.05);

    const auto out = type.currentDevice()->render (100, [&] { engine.fillAhead (0.5); });
    // Sound made for 96000 Hz but played at 48000 would come out at 220 Hz. The first 4800 frames,
    // 0.1 s, are left out so that the switch is not measured.
    EXPECT_NEAR (measureFrequency (out.getReadPointer (0, 4800), 40000, 48000.0), 440.0, 1.0);
    // 100 blocks are now 1.067 s, so the source moves on by 0.853 s; counted at the old rate it
    // would be half of that.
    EXPECT_NEAR (engine.getPosition(), before + 100 * 512 / 48000.0 * 0.8, 0.05);
}
