#pragma once

#include "platform/Resampler.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tarnwick
{
/** The loaded file as the producer reads it: at the rate the engine plays at,
    which is the file's own rate or, for a file faster than the device, the
    device's, so that the time-stretcher never works on more frames than the
    device plays. Reading at a frame that does not follow the last read starts
    the converter over, with a lead-in from before that frame.

    Frames past the file's end read as silence. A read of the file that fails
    makes read return false. The engine's producer uses it under the engine's
    mutex; one thread at a time. */
class PlaybackSource
{
public:
    PlaybackSource (std::unique_ptr<juce::AudioFormatReader> reader, double rate);

    double getFileRate() const noexcept { return fileRate; }
    double getRate() const noexcept { return rate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** The file's length in frames at getRate. */
    juce::int64 getLength() const noexcept { return length; }

    /** The same file at another rate (for a device of another rate); the
        reader moves over to it. */
    static std::unique_ptr<PlaybackSource> withRate (std::unique_ptr<PlaybackSource> source, double newRate);

    /** Reads frames [start, start + frames) into dest, which must hold at least
        `frames` frames of every channel. */
    bool read (juce::int64 start, int frames, juce::AudioBuffer<float>& dest);

private:
    bool readConverted (juce::int64 start, int frames, juce::AudioBuffer<float>& dest);
    bool readFile (juce::int64 start, int frames, float* const* dest, int destOffset);
    void startConverterAt (juce::int64 start);

    std::unique_ptr<juce::AudioFormatReader> reader;
    double fileRate, rate;
    int numChannels;
    juce::int64 length;

    std::unique_ptr<platform::Resampler> converter;
    juce::int64 nextFrame = -1;    // the frame the converter gives next
    juce::int64 nextFileFrame = 0; // the file frame it reads next
    int framesToDrop = 0;          // lead-in output still to throw away
    bool fileEnded = false;
    juce::AudioBuffer<float> fileBlock, converted;
    std::vector<float*> pointers, filePointers;
};

} // namespace tarnwick
