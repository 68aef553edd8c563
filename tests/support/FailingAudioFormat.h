/*
 * Gives tests an audio file that opens normally and then fails partway. makeFile() registers the
 * format and writes a file with its extension; the reader made for it ignores the contents,
 * produces a 440 Hz sine for the first second and refuses reads that go beyond it.
 */
#pragma once

#include "library/AudioFileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tarnwick::test
{
/** A format whose files read for their first second and fail after it, as a
    damaged file does. */
class FailingAudioFormat : public juce::AudioFormat
{
public:
    FailingAudioFormat() : juce::AudioFormat ("Failing", ".tarnwickfail") {}

    /** A file of this format (the name gets its extension), registered with
        the shared format manager on first use. */
    static juce::File makeFile (const juce::File& withoutExtension)
    {
        // A static local is initialised once, even with several threads, so repeated calls add one
        // format. The manager takes ownership of it; false keeps it from being the default.
        static const bool registered = []
        {
            sharedFormatManager().registerFormat (new FailingAudioFormat(), false);
            return true;
        }();
        juce::ignoreUnused (registered);

        const auto file = withoutExtension.withFileExtension ("tarnwickfail");
        file.replaceWithText ("stands for a damaged file");
        return file;
    }

    juce::Array<int> getPossibleSampleRates() override { return {44100}; }
    juce::Array<int> getPossibleBitDepths() override { return {32}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return false; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream,
                                              bool deleteStreamIfOpeningFails) override
    {
        // Opening cannot fail here, so the flag has no case to cover. The reader owns the stream
        // and deletes it.
        juce::ignoreUnused (deleteStreamIfOpeningFails);
        return new Reader (stream);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    static constexpr juce::int64 readableFrames = 44100;

private:
    struct Reader : juce::AudioFormatReader
    {
        explicit Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Failing")
        {
            sampleRate = 44100.0;
            numChannels = 2;
            // Three seconds are announced but one is readable, so callers trusting the length run
            // into the failure.
            lengthInSamples = 3 * 44100;
            bitsPerSample = 32;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64 start,
                          int frames) override
        {
            // A read crossing the limit fails whole, with nothing written: 100 frames from 44000
            // succeed, 101 fail.
            if (start + frames > readableFrames)
                return false;

            for (int c = 0; c < numDestChannels; ++c)
                if (auto* out = reinterpret_cast<float*> (dest[c]))
                    for (int i = 0; i < frames; ++i)
                        out[startOffset + i] = 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                                       440.0 * (double)(start + i) / 44100.0);
            return true;
        }
    };
};
} // namespace tarnwick::test
