#include "engine/Excerpts.h"

#include "library/AudioFileInfo.h"
#include "platform/FileReplacement.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tarnwick
{
namespace
{
constexpr int blockFrames = 32768;

// Output streams write straight through: the WAV writer hands over whole
// converted chunks, and a buffered stream would report the failure of its last
// flush (a full disk) nowhere, so a short file would pass for a complete one.
constexpr size_t unbuffered = 0;

/** Hands a writer a stream it may delete without deleting the stream itself. */
class BorrowedStream : public juce::OutputStream
{
public:
    explicit BorrowedStream (juce::OutputStream& streamToUse) : stream (streamToUse) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};
constexpr double shortestExcerptSeconds = 0.05;

/** The frame at a time, truncated and kept within the file; a time that is
    not a number counts as the start rather than reaching a conversion whose
    result is undefined. */
juce::int64 frameAt (double seconds, double sampleRate, juce::int64 length)
{
    const auto position = seconds * sampleRate;

    if (!(position > 0.0))
        return 0;

    if (position >= (double)length)
        return length;

    return (juce::int64)position;
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (sharedFormatManager().createReaderFor (file));
}
} // namespace

juce::String writeExcerpt (const juce::File& source, double startSeconds, double endSeconds,
                           const juce::File& destination, const std::function<bool()>& shouldCancel)
{
    const juce::String writeMessage = "Couldn't write the new track.";
    auto reader = readerFor (source);

    if (reader == nullptr)
        return "Couldn't open the track's audio.";

    const auto rate = reader->sampleRate;
    const auto first = frameAt (startSeconds, rate, reader->lengthInSamples);
    const auto last = frameAt (endSeconds, rate, reader->lengthInSamples);

    if (last - first < (juce::int64) (rate * shortestExcerptSeconds))
        return "The selection is too short to make a track from.";

    // Overwritten in place rather than deleted first: the name may have been
    // reserved for this job, and deleting it would let another job take it.
    auto stream = std::make_unique<juce::FileOutputStream> (destination, unbuffered);

    if (stream->failedToOpen() || !stream->setPosition (0) || stream->truncate().failed())
        return writeMessage;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, reader->numChannels, 24, {}, 0));

    if (writer == nullptr)
        return writeMessage;

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> block ((int)reader->numChannels, blockFrames);

    for (auto position = first; position < last; position += blockFrames)
    {
        if (shouldCancel && shouldCancel())
            return "Cancelled.";

        const auto frames = (int)juce::jmin<juce::int64> (blockFrames, last - position);

        if (!reader->read (&block, 0, frames, position, true, true))
            return "Couldn't read the track's audio.";

        if (!writer->writeFromFloatArrays (block.getArrayOfReadPointers(), block.getNumChannels(), frames))
            return writeMessage;
    }

    return {};
}

float normalisePeak (const juce::File& file, float targetPeak, float maxGainDb,
                     const std::function<bool()>& shouldCancel)
{
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };

    float peak = 0.0f;
    {
        auto reader = readerFor (file);

        if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
            return 0.0f;

        juce::AudioBuffer<float> block ((int)reader->numChannels, blockFrames);

        for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockFrames)
        {
            if (cancelled())
                return 0.0f;

            const auto frames =
                (int)juce::jmin<juce::int64> (blockFrames, reader->lengthInSamples - position);

            if (!reader->read (&block, 0, frames, position, true, true))
                return 0.0f;

            peak = juce::jmax (peak, block.getMagnitude (0, frames));
        }
    }

    if (peak <= 0.0f)
        return 1.0f;

    const auto limit = juce::Decibels::decibelsToGain (maxGainDb);
    const auto gain = juce::jmin (limit, targetPeak / peak);

    if (std::abs (juce::Decibels::gainToDecibels (gain)) < 0.1f)
        return 1.0f;

    auto reader = readerFor (file);

    if (reader == nullptr)
        return 0.0f;

    // Written beside the file and put in its place only once complete, so the
    // recording is never left half rewritten.
    const auto failure = platform::replaceFileAtomically (
        file,
        [&reader, gain, &cancelled] (juce::OutputStream& stream)
        {
            juce::WavAudioFormat wav;
            auto borrowed = std::make_unique<BorrowedStream> (stream);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (borrowed.get(), reader->sampleRate, reader->numChannels, 32, {}, 0));

            if (writer == nullptr)
                return false;

            borrowed.release(); // the writer owns it now

            juce::AudioBuffer<float> block ((int)reader->numChannels, blockFrames);
            auto ok = true;

            for (juce::int64 position = 0; ok && position < reader->lengthInSamples; position += blockFrames)
            {
                // A cancelled rewrite is never put in place: the recording stays as it was.
                if (cancelled())
                    return false;

                const auto frames =
                    (int)juce::jmin<juce::int64> (blockFrames, reader->lengthInSamples - position);
                ok = reader->read (&block, 0, frames, position, true, true);

                for (int channel = 0; ok && channel < block.getNumChannels(); ++channel)
                    juce::FloatVectorOperations::multiply (block.getWritePointer (channel), gain, frames);

                ok = ok && writer->writeFromFloatArrays (block.getArrayOfReadPointers(),
                                                         block.getNumChannels(), frames);
            }

            writer.reset(); // finishes the header; the stream tells whether it could
            return ok;
        });

    return failure.isEmpty() ? gain : 0.0f;
}
} // namespace tarnwick
