/*
 * Plays notes through a TonePlayer on a test audio device and measures what comes out: pitch,
 * loudness, the shape of the fades and what remains after mixing with music. The fixture builds
 * device type, engine and player afresh for each test. Sound is drawn from the device with render,
 * whereas taking the player off the output and closing an idle device are awaited by running the
 * message loop, so which of the two a test runs, and in which order, matters.
 */
#include "engine/TonePlayer.h"
#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
// A block of 480 samples at 48000 Hz lasts 10 ms, so a count of blocks reads directly as a time,
// and 4800 samples are 100 ms.
constexpr double rate = 48000;
constexpr int blockSize = 480;

struct TonePlayerTest : public ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the test device type is installed
    // before the engine exists, and the player, which is given the engine, goes before it.
    TestAudioDeviceType& type =
        TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, blockSize);
    AudioEngine engine;
    TonePlayer tone{engine};

    /** Peak of |x| per 1 ms window. */
    static std::vector<float> envelope (const juce::AudioBuffer<float>& out)
    {
        std::vector<float> peaks;

        // 48 samples are 1 ms, close to the 1.14 ms half wave of a 440 Hz tone, so a window's peak
        // stays within about 2 % of the true envelope. A tail too short for a window is dropped.
        for (int start = 0; start + 48 <= out.getNumSamples(); start += 48)
            peaks.push_back (out.getMagnitude (0, start, 48));

        return peaks;
    }
};
} // namespace

TEST_F (TonePlayerTest, notesSoundAtTheirEqualTemperedFrequencies)
{
    for (const auto& [note, frequency] : {std::pair{69, 440.0}, std::pair{57, 220.0}, std::pair{81, 880.0}})
    {
        tone.playNote (note);
        EXPECT_DOUBLE_EQ (tone.getFrequency(), frequency);

        const auto out = type.currentDevice()->render (50);
        // The first 100 ms are skipped, so that the start of the note does not disturb the
        // measurement. At 440 Hz the tolerance is 0.44 Hz.
        EXPECT_NEAR (measureFrequency (out.getReadPointer (0, 4800), 19200, rate), frequency,
                     frequency * 0.001);
        EXPECT_EQ (out.getMagnitude (0, 4800, 19200), out.getMagnitude (1, 4800, 19200));
    }
}

TEST_F (TonePlayerTest, glidesInAndOutWithoutAClick)
{
    tone.playNote (69);
    const auto rise = envelope (type.currentDevice()->render (10));
    // 0.3 × the default level 0.6 once settled; 1 − 1/e of it after 15 ms.
    EXPECT_LT (rise[0], 0.18f * 0.1f);
    // Window 15 begins 15 ms in, where 0.18 × (1 − 0.368) is about 0.114; the tolerance takes up
    // the window's width and the wave's phase.
    EXPECT_NEAR (rise[15], 0.18f * (1.0f - std::exp (-1.0f)), 0.012f);
    EXPECT_NEAR (rise[95], 0.18f, 0.002f);

    tone.silence();
    const auto fall = envelope (type.currentDevice()->render (20));
    EXPECT_GT (fall[0], 0.18f * 0.9f) << "silence fades instead of cutting";
    EXPECT_NEAR (fall[15], 0.18f * std::exp (-1.0f), 0.012f);
    EXPECT_LT (fall[190], 1.0e-4f);
}

TEST_F (TonePlayerTest, levelIsClampedAndAppliesToASoundingNote)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // Levels are held between 0.08 and 1.0. Not-a-number compares false with everything and could
    // slip through a plain clamp, so it has its own case and must end at the lower bound.
    for (const auto& [input, expected] :
         {std::pair{0.01, 0.08}, std::pair{2.0, 1.0}, std::pair{nan, 0.08}, std::pair{0.5, 0.5}})
    {
        tone.setLevel (input);
        EXPECT_DOUBLE_EQ (tone.getLevel(), expected);
    }

    tone.playNote (60);
    tone.setLevel (1.0);
    const auto out = type.currentDevice()->render (100);
    EXPECT_NEAR (out.getMagnitude (0, 48000, 48000), 0.3f, 0.001f);
}

