#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

/** Every place where playback joins two pieces of sound, heard on a 440 Hz
    sine: a splice without a crossfade is a step of up to twice the amplitude
    from one sample to the next, where the steady tone never steps more than
    2π · 440 / 44100 of it. */
struct SpliceCase
{
    const char* name;
    double speed = 1.0;
    double pitch = 0.0;
    std::optional<std::pair<double, double>> loop;
    std::function<void (AudioEngine&)> event; // empty: the loop's own wraps are the events
    double levelAfter = 0.5;                  // the sine's amplitude once the event is over
};

void PrintTo (const SpliceCase& c, std::ostream* out)
{
    *out << c.name;
}

class EngineSplices : public ::testing::TestWithParam<SpliceCase>
{
protected:
    EngineSplices()
        : type (TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, blockSize))
    {
    }

    juce::AudioBuffer<float> render (int blocks)
    {
        return type.currentDevice()->render (blocks, [this] { engine.fillAhead (0.5); });
    }

    TemporaryFolder folder;
    TestAudioDeviceType& type;
    AudioEngine engine;
};

TEST_P (EngineSplices, stepNoFurtherThanTheSteadyToneDoes)
{
    const auto& c = GetParam();
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, 6 * 44100, 440.0, rate, 0.5f), rate));
    ASSERT_TRUE (engine.load (file, 1.0));
    engine.setSpeed (c.speed);
    engine.setPitchCents (c.pitch);

    if (c.loop)
        engine.setLoop (c.loop->first, c.loop->second, true);

    engine.seek (1.0);
    engine.play();

    // A fixed amplitude and frequency step at most this much; the stretcher's
    // own output wobbles a little above it.
    const auto steady = (float)(0.5 * juce::MathConstants<double>::twoPi * 440.0 / rate);
    const auto before = render (40);
    EXPECT_LT (largestStep (before, 0, blockSize * 10, before.getNumSamples()), steady * 1.3f)
        << "the steady tone itself";

    if (c.event)
        c.event (engine);

    const auto after = render (60);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (largestStep (after, channel, 0, after.getNumSamples()), steady * 1.5f)
            << "channel " << channel;

    EXPECT_NEAR (rms (after.getReadPointer (0, after.getNumSamples() - 4096), 4096),
                 c.levelAfter / std::sqrt (2.0), 0.02);
}

INSTANTIATE_TEST_SUITE_P (
    Events, EngineSplices,
    ::testing::Values (
        SpliceCase{"seek", 1.0, 0.0, {}, [] (AudioEngine& e) { e.seek (2.3457); }},
        SpliceCase{"stretchedSeek", 0.8, 0.0, {}, [] (AudioEngine& e) { e.seek (3.111); }},
        SpliceCase{"speedChange", 1.0, 0.0, {}, [] (AudioEngine& e) { e.setSpeed (0.7); }},
        SpliceCase{"secondSpeedChange", 0.7, 0.0, {}, [] (AudioEngine& e) { e.setSpeed (1.3); }},
        SpliceCase{"pitchChange", 1.0, 0.0, {}, [] (AudioEngine& e) { e.setPitchCents (300); }},
        SpliceCase{"directLoopWraps", 1.0, 0.0, std::pair{1.0, 1.0913}, {}},
        SpliceCase{"stretchedLoopWraps", 0.75, 0.0, std::pair{1.0, 1.2317}, {}},
        SpliceCase{"volumeJump", 1.0, 0.0, {}, [] (AudioEngine& e) { e.setVolume (0.1); }, 0.05},
        SpliceCase{"pause", 1.0, 0.0, {}, [] (AudioEngine& e) { e.pause(); }, 0.0},
        SpliceCase{"pauseAndResume",
                   1.0,
                   0.0,
                   {},
                   [] (AudioEngine& e)
                   {
                       e.pause();
                       e.play();
                   }}),
    [] (const ::testing::TestParamInfo<SpliceCase>& info) { return std::string (info.param.name); });

TEST_F (EngineSplices, volumeChangesGlideRatherThanStep)
{
    const auto file = folder.child ("level.wav");
    ASSERT_TRUE (writeWav (file, makeAudio (2, 3 * 44100, [] (int, int) { return 0.5f; }), rate));
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.play();
    render (4);

    engine.setVolume (0.2);
    const auto out = render (4);

    // Some 20 ms from one level to the other, never back up.
    EXPECT_GT (out.getSample (0, 0), 0.45f);
    EXPECT_NEAR (out.getSample (0, 441), 0.35f, 0.03f);
    EXPECT_FLOAT_EQ (out.getSample (0, 1500), 0.1f);

    for (int i = 1; i < out.getNumSamples(); ++i)
        ASSERT_LE (out.getSample (0, i), out.getSample (0, i - 1)) << i;
}
} // namespace

namespace
{
/** Small blocks, so that a 5 ms fade out can be caught half way. */
class EngineFadeTurnRound : public ::testing::Test
{
protected:
    EngineFadeTurnRound()
        : type (TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, smallBlock))
    {
    }

    juce::AudioBuffer<float> render (int blocks)
    {
        return type.currentDevice()->render (blocks, [this] { engine.fillAhead (0.5); });
    }

    static constexpr int smallBlock = 64;
    TemporaryFolder folder;
    TestAudioDeviceType& type;
    AudioEngine engine;
};

TEST_F (EngineFadeTurnRound, aStartFromTheFileStartTakenDuringAFadeOutLeavesNoHardStartBehind)
{
    constexpr double seconds = 0.4;
    const auto file = folder.child ("sine.wav");
    ASSERT_TRUE (writeWav (file, makeSine (2, (int)(seconds * rate), 440.0, rate, 0.5f), rate));
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.play();
    render (20);

    // Paused, sent back to the start and played again before the fade out is
    // over: the fade turns round, and that start is spent.
    engine.pause();
    render (1);
    engine.seek (0.0);
    engine.play();
    render (10);

    // The end is heard; a seek before its message arrives plays on from there,
    // which must fade in like any start in the middle of a file.
    for (int block = 0; block < 400 && engine.getPosition() < seconds; ++block)
    {
        engine.fillAhead (0.5);
        type.currentDevice()->renderBlock();
        engine.checkEndReached();
    }

    ASSERT_GE (engine.getPosition(), seconds) << "the end was never heard";
    render (8);
    engine.seek (0.1234);
    const auto after = render (40);

    const auto steady = (float)(0.5 * juce::MathConstants<double>::twoPi * 440.0 / rate);
    EXPECT_GT (rms (after.getReadPointer (0, after.getNumSamples() - 1024), 1024), 0.3);
    EXPECT_LT (std::abs (after.getSample (0, 0)), steady * 1.5f) << "the first step, out of silence";
    EXPECT_LT (largestStep (after, 0, 0, after.getNumSamples()), steady * 1.5f);
}
} // namespace
