#include "engine/TonePlayer.h"

#include "engine/AudioEngine.h"

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double glideSeconds = 0.015;
constexpr double peakPerLevel = 0.3;

// Below this the tone is inaudible and can be taken off the device.
constexpr double inaudibleLevel = 1.0e-4;
constexpr int removalCheckMs = 10;

// A device that stopped calling back never finishes the fade; the tone goes
// anyway after this long.
constexpr juce::uint32 longestFadeMs = 250;
} // namespace

TonePlayer::TonePlayer (AudioEngine& outputEngine) : output (outputEngine) {}

TonePlayer::~TonePlayer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();

    if (registered)
        output.setTone (nullptr);
}

void TonePlayer::registerWithOutput()
{
    // A fade towards removal is called off: the tone stays on the device.
    stopTimer();

    if (!registered)
        registered = output.setTone (this);
}

void TonePlayer::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    wanted = true;
    registerWithOutput();
}

void TonePlayer::stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    wanted = false;
    silence();

    if (registered)
    {
        stopRequestedAt = juce::Time::getMillisecondCounter();
        startTimer (removalCheckMs);
    }
}

void TonePlayer::timerCallback()
{
    if (heardLevel.load() > inaudibleLevel &&
        juce::Time::getMillisecondCounter() - stopRequestedAt < longestFadeMs)
        return;

    unregister();
}

void TonePlayer::unregister()
{
    stopTimer();

    if (!registered)
        return;

    output.setTone (nullptr);
    registered = false;

    // Off the device now, so this thread may touch its state: the next start
    // rises from silence rather than from where the fade was cut short.
    currentLevel = 0.0;
    heardLevel = 0.0;
}

void TonePlayer::playNote (int midiNote)
{
    JUCE_ASSERT_MESSAGE_THREAD
    wanted = true;
    registerWithOutput();

    // The engine lets the output go at rest: the note opens it again.
    if (registered)
        output.ensureOutputOpen();

    frequency = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
    targetLevel = level;
}

void TonePlayer::silence()
{
    JUCE_ASSERT_MESSAGE_THREAD
    targetLevel = 0.0;
}

void TonePlayer::setLevel (double newLevel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    level = newLevel >= 0.08 ? std::min (newLevel, 1.0) : 0.08;

    if (targetLevel.load() > 0.0)
        targetLevel = level;
}

bool TonePlayer::isHeard() const noexcept
{
    return targetLevel.load() > 0.0 || heardLevel.load() > inaudibleLevel;
}

bool TonePlayer::isSounding() const noexcept
{
    return currentLevel >= 1.0e-6 || targetLevel.load() > 0.0;
}

void TonePlayer::addTo (float* const* channels, int numChannels, int offset, int frames,
                        double sampleRate) noexcept
{
    const auto target = targetLevel.load();

    if (currentLevel < 1.0e-6 && target <= 0.0)
    {
        currentLevel = 0.0;
        heardLevel = 0.0;
        return;
    }

    const auto glide = 1.0 - std::exp (-1.0 / (sampleRate * glideSeconds));
    const auto phaseStep = frequency.load() * twoPi / sampleRate;

    for (int n = 0; n < frames; ++n)
    {
        currentLevel += (target - currentLevel) * glide;
        const auto sample = (float)(std::sin (phase) * currentLevel * peakPerLevel);

        for (int c = 0; c < numChannels; ++c)
            channels[c][offset + n] += sample;

        phase += phaseStep;

        if (phase > twoPi)
            phase -= twoPi;
    }

    heardLevel = currentLevel;
}

} // namespace tarnwick
