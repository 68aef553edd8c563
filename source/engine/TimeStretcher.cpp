#include "engine/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>

namespace tarnwick
{
using RubberBand::RubberBandStretcher;

TimeStretcher::TimeStretcher (int channels, double sampleRate, bool useShortWindow)
    : numChannels (std::max (channels, 1)), shortWindow (useShortWindow)
{
    // Together: the balance and mono matrix sums left and right after the
    // stretch, so both channels must keep one phase relationship.
    RubberBandStretcher::Options options =
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
        RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionPitchHighConsistency |
        RubberBandStretcher::OptionThreadingNever;
    if (shortWindow)
        options |= RubberBandStretcher::OptionWindowShort;

    stretcher = std::make_unique<RubberBandStretcher> ((size_t)std::lround (sampleRate), (size_t)numChannels,
                                                       options, 1.0, 1.0);
    stretcher->setMaxProcessSize ((size_t)maxInputFrames);

    silence.setSize (numChannels, maxInputFrames);
    silence.clear();
    scratch.setSize (numChannels, 4096);
    inputPointers.resize ((size_t)numChannels);
}

TimeStretcher::~TimeStretcher() = default;

bool TimeStretcher::needsShortWindow (double sampleRate, double speed, double pitchCents)
{
    // The standard window's speed on one core, fitted to what bench/engine
    // measures: some 7 times real time at 44.1 kHz and speed 1, falling
    // steeply with the rate (its analysis grows with it), a little with the
    // speed, more with an upward shift (the stretcher then works on more
    // frames than it hands out), and a downward one makes it faster by about
    // as much. A margin over twice real time leaves room for a busy machine.
    const auto pitchScale = std::pow (2.0, pitchCents / 1200.0);
    const auto pitchCost = std::pow (pitchScale, pitchScale >= 1.0 ? 0.6 : 0.8);
    const auto standardRealTime =
        7.0 * std::pow (44100.0 / sampleRate, 1.6) / (std::pow (speed, 0.35) * pitchCost);
    return standardRealTime < 2.2;
}

void TimeStretcher::setSpeedAndPitch (double newSpeed, double newPitchCents)
{
    speed = newSpeed;
    pitchCents = newPitchCents;
}

int TimeStretcher::beginPrime()
{
    stretcher->reset();
    // Set explicitly rather than derived from block counts, so that the ratio
    // is exact from the first output frame on.
    stretcher->setTimeRatio (1.0 / speed);
    stretcher->setPitchScale (std::pow (2.0, pitchCents / 1200.0));

    // Both values depend on the pitch: read them at every prime.
    startDelayLeft = (juce::int64)stretcher->getStartDelay();
    inputFed = 0;
    outputTaken = 0;
    firstRun = runCount = 0;
    return (int)stretcher->getPreferredStartPad();
}

void TimeStretcher::feedPrime (const float* const* input, int frames)
{
    feed (input, frames);
}

void TimeStretcher::feedPrimeSilence (int frames)
{
    drain (frames);
}

void TimeStretcher::endPrime (juce::int64 startSourceFrame)
{
    pushRun (startSourceFrame);
    nextSourceFrame = startSourceFrame;
}

void TimeStretcher::process (const float* const* input, int frames, juce::int64 sourceFrame)
{
    jassert (frames <= maxInputFrames);

    if (runCount == 0 || sourceFrame != nextSourceFrame)
        pushRun (sourceFrame);

    feed (input, frames);
    inputFed += frames;
    nextSourceFrame = sourceFrame + frames;
}

void TimeStretcher::drain (int frames)
{
    while (frames > 0)
    {
        const auto n = std::min (frames, maxInputFrames);
        feed (silence.getArrayOfReadPointers(), n);
        frames -= n;
    }
}

int TimeStretcher::available() const
{
    if (startDelayLeft > 0)
        return 0;

    return (int)std::min ((juce::int64)std::max (stretcher->available(), 0),
                          std::max (owedFrames(), (juce::int64)0));
}

juce::int64 TimeStretcher::owedFrames() const
{
    return (juce::int64)std::llround ((double)inputFed / speed) - outputTaken;
}

int TimeStretcher::retrieve (float* const* output, int maxFrames, double& sourceFrame, double& ratio)
{
    auto n = std::min (maxFrames, available());

    if (n <= 0 || runCount == 0)
        return 0;

    const auto inputPosition = (double)outputTaken * speed;

    // Runs that lie wholly before this output frame are done with.
    while (runCount > 1 && (double)runs[(size_t)((firstRun + 1) % maxRuns)].inputIndex <= inputPosition)
    {
        firstRun = (firstRun + 1) % maxRuns;
        --runCount;
    }

    const auto& run = runs[(size_t)firstRun];
    sourceFrame = (double)run.sourceFrame + (inputPosition - (double)run.inputIndex);
    ratio = speed;

    if (runCount > 1)
    {
        // Stop at the jump so that the caller starts a new segment there.
        const auto& next = runs[(size_t)((firstRun + 1) % maxRuns)];
        const auto jumpOutputIndex = (juce::int64)std::ceil ((double)next.inputIndex / speed);
        n = (int)std::min ((juce::int64)n, std::max (jumpOutputIndex - outputTaken, (juce::int64)1));
    }

    stretcher->retrieve (output, (size_t)n);
    outputTaken += n;
    return n;
}

void TimeStretcher::feed (const float* const* input, int frames)
{
    int done = 0;

    while (done < frames)
    {
        const auto n = std::min (frames - done, maxInputFrames);

        for (int c = 0; c < numChannels; ++c)
            inputPointers[(size_t)c] = input[c] + done;

        stretcher->process (inputPointers.data(), (size_t)n, false);
        done += n;
        dropStartDelay();
    }
}

void TimeStretcher::dropStartDelay()
{
    while (startDelayLeft > 0)
    {
        const auto ready = stretcher->available();

        if (ready <= 0)
            return;

        const auto n =
            (int)std::min ({(juce::int64)ready, startDelayLeft, (juce::int64)scratch.getNumSamples()});
        stretcher->retrieve (scratch.getArrayOfWritePointers(), (size_t)n);
        startDelayLeft -= n;
    }
}

void TimeStretcher::pushRun (juce::int64 sourceFrame)
{
    if (runCount == maxRuns)
    {
        firstRun = (firstRun + 1) % maxRuns;
        --runCount;
    }

    runs[(size_t)((firstRun + runCount) % maxRuns)] = {inputFed, sourceFrame};
    ++runCount;
}

} // namespace tarnwick
