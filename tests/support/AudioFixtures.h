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

/** A least-squares fit of a sine of known frequency: its amplitude, and the RMS
    of what is left when it is taken away (noise, images, distortion). */
struct SineFit
{
    double amplitude = 0.0;
    double residualRms = 0.0;
};

inline SineFit fitSine (const float* samples, int count, double sampleRate, double frequency)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;

    for (int i = 0; i < count; ++i)
    {
        const auto s = std::sin (w * i), c = std::cos (w * i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += samples[i] * s;
        xc += samples[i] * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double residual = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto e = samples[i] - a * std::sin (w * i) - b * std::cos (w * i);
        residual += e * e;
    }

    return {std::hypot (a, b), count > 0 ? std::sqrt (residual / count) : 0.0};
}

/** The largest step from one sample to the next in [from, to): a click or a
    cut shows as a step far above a steady tone's. */
inline float largestStep (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    float largest = 0.0f;
    const auto* data = audio.getReadPointer (channel);

    for (int i = std::max (from, 1); i < std::min (to, audio.getNumSamples()); ++i)
        largest = std::max (largest, std::abs (data[i] - data[i - 1]));

    return largest;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

} // namespace tarnwick::test
