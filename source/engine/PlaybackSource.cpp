/*
 * Serves frames of an audio file at a chosen rate, counted in frames of that rate. When the rates
 * match, reads go straight to the file; otherwise file blocks pass through a converter whose
 * position is kept between calls. Reads that follow on from each other continue the same
 * conversion, while a jump restarts it slightly early and drops the lead-in.
 */
#include "engine/PlaybackSource.h"

#include <cmath>

namespace tarnwick
{
namespace
{
// File frames read before the asked frame, so the converter's filter has
// settled by then.
constexpr int leadInFrames = 256;
constexpr int fileBlockFrames = 8192;
} // namespace

// The reader must not be null, and its member has to be declared before those initialised from it.
PlaybackSource::PlaybackSource (std::unique_ptr<juce::AudioFormatReader> readerToUse, double playRate)
    : reader (std::move (readerToUse)), fileRate (reader->sampleRate), rate (playRate),
      numChannels ((int)reader->numChannels)
{
    filePointers.resize ((size_t)numChannels);
    pointers.resize ((size_t)numChannels);

    // Practically equal rates need no converter; its absence is what read goes by.
    if (std::abs (rate - fileRate) < 1.0e-9)
    {
        rate = fileRate;
        length = reader->lengthInSamples;
        return;
    }

    // Length in output frames: 441000 file frames at 44100 Hz become 480000 at 48000 Hz.
    length = (juce::int64)std::floor ((double)reader->lengthInSamples * rate / fileRate);
    converter = std::make_unique<platform::Resampler> (numChannels, fileRate, rate);
    fileBlock.setSize (numChannels, fileBlockFrames);
    converted.setSize (numChannels, fileBlockFrames);
}

std::unique_ptr<PlaybackSource> PlaybackSource::withRate (std::unique_ptr<PlaybackSource> source,
                                                          double newRate)
{
    // The old source gives up its reader and is destroyed with the parameter; conversion starts
    // afresh.
    return std::make_unique<PlaybackSource> (std::move (source->reader), newRate);
}

bool PlaybackSource::read (juce::int64 start, int frames, juce::AudioBuffer<float>& dest)
{
    if (frames <= 0)
        return true;

    if (converter == nullptr)
        return readFile (start, frames, dest.getArrayOfWritePointers(), 0);

    return readConverted (start, frames, dest);
}

bool PlaybackSource::readFile (juce::int64 start, int frames, float* const* dest, int destOffset)
{
    // Before the start and after the end there is silence.
    const auto from = std::max (start, (juce::int64)0);
    const auto to = std::min (start + frames, reader->lengthInSamples);

    // Clearing everything first leaves silence wherever the file has no frames: start −100 with
    // 256 frames gives 100 silent ones, then file frames 0 to 155.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (dest[c] + destOffset, frames);

    if (to <= from)
        return true;

    for (int c = 0; c < numChannels; ++c)
        filePointers[(size_t)c] = dest[c] + destOffset + (from - start);

    return reader->read (filePointers.data(), numChannels, from, (int)(to - from));
}

void PlaybackSource::startConverterAt (juce::int64 start)
{
    converter->reset();
    const auto fileFrame = (juce::int64)std::llround ((double)start * fileRate / rate);
    // May be negative near the start; readFile fills that part with silence.
    nextFileFrame = fileFrame - leadInFrames;
    // The lead-in in output frames: 256 at 44100 Hz are 279 at 48000 Hz.
    framesToDrop = (int)std::lround (leadInFrames * rate / fileRate);
    nextFrame = start;
}

bool PlaybackSource::readConverted (juce::int64 start, int frames, juce::AudioBuffer<float>& dest)
{
    if (start != nextFrame)
        startConverterAt (start);

    auto* const* out = dest.getArrayOfWritePointers();
    int made = 0;

    while (made < frames)
    {
        const auto dropping = framesToDrop > 0;
        const auto wanted = dropping ? std::min (framesToDrop, converted.getNumSamples()) : frames - made;
        // At least one frame goes in, so each pass moves on through the file; larger needs are
        // spread over several passes.
        const auto input = juce::jlimit (1, fileBlockFrames, converter->inputFramesNeededFor (wanted));

        if (!readFile (nextFileFrame, input, fileBlock.getArrayOfWritePointers(), 0))
            return false;

        nextFileFrame += input;

        // Lead-in output goes to a scratch buffer, wanted output directly behind what dest already
        // holds.
        for (int c = 0; c < numChannels; ++c)
            pointers[(size_t)c] = dropping ? converted.getWritePointer (c) : out[c] + made;

        const auto n =
            converter->process (fileBlock.getArrayOfReadPointers(), input, pointers.data(), wanted);

        // A pass may yield fewer frames than wanted, so progress counts what came out.
        if (dropping)
            framesToDrop -= n;
        else
            made += n;
    }

    nextFrame = start + frames;
    return true;
}

} // namespace tarnwick
