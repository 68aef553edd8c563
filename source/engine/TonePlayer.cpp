#include "engine/TonePlayer.h"

#include "engine/AudioOutput.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double glideSeconds = 0.015;
constexpr double peakPerLevel = 0.3;
} // namespace

TonePlayer::~TonePlayer()
{
    if (registered)
        AudioOutput::instance().deviceManager.removeAudioCallback (this);
}

void TonePlayer::registerWithOutput()
{
    if (!registered && AudioOutput::instance().ensureOpen())
    {
        AudioOutput::instance().deviceManager.addAudioCallback (this);
        registered = true;
    }
}

void TonePlayer::start()
{
    wanted = true;
    registerWithOutput();
}

void TonePlayer::stop()
{
    wanted = false;
    silence();

    if (registered)
    {
        AudioOutput::instance().deviceManager.removeAudioCallback (this);
        registered = false;
    }
}

void TonePlayer::playNote (int midiNote)
{
    wanted = true;
    registerWithOutput();

    const juce::SpinLock::ScopedLockType lock (toneLock);
    targetLevel = level;
    frequency = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

void TonePlayer::silence()
{
    const juce::SpinLock::ScopedLockType lock (toneLock);
    targetLevel = 0.0;
}

void TonePlayer::setLevel (double newLevel)
{
    const juce::SpinLock::ScopedLockType lock (toneLock);
    level = newLevel >= 0.08 ? std::min (newLevel, 1.0) : 0.08;

    if (targetLevel > 0.0)
        targetLevel = level;
}

double TonePlayer::getFrequency() const
{
    const juce::SpinLock::ScopedLockType lock (toneLock);
    return frequency;
}

double TonePlayer::getLevel() const
{
    const juce::SpinLock::ScopedLockType lock (toneLock);
    return level;
}

void TonePlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const juce::SpinLock::ScopedLockType lock (toneLock);
    const auto rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    sampleRate = rate > 0.0 ? rate : 44100.0;
}

void TonePlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    for (int i = 0; i < numOutputs; ++i)
        if (outputs[i] != nullptr)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);

    const juce::SpinLock::ScopedTryLockType lock (toneLock);

    if (!lock.isLocked())
        return;

    if (currentLevel < 1.0e-6 && targetLevel <= 0.0)
        return;

    const auto glide = 1.0 - std::exp (-1.0 / (sampleRate * glideSeconds));
    const auto phaseStep = frequency * twoPi / sampleRate;

    for (int n = 0; n < numSamples; ++n)
    {
        currentLevel += (targetLevel - currentLevel) * glide;
        const auto sample = (float)(std::sin (phase) * currentLevel * peakPerLevel);

        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                outputs[i][n] += sample;

        phase += phaseStep;

        if (phase > twoPi)
            phase -= twoPi;
    }
}

} // namespace tarnwick
