#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "platform/Resampler.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
/** A file played through the test device at another rate, rendered whole. */
struct Resampled
{
    Resampled (const juce::AudioBuffer<float>& source, double fileRate, double deviceRate, int blockSize,
               int blocks, const std::vector<EqBand>& bands = defaultEqBands())
    {
        auto& type =
            TestAudioDeviceType::install (AudioOutput::instance().deviceManager, deviceRate, blockSize);
        const auto file = folder.child ("source.wav");
        EXPECT_TRUE (writeWav (file, source, fileRate));
        EXPECT_TRUE (engine.load (file, 0.0));
        engine.setEqBands (bands);
        engine.play();
        auto* device = type.currentDevice();
        EXPECT_NE (device, nullptr);

        if (device != nullptr)
            out = device->render (blocks, [this] { engine.fillAhead (0.5); });
    }

    TemporaryFolder folder;
    AudioEngine engine;
    juce::AudioBuffer<float> out;
};

/** A 44.1 kHz file on a 48 kHz device with every band active, against the same
    chain run offline in one pass: filter the whole source at the file's rate,
    then resample it in one go. Filtering a frame twice, or dropping or repeating
    one between blocks, shows as a large difference. */
TEST (EngineResampling, filtersEachSourceFrameOnceAndMatchesAnOfflineReference)
{
    constexpr double fileRate = 44100, deviceRate = 48000;
    constexpr int blockSize = 480, blocks = 200;

    // Quiet enough that the limiter never acts, even with every band boosted.
    juce::Random random (3);
    const auto source =
        makeAudio (2, 3 * 44100, [&] (int, int) { return (random.nextFloat() - 0.5f) * 0.06f; });

    const std::vector<EqBand> bands{
        EqBand (1, EqBand::LowShelf, 120, 9, 1),    EqBand (2, EqBand::Peak, 400, -12, 2),
        EqBand (3, EqBand::Peak, 2500, 10, 4),      EqBand (4, EqBand::Peak, 6000, -6, 0.7),
        EqBand (5, EqBand::HighShelf, 9000, 12, 1),
    };

    Resampled played (source, fileRate, deviceRate, blockSize, blocks, bands);
    const auto& out = played.out;
    ASSERT_EQ (out.getNumSamples(), blocks * blockSize);
    EXPECT_NEAR (played.engine.getPosition(), blocks * blockSize / deviceRate, 64.0 / fileRate);

    const auto design = OutputRenderer::designBands (bands, fileRate);
    std::vector<std::vector<float>> filtered;

    for (int c = 0; c < 2; ++c)
    {
        filtered.emplace_back (source.getReadPointer (c), source.getReadPointer (c) + source.getNumSamples());

        for (const auto& k : design.bands)
        {
            float s1 = 0, s2 = 0;

            for (auto& x : filtered.back())
            {
                const auto in = x;
                const auto y = k.b0 * in + s1;
                s1 = k.b1 * in - k.a1 * y + s2;
                s2 = k.b2 * in - k.a2 * y;
                x = y;
            }
        }
    }

    juce::AudioBuffer<float> reference (2, out.getNumSamples() + 64);
    platform::Resampler resampler (2, fileRate, deviceRate);
    const float* in[2] = {filtered[0].data(), filtered[1].data()};
    const auto made = resampler.process (in, (int)filtered[0].size(), reference.getArrayOfWritePointers(),
                                         reference.getNumSamples());
    ASSERT_GE (made, out.getNumSamples());

    for (int c = 0; c < 2; ++c)
    {
        double error = 0, signal = 0;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double d = out.getSample (c, i) - reference.getSample (c, i);
            error += d * d;
            signal += (double)reference.getSample (c, i) * reference.getSample (c, i);
        }

        EXPECT_LT (10.0 * std::log10 (error / signal), -80.0) << "channel " << c;
    }
}

/** Downsampling must remove what the lower rate cannot hold, or it folds back
    into the audible band: a 30 kHz tone would come out at 18 kHz. */
TEST (EngineResampling, aFileFasterThanTheDeviceLeavesNothingAboveTheDevicesBand)
{
    constexpr double fileRate = 96000, deviceRate = 48000;
    const auto tone = makeSine (2, 4 * 96000, 30000.0, fileRate, 0.5f);
    Resampled played (tone, fileRate, deviceRate, 512, 200);

    EXPECT_EQ (played.engine.getPlaybackRate(), deviceRate) << "stretched and filtered at the device's rate";
    const auto level = rms (played.out.getReadPointer (0, 4800), played.out.getNumSamples() - 4800);
    EXPECT_LT (decibels (level / (0.5 / std::sqrt (2.0))), -80.0);
}

/** Upsampling must keep the band flat and add no images: an image of an 18 kHz
    tone at 44.1 kHz lies at 26.1 kHz and folds to 21.9 kHz on a 48 kHz device. */
TEST (EngineResampling, fortyFourOnFortyEightKeepsTheBandFlatAndAddsNoImages)
{
    constexpr double fileRate = 44100, deviceRate = 48000;

    for (const auto frequency : {1000.0, 5000.0, 10000.0, 15000.0, 18000.0})
    {
        const auto tone = makeSine (2, 3 * 44100, frequency, fileRate, 0.5f);
        Resampled played (tone, fileRate, deviceRate, 512, 150);
        const auto fit = fitSine (played.out.getReadPointer (0, 9600), 48000, deviceRate, frequency);

        EXPECT_NEAR (decibels (fit.amplitude / 0.5), 0.0, 0.1) << frequency << " Hz";
        EXPECT_LT (decibels (fit.residualRms / (0.5 / std::sqrt (2.0))), -80.0) << frequency << " Hz";
    }
}
} // namespace