TEST_F (TonePlayerTest, startAndStopRegisterOnce)
{
    tone.start();
    tone.start();
    EXPECT_TRUE (tone.isRegistered());

    tone.playNote (69);
    const auto sounding = type.currentDevice()->render (20);
    EXPECT_NEAR (sounding.getMagnitude (0, 4800, 4800), 0.18f, 0.002f) << "one callback, not two";

    tone.stop();
    // Nothing is rendered here, so the removal has to come about on the message loop with time,
    // not by the device playing the fade to its end.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (tone.isRegistered()) << "taken off once the fade had its time";
    EXPECT_EQ (type.currentDevice()->render (2).getMagnitude (0, 0, 960), 0.0f);
}

TEST_F (TonePlayerTest, stoppingFadesOutFirstAndTheNextStartRisesFromSilence)
{
    tone.playNote (69);
    type.currentDevice()->render (20);

    // Stopped while sounding: it fades out on the device before it goes.
    tone.stop();
    EXPECT_TRUE (tone.isRegistered());
    const auto fade = type.currentDevice()->render (20);
    // The largest step between two samples of a steady sine is its amplitude times the phase per
    // sample: 0.18 × 2π × 440 / 48000, about 0.0104. A cut near a peak would jump by up to 0.18.
    const auto steadyStep = (float)(0.18 * juce::MathConstants<double>::twoPi * 440.0 / rate);
    EXPECT_LT (largestStep (fade, 0, 0, fade.getNumSamples()), steadyStep * 1.05f);
    EXPECT_GT (fade.getMagnitude (0, 0, 48), 0.15f);
    EXPECT_LT (fade.getMagnitude (0, 9000, 600), 0.001f);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (tone.isRegistered());

    // Taken off while still faintly sounding (no device to finish the fade)...
    tone.playNote (69);
    type.currentDevice()->render (20);
    tone.stop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    ASSERT_FALSE (tone.isRegistered());

    // ...the next note starts from silence, not from the level it had.
    tone.playNote (72);
    const auto rise = type.currentDevice()->render (1);
    // 24 samples are 0.5 ms, in which a rise from zero gets to about 0.006. A note that resumed at
    // 0.18 would pass 0.01 almost at once.
    EXPECT_LT (rise.getMagnitude (0, 0, 24), 0.01f);
}

/** The tone is mixed into the playback before the limiter: a held note at
    full level over music at full scale leaves nothing the device gets over
    it, and the note sounds on, alone, once playing is paused. */
TEST_F (TonePlayerTest, overLoudMusicStaysWithinFullScaleAndSoundsOnWhilePaused)
{
    TemporaryFolder folder;
    const auto file = folder.child ("loud.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 4 * 48000, 220.0, rate, 1.0f), rate));
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.play();

    tone.setLevel (1.0);
    tone.playNote (69);
    auto* device = type.currentDevice();
    const auto mixed = device->render (100, [&] { engine.fillAhead (0.5); });

    for (int c = 0; c < 2; ++c)
        EXPECT_LE (mixed.getMagnitude (c, 0, mixed.getNumSamples()), 1.0f) << "channel " << c;
    EXPECT_GT (mixed.getMagnitude (0, 24000, 24000), 0.9f);

    engine.pause();
    device->render (10, [&] { engine.fillAhead (0.5); });
    const auto paused = device->render (50, [&] { engine.fillAhead (0.5); });
    EXPECT_NEAR (paused.getMagnitude (0, 0, paused.getNumSamples()), 0.3f, 0.002f);
    EXPECT_NEAR (measureFrequency (paused.getReadPointer (0), paused.getNumSamples(), rate), 440.0, 0.5);
}

TEST_F (TonePlayerTest, aNoteKeepsTheOutputAndOpensItAgainAfterARest)
{
    auto dispatch = [] (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    // A rest of 0.1 s is well within the 300 ms of each dispatch below, so a device free to close
    // has the time to do so.
    engine.setOutputRestSeconds (0.1);
    tone.start();
    tone.playNote (69);
    type.currentDevice()->render (10);
    dispatch (300);
    ASSERT_NE (type.currentDevice(), nullptr) << "a held note keeps the device";

    tone.silence();
    type.currentDevice()->render (50); // the glide out
    dispatch (300);
    AudioOutput::instance().waitUntilSettled();
    EXPECT_EQ (type.currentDevice(), nullptr) << "the device is let go once the tone is silent";
    EXPECT_TRUE (tone.isRegistered());

    tone.playNote (72);
    AudioOutput::instance().waitUntilSettled();
    ASSERT_NE (type.currentDevice(), nullptr) << "a note opens the device again";
    const auto out = type.currentDevice()->render (10);
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples() / 2, out.getNumSamples() / 2), 0.1f);
    tone.stop();
}
