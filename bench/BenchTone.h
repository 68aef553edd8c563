#pragma once

// The steady tone the window benchmarks give their tracks.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace tarnwick::bench
{
/** Writes seconds of a stereo tone at 44.1 kHz, 16 bits, into a new WAV file,
    making its folder; wobble > 0 lets its level rise and fall slowly, so the
    waveform shows a shape. */
inline bool writeTone (const juce::File& file, double seconds, float wobble = 0.0f)
{
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> buffer (2, (int)(44100.0 * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (
            0, i, 0.25f * std::sin ((float)i * 0.0627f) * (1.0f + wobble * std::sin ((float)i * 1.0e-4f)));
    buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
} // namespace tarnwick::bench
