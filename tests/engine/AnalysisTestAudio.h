#pragma once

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
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (!stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    constexpr int block = 8192;
    juce::AudioBuffer<float> buffer (channels, block);

    for (int start = 0; start < frames; start += block)
    {
        const int count = std::min (block, frames - start);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < count; ++i)
                buffer.setSample (ch, i, value (ch, start + i));

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, count))
            return false;
    }

    return true;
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
