#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct EngineFixture : public ::testing::Test
{
    TemporaryFolder folder;
    TestAudioDeviceType& deviceType = TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, blockSize);
    AudioEngine engine;

    juce::File write (const juce::AudioBuffer<float>& audio, double sampleRate = rate, const char* name = "a.wav")
    {
        auto file = folder.child (name);
        EXPECT_TRUE (writeWav (file, audio, sampleRate));
        return file;
    }

    TestAudioDevice& device()
    {
        auto* d = deviceType.currentDevice();
        EXPECT_NE (d, nullptr);
        return *d;
    }

    /** Renders blocks with the ring kept full, as a fast producer would. */
    juce::AudioBuffer<float> render (int numBlocks)
    {
        return device().render (numBlocks, [this] { engine.fillAhead (0.5); });
    }
};
} // namespace

TEST_F (EngineFixture, directPathIsBitExact)
{
    juce::Random random (7);
    const auto source = makeAudio (2, 44100, [&] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });
    ASSERT_TRUE (engine.load (write (source), 0.0));
    engine.play();
    ASSERT_TRUE (engine.isPlaying());

    const auto out = render (40);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), source.getSample (c, i)) << "channel " << c << " frame " << i;
}
