#pragma once

#include "support/MediaFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tarnwick::test
{
/** Writes a 32-bit float WAV file whose sample of each channel and frame is
    value (channel, frame); float keeps every value exact, even beyond ±1. */
inline bool writeFloatWav (const juce::File& file, int channels, int frames, double sampleRate,
                           const std::function<float (int channel, int frame)>& value)
{
    return writeWav (file, sampleRate, channels, frames, 32,
                     [&value] (int channel, juce::int64 frame) { return value (channel, (int)frame); });
}

/** A sum of sines of the given frequencies, each at the given amplitude, in every channel. */
inline std::function<float (int, int)> sines (std::vector<double> frequencies, double sampleRate,
                                              float amplitude)
{
    return [frequencies, sampleRate, amplitude] (int, int frame)
    {
        double sum = 0.0;

        for (auto f : frequencies)
            sum += std::sin (2.0 * juce::MathConstants<double>::pi * f * frame / sampleRate);

        return static_cast<float> (amplitude * sum);
    };
}
} // namespace tarnwick::test
