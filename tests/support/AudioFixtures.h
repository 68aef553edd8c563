#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace tarnwick::test
{
/** Writes the buffer as a WAV file (32-bit float unless bits says otherwise). */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                      int bits = 32)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** numChannels channels of frames samples, each made by sample (channel, frame). */
inline juce::AudioBuffer<float> makeAudio (int numChannels, int frames,
                                           const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> audio (numChannels, frames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, sample (c, i));

    return audio;
}

inline juce::AudioBuffer<float> makeSine (int numChannels, int frames, double frequency, double sampleRate,
                                          float amplitude = 0.5f)
{
    return makeAudio (numChannels, frames,
                      [=] (int, int i) {
                          return amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * frequency *
                                                              i / sampleRate);
                      });
}

/** Frequency of a steady tone from its rising zero crossings, interpolated. */
inline double measureFrequency (const float* samples, int count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < count; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const auto t = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);

            if (first < 0.0)
                first = t;
            else
                ++crossings;

            last = t;
        }
    }

    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

inline double rms (const float* samples, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double)samples[i] * samples[i];

    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

} // namespace tarnwick::test
