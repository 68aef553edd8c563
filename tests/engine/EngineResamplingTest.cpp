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
/** A 44.1 kHz file on a 48 kHz device with every band active, against the same
    chain run offline in one pass: filter the whole source at the file's rate,
    then resample it with one interpolator. */
TEST (EngineResampling, filtersEachSourceFrameOnceAndMatchesAnOfflineReference)
{
    constexpr double fileRate = 44100, deviceRate = 48000;
    constexpr int blockSize = 480, blocks = 200;
    auto& type = TestAudioDeviceType::install (AudioOutput::instance().deviceManager, deviceRate, blockSize);
    TemporaryFolder folder;

    juce::Random random (3);
    const auto source =
        makeAudio (2, 3 * 44100, [&] (int, int) { return (random.nextFloat() - 0.5f) * 0.5f; });
    const auto file = folder.child ("noise.wav");
    ASSERT_TRUE (writeWav (file, source, fileRate));

    std::vector<EqBand> bands{
        EqBand (1, EqBand::LowShelf, 120, 9, 1),    EqBand (2, EqBand::Peak, 400, -12, 2),
        EqBand (3, EqBand::Peak, 2500, 10, 4),      EqBand (4, EqBand::Peak, 6000, -6, 0.7),
        EqBand (5, EqBand::HighShelf, 9000, 12, 1),
    };

    AudioEngine engine;
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.setEqBands (bands);
    engine.play();
    auto* device = type.currentDevice();
    ASSERT_NE (device, nullptr);
    const auto out = device->render (blocks, [&] { engine.fillAhead (0.5); });

    // Each device block moves the ring on by about 0.919 of its frames.
    EXPECT_NEAR (engine.getPosition(), blocks * blockSize / deviceRate, 1.0 / fileRate * 8);

    const auto design = OutputRenderer::designBands (bands, fileRate);

    for (int c = 0; c < 2; ++c)
    {
        std::vector<float> filtered (source.getReadPointer (c),
                                     source.getReadPointer (c) + source.getNumSamples());

        for (const auto& k : design.bands)
        {
            float s1 = 0, s2 = 0;

            for (auto& x : filtered)
            {
                const auto in = x;
                const auto y = k.b0 * in + s1;
                s1 = k.b1 * in - k.a1 * y + s2;
                s2 = k.b2 * in - k.a2 * y;
                x = y;
            }
        }

        std::vector<float> reference ((size_t)out.getNumSamples(), 0.0f);
        juce::LagrangeInterpolator interpolator;
        interpolator.process (fileRate / deviceRate, filtered.data(), reference.data(),
                              (int)reference.size());

        double error = 0, signal = 0;

        for (size_t i = 0; i < reference.size(); ++i)
        {
            const double d = out.getSample (c, (int)i) - reference[i];
            error += d * d;
            signal += (double)reference[i] * reference[i];
        }

        EXPECT_LT (10.0 * std::log10 (error / signal), -60.0) << "channel " << c;
    }
}
} // namespace
