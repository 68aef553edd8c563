#include "engine/PeakLimiter.h"
#include "engine/AudioEngine.h"
#include "engine/AudioOutput.h"
#include "engine/TimeStretcher.h"
#include "support/AllocationCounter.h"
#include "support/AudioFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioDevice.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace
{
constexpr double rate = 44100.0;

/** Runs the limiter over a whole signal in blocks, as the renderer does: each
    call is given its lookahead beyond the frames it limits. */
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& signal, int blockSize = 512)
{
    PeakLimiter limiter;
    limiter.prepare (rate, blockSize);
    const auto ahead = limiter.getLookahead();
    const auto channels = signal.getNumChannels();
    juce::AudioBuffer<float> padded (channels, signal.getNumSamples() + ahead + blockSize);
    padded.clear();

    for (int c = 0; c < channels; ++c)
        padded.copyFrom (c, 0, signal, c, 0, signal.getNumSamples());

    juce::AudioBuffer<float> out (channels, signal.getNumSamples());
    std::vector<float*> in ((size_t)channels), to ((size_t)channels);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, signal.getNumSamples() - start);

        for (int c = 0; c < channels; ++c)
        {
            in[(size_t)c] = padded.getWritePointer (c, start);
            to[(size_t)c] = out.getWritePointer (c, start);
        }

        limiter.process (in.data(), to.data(), channels, n);
    }

    return out;
}
} // namespace

TEST (PeakLimiter, leavesMaterialBelowItsThresholdUntouched)
{
    const auto quiet = makeSine (2, 44100, 997.0, rate, 0.89f);
    const auto out = limit (quiet);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), quiet.getSample (c, i)) << c << ", " << i;
}

TEST (PeakLimiter, bringsOversUnderFullScaleSmoothlyAndLetsGoAfterwards)
{
    // A tone with a loud stretch in the middle, well over full scale, on one
    // channel only: both channels take the same gain.
    auto signal = makeSine (2, 3 * 44100, 220.0, rate, 0.5f);

    for (int i = 44100; i < 44100 + 4410; ++i)
        signal.setSample (0, i, signal.getSample (0, i) * 2.6f);

    const auto out = limit (signal);
    EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), PeakLimiter::ceiling);

    // Never a step beyond what the tone itself makes at its loudest.
    const auto loudStep = (float)(1.3 * juce::MathConstants<double>::twoPi * 220.0 / rate);
    EXPECT_LT (largestStep (out, 0, 0, out.getNumSamples()), loudStep * 1.1f);
    EXPECT_LT (largestStep (out, 1, 0, out.getNumSamples()), loudStep * 1.1f);

    // Untouched before the lookahead reaches the loud stretch, and again once
    // the gain has come all the way back, within a second.
    for (int i = 0; i < 44100 - 200; ++i)
        ASSERT_EQ (out.getSample (1, i), signal.getSample (1, i)) << i;

    for (int i = 44100 + 4410 + 44100; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), signal.getSample (1, i)) << i;

    // The right channel dipped with the left one, by the same gain.
    const auto leftGain = out.getMagnitude (0, 44100 + 1000, 2000) / 1.3f;
    EXPECT_LT (leftGain, 0.8f);
    EXPECT_NEAR (out.getMagnitude (1, 44100 + 1000, 2000) / 0.5f, leftGain, 0.02f);
}

TEST (PeakLimiter, kneeApproachesFullScaleWithoutReachingIt)
{
    EXPECT_EQ (PeakLimiter::limitedPeak (0.5f), 0.5f);
    EXPECT_EQ (PeakLimiter::limitedPeak (PeakLimiter::threshold), PeakLimiter::threshold);
    EXPECT_GT (PeakLimiter::limitedPeak (1.0f), 0.95f);

    for (const auto peak : {0.9f, 1.0f, 1.16f, 4.0f, 1.0e6f})
        EXPECT_LE (PeakLimiter::limitedPeak (peak), PeakLimiter::ceiling) << peak;
}

/** A recording that peaks at exactly full scale comes out of the stretcher a
    little over it; the device must never get those samples. */
TEST (PeakLimiter, stretchedOvershootNeverReachesTheDevice)
{
    // A square wave at full scale: its harmonics line up to the flattest peak
    // there is, and the stretcher's phase changes break that.
    auto source = makeAudio (2, 4 * 44100,
                             [&] (int, int i)
                             {
                                 const auto t = i / rate;
                                 double s = 0.0;
                                 for (int k = 1; k <= 39; k += 2)
                                     s += std::sin (juce::MathConstants<double>::twoPi * 110.0 * k * t) / k;
                                 return (float)s;
                             });
    source.applyGain (1.0f / source.getMagnitude (0, source.getNumSamples()));
    ASSERT_FLOAT_EQ (source.getMagnitude (0, source.getNumSamples()), 1.0f);

    // The bare stretcher goes over: otherwise this test would show nothing.
    {
        TimeStretcher stretcher (2, rate, false);
        stretcher.setSpeedAndPitch (0.5, 0.0);
        stretcher.drain (stretcher.beginPrime());
        stretcher.endPrime (0);
        juce::AudioBuffer<float> out (2, 4096);
        float peak = 0.0f;

        for (int at = 0; at + 4096 <= source.getNumSamples(); at += 4096)
        {
            const float* in[2] = {source.getReadPointer (0, at), source.getReadPointer (1, at)};
            stretcher.process (in, 4096, at);
            double sourceFrame, ratio;
            int n;
            while ((n = stretcher.retrieve (out.getArrayOfWritePointers(), 4096, sourceFrame, ratio)) > 0)
                peak = std::max (peak, out.getMagnitude (0, n));
        }

        ASSERT_GT (peak, 1.0f);
    }

    auto& type = TestAudioDeviceType::install (AudioOutput::instance().deviceManager, rate, 512);
    TemporaryFolder folder;
    const auto file = folder.child ("loud.wav");
    ASSERT_TRUE (writeWav (file, source, rate));

    AudioEngine engine;
    ASSERT_TRUE (engine.load (file, 0.0));
    engine.setSpeed (0.5);
    engine.play();
    const auto out = type.currentDevice()->render (600, [&] { engine.fillAhead (0.5); });

    EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), PeakLimiter::ceiling);
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.95f) << "loud passages stay loud";
}

TEST (PeakLimiter, limitsWithoutAllocating)
{
    PeakLimiter limiter;
    limiter.prepare (rate, 512);
    auto signal = makeSine (2, 512 + limiter.getLookahead(), 300.0, rate, 1.7f);
    auto* const* data = signal.getArrayOfWritePointers();

    AllocationCounter counter;
    limiter.process (data, data, 2, 512);
    EXPECT_EQ (counter.count(), 0);
    EXPECT_LE (signal.getMagnitude (0, 512), PeakLimiter::ceiling);
}
