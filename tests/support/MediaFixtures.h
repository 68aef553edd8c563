#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace tarnwick::test
{
/** Writes a WAV through the framework's writer; `sample` gives the value of a
    channel at a frame (a quiet sine by default). */
inline bool writeWav (const juce::File& file, double sampleRate, int channels, juce::int64 frames,
                      int bits = 24, std::function<float (int channel, juce::int64 frame)> sample = {})
{
    if (!sample)
        sample = [sampleRate] (int channel, juce::int64 frame)
        {
            return 0.25f * (float)std::sin (2.0 * juce::MathConstants<double>::pi *
                                            (440.0 + 110.0 * channel) * (double)frame / sampleRate);
        };

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, bits, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    juce::AudioBuffer<float> block (channels, 4096);

    for (juce::int64 start = 0; start < frames; start += block.getNumSamples())
    {
        const auto count = (int)std::min<juce::int64> (block.getNumSamples(), frames - start);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                block.setSample (c, i, sample (c, start + i));

        if (!writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    return true;
}

/** Runs the ffmpeg command quietly with the given arguments; true when it
    exits with 0 and `output` exists. */
inline bool runFfmpeg (const juce::StringArray& arguments, const juce::File& output)
{
    juce::StringArray command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    command.addArray (arguments);
    command.add (output.getFullPathName());

    juce::ChildProcess process;

    if (!process.start (command, juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput();
    return process.getExitCode() == 0 && output.existsAsFile();
}

/** Reads a whole WAV (or any file the framework reads) into a buffer. */
inline std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace tarnwick::test
